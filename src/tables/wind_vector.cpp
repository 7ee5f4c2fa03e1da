#include "tables/wind_vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/wind_vector.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "program/program_services.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"

namespace {

constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr float kRadiansPerDegree = 0.017453292f;

// Values per element and sums per rep of each output option.
struct OptionShape {
  int32_t values;
  int32_t sums;
};
constexpr OptionShape kOptionShapes[5] = {{3, 6}, {2, 3}, {4, 7}, {1, 3}, {2, 7}};

// The sums of a rep.
enum Sum {
  kSpeed = 0,
  kFirst = 1,
  kSecond = 2,
  kDeviation = 3,
  kFirstMark = 4,
  kSecondMark = 5,
  kSpeedMark = 6
};

float Cleared(float v) { return std::isfinite(v) ? v : 0.0f; }

float Nan() { return std::bit_cast<float>(0xFFFFFFFFu); }

bool UsesSubIntervals(uint8_t option) { return option == 0 || option == 2 || option == 4; }

// Closes the rep's current sub-interval: its spread of direction joins the deviation sum, weighted by
// its samples.
void CloseSubInterval(const WindVectorRecord& r, float* s, int32_t& subCount) {
  auto n = static_cast<float>(subCount);
  float second = s[kSecond] - s[kSecondMark];
  float first = s[kFirst] - s[kFirstMark];
  s[kSecondMark] = s[kSecond];
  s[kFirstMark] = s[kFirst];
  if (r.option == 0) {
    float x = second / n;
    float y = first / n;
    float e = std::sqrt(std::abs(1.0f - (x * x + y * y)));
    float sigma = WindDegrees(std::asin(e)) * (0.1547f * e * e * e + 1.0f);
    s[kDeviation] += sigma * sigma * n;
  } else {
    float speed = s[kSpeed] - s[kSpeedMark];
    s[kSpeedMark] = s[kSpeed];
    float q = 1.0f - std::sqrt(second * second + first * first) / speed;
    if (std::isfinite(q)) s[kDeviation] += q * n;
  }
  subCount = 0;
}

}  // namespace

float WindDegrees(float radians) {
  float d = radians * kDegreesPerRadian;
  if (d < 0.0f) d += 360.0f;
  if (d == 360.0f) d = 0.0f;
  return d;
}

float WindDirection(float y, float x) { return x == 0.0f ? Nan() : std::atan2(y, x); }

// ---- compile handler ----

LoggerAddr CompileWindVector(uint32_t* header) {
  auto* r = static_cast<WindVectorRecord*>(MemAlloc(sizeof(WindVectorRecord)));
  InitProcessHead(&r->head, kExecutorWindVector, kBuildWindVectorFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("WindVector") != 0) return 0;
  r->tableIndex = gTableCount;
  AppendProcessBuilder(&r->head);
  r->reps = static_cast<int32_t>(header[1]);
  int32_t reps = std::max(r->reps, 0);
  r->counts = AddrOf(MemAlloc(ClampToInt(4 * static_cast<int64_t>(reps))));
  // Reps, the source text, Source2, DataType, DisableVar, SubInterval, SensorKind, OutputOption.
  uint32_t* after = WordsAfterSource(header, 6);
  if (after == nullptr) return kStopPass2;
  r->source2 = GetParamReps(&r->source2Code, after[0], std::max(reps, 1));
  // Source2 is stepped through the reps, each value read by the type of the variable holding it.
  if (r->source2 == 0) r->source2Code = SteppedCode(r->source2Code);
  r->subInterval = static_cast<int32_t>(after[3]);
  auto sensorKind = static_cast<int32_t>(after[4]);
  auto option = static_cast<int32_t>(after[5]);
  r->sensorKind = sensorKind != 0 ? 1 : 0;
  OptionShape shape = {1, 7};
  if (option >= 0 && option <= 4) {
    shape = kOptionShapes[option];
    if (option >= 3 && sensorKind != 0)
      ReportError("Output Option %d is not valid for Orthogonal type sensors.", option);
    if ((option == 1 || option == 3) && r->subInterval != 0)
      ReportError("WindVector: non-zero SubInterval only valid for output modes 0, 2, and 4.");
  } else {
    ReportError("Invalid Output Option in WindVector.");
  }
  r->option = static_cast<uint8_t>(std::clamp(option, 0, 4));
  r->sumsPerRep = shape.sums;
  RemoveWordAfterSource(after, 0, 6);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = shape.values;
  c.workBytes = 4 * (shape.values + shape.sums);
  c.processSuffix = 0;
  r->subCounts = AddrOf(MemAlloc(ClampToInt(4 * static_cast<int64_t>(reps))));
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  // With Reps 1 the source was compiled as one value: a LONG, byte or DOUBLE one is read by its type.
  StepOutputSource(&c);
  return AddrOf(r);
}

