/*
 * Computes the sun's position for the SolarPosition instruction. CompileSolarPosition records the
 * parameters and, when the time parameter is a constant, allocates a SolarClock so that each run
 * reads the logger's clock instead. ExecSolarPosition reads the operands, takes the UTC offset
 * from UtcOffset, fills nine time values and passes them to SunPosition, whose five results are
 * stored into the destination run. SunPosition is plain single-precision arithmetic with no shared
 * state.
 */
#include "program/solar_position.h"

#include <cmath>

#include "statements/executors.h"
#include "statements/handlers/solar_position.h"
#include "statements/param_access.h"
#include "program/general_operands.h"
#include "tables/settings.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadians = 0.017453292f;
constexpr float kDegrees = 57.29578f;
constexpr float kStandardPressure = 1013.25f;
constexpr int32_t kTimeValues = 9;
constexpr int32_t kOutputs = 5;
constexpr int32_t kNoUtcOffset = -1;

// Brings x into [0, range): fmod keeps x's sign, so -30 with 360 gives -30, then 330.
float Wrap(float x, float range) {
  float r = std::fmod(x, range);
  return r < 0.0f ? r + range : r;
}

// Refraction in arcseconds by elevation band: none above 85 degrees, a tangent series from 5 to
// 85, a polynomial from -0.575 to 5, and a tangent term below.
float Refraction(float el) {
  float t = std::tan(el * kRadians);
  if (el > 85.0f) return 0.0f;
  if (el >= 5.0f) return 58.1f / t - 0.07f / (t * t * t) + 8.6e-5f / (t * t * t * t * t);
  if (el >= -0.575f) return 1735.0f + el * (-518.2f + el * (103.4f + el * (-12.79f + el * 0.711f)));
  return -20.774f / t;
}

// The UTCOffset setting when it holds a value, else the parameter.
float UtcOffset(const SolarPositionRecord& r) {
  // The setting counts only when found with storage and not holding -1; otherwise the UTC offset
  // parameter is used.
  if (const SettingRecord* s = FindSetting("UTCOffset"); s != nullptr && s->offset != 0) {
    int32_t v = LoadAt<int32_t>(HostPtr(s->offset));
    if (v != kNoUtcOffset) return static_cast<float>(v);
  }
  return static_cast<float>(LongOperand(r.utcOffset, r.utcOffsetCode));
}

}  // namespace

void SunPosition(float* out, const float* time, float extra, float utcOffset, float latitude, float longitude,
                 float altitude, float pressure, float airTemperature) {
  float year = time[0];
  float d = std::trunc(year - 1949.0f);
  // Hours past midnight with the UTC offset in seconds: 12:30:00 with an offset of 3600 gives 0.5
  // + 12 + (0 - 3600) / 3600 = 11.5.
  float hours = time[4] / 60.0f + time[3] + (extra / 2.0f + time[5] - utcOffset) / 3600.0f;
  float jd = d * 365.0f + 32916.5f + std::trunc(d / 4.0f) + time[8] + hours / 24.0f;
  // The every-fourth-year count added above includes century years; those not divisible by 400
  // take the day back, e.g. 2100 but not 2000.
  if (std::fmod(year, 100.0f) == 0.0f && std::fmod(year, 400.0f) != 0.0f) jd -= 1.0f;
  float n = jd - 51545.0f;
  float l = Wrap(0.9856474f * n + 280.46f, 360.0f);
  float g = Wrap(0.9856003f * n + 357.528f, 360.0f) * kRadians;
  float lambda = Wrap(std::sin(g) * 1.915f + l + std::sin(2.0f * g) * 0.02f, 360.0f) * kRadians;
  float epsilon = (23.439f - 4e-7f * n) * kRadians;
  float ra = std::atan2(std::cos(epsilon) * std::sin(lambda), std::cos(lambda));
  float dec = std::asin(std::sin(epsilon) * std::sin(lambda));
  float gmst = Wrap(0.06570982f * n + 6.697375f + hours, 24.0f);
  float lmst = Wrap(longitude / 15.0f + gmst, 24.0f);
  float ha = lmst * 15.0f * kRadians - ra;
  // The hour angle is folded into [-pi, pi] so its sign tells the side of the meridian used for
  // the azimuth.
  if (ha < -kPi) ha += kTwoPi;
  if (ha > kPi) ha -= kTwoPi;
  float phi = latitude * kRadians;
  float z = std::sin(dec) * std::sin(phi) + std::cos(dec) * std::cos(phi) * std::cos(ha);
  // Rounding can push z just past 1, outside acos's domain.
  if (std::fabs(z) > 1.0f) z = z > 0.0f ? 1.0f : -1.0f;
  float el = 90.0f - std::acos(z) * kDegrees;
  float elRad = el * kRadians;
  float a = kPi;
  float across = std::cos(elRad) * std::cos(phi);
  // Near the zenith or at a pole the divisor is about 0, so the azimuth stays pi (180 degrees).
  if (std::fabs(across) >= 0.001f) {
    float t = (std::sin(elRad) * std::sin(phi) - std::sin(dec)) / across;
    t = t < -1.0f ? -1.0f : (t > 1.0f ? 1.0f : t);
    a = kPi - std::acos(t);
    // A positive hour angle mirrors the azimuth to the other half of the circle.
    if (ha > 0.0f) a = kTwoPi - a;
  }
  float p = pressure;
  // With no pressure given (zero or less) it is estimated from altitude and air temperature.
  if (p <= 0.0f)
    p = std::exp(-0.28419998f * altitude / ((airTemperature + 273.15f) * 8.314f)) * kStandardPressure;
  // The refraction is scaled by pressure over standard pressure and turned from arcseconds into
  // degrees.
  float e = static_cast<float>(static_cast<double>(el) +
                               static_cast<double>(Refraction(el)) * (p / kStandardPressure) / 3600.0);
  float zenith = 90.0f - e;
  // Air mass comes from the refraction-corrected zenith angle.
  float airMass = 1.0f / (std::cos(zenith * kRadians) + 0.50572f * std::pow(96.079956f - zenith, -1.6364f));
  out[0] = a * kDegrees;
  out[1] = e;
  out[2] = ha;
  out[3] = dec;
  out[4] = airMass * p / kStandardPressure;
}

