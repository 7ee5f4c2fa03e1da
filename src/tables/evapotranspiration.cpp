/*
 * Computes the standardized hourly Penman-Monteith reference evapotranspiration and the clear-sky
 * radiation Rso as two output fields of one table instruction. CompileETsz reads the statement,
 * takes optional field names from a following FieldNames statement, and gives each output group a
 * statement of its own that carries the temperature source. BuildETszFields then names the
 * generated fields and sets their units. On each scan, RunETsz adds the scan's samples to the
 * record's sums. When the table outputs, it turns the sums into interval means, calls ETszHourly,
 * stores both values and clears the sums.
 */
#include "tables/evapotranspiration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/evapotranspiration.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "tables/field_naming.h"
#include "tables/histogram.h"
#include "tables/table_instructions.h"
#include "tables/tables_services.h"
#include "statements/instruction_index.h"

namespace {


ETszRecord* ETsz(LoggerAddr record) { return HostPtr<ETszRecord>(record); }

// A statement made for one output value: line word, header, reps 1, the temperature's text in place, the
// data type and an omitted DisableVar. Returns its header word.
LoggerAddr GroupStatement(int index, const char* source, int32_t dataType) {
  // The allocation holds the line word s[0] in front of the header. Only the returned header
  // address s + 1 is kept in the group.
  auto length = static_cast<int32_t>(std::strlen(source));
  int32_t words = 3 + TextParamWords(length) + 2;
  auto* s = static_cast<uint32_t*>(MemAlloc((words + 1) * 4));
  s[0] = static_cast<uint32_t>(gCurrentLine);
  s[1] = MakeHeader(index, words);
  s[2] = 1;
  std::memcpy(s + 3, source, static_cast<size_t>(length));
  uint32_t* after = s + 3 + TextParamWords(length);
  after[0] = static_cast<uint32_t>(dataType);
  after[1] = kOmittedParam;
  return AddrOf(s + 1);
}

// The two names of a FieldNames statement that follows: the ET field's and the Rso field's.
void TakeFieldNamePair(const uint32_t* header, std::string (&names)[2]) {
  // The FieldNames statement is searched for only inside the compiled statement buffer, and only
  // as the statement directly after this one.
  const uint32_t* bufferEnd = gStatementBuffer + std::max(gStatementCursor, 0) / 4;
  if (header < gStatementBuffer || header >= bufferEnd) return;
  const uint32_t* next = header + HeaderLength(*header);
  if (next <= header || next + 2 > bufferEnd || HeaderIndex(next[0]) != instr::kFieldNames) return;
  LoggerAddr code = 0;
  LoggerAddr text = GetParam(&code, next[1]);
  // A FieldNames parameter that is not constant gives no names, and the generated names stay in
  // use.
  if ((next[1] & kParamNotConstant) != 0) return;
  if (text == 0 && code != 0) text = EvaluateExpression(code, 0, 0);
  if (text == 0) return;
  std::string all(HostPtr<const char>(text), strnlen(HostPtr<const char>(text), kMaxAllocation - 1));
  size_t comma = all.find(',');
  names[0] = all.substr(0, comma);
  // For "ETo, Rs,x", names[1] becomes " Rs" and then "Rs" after trimming. With no second comma,
  // find returns npos and substr takes the rest of the text.
  if (comma != std::string::npos) names[1] = all.substr(comma + 1, all.find(',', comma + 1) - comma - 1);
  for (std::string& name : names) {
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  }
}

void GiveFieldName(OutputCommon* group, const std::string& name) {
  // An empty name leaves fieldNames at 0, so BuildGroupField may rename the generated field
  // instead.
  if (name.empty()) return;
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(name.size()) + 1));
  std::memcpy(copy, name.data(), name.size());
  // The copy has no terminator, so fieldNamesEnd marks where the name stops.
  group->fieldNames = AddrOf(copy);
  group->fieldNamesEnd = group->fieldNames + static_cast<LoggerAddr>(name.size());
}