// ---- field builder ----

LoggerAddr BuildWindVectorFields(LoggerAddr record) {
  auto* r = HostPtr<WindVectorRecord>(record);
  OutputCommon& c = r->common;
  int32_t reps = std::max(c.reps, 0);
  int32_t values = std::max(c.valuesPerElement, 1);
  if (r->subCounts != 0) std::memset(HostPtr(r->subCounts), 0, 4 * static_cast<size_t>(reps));
  r->sums = c.work + static_cast<LoggerAddr>(4 * reps * values);
  TableRecord* t = TableAt(r->tableIndex);
  auto* first = HostPtr<FieldRecord>(t->fieldCursor);
  const auto* fields = HostPtr<const FieldRecord>(t->fields);
  bool room =
      PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(values), static_cast<uint32_t>(reps), 1);
  int32_t made = BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind));
  if (made < 0) return 0;
  made = room ? std::min<int32_t>(made, static_cast<int32_t>(fields + t->fieldCount - first)) : 0;

  static const LoggerAddr kDeg = StaticText("Deg");
  auto noUnits = [](const FieldRecord& f) {
    const char* units = HostPtr<const char>(f.units);
    return units == nullptr || units[0] == 0;
  };
  if (r->option >= 3) {
    for (int32_t i = 0; i < made; ++i) first[i].units = kDeg;
  } else if (made >= 2) {
    if (r->option == 2) first[1].units = first[0].units;
    for (int32_t i = r->option == 2 ? 2 : 1; i <= (r->option == 2 ? 3 : 2) && i < made; ++i)
      if (noUnits(first[i])) first[i].units = kDeg;
  }
  if (c.work != 0)
    std::memset(HostPtr(r->sums), 0, 4 * static_cast<size_t>(reps) * static_cast<size_t>(r->sumsPerRep));
  c.reps = ClampToInt(static_cast<int64_t>(reps) * values);
  return r->head.builder.next;
}

// ---- executor ----

