/*
 * Holds the compile-time rules for bus module commands. Each Check function takes a command's
 * payload words and reports every word out of range through ReportError, replacing it with a
 * fallback. It turns statement constants into module codes: range constants into range codes,
 * notch frequencies into rate codes, port numbers into 501 to 504. Each returns the time the
 * module needs, counted from clock cycles and conversion periods in microseconds. The analog and
 * thermocouple checks also mark a module's rate-and-range table and count its reference reads;
 * ModuleCalibrationTime later turns both into the time of the module's background calibration.
 */
#include "measure/xmd_rules.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/numeric.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

// Conversion rates by rate code (Hz), and the notch bound below which each code is chosen.
constexpr float kRates[kModuleRates] = {30000.0f, 15000.0f, 7500.0f, 3750.0f, 2000.0f, 1000.0f,
                                        500.0f,   100.0f,   60.0f,   50.0f,   30.0f,   25.0f,
                                        15.0f,    10.0f,    5.0f,    2.5f};
// Entry 0 is never compared: ModuleRateCode searches codes 15 down to 1 and falls back to 0 when
// no bound lies above the notch.
constexpr float kRateBounds[kModuleRates] = {0.0f,   22500.0f, 11250.0f, 5625.0f, 2875.0f, 1500.0f,
                                             750.0f, 300.0f,   80.0f,    55.0f,   40.0f,   27.5f,
                                             20.0f,  12.5f,    7.5f,     3.75f};

// Background calibration constants per rate code (microseconds).
constexpr float kCalR[kModuleRates] = {
    777.4479f,   810.7812f,   877.4479f,   1010.7812f,  1244.1146f,  1744.1146f,   2744.1145f,   10744.1143f,
    17410.7813f, 20744.1152f, 34077.4453f, 40744.1133f, 67410.7813f, 100744.1172f, 200744.1094f, 400744.125f};
// Per rate code, kCalU is added for each range slot used, and kCalZ as well for each slot marked
// for its zero reading; see ModuleCalibrationTime.
constexpr float kCalU[kModuleRates] = {
    1411.3541f,  1544.6875f,  1811.3541f,   2344.6873f,   3278.0208f,   5278.0210f,   9278.0205f, 41278.0195f,
    67944.6875f, 81278.0234f, 134611.3438f, 161278.0156f, 267944.6875f, 401278.0313f, 801278.0f,  1601278.0f};
constexpr float kCalZ[kModuleRates] = {
    377.4479f,   410.7813f,   477.4479f,   610.7812f,   844.1146f,   1344.1146f,   2344.1145f,   10344.1143f,
    17010.7813f, 20344.1152f, 33677.4453f, 40344.1133f, 67010.7813f, 100344.1172f, 200344.1094f, 400344.125f};

// Dividing a cycle count by this clock gives microseconds once multiplied by 1000000. Example: 211
// cycles give 211·1000000/7680000 ≈ 27.47, the burst autorange constant used in ConversionTime.
constexpr float kModuleClock = 7680000.0f;
constexpr float kSettleOverhead = 1.3020834f;
constexpr float kEndOverhead = 32.8125f;
constexpr float kReadOverhead = 5.078125f;
constexpr float kAutorangeStep = 1.171875f;

// A settling of 0 asks for the default; any other value outside 100 to 100000 is reported and also
// replaced by the default.
constexpr int32_t kSettlingMin = 100;
constexpr int32_t kSettlingMax = 100000;
constexpr int32_t kSettlingDefault = 500;
constexpr int32_t kMaxReps = 65536;
constexpr int32_t kMinExcitation = 20;

// The sample rate of the first XMD_FFTFilt of the program (0 until then).
int32_t gFftSampleRate = 0;
// Handed to CompileStateReset below, so that the next XMD_FFTFilt checked after a reset sets the
// sample rate again.
void ResetXmdRules() { gFftSampleRate = 0; }
CompileStateReset gXmdRulesReset(&ResetXmdRules);

// A kind's flags become (statement flags & keep) | set. excitationMinimum turns on the lower
// excitation bound, and counted adds the measurement to the reference read count of its rate.
struct KindRule {
  int32_t kind;
  int32_t keep;  // flags kept from the handler
  int32_t set;   // flags set
  bool excitationMinimum;
  bool counted;
};
// A kind missing from this table gets a null rule, which ApplyKindRule reports; the later checks
// then run without the minimum excitation and without counting.
constexpr KindRule kKindRules[] = {
    {10, 0, 0, false, false},      {11, 0x11, 0x8C, true, true},   {12, 0x11, 0x8E, true, false},
    {15, 0x11, 0x8E, true, false}, {13, 0x10, 0x88, true, true},   {14, 0x10, 0x8A, true, true},
    {23, 0, 0x10, true, true},     {26, 0x211, 0xE0, true, false}, {27, 0x210, 0xEA, true, false},
    {29, 1, 0x0C, false, false},   {34, 1, 0x0C, false, false},    {42, 1, 0x0C, false, false},
    {30, 1, 0x08, false, false},   {35, 1, 0x08, false, false},    {31, 0, 0x98, true, true},
    {32, 0, 0x98, true, true},     {33, 0, 0x98, true, true},
};

const KindRule* FindKindRule(int32_t kind) {
  for (const KindRule& r : kKindRules)
    if (r.kind == kind) return &r;
  return nullptr;
}

uint32_t FloatWord(float f) { return FloatBits(f); }
float WordFloat(int32_t w) { return BitsToFloat(static_cast<uint32_t>(w)); }

// The module's range code of an input-range constant, or -1.
int32_t RangeCode(int32_t range) {
  switch (range) {
    case 800: return 0;
    case 802: return 1;
    case 804: return 2;
    case 810: return 3;
    case 820: return 9;
    case 822: return 10;
    case 824: return 20;
    case 830: return 30;
    default: return -1;
  }
}

bool IsAutorange(int32_t code) { return code == 3 || code == 30; }

void MarkRange(uint8_t* use, int32_t rate, int32_t code, bool reversal) {
  if (use == nullptr) return;
  // Codes 9, 10, 20 and 30 fold to slots 0 to 3 by dividing by ten, so code 20 marks slot 2. The
  // autorange slot 3 marks every slot, since the range used is only known at run time.
  int32_t slot = code <= 3 ? code : code / 10;
  for (int32_t s = 0; s < kRangeSlots; ++s) {
    if (slot != 3 && s != slot) continue;
    // Bit 1 asks for the slot's calibration; bit 2 adds its zero reading. A measurement with
    // reversal does not set bit 2.
    use[rate * kRangeSlots + s] |= 1;
    if (!reversal) use[rate * kRangeSlots + s] |= 2;
  }
}

