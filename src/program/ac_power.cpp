#include "program/ac_power.h"

#include <cmath>
#include <cstdlib>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/ac_power.h"
#include "statements/handlers/period_mux.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/expr_code.h"
#include "measure/analog_measurement.h"
#include "measure/analog_ranges.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "program/scan_timing.h"
#include "program/task_memory.h"
#include "values/address_lookup.h"
#include "statements/instruction_index.h"

namespace {

constexpr int32_t kPreliminaryRangeCode = 800;
constexpr int32_t kPreliminarySettle = 100;
constexpr float kPreliminaryFnotch = 100000.0f;
constexpr int32_t kBurstSettle = 200;
constexpr float kTableNotch = 6250.0f;
constexpr float kSlowNotch = 1000.0f;
constexpr int32_t kTableSamples50 = 250;
constexpr int32_t kTableSamples60 = 208;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMinCount = 78393;
constexpr int32_t kMaxCount = 16697576;

// A composed statement: line word, header, parameters.
constexpr int kComposedWords = 2 + 10;

uint32_t* ComposeStatement(int index, int parameters, int32_t line) {
  auto* words = static_cast<uint32_t*>(MemAlloc(kComposedWords * 4));
  words[0] = static_cast<uint32_t>(line);
  words[1] = MakeHeader(index, 2 + parameters);
  return words + 1;
}

// A parameter that names a field of the record itself: the data-address form.
uint32_t FieldParam(const void* field) {
  return kParamDirectValue | static_cast<uint32_t>(RegisterCodeBlock(AddrOf(field)));
}

uint32_t FloatWord(float f) { return FloatBits(f); }

// The record after `record` in the chain.
LoggerAddr After(LoggerAddr record) { return record != 0 ? RecordOf<RecordHead>(record).next : 0; }

// The raw samples of a burst record.
const uint32_t* BurstSamples(LoggerAddr record) {
  if (record == 0) return nullptr;
  const auto& r = RecordOf<LocalAnalogRecord>(record);
  LoggerAddr base = r.resultPointer != 0 ? LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) : 0;
  return base != 0 ? HostPtr<const uint32_t>(base + r.resultOffset * 4u) : nullptr;
}

struct Sums {
  double v = 0, v2 = 0, vs = 0, vc = 0;
  double a = 0, va = 0, a2 = 0, as = 0, ac = 0;
};

}  // namespace

void FillSineTable(float* table, int32_t n, double step) {
  for (int32_t i = 0; i < n; ++i) {
    table[i] = static_cast<float>(std::sin(i * step));
    table[n + i] = static_cast<float>(std::cos(i * step));
  }
}

float ConvertRawCount(const uint32_t** cursor, int32_t ticks) {
  uint32_t w = *(*cursor)++;
  uint32_t k = (w >> 30) ^ 3u;
  uint32_t count = w & 0x3FFFFFFFu;
  double x;
  if (ticks < 66) {
    x = static_cast<double>(count) / ticks;
  } else {
    uint32_t high = *(*cursor)++;
    x = static_cast<double>((static_cast<uint64_t>(high) << 32) | w) / ticks;
  }
  double whole = std::trunc(x);
  if (k == 0 || whole < kMinCount || whole > kMaxCount) return BitsToFloat(kNanBits);
  const CalibrationRangeRecord& c = CalibrationRanges()[k - 1];
  return static_cast<float>((x - c.offset) * c.gain);
}

float ConvertRawAt(const uint32_t* buffer, int32_t index, int32_t ticks) {
  const uint32_t* cursor = buffer + static_cast<ptrdiff_t>(index) * WordsPerReading(ticks);
  return ConvertRawCount(&cursor, ticks);
}

float HarmonicDistortion(float a, float b, float rms) {
  float f = (a * a + b * b) * 2.0f;
  return std::sqrt(std::fabs(rms * rms - f) / f);
}

