// Sample and SampleFieldCal: the output instructions that store the current value of their source when
// the table outputs. Sample converts to its data type through one of several executors chosen while
// compiling; SampleFieldCal stores the time and the offset and multiplier variables of the program's
// field calibrations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"

struct SampleRecord {
  ProcessHead head;
  OutputCommon common;
  int32_t tableIndex;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(SampleRecord) == 30 * 4);
static_assert(offsetof(SampleRecord, common) == 6 * 4);

struct SampleFieldCalRecord {
  ProcessHead head;
  LoggerAddr groups;     // count OutputCommon blocks: the time, then one per variable
  LoggerAddr variables;  // descriptors of the collected variables
  char name[8];          // "CalTime", the time group's FieldNames text
  int32_t count;         // collected variables, then groups
  int32_t tableIndex;
};
static_assert(sizeof(SampleFieldCalRecord) == 12 * 4);

// The field builders that EndTable runs; each returns the next finaliser entry, or 0 when the fields
// failed.
LoggerAddr BuildSampleFields(LoggerAddr record);
LoggerAddr BuildSampleFieldCalFields(LoggerAddr record);

// Appends a variable's descriptor to the record's list unless it is listed already.
void AddFieldCalVariable(SampleFieldCalRecord* record, LoggerAddr descriptor);

// The run-time executors; each returns the next record of the chain.
LoggerAddr RunSampleCopy(LoggerAddr record);
LoggerAddr RunSampleConvert(LoggerAddr record);
LoggerAddr RunSampleUint2(LoggerAddr record);
LoggerAddr RunSampleTableInfo(LoggerAddr record);
LoggerAddr RunSampleEvaluate(LoggerAddr record);
LoggerAddr RunSampleLongToNsec(LoggerAddr record);
LoggerAddr RunSampleFloatToNsec(LoggerAddr record);
LoggerAddr RunSampleRecord(LoggerAddr record);
LoggerAddr RunSampleFieldCal(LoggerAddr record);

// Date-and-time arrays to NSEC values ({seconds since 1990, nanoseconds}), `bytes` / 8 of them, from
// `available` integer time parts. Per value the source holds `w` parts: nine (year, month, day, hour,
// minute, second, microseconds and two more) when w > 2, seconds and microseconds when w = 2, seconds
// when w = 1. A FLOAT source's parts, nine a value, are its values truncated. Parts beyond `available`
// read as 0.
void TimeArrayFromLongs(const int32_t* source, int64_t available, uint8_t* destination, int32_t bytes,
                        int32_t w);
