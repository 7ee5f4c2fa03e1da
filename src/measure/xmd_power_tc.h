// Module instructions that return values through the peripheral bus without the shared analog routine:
// the module's supply voltage, AC power quantities, period averaging, thermocouple temperatures
// compensated inside the module and the module's offset reading. Each record embeds its module command;
// the family rules check its payload and give the time the module needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "measure/bus_modules.h"
#include "measure/xmd_rules.h"

struct XmdBatteryRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t readTimeout;  // milliseconds
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kAnalogCheckWords];
};
static_assert(sizeof(XmdBatteryRecord) == 92);
static_assert(offsetof(XmdBatteryRecord, command) == 28);

// Payload of an AC power command.
enum AcPowerWord : int {
  kApConfiguration = 0,
  kApFrequency,
  kApVoltageChannel,
  kApVoltageMultiplier,
  kApVoltageOffset,
  kApVoltageCount,
  kApCurrentChannel,
  kApCurrentMultiplier,
  kApCurrentOffset,
  kApCurrentCount,
  kApCycles,
  kApFlags,
  kAcPowerWords
};
constexpr int32_t kApFlagHarmonics = 0x2;

struct XmdAcPowerRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kAcPowerWords];
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr destinationEnd;  // the end of the destination's storage (the run counts its elements by type)
  LoggerAddr harmonics;       // 0 when the statement has no harmonics destination
  LoggerAddr harmonicsCode;
  uint32_t harmonicsCount;
  uint32_t readTimeout;
};
static_assert(sizeof(XmdAcPowerRecord) == 116);
static_assert(offsetof(XmdAcPowerRecord, command) == 16);
static_assert(offsetof(XmdAcPowerRecord, destination) == 88);

enum PeriodAvgWord : int {
  kPaReps = 0,
  kPaGain,
  kPaChannel,
  kPaThreshold,
  kPaOption,
  kPaCycles,
  kPaTimeout,
  kPeriodAvgWords
};

struct XmdPeriodAvgRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  uint32_t readTimeout;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kPeriodAvgWords];
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t pad[2];
};
static_assert(sizeof(XmdPeriodAvgRecord) == 100);
static_assert(offsetof(XmdPeriodAvgRecord, command) == 44);

enum TcCompWord : int { kTcReps = 0, kTcChannel, kTcType, kTcNotch, kTcUnits, kTcCompWords };

struct XmdTcCompRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t readTimeout;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kTcCompWords];
};
static_assert(sizeof(XmdTcCompRecord) == 72);
static_assert(offsetof(XmdTcCompRecord, command) == 28);

struct XmdOffsetRdRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t readTimeout;
  BusCommandRecord command;  // no payload
  int32_t moduleType;
};
static_assert(sizeof(XmdOffsetRdRecord) == 52);
static_assert(offsetof(XmdOffsetRdRecord, command) == 24);

// Helpers of the module instruction handlers: the general voltage modules (220 to 223), the mark that
// keeps the open main scan from catching up by skipping (module work), and the name of a statement's
// instruction.
bool IsGeneralVoltType(int32_t type);
void MarkModuleScanRun();
const char* InstructionNameOf(const uint32_t* header);

LoggerAddr ExecXmdBattery(LoggerAddr record);
LoggerAddr ExecXmdAcPower(LoggerAddr record);
LoggerAddr ExecXmdPeriodAvg(LoggerAddr record);
LoggerAddr ExecXmdTcComp(LoggerAddr record);
LoggerAddr ExecXmdOffsetRd(LoggerAddr record);