namespace {

// The configuration: voltage sets and currents per set, and the current sets the executor reduces.
void ReadACPowerConfiguration(ACPowerRecord* r, const uint32_t* header, int32_t* voltageSets,
                              int32_t* currentsPerSet) {
  *voltageSets = 1;
  *currentsPerSet = 1;
  switch (r->configuration) {
    case 1: *currentsPerSet = static_cast<int32_t>(header[10]); break;
    case 2: *currentsPerSet = 2; break;
    case 3: *voltageSets = 3; break;
    default: ReportError("Legal configuration is 1..3."); break;
  }
  r->currentSets = r->configuration == 1
                       ? *currentsPerSet
                       : (r->configuration >= 2 && r->configuration <= 3 ? r->configuration : 1);
}

// The bursts by line frequency `f`: at 50 and 60 Hz a fixed count of fast samples with their sine table,
// below 20 Hz enough slow samples for a whole cycle. Answers the burst's notch and sets the period
// time-out; before anything divides by the frequency it is checked.
float SetBurstForLineFrequency(ACPowerRecord* r, int64_t f, int32_t* timeout) {
  float notch = kSlowNotch;
  *timeout = 1;
  if (f == 50 || f == 60) {
    *timeout = static_cast<int32_t>(3000 / f + 1);
    r->samples = f == 50 ? kTableSamples50 : kTableSamples60;
    r->tableSamples = r->samples;
    notch = kTableNotch;
    double periodUs = 0.00016 * (2.0 / 0.00016 / (static_cast<double>(r->samples) * f)) * 1e6;
    auto* table = static_cast<float*>(MemAlloc(r->samples * 2 * 4));
    FillSineTable(table, r->samples, static_cast<double>(f) * periodUs * 1e-6 * 3.14159265 * 2.0);
    r->sineTable = AddrOf(table);
  } else if (f < 2 || f > 20) {
    ReportError("Legal line frequency is 50 or 60 or lowest measurable frequency limited to 2..20 Hz.");
    r->samples = 1;
  } else {
    *timeout = static_cast<int32_t>(2000 / f + 1);
    r->samples = static_cast<int32_t>(1000 / f + 1);
  }
  return notch;
}

// Composes the measurements that an ACPower statement runs and chains what they compile behind its
// record. Every composed measurement writes the record's frequency word and scales by its unit
// multiplier and zero offset.
struct ACPowerComposer {
  ACPowerRecord* r;
  const uint32_t* header;
  int32_t line;
  uint32_t unit, zero, frequencyField;
  float notch;
  LoggerAddr* link;

  // A composed record stands on the statement's line, as every record the program lists does.
  LoggerAddr OnLine(LoggerAddr record) const {
    if (record != 0 && record != kStopPass2) RecordOf<RecordHead>(record).line = static_cast<uint32_t>(line);
    return record;
  }

  void Append(LoggerAddr record) {
    if (record == 0 || record == kStopPass2) return;
    OnLine(record);
    *link = record;
    link = &RecordOf<RecordHead>(record).next;
  }

  // The line frequency on a voltage channel.
  void PeriodAvg(int32_t channel, int32_t periodTimeout) {
    uint32_t* p = ComposeStatement(instr::kPeriodAvg, 10, line);
    const uint32_t words[] = {frequencyField,
                              1,
                              header[6],
                              static_cast<uint32_t>(channel),
                              0,
                              1,
                              1,
                              static_cast<uint32_t>(periodTimeout),
                              unit,
                              zero};
    for (int i = 0; i < 10; ++i) p[1 + i] = words[i];
    int32_t before = gTaskIndex;
    Append(CompilePeriodAvg(p));
    if (gSequentialMode != 0 && gTaskIndex > before) gTaskIndex -= 1;
  }

  // A burst of samples on a channel (a negative channel asks for the burst).
  void Burst(uint32_t range, int32_t channel) {
    uint32_t* b = ComposeStatement(instr::kVoltSe, 9, line);
    const uint32_t words[] = {FieldParam(&r->unitMultiplier),
                              static_cast<uint32_t>(r->samples),
                              range,
                              static_cast<uint32_t>(-channel),
                              0,
                              kBurstSettle,
                              FloatWord(notch),
                              unit,
                              zero};
    for (int i = 0; i < 9; ++i) b[1 + i] = words[i];
    Append(CompileLocalAnalogMeasurement(b, 0, 1, 0));
  }

  // The single measurement run first, on the first voltage channel.
  LoggerAddr Preliminary() {
    uint32_t* v = ComposeStatement(instr::kVoltSe, 9, line);
    const uint32_t preliminary[] = {frequencyField,
                                    1,
                                    kPreliminaryRangeCode,
                                    header[4],
                                    0,
                                    kPreliminarySettle,
                                    FloatWord(kPreliminaryFnotch),
                                    unit,
                                    zero};
    for (int i = 0; i < 9; ++i) v[1 + i] = preliminary[i];
    return OnLine(CompileLocalAnalogMeasurement(v, 0, 1, 0));
  }