// Types 220 and 222 have two panel temperature channels; every other type has four.
int32_t PanelTempChannels(int32_t type) { return (type == 220 || type == 222) ? 2 : 4; }
bool IsChannelOffsetType(int32_t type) { return type >= 225 && type <= 231; }
bool IsTemp64(int32_t type) { return type >= 228 && type <= 230; }
bool IsSmallPortType(int32_t type) { return type == 220 || type == 222; }

// Ports 1..4 given as 501..504 (the base already added): 501 and 502 on every module, 503 and 504 on the
// larger ones.
int32_t CheckModulePort(int32_t type, int32_t port, int32_t replacement) {
  // The caller adds 500 to the statement's port, so ports 1 and 2 arrive here as 501 and 502; the
  // replacement is returned after an error.
  if (port == 501 || port == 502) return port;
  if ((port == 503 || port == 504) && !IsSmallPortType(type)) return port;
  ReportError("Unrecognized port!");
  return replacement;
}

float CeilTime(float t) { return std::ceil(t); }

}  // namespace

void AllocModuleWorkRecords(LoggerAddr* rateRangeUse, LoggerAddr* referenceReadCount) {
  // The rate-and-range use table and the per-rate reference read counters (one 32-bit count per
  // rate code) both start at zero, because the checks only OR flags and add counts into them.
  void* a = MemAlloc(kRateRangeUseBytes);
  std::memset(a, 0, kRateRangeUseBytes);
  void* b = MemAlloc(kModuleRates * 4);
  std::memset(b, 0, kModuleRates * 4);
  *rateRangeUse = AddrOf(a);
  *referenceReadCount = AddrOf(b);
}

// The large class gets more excitation channels, inputs and thermocouple channels in every check
// here.
bool IsLargeModuleClass(int32_t type) { return type == 221 || type == 223; }

int32_t ModuleRateCode(float notch) {
  // Example: a notch of 50 fails the bounds of codes 15 to 10 (3.75 up to 40) and is below the 55
  // of code 9, so code 9 (50 Hz) is chosen. A notch of 25000 fails every bound down to code 1 and
  // gets code 0.
  for (int32_t code = kModuleRates - 1; code >= 1; --code)
    if (notch < kRateBounds[code]) return code;
  return 0;
}

// An out-of-range code falls back to the fastest rate.
float ModuleRate(int32_t code) { return code >= 0 && code < kModuleRates ? kRates[code] : kRates[0]; }