// Writes the group's field and gives it its name and units; false when the fields failed.
bool BuildGroupField(OutputCommon* group, int32_t tableIndex, const char* suffix, const char* renamed,
                     const char* units) {
  TableRecord* table = TableAt(tableIndex);
  if (table == nullptr) return false;
  // The cursor is read before BuildProcessFields advances it, so it points at the first field this
  // group writes.
  auto* field = HostPtr<FieldRecord>(table->fieldCursor);
  const auto* end = HostPtr<const FieldRecord>(table->fields) + std::max(table->fieldCount, 0);
  int32_t n = BuildProcessFields(group, tableIndex, static_cast<uint32_t>(group->kind));
  if (n < 0) return false;
  // When no field was written there is nothing to rename or give units to, but this still counts
  // as success.
  if (n == 0 || field == nullptr || field >= end) return true;
  if (group->fieldNames == 0) {
    const char* name = HostPtr<const char>(field->name);
    // A field is renamed only when no FieldNames name was given and the generated name contains
    // the suffix, matched without regard to case.
    if (name != nullptr && StrFindNoCase(name, suffix) != nullptr) {
      field->name = StaticText(renamed);
      if (group->kind == kKindETsz) field->description = StaticText(renamed);
    }
  }
  field->units = StaticText(units);
  return true;
}

float Param(const ETszRecord* r, int which) { return ReadFloatParam(r->addresses[which], r->codes[which]); }

void StoreGroup(const OutputCommon& group, int32_t tableIndex, float value) {
  StoreOutputValues(group, tableIndex, &value);
}

}  // namespace

// ---- the equation ----

float DecimalHourOfDay(uint32_t seconds, int32_t* dayOfYear) {
  LoggerTime t = SecondsToTime(LoggerSeconds{seconds, 0});
  if (dayOfYear != nullptr) *dayOfYear = t.dayOfYear;
  // For 13:30:36 this returns 13 + (1800 + 36) / 3600 = 13.51.
  return static_cast<float>(t.hour) + static_cast<float>(t.minute * 60 + t.second) / 3600.0f;
}

float ETszHourly(const ETszInputs& in, float* savedRatio, float* rso) {
  const float j = static_cast<float>(in.dayOfYear);
  const float t = in.temperature;
  float delta = 2503.0f * std::exp(17.27f * t / (t + 237.3f)) / ((t + 237.3f) * (t + 237.3f));
  float phi = in.latitude * 0.017453292f;

  float b = (j - 81.0f) * 6.283185f / 364.0f;
  float sc = 0.1645f * std::sin(2.0f * b) - 0.1255f * std::cos(b) - 0.025f * std::sin(b);
  // The standard meridian of the time zone: Lm / 15 rounded half up, times 15.
  float zones = in.longitude / 15.0f;
  float whole = std::trunc(zones);
  // For Lm = 97.5, zones is 6.5, which rounds up to 7, giving Lz = 105. For Lm = 82, zones is
  // 5.47, giving 75.
  float lz = (whole + (zones - whole >= 0.5f ? 1.0f : 0.0f)) * 15.0f;

  float declination = 0.409f * std::sin(6.283185f * j / 365.0f - 1.39f);
  // This is the solar time angle at the middle of the interval. The 0.13089968 below is half an
  // hour of angle, which gives the interval's bounds omega1 and omega2.
  float omega = ((lz - in.longitude) * 0.06667f + in.hour + sc - 12.0f) * 0.26179937f;
  float tanProduct = std::tan(phi) * std::tan(declination);
  // The floor keeps the square root real and nonzero when the tangent product reaches ±1, at polar
  // day or night.
  float x = std::max(1.0f - tanProduct * tanProduct, 1e-5f);
  float omegaS = 1.5707963f - std::atan(-tanProduct / std::sqrt(x));
  // Clamping both bounds to the sunset angle ±omegaS limits Ra to the sunlit part of the hour, so
  // a night hour gets Ra = 0.
  float omega1 = std::clamp(omega - 0.13089968f, -omegaS, omegaS);
  float omega2 = std::clamp(omega + 0.13089968f, -omegaS, omegaS);

  float dr = 1.0f + 0.033f * std::cos(0.017214205f * j);
  float pressure = 101.3f * std::pow((293.0f - 0.0065f * in.altitude) / 293.0f, 5.26f);

  float sinBeta = std::sin(phi) * std::sin(declination) +
                  std::cos(phi) * std::cos(declination) * std::cos(omega);
  // The floor keeps the divisions by sinBeta finite when the sun is at or below the horizon.
  sinBeta = std::max(sinBeta, 0.01f);
  float w = 0.14f * in.ea * pressure + 2.1f;
  float kb = 0.98f * std::exp(-0.00146f * pressure / sinBeta - 0.075f * std::pow(w / sinBeta, 0.4f));

  float ra = 18.793016f * dr *
             ((omega2 - omega1) * std::sin(phi) * std::sin(declination) +
              std::cos(phi) * std::cos(declination) * (std::sin(omega2) - std::sin(omega1)));
  double clearSky = (0.64 * static_cast<double>(kb) + 0.35) * static_cast<double>(ra);
  // The floor keeps the Rs / Rso ratios below from dividing by zero at night.
  float rsoValue = std::max(static_cast<float>(clearSky), 1e-6f);
  if (rso != nullptr) *rso = rsoValue;

  float beta = std::atan(sinBeta / std::sqrt(1.0f - sinBeta * sinBeta));
  if (omega >= omegaS - 0.79f && omega < omegaS - 0.52f) *savedRatio = in.radiation / rsoValue;
  bool day = -omegaS < omega && omega < omegaS;
  // Daytime hours with a solar elevation above 0.3 rad use their own ratio. All other hours use
  // the ratio saved in the evening. Whatever that ratio holds is then clamped to 0.3 .. 1.
  float ratio = day && beta > 0.3f ? in.radiation / rsoValue : *savedRatio;
  ratio = std::clamp(ratio, 0.3f, 1.0f);

  float kelvin = t + 273.16f;
  float rnl = 2.042e-10f * (kelvin * kelvin * kelvin * kelvin) * (0.34f - 0.14f * std::sqrt(in.ea)) *
              (1.35f * ratio - 0.35f);
  // Net radiation is the net shortwave, 0.77 Rs, minus the net longwave.
  float rn = 0.77f * in.radiation - rnl;

  float g, cd;
  float cn = in.tall ? 66.0f : 37.0f;
  if (day) {
    g = (in.tall ? 0.04f : 0.1f) * rn;
    cd = in.tall ? 0.25f : 0.24f;
  } else {
    g = (in.tall ? 0.2f : 0.5f) * rn;
    cd = in.tall ? 1.7f : 0.96f;
  }
  float gamma = 0.000665f * pressure;
  // Wind measured at height zw is scaled by a logarithmic profile. The coefficients differ for the
  // tall and short references.
  float u2 = in.tall ? in.windSpeed * 3.44f / std::log(16.3f * in.windHeight - 5.42f)
                     : in.windSpeed * 4.87f / std::log(67.8f * in.windHeight - 5.42f);
  return (0.408f * delta * (rn - g) + gamma * (cn / (t + 273.15f)) * u2 * (in.es - in.ea)) /
         (delta + gamma * (1.0f + cd * u2));
}

