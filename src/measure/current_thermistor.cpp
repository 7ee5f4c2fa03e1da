/*
 * Compiles and runs three measurement statements: a current on input RG1 or RG2, thermistor probes
 * read with reverse excitation, and a thermocouple conversion of values the program already holds.
 * Each Compile function checks the parameters, fills a record from NewRecord, schedules the
 * readings with EmitTimedMeasurement and reserves their result words with AddResultWords. The
 * matching Exec function later fetches those raw words through MeasuredRawResults, using the
 * result offset and pointer saved at compile time, and stores one scaled value per repetition. In
 * sequential mode each compile records the task word and closes the sequence with EmitEndScan.
 * TCCalc schedules no readings and only converts operands.
 */
#include "measure/current_thermistor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/current_thermistor.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "measure/analog_checks.h"
#include "measure/analog_ranges.h"
#include "measure/status_fields.h"
#include "measure/thermocouple_tables.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"
#include "statements/instruction_index.h"

namespace {

// Channel codes accepted by CurrentSe. A negative code keeps every repetition on one input, and
// subtracting kRG1 from the magnitude turns it into 0 or 1.
constexpr int32_t kRG1 = 401;
constexpr int32_t kRG2 = 402;
constexpr int32_t kRG1Channel = 16;  // internal channels of the current inputs
constexpr int32_t kRG2Channel = 18;
// CalCurrent has two fields, so the run time caps its stepping at field kCalCurrentFields - 1.
constexpr int32_t kCalCurrentFields = 2;
// Checked only when the channel code is negative.
constexpr int32_t kMaxSameChannelReps = 65535;
// TCCalc accepts thermocouple types 0 to kTypes - 1.
constexpr int32_t kTypes = 8;


// Probe variants by instruction: letter, measurement range, excitation in mV.
struct ProbeVariant {
  uint8_t letter;
  int32_t range;
  int32_t excitation;
};
// Indexed by the instruction's offset from Therm41, so Therm41, Therm42 and Therm43 get 'k', 'l'
// and 'm'. Any other index falls back to the first entry.
constexpr ProbeVariant kProbes[] = {
    {'k', kRangeIndex200, 2500}, {'l', kRangeIndex200, 2500}, {'m', kRangeIndex5000, 1000}};

}  // namespace

