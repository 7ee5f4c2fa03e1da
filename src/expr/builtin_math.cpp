/*
 * Evaluates the numeric built-ins in single and double precision. Each one pops its arguments off
 * the evaluator stack, last argument on top, and returns a float result word or a double.
 * Trigonometric calls convert through FromDegrees and ToDegrees while gAngleDegrees is set. RND
 * and RANDOMIZE share one generator state, which a compile-state reset sets back to 1. Square
 * roots and logarithms outside their domain set an expression error and return the evaluator's
 * all-bits NaN, and the DOUBLE forms with extra words step the stack back one slot before popping
 * the DOUBLE.
 */
#include "expr/builtin_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "expr/builtin_run_tables.h"
#include "expr/expr_code.h"
#include "expr/sequence_state.h"

namespace {

// The evaluator's own NaN: every bit set.
constexpr uint32_t kFloatNanBits = 0xFFFFFFFF;
// All 64 bits are set, making this the double counterpart of kFloatNanBits.
inline double DoubleNanValue() { return std::bit_cast<double>(~uint64_t{0}); }

// Degree conversions while AngleDegrees is in force. The single-precision factors are the FLOAT
// constants 57.295776 and 0.017453292; the double ones are their exact values.
float ToDegrees(float radians) { return gAngleDegrees != 0 ? radians * 57.295776f : radians; }
float FromDegrees(float degrees) { return gAngleDegrees != 0 ? degrees * 0.017453292f : degrees; }
double ToDegrees(double radians) { return gAngleDegrees != 0 ? radians * 57.2957763671875 : radians; }
double FromDegrees(double degrees) { return gAngleDegrees != 0 ? degrees * 0.01745329238474369 : degrees; }

// The generator of the logger's runtime library: a linear congruential step, 15 bits of each state.
uint32_t randomState = 1;
// gReset hands ResetRandom to CompileStateReset, so a sequence starts from state 1 again unless
// RANDOMIZE reseeds it.
void ResetRandom() { randomState = 1; }
CompileStateReset gReset(&ResetRandom);

// A logarithm's argument must be a finite positive number.
bool LogDomainFails(double x) { return !(x > 0.0) || std::isinf(x); }

// The running average over the work area {replacement position, values held, n values}.
float RunningAverage(float x, int32_t n, LoggerAddr areaAddr) {
  // Keeps up to n values. Until held reaches n each value is appended; after that the slot at
  // area[0] is overwritten and the position advances modulo n. Example with n = 3 fed 1, 2, 3, 4:
  // the averages are 1, 1.5 and 2, then 4 replaces 1 at position 0, the position becomes 1 and the
  // average is 3.
  uint32_t* area = HostPtr<uint32_t>(areaAddr);
  if (area == nullptr || n < 1) return x;
  auto* values = reinterpret_cast<float*>(area + 2);
  uint32_t held = area[1];
  // A held count above n is cut to n, so the summing loop never reads past the n values.
  if (held > static_cast<uint32_t>(n)) held = static_cast<uint32_t>(n);
  if (held < static_cast<uint32_t>(n)) {
    values[held++] = x;
    area[1] = held;
  } else {
    uint32_t position = area[0] % static_cast<uint32_t>(n);
    values[position] = x;
    area[0] = (position + 1) % static_cast<uint32_t>(n);
  }
  float sum = 0.0f;
  for (uint32_t i = 0; i < held; ++i) sum += values[i];
  return sum / static_cast<float>(held);
}

constexpr float kPowersOfTen[8] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f, 10000000.0f};

}  // namespace

void SeedRandom(uint32_t seed) { randomState = seed; }

// The state wraps modulo 2^32, and bits 16 to 30 give a result from 0 to 32767. From state 1: 1 *
// 214013 + 2531011 = 2745024, and 2745024 >> 16 = 41.
int32_t NextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

// Rounds the magnitude half up and then restores the sign, so halves go away from zero. For
// example, -2.5 at 0 places gives -3, and 1250 at -2 places gives floor(12.5 + 0.5) * 100 = 1300.
// With 8 or more places x comes back unchanged, and below -7 places each finite value becomes 0. A
// negative zero fails x < 0 and returns as +0.
float RoundToPlaces(float x, int32_t places) {
  float a = std::fabs(x);
  float r;
  if (places >= 8) return x;
  if (places >= 1) {
    r = std::floor(a * kPowersOfTen[places] + 0.5f) / kPowersOfTen[places];
  } else if (places == 0) {
    r = std::floor(a + 0.5f);
  } else if (places >= -7) {
    r = std::floor(a / kPowersOfTen[-places] + 0.5f) * kPowersOfTen[-places];
  } else {
    if (std::isnan(x) || std::isinf(x)) return x;
    r = 0.0f;
  }
  return x < 0.0f ? -r : r;
}