// ---- compile handler ----

LoggerAddr CompileETsz(uint32_t* header) {
  std::string names[2];
  // The names are taken before anything else is compiled, while the header still leads to the next
  // statement.
  TakeFieldNamePair(header, names);
  auto* r = static_cast<ETszRecord*>(MemAlloc(sizeof(ETszRecord)));
  InitProcessHead(&r->head, kExecutorETsz, kBuildETszFields);
  // Outside a table declaration no record is returned. The allocated record is left unused.
  if (CheckInTableDeclaration("Et") != 0) return 0;
  AppendProcessBuilder(&r->head);

  StatementParams params(header);
  // A copy: the statement buffer is no place to keep a pointer into while compiling.
  std::string temperature = params.Text();
  uint32_t words[7];
  // The seven words are kept raw and resolved below through order[], because the statement's order
  // differs from the record's ETszParam order.
  for (uint32_t& word : words) word = params.Word(0);
  int32_t reference = params.Long();
  int32_t dataType = params.Long();
  uint32_t disable = params.Word(0);
  r->reference = reference != 0 ? 1 : 0;

  OutputCommon* groups[2] = {&r->et, &r->rso};
  const int indexes[2] = {instr::kETsz, instr::kETClearSky};
  for (int i = 0; i < 2; ++i) {
    OutputCommon& g = *groups[i];
    // Both groups get a statement that carries the same temperature text, so each group resolves
    // the same source. RunETsz reads the temperature through the et group only.
    g.statement = GroupStatement(indexes[i], temperature.c_str(), dataType);
    g.valuesPerElement = 1;
    g.workBytes = 0;
    g.firstIndex = 1;
    g.processSuffix = 0;
    if (SetupOutputInstruction(&g) < 0) return kStopPass2;
    GiveFieldName(&g, names[i]);
  }

  // The statement's order: Humidity, WindSpeed, Radiation, Longitude, Latitude, Altitude, WindHeight.
  const int order[7] = {kEtHumidity, kEtWindSpeed, kEtRadiation, kEtLongitude, kEtLatitude, kEtAltitude,
                        kEtWindHeight};
  for (int i = 0; i < 7; ++i) r->addresses[order[i]] = GetParam(&r->codes[order[i]], words[i]);
  r->addresses[kEtDisable] = GetParam(&r->codes[kEtDisable], disable);
  // The table being declared is the next one to be counted, so gTableCount is its index here.
  r->tableIndex = gTableCount;
  r->sums = AddrOf(MemAlloc(kSumCount * 4));
  return AddrOf(r);
}

