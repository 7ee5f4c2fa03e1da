/*
 * Turns the four probe voltages into eleven values. CompileHydraProbe resolves the parameters into
 * a HydraProbeRecord. ExecHydraProbe reads the voltages and calls HydraProbeCompute, which works
 * in this order: the thermistor temperature first, because each diode correction needs it, then
 * the three corrected detector voltages, their ratios, the permittivities and finally the water
 * content and conductivities.
 */
#include "program/hydra_probe.h"

#include <cmath>

#include "statements/executors.h"
#include "statements/handlers/hydra_probe.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "program/general_operands.h"

namespace {

constexpr float kOmega = 314159008.0f;  // angular frequency of the probe's 50 MHz signal
constexpr float kLight = 2.997e8f;
constexpr float kLineLength = 0.06f;
constexpr float kReference = 51.1f;
constexpr float kPico = 1e-12f;
constexpr float kProbeCapacitance = 7.6e-12f;
constexpr float kImpedance = 115.0f;
constexpr float kLengthTerm = 0.033f;
constexpr float kPi = 3.1415925f;
constexpr int32_t kSourceValues = 4;
constexpr int32_t kDestinationValues = 11;

// Rounds a double-precision step back to float, so that each formula carries on in single
// precision.
float Narrow(double v) { return static_cast<float>(v); }

}  // namespace

// A variant of 1 takes the first formula and any other value takes the second; both give 1/kelvin,
// and 273.15 is then taken off to give Celsius.
float ThermistorTemperature(float v, int32_t variant) {
  float inverse;
  if (variant == 1) {
    inverse = 1.0f / 298.15f + (1.0f / 3900.0f) * std::log(56000.0f * v / (5.0f - v) / 10000.0f);
  } else {
    inverse = std::log(9930.0f * v / (5.0f - v)) * 0.00059657f + 0.00097002f;
  }
  return Narrow(static_cast<double>(1.0f / inverse) - 273.15);
}

// Two passes: v1 is a first estimate built from v³, and the result repeats the same step with one
// v replaced by v1.
float DiodeCorrect(float v, float t) {
  double kelvin = static_cast<double>(t) + 273.2;
  float a = Narrow(11600.0 / kelvin);
  float factor = Narrow(0.755 - kelvin * 0.001372);
  float g = 2.0f * kPi * std::sqrt(a / 2.0f) * std::exp(a * factor);
  float k = g / (0.001f * 244000.0f * std::sqrt(kPi));
  float v1 = v + std::log(k * k * v * v * v) / (2.0f * a);
  return v + std::log(k * k * v * v * v1) / (2.0f * a);
}

float WaterContentSoil1(float x) { return -8.63f + 3.216f * x - 0.0954f * x * x + 0.001579f * x * x * x; }
float WaterContentSoil2(float x) { return -13.04f + 3.819f * x - 0.09129f * x * x + 0.0007342f * x * x * x; }
float WaterContentSoil3(float x) { return -20.93f + 6.553f * x - 0.2464f * x * x + 0.0032414f * x * x * x; }
float TempCorrectReal(float er, float t) { return er * 1.011f / (1.045f - 0.00225f * t); }
float TempCorrectImag(float ei, float t) { return ei * 1.0755f / (0.0153f * t + 0.693f); }
float BulkConductivity(float erc, float eic) { return 0.42f * eic * 0.9298f / (erc * 1.011f); }
float ScaleConductivity(float x) { return Narrow(static_cast<double>(x) * 0.00278); }