// CurrentSe (destination, reps, range, channel RG1/RG2, offset measurement, settling, fnotch, multiplier,
// offset).
LoggerAddr CompileCurrentSe(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  // A statement not allowed in the current pipeline context stops pass 2 before any record is
  // allocated.
  if (CheckPipeLineContext(name) != 0) return kStopPass2;
  auto* r = NewRecord<CurrentRecord>(kExecutorCurrentSe);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);

  int32_t reps = CheckReps(Param(header, 2));
  r->reps = reps;
  r->destination = GetParamReps(&r->destinationCode, header[1], reps);

  uint8_t open = 0;
  int32_t range = DecodeRangeCode(Param(header, 3), &open);
  // An open-detect range is reported and replaced by the 5000 range, so compilation goes on with a
  // usable range.
  if (open != 0) {
    ReportError("Open detect range invalid in %s.", name);
    range = kRangeIndex5000;
  }
  // With autorange the run time learns the range of each reading from RawReading.
  r->autorange = range == kRangeIndexAuto;

  int32_t channel = Param(header, 4);
  // The magnitude is taken in 64 bits so the absolute value of the most negative int32 cannot
  // overflow. Example: channel -402 gives magnitude 402, input 1 and same-channel mode.
  int64_t magnitude = std::llabs(int64_t{channel});
  if (magnitude != kRG1 && magnitude != kRG2) {
    ReportError("Invalid channel %d, must be RG1 or RG2.", static_cast<int>(channel));
    magnitude = kRG1;
  }
  if (channel < 0) {
    r->sameChannel = 1;
    if (reps > kMaxSameChannelReps) ReportError("Too many reps on same channel, max = 65535.");
  }
  int32_t input = static_cast<int32_t>(magnitude - kRG1);  // 0 RG1, 1 RG2
  // Address of CalCurrent(input). The run time reads the current's calibration factor there and
  // may step on to later fields.
  r->calCurrent = StatusFieldAddress("CalCurrent", input, 4);

  bool offsetMeasurement = Param(header, 5) != 0;
  r->offsetMeasurement = offsetMeasurement;
  r->integration = FnotchToIntegrationTicks(BitsToFloat(header[7]));
  gSettleTicks = MicrosecondsToSettleTicks(CheckSettlingTime(Param(header, 6)));

  int32_t several = 0;
  // `several` is set when the operand gives one value per repetition. It is reused for the offset,
  // so it is copied out after each call.
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[8], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[9], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);

  // The results start at the current word count. This must be saved before AddResultWords, or Exec
  // could not find them.
  r->resultOffset = gResultWordCount;
  r->resultPointer = ResultBufferSlot(gCurrentSequence);

  MeasurementOptions options{};
  options.accountTime = 1;
  options.referenceFirst = offsetMeasurement;
  // The repetition count is passed negated when the channel code was negative.
  EmitTimedMeasurement(channel < 0 ? -reps : reps, range, r->integration,
                       input == 0 ? kRG1Channel : kRG2Channel, 0, gSettleTicks, nullptr, &options);
  // The offset reading, when enabled, is one extra reading ahead of the repetitions. Example: 3
  // reps with 2 words per reading reserve (3 + 1) * 2 = 8 words.
  int64_t words = (int64_t{reps} + (offsetMeasurement ? 1 : 0)) * WordsPerReading(r->integration);
  AddResultWords(static_cast<int32_t>(static_cast<uint32_t>(words)));

  // The stored range is folded to 0..2, the index into CalibrationRanges.
  r->range = range % 3;
  r->sequence = gCurrentSequence;
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