// ---- field builder ----

LoggerAddr BuildETszFields(LoggerAddr record) {
  ETszRecord* r = ETsz(record);
  // The ET field is named ETos for the short reference and ETrs for the tall one.
  const char* et = r->reference == 0 ? "ETos" : "ETrs";
  if (!BuildGroupField(&r->et, r->tableIndex, "_ETXs", et, "mm")) return 0;
  if (!BuildGroupField(&r->rso, r->tableIndex, "_Rso", "Rso", "MJ/m\xC2\xB2")) return 0;
  // The returned entry is the next finaliser in the builder chain. A return of 0 tells the caller
  // the fields failed.
  return r->head.builder.next;
}

// ---- executor ----

LoggerAddr RunETsz(LoggerAddr record) {
  ETszRecord* r = ETsz(record);
  auto* sums = HostPtr<float>(r->sums);
  if (sums == nullptr) return r->head.next;
  const LoggerSeconds* now = CurrentScanTimestamp();
  // A DisableVar counts only when one was given, that is when its address or code is nonzero, and
  // it reads nonzero.
  bool disabled = (r->addresses[kEtDisable] != 0 || r->codes[kEtDisable] != 0) && Param(r, kEtDisable) != 0;
  if (!disabled) {
    // The interval starts at its first enabled sample. After each output it restarts at the output
    // time, set below.
    if (r->start == 0) r->start = now->seconds;
    float t = 0.0f;
    ReadSourceFloats(r->et, 1, 1, &t);
    float es = 0.6108f * std::exp(17.27f * t / (t + 237.3f));
    sums[kSumT] += t;
    sums[kSumEs] += es;
    sums[kSumEa] += es * Param(r, kEtHumidity) / 100.0f;
    sums[kSumU] += Param(r, kEtWindSpeed);
    sums[kSumRs] += Param(r, kEtRadiation);
    r->samples += 1;
  }
  // On scans with no output, the sums keep accumulating over the interval.
  if (OutputPositionOf(r->tableIndex) == nullptr) return r->head.next;

  ETszInputs in{};
  float end = DecimalHourOfDay(now->seconds, &in.dayOfYear);
  float begin = DecimalHourOfDay(r->start, nullptr);
  float span = end - begin;
  // An interval that crosses midnight wraps: from 23.0 to 1.0 the span is -22 + 24 = 2, so the
  // middle is 24.0. A zero span counts as a whole day.
  if (span <= 0) span += 24.0f;
  in.hour = begin + span / 2.0f;
  while (in.hour > 24.0f) in.hour -= 24.0f;
  auto samples = static_cast<float>(r->samples);
  in.longitude = Param(r, kEtLongitude);
  // A longitude given as negative is moved into the 0 .. 360 range that ETszInputs expects.
  if (in.longitude < 0) in.longitude += 360.0f;
  in.latitude = Param(r, kEtLatitude);
  in.altitude = Param(r, kEtAltitude);
  in.windHeight = Param(r, kEtWindHeight);
  in.tall = r->reference != 0;
  in.temperature = sums[kSumT] / samples;
  in.es = sums[kSumEs] / samples;
  in.ea = sums[kSumEa] / samples;
  in.windSpeed = sums[kSumU] / samples;
  // Rs is the interval's total, not a mean. The other inputs are means.
  in.radiation = sums[kSumRs];
  float rso = 0;
  // r->ratio carries the evening cloudiness ratio from one interval to the next.
  float et = ETszHourly(in, &r->ratio, &rso);
  StoreGroup(r->et, r->tableIndex, et);
  StoreGroup(r->rso, r->tableIndex, rso);
  r->start = now->seconds;
  r->samples = 0;
  // Clearing the sums and the sample count starts the next interval from nothing.
  std::memset(sums, 0, kSumCount * sizeof(float));
  return r->head.next;
}
