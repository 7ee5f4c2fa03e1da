// Delay, RealTime, ClockSet, Read and Restore. A measurement Delay in pipeline mode lives in the scan's
// task code; any other Delay is a record whose executor pauses the running task. RealTime fills a nine-value
// time array, ClockSet sets the main scan's time, and Read and Restore walk the values that the program's
// Data statements collected while it was read.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "program/scan.h"
#include "statements/run_values.h"

struct DelayRecord {
  RecordHead head;
  LoggerAddr intervalCode;
  LoggerAddr interval;
  uint32_t pause;  // milliseconds, or microseconds in busy-wait mode; 0: from the interval each time
  uint32_t intervalClass;
  uint8_t units;
  uint8_t option;  // kDelayBusyWait added for busy-wait mode
  uint8_t pad[2];
};
static_assert(sizeof(DelayRecord) == 32);
constexpr uint8_t kDelayBusyWait = 128;

struct RealTimeRecord {
  RecordHead head;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t destinationClass;
};
static_assert(sizeof(RealTimeRecord) == 24);

struct ClockSetRecord {
  RecordHead head;
  LoggerAddr source;
  LoggerAddr sourceCode;
  uint32_t sourceClass;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(ClockSetRecord) == 28);

struct ReadRecord {
  RecordHead head;
  LoggerAddr variable;
  LoggerAddr variableCode;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning
  uint8_t pad[2];
};
static_assert(sizeof(ReadRecord) == 24);

// Delay with option 2 (the serial-device bus) compiled by its own family.
LoggerAddr CompileQrbDelay(uint32_t* header);

// The pause of a Delay record for a constant interval of s seconds and us microseconds outside a pipeline
// measurement delay: {pause, option bits}; an interval of a day or more gives pause 0 and ok false.
struct DelayPause {
  uint32_t pause;
  uint8_t busyWait;
  bool ok;
};
DelayPause DelayPauseFor(int32_t seconds, int32_t microseconds);

// The time that ClockSet reads from a text: "y/m/d h:m:s" or "y-m-d h:m:s", an optional fraction of a
// second after a "."; fields not given are 0.
struct ClockSetTime {
  LoggerTime time;
  int32_t microseconds;
};
ClockSetTime ParseClockSetText(const char* text);
// Brings the microseconds into 0 .. 999999 by moving whole seconds, and returns the time as seconds since
// 1990 with the sub-second in 100-microsecond units.
LoggerSeconds ClockSetSeconds(ClockSetTime t);

LoggerAddr ExecDelay(LoggerAddr record);
LoggerAddr ExecRealTime(LoggerAddr record);
// Stores the nine time values of the running sequence's time (RealTime's order) into `to`, each by the
// declared type of what holds it and never past its end.
void StoreRealTime(const ValueRun& to);
LoggerAddr ExecClockSet(LoggerAddr record);
LoggerAddr ExecRead(LoggerAddr record);
LoggerAddr ExecRestore(LoggerAddr record);
