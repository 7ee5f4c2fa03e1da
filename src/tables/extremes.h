// Maximum, Minimum and SampleMaxMin: the largest or smallest sample of each source element over the
// output interval, optionally with the time it occurred, and the value another source had when the
// preceding Maximum or Minimum of the table found a new extreme.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"

struct MaxMinRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr times;  // per-rep times inside work, 8 bytes each: seconds, nanoseconds
  int32_t tableIndex;
  LoggerAddr timeSource;  // the word of the table's node that holds the address of the record time
  LoggerAddr seen;        // one byte per rep: 1 once the rep took a sample in this interval
  uint8_t restart;        // 1 after a call on which the table output
  uint8_t isMaximum;
  uint8_t newExtreme;  // 1 when any rep took a new extreme on this call; read by SampleMaxMin
  uint8_t timeOption;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(MaxMinRecord) == 34 * 4);
static_assert(offsetof(MaxMinRecord, times) == 28 * 4);
static_assert(offsetof(MaxMinRecord, restart) == 32 * 4);

struct SampleMaxMinRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr trigger;  // the newExtreme byte of the table's most recent Maximum or Minimum
  int32_t tableIndex;
  uint8_t initialised;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(SampleMaxMinRecord) == 31 * 4);
static_assert(offsetof(SampleMaxMinRecord, trigger) == 28 * 4);

// DisableVar values of their own for Maximum and Minimum: 12345 enables like 0; on the first call after
// an output -12345 keeps the rep's extreme of the interval before.
constexpr int32_t kDisableEnabled = 12345;
constexpr int32_t kDisableKeep = -12345;

LoggerAddr BuildMaxMinFields(LoggerAddr record);
LoggerAddr BuildSampleMaxMinFields(LoggerAddr record);
LoggerAddr RunMaxMin(LoggerAddr record);
LoggerAddr RunSampleMaxMin(LoggerAddr record);
