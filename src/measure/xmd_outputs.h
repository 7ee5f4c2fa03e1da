// Module instructions that make a module on the peripheral bus act: wait, drive an excitation channel,
// set a switched output, step an external multiplexer and pulse a port. With constant arguments in
// PipeLine mode the command lives only in the module's schedule and the handler makes no record; a
// variable argument takes the module's next variable-state index and its record sends the value at run
// time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/bus_modules.h"

struct XmdDelayRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  BusCommandRecord command;
  uint32_t delay;  // the command's payload: microseconds
  LoggerAddr delayCode;
  LoggerAddr delayAddress;
  uint32_t loggerDelay;  // milliseconds + 1, or microseconds (kDelayMicroseconds); 0 for a run-time interval
  uint32_t delayClass;
  uint8_t units;
  uint8_t option;  // bit 0 logger delay, bit 7 the logger delay is in microseconds
  uint8_t pad[2];
};
static_assert(sizeof(XmdDelayRecord) == 64);
static_assert(offsetof(XmdDelayRecord, command) == 16);

constexpr uint8_t kDelayMicroseconds = 0x80;

enum ExciteWord : int { kExChannel = 0, kExMagnitude, kExDelay, kExFlags, kExciteWords };
constexpr int32_t kExFlagVariable = 0x2;

// Records of the commands that may send a variable value: the value's operand pair and its type class.
struct XmdExciteRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kExciteWords];
  LoggerAddr magnitudeCode;
  LoggerAddr magnitudeAddress;
  uint32_t magnitudeClass;
};
static_assert(sizeof(XmdExciteRecord) == 68);
static_assert(offsetof(XmdExciteRecord, payload) == 40);

enum MuxSelectWord : int {
  kMuxClockPort = 0,
  kMuxResetPort,
  kMuxWidth,
  kMuxChannel,
  kMuxResetOption,
  kMuxFlags,
  kMuxSelectWords
};
constexpr int32_t kMuxFlagVariable = 0x8;

struct XmdMuxSelectRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kMuxSelectWords];
  LoggerAddr channelCode;
  LoggerAddr channelAddress;
  uint32_t channelClass;
};
static_assert(sizeof(XmdMuxSelectRecord) == 76);

struct XmdPulsePortRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[2];  // port, delay
};
static_assert(sizeof(XmdPulsePortRecord) == 48);

enum SwitchWord : int { kSwAlways = 0, kSwPort, kSwState, kSwFlags, kSwitchWords };
constexpr int32_t kSwFlagVariable = 0x4;

struct XmdSwitchRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  BusCommandRecord command;
  int32_t payload[kSwitchWords];
  LoggerAddr stateCode;
  LoggerAddr stateAddress;
  int32_t moduleType;
  uint32_t stateClass;
};
static_assert(sizeof(XmdSwitchRecord) == 68);
static_assert(offsetof(XmdSwitchRecord, command) == 12);

// The switched-output instructions: a statement {header, module, address, port, state, always flag},
// the port base (1200 or 500) and the module type whose ports are checked.
LoggerAddr CompileModuleSwitch(uint32_t* header, int32_t base, int32_t checkType);

LoggerAddr ExecXmdDelay(LoggerAddr record);
LoggerAddr ExecXmdExcite(LoggerAddr record);
LoggerAddr ExecXmdMuxSelect(LoggerAddr record);
LoggerAddr ExecXmdPulsePort(LoggerAddr record);
LoggerAddr ExecXmdSwitch(LoggerAddr record);
