/*
 * Converts measured values at run time: PRT resistance ratios to temperature, temperature and
 * humidity to vapor pressure, dew point and wet-bulb results, bridge readings to strain, x-y pairs
 * to polar form, and a signal to its peaks and valleys. Each Compile function fills a record from
 * the instruction's header words: parameters resolve to a fixed address plus code, and repeated
 * ones get stepped code. The matching Exec reads that record, fetches value runs with ParamRunNow,
 * computes in float, stores the results by the destination's type and returns head.next as the
 * next record. PeakValley also keeps per-repetition state in a block allocated at compile time.
 */
#include "program/conversion_instructions.h"

#include <cmath>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/conversion_instructions.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "statements/instruction_index.h"

// Rows serve PRT types 1 to 6 at index type - 1, while type 0 uses kPrtBelowOne and kPrtFromOne.
// Below a ratio of 1, PrtTemperature evaluates the row's leading entries at r - 1; from 1 up it
// uses entries 5 to 8 in a square-root form.
const float PrtCoefficients[6][9] = {
    {0, 255.819f, 9.1455f, -2.92363f, 1.7909f, -1.155e-06f, 1.758481e-05f, -2.31e-06f, 0.0039083f},
    {0, 251.2974f, 8.807844f, -2.779501f, 1.704369f, -1.17262e-06f, 1.817474e-05f, -2.34524e-06f,
     0.00397863f},
    {0, 251.9088f, 8.856429f, -2.69535f, 1.701056f, -1.1682e-06f, 1.808936e-05f, -2.3364e-06f, 0.003969f},
    {0, 251.5948f, 8.832669f, -2.890509f, 1.729741f, -1.174e-06f, 1.813988e-05f, -2.348e-06f, 0.0039739f},
    {0, 262.3829f, 9.919655f, -5.431586f, 2.179093f, -1.204e-06f, 1.69241e-05f, -2.408e-06f, 0.00381f},
    {0, 250.913f, 8.828324f, -2.470929f, 1.631963f, -1.174e-06f, 1.822663e-05f, -2.348e-06f, 0.0039848f},
};

namespace {

// Valid PRT types run from 0 to this value; the compiler and PrtTemperature both check that range.
constexpr int32_t kMaxPrtType = 6;

constexpr float kPrtBelowOne[5] = {-241.805f, 220.93814f, 29.822515f, -11.102045f, 2.1463594f};
constexpr float kPrtFromOne[6] = {-247.0244f, 239.00032f, 7.1345468f, 0.9596896f, -0.09222789f, 0.02207129f};
constexpr float kSatVpPolynomial[7] = {6.1078f,        0.44365185f,   0.014289458f, 0.00026506485f,
                                       3.0312403e-06f, 2.034081e-08f, 6.136821e-11f};


// A block of n x unit bytes; sizes that do not fit a word are refused as MemAlloc refuses a huge block.
void* AllocArray(int64_t n, int64_t unit) {
  // The product is formed in 64 bits, so two large counts cannot wrap into a small positive size.
  // For example, 3 reps of a 12-byte state give 36 bytes.
  int64_t bytes = n * unit;
  return MemAlloc(bytes < 0 || bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes));
}

// Value `index` of a run as the float the formulas take; element 0 of a parameter not stepped.
float ValueAt(const ValueRun& run, int32_t index, bool stepped = true) {
  // With stepped false, index 0 is always read, so one given value serves every repetition.
  return static_cast<float>(ReadRunValue(run, stepped ? index : 0));
}

// The code of a parameter stepped through its repetitions: each value read by the variable's own type.
LoggerAddr Stepped(LoggerAddr fixed, LoggerAddr code, bool stepped = true) {
  // Only a parameter with no fixed address that is also stepped gets SteppedCode; a fixed address
  // or a single value keeps its code unchanged.
  return fixed == 0 && stepped ? SteppedCode(code) : code;
}

// Whether a float pattern is NaN or infinite.
bool NotFinite(float v) { return IsNanOrInf(FloatBits(v)) != 0; }

}  // namespace

float ToDegreesIfEnabled(float radians) { return gAngleDegrees != 0 ? radians * 57.2957763671875f : radians; }
float FromDegreesIfEnabled(float degrees) { return gAngleDegrees != 0 ? degrees * 0.017453292f : degrees; }