// Therm41, Therm42, Therm43 (destination, reps, single-ended channel, excitation output, settling,
// fnotch, multiplier, offset).
LoggerAddr CompileTherm41(uint32_t* header) {
  int index = HeaderIndex(*header);
  const char* name = InstructionTable[index].name;
  const ProbeVariant& probe =
      kProbes[index >= instr::kTherm41 && index <= instr::kTherm43 ? index - instr::kTherm41 : 0];

  int32_t channel = CheckAnalogChannel(Param(header, 3), 1, name, 1);
  int32_t vxIndex = CheckVxChannel(Param(header, 4), name);
  CheckPipeLineContext(name);
  auto* r = NewRecord<ThermistorRecord>(kExecutorThermistor);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->probe = probe.letter;
  r->range = probe.range;

  // The record holds the repetitions in one byte; the checks work on the full value.
  int32_t reps = Param(header, 2);
  r->destination = GetParamReps(&r->destinationCode, header[1], reps);
  reps = CheckReps(reps);
  r->reps = static_cast<uint8_t>(reps);

  r->integration = FnotchToIntegrationTicks(BitsToFloat(header[6]));
  gSettleTicks = MicrosecondsToSettleTicks(CheckSettlingTime(Param(header, 5)));
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[7], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[8], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);

  // Channels are 1-based and the scheduler is 0-based. Channel 3 becomes 2, and a channel of 0 or
  // less becomes 0.
  int32_t firstIndex = channel > 0 ? channel - 1 : 0;
  // Checks that all reps channels from firstIndex, paired with the excitation channel, exist.
  if (reps >= 1) CheckChannelRange(reps, vxIndex, firstIndex, 1, reps, 1, name);
  // The excitation voltage comes from the probe variant, for example 1000 mV for 'm'.
  ExcitationSpec excitation{DacCodeForMillivolts(static_cast<float>(probe.excitation)),
                            static_cast<uint8_t>(vxIndex), 1};
  MeasurementOptions options{};
  options.accountTime = 1;
  // Reverse excitation takes two readings per repetition, so 4 reps at 1 word per reading reserve
  // 2 * 4 * 1 = 8 words.
  options.reverseExcitation = 1;
  r->resultOffset = gResultWordCount;
  r->resultPointer = ResultBufferSlot(gCurrentSequence);
  EmitTimedMeasurement(reps, probe.range, r->integration, firstIndex, 1, gSettleTicks, &excitation, &options);
  AddResultWords(
      static_cast<int32_t>(static_cast<uint32_t>(2 * int64_t{reps} * WordsPerReading(r->integration))));
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  // The calibration range that fits the excitation voltage. At run time its gain is divided by the
  // excitation calibration result.
  r->excitationRange = RangeIndexForExcitation(probe.excitation);
  r->excitationResult = NextExcitationResultSlot();
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// TCCalc (destination, reps, source, type, reference temperature, multiplier, offset).
LoggerAddr CompileTCCalc(uint32_t* header) {
  auto* r = NewRecord<TCCalcRecord>(kExecutorTCCalc);
  int32_t reps = Param(header, 2);
  r->reps = reps;
  r->destination = GetParamReps(&r->destinationCode, header[1], reps);
  int32_t several = 0;
  // The source may be one value for all repetitions or one value per repetition, as `several`
  // reports.
  r->source = GetParamCheckReps(&r->sourceCode, header[3], &several, reps);
  r->sourcePerRep = static_cast<uint8_t>(several);
  int32_t type = Param(header, 4);
  // An invalid type is reported, and compilation continues with the value as given.
  if (type < 0 || type >= kTypes) ReportError("Invalid type %d, must be 0..7.", static_cast<int>(type));
  r->thermocouple.type = type;
  // The reference junction temperature, taken once or per repetition.
  r->thermocouple.referenceAddress = GetParamCheckReps(&r->thermocouple.referenceCode, header[5], &several, reps);
  r->thermocouple.referencePerRepetition = static_cast<uint8_t>(several);
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[6], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[7], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// ---- run time ----

float ThermistorTemperature(uint8_t probe, float x) {
  double l;
  // The 'm' probe takes the log of x - 1. Both branches evaluate 1 / (a + b*L + c*L^2 + d*L^3) and
  // subtract 273.15 to turn kelvin into degrees C.
  if (probe == 'm') {
    l = std::log(static_cast<double>(x) - 1.0);
    return static_cast<float>(
        1.0 / (0.0035900476 + 0.00026108371 * l + 2.6649227e-06 * l * l + 8.7754678e-08 * l * l * l) -
        273.15);
  }
  // For 'k' and 'l' a series value is subtracted and the rest is scaled by 1000. Example: 'l' with
  // x = 42 gives L = ln(1000), about 6.91.
  double series = probe == 'l' ? 41.0 : 250.0;
  l = std::log((static_cast<double>(x) - series) * 1000.0);
  double t = 1.0 / (0.00082711107 + 0.000208802 * l + 0.0 * l * l + 8.0592002e-08 * l * l * l) - 273.15;
  // An x at or below the series value makes the log NaN or -infinity, so the result becomes
  // MissingValue. The 'm' branch returns its result unchecked, which is NaN for x < 1.
  return std::isfinite(t) ? static_cast<float>(t) : MissingValue();
}

LoggerAddr ExecCurrentSe(LoggerAddr record) {
  auto& r = *HostPtr<CurrentRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  // With no results available yet, the record stores nothing and passes control on.
  if (raw == nullptr) return r.next;
  int32_t step = WordsPerReading(r.integration);
  const CalibrationRangeRecord* ranges = CalibrationRanges();
  // The address of the last CalCurrent field, which caps the per-repetition stepping.
  LoggerAddr lastCalCurrent = StatusFieldAddress("CalCurrent", kCalCurrentFields - 1, 4);
  float measuredOffset = 0;
  // The offset reading was scheduled first (referenceFirst), so it is consumed before the
  // repetitions.
  if (r.offsetMeasurement != 0) {
    measuredOffset = RawReading(raw, r.integration, nullptr);
    raw += step;
  }
  const int32_t reps = std::abs(r.reps);
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, reps);
  const MeasuredScaling scaling = PlaceScaling(r, reps);
  for (int32_t rep = 0; rep < reps; ++rep) {
    int32_t range = r.range;
    // With autorange, RawReading writes the range the reading used, and the next step folds it
    // into the calibration table.
    float reading = RawReading(raw, r.integration, r.autorange != 0 ? &range : nullptr);
    raw += step;
    range %= 3;
    // A measured offset replaces the offset from the calibration table.
    double offset = r.offsetMeasurement != 0 ? measuredOffset : ranges[range].offset;
    // The factor of the input the repetition used: it steps from the first input on, or stays on one input
    // for all; it never steps past CalCurrent(2).
    LoggerAddr at = r.calCurrent;
    // Example: from CalCurrent(0), rep 1 reads the field 4 bytes on. Rep 2 would lie 8 bytes on
    // and is clamped to the last field.
    if (at != 0 && r.sameChannel == 0) at = std::min(at + 4u * static_cast<uint32_t>(rep), lastCalCurrent);
    float factor = at != 0 ? LoadAt<float>(HostPtr(at)) : 1.0f;
    float m = scaling.multiplier.Value(rep);
    float o = scaling.offset.Value(rep);
    // value = (reading - offset) * range gain * multiplier * calibration factor + offset operand.
    float value = static_cast<float>(reading - offset) * ranges[range].gain * m * factor + o;
    StoreMeasuredValue(destination, rep, value, record);
  }
  return r.next;
}