// ---- single precision ----

uint32_t BuiltinSin(uint32_t*& stk) { return FloatResult(std::sin(FromDegrees(PopFloat(stk)))); }
uint32_t BuiltinCos(uint32_t*& stk) { return FloatResult(std::cos(FromDegrees(PopFloat(stk)))); }
uint32_t BuiltinTan(uint32_t*& stk) { return FloatResult(std::tan(FromDegrees(PopFloat(stk)))); }
uint32_t BuiltinExp(uint32_t*& stk) { return FloatResult(std::exp(PopFloat(stk))); }
// floor rounds toward minus infinity, so INT(-2.5) is -3, whereas FIX gives -2.
uint32_t BuiltinInt(uint32_t*& stk) { return FloatResult(std::floor(PopFloat(stk))); }

uint32_t BuiltinAve(uint32_t*& stk) {
  LoggerAddr area = PopWord(stk);
  int32_t n = PopLong(stk);
  float x = PopFloat(stk);
  return FloatResult(RunningAverage(x, n, area));
}

uint32_t BuiltinAbs(uint32_t*& stk) { return FloatResult(std::fabs(PopFloat(stk))); }

// Only negatives raise the error. A NaN argument falls through to sqrt and comes back as NaN
// without an error.
uint32_t BuiltinSqr(uint32_t*& stk) {
  float x = PopFloat(stk);
  if (x < 0.0f) {
    SetExprError(kExprNegativeSqr);
    return kFloatNanBits;
  }
  return FloatResult(std::sqrt(x));
}

uint32_t BuiltinLog(uint32_t*& stk) {
  float x = PopFloat(stk);
  // !(x > 0) catches zero, negatives and NaN, and isinf catches +infinity. Each of these sets the
  // negative-log error, zero included.
  if (LogDomainFails(x)) {
    SetExprError(kExprNegativeLog);
    return kFloatNanBits;
  }
  return FloatResult(std::log(x));
}

// The exponent is on top and is popped first, so PWR(x, y) computes x to the power y.
uint32_t BuiltinPwr(uint32_t*& stk) {
  float y = PopFloat(stk);
  float x = PopFloat(stk);
  return FloatResult(std::pow(x, y));
}

uint32_t BuiltinAtn(uint32_t*& stk) { return FloatResult(ToDegrees(std::atan(PopFloat(stk)))); }

// Zero and NaN compare neither above nor below 0, so their own bits come back unchanged: -0 stays
// -0 and a NaN keeps its bits.
uint32_t BuiltinSgn(uint32_t*& stk) {
  uint32_t bits = PopWord(stk);
  float x = std::bit_cast<float>(bits);
  if (x > 0.0f) return FloatResult(1.0f);
  if (x < 0.0f) return FloatResult(-1.0f);
  return bits;
}

// The seed is the truncated value, so 12.7 seeds 12 and answers 12. NaN and the infinities seed
// INT32_MIN.
uint32_t BuiltinRandomize(uint32_t*& stk) {
  float x = PopFloat(stk);
  int32_t seed = FloatToLongSaturated(std::trunc(x));
  if (std::isnan(x) || std::isinf(x)) seed = INT32_MIN;
  SeedRandom(static_cast<uint32_t>(seed));
  return FloatResult(static_cast<float>(seed));
}

// A value from 0 to 32767 divided by 32768 lies in [0, 1). The first call after a reset gives 41 /
// 32768.
uint32_t BuiltinRnd(uint32_t*&) { return FloatResult(static_cast<float>(NextRandom()) / 32768.0f); }

// Truncation keeps the sign, so FRAC(-2.75) is -0.75.
uint32_t BuiltinFrac(uint32_t*& stk) {
  float x = PopFloat(stk);
  return FloatResult(x - std::trunc(x));
}

uint32_t BuiltinCsgn(uint32_t*& stk) { return FloatResult(-PopFloat(stk)); }
uint32_t BuiltinFix(uint32_t*& stk) { return FloatResult(std::trunc(PopFloat(stk))); }
uint32_t BuiltinAsin(uint32_t*& stk) { return FloatResult(ToDegrees(std::asin(PopFloat(stk)))); }