namespace {

// The battery measurement: every word of the block is fixed.
void SetBatteryWords(int32_t* b) {
  b[kAcReps] = 1;
  b[kAcRange] = b[kAcRange2] = 800;
  b[kAcChannel] = 3;
  b[kAcExChannel] = 1;
  b[kAcMeasPEx] = 1;
  b[kAcExcitation] = 0;
  b[kAcSettling] = 0;
  // The notch word holds a float's bits at this point; StartAnalogCheck later turns it into rate
  // code 0.
  b[kAcNotch] = static_cast<int32_t>(FloatWord(30000.0f));
  b[kAcFlags] = 0;
}

// The words that a kind fixes whatever the statement gave: the second range, and for some kinds the
// range, excitation channel, measurements per excitation, excitation and settling as well.
void SetKindWords(int32_t kind, int32_t* b) {
  switch (kind) {
    case 11:
    case 13:
    case 14:
    case 26:
    // These kinds always measure with the same range twice.
    case 27: b[kAcRange2] = b[kAcRange]; break;
    case 23:
      b[kAcRange] = b[kAcRange2] = 800;
      b[kAcExChannel] = 1;
      // Setting MeasPEx to the repetitions keeps all repetitions on one excitation, which
      // satisfies the excitation cycling check for any reps.
      b[kAcMeasPEx] = b[kAcReps];
      b[kAcExcitation] = 5000;
      b[kAcSettling] = 500;
      break;
    case 29:
    case 34:
    case 42:
    case 30:
    case 35:
      b[kAcRange2] = b[kAcRange];
      b[kAcExChannel] = 1;
      b[kAcMeasPEx] = b[kAcReps];
      break;
    case 31:
    case 32:
      b[kAcRange] = b[kAcRange2] = 804;
      b[kAcMeasPEx] = b[kAcReps];
      b[kAcExcitation] = 5000;
      break;
    case 33:
      b[kAcRange] = b[kAcRange2] = 800;
      b[kAcMeasPEx] = b[kAcReps];
      b[kAcExcitation] = 5000;
      break;
    default: break;
  }
}

// The kind's row of the table put into the block (null for a kind the modules do not know): the panel
// temperature's channels, the flags kept and set, and the words the kind fixes.
const KindRule* ApplyKindRule(int32_t type, int32_t kind, int32_t* b) {
  const KindRule* rule = FindKindRule(kind);
  if (rule == nullptr) {
    ReportError("Unrecognized SeDiff measurement.");
    return rule;
  }
  // Kind 10 returns before the flags are merged, so its flags stay at the 0 set by
  // SetBatteryWords.
  if (kind == 10) {
    SetBatteryWords(b);
    return rule;
  }
  if (kind == 23) {
    const int32_t panelChannels = PanelTempChannels(type);
    if (b[kAcChannel] < 1 || b[kAcChannel] > panelChannels) {
      ReportError("PanelTemp channel out of range!");
      b[kAcChannel] = 1;
    }
    // The sum is taken in 64 bits so a large rep count cannot overflow. Example: channel 2 and 2
    // reps on a two-channel module give 3 > 2, so reps becomes 1.
    if (int64_t{b[kAcChannel]} + b[kAcReps] - 1 > panelChannels) {
      ReportError("PanelTemp reps beyond last channel!");
      b[kAcReps] = 1;
    }
  }
  int32_t flags = (b[kAcFlags] & rule->keep) | rule->set;
  if (kind == 26) {
    // For kind 26, a channel of ±392 becomes ±6 with flag 0x04 added; any other channel gets 0x0C.
    if (b[kAcChannel] == 392 || b[kAcChannel] == -392) {
      b[kAcChannel] = b[kAcChannel] > 0 ? 6 : -6;
      flags |= 0x04;
    } else {
      flags |= 0x0C;
    }
  }
  b[kAcFlags] = flags;
  SetKindWords(kind, b);
  return rule;
}

// Settling time, the two input ranges turned into range codes, and the excitation channel among all four.
void CheckSettlingAndRanges(int32_t* b) {
  // Example: a settling of 50 is reported and set to 500, while 0 becomes 500 without a report.
  if (b[kAcSettling] < kSettlingMin || b[kAcSettling] > kSettlingMax) {
    if (b[kAcSettling] != 0)
      ReportError("Settling time: %d, out of range (%d - %d, or 0 for default).", b[kAcSettling],
                  kSettlingMin, kSettlingMax);
    b[kAcSettling] = kSettlingDefault;
  }
  // Both ranges become codes in place, so every later check (IsAutorange, code above 3, MarkRange)
  // works on codes, never on the 800-series constants.
  for (int w : {kAcRange, kAcRange2}) {
    int32_t code = RangeCode(b[w]);
    if (code < 0) {
      ReportError("Unrecognized input range!");
      code = 0;
    }
    b[w] = code;
  }
  // This first pass only knows the four channels of a large module; CheckExcitation narrows it to
  // the module's own count.
  if (b[kAcExChannel] < 1 || b[kAcExChannel] > 4) {
    ReportError("Unrecognized excitation channel!");
    b[kAcExChannel] = 1;
  }
}

// One analog measurement under check: its block, its rate, and what its flags ask of the module.
struct AnalogCheck {
  int32_t* b;
  int32_t rateCode;
  float rate;
  float m;  // one conversion with its settling
  int32_t flags;
  bool revEx;
  bool revDiff;
  bool measOff;
  bool two;
  bool reversal;
};

// The notch becomes the rate code; the flags are read once.
AnalogCheck StartAnalogCheck(int32_t* b) {
  // The notch word is overwritten with the rate code, so the block carries codes from here on.
  // Example at code 9: m = 1000000/50 + 210 + 500 settling + 1.30 ≈ 20711.3.
  AnalogCheck k{};
  k.b = b;
  k.rateCode = ModuleRateCode(WordFloat(b[kAcNotch]));
  b[kAcNotch] = k.rateCode;
  k.rate = kRates[k.rateCode];
  k.m = 1000000.0f / k.rate + 210.0f + static_cast<float>(b[kAcSettling]) + kSettleOverhead;
  const int32_t flags = b[kAcFlags];
  k.flags = flags;
  k.revEx = (flags & kAcFlagReverseExcitation) != 0;
  // The same flag means reversing the input on a differential measurement and measuring the offset
  // on a single-ended one.
  k.revDiff = (flags & kAcFlagReverseOrOffset) != 0 && (flags & kAcFlagDifferential) != 0;
  k.measOff = ((flags & kAcFlagReverseOrOffset) != 0 && (flags & kAcFlagDifferential) == 0) ||
              (flags & kAcFlagOffsetRequest);
  k.two = (flags & kAcFlagTwo) != 0;
  k.reversal = k.revEx || k.revDiff;
  return k;
}

// The time of the offset measurements, which cannot autorange.
float OffsetTime(const AnalogCheck& k) {
  int32_t* b = k.b;
  float o = 0.0f;
  if (k.measOff) {
    o = kEndOverhead + k.m;
    // An offset reading cannot autorange, so an autorange code is reported and replaced with range
    // code 0.
    if (IsAutorange(b[kAcRange])) {
      ReportError("Cannot Autorange with MeasOffset.");
      b[kAcRange] = 0;
    }
    // Only a single-ended measurement taking two readings needs a second offset conversion on its
    // second range.
    if ((k.flags & kAcFlagDifferential) == 0 && k.two) {
      o += 4.6875f + k.m;
      if (IsAutorange(b[kAcRange2])) {
        ReportError("Cannot Autorange with MeasOffset.");
        b[kAcRange2] = 0;
      }
    }
  }
  return o;
}

// The excitation and its channel; a measurement that converts the excitation as well marks the range
// slot of that voltage and answers the time of the extra conversion.
float CheckExcitation(const AnalogCheck& k, int32_t kind, const KindRule* rule, int32_t exChannels, uint8_t* use) {
  int32_t* b = k.b;
  const int32_t maxExcitation = (kind == 26 || kind == 27) ? 2500 : 5000;
  // The INT32_MIN case is mapped to INT32_MAX before abs, which would otherwise overflow, so it
  // fails the upper bound.
  int32_t e = b[kAcExcitation] == INT32_MIN ? INT32_MAX : std::abs(b[kAcExcitation]);
  // An out-of-range excitation, whether too small or too large, is set to 20 with its sign kept.
  // Example: -6000 becomes -20. A kind with no rule skips the minimum but not the maximum.
  if ((rule != nullptr && rule->excitationMinimum && e < kMinExcitation) || e > maxExcitation) {
    ReportError("Excitation magnitude: %d, out of range (%d - %d).", e, kMinExcitation, maxExcitation);
    b[kAcExcitation] = b[kAcExcitation] < 0 ? -kMinExcitation : kMinExcitation;
  }
  if (b[kAcExChannel] < 1 || b[kAcExChannel] > exChannels) {
    ReportError("Excitation channel: %d, out of range (1 - %d).", b[kAcExChannel], exChannels);
    b[kAcExChannel] = 1;
  }
  float x = 0.0f;
  if ((k.flags & kAcFlagExtraConversion) != 0) {
    int32_t ex = std::abs(b[kAcExcitation]);
    // Example: 2500 for kind 26 scales to 500, which falls between 200 and 1000 and marks slot 1.
    if (kind == 26 || kind == 27) ex = static_cast<int32_t>(static_cast<float>(ex) * 0.2f);
    int32_t slot = ex > 1000 ? 0 : (ex > 200 ? 1 : 2);
    if (use != nullptr) {
      use[k.rateCode * kRangeSlots + slot] |= 1;
      if (!k.reversal) use[k.rateCode * kRangeSlots + slot] |= 2;
    }
    // The extra conversion repeats once for each reversal in force, and adds the end overhead.
    x = k.m * (k.revEx ? 2.0f : 1.0f) * (k.revDiff ? 2.0f : 1.0f) + kEndOverhead;
  }
  return x;
}

// The input channel's magnitude within the module's inputs (negative asks for a burst); on some module
// types the inputs start eight channels on.
int32_t CheckInputChannel(int32_t* b, int32_t type, int32_t kind, int32_t limit) {
  // As with excitation, INT32_MIN is mapped to INT32_MAX so abs cannot overflow.
  int32_t c = b[kAcChannel] == INT32_MIN ? INT32_MAX : std::abs(b[kAcChannel]);
  if (c < 1 || c > limit) {
    ReportError("Input channel: %d, out of range (1 - %d).", c, limit);
    b[kAcChannel] = b[kAcChannel] < 0 ? -1 : 1;
    c = 1;
  }
  // The shift by eight comes after the range check, so the returned magnitude c is still within 1
  // to limit.
  if (IsChannelOffsetType(type) && kind != 10 && kind != 23) b[kAcChannel] += b[kAcChannel] < 0 ? -8 : 8;
  return c;
}

// The reps from input channel `c` within the inputs, and the measurements per excitation within the
// excitation channels.
void CheckRepsAndMeasPEx(const AnalogCheck& k, int32_t c, int32_t limit, int32_t exChannels, bool burst) {
  int32_t* b = k.b;
  if (b[kAcReps] < 1 || b[kAcReps] > kMaxReps) {
    ReportError("Reps: %d, out of range (1 - 65536)", b[kAcReps]);
    b[kAcReps] = 1;
  }
  const int32_t reps = b[kAcReps];
  // Example: channel 15, 2 reps, two readings each, on 16 inputs: 15 + 4 - 1 = 18 > 16 is
  // reported, but reps are left as they are.
  if (!burst && int64_t{c} + int64_t{reps} * (k.two ? 2 : 1) - 1 > limit)
    ReportError("Reps cycle input beyond last channel!");
  else if (burst && c + (k.two ? 1 : 0) > limit)
    ReportError("Two-measurement instruction starting on last input channel!");

  if (b[kAcMeasPEx] < 1) {
    ReportError("MeasPEx: %d, must be greater than 0.", b[kAcMeasPEx]);
    b[kAcMeasPEx] = reps;
  } else if (burst && b[kAcMeasPEx] != reps) {
    ReportError("When channel < 0, MeasPEx must equal Reps.");
    b[kAcMeasPEx] = reps;
  } else if ((int64_t{reps} + b[kAcMeasPEx] - 1) / b[kAcMeasPEx] >
             int64_t{exChannels} + 1 - b[kAcExChannel]) {
    ReportError("ExChan cycled beyond last excitation channel!");
    b[kAcMeasPEx] = reps;
  }
}

// The module time of the conversions themselves, from the repaired block: the conversions of every rep
// (doubled by reversals), the autorange steps, the range switches, and the burst's pacing.
float ConversionTime(const AnalogCheck& k, bool burst) {
  const int32_t* b = k.b;
  const bool two = k.two;
  const float r = static_cast<float>(b[kAcReps]);
  const bool autoRange = IsAutorange(b[kAcRange]);
  const bool autoEither = autoRange || IsAutorange(b[kAcRange2]);
  const float diffFactor = k.revDiff ? 2.0f : 1.0f;
  const float m = k.m;
  // m2 is one conversion's time, s counts the steps between conversions, n counts conversions, and
  // a holds the autorange time.
  float m2 = m, s = 0.0f, n = 0.0f, a = 0.0f;
  if (two) {
    m2 = m + kAutorangeStep;
    s = 2.0f * r;
    n = 2.0f * r * diffFactor;
    if (autoEither) {
      if (!burst) {
        s += 2.0f * r;
        n += 2.0f * r;
        a = r * 2.0f * 1000000.0f * 211.0f / kModuleClock;
      } else {
        s += 2.0f;
        n += 2.0f;
        a = 54.947918f;
      }
    }
  } else if (!burst) {
    s = r;
    n = r * diffFactor;
    if (autoRange) {
      m2 = m + kAutorangeStep;
      n += r;
      a = r * 1000000.0f * 211.0f / kModuleClock;
    }
  } else {
    s = 1.0f;
    n = k.reversal ? r * diffFactor : 1.0f;
    if (autoRange) {
      n += 1.0f;
      m2 = m + kAutorangeStep;
      a = 27.473959f;
    }
  }
  const float rangeSwitches = burst ? 1.0f : r;
  // p counts the ranges in use whose code is above 3, each costing 319 clock cycles per switch.
  const float p = static_cast<float>((b[kAcRange] > 3 ? 1 : 0) + (two && b[kAcRange2] > 3 ? 1 : 0));
  const float d = p * rangeSwitches * 1000000.0f * 319.0f / kModuleClock;
  const float w = (n * m2 + a + d) * (k.revEx ? 2.0f : 1.0f);
  // Each step after the first costs 18 clock cycles; switching adds its fixed constant below.
  float v = (s - 1.0f) * 1000000.0f * 18.0f / kModuleClock + w + kEndOverhead;
  if ((k.flags & kAcFlagSwitching) != 0) v += 45.442707f;
  // A plain burst is paced at the conversion rate, one period for each rep after the first.
  if (burst && !two && !k.revEx && !k.revDiff) v += (r - 1.0f) * 1000000.0f / k.rate;
  v += kReadOverhead;
  return v;
}

}  // namespace