float PrtTemperature(int32_t type, float r) {
  // An out-of-range type yields the NaN pattern rather than indexing past the table.
  if (type < 0 || type > kMaxPrtType) return BitsToFloat(kNanBits);
  // Below a ratio of 1, type 0 evaluates its own polynomial at r, and the other types evaluate
  // their row at r - 1.
  if (r < 1.0f) {
    if (type == 0) return EvalPolynomial(4, kPrtBelowOne, r);
    return EvalPolynomial(4, PrtCoefficients[type - 1], r - 1.0f);
  }
  if (type == 0) return EvalPolynomial(5, kPrtFromOne, r);
  const float* c = PrtCoefficients[type - 1];
  // The square root uses entries 6 and 7, and the result is offset by entry 8 and divided by entry
  // 5.
  return (std::sqrt(r * c[7] + c[6]) - c[8]) / c[5];
}

float SaturationVaporPressure(float t) {
  // The polynomial result is scaled by 0.1 in double and narrowed back to float.
  return static_cast<float>(static_cast<double>(EvalPolynomial(6, kSatVpPolynomial, t)) * 0.1);
}

// ---- PRT and PRTCalc ----

LoggerAddr CompilePRT(uint32_t* header) {
  auto* r = NewRecord<PrtRecord>(kExecutorPrt);
  // PRT and PRTCalc share this compiler, and the header's instruction index tells them apart.
  bool calc = HeaderIndex(*header) != instr::kPRT;
  r->reps = Param(header, 2);
  r->sequence = gCurrentSequence;
  r->destination = GetParamReps(&r->destinationCode, header[1], r->reps);
  r->source = GetParam(&r->sourceCode, header[3]);
  // PRTCalc keeps its type in word 4, which moves multiplier and offset one word later: words 4
  // and 5 for PRT, 5 and 6 for PRTCalc.
  int position = calc ? 5 : 4;
  int32_t several = 0;
  // `several` reports whether an array with one value per repetition was given, and the PerRep
  // byte keeps that for run time.
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[position], &several, r->reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[position + 1], &several, r->reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  // The source is always stepped, but multiplier and offset are stepped only when given per
  // repetition.
  r->sourceCode = Stepped(r->source, r->sourceCode);
  r->multiplierCode = Stepped(r->multiplier, r->multiplierCode, r->multiplierPerRep != 0);
  r->offsetCode = Stepped(r->offset, r->offsetCode, r->offsetPerRep != 0);
  int32_t type = calc ? Param(header, 4) : 0;
  // A negative type would index outside the coefficient rows as surely as one of 7.
  if (type < 0 || type > kMaxPrtType) ReportError("Invalid type %d, must be 0..6.", type);
  // A type outside 0 to 6 still narrows to a byte: -1 becomes 255, which is above kMaxPrtType, so
  // ExecPrt passes over the record.
  r->type = static_cast<uint8_t>(type);
  return AddrOf(r);
}

LoggerAddr ExecPrt(LoggerAddr record) {
  PrtRecord& r = RecordOf<PrtRecord>(record);
  if (r.type > kMaxPrtType) return r.head.next;
  // The four runs share one warned flag for the record.
  uint8_t* warned = RecordWarnedFlag(record);
  ValueRun source = ParamRunNow(r.source, r.sourceCode, r.reps, warned);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, r.reps, warned);
  // A single multiplier or offset is requested with count 0 and read at element 0 on every
  // repetition.
  ValueRun multiplier = ParamRunNow(r.multiplier, r.multiplierCode, r.multiplierPerRep ? r.reps : 0, warned);
  ValueRun offset = ParamRunNow(r.offset, r.offsetCode, r.offsetPerRep ? r.reps : 0, warned);
  // If the source or destination is missing, nothing is stored. The multiplier and offset are not
  // checked here.
  if (source.at == 0 || destination.at == 0) return r.head.next;
  for (int32_t i = 0; i < r.reps; ++i) {
    float t = PrtTemperature(r.type, ValueAt(source, i));
    float m = ValueAt(multiplier, i, r.multiplierPerRep != 0);
    float o = ValueAt(offset, i, r.offsetPerRep != 0);
    // For example, t = 20 with m = 1.8 and o = 32 stores 68.
    StoreRunValue(destination, i, m * t + o);
  }
  return r.head.next;
}

// ---- SatVP, VaporPressure, DewPoint and WetDryBulb ----

