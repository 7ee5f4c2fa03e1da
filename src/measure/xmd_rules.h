// The rules of the analog measurement modules on the peripheral bus: module classes, conversion rates and
// input ranges, the two per-module work records that note which rates and ranges a module uses, the
// check of an analog measurement with the module time it needs, and the checks of the other module
// commands (AC power, delay, excitation, multiplexer, offset, period average, pulse port, switches,
// thermocouple compensation, spectrum filters). Every check reports, repairs the payload word in place and
// goes on; the time it returns is computed from the repaired payload, in microseconds.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Payload of an analog measurement command.
enum AnalogCheckWord : int {
  kAcReps = 0,
  kAcRange,
  kAcRange2,
  kAcChannel,
  kAcExChannel,
  kAcMeasPEx,
  kAcExcitation,
  kAcSettling,
  kAcNotch,  // a float on input; the rate code after the check
  kAcFlags,
  kAnalogCheckWords
};

// Flags of an analog measurement.
constexpr int32_t kAcFlagReverseOrOffset = 0x001;
constexpr int32_t kAcFlagTwo = 0x002;
constexpr int32_t kAcFlagDifferential = 0x004;
constexpr int32_t kAcFlagReverseExcitation = 0x010;
constexpr int32_t kAcFlagExtraConversion = 0x020;
constexpr int32_t kAcFlagSwitching = 0x080;
constexpr int32_t kAcFlagOffsetRequest = 0x100;
constexpr int32_t kAcFlagExtraValue = 0x200;

constexpr int kModuleRates = 16;
constexpr int kRangeSlots = 3;
constexpr int32_t kRateRangeUseBytes = kModuleRates * kRangeSlots;

// Work records of an analog family module: flag bytes per (rate code, range slot), and reference
// conversions per rate code. Both are allocated zeroed.
void AllocModuleWorkRecords(LoggerAddr* rateRangeUse, LoggerAddr* referenceReadCount);

// Module classes.
bool IsLargeModuleClass(int32_t type);
// The rate code of a notch frequency, and the rate of a code in hertz.
int32_t ModuleRateCode(float notch);
float ModuleRate(int32_t code);

float CheckAnalogMeasurement(int32_t type, int32_t kind, int32_t* block, uint8_t* rateRangeUse,
                             uint32_t* referenceReadCount);
float CheckTemp50Measurement(int32_t type, int32_t kind, int32_t* block);
float ModuleCalibrationTime(uint8_t* rateRangeUse, const uint32_t* referenceReadCount, int32_t* count);
float ModuleScanOverhead();
// The run-time read time-out (milliseconds) of a measurement whose command takes `commandTime`
// microseconds, from the mode and the open scan.
uint32_t ModuleReadTimeout(float commandTime);

// The other command checks.
float CheckXmdAcPower(int32_t type, int32_t* payload);
float CheckXmdDelay(int32_t type, uint32_t* payload);
float CheckTemp50Delay(int32_t type, uint32_t* payload);
float CheckXmdExcitation(int32_t type, int32_t kind, int32_t* payload);
float CheckXmdMuxSelect(int32_t type, int32_t* payload, int32_t pulses);
float MarkXmdOffsetRead(uint8_t* rateRangeUse);
float CheckXmdPeriodAvg(int32_t type, int32_t* payload);
float CheckXmdPulsePort(int32_t type, int32_t* payload);
float CheckXmdSwitchPort(int32_t type, int32_t* payload, int32_t always);
float CheckXmdThermocouple(int32_t type, int32_t* payload, uint8_t* rateRangeUse,
                           uint32_t* referenceReadCount);
float CheckTemp50Thermocouple(int32_t type, int32_t* payload);
float CheckSpectrumFilter(int32_t type, int32_t* payload);
float CheckSpectrumFft(int32_t type, int32_t* payload, int32_t scanSeconds, int32_t scanMicroseconds);
int32_t CheckSpectrumOutputRate(int32_t interval, int32_t minimum);
// Payload checks that no instruction uses yet.
void CheckXmdBurstInterval(int32_t* payload);
void CheckTemp50BurstInterval(int32_t* payload);
void CheckXmdDecimation(int32_t* value);
void CheckTemp50Decimation(int32_t* value);
void CheckTemp50SyncSource(int32_t* value);
