// TimedControl: a schedule of values that a serial-device output instruction sends out one per interval.
// Written before BeginProg it declares the schedule (size, interval, clock-set mode); written again in the
// program body it changes the matching schedule's size, interval, default value and reset mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct TimedControlDecl {
  LoggerAddr next;
  LoggerAddr source;        // parameter 6
  LoggerAddr second;        // parameter 5
  LoggerAddr defaultValue;  // parameter 4
  LoggerAddr sourceCode, secondCode, defaultCode;
  LoggerAddr perScanBuffer;  // one word per main scan, made by the serial-device instruction
  uint32_t outputState;      // low half: the value being sent
  uint32_t interval;         // units of 100 microseconds
  uint32_t runState[3];
  int32_t size;
  uint32_t sourceClass, secondClass;
  int8_t scanCountSlot;  // -1 until the serial-device instruction stores the main scan count
  uint8_t state;         // 3 while the main scan's device chain runs
  uint8_t clockSetMode;  // 1..3
  uint8_t resetMode;     // 1..2
};
static_assert(sizeof(TimedControlDecl) == 68);

struct TimedControlRecord {
  RecordHead head;
  LoggerAddr declaration;
  LoggerAddr source, second, defaultValue;
  LoggerAddr sourceCode, secondCode, defaultCode;
  uint32_t sourceClass, secondClass;
  uint8_t resetBytes[4];  // preset to all ones; the last byte receives the reset mode
  LoggerAddr sizeCode, intervalCode;
  LoggerAddr size, interval;
  uint32_t units;
};
static_assert(sizeof(TimedControlRecord) == 72);

// The declarations in the order written.
extern LoggerAddr gTimedControlList;

// Resolves parameters 4, 5 and 6 into the target's fields (a TimedControlDecl or a TimedControlRecord).
template <typename Target>
void SetupTimedControlArrays(Target& target, const uint32_t* header, int bodyForm);
// "%s must be declared as type Long." unless the class is LONG.
void RequireLongParam(uint32_t typeClass, const char* name);
// "%s must be a constant.".
void ReportNotConstant(const char* name);
// "Invalid %s mode, must be 1..%d." unless 1 <= mode <= highest ("reset" for 2, else "clock set").
void CheckTimedControlMode(int32_t mode, int32_t highest);
// The interval in units of 100 microseconds.
uint32_t TimedControlInterval(int32_t value, int32_t units);

LoggerAddr ExecTimedControl(LoggerAddr record);