namespace {

// Word 1 is the destination, word 2 the temperature and word 3 the second operand (humidity or
// wet-bulb temperature). WetDryBulb also reads the pressure from word 4, while SatVP reads only
// words 1 and 2.
LoggerAddr CompileVapor(const uint32_t* header, uint32_t executor) {
  auto* r = NewRecord<VaporRecord>(executor);
  r->sequence = gCurrentSequence;
  r->destination = GetParam(&r->destinationCode, header[1]);
  // A destination without a fixed address gets stepped code, so StoreVapor can write the element
  // itself by its type.
  if (r->destination == 0) r->destinationCode = SteppedCode(r->destinationCode);
  r->temperature = GetParam(&r->temperatureCode, header[2]);
  if (executor != kExecutorSatVP) r->second = GetParam(&r->secondCode, header[3]);
  if (executor == kExecutorWetDryBulb) r->pressure = GetParam(&r->pressureCode, header[4]);
  return AddrOf(r);
}

float VaporPressureOf(const VaporRecord& r) {
  float t = FloatOperand(r.temperature, r.temperatureCode);
  float rh = FloatOperand(r.second, r.secondCode);
  // Humidity is in percent: a saturation value of 2.0 at 50 gives 1.0.
  return SaturationVaporPressure(t) * rh / 100.0f;
}

// The result by the destination's declared type: a two-byte member takes its two bytes, not a FLOAT's
// four over the member after it.
void StoreVapor(const VaporRecord& r, float value) {
  // The run is fetched with count 0 and no warned flag, and nothing is stored when no address
  // results.
  ValueRun to = ParamRunNow(r.destination, r.destinationCode, 0, nullptr);
  if (to.at != 0) StoreRunValue(to, 0, value);
}

}  // namespace

LoggerAddr CompileSatVP(uint32_t* header) { return CompileVapor(header, kExecutorSatVP); }
LoggerAddr CompileVaporPressure(uint32_t* header) { return CompileVapor(header, kExecutorVaporPressure); }
LoggerAddr CompileDewPoint(uint32_t* header) { return CompileVapor(header, kExecutorDewPoint); }
LoggerAddr CompileWetDryBulb(uint32_t* header) { return CompileVapor(header, kExecutorWetDryBulb); }

LoggerAddr ExecSatVP(LoggerAddr record) {
  VaporRecord& r = RecordOf<VaporRecord>(record);
  StoreVapor(r, SaturationVaporPressure(FloatOperand(r.temperature, r.temperatureCode)));
  return r.head.next;
}

LoggerAddr ExecVaporPressure(LoggerAddr record) {
  VaporRecord& r = RecordOf<VaporRecord>(record);
  StoreVapor(r, VaporPressureOf(r));
  return r.head.next;
}

LoggerAddr ExecDewPoint(LoggerAddr record) {
  VaporRecord& r = RecordOf<VaporRecord>(record);
  // When the vapor pressure equals 0.61078, l is 0 and the stored dew point is 0.
  float l = std::log(VaporPressureOf(r) / 0.61078f);
  StoreVapor(r, 241.88f * l / (17.558f - l));
  return r.head.next;
}

LoggerAddr ExecWetDryBulb(LoggerAddr record) {
  VaporRecord& r = RecordOf<VaporRecord>(record);
  float td = FloatOperand(r.temperature, r.temperatureCode);
  float tw = FloatOperand(r.second, r.secondCode);
  float p = FloatOperand(r.pressure, r.pressureCode);
  // The difference is formed in double. When td equals tw, the second term vanishes and the result
  // is the saturation pressure at tw.
  double e = static_cast<double>(SaturationVaporPressure(tw)) -
             0.00066 * (1.0 + 0.00115 * tw) * (static_cast<double>(td) - tw) * p;
  StoreVapor(r, static_cast<float>(e));
  return r.head.next;
}

// ---- StrainCalc ----