float CheckAnalogMeasurement(int32_t type, int32_t kind, int32_t* b, uint8_t* use, uint32_t* reads) {
  const bool large = IsLargeModuleClass(type);
  const int32_t exChannels = large ? 4 : 2;
  const int32_t seInputs = large ? 32 : 16;
  const int32_t diffInputs = large ? 16 : 8;

  // The order matters: kind words may hold range constants that CheckSettlingAndRanges turns into
  // codes, and StartAnalogCheck uses the settling it repairs.
  const KindRule* rule = ApplyKindRule(type, kind, b);
  CheckSettlingAndRanges(b);
  AnalogCheck k = StartAnalogCheck(b);
  // A measurement with reversal counts two reference reads at its rate code, any other one.
  if (rule != nullptr && rule->counted && reads != nullptr) reads[k.rateCode] += k.reversal ? 2 : 1;
  const float o = OffsetTime(k);
  const float x = CheckExcitation(k, kind, rule, exChannels, use);

  const int32_t limit = (k.flags & kAcFlagDifferential) != 0 ? diffInputs : seInputs;
  const int32_t c = CheckInputChannel(b, type, kind, limit);
  // The burst test reads the sign after CheckInputChannel has repaired the channel.
  const bool burst = b[kAcChannel] < 0;
  MarkRange(use, k.rateCode, b[kAcRange], k.reversal);
  if (k.two) MarkRange(use, k.rateCode, b[kAcRange2], k.reversal);
  CheckRepsAndMeasPEx(k, c, limit, exChannels, burst);
  // The time is rounded up to a whole unit.
  return CeilTime(o + x + ConversionTime(k, burst));
}