  // For each voltage set its frequency and burst, then each current's frequency and burst. Once a
  // composed measurement has reported an error the rest would only repeat it (a count of current
  // channels far beyond the terminals would compose without end).
  void Chain(int32_t voltageSets, int32_t currentsPerSet, int32_t timeout) {
    int32_t voltageChannel = static_cast<int32_t>(header[4]);
    int32_t currentChannel = static_cast<int32_t>(header[7]);
    uint32_t errorsBefore = gErrorCount;
    for (int32_t s = 0; s < voltageSets && gErrorCount == errorsBefore; ++s) {
      PeriodAvg(voltageChannel, timeout);
      Burst(header[6], voltageChannel);
      for (int32_t c = 0; c < currentsPerSet && gErrorCount == errorsBefore; ++c) {
        PeriodAvg(voltageChannel, r->lineFrequency >= 0 ? timeout : 1);
        Burst(header[9], currentChannel);
        currentChannel += 1;
      }
      voltageChannel += 1;
    }
    *link = 0;
  }
};

}  // namespace

LoggerAddr CompileACPower(uint32_t* header) {
  auto* r = NewRecord<ACPowerRecord>(kExecutorACPower);
  int32_t line = header[-1];
  r->lineFrequency = static_cast<int32_t>(header[3]);
  r->configuration = static_cast<int32_t>(header[2]);
  r->unitMultiplier = 1.0f;
  r->zeroOffset = 0.0f;
  int64_t f = std::llabs(int64_t{r->lineFrequency});
  int32_t voltageSets = 1;
  int32_t currentsPerSet = 1;
  ReadACPowerConfiguration(r, header, &voltageSets, &currentsPerSet);
  r->destination = GetParam(&r->destinationCode, header[1]);
  r->destinationEnd = r->destination != 0 ? VariableEndAddress(r->destination) : 0;
  int32_t timeout = 1;
  const float notch = SetBurstForLineFrequency(r, f, &timeout);
  r->integrationTicks = FnotchToIntegrationTicks(notch);
  r->reciprocal = 1.0f / static_cast<float>(r->samples);
  r->reciprocalSquared = r->reciprocal * r->reciprocal;
  r->voltageMultiplier = BitsToFloat(header[5]);
  r->currentMultiplier = BitsToFloat(header[8]);
  if (header[11] != 0 && header[11] != kOmittedParam) {
    int64_t size = (static_cast<int64_t>(currentsPerSet) + 1) * voltageSets * (r->samples + 1);
    r->rawOutput =
        GetParamReps(&r->rawOutputCode, header[11], static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
    // The raw output is optional, so it is compiled as a value: a LONG, byte or DOUBLE variable comes as
    // its load and a conversion, whose result is no variable. The executor stores into the element that
    // the code names instead.
    if (r->rawOutput == 0) r->rawOutputCode = SteppedCode(r->rawOutputCode);
  }
  if (gErrorCount != 0 && (r->configuration < 1 || r->configuration > 3 || r->samples == 1)) return AddrOf(r);

  ACPowerComposer compose{r, header, line, 0, 0, 0, notch, &r->chain};
  compose.unit = FieldParam(&r->unitMultiplier);
  compose.zero = FieldParam(&r->zeroOffset);
  compose.frequencyField = FieldParam(&r->frequency);
  // The composed measurements leave the line frequency in the record's own word, which no variable holds.
  MarkComposedDestination(AddrOf(&r->frequency));
  r->preliminary = compose.Preliminary();
  compose.Chain(voltageSets, currentsPerSet, timeout);
  return AddrOf(r);
}

// ---- run time ----

namespace {

// The places of the results in the destination: the total power first in configurations 2 and 3, then
// the power of each current, the mean line frequency, the voltages, the currents, the phases, and at 50
// or 60 Hz the harmonic distortions of the voltages and of the currents.
struct ACPowerLayout {
  int32_t powerAt, frequencyAt, voltageAt, currentAt, phaseAt, voltageThdAt, currentThdAt;
};

ACPowerLayout LayoutOf(const ACPowerRecord& r, int32_t nv, int32_t nc) {
  ACPowerLayout at{};
  at.powerAt = r.configuration >= 2 ? 1 : 0;
  at.frequencyAt = at.powerAt + nc;
  at.voltageAt = at.frequencyAt + 1;
  at.currentAt = at.voltageAt + nv;
  at.phaseAt = at.currentAt + nc;
  at.voltageThdAt = at.phaseAt + nc;
  at.currentThdAt = at.voltageThdAt + nv;
  return at;
}

// The samples over which a current is reduced: the whole burst at 50 and 60 Hz; below, the whole cycles
// of the measured voltage frequency that fit in the burst.
struct SampleWindow {
  int32_t n;
  float inv, inv2;
};

SampleWindow WindowOf(const ACPowerRecord& r, float f, float voltageFrequency) {
  SampleWindow w{r.samples, r.reciprocal, r.reciprocalSquared};
  if (f < 50.0f) {
    float p = 1000.0f / voltageFrequency;
    float c = std::trunc((r.samples - 1) / p);
    // A voltage frequency of 0 or NaN leaves no whole cycle to count: one sample.
    float whole = std::trunc(c * p + 0.5f);
    if (whole >= static_cast<float>(r.samples)) w.n = r.samples;
    else w.n = whole >= 1.0f ? static_cast<int32_t>(whole) : 1;
    if (w.n < 1) w.n = 1;
    w.inv = 1.0f / static_cast<float>(w.n);
    w.inv2 = w.inv * w.inv;
  }
  return w;
}

// One run of the chain behind an ACPower record: the record, where its results go, and the voltage set
// in hand while its currents are reduced.
struct ACPowerRun {
  ACPowerRecord& r;
  bool table;
  const float* sines;
  float f;  // the line frequency's magnitude
  int32_t nv, nc;
  int32_t ticks;
  ValueRun out;
  ValueRun raw;
  int32_t rawIndex = 0;
  ACPowerLayout at;
  LoggerAddr cursor;
  const uint32_t* voltageRaw = nullptr;
  bool voltageInvalid = false;
  float vrms = 0.0f, voltageAngle = 0.0f, vm;
  float frequencySum = 0.0f;
  int32_t frequencyCount = 0;
  float total = 0.0f;
  int32_t voltageSet = -1;
  Sums sums;

  // The destination and the raw output are evaluated for every value they take: an element too near
  // its variable's end takes nothing, and what lies past a variable, a constant's slot or an
  // expression's result is dropped (the once-only warning, one for the record).
  ACPowerRun(ACPowerRecord& record, uint8_t* warned) : r(record) {
    table = r.sineTable != 0;
    sines = HostPtr<const float>(r.sineTable);
    f = static_cast<float>(std::abs(r.lineFrequency));
    nv = r.configuration == 3 ? 3 : 1;
    nc = r.currentSets;
    ticks = r.integrationTicks;
    at = LayoutOf(r, nv, nc);
    out = ParamRunNow(r.destination, r.destinationCode, (table ? at.currentThdAt : at.phaseAt) + nc, warned);
    // A frequency and a burst for each voltage set and each current.
    int32_t measurements = r.configuration == 3 ? 2 * nc : nc + 1;
    raw = ParamRunNow(r.rawOutput, r.rawOutputCode, measurements * (r.samples + 1), warned);
    cursor = r.chain;
    vm = r.voltageMultiplier;
  }

  void Put(int32_t index, float value) const {
    if (out.at != 0) StoreRunValue(out, index, value);
  }

  void RawPut(float value) {
    if (raw.at != 0) StoreRunValue(raw, rawIndex++, value);
  }

  // The next frequency measurement and its burst: the frequency and the converted samples go to the raw
  // output, the burst's samples to `buffer`. A validated frequency far from the line's is NaN and makes
  // the burst invalid; it counts toward the mean either way. Answers the frequency.
  float Measure(const uint32_t** buffer, bool* invalid, bool validate) {
    LoggerAddr burstRecord = After(cursor);
    *buffer = BurstSamples(burstRecord);
    RunExecutor(cursor);
    RawPut(r.frequency);
    for (int32_t i = 0; i < r.samples && *buffer != nullptr && raw.at != 0; ++i)
      RawPut(ConvertRawAt(*buffer, i, ticks));
    float fm = r.frequency;
    *invalid = false;
    if (validate) {
      bool bad = f < 50.0f ? fm < f : (fm < f - 20.0f || fm > f + 20.0f);
      if (bad) {
        r.frequency = fm = BitsToFloat(kNanBits);
        *invalid = true;
      }
      frequencySum += fm;
      frequencyCount += 1;
    }
    cursor = After(burstRecord);
    return fm;
  }

  // The sums over the window of a current's samples with the voltage's, and of the voltage's own for a
  // new voltage set. A sample outside the converter's counts makes its multiplier NaN.
  void AddSamples(const uint32_t* currentRaw, int32_t n, bool newSet, float* cm) {
    sums.a = sums.va = sums.a2 = sums.as = sums.ac = 0;
    for (int32_t i = 0; i < n && voltageRaw != nullptr && currentRaw != nullptr; ++i) {
      float v = ConvertRawAt(voltageRaw, i, ticks);
      float a = ConvertRawAt(currentRaw, i, ticks);
      if (std::isnan(v)) vm = BitsToFloat(kNanBits);
      if (std::isnan(a)) *cm = BitsToFloat(kNanBits);
      if (newSet) {
        sums.v += v;
        sums.v2 += static_cast<double>(v) * v;
        if (table) {
          sums.vs += static_cast<double>(v) * sines[i];
          sums.vc += static_cast<double>(v) * sines[r.tableSamples + i];
        }
      }
      sums.a += a;
      sums.va += static_cast<double>(v) * a;
      sums.a2 += static_cast<double>(a) * a;
      if (table) {
        sums.as += static_cast<double>(a) * sines[i];
        sums.ac += static_cast<double>(a) * sines[r.tableSamples + i];
      }
    }
  }

  // The voltage's RMS and, at 50 or 60 Hz, its distortion and the angle its currents' phases are
  // measured from.
  void PutVoltage(const SampleWindow& w) {
    vrms = static_cast<float>(std::sqrt(std::fabs(w.n * sums.v2 - sums.v * sums.v))) * vm * w.inv;
    Put(at.voltageAt + voltageSet, vrms);
    if (table) {
      float k = w.inv * vm;
      Put(at.voltageThdAt + voltageSet,
          HarmonicDistortion(static_cast<float>(sums.vs) * k, static_cast<float>(sums.vc) * k, vrms));
      voltageAngle = std::atan2(static_cast<float>(sums.vc), static_cast<float>(sums.vs));
    }
  }

  // The real power, RMS current, phase and, at 50 or 60 Hz, the distortion of current `j`. A frequency
  // not measured or not valid makes the power and the phase NaN; the two halves of configuration 2 each
  // carry half the power.
  void PutCurrent(int32_t j, const SampleWindow& w, float cm, bool currentInvalid) {
    float irms = static_cast<float>(std::sqrt(std::fabs(w.n * sums.a2 - sums.a * sums.a))) * cm * w.inv;
    float power = BitsToFloat(kNanBits);
    if (r.lineFrequency >= 0 && !voltageInvalid && !currentInvalid) {
      power = static_cast<float>(sums.va * w.inv - sums.v * sums.a * w.inv2) * vm * cm;
      if (r.configuration == 2) power = j == 1 ? -power / 2.0f : power / 2.0f;
    }
    Put(at.powerAt + j, power);
    total += power;
    Put(at.currentAt + j, irms);
    float phase;
    if (!table) {
      phase = std::acos(power / (irms * vrms));
    } else {
      float k = w.inv * cm;
      Put(at.currentThdAt + j,
          HarmonicDistortion(static_cast<float>(sums.as) * k, static_cast<float>(sums.ac) * k, irms));
      phase = std::atan2(static_cast<float>(sums.ac), static_cast<float>(sums.as)) - voltageAngle;
      if (r.configuration == 2 && j == 1) phase += kPi;
      while (phase > kPi) phase -= kTwoPi;
      while (phase < -kPi) phase += kTwoPi;
    }
    if (voltageInvalid || currentInvalid) phase = BitsToFloat(kNanBits);
    Put(at.phaseAt + j, phase);
  }
};

}  // namespace

LoggerAddr ExecACPower(LoggerAddr record) {
  ACPowerRecord& r = RecordOf<ACPowerRecord>(record);
  RunExecutor(r.preliminary);
  ACPowerRun run(r, RecordWarnedFlag(record));
  for (int32_t j = 0; j < run.nc && run.cursor != 0; ++j) {
    bool newSet = j == 0 || r.configuration == 3;
    float voltageFrequency = r.frequency;
    if (newSet) {
      run.voltageSet += 1;
      voltageFrequency = run.Measure(&run.voltageRaw, &run.voltageInvalid, true);
      run.vm = r.voltageMultiplier;
    }
    const uint32_t* currentRaw = nullptr;
    bool currentInvalid = false;
    run.Measure(&currentRaw, &currentInvalid, r.lineFrequency >= 0);
    float cm = r.currentMultiplier;
    const SampleWindow w = WindowOf(r, run.f, voltageFrequency);
    if (newSet) run.sums = Sums{};
    run.AddSamples(currentRaw, w.n, newSet, &cm);
    if (newSet) run.PutVoltage(w);
    run.PutCurrent(j, w, cm, currentInvalid);
  }
  if (r.configuration >= 2) run.Put(0, run.total);
  const float meanFrequency =
      run.frequencyCount > 0 ? run.frequencySum / static_cast<float>(run.frequencyCount) : BitsToFloat(kNanBits);
  run.Put(run.at.frequencyAt, meanFrequency);
  return r.head.next;
}