LoggerAddr ExecThermistor(LoggerAddr record) {
  auto& r = *HostPtr<ThermistorRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  if (raw == nullptr) return r.next;
  int32_t step = WordsPerReading(r.integration);
  const CalibrationRangeRecord* ranges = CalibrationRanges();
  // The excitation calibration result. It is 0 when the record has no slot.
  float slot = r.excitationResult != 0 ? LoadAt<float>(HostPtr(r.excitationResult)) : 0.0f;
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    // Each repetition has a forward and a reverse reading in consecutive words. Their difference
    // is the bridge output.
    float first = RawReading(raw, r.integration, nullptr);
    float second = RawReading(raw + step, r.integration, nullptr);
    raw += 2 * step;
    // The difference is truncated toward zero before use.
    float d = std::trunc(first - second);
    // X = (excitation gain / excitation result) / (difference * measurement gain), the ratio of
    // excitation to bridge output that ThermistorTemperature expects.
    float x = (ranges[r.excitationRange % 3].gain / slot) / (d * ranges[r.range % 3].gain);
    float t = std::isnan(d) ? MissingValue() : ThermistorTemperature(r.probe, x);
    // A missing temperature is stored without the multiplier and offset.
    StoreMeasuredValue(destination, rep, std::isnan(t) ? t : scaling.Apply(t, rep), record);
  }
  return r.next;
}

LoggerAddr ExecTCCalc(LoggerAddr record) {
  auto& r = *HostPtr<TCCalcRecord>(record);
  const ThermocoupleBlock& tc = r.thermocouple;
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const bool referencePerRep = tc.referencePerRepetition != 0;
  const MeasuredOperand reference =
      PlaceOperand(tc.referenceAddress, tc.referenceCode, referencePerRep, r.reps, MissingValue());
  const MeasuredOperand source =
      PlaceOperand(r.source, r.sourceCode, r.sourcePerRep != 0, r.reps, MissingValue());
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  float junction = 0;
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    // The reference temperature is converted to millivolts once, or again on each repetition when
    // it is per repetition. That junction voltage is added to the source before converting back to
    // degrees.
    if (rep == 0 || referencePerRep) junction = TcTempToMillivolts(tc.type, reference.Value(rep));
    float degrees = TcMillivoltsToTemp(tc.type, source.Value(rep) + junction);
    StoreMeasuredValue(destination, rep, scaling.Apply(degrees, rep), record);
  }
  return r.next;
}