// Example: 3 reps give 3·430 + 275 = 1565, whatever the kind.
float CheckTemp50Measurement(int32_t, int32_t kind, int32_t* b) {
  if (kind == 23) {
    if (b[kAcChannel] < 0) ReportError("Burst measurements unsupported, input channel must be > 0!");
    if (b[kAcChannel] < 1 || b[kAcChannel] > 30) {
      ReportError("PanelTemp channel: %d, out of range (1 - %d).", b[kAcChannel], 30);
      b[kAcChannel] = 1;
    }
    if (int64_t{b[kAcChannel]} + b[kAcReps] - 1 > 30) {
      ReportError("PanelTemp reps beyond last channel!");
      b[kAcReps] = 1;
    }
    b[kAcRange] = 0;
    b[kAcNotch] = 0;
    b[kAcFlags] = 8;
  } else if (kind == 29 || kind == 34) {
    if (b[kAcChannel] < 0) ReportError("Burst measurements unsupported, input channel must be > 0!");
    if (b[kAcChannel] < 1 || b[kAcChannel] > 20) {
      ReportError("Input channel: %d, out of range (1 - %d).", b[kAcChannel], 20);
      b[kAcChannel] = 1;
    }
    if (int64_t{b[kAcChannel]} + b[kAcReps] - 1 > 20) {
      ReportError("Reps cycle beyond last channel!");
      b[kAcReps] = 1;
    }
    b[kAcRange] = 1;
    // Any nonzero notch becomes 1 and zero becomes 0; for kind 23 the notch is 0 regardless.
    b[kAcNotch] = WordFloat(b[kAcNotch]) != 0.0f ? 1 : 0;
    b[kAcFlags] = 13;
  } else {
    ReportError("Unrecognized SeDiff measurement.");
  }
  // These words are fixed after either branch, including the unrecognized kind.
  b[kAcRange2] = b[kAcRange];
  b[kAcExChannel] = 0;
  b[kAcMeasPEx] = b[kAcReps];
  b[kAcExcitation] = 0;
  b[kAcSettling] = 0;
  return static_cast<float>(b[kAcReps]) * 430.0f + 275.0f;
}

float ModuleCalibrationTime(uint8_t* use, const uint32_t* reads, int32_t* count) {
  // Every range slot of rate code 5 is marked used, whatever the measurements marked.
  for (int s = 0; s < kRangeSlots; ++s) use[5 * kRangeSlots + s] |= 1;
  float t = 2403887.0f;
  int32_t n = 0;
  for (int r = 0; r < kModuleRates; ++r) {
    // Each counted reference read costs its rate's kCalR plus the read overhead.
    t += static_cast<float>(reads[r]) * (kCalR[r] + kReadOverhead);
    for (int s = 0; s < kRangeSlots; ++s) {
      uint8_t flags = use[r * kRangeSlots + s];
      if ((flags & 1) == 0) continue;
      t += kCalU[r] + kReadOverhead;
      n += 1;
      if ((flags & 2) != 0) {
        t += kCalZ[r];
        n += 1;
      }
    }
  }
  // n counts one calibration per used slot and one more for each zero reading.
  if (count != nullptr) *count = n;
  return t;
}

float ModuleScanOverhead() { return 99.0f; }

uint32_t ModuleReadTimeout(float commandTime) {
  // Example: in sequential mode a time of 20000 gives 100, and 5000 gives 25, raised to the floor
  // of 50.
  if (gSequentialMode != 0) {
    float t = commandTime / 200.0f;
    return t > 50.0f ? static_cast<uint32_t>(FloatToLongSaturated(t)) : 50u;
  }
  if (gCurrentSequence != 0) {
    const SlowScanRecord* s = CurrentSlowScanRecord();
    if (s == nullptr) return 500;
    // Inside a sequence the timeout is a fifth of the slow scan's interval, at least 5, or 500
    // with no slow scan record.
    uint64_t x = uint64_t{s->interval} * 2 / 10;
    return x > 5 ? static_cast<uint32_t>(x > UINT32_MAX ? UINT32_MAX : x) : 5u;
  }
  const ScanRecord* scan = gOpenScanCount != 0 ? CurrentScanRecord() : nullptr;
  if (scan == nullptr) return 500;
  // Example: 10 buffers give 5, times an interval of 1000, over 10, giving 500, raised to the
  // floor of 1000.
  uint32_t b = scan->buffers / 2;
  b = b < 2 ? 2 : (b > 20 ? 20 : b);
  uint64_t x = uint64_t{b} * scan->interval / 10;
  return x > 1000 ? static_cast<uint32_t>(x > UINT32_MAX ? UINT32_MAX : x) : 1000u;
}

// ---- the other command checks ----

float CheckXmdAcPower(int32_t type, int32_t* p) {
  const int32_t limit = IsLargeModuleClass(type) ? 32 : 16;
  const int32_t vch = p[2], vcount = p[5], cch = p[6], ccount = p[9];
  if (vch < 1 || vch > limit) ReportError("Voltage input channel: %d, out of range (1 - %d).", vch, limit);
  if (cch < 1 || cch > limit) ReportError("Current input channel: %d, out of range (1 - %d).", cch, limit);
  // These counts and channels are only reported here, not repaired; ExecXmdAcPower skips counts
  // outside 1 to 32.
  if (vcount < 1 || vcount > limit || int64_t{vch} + vcount - 1 > limit)
    ReportError("Voltage input cycles beyond last channel!");
  if (ccount < 1 || ccount > limit || int64_t{cch} + ccount - 1 > limit)
    ReportError("Current input cycles beyond last channel!");
  // The two channel spans [vch, vch+vcount-1] and [cch, cch+ccount-1] overlap exactly when each
  // starts no later than the other ends.
  if (int64_t{vch} <= int64_t{cch} + ccount - 1 && int64_t{cch} <= int64_t{vch} + vcount - 1)
    ReportError("Voltage and current channels overlap!");

  int32_t flags = p[11];
  // Bit 0 follows the sign of the frequency, but 50 and 60 set it either way.
  flags = p[1] >= 0 ? (flags | 1) : (flags & ~1);
  int32_t f = p[1] == INT32_MIN ? INT32_MAX : std::abs(p[1]);
  if (f == 50 || f == 60) {
    flags |= 1;
    // The cycle count goes to kApCycles: 120 at 50 Hz, 100 at 60 Hz, and 2000/f + 1 otherwise, so
    // f = 4 gives 501. An invalid frequency is set to 2 with 1001 cycles.
    p[10] = f == 50 ? 120 : 100;
  } else if (f >= 2 && f <= 20) {
    p[10] = 2000 / f + 1;
  } else {
    ReportError("Line frequency must be 2-20, 50, or 60.");
    f = 2;
    p[10] = 1001;
  }
  p[1] = f;
  p[11] = flags;
  const float tc = static_cast<float>(2000 / f + 1) * 1000.0f;
  const float ts = 500.0f + 710.0f + kSettleOverhead + kEndOverhead +
                   static_cast<float>(p[10] - 1) * 1000000.0f / 2000.0f + kReadOverhead;
  // Each voltage group costs one conversion and one set of settling steps, plus, for each current,
  // a conversion (only with bit 0) and another set of settling steps.
  const float t = static_cast<float>(vcount) *
                  (tc + ts + static_cast<float>(ccount) * (((flags & 1) != 0 ? tc : 0.0f) + ts));
  return CeilTime(t);
}