LoggerAddr CompileSolarPosition(uint32_t* header) {
  auto* r = NewRecord<SolarPositionRecord>(kExecutorSolarPosition);
  r->destination = GetParamReps(&r->destinationCode, header[1], kOutputs);
  r->time = GetParamRepsType(&r->timeCode, header[2], kTimeValues, &r->timeClass);
  r->utcOffset = GetParam(&r->utcOffsetCode, header[3]);
  r->latitude = GetParam(&r->latitudeCode, header[4]);
  r->longitude = GetParam(&r->longitudeCode, header[5]);
  r->altitude = GetParam(&r->altitudeCode, header[6]);
  r->pressure = GetParam(&r->pressureCode, header[7]);
  r->airTemperature = GetParam(&r->airTemperatureCode, header[8]);
  // A constant time parameter means the logger's clock is read on each run.
  if (IsConstParam(&header[2]) != 0) {
    r->clock = AddrOf(MemAlloc(sizeof(SolarClock)));
    r->useClock = 1;
  }
  return AddrOf(r);
}

LoggerAddr ExecSolarPosition(LoggerAddr record) {
  SolarPositionRecord& r = RecordOf<SolarPositionRecord>(record);
  ValueRun destination = ParamRunNow(r.destination, r.destinationCode, kOutputs, &r.warned);
  float pressure = FloatOperand(r.pressure, r.pressureCode);
  float airTemperature = FloatOperand(r.airTemperature, r.airTemperatureCode);
  float latitude = FloatOperand(r.latitude, r.latitudeCode);
  float longitude = FloatOperand(r.longitude, r.longitudeCode);
  float altitude = FloatOperand(r.altitude, r.altitudeCode);
  float utcOffset = UtcOffset(r);
  float time[kTimeValues] = {};
  if (r.useClock != 0 && r.clock != 0) {
    SolarClock& clock = RecordOf<SolarClock>(r.clock);
    // The clock's nine values are refreshed on every run before being copied.
    StoreRealTime(TypedValueRun(AddrOf(clock.values), kTypeFloat, kTimeValues, true, nullptr));
    for (int i = 0; i < kTimeValues; ++i) time[i] = clock.values[i];
  } else {
    // A time array filled by RealTime may be of any numeric type: each value is read as its type gives
    // it, and one past the end of what holds the array is NaN.
    ValueRun at = ParamRunNow(r.time, r.timeCode, kTimeValues, &r.warned);
    // A time run with no address leaves all nine values zero.
    for (int32_t i = 0; i < kTimeValues && at.at != 0; ++i) time[i] = static_cast<float>(ReadRunValue(at, i));
  }
  // Without a destination nothing is computed, though the operands have already been read.
  if (destination.at == 0) return r.head.next;
  float out[kOutputs];
  SunPosition(out, time, 0.0f, utcOffset, latitude, longitude, altitude, pressure, airTemperature);
  for (int32_t i = 0; i < kOutputs; ++i) StoreRunValue(destination, i, out[i]);
  return r.head.next;
}
