/*
 * Turns compile-time measurement parameters into the codes the hardware uses: range codes into
 * range indices with an open-circuit flag, notch frequencies into integration ticks, settling
 * times into 32-microsecond ticks and back, excitations into ranges and millivolts into DAC codes.
 * Bad input is reported through ReportError, yet each function still answers a value so
 * compilation goes on. gSettleTicks is shared state that returns to 0 with every compile-state
 * reset.
 */
#include "measure/range_codes.h"

#include <cmath>

#include "core/compile_driver.h"
#include "core/diagnostics.h"
#include "core/numeric.h"

// Set back to 0 by each compile-state reset through gRangeReset.
int32_t gSettleTicks = 0;

namespace {

inline constexpr int32_t kDefaultSettleMicroseconds = 450;
inline constexpr int32_t kMinSettleMicroseconds = 20;
inline constexpr int32_t kMaxSettleMicroseconds = 6000000;
inline constexpr int32_t kTickMicroseconds = 32;
constexpr float kDacFullScaleMillivolts = 4096.0f;
inline constexpr int32_t kDacFullScaleCode = 32767;

// Truncation toward zero of a double; NaN and values beyond 32 bits give 0x80000000, as the logger's
// conversion instruction does.
int32_t TruncateDouble(double value) {
  // The negated test also catches NaN, which fails both comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ResetRangeState() { gSettleTicks = 0; }
CompileStateReset gRangeReset(&ResetRangeState);

}  // namespace

int32_t DecodeRangeCode(int32_t code, uint8_t* openCheck) {
  uint8_t open = 0;
  int32_t base = code;
  // A code shifted by kRangeCodeOpenCheck decodes like its base code, with the open-circuit check
  // set.
  if (code >= kRangeCodeMv5000 + kRangeCodeOpenCheck && code <= kRangeCodeAuto + kRangeCodeOpenCheck) {
    open = 1;
    base = code - kRangeCodeOpenCheck;
  }
  int32_t index = -1;
  switch (base) {
    case kRangeCodeMv5000: index = kRangeIndex5000; break;
    case kRangeCodeMv1000: index = kRangeIndex1000; break;
    case kRangeCodeMv200: index = kRangeIndex200; break;
    case kRangeCodeAuto: index = kRangeIndexAuto; break;
    default: break;
  }
  // An unknown code is reported and then treated as the first range without the open check.
  if (index < 0) {
    ReportError("Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.");
    index = 0;
    open = 0;
  }
  if (openCheck != nullptr) *openCheck = open;
  return index;
}

int32_t FnotchToIntegrationTicks(float fnotch) {
  // A notch of 0 selects 8 ticks.
  if (fnotch == 0.0f) return 8;
  float quotient = 31250.0f / fnotch;
  // The range test runs on the rounded value before it is made an integer, so that a notch whose
  // quotient is beyond 32 bits (or not a number) is refused instead of converted.
  double rounded = std::trunc(static_cast<double>(quotient) + 0.5);
  int32_t ticks = TruncateDouble(rounded);
  if (!(rounded >= 0.0 && rounded <= 65535.0)) {
    ReportError("Invalid fnotch, minimum allowed is .5 Hz.");
    return ticks;
  }
  // A notch of 60 gives 520.83 + 0.5, truncated to 521. A notch of 100000 rounds to 0 and becomes
  // 1, while 0.4 gives 78125, beyond 65535, and is refused.
  return ticks == 0 ? 1 : ticks;
}

int32_t CheckSettlingTime(int32_t microseconds) {
  // 0 selects the default of 450 microseconds; out-of-range times are reported but returned
  // unchanged.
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
  // 450 microseconds gives 14.0625 + 0.5 = 14.5625 before conversion.
  float ticks = static_cast<float>(microseconds) / static_cast<float>(kTickMicroseconds) + 0.5f;
  return FloatToLongSaturated(ticks);
}

int32_t SettleTicksToMicroseconds(int32_t ticks) {
  float us = static_cast<float>(ticks) * static_cast<float>(kTickMicroseconds);
  // 14 ticks give 448 + 5 = 453. The addition runs in unsigned arithmetic, so a saturated product
  // wraps instead of overflowing a signed value.
  return static_cast<int32_t>(static_cast<uint32_t>(FloatToLongSaturated(us)) + 5u);
}

int32_t RangeIndexForExcitation(int32_t millivolts) {
  // 1000 mV selects the 1000 mV range; anything up to 200, negatives included, selects 200.
  if (millivolts > 1000) return kRangeIndex5000;
  if (millivolts > 200) return kRangeIndex1000;
  return kRangeIndex200;
}

uint16_t DacCodeForMillivolts(float millivolts) {
  // A value that converts to 32768 passes through unscaled.
  if (FloatToLongSaturated(millivolts) == 32768) return 32768;
  float clamped = millivolts;
  if (clamped > kDacFullScaleMillivolts) clamped = kDacFullScaleMillivolts;
  if (clamped < -kDacFullScaleMillivolts) clamped = -kDacFullScaleMillivolts;
  // 1000 mV gives 7999.76 + 0.5, truncated to 8000, and 4096 mV gives 32767.
  double scaled = static_cast<double>(clamped) * kDacFullScaleCode / kDacFullScaleMillivolts + 0.5;
  int32_t n = TruncateDouble(scaled);
  // Negative codes are sign and magnitude: bit 15 set, the magnitude in bits 0-14.
  uint32_t code = static_cast<uint32_t>(n);
  // -1000 mV truncates to -7999, whose two's complement 0xE0C1 becomes 0x9F3F: bit 15 set with a
  // magnitude of 7999.
  if (n < 0) code = (code ^ 0x7FFFu) + 1u;
  return static_cast<uint16_t>(code);
}