namespace {
float CheckDelay(uint32_t* p) {
  constexpr uint32_t kMaxDelay = 3600000000u;
  if (p[0] > kMaxDelay) {
    ReportError("Measurement Delay Exceeds 60 min.");
    p[0] = kMaxDelay;
  }
  // The delay is capped at 3600000000, and the time is the delay plus one.
  return static_cast<float>(p[0]) + 1.0f;
}
}  // namespace

float CheckXmdDelay(int32_t, uint32_t* p) { return CheckDelay(p); }
float CheckTemp50Delay(int32_t, uint32_t* p) { return CheckDelay(p); }

float CheckXmdExcitation(int32_t type, int32_t kind, int32_t* p) {
  const int32_t channels = IsLargeModuleClass(type) ? 4 : 2;
  const int32_t e = p[1] == INT32_MIN ? INT32_MAX : std::abs(p[1]);
  // An excitation marked variable in bit 1 of word 3 is not checked against its limit.
  const bool variable = (p[3] & 2) != 0;
  if (kind == 17 || kind == 18) {
    const int32_t limit = kind == 17 ? 2500 : 5000;
    if (!variable && e > limit) {
      ReportError("Excitation magnitude: %d exceeds %d.", e, limit);
      p[1] = p[1] < 0 ? -limit : limit;
    }
  } else {
    ReportError("Unrecognized excitation instruction.");
  }
  if (p[0] < 1 || p[0] > channels) {
    ReportError("Excitation channel: %d, out of range (1 - %d).", p[0], channels);
    // A bad channel is replaced by the last channel of the module, not by 1.
    p[0] = channels;
  }
  if (p[2] > 100000) {
    ReportError("Delay time: %d, out of range (0 - %d).", p[2], 100000);
    p[2] = 100000;
  }
  const float base = 0.0f + 2.4739584e-6f + 4.6875e-6f;
  if (p[2] >= 1) return static_cast<float>(p[2]) + 2.6041667e-7f + base + 7.2916664e-5f + 2.4739584e-6f;
  return base;
}

float CheckXmdMuxSelect(int32_t type, int32_t* p, int32_t pulses) {
  // The addition is done in unsigned arithmetic so a large port cannot overflow before
  // CheckModulePort rejects it.
  p[0] = CheckModulePort(type, static_cast<int32_t>(static_cast<uint32_t>(p[0]) + 500u), 501);
  p[1] = CheckModulePort(type, static_cast<int32_t>(static_cast<uint32_t>(p[1]) + 500u), 502);
  if (p[0] == p[1]) {
    ReportError("Clock and Reset ports must be unique!");
    p[0] = 501;
    p[1] = 502;
  }
  // The pulse width is checked in 64 bits: 1 to 100, replaced by 5.
  if (p[2] < 1 || int64_t{p[2]} * 1000 > 100000) {
    ReportError("MuxSelect ClockPW: %d, out of range (1 - %d).", p[2], 100);
    p[2] = 5;
  }
  // The reset option is normalized to 0 or 1; 1 adds one more pulse width.
  p[4] = p[4] != 0 ? 1 : 0;
  const float w = static_cast<float>(p[2]);
  float t = w * 1000.0f + 0.5208333f + static_cast<float>(pulses) * (w * 2.0f * 1000.0f + 0.26041666f);
  if (p[4] == 1) t += w * 1000.0f + 0.13020833f;
  return t;
}

float MarkXmdOffsetRead(uint8_t* use) {
  // The offset read sets both the use and zero flags on slot 2 of rate code 8.
  if (use != nullptr) use[8 * kRangeSlots + 2] = 3;
  return 1.0f;
}

float CheckXmdPeriodAvg(int32_t type, int32_t* p) {
  const int32_t limit = IsLargeModuleClass(type) ? 32 : 16;
  if (p[2] < 1 || p[2] > limit) {
    ReportError("Input channel: %d, out of range (1 - %d).", p[2], limit);
    p[2] = limit;
  }
  if (p[0] < 1 || p[0] > kMaxReps) {
    ReportError("Reps: %d, out of range (1 - 65536).", p[0]);
    p[0] = 1;
  }
  // The reps are checked alone first, then against the channel span, and either failure sets them
  // to 1.
  if (int64_t{p[2]} - 1 + p[0] > limit) {
    ReportError("Reps cycle input beyond last channel!");
    p[0] = 1;
  }
  if (p[1] < 0 || p[1] > 3) {
    ReportError("Unrecognized gain code!");
    p[1] = 0;
  }
  if (p[5] < 1 || p[5] > 16777215) {
    ReportError("Cycles: %d, out of range (1 - %d).", p[5], 16777215);
    p[5] = 16777215;
  }
  if (p[6] < 1 || p[6] > 1000) {
    ReportError("Timeout: %d, out of range (1 - %d).", p[6], 1000);
    p[6] = 1000;
  }
  // The threshold is stored as -18 minus the given value, clamped to ±5100. Example: 100 becomes
  // -118.
  int64_t threshold = -18 - int64_t{p[3]};
  int64_t magnitude = threshold < 0 ? -threshold : threshold;
  if (magnitude > 5100) {
    ReportError("VDAC magnitude: %d exceeds %d.",
                static_cast<int32_t>(magnitude > INT32_MAX ? INT32_MAX : magnitude), 5100);
    threshold = threshold < 0 ? -5100 : 5100;
  }
  p[3] = static_cast<int32_t>(threshold);
  const float r = static_cast<float>(p[0]);
  // The time grows with reps times the timeout word, scaled by 1000.
  return 4.21875e-5f + (r - 1.0f) * 3.515625e-5f + static_cast<float>(p[6]) * 1000.0f * r + kReadOverhead;
}

float CheckXmdPulsePort(int32_t type, int32_t* p) {
  p[0] = CheckModulePort(type, static_cast<int32_t>(static_cast<uint32_t>(p[0]) + 500u), 501);
  if (p[1] < 0) {
    ReportError("Delay: %d, out of range (0 - %d).", p[1], 100000);
    p[1] = 0;
  } else if (p[1] > 100000) {
    ReportError("Delay: %d, out of range (0 - %d).", p[1], 100000);
    p[1] = 100000;
  }
  // Example: a delay of 10 gives 20.52.
  return static_cast<float>(p[1]) * 2.0f + 0.5208333f;
}