LoggerAddr CompileStrainCalc(uint32_t* header) {
  auto* r = NewRecord<StrainRecord>(kExecutorStrainCalc);
  r->sequence = gCurrentSequence;
  r->reps = Param(header, 2);
  r->destination = GetParamReps(&r->destinationCode, header[1], r->reps);
  int32_t several = 0;
  r->source = GetParamCheckReps(&r->sourceCode, header[3], &several, r->reps);
  r->sourcePerRep = static_cast<uint8_t>(several);
  r->zero = GetParamCheckReps(&r->zeroCode, header[4], &several, r->reps);
  r->zeroPerRep = static_cast<uint8_t>(several);
  // The gauge factor is word 6, Poisson's ratio word 7 and the bridge configuration word 5.
  r->gaugeFactor = GetParamCheckReps(&r->gaugeFactorCode, header[6], &several, r->reps);
  r->gaugeFactorPerRep = static_cast<uint8_t>(several);
  r->sourceCode = Stepped(r->source, r->sourceCode, r->sourcePerRep != 0);
  r->zeroCode = Stepped(r->zero, r->zeroCode, r->zeroPerRep != 0);
  r->gaugeFactorCode = Stepped(r->gaugeFactor, r->gaugeFactorCode, r->gaugeFactorPerRep != 0);
  r->poisson = GetParam(&r->poissonCode, header[7]);
  int32_t configuration = Param(header, 5);
  // The sign of the configuration picks the sign of the 0.001 factor, and its magnitude picks the
  // formula. Negating through unsigned avoids signed overflow: INT32_MIN stays INT32_MIN and falls
  // to the default case.
  r->signFactor = configuration < 0 ? -0.001f : 0.001f;
  r->configuration =
      configuration < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(configuration)) : configuration;
  return AddrOf(r);
}

LoggerAddr ExecStrainCalc(LoggerAddr record) {
  StrainRecord& r = RecordOf<StrainRecord>(record);
  uint8_t* warned = RecordWarnedFlag(record);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, r.reps, warned);
  ValueRun source = ParamRunNow(r.source, r.sourceCode, r.sourcePerRep ? r.reps : 0, warned);
  ValueRun zero = ParamRunNow(r.zero, r.zeroCode, r.zeroPerRep ? r.reps : 0, warned);
  ValueRun gauge = ParamRunNow(r.gaugeFactor, r.gaugeFactorCode, r.gaugeFactorPerRep ? r.reps : 0, warned);
  if (source.at == 0 || destination.at == 0) return r.head.next;
  for (int32_t i = 0; i < r.reps; ++i) {
    // For example, source 2, zero 1 and factor 0.001 give vr = 0.001. With a gauge factor of 2,
    // base is -2000, and configuration 3 stores -1000.
    float vr = (ValueAt(source, i, r.sourcePerRep != 0) - ValueAt(zero, i, r.zeroPerRep != 0)) * r.signFactor;
    float base = -4e6f * vr / ValueAt(gauge, i, r.gaugeFactorPerRep != 0);
    // Poisson's ratio is one value, read again on each repetition.
    float v = FloatOperand(r.poisson, r.poissonCode);
    float strain;
    switch (r.configuration) {
      case 1: strain = base / (2.0f * vr + 1.0f); break;
      case 2: strain = base / (1.0f + v - 2.0f * vr * (v - 1.0f)); break;
      case 3: strain = 0.5f * base; break;
      case 4: strain = 0.25f * base; break;
      case 5: strain = 0.5f * base / (v + 1.0f); break;
      case 6: strain = 0.5f * base / (v + 1.0f - (v - 1.0f) * vr); break;
      // Configurations outside 1 to 6 leave that destination element unchanged.
      default: continue;
    }
    StoreRunValue(destination, i, strain);
  }
  return r.head.next;
}

// ---- RectPolar ----

LoggerAddr CompileRectPolar(uint32_t* header) {
  auto* r = NewRecord<RectPolarRecord>(kExecutorRectPolar);
  r->sequence = gCurrentSequence;
  // Source and destination always hold a pair of elements.
  r->destination = GetParamReps(&r->destinationCode, header[1], 2);
  r->source = GetParamReps(&r->sourceCode, header[2], 2);
  r->sourceCode = Stepped(r->source, r->sourceCode);
  // The destination is compiled as a FLOAT expression too: a LONG, byte or DOUBLE array would be only
  // its converted copy, which takes no store. Naming the element itself lets the pair land in it by type.
  r->destinationCode = Stepped(r->destination, r->destinationCode);
  return AddrOf(r);
}

LoggerAddr ExecRectPolar(LoggerAddr record) {
  RectPolarRecord& r = RecordOf<RectPolarRecord>(record);
  ValueRun source = ParamRunNow(r.source, r.sourceCode, 2, &r.warned);
  // x and y are read before the address check, but they are used only when both runs exist.
  float x = ValueAt(source, 0);
  float y = ValueAt(source, 1);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, 2, &r.warned);
  if (source.at == 0 || destination.at == 0) return r.head.next;
  // Magnitude then angle: for x = 3 and y = 4, the pair is 5 and about 0.927 radians, or about
  // 53.13 degrees.
  StoreRunValue(destination, 0, std::sqrt(x * x + y * y));
  StoreRunValue(destination, 1, ToDegreesIfEnabled(std::atan2(y, x)));
  return r.head.next;
}