// x is popped first because it is the later argument. atan2(y, x) then picks the quadrant from
// both signs.
uint32_t BuiltinAtn2(uint32_t*& stk) {
  float x = PopFloat(stk);
  float y = PopFloat(stk);
  return FloatResult(ToDegrees(std::atan2(y, x)));
}

uint32_t BuiltinAcos(uint32_t*& stk) { return FloatResult(ToDegrees(std::acos(PopFloat(stk)))); }

uint32_t BuiltinLog10(uint32_t*& stk) {
  float x = PopFloat(stk);
  if (LogDomainFails(x)) {
    SetExprError(kExprNegativeLog);
    return kFloatNanBits;
  }
  return FloatResult(std::log10(x));
}

uint32_t BuiltinSinh(uint32_t*& stk) { return FloatResult(std::sinh(FromDegrees(PopFloat(stk)))); }
uint32_t BuiltinCosh(uint32_t*& stk) { return FloatResult(std::cosh(FromDegrees(PopFloat(stk)))); }
uint32_t BuiltinTanh(uint32_t*& stk) { return FloatResult(std::tanh(FromDegrees(PopFloat(stk)))); }

// IIF is compiled to the evaluator's own operation; the slot keeps the same choice for completeness:
// a condition, then the addresses of the two candidate values.
uint32_t BuiltinIif(uint32_t*& stk) {
  // A condition that is nonzero and not NaN picks the second address. The word stored at the
  // chosen address is returned as it is, and an address with no memory gives 0.
  LoggerAddr third = PopWord(stk);
  LoggerAddr second = PopWord(stk);
  float condition = PopFloat(stk);
  const uint32_t* chosen = HostPtr<const uint32_t>(condition != 0.0f && !std::isnan(condition) ? second : third);
  return chosen == nullptr ? 0 : *chosen;
}

uint32_t BuiltinCeiling(uint32_t*& stk) { return FloatResult(std::ceil(PopFloat(stk))); }

uint32_t BuiltinRound(uint32_t*& stk) {
  int32_t places = PopLong(stk);
  float x = PopFloat(stk);
  return FloatResult(RoundToPlaces(x, places));
}

// The negation is done on the unsigned word, so it cannot overflow.
uint32_t BuiltinAbsLong(uint32_t*& stk) {
  uint32_t v = PopWord(stk);
  // The smallest integer has no positive counterpart and stays as it is.
  return static_cast<int32_t>(v) < 0 ? 0u - v : v;
}

uint32_t BuiltinInlineWord(uint32_t*& stk) { return PopWord(stk); }
uint32_t BuiltinZero(uint32_t*&) { return 0; }

// ENCRYPTION: the key is compiled away; the six value words are taken off and nothing is encrypted.
uint32_t BuiltinEncryption(uint32_t*& stk) {
  stk -= 6;
  return 0;
}

uint32_t BuiltinWatchdogTimer(uint32_t*& stk) {
  // Drops both argument words without reading them and answers 0.
  stk -= 2;
  return 0;
}

// GZIP: the two texts and the work-area record; no compression on this system.
uint32_t BuiltinGzip(uint32_t*& stk) {
  // Drops the three argument words without reading them; the result is always the long -10.
  stk -= 3;
  return LongResult(-10);
}

// ---- double precision ----

double BuiltinSinDouble(uint32_t*& stk) { return std::sin(FromDegrees(PopDouble(stk))); }
double BuiltinCosDouble(uint32_t*& stk) { return std::cos(FromDegrees(PopDouble(stk))); }
double BuiltinTanDouble(uint32_t*& stk) { return std::tan(FromDegrees(PopDouble(stk))); }
double BuiltinExpDouble(uint32_t*& stk) { return std::exp(PopDouble(stk)); }
double BuiltinIntDouble(uint32_t*& stk) { return std::floor(PopDouble(stk)); }

// The work area holds FLOAT values; the two inline words lie above the DOUBLE.
double BuiltinAveDouble(uint32_t*& stk) {
  LoggerAddr area = PopWord(stk);
  int32_t n = PopLong(stk);
  --stk;  // from the DOUBLE's second slot to its first
  double x = PopDouble(stk);
  // Narrowing to float lets the DOUBLE and FLOAT forms share one work-area layout. The average is
  // computed in float and then widened back.
  return RunningAverage(static_cast<float>(x), n, area);
}