float CheckXmdSwitchPort(int32_t type, int32_t* p, int32_t always) {
  int32_t port = p[1];
  // 1201 is accepted on every module and 1202 only on the larger port types; anything else becomes
  // 501.
  if (port == 501 || port == 502 || port == 1201) {
  } else if ((port == 503 || port == 504 || port == 1202) && !IsSmallPortType(type)) {
  } else {
    ReportError("Unrecognized port!");
    p[1] = 501;
  }
  // A nonzero `always` makes the switch cost no time.
  return always != 0 ? 0.0f : 0.13020833f;
}

float CheckXmdThermocouple(int32_t type, int32_t* p, uint8_t* use, uint32_t* reads) {
  const int32_t limit = IsLargeModuleClass(type) ? 16 : 8;
  if (p[0] < 1 || p[0] > kMaxReps) {
    ReportError("Reps: %d, out of range (1 - 65536)", p[0]);
    p[0] = 1;
  }
  const int32_t reps = p[0];
  int32_t c = p[1] == INT32_MIN ? INT32_MAX : std::abs(p[1]);
  if (c < 1 || c > limit) {
    ReportError("Input channel: %d, out of range (1 - %d).", c, limit);
    p[1] = p[1] < 0 ? -1 : 1;
    c = 1;
  }
  // A burst (negative channel) skips the span check, and a span beyond the last channel is
  // reported without repair.
  if (p[1] >= 0 && int64_t{c} + reps - 1 > limit) ReportError("Reps cycle input beyond last channel!");
  const bool temp64 = IsTemp64(type);
  if (temp64) {
    p[1] += p[1] < 0 ? -8 : 8;
    c += 8;
    // Type 228 only accepts thermocouple type 3, 229 type 2 and 230 type 0; any other type is
    // replaced.
    const int32_t own = type == 228 ? 3 : (type == 229 ? 2 : 0);
    if (p[2] != own) {
      ReportError("Thermocouple type unsupported by module %s.", ModuleNameText(type));
      p[2] = own;
    }
  }
  if (p[2] < 0 || p[2] > 7) {
    ReportError("Thermocouple type unsupported by module %s.", ModuleNameText(type));
    p[2] = 0;
  }
  float notch = WordFloat(p[3]);
  // A negative, NaN or above-30000 notch is treated as 10. Only 0, 50 and 60 get their own codes;
  // every other value uses code 13 at 10 Hz.
  int32_t n = (notch < 0.0f || notch > 30000.0f || notch != notch) ? 10 : static_cast<int32_t>(notch);
  int32_t code = 13;
  float rate = 10.0f;
  if (n == 0) {
    code = 0;
    rate = 30000.0f;
  } else if (n == 50) {
    code = 9;
    rate = 50.0f;
  } else if (n == 60) {
    code = 8;
    rate = 60.0f;
  }
  p[3] = code;
  if (p[4] < 0 || p[4] > 2) {
    ReportError("Temperature unit unsupported. Must be 0 (Celsius), 1 (Fahrenheit), or 2 (Kelvin)");
    p[4] = 0;
  }
  // Each thermocouple reading counts two reference reads at its rate, and marks slot 0 and slot 2,
  // or slot 0 alone on types 228 to 230.
  if (reads != nullptr) reads[code] += 2;
  if (use != nullptr) {
    use[code * kRangeSlots] |= 1;
    use[code * kRangeSlots + (temp64 ? 0 : 2)] |= 1;
  }
  const bool burst = p[1] < 0;
  // g counts the groups of four channels the reps span. Example: channel 3 with 4 reps covers 3 to
  // 6: 5/4 - 2/4 + 1 = 2 groups.
  const int32_t g = burst ? 1 : (c + reps - 2) / 4 - (c - 1) / 4 + 1;
  const float nv = burst ? 1.0f : static_cast<float>(reps);
  const float gf = static_cast<float>(g);
  const float t = 1000000.0f / rate + 210.0f;
  const float a = 2.0f * gf * (t + 500.0f + kSettleOverhead) +
                  (gf - 1.0f) * 1000000.0f * 18.0f / kModuleClock + kEndOverhead + kReadOverhead;
  const float d = temp64 ? 0.0f : nv * 1000000.0f * 319.0f / kModuleClock;
  const float bt = 2.0f * static_cast<float>(reps) * (t + 1000.0f + kSettleOverhead) + d +
                   (nv - 1.0f) * 1000000.0f * 18.0f / kModuleClock + kEndOverhead + kReadOverhead;
  return CeilTime(a + bt);
}

float CheckTemp50Thermocouple(int32_t, int32_t* p) {
  if (p[1] < 0) ReportError("Burst measurements unsupported, input channel must be > 0!");
  if (p[1] < 1 || p[1] > 20) {
    ReportError("Input channel: %d, out of range (1 - %d).", p[1], 20);
    p[1] = 1;
  }
  if (int64_t{p[1]} - 1 + p[0] > 20) {
    ReportError("Reps cycle beyond last channel!");
    p[0] = 1;
  }
  if (p[2] < 0 || p[2] > 7) {
    ReportError("Thermocouple type unsupported.");
    p[2] = 0;
  }
  p[3] = WordFloat(p[3]) != 0.0f ? 1 : 0;
  // -1 is accepted with a warning and stored as 3; other values outside 0 to 2 are errors.
  if (p[4] == -1) {
    ReportWarning("Open detection disabled.");
    p[4] = 3;
  } else if (p[4] < 0 || p[4] > 2) {
    ReportError("Temperature unit unsupported. Must be 0 (Celsius), 1 (Fahrenheit), or 2 (Kelvin)");
    p[4] = 0;
  }
  // Same fixed timing as CheckTemp50Measurement: 430 per rep plus 275.
  return static_cast<float>(p[0]) * 430.0f + 275.0f;
}

