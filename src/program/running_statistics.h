// Running statistics: AvgRun, TotalRun, MaxRun and MinRun keep, for each of several source values, a
// window of its last N values and give the window's average, total, maximum or minimum on every run.
// The windows are allocated at compile time: per repetition a 16-byte state record, all states first,
// then the rings of N 32-bit values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

// The state of one repetition.
struct RunningState {
  int32_t count;  // values counted in the window (AvgRun, TotalRun)
  int32_t next;   // next ring index
  float result;   // the running sum, or the current extreme
  uint32_t full;  // set once the ring has wrapped
};
static_assert(sizeof(RunningState) == 16);

struct RunningAvgRecord {
  RecordHead head;
  LoggerAddr source, destination, reset;
  LoggerAddr sourceCode, destinationCode, resetCode;
  LoggerAddr countOutput, countOutputCode;  // code 0: no count output
  LoggerAddr block, ringStart;
  int32_t reps, windowLength, blockSize;
  uint8_t option;  // 1 AvgRun, 0 TotalRun
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(RunningAvgRecord) == 68);

struct RunningMaxRecord {
  RecordHead head;
  LoggerAddr source, destination, reset;
  LoggerAddr sourceCode, destinationCode, resetCode;
  LoggerAddr block, ringStart;
  int32_t reps, windowLength, blockSize;
  uint8_t option;  // 1 MaxRun, 0 MinRun; kRunningFirstRun added until the first run
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(RunningMaxRecord) == 60);

constexpr uint8_t kRunningFirstRun = 128;

LoggerAddr CompileRunningAvg(uint32_t* header, int option);
LoggerAddr CompileRunningMax(uint32_t* header, int option);
LoggerAddr ExecRunningAvg(LoggerAddr record);
LoggerAddr ExecRunningMax(LoggerAddr record);
