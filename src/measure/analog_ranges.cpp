/*
 * Turns the parameters of the local analog instructions into the values their records and task
 * words use: range codes into range indexes with an open-input flag, notch frequencies into
 * integration ticks, settling microseconds into 32-microsecond ticks and back, and excitation
 * millivolts into a calibration range and an output code. Float-to-integer steps go through
 * TruncateToInt32, so a NaN or out-of-span value becomes INT32_MIN. Invalid inputs are reported,
 * yet a value is still returned. gSettleTicks holds the settling ticks of the instruction being
 * compiled and is zeroed by the compile-state reset registered here.
 */
#include "measure/analog_ranges.h"

#include <cmath>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "measure/measure_services.h"
#include "program/scan_timing.h"

int32_t gSettleTicks = 0;

namespace {

constexpr int32_t kDefaultSettleMicroseconds = 450;
constexpr int32_t kMinSettleMicroseconds = 20;
constexpr int32_t kMaxSettleMicroseconds = 6000000;
constexpr int32_t kMaxExcitationCodeMillivolts = 4096;

// Truncation toward zero as the logger's processor converts: a value that is not a number or lies outside
// the 32-bit range gives the smallest integer.
int32_t TruncateToInt32(double v) {
  // The test is negated so that NaN, which fails every comparison, also lands here. The bounds sit
  // one past the 32-bit range, so -2147483648.7 still truncates normally.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void ResetAnalogRangeState() { gSettleTicks = 0; }
CompileStateReset gAnalogRangeReset(&ResetAnalogRangeState);

}  // namespace

int32_t DecodeRangeCode(int32_t code, uint8_t* openCheck) {
  uint8_t open = 0;
  int32_t base = code;
  // Only these four sums count as open-check codes: 820 becomes base 800 with open set to 1.
  if (code == kRangeCodeMv5000 + kRangeCodeOpenCheck || code == kRangeCodeMv1000 + kRangeCodeOpenCheck ||
      code == kRangeCodeMv200 + kRangeCodeOpenCheck || code == kRangeCodeAuto + kRangeCodeOpenCheck) {
    open = 1;
    base = code - kRangeCodeOpenCheck;
  }
  int32_t index = 0;
  switch (base) {
    case kRangeCodeMv5000:
      index = kRangeIndex5000;
      break;
    case kRangeCodeMv1000:
      index = kRangeIndex1000;
      break;
    case kRangeCodeMv200:
      index = kRangeIndex200;
      break;
    case kRangeCodeAuto:
      index = kRangeIndexAuto;
      break;
    default:
      ReportError("Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.");
      // An invalid code never asks for an open-input check.
      open = 0;
      break;
  }
  if (openCheck != nullptr) *openCheck = open;
  return index;
}

int32_t RangeCodeForMillivolts(float millivolts) {
  int32_t code = kRangeCodeMv200;
  int32_t index = kRangeIndex200;
  if (millivolts > 1000) {
    code = kRangeCodeMv5000;
    index = kRangeIndex5000;
  } else if (millivolts > 200) {
    code = kRangeCodeMv1000;
    index = kRangeIndex1000;
  }
  MarkCalibrationRangeUsed(index, 0);
  return code;
}

int32_t FnotchToIntegrationTicks(float fnotch) {
  if (fnotch == 0) return 8;
  // 60 Hz gives 520.83, which rounds to 521 ticks, and 50 Hz gives 625. A negative fnotch gives
  // negative ticks, which are reported.
  float quotient = 31250.0f / fnotch;
  int32_t ticks = TruncateToInt32(static_cast<double>(quotient) + 0.5);
  if (ticks < 0 || ticks > 65535) {
    ReportError("Invalid fnotch, minimum allowed is .5 Hz.");
    return ticks;
  }
  // A very high notch such as 100000 Hz rounds 0.31 to 0, so the integration is raised to one
  // tick.
  return ticks == 0 ? 1 : ticks;
}

int32_t CheckSettlingTime(int32_t microseconds) {
  if (microseconds == 0) return kDefaultSettleMicroseconds;
  if (microseconds < kMinSettleMicroseconds)
    ReportError("Settling time %d too short, min time is %d.", static_cast<int>(microseconds),
                static_cast<int>(kMinSettleMicroseconds));
  if (microseconds > kMaxSettleMicroseconds)
    ReportError("Settling time %d too long, max time is %d.", static_cast<int>(microseconds),
                static_cast<int>(kMaxSettleMicroseconds));
  return microseconds;
}

int32_t MicrosecondsToSettleTicks(int32_t microseconds) {
  // Rounds to the nearest tick: the default 450 microseconds gives 14.06 + 0.5, which is 14.
  float ticks = static_cast<float>(microseconds) / 32.0f + 0.5f;
  return TruncateToInt32(ticks);
}

int32_t SettleTicksToMicroseconds(int32_t ticks) {
  float us = static_cast<float>(ticks) * static_cast<float>(kMicrosecondsPerTick);
  // The 5 is added in unsigned arithmetic, so an INT32_MIN truncation wraps instead of
  // overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt32(us)) + 5u);
}

int32_t RangeIndexForExcitation(int32_t millivolts) {
  if (millivolts > 1000) return kRangeIndex5000;
  if (millivolts > 200) return kRangeIndex1000;
  return kRangeIndex200;
}

uint16_t DacCodeForMillivolts(float millivolts) {
  if (TruncateToInt32(millivolts) == 32768) return 32768;
  double mv = millivolts;
  if (mv > kMaxExcitationCodeMillivolts) mv = kMaxExcitationCodeMillivolts;
  if (mv < -kMaxExcitationCodeMillivolts) mv = -kMaxExcitationCodeMillivolts;
  int32_t n = TruncateToInt32(mv * 32767.0 / 4096.0 + 0.5);
  // Sign and magnitude: bit 15 the polarity.
  if (n < 0) n = (n ^ 0x7FFF) + 1;
  return static_cast<uint16_t>(n);
}