namespace {
// Channel, repetitions, range, filter option and excitation option of a spectrum command.
void CheckSpectrumInputs(int32_t type, int32_t* p) {
  // Type 260 has three inputs and every other type nine.
  const int32_t inputs = type == 260 ? 3 : 9;
  if (p[2] < 1 || p[2] > inputs) {
    ReportError("Input channel: %d, out of range (1 - %d).", p[2], inputs);
    p[2] = 1;
  }
  if (int64_t{p[2]} - 1 + p[0] > inputs) {
    ReportError("Reps cycle beyond last channel!");
    p[0] = 1;
  }
  switch (p[1]) {
    case 800: p[1] = 1; break;
    case 802: p[1] = 2; break;
    case 804: p[1] = 3; break;
    case 850: p[1] = 0; break;
    // 850 maps to code 0, and the 800-series ranges to codes 1 to 3.
    default: ReportError("Unrecognized input range!"); p[1] = 1;
  }
  // Only filter options 4 and 20 are accepted, as codes 0 and 1.
  if (p[3] == 4) {
    p[3] = 0;
  } else if (p[3] == 20) {
    p[3] = 1;
  } else {
    ReportError("Unrecognized Filter Option!");
    p[3] = 0;
  }
  // An excitation option out of range is reported but left in the payload.
  if (p[4] < 0 || p[4] > 4) ReportError("Invalid Excitation option, must be 0...4.");
}

constexpr uint16_t kSpectrumOutputIntervals[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
}  // namespace

float CheckSpectrumFilter(int32_t type, int32_t* p) {
  CheckSpectrumInputs(type, p);
  return 0.0f;
}

float CheckSpectrumFft(int32_t type, int32_t* p, int32_t scanSeconds, int32_t scanMicroseconds) {
  // The interval is counted in 100-microsecond units: seconds·10000 plus microseconds/100.
  const int64_t interval = int64_t{scanSeconds} * 10000 + scanMicroseconds / 100;
  const int32_t rate = p[7], length = p[8], option = p[10], reference = p[11], ilow = p[13], ihigh = p[14];
  int32_t bins = p[12];
  int32_t kmax = length / 2;
  // The first FFT statement of the program sets the sample rate that every later one must match.
  if (gFftSampleRate == 0)
    gFftSampleRate = rate;
  else if (rate != gFftSampleRate)
    ReportError("All XMD_FFTFilts must use the same sample rate.");
  // A sample rate of 0 leaves no minimum interval to compute. A negative one gives a negative minimum,
  // which every interval meets.
  if (rate == 0) {
    ReportError("Invalid sample rate %d.", rate);
  } else {
    // Example: length 1024 at rate 10000 needs 1024 units, and the message reports 1024/10 = 102
    // msec.
    const int64_t minimum = int64_t{length} * 10000 / rate;
    if (interval < minimum)
      ReportError("Scan interval must be at least %d msec for FFT length of %d.",
                  static_cast<int32_t>(minimum / 10), length);
  }
  CheckSpectrumInputs(type, p);
  // Powers of two from 32 to 65536 pass; (length & (length-1)) is zero only for a power of two.
  bool powerOfTwo = length >= 32 && length <= 65536 && (length & (length - 1)) == 0;
  if (!powerOfTwo) ReportError("Invalid FFT length %d.", length);
  if (!(option == 0 || option == 1 || option == 2 || option == 3 || option == 4 || option == 6 ||
        option == 7))
    ReportError("Invalid SpectOption %d.", option);
  if (reference != 0 && (bins < 1 || bins > 12)) ReportError("Illegal spectral binning.");
  if (ihigh < ilow) ReportError("ILow must be less than IHigh.");
  int32_t kmin = 0;
  bool haveMin = true;
  // Without a reference, a binning of 1 is treated as 0, and a negative binning leaves no minimum
  // ILow.
  if (reference == 0) {
    if (bins == 1) bins = 0;
    if (bins == 0)
      kmin = 0;
    else if (bins < 0)
      haveMin = false;
  }
  if ((bins > 1 && (option == 0 || option == 2)) || length / 2 < bins)
    ReportError("Illegal spectral binning.");
  if (reference == 0 && bins > 1) {
    kmin = 0;
    // Linear binning: kmax is the number of bins that fit in half the FFT length.
    kmax = (length / 2) / bins;
  }
  if (reference != 0) {
    const float fr = static_cast<float>(rate), fref = static_cast<float>(reference),
                fl = static_cast<float>(length);
    const float fb = static_cast<float>(bins);
    if (rate > 0 && length > 0) {
      // With a reference, bins are logarithmic: dividing log10 by 0.30103 gives log2. Example:
      // rate 10000, reference 10, length 1000, bins 1: log2(1) = 0 gives kmin 0, and log2(500) ≈
      // 8.97 gives kmax 9.
      kmin = FloatToLongSaturated(std::ceil(fb * std::log10(fr / fref / fl) / 0.30103f - 0.5f));
      kmax = FloatToLongSaturated(std::floor(fb * std::log10(fr / fref / 2.0f) / 0.30103f + 0.5f));
    } else {
      haveMin = false;
    }
  }
  if (gInSubScan != 0) ReportError("XMD_FFTFilt not allowed in SubScan.");
  if (haveMin && ilow < kmin) ReportError("Minimum ILow is %d.", kmin);
  if (ihigh > kmax) ReportError("Maximum IHigh is %d.", kmax);
  // The binning is written back, so a 1 without a reference is stored as 0.
  p[12] = bins;
  return 0.0f;
}

int32_t CheckSpectrumOutputRate(int32_t interval, int32_t minimum) {
  // With a nonzero minimum, an interval below 10 gets only this error and skips the list check.
  if (minimum != 0 && interval < 10) {
    ReportError("Minimum Scan Interval for Spectrum Data is 1mSec, use SubScan for faster output rates.");
  } else {
    bool listed = false;
    for (uint16_t v : kSpectrumOutputIntervals) listed = listed || v == interval;
    if (!listed) ReportError("Invalid Output Rate.");
  }
  // The result is three times the interval, at least 5000, clamped to int32.
  int64_t t = int64_t{interval} * 30 / 10;
  return t > 5000 ? static_cast<int32_t>(t > INT32_MAX ? INT32_MAX : t) : 5000;
}

namespace {
void CheckBurst(int32_t* p) {
  if (p[0] < 0 || p[0] > 65535) {
    ReportError("Interval: %d, out of range (0 - 65535)", p[0]);
    p[0] = 0;
  }
  if (p[2] < 1 || p[2] > 65535) {
    ReportError("Count: %d, out of range (1 - 65535)", p[2]);
    p[2] = 1;
  }
  if (p[1] < 0 || p[1] > 3) {
    ReportError("Unrecognized time unit.");
    // An unrecognized time unit clears the interval as well, so both fall back together.
    p[0] = p[1] = 0;
  }
}
void CheckDecimation(int32_t* v) {
  if (*v < 1 || *v > 65535) {
    ReportError("Decimation: %d, out of range (1 - 65535)", *v);
    *v = 1;
  }
}
}  // namespace

void CheckXmdBurstInterval(int32_t* p) { CheckBurst(p); }
void CheckTemp50BurstInterval(int32_t* p) { CheckBurst(p); }
void CheckXmdDecimation(int32_t* v) { CheckDecimation(v); }
void CheckTemp50Decimation(int32_t* v) { CheckDecimation(v); }
void CheckTemp50SyncSource(int32_t* v) {
  // Only sources 0, 1 and 2 are accepted; anything else becomes 0.
  if (*v != 0 && *v != 1 && *v != 2) {
    ReportError("Unsupported sync source.");
    *v = 0;
  }
}
