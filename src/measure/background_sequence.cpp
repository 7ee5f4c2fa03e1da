/*
 * Compiles and runs the Battery, PanelTemp and Calibrate instructions in three forms: a program
 * statement (with a header), the background sequence and a start-up form. Each compile handler
 * builds a record, emits the timed analog measurements it needs and reserves result words. The
 * matching Exec handler later reads the raw results back in the same order, converts them, and
 * stores them into the statement's destination or the Status table. The background PanelTemp keeps
 * the last valid panel temperature in file state, and Calibrate's reference voltages use it.
 * Calibrate rewrites each calibration range's offset and gain in place, so Battery and PanelTemp
 * conversions depend on it.
 */
#include "measure/background_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/analog_checks.h"
#include "measure/analog_measurement.h"
#include "measure/analog_ranges.h"
#include "measure/status_fields.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"

namespace {

// Sequence number of the background sequence: FormOf tests gCurrentSequence against it, and
// CompileBackgroundSequence stores that sequence's first record at this index.
constexpr int32_t kBackgroundSequence = 1;
constexpr int32_t kBatterySettleMicroseconds = 200;
constexpr int32_t kPanelSettleMicroseconds = 900;
constexpr int32_t kPanelStartupSettleMicroseconds = 850;
constexpr int32_t kFixedIntegration = 10;
constexpr float kBatteryScale = 0.00402f;
constexpr float kPanelExcitationMillivolts = 1000.0f;
constexpr uint8_t kExcitationWithReversal = 3;
constexpr int32_t kMaxCalibrationIntegration = 3125;
constexpr int32_t kRangeValueCount = 6;  // two values per calibration range
// The background weights sum to 1, so each background calibration moves offset and gain a fifth of
// the way toward the new reading; the other forms use 1 and 0 and replace the values outright.
constexpr float kBackgroundNewWeight = 0.2f;
constexpr float kBackgroundOldWeight = 0.8f;
// Subtracted from a range's stored offset before it is reported, both in the CalOffset status
// field and in Calibrate's destination values.
constexpr int32_t kOffsetCentre = 8388608;

// The form a handler is compiled in.
enum class Form { kStatement, kBackground, kStartup };

// A non-null header always means a program statement; without one, only the background sequence
// gives kBackground and any other current sequence gives kStartup.
Form FormOf(const uint32_t* header) {
  if (header != nullptr) return Form::kStatement;
  return gCurrentSequence == kBackgroundSequence ? Form::kBackground : Form::kStartup;
}

// The panel temperature of the last background measurement, the reference of the range calibration.
float gLastPanelTemperature = 0.0f;

// Handed to CompileStateReset at static initialisation; until a background PanelTemp stores a
// valid reading, the calibration reference is computed at 0 degrees.
void ResetBackgroundState() {
  gLastPanelTemperature = 0.0f;
}
CompileStateReset gBackgroundReset(&ResetBackgroundState);

}  // namespace