double BuiltinAbsDouble(uint32_t*& stk) { return std::fabs(PopDouble(stk)); }

double BuiltinSqrDouble(uint32_t*& stk) {
  double x = PopDouble(stk);
  if (x < 0.0) {
    SetExprError(kExprNegativeSqr);
    return DoubleNanValue();
  }
  return std::sqrt(x);
}

double BuiltinLogDouble(uint32_t*& stk) {
  double x = PopDouble(stk);
  if (LogDomainFails(x)) {
    SetExprError(kExprNegativeLog);
    return DoubleNanValue();
  }
  return std::log(x);
}

double BuiltinPwrDouble(uint32_t*& stk) {
  double y = PopDouble(stk);
  double x = PopDouble(stk);
  return std::pow(x, y);
}

double BuiltinAtnDouble(uint32_t*& stk) { return ToDegrees(std::atan(PopDouble(stk))); }

// A zero or NaN argument is returned as it is, just as in the FLOAT form.
double BuiltinSgnDouble(uint32_t*& stk) {
  double x = PopDouble(stk);
  if (x > 0.0) return 1.0;
  if (x < 0.0) return -1.0;
  return x;
}

double BuiltinRndDouble(uint32_t*&) { return static_cast<double>(NextRandom()) / 32768.0; }

double BuiltinFracDouble(uint32_t*& stk) {
  double x = PopDouble(stk);
  return x - std::trunc(x);
}

double BuiltinCsgnDouble(uint32_t*& stk) { return -PopDouble(stk); }
double BuiltinFixDouble(uint32_t*& stk) { return std::trunc(PopDouble(stk)); }
double BuiltinAsinDouble(uint32_t*& stk) { return ToDegrees(std::asin(PopDouble(stk))); }

double BuiltinAtn2Double(uint32_t*& stk) {
  double x = PopDouble(stk);
  double y = PopDouble(stk);
  return ToDegrees(std::atan2(y, x));
}

double BuiltinAcosDouble(uint32_t*& stk) { return ToDegrees(std::acos(PopDouble(stk))); }

double BuiltinLog10Double(uint32_t*& stk) {
  double x = PopDouble(stk);
  if (LogDomainFails(x)) {
    SetExprError(kExprNegativeLog);
    return DoubleNanValue();
  }
  return std::log10(x);
}

double BuiltinSinhDouble(uint32_t*& stk) { return std::sinh(FromDegrees(PopDouble(stk))); }
double BuiltinCoshDouble(uint32_t*& stk) { return std::cosh(FromDegrees(PopDouble(stk))); }
double BuiltinTanhDouble(uint32_t*& stk) { return std::tanh(FromDegrees(PopDouble(stk))); }

double BuiltinIifDouble(uint32_t*& stk) {
  LoggerAddr third = PopWord(stk);
  LoggerAddr second = PopWord(stk);
  --stk;  // the condition: the top now stands at the first slot of the DOUBLE
  double condition = PopDouble(stk);
  // The candidate is a DOUBLE, so LoadAt reads eight bytes at the chosen address. An address with
  // no memory gives 0.0.
  const uint8_t* chosen = HostPtr<const uint8_t>(condition != 0.0 && !std::isnan(condition) ? second : third);
  return chosen == nullptr ? 0.0 : LoadAt<double>(chosen);
}

double BuiltinCeilingDouble(uint32_t*& stk) { return std::ceil(PopDouble(stk)); }

// The places word lies above the DOUBLE.
double BuiltinRoundDouble(uint32_t*& stk) {
  int32_t places = PopLong(stk);
  --stk;  // from the DOUBLE's second slot to its first
  double x = PopDouble(stk);
  // Follows the same rule as RoundToPlaces, but takes its powers from std::pow: 2.5 at 0 places
  // gives 3, and -1250 at -2 places gives -1300.
  if (places >= 8) return x;
  double a = std::fabs(x);
  double r;
  if (places >= 1) {
    r = std::floor(a * std::pow(10.0, places) + 0.5) / std::pow(10.0, places);
  } else if (places == 0) {
    r = std::floor(a + 0.5);
  } else if (places >= -7) {
    r = std::floor(a / std::pow(10.0, -places) + 0.5) * std::pow(10.0, -places);
  } else {
    if (std::isnan(x) || std::isinf(x)) return x;
    r = 0.0;
  }
  return x < 0.0 ? -r : r;
}