namespace {

// Adds one pair of samples to a rep's sums: two components (a sensor kind other than 0) or a speed and a
// direction in degrees. A sample with a speed counts for the sub-interval.
void AddWindSample(const WindVectorRecord& r, float a, float b, float* s, int32_t& subCount) {
  uint8_t option = r.option;
  if (r.sensorKind != 0) {
    float speed = std::sqrt(a * a + b * b);
    if (speed != 0.0f) {
      s[kSpeed] += speed;
      if (option == 2) {
        s[kFirst] += b;
        s[kSecond] += a;
      } else {
        s[kFirst] += a / speed;
        s[kSecond] += b / speed;
      }
      ++subCount;
    }
  } else {
    float speed = option <= 2 ? a : 1.0f;
    s[kSpeed] += speed;
    if (speed != 0.0f) {
      float theta = b * kRadiansPerDegree;
      if (option == 2) {
        s[kFirst] += speed * std::cos(theta);
        s[kSecond] += speed * std::sin(theta);
      } else {
        s[kFirst] += std::sin(theta);
        s[kSecond] += std::cos(theta);
      }
      ++subCount;
    }
  }
}

// One scan's samples of every rep that is not disabled, each rep's pair from the two sources. Without an
// output this scan, a full sub-interval is closed as it fills.
void AddWindSamples(WindVectorRecord& r, int32_t reps, bool perRep, bool outputDue) {
  const OutputCommon& c = r.common;
  auto* sums = HostPtr<float>(r.sums);
  auto* counts = HostPtr<int32_t>(r.counts);
  auto* subCounts = HostPtr<int32_t>(r.subCounts);
  // The record's reps count the output values by now: the source holds one value a rep.
  ProcessSource source(c, reps);
  // A value either source does not hold (past the end of its variable or run of like members, past a
  // constant's or an expression's one value, or none where its evaluation stopped) is a sample all the
  // same, as any NaN sample is: it counts for the rep, and a speed not held leaves the direction sums to
  // the direction given with it.
  auto notHeld = static_cast<float>(NotHeldSample(c));
  ValueRun second = ParamRunNow(r.source2, r.source2Code, reps > 1 ? reps : 0, &r.warned);
  // A Source2 placed at run time that ends before the reps do warns once, as the source does.
  if (r.source2 == 0) RunFits(second, reps);
  for (int32_t rep = 0; rep < reps; ++rep, source.Next()) {
    if (perRep && ProcessDisableValue(c, rep + 1) != 0) continue;
    float a = source.Valid() ? source.ReadFloat() : notHeld;
    auto b = static_cast<float>(ReadRunValue(second, rep));
    float* s = sums + static_cast<ptrdiff_t>(rep) * r.sumsPerRep;
    int32_t n = ++counts[rep];
    AddWindSample(r, a, b, s, subCounts[rep]);
    if (!outputDue && r.subInterval != 0 && n % r.subInterval == 0 && subCounts[rep] != 0 &&
        UsesSubIntervals(r.option))
      CloseSubInterval(r, s, subCounts[rep]);
  }
}

// A rep's output values from its sums over `count` samples, by the output option.
void WindVectorValues(uint8_t option, const float* s, int32_t count, float* o) {
  auto n = static_cast<float>(count);
  switch (option) {
    case 0:
    case 1:
      if (option == 0) {
        o[2] = std::sqrt(s[kDeviation] / n);
        if (count != 0) o[2] = Cleared(o[2]);
      }
      if (count != 0) {
        o[0] = s[kSpeed] / n;
        o[1] = WindDegrees(WindDirection(s[kFirst], s[kSecond]));
        if (!std::isfinite(o[1])) {
          o[1] = 0.0f;
          if (option == 0) o[2] = 0.0f;
        }
      } else {
        o[0] = o[1] = Nan();
      }
      break;
    case 2:
      o[0] = s[kSpeed] / n;
      o[1] = std::sqrt(s[kSecond] * s[kSecond] + s[kFirst] * s[kFirst]) / n;
      if (count != 0) {
        o[2] = Cleared(WindDegrees(WindDirection(s[kSecond], s[kFirst])));
        o[3] = Cleared(std::sqrt(s[kDeviation] / n) * 81.0f);
      } else {
        o[2] = o[3] = Nan();
      }
      break;
    case 3:
      o[0] = count != 0 ? WindDegrees(WindDirection(s[kFirst], s[kSecond])) : Nan();
      break;
    default:
      if (count != 0) {
        o[0] = WindDegrees(WindDirection(s[kFirst], s[kSecond]));
        o[1] = Cleared(std::sqrt(s[kDeviation] / n) * 81.0f);
      } else {
        o[0] = o[1] = Nan();
      }
      break;
  }
}

}  // namespace

LoggerAddr RunWindVector(LoggerAddr record) {
  auto* r = HostPtr<WindVectorRecord>(record);
  const OutputCommon& c = r->common;
  auto* work = HostPtr<float>(c.work);
  auto* sums = HostPtr<float>(r->sums);
  auto* counts = HostPtr<int32_t>(r->counts);
  auto* subCounts = HostPtr<int32_t>(r->subCounts);
  if (work == nullptr || counts == nullptr || subCounts == nullptr) return r->head.next;
  int32_t reps = std::max(r->reps, 0);
  int32_t values = std::max(c.valuesPerElement, 1);
  uint8_t* out = OutputPositionOf(r->tableIndex);
  bool perRep = c.disablePerRep != 0;
  if (perRep || ProcessDisableValue(c, 0) == 0) AddWindSamples(*r, reps, perRep, out != nullptr);
  if (out == nullptr) return r->head.next;

  // The output: each rep's values from its sums, which start afresh.
  for (int32_t rep = 0; rep < reps; ++rep) {
    float* s = sums + static_cast<ptrdiff_t>(rep) * r->sumsPerRep;
    int32_t count = counts[rep];
    counts[rep] = 0;
    if (subCounts[rep] != 0 && UsesSubIntervals(r->option)) CloseSubInterval(*r, s, subCounts[rep]);
    WindVectorValues(r->option, s, count, work + static_cast<ptrdiff_t>(rep) * values);
  }
  StoreProcessResults(c, work, ResultKind::kFloats, ClampToInt(static_cast<int64_t>(reps) * values),
                      c.outputBytes, out);
  std::memset(sums, 0, 4 * static_cast<size_t>(reps) * static_cast<size_t>(r->sumsPerRep));
  std::memset(subCounts, 0, 4 * static_cast<size_t>(reps));
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
  return r->head.next;
}