// Only the statement form has a destination (from header[1]); the other forms leave it zero, and
// ExecBattery then reports into the Status table instead.
LoggerAddr CompileBattery(uint32_t* header) {
  Form form = FormOf(header);
  auto* r = NewRecord<BatteryRecord>(kExecutorBattery);
  int32_t settle = MicrosecondsToSettleTicks(kBatterySettleMicroseconds);
  if (form == Form::kStatement) {
    CheckPipeLineContext("Battery");
    r->destination = GetParam(&r->destinationCode, header[1]);
  }
  // The first task word is recorded only in sequential mode; ExecBattery passes it to
  // MeasuredRawResults along with the result pointer and offset.
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->scale = kBatteryScale;
  r->integration = kFixedIntegration;
  r->resultOffset = gResultWordCount;
  r->resultPointer = ResultBufferSlot(gCurrentSequence);
  r->sequence = gCurrentSequence;
  r->hasStatement = form == Form::kStatement;

  MeasurementOptions options{};
  // Start-up measurements are emitted without time accounting, and gOpenScanCount is raised only
  // around the emit and restored before returning.
  options.accountTime = form != Form::kStartup;
  if (form == Form::kStartup) gOpenScanCount += 1;
  EmitTimedMeasurement(1, kRangeIndex5000, kFixedIntegration, kBatteryChannel, 0, settle, nullptr, &options);
  // The start-up form reserves no result words and ends no scan; it returns its record straight
  // after the measurement.
  if (form == Form::kStartup) {
    gOpenScanCount -= 1;
    return AddrOf(r);
  }
  // One result word for the single battery reading; in sequential mode each instruction then
  // closes its own sequence scan.
  AddResultWords(1);
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

// The statement form takes its integration from header[2], a notch frequency converted to ticks,
// and settles longer (900 µs against the 850 µs used without a statement).
LoggerAddr CompilePanelTemp(uint32_t* header) {
  Form form = FormOf(header);
  auto* r = NewRecord<PanelTempRecord>(kExecutorPanelTemp);
  int32_t ticks = kFixedIntegration;
  int32_t settle = MicrosecondsToSettleTicks(kPanelStartupSettleMicroseconds);
  if (form == Form::kStatement) {
    CheckPipeLineContext("PanelTemp");
    r->destination = GetParamReps(&r->destinationCode, header[1], 1);
    ticks = FnotchToIntegrationTicks(BitsToFloat(header[2]));
    settle = MicrosecondsToSettleTicks(kPanelSettleMicroseconds);
  }
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->integration = ticks;
  r->resultOffset = gResultWordCount;
  r->resultPointer = ResultBufferSlot(gCurrentSequence);
  r->sequence = gCurrentSequence;
  r->hasStatement = form == Form::kStatement;

  // Both bridge readings share a 1000 mV excitation with the reversal mode set.
  ExcitationSpec excitation{DacCodeForMillivolts(kPanelExcitationMillivolts), 0, kExcitationWithReversal};
  MeasurementOptions options{};
  options.accountTime = form != Form::kStartup;
  if (form == Form::kStartup) gOpenScanCount += 1;
  // P is emitted before Q; ExecPanelTemp reads P first and Q one WordsPerReading step later, so
  // this order must match.
  EmitTimedMeasurement(1, kRangeIndex1000, ticks, kPanelBridgeChannelP, 0, settle, &excitation, &options);
  EmitTimedMeasurement(1, kRangeIndex1000, ticks, kPanelBridgeChannelQ, 0, settle, &excitation, &options);
  if (form == Form::kStartup) {
    gOpenScanCount -= 1;
    return AddrOf(r);
  }
  // Two readings, each WordsPerReading(ticks) words long.
  AddResultWords(2 * WordsPerReading(ticks));
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

LoggerAddr CompileCalibrate(uint32_t* header) {
  Form form = FormOf(header);
  auto* r = NewRecord<CalibrateRecord>(kExecutorCalibrate);
  // Weights 1 and 0 make the statement and start-up forms replace the calibration; only the
  // background form blends.
  r->newWeight = 1.0f;
  r->oldWeight = 0.0f;
  r->reversed = 1;
  r->hasStatement = form == Form::kStatement;
  r->sequence = gCurrentSequence;
  r->background = form == Form::kBackground;
  if (form == Form::kBackground) {
    r->newWeight = kBackgroundNewWeight;
    r->oldWeight = kBackgroundOldWeight;
  }
  if (form == Form::kStartup) {
    // The start-up form points its results at its own ownBuffer field, which is filled later with
    // the buffer allocated before its immediate run.
    r->resultPointer = AddrOf(r) + offsetof(CalibrateRecord, ownBuffer);
    gOpenScanCount += 1;
  } else {
    r->resultOffset = gResultWordCount;
    r->resultPointer = ResultBufferSlot(gCurrentSequence);
  }
  if (form == Form::kStartup || gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);

  MeasurementOptions plain{};
  plain.accountTime = form != Form::kStartup;
  // The reversed options are a copy of the plain ones with both excitation and input reversed.
  MeasurementOptions reversed = plain;
  reversed.reverseExcitation = 1;
  reversed.reverseInput = 1;
  int32_t total = 0;
  CalibrationRangeRecord* ranges = CalibrationRanges();
  // Ranges whose flags are 0 emit nothing. CalibrateReadingTicks and ExecCalibrate walk the raw
  // words in exactly this layout, so any change here must be made there too.
  for (int32_t range = 0; range < kCalibrationRangeCount; ++range) {
    const CalibrationRangeRecord& c = ranges[range];
    if (c.flags == 0) continue;
    // Integration is capped at 3125 ticks; the run-time side applies the same cap to find each
    // reading's size.
    int32_t ticks = std::min<int32_t>(c.integrationTicks, kMaxCalibrationIntegration);
    int32_t words = 0;
    // An offset reading is taken only when a range has either offset flag set.
    if ((c.flags & (kCalSingleEndedOffset | kCalDifferentialOffset)) != 0) {
      EmitTimedMeasurement(1, range, ticks, kCalOffsetChannel, 0, c.settleTicks, nullptr, &plain);
      words += 1;
    }
    ExcitationSpec excitation{DacCodeForMillivolts(static_cast<float>(c.calibrationMillivolts)), 0,
                              kExcitationWithReversal};
    // This single reversed emit yields four readings (the four g values in ExecCalibrate), hence 4
    // words. For example, a range with an offset flag and one word per reading adds 5 to total.
    EmitTimedMeasurement(1, range, ticks, c.calibrationChannel, 0, c.settleTicks, &excitation, &reversed);
    words += 4;
    total += words * WordsPerReading(ticks);
  }
  // The value count starts at kRangeValueCount and grows by one per excitation entry, matching the
  // values ExecCalibrate stores.
  r->valueCount = kRangeValueCount;
  // The entries live in the excitation list; the measurement range each one calibrates on is fixed here.
  auto* entries = const_cast<ExcitationCalEntry*>(ExcitationCalList());
  for (int32_t i = 0; i < gExcitationCalCount && entries != nullptr; ++i) {
    ExcitationCalEntry& e = entries[i];
    // The range is chosen from the absolute excitation and written back into the entry, so that
    // ExecCalibrate later uses that range's offset and gain.
    int32_t range = RangeIndexForExcitation(std::abs(e.millivolts));
    e.calibrationRange = static_cast<uint8_t>(range);
    MeasurementOptions options = plain;
    options.reverseExcitation = e.reverseExcitation != 0;
    ExcitationSpec excitation{DacCodeForMillivolts(static_cast<float>(e.millivolts)), 0,
                              kExcitationWithReversal};
    auto ticks = static_cast<int32_t>(e.integrationTicks);
    EmitTimedMeasurement(1, range, ticks, kCalReferenceChannel, 0, ranges[range].settleTicks, &excitation,
                         &options);
    // An entry with reverse excitation takes two readings, otherwise one.
    total += (e.reverseExcitation != 0 ? 2 : 1) * WordsPerReading(ticks);
    r->valueCount += 1;
  }
  // Words are reserved in every form; in the start-up form the same total sizes the record's own
  // buffer.
  AddResultWords(total);
  if (form == Form::kStartup) gOpenScanCount -= 1;

  if (form == Form::kStatement) {
    // When the context check fails, kStopPass2 is returned in place of the record address.
    if (CheckPipeLineContext("Calibrate") != 0) return kStopPass2;
    r->destination = GetParamReps(&r->destinationCode, header[1], r->valueCount + gExcitationCalCount);
    // The destination is optional, so it is compiled as a value: a LONG, byte or DOUBLE variable comes as
    // its load and a conversion to a FLOAT, whose result is no variable. The code that names the element
    // instead lets the values land in the variable itself, each by its declared type.
    if (r->destination == 0) r->destinationCode = SteppedCode(r->destinationCode);
  }
  if (form == Form::kStartup) {
    // The start-up calibration runs once now, on its own (cleared) result buffer.
    r->ownBuffer = AddrOf(MemAlloc(total * 4));
    // The fast scan is ended before ExecCalibrate runs immediately on the emitted measurements;
    // the start-up form then returns 0 instead of its record.
    EmitEndScan(kEndFastScan, 0);
    ExecCalibrate(AddrOf(r));
    return 0;
  }
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

// Compiles the background chain with sequential mode switched off, and restores the caller's mode
// and current sequence afterwards.
void CompileBackgroundSequence() {
  int32_t savedMode = gSequentialMode;
  gSequentialMode = 0;
  gCurrentSequence = 0;
  gPass1ScanCounts.sequenceScanCounts[0] = 1;

  LoggerAddr sequence = CompileSlowSequence(nullptr);
  LoggerAddr scan = CompileScan(nullptr);
  // The scan record becomes the recorded first record of the background sequence.
  gSequenceFirstRecord[kBackgroundSequence] = scan;
  // The records are linked in this order. Calibrate is included only when the program has no
  // Calibrate statement of its own.
  LoggerAddr chain[] = {sequence,
                        scan,
                        CompileBattery(nullptr),
                        CompilePanelTemp(nullptr),
                        gCalibrateStatementCount == 0 ? CompileCalibrate(nullptr) : 0,
                        CompileNextScan(nullptr)};
  LoggerAddr previous = 0;
  for (LoggerAddr record : chain) {
    // Zero and kStopPass2 entries are skipped, so the chain links each remaining record to the
    // next remaining one.
    if (record == 0 || record == kStopPass2) continue;
    if (previous != 0) HostPtr<RecordHead>(previous)->next = record;
    previous = record;
  }
  gCurrentSequence = 0;
  gSequentialMode = savedMode;
}

// ---- run time ----

namespace {

constexpr double kKelvinOffset = 273.15;
// The four coefficients form a cubic in the natural log of the bridge ratio that gives the inverse
// temperature in kelvin.
constexpr double kThermistorA = 0.0035900476;
constexpr double kThermistorB = 0.00026108371;
constexpr double kThermistorC = 2.6649227e-06;
constexpr double kThermistorD = 8.7754678e-08;

}  // namespace

// Worked example: p/q = 2 gives l = 0, so inverse = A, 1/A ≈ 278.55 K and the result ≈ 5.40 °C.
// When p/q is below 1 the log's argument is negative and the result is NaN.
float PanelTemperature(float p, float q) {
  if (std::isnan(p) || std::isnan(q)) return MissingValue();
  double l = std::log(static_cast<double>(p) / q - 1.0);
  double inverse = kThermistorA + kThermistorB * l + kThermistorC * l * l + kThermistorD * l * l * l;
  return static_cast<float>(1.0 / inverse - kKelvinOffset);
}

LoggerAddr ExecBattery(LoggerAddr record) {
  auto& r = *HostPtr<BatteryRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  // A null result means nothing is converted or stored, and execution simply moves to the next
  // record.
  if (raw == nullptr) return r.next;
  const CalibrationRangeRecord& c = CalibrationRanges()[kRangeIndex5000];
  float reading = RawReading(raw, r.integration, nullptr);
  // Battery volts: the raw reading minus range 5000's offset, times its gain and the record's
  // scale of 0.00402.
  auto volts = static_cast<float>((reading - c.offset) * c.gain * r.scale);
  if (r.hasStatement != 0) {
    StoreMeasuredValue(OperandAt(r.destination, r.destinationCode), 0, volts, record);
  } else {
    // The background form reports into the Status table, with the lithium cell's voltage beside it.
    SetStatusValue("Battery", 0, volts);
    SetStatusValue("LithiumBattery", 0, HwReadBatteryVoltage());
  }
  return r.next;
}

LoggerAddr ExecPanelTemp(LoggerAddr record) {
  auto& r = *HostPtr<PanelTempRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  if (raw == nullptr) return r.next;
  const CalibrationRangeRecord& c = CalibrationRanges()[kRangeIndex1000];
  int32_t step = WordsPerReading(r.integration);
  // Only the offset is removed: a gain common to both readings cancels in the p/q ratio that
  // PanelTemperature uses.
  auto p = static_cast<float>(RawReading(raw, r.integration, nullptr) - c.offset);
  auto q = static_cast<float>(RawReading(raw + step, r.integration, nullptr) - c.offset);
  float t = PanelTemperature(p, q);
  if (r.hasStatement != 0) {
    StoreMeasuredValue(OperandAt(r.destination, r.destinationCode), 0, t, record);
  } else if (!std::isnan(t)) {
    // The background form keeps the last valid temperature, in the Status table and for the calibration.
    gLastPanelTemperature = t;
    SetStatusValue("PanelTemp", 0, t);
  }
  return r.next;
}

namespace {

// The integration of each of Calibrate's readings in the order they lie: each used range's offset
// reading (when it has one) and four readings over its own integration, then each excitation entry's
// one or two readings over the entry's.
std::vector<int32_t> CalibrateReadingTicks() {
  // Rebuilds each reading's integration in the compile layout: 5 entries for a range with an
  // offset reading, 4 for one without, then 1 or 2 per excitation entry.
  std::vector<int32_t> ticks;
  const CalibrationRangeRecord* ranges = CalibrationRanges();
  for (int32_t range = 0; range < kCalibrationRangeCount; ++range) {
    const CalibrationRangeRecord& c = ranges[range];
    if (c.flags == 0) continue;
    bool hasOffset = (c.flags & (kCalSingleEndedOffset | kCalDifferentialOffset)) != 0;
    ticks.insert(ticks.end(), hasOffset ? 5 : 4, std::min<int32_t>(c.integrationTicks, kMaxCalibrationIntegration));
  }
  const ExcitationCalEntry* entries = ExcitationCalList();
  for (int32_t i = 0; i < gExcitationCalCount && entries != nullptr; ++i)
    ticks.insert(ticks.end(), entries[i].reverseExcitation != 0 ? 2 : 1, static_cast<int32_t>(entries[i].integrationTicks));
  return ticks;
}

}  // namespace

LoggerAddr ExecCalibrate(LoggerAddr record) {
  auto& r = *HostPtr<CalibrateRecord>(record);
  const std::vector<int32_t> readings = CalibrateReadingTicks();
  const uint32_t* raw =
      MeasuredRawResults(r.line, 0, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence, readings);
  if (raw == nullptr) return r.next;
  CalibrationRangeRecord* ranges = CalibrationRanges();
  // The values go by the destination's declared type and never past its end; a constant's slot or an
  // expression's result is no variable and takes none (the start-up and background forms have none).
  const ValueRun destination =
      ParamValueRun(OperandAt(r.destination, r.destinationCode, r.valueCount), 0, &r.warned);
  int32_t value = 0;
  // Each store takes the next value index, so the destination holds two values per range in range
  // order, then one per excitation entry.
  auto store = [&](float v) { StoreRunValue(destination, value++, v); };
  int32_t invalidReadings = 0;
  for (int32_t range = 0; range < kCalibrationRangeCount; ++range) {
    CalibrationRangeRecord& c = ranges[range];
    // An unused range still stores two missing values, so later ranges and the excitation values
    // keep fixed positions.
    if (c.flags == 0) {
      store(MissingValue());
      store(MissingValue());
      continue;
    }
    int32_t ticks = std::min<int32_t>(c.integrationTicks, kMaxCalibrationIntegration);
    int32_t step = WordsPerReading(ticks);
    bool hasOffset = (c.flags & (kCalSingleEndedOffset | kCalDifferentialOffset)) != 0;
    float offsetReading = MissingValue();
    if (hasOffset) {
      offsetReading = RawReading(raw, ticks, nullptr);
      raw += step;
    }
    float g[4];
    for (float& reading : g) {
      reading = RawReading(raw, ticks, nullptr);
      raw += step;
    }
    // Combines the four reversed readings as g0 − g1 − g2 + g3.
    float difference = (g[0] - g[1]) - g[2] + g[3];
    int32_t invalid = (hasOffset && std::isnan(offsetReading) ? 1 : 0) +
                      static_cast<int32_t>(std::count_if(g, g + 4, [](float v) { return std::isnan(v); }));
    // Invalid readings count in the status field ErrorCalib; the range keeps its calibration.
    if (invalid == 0) {
      // Background example: an old offset of 8388700 and a reading of 8388600 give 0.2 × 8388600 +
      // 0.8 × 8388700 = 8388680.
      if (hasOffset) c.offset = r.newWeight * offsetReading + r.oldWeight * c.offset;
      // The reference is base plus slope times the last background panel temperature plus offset.
      float reference = c.referenceBase + c.referenceSlope * gLastPanelTemperature + c.referenceOffset;
      // The new gain term is 2 × reference / difference; with reference 2500 and difference 5000
      // it is 1.0, and the background weights blend it 0.2 against the old gain's 0.8.
      c.gain = r.oldWeight * c.gain + r.newWeight * 2.0f * (reference / difference);
      SetStatusValue("CalOffset", range, static_cast<int32_t>(c.offset - kOffsetCentre));
      SetStatusValue("CalGain", range, c.gain);
    }
    invalidReadings += invalid;
    // The range's current offset is stored even when its readings were invalid, so the kept
    // calibration is the value reported.
    float offsetCounts = hasOffset ? static_cast<float>(c.offset - kOffsetCentre) : MissingValue();
    store(offsetCounts);
    store(c.gain);
  }
  // ErrorCalib is increased only when the field exists and at least one reading was invalid.
  if (LoggerAddr errors = StatusFieldAddress("ErrorCalib", 0, 4); errors != 0 && invalidReadings != 0)
    StoreAt<int32_t>(HostPtr(errors), LoadAt<int32_t>(HostPtr(errors)) + invalidReadings);
  const ExcitationCalEntry* entries = ExcitationCalList();
  for (int32_t i = 0; i < gExcitationCalCount && entries != nullptr; ++i) {
    const ExcitationCalEntry& e = entries[i];
    int32_t step = WordsPerReading(static_cast<int32_t>(e.integrationTicks));
    // The modulo keeps the stored range index inside the calibration table.
    const CalibrationRangeRecord& c = ranges[e.calibrationRange % kCalibrationRangeCount];
    float reading = RawReading(raw, static_cast<int32_t>(e.integrationTicks), nullptr);
    raw += step;
    // A reversed entry subtracts its second reading, and the difference of the pair is used
    // without the range offset; a single reading has the offset subtracted instead.
    if (e.reverseExcitation != 0) {
      reading -= RawReading(raw, static_cast<int32_t>(e.integrationTicks), nullptr);
      raw += step;
    } else {
      reading = static_cast<float>(reading - c.offset);
    }
    float v = reading * c.gain;
    // What a measurement multiplies its counts by: an autoranged one brings the gain of each reading's
    // own range, so its slot holds 1 / v; one on a fixed range takes that range's gain over v whole.
    float slotValue = e.rangeIndex == kRangeIndexAuto
                          ? 1.0f / v
                          : ranges[e.rangeIndex % kCalibrationRangeCount].gain / v;
    // When the results table exists, each entry's slot lies at a 4-byte stride by its index in the
    // excitation list.
    if (gExcitationCalResults != 0)
      StoreAt<float>(HostPtr(gExcitationCalResults + static_cast<uint32_t>(i) * 4u), slotValue);
    store(v);
  }
  return r.next;
}
