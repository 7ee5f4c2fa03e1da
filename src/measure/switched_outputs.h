// Outputs rather than measurements: PortSet drives a terminal C1..C8, Sw12 one of the two switched 12 V
// outputs, SwVx an excitation output used as a switched output, ExciteV an excitation output at a voltage
// for a time, and SetDac a neutral excitation word. Outputs are set through the scan's task code or, in
// the immediate form, directly by the executor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/pulse_port.h"

// PortSet, Sw12, SwVx.
struct SwitchRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr stateCode;
  LoggerAddr state;
  LoggerAddr stateWord;      // the state word inside the task code; 0 when nothing is patched
  LoggerAddr firstTaskWord;  // sequential mode
  uint8_t sequence;
  uint8_t kind;  // kSwitchPortSet, kSwitchSw12, kSwitchSwVx
  uint8_t immediate;
  uint8_t outputCode;  // immediate form
};
static_assert(sizeof(SwitchRecord) == 32);

constexpr uint8_t kSwitchPortSet = 0;
constexpr uint8_t kSwitchSw12 = 1;
constexpr uint8_t kSwitchSwVx = 2;

struct ExciteVRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr voltage;
  LoggerAddr voltageCode;
  LoggerAddr dacWord;  // the DAC word inside the task code, or 0
  LoggerAddr firstTaskWord;
  uint8_t output;
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(ExciteVRecord) == 32);

using SetDacRecord = TaskProgramRecord;

// The shared handler of PortSet (kind 0), Sw12 (1) and SwVx (2).
LoggerAddr CompileSwitchedOutput(uint32_t* header, int32_t kind);

LoggerAddr ExecSwitchedOutput(LoggerAddr record);
LoggerAddr ExecExciteV(LoggerAddr record);
LoggerAddr ExecSetDac(LoggerAddr record);