// ---- PeakValley ----

namespace {
enum PeakValleyState : uint32_t { kPvNew = 0, kPvNoDirection = 1, kPvRising = 2, kPvFalling = 3 };
// Each repetition keeps its own direction state and the highest and lowest values seen since its
// last turn.
struct PeakValleyState3 {
  uint32_t state;
  float high;
  float low;
};
static_assert(sizeof(PeakValleyState3) == 12);
}  // namespace

LoggerAddr CompilePeakValley(uint32_t* header) {
  auto* r = NewRecord<PeakValleyRecord>(kExecutorPeakValley);
  r->sequence = gCurrentSequence;
  r->reps = Param(header, 3);
  // From 2 reps up, the change run is one longer, so the event flag can follow the changes: reps 4
  // gives 5. Adding in unsigned avoids signed overflow.
  r->changeCount = r->reps < 2 ? r->reps : static_cast<int32_t>(static_cast<uint32_t>(r->reps) + 1u);
  // A negative reps asks for a zero-byte block.
  r->state = AddrOf(AllocArray(r->reps > 0 ? r->reps : 0, sizeof(PeakValleyState3)));
  r->destination = GetParamReps(&r->destinationCode, header[1], r->reps);
  r->change = GetParamReps(&r->changeCode, header[2], r->reps);
  r->source = GetParamReps(&r->sourceCode, header[4], r->reps);
  r->sourceCode = Stepped(r->source, r->sourceCode);
  r->hysteresis = GetParam(&r->hysteresisCode, header[5]);
  return AddrOf(r);
}

LoggerAddr ExecPeakValley(LoggerAddr record) {
  PeakValleyRecord& r = RecordOf<PeakValleyRecord>(record);
  ValueRun source = ParamRunNow(r.source, r.sourceCode, r.reps, &r.warned);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, r.reps, &r.warned);
  ValueRun change = ParamRunNow(r.change, r.changeCode, r.changeCount, &r.warned);
  float h = FloatOperand(r.hysteresis, r.hysteresisCode);
  auto* states = HostPtr<PeakValleyState3>(r.state);
  float flag = 0.0f;
  // With no state block, the loop does not run and only the flag step below remains.
  for (int32_t i = 0; i < r.reps && states != nullptr; ++i) {
    float x = ValueAt(source, i);
    // A NaN or infinite sample leaves both the state and that change element as they were.
    if (NotFinite(x)) continue;
    PeakValleyState3& s = states[i];
    float changeValue = 0.0f;
    switch (s.state) {
      case kPvNew:
        s.high = s.low = x;
        s.state = kPvNoDirection;
        break;
      // Until the range spans h, only high and low widen. A drop of h below high starts falling
      // from high, and a rise of h above low starts rising from low.
      case kPvNoDirection:
        if (x > s.high) {
          s.high = x;
        } else if (x < s.low) {
          s.low = x;
        }
        if (x <= s.high - h) {
          s.state = kPvFalling;
          s.low = s.high;
        } else if (x >= s.low + h) {
          s.state = kPvRising;
          s.high = s.low;
        }
        break;
      // A new maximum extends the peak. A drop of h from it stores the peak and its rise: with low
      // 5, high 12, h 2 and x 10, the destination gets 12, the change gets 7, and falling begins
      // from 10.
      case kPvRising:
        if (x > s.high) {
          s.high = x;
        } else if (x <= s.high - h) {
          changeValue = s.high - s.low;
          StoreRunValue(destination, i, s.high);
          s.low = x;
          s.state = kPvFalling;
          flag = -1.0f;
        }
        break;
      // Falling is handled like rising in mirror image: with high 10, low 3, h 2 and x 5, the
      // destination gets 3 and the change gets -7.
      default:
        if (x < s.low) {
          s.low = x;
        } else if (x >= s.low + h) {
          changeValue = s.low - s.high;
          StoreRunValue(destination, i, s.low);
          s.high = x;
          s.state = kPvRising;
          flag = -1.0f;
        }
        break;
    }
    // Every finite sample writes its change element, and that element is 0 when no turn occurred.
    StoreRunValue(change, i, changeValue);
  }
  // The event flag follows the changes; it is written only where the change variable holds it.
  if (r.reps > 1 && change.variable && RunHolds(change, r.reps)) StoreRunValue(change, r.reps, flag);
  return r.head.next;
}
