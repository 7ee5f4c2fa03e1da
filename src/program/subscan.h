// SubScan ... NextSubScan: a group of measurements repeated count times inside one scan, at the SubScan's
// own interval or back to back. In pipeline mode the repetition is built into the task code (a loop
// around the body's task words, filled out with a delay to the interval, the last pass unrolled without
// the delay); in sequential mode the records loop at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct SubScanRecord {
  RecordHead head;
  LoggerAddr loopLink;       // this record's next field: the first record of the body
  int32_t passesLeft;        // the count while compiling; counts down at run time
  int32_t interval;          // 100-microsecond units
  uint32_t startTime[4];     // run time: the scan clocks when the SubScan started
  int32_t outerSeconds;      // the enclosing scan's interval
  int32_t outerMicroseconds;
  int32_t outerValue;        // ... as written, and its units
  int32_t outerUnits;
  int32_t resultWords;       // at SubScan the counter; at NextSubScan the body's count
  int32_t shortResultWords;  // (sequential mode, run time: the next deadline in ticks)
  int32_t bodyTaskIndex;     // task index after the loop-count word(s)
  int32_t bodyTime;          // see CompileSubScan and CompileNextSubScan
  LoggerAddr savedBuffers[2];  // run time: the result and short-result buffer pointers at the start
  LoggerAddr bufferSlots[2];   // addresses of the sequence's current result and short-result pointers
  LoggerAddr moduleUseMark;    // last entry of the scan's module-use list at the SubScan, or 0
  int32_t sequence;
  int32_t count;
};
static_assert(sizeof(SubScanRecord) == 100);
static_assert(offsetof(SubScanRecord, loopLink) == 12);
static_assert(offsetof(SubScanRecord, startTime) == 24);
static_assert(offsetof(SubScanRecord, bodyTime) == 68);
static_assert(offsetof(SubScanRecord, count) == 96);

struct NextSubScanRecord {
  RecordHead head;
  LoggerAddr subScan;  // the SubScan's loop-link field
};
static_assert(sizeof(NextSubScanRecord) == 16);

// The loop-link field of the open SubScan (0 when none).
extern LoggerAddr gOpenSubScan;
// Run time: late passes of sequential SubScans, by sequence (0 main, slot + 1).
extern uint32_t gSubScanLateRuns[6];

LoggerAddr CompileSubScan(uint32_t* header);
LoggerAddr CompileNextSubScan(uint32_t* header);
// The passes-left field of the open SubScan: its count while compiling (0 when none is open).
int32_t CurrentSubScanCount();

LoggerAddr ExecSubScanPipeLine(LoggerAddr record);
LoggerAddr ExecSubScanSequential(LoggerAddr record);
LoggerAddr ExecNextSubScanPipeLine(LoggerAddr record);
LoggerAddr ExecNextSubScanSequential(LoggerAddr record);