// Writes ten values and always returns 1; the soil type that precedes them in the destination is
// stored by the caller.
int HydraProbeCompute(const float* volts, float* out, int32_t soilType, int32_t variant, float multiplier,
                      float offset) {
  const float w = kOmega;
  const float b = w * kLineLength / kLight;
  float t = ThermistorTemperature(volts[3], variant);
  float d1 = DiodeCorrect(volts[0], t);
  float d2 = DiodeCorrect(volts[1], t);
  float d3 = DiodeCorrect(volts[2], t);
  float a = d2 / d1;
  float bb = d3 / d1;
  float b2 = bb * bb;
  // Takes the ratio a as it was measured: the replacement on the next line affects only p.
  float g =
      Narrow(-3.0 * b2 + 4.0 * static_cast<double>(a) * a - 1.0) * 0.25f / (kReference * kPico * w * b2);
  // With a² = (3·b2+1)/4, p reduces to 4·b2·(b2−1); for bb = 0.95, b2 = 0.9025 and p ≈ −0.352,
  // which the sign flip below makes positive.
  if (bb > 0.92f) a = std::sqrt((3.0f * b2 + 1.0f) / 4.0f);
  double a2 = static_cast<double>(a) * a;
  float p = Narrow(16.0 * a2 * a2 - 8.0 * b2 * a2 - 8.0 * a2 + 1.0 - 2.0 * b2 + static_cast<double>(b2) * b2);
  // Keeps the square root below real.
  if (p < 0.0f) p = -p;
  float s = Narrow(std::sqrt(static_cast<double>(p)) /
                   (static_cast<double>(kReference) * 4.0 * b2 * w * static_cast<double>(kPico)));
  float h = w * kPico;
  float n = s * s + g * g;
  float x = (1.0f / h) * g / n;
  float y = (-1.0f / h) * s / n;
  float q0 = -1.0f / (w * kProbeCapacitance);
  float pp = 1.0f - y / q0;
  float qq = x / q0;
  float ss = kLengthTerm * kLengthTerm * q0 + y;
  float d = pp * pp + qq * qq;
  float u = (pp * x + qq * ss) / d;
  float wv = (-qq * x + pp * ss) / d;
  float k = -kImpedance / b;
  float m = wv + (-kImpedance * b / 3.0f);
  float e = u * u + m * m;
  float er = m * k / e;
  float ei = u * k / e;
  // Moves a permittivity below 3 12% of the way toward 3, so er = 2 becomes 2.12.
  if (er < 3.0f) er = er + (3.0f - er) * 0.12f;
  float ein = -ei;
  float erc = TempCorrectReal(er, t);
  float eic = TempCorrectImag(ein, t);
  float corrected = erc * 1.011f;
  float percent;
  // Soil types 2 and 3 have their own polynomials, type 4 uses the uncorrected er, and any other
  // value falls back to soil 1.
  switch (soilType) {
    case 2: percent = WaterContentSoil2(corrected); break;
    case 3: percent = WaterContentSoil3(corrected); break;
    case 4: percent = (std::sqrt(er) * 0.109f - 0.179f) * 100.0f; break;
    default: percent = WaterContentSoil1(corrected); break;
  }
  // Clamps a negative content to 0, which leads to the 99.9999 case at out[9].
  if (percent < 0.0f) percent = 0.0f;
  float fraction = percent / 100.0f;
  float bulk = BulkConductivity(erc, eic);
  out[0] = er;
  out[1] = ein;
  out[2] = t * multiplier + offset;
  out[3] = erc;
  out[4] = eic;
  out[5] = fraction;
  out[6] = bulk;
  out[7] = ScaleConductivity(ein);
  out[8] = ScaleConductivity(eic);
  // A zero fraction would divide by zero, so the fixed value 99.9999 is stored instead.
  out[9] = fraction > 0.0f ? bulk * 0.16f * (1.0f / fraction) : 99.9999f;
  return 1;
}

LoggerAddr CompileHydraProbe(uint32_t* header) {
  auto* r = NewRecord<HydraProbeRecord>(kExecutorHydraProbe);
  r->destination = GetParamReps(&r->destinationCode, header[1], kDestinationValues);
  r->source = GetParamReps(&r->sourceCode, header[2], kSourceValues);
  // The four voltages are stepped through, each read by the type of the variable holding it.
  if (r->source == 0) r->sourceCode = SteppedCode(r->sourceCode);
  // The variant and soil type are taken from the header words as plain integers and never
  // evaluated.
  r->variant = static_cast<int32_t>(header[3]);
  r->soilType = static_cast<int32_t>(header[4]);
  r->multiplier = GetParam(&r->multiplierCode, header[5]);
  r->offset = GetParam(&r->offsetCode, header[6]);
  return AddrOf(r);
}

LoggerAddr ExecHydraProbe(LoggerAddr record) {
  HydraProbeRecord& r = RecordOf<HydraProbeRecord>(record);
  uint8_t* warned = RecordWarnedFlag(record);
  // A source that holds fewer than the four voltages (a constant, an expression's result) gives NaN
  // for the others; a destination that cannot hold the eleven values takes none.
  ValueRun source = ParamRunNow(r.source, r.sourceCode, kSourceValues, warned);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, kDestinationValues, warned);
  float multiplier = FloatOperand(r.multiplier, r.multiplierCode);
  float offset = FloatOperand(r.offset, r.offsetCode);
  // The multiplier and offset are evaluated first either way; when this test fails, no destination
  // element is written.
  if (source.at == 0 || destination.at == 0 || !RunFits(destination, kDestinationValues)) return r.head.next;
  float volts[kSourceValues] = {};
  for (int i = 0; i < kSourceValues; ++i) volts[i] = static_cast<float>(ReadRunValue(source, i));
  // Element 0 holds the soil type and HydraProbeCompute fills elements 1 to 10, so every element
  // is set before the store loop.
  float out[kDestinationValues] = {static_cast<float>(r.soilType)};
  HydraProbeCompute(volts, out + 1, r.soilType, r.variant, multiplier, offset);
  for (int i = 0; i < kDestinationValues; ++i) StoreRunValue(destination, i, out[i]);
  return r.head.next;
}
