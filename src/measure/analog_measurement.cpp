#include "measure/analog_measurement.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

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
#include "measure/analog_ranges.h"
#include "measure/thermocouple_tables.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"
#include "program/task_memory.h"
#include "statements/instruction_index.h"

namespace {

constexpr int32_t kMaxSameChannelReps = 65535;
constexpr int32_t kOpenCheckSettleMicroseconds = 50;
constexpr uint32_t kThreeWireSecondChannel = 0x1000000;
constexpr uint32_t kBridgeDualRange = 0x4000000;
constexpr float kFullBridgeScale = 1000.0f;
constexpr int kTcFrontWords = 2;  // type and reference temperature
constexpr int kTcMovedWords = 5;

// Instruction indexes of the variants whose records differ.

// Parameter positions of one variant, counted from 1 (0: the variant has no such parameter).
struct Layout {
  int reps = 2, range = 3, secondRange = 0, channel = 4;
  int excitationOutput = 0;  // then measurements per excitation, mV, reverse excitation
  int offsetMeasurement = 0, reverseDifferential = 0;
  int settle = 0, fnotch = 0, multiplier = 0, offset = 0;
};

Layout LayoutOf(int32_t excitationMode, int32_t singleEnded) {
  Layout l;
  int p = 4;
  if (excitationMode == 2 && singleEnded == 0) {
    l.secondRange = 4;
    l.channel = 5;
    p = 5;
  }
  if (excitationMode != 0) {
    l.excitationOutput = p + 1;
    p += 4;
  }
  if (singleEnded != 0 && excitationMode == 0) l.offsetMeasurement = ++p;
  if (singleEnded == 0) l.reverseDifferential = ++p;
  l.settle = ++p;
  l.fnotch = ++p;
  l.multiplier = ++p;
  l.offset = ++p;
  return l;
}


// Raw words of one record: per repetition one reading, or two for two channels per excitation, each
// doubled by a reversal; one more for the offset measurement; two words per reading above 65 ticks.
int32_t RawWordCount(int32_t reps, int32_t excitationMode, bool reverseDifferential, bool reverseExcitation,
                     bool offsetMeasurement, int32_t integration) {
  int64_t n = reps;
  if (excitationMode == 2) n *= 2;
  if (reverseDifferential) n *= 2;
  if (reverseExcitation) n *= 2;
  if (offsetMeasurement) n += 1;
  n *= WordsPerReading(integration);
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

// What one statement asks of the measurement, read and checked step by step.
struct LocalAnalogSpec {
  int32_t excitationMode;
  int32_t singleEnded;
  bool threeWire;
  int32_t reps;
  int32_t range, firstRange;  // the two ranges of a two-channel bridge; otherwise the same
  uint8_t openFlags;          // open-input checks, one bit per range
  int32_t channel;
  ExcitationSpec excitation;
  int32_t measPerExcitation;  // 0 without excitation
  int32_t vxIndex;
  bool reverseExcitation;
  bool offsetMeasurement;
  bool reverseDifferential;
};

// The input range and, for a two-channel bridge, the second one; each with its open-input check.
void ReadInputRanges(const uint32_t* header, const Layout& l, LocalAnalogSpec& s) {
  uint8_t open = 0;
  s.range = DecodeRangeCode(Param(header, l.range), &open);
  s.firstRange = s.range;
  s.openFlags = open;
  if (l.secondRange != 0) {
    s.openFlags = static_cast<uint8_t>(open << 1);
    s.range = DecodeRangeCode(Param(header, l.secondRange), &open);
    s.openFlags |= open;
  }
}

// The excitation output, measurements per excitation, millivolts and reversal, from parameter `p` on.
void ReadExcitation(const uint32_t* header, int p, int32_t channelParam, const char* name, LocalAnalogSpec& s) {
  s.vxIndex = CheckVxChannel(Param(header, p), name);
  s.measPerExcitation = Param(header, p + 1);
  if (s.measPerExcitation < 1) {
    ReportError("Invalid measurements per excitation %d", static_cast<int>(s.measPerExcitation));
    s.measPerExcitation = 1;
  }
  int32_t millivolts = Param(header, p + 2);
  int64_t magnitude = std::llabs(int64_t{millivolts});
  if (magnitude > kMaxExcitationMillivolts)
    ReportError("Excitation exceeds %d.", static_cast<int>(kMaxExcitationMillivolts));
  else if (magnitude < kMinExcitationMillivolts)
    ReportError("Minimum Excitation is %dmV.", static_cast<int>(kMinExcitationMillivolts));
  if (channelParam < 0 && s.measPerExcitation != s.reps)
    ReportError("When channel < 0, measurements per excitation must equal reps.");
  s.reverseExcitation = Param(header, p + 3) != 0;
  s.excitation = ExcitationSpec{DacCodeForMillivolts(static_cast<float>(millivolts)),
                                static_cast<uint8_t>(s.vxIndex), 1};
}

// The task code of the measurement: one timed measurement of all the reps, or one per group of
// measurements per excitation, each group on the next channels and the next excitation output.
void EmitLocalMeasurements(const LocalAnalogSpec& s, int32_t integration, int32_t firstIndex) {
  MeasurementOptions options{};
  if (s.excitationMode == 2)
    options.flags =
        static_cast<uint32_t>(s.firstRange & 0xFF) + (s.threeWire ? kThreeWireSecondChannel : kBridgeDualRange);
  options.option = s.openFlags;
  options.accountTime = 1;
  options.reverseInput = s.reverseDifferential;
  options.reverseExcitation = s.reverseExcitation;
  options.referenceFirst = s.offsetMeasurement;

  ExcitationSpec excitation = s.excitation;
  const int32_t reps = s.reps;
  const int32_t measPerExcitation = s.measPerExcitation;
  if (measPerExcitation == 0 || measPerExcitation == reps) {
    EmitTimedMeasurement(s.channel < 0 ? -reps : reps, s.range, integration, firstIndex, s.singleEnded,
                         gSettleTicks, &excitation, &options);
    return;
  }
  // Counted in 64 bits: Reps and MeasPEx may both be near 2^31; the channel word wraps as a 32-bit
  // register does.
  int64_t channelStep =
      int64_t{measPerExcitation} * (s.excitationMode == 2 ? 2 : 1) * (s.singleEnded != 0 ? 1 : 2);
  int64_t groups = (int64_t{reps} + measPerExcitation - 1) / measPerExcitation;
  int64_t groupIndex = firstIndex;
  for (int64_t g = 0; g < groups && !TaskMemoryGivenUp(); ++g) {
    int64_t groupReps = g + 1 < groups ? measPerExcitation : reps - measPerExcitation * (groups - 1);
    EmitTimedMeasurement(static_cast<int32_t>(groupReps), s.range, integration,
                         static_cast<int32_t>(static_cast<uint32_t>(groupIndex)), s.singleEnded, gSettleTicks,
                         &excitation, &options);
    groupIndex += channelStep;
    excitation.output = static_cast<uint8_t>(excitation.output + 1);
  }
}

// How the executor turns readings into the result: the full bridges give mV/V x 1000, a reversed
// differential reading without a second channel is halved, and a reading without its own offset takes
// the range's offset.
void SetResultScale(LocalAnalogRecord* r, int index, const LocalAnalogSpec& s) {
  float scale = index == instr::kBrFull || index == instr::kBrFull6W ? kFullBridgeScale : 1.0f;
  if (s.singleEnded != 0 && !s.offsetMeasurement) r->offsetSource = kOffsetSourceSingleEnded;
  if (s.singleEnded == 0 && !s.reverseDifferential) {
    r->singleReading = 1;
    r->offsetSource = kOffsetSourceDifferential;
  } else if (s.singleEnded == 0 && s.excitationMode != 2) {
    scale *= 0.5f;
  }
  r->resultScale = scale;
}

}  // namespace

LoggerAddr CompileLocalAnalogMeasurement(uint32_t* header, int32_t excitationMode, int32_t singleEnded,
                                         LoggerAddr thermocouple) {
  int index = HeaderIndex(*header);
  const char* name = InstructionTable[index].name;
  Layout l = LayoutOf(excitationMode, singleEnded);
  LocalAnalogSpec s{};
  s.excitationMode = excitationMode;
  s.singleEnded = singleEnded;
  s.threeWire = index == instr::kBrHalf3W;

  auto* r = NewRecord<LocalAnalogRecord>(kExecutorLocalAnalog);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->thermocouple = thermocouple;
  r->singleEnded = static_cast<uint8_t>(singleEnded != 0);
  CheckPipeLineContext(name);

  s.reps = CheckReps(Param(header, l.reps));
  r->reps = s.reps;
  r->destination = GetParamReps(&r->destinationCode, header[1], s.reps);
  ReadInputRanges(header, l, s);
  int32_t channelParam = Param(header, l.channel);
  s.channel = CheckAnalogChannel(channelParam, singleEnded, name, 1);
  if (excitationMode != 0) ReadExcitation(header, l.excitationOutput, channelParam, name, s);
  s.offsetMeasurement = l.offsetMeasurement != 0 && Param(header, l.offsetMeasurement) != 0;
  s.reverseDifferential = l.reverseDifferential != 0 && Param(header, l.reverseDifferential) != 0;

  r->autorange = s.range == kRangeIndexAuto;
  r->autorangeOther =
      excitationMode == 2 && (s.firstRange == kRangeIndexAuto || (s.threeWire && r->autorange));

  float fnotch = BitsToFloat(header[l.fnotch]);
  r->integration = FnotchToIntegrationTicks(fnotch);
  gSettleTicks = MicrosecondsToSettleTicks(CheckSettlingTime(Param(header, l.settle)));

  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[l.multiplier], &several, s.reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[l.offset], &several, s.reps);
  r->offsetPerRep = static_cast<uint8_t>(several);

  if (s.offsetMeasurement && r->autorange) ReportError("Cannot Autorange with MeasOffset.");

  // The four- and six-wire bridges measure their excitation themselves and calibrate nothing.
  if (excitationMode != 0 && !(excitationMode == 2 && singleEnded == 0))
    r->excitationResult = NextExcitationResultSlot();
  r->resultOffset = gResultWordCount;
  r->resultPointer = ResultBufferSlot(gCurrentSequence);

  int32_t firstIndex = std::abs(s.channel) - 1;
  if (s.channel > 0) {
    CheckChannelRange(s.reps, s.vxIndex, firstIndex, excitationMode, s.measPerExcitation, singleEnded, name);
  } else if (s.channel < 0 && s.reps > kMaxSameChannelReps) {
    ReportError("Too many reps on same channel, max = 65535.");
  }
  if (s.openFlags != 0) gSettleTicks += MicrosecondsToSettleTicks(kOpenCheckSettleMicroseconds);

  EmitLocalMeasurements(s, r->integration, firstIndex);
  SetResultScale(r, index, s);
  AddResultWords(RawWordCount(s.reps, excitationMode, singleEnded == 0 && s.reverseDifferential,
                              s.reverseExcitation, s.offsetMeasurement, r->integration));

  r->range = s.range % 3;
  r->firstRange = s.firstRange % 3;
  r->offsetMeasurement = s.offsetMeasurement;
  r->threeWire = s.threeWire;
  r->excitationMode = static_cast<uint8_t>(excitationMode);
  r->reverseExcitation = s.reverseExcitation;
  if (r->reverseExcitation && r->singleReading) r->reverseExcitation = r->singleReading = 0;
  r->sequence = gCurrentSequence;
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

LoggerAddr CompileThermocouple(uint32_t* header, int32_t singleEnded) {
  auto* block = static_cast<ThermocoupleBlock*>(MemAlloc(sizeof(ThermocoupleBlock)));
  block->type = static_cast<int32_t>(header[5]);
  int32_t several = 0;
  block->referenceAddress = GetParamCheckReps(&block->referenceCode, header[6], &several, Param(header, 2));
  block->referencePerRepetition = static_cast<uint8_t>(several);
  std::memmove(header + 5, header + 5 + kTcFrontWords, kTcMovedWords * sizeof(uint32_t));
  return CompileLocalAnalogMeasurement(header, 0, singleEnded, AddrOf(block));
}

LoggerAddr CompileVoltSe(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 0, 1, 0); }
LoggerAddr CompileVoltDiff(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 0, 0, 0); }
LoggerAddr CompileBrHalf(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 1, 1, 0); }
LoggerAddr CompileBrHalf3W(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 2, 1, 0); }
LoggerAddr CompileBrHalf4W(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 2, 0, 0); }
LoggerAddr CompileBrFull(uint32_t* header) { return CompileLocalAnalogMeasurement(header, 1, 0, 0); }
LoggerAddr CompileTCSe(uint32_t* header) { return CompileThermocouple(header, 1); }
LoggerAddr CompileTCDiff(uint32_t* header) { return CompileThermocouple(header, 0); }

// ---- run time ----

namespace {

constexpr int32_t kMeasurementPriority = 219;
constexpr int32_t kIdlePriority = 200;
constexpr int32_t kMeasurementSemaphore = 24;
constexpr int32_t kMeasurementEvent = 35;
constexpr int32_t kMeasurementTimeout = 1800000;
constexpr int32_t kTimedOut = -20;
constexpr double kMinValidAverage = 78393.0;
constexpr double kMaxValidAverage = 16697576.0;
constexpr uint32_t kSumMask = 0x3FFFFFFF;

}  // namespace

float MissingValue() { return BitsToFloat(kNanBits); }

MeasuredOperand PlaceOperand(LoggerAddr address, LoggerAddr code, bool perRep, int32_t reps, float fallback) {
  LoggerAddr at = OperandAt(address, code, perRep ? reps : 0);
  return {at, perRep, address == 0 && code != 0 ? MissingValue() : fallback, ParamValueRun(at, 0, nullptr)};
}

// A FLOAT operand or destination may name a variable or structure member declared otherwise (a UINT2 or
// FP2 member, a UINT1 variable): its values are read and stored by the declared type, never reaching
// past it into the next member.
float MeasuredOperand::Value(int32_t rep) const {
  if (at == 0) return unplaced;
  int32_t index = perRep ? rep : 0;
  if (!run.variable) return LoadAt<float>(HostPtr(at + static_cast<uint32_t>(index) * 4u));
  return static_cast<float>(ReadRunValue(run, index));
}

// A destination that is no variable (a table field named through its table, Public.B(1) or T.X(K), gives
// the copy of its values that the read made) takes nothing: the store is dropped with the once-only
// warning, never written past the copy.
void StoreMeasuredValue(LoggerAddr at, int32_t index, float value, LoggerAddr record) {
  if (at == 0) return;
  StoreRunValue(ParamValueRun(at, 0, RecordWarnedFlag(record)), index, value);
}

const uint32_t* MeasuredRawResults(uint32_t line, int32_t integration, LoggerAddr firstTaskWord,
                                   LoggerAddr resultPointer, uint32_t resultOffset, int32_t sequence,
                                   std::span<const int32_t> readings) {
  if (gSequentialMode != 0 && firstTaskWord != 0) RunOwnTaskProgram(firstTaskWord, resultPointer, sequence);
  // A host that stands in for the converter gives the results it holds for the statement's line.
  if (readings.empty()) readings = std::span<const int32_t>(&integration, 1);
  if (const uint32_t* bench = HostRawResults(line, readings.data(), readings.size())) return bench;
  LoggerAddr base = resultPointer != 0 ? LoadAt<LoggerAddr>(HostPtr(resultPointer)) : 0;
  return base != 0 ? HostPtr<uint32_t>(base + resultOffset * 4u) : nullptr;
}

float RawReading(const uint32_t* raw, int32_t integration, int32_t* range) {
  uint32_t low = LoadAt<uint32_t>(raw);
  if (range != nullptr) *range = static_cast<int32_t>(((low >> 30) ^ 3u) & 3u);
  double sum = static_cast<double>(low & kSumMask);
  if (integration > 65) sum += static_cast<double>(LoadAt<uint32_t>(raw + 1)) * 1073741824.0;
  double average = sum / static_cast<double>(integration > 0 ? integration : 1);
  if (average < kMinValidAverage || average > kMaxValidAverage) return MissingValue();
  return static_cast<float>(average);
}

void RunOwnTaskProgram(LoggerAddr firstTaskWord, LoggerAddr resultPointer, int32_t sequence) {
  (void)firstTaskWord;
  (void)resultPointer;
  OsSetTaskPriority(0, kMeasurementPriority - sequence);
  OsTakeSemaphore(kMeasurementSemaphore, 0);
  bool powered = (HwStatusRegister() & (1u << sequence)) != 0;
  if (!powered) HwAnalogPower(1, sequence);
  OsClearEvent(kMeasurementEvent);
  HwStartMeasurement();
  if (OsWaitEvent(kMeasurementEvent, kMeasurementTimeout) == kTimedOut) HwAbortMeasurement();
  if (!powered) HwAnalogPowerOff(0, sequence);
  OsSetTaskPriority(0, kIdlePriority);
}

LoggerAddr ExecLocalAnalogMeasurement(LoggerAddr record) {
  auto& r = *HostPtr<LocalAnalogRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  if (raw == nullptr) return r.next;
  int32_t step = WordsPerReading(r.integration);
  const CalibrationRangeRecord* ranges = CalibrationRanges();

  double offset = 0;
  if (r.offsetMeasurement != 0) {
    offset = RawReading(raw, r.integration, nullptr);
    raw += step;
  }
  int32_t readings =
      (r.singleEnded != 0 || r.singleReading != 0 ? 1 : 2) * (r.reverseExcitation != 0 ? 2 : 1);
  int32_t channelsPerRep = r.excitationMode == 2 ? 2 : 1;
  // One value of `readings` readings; its range (the first reading's, when `autoranged`) into `range`.
  auto readValue = [&](int32_t defaultRange, bool autoranged, int32_t* range) {
    float v[4];
    *range = defaultRange;
    for (int32_t i = 0; i < readings; ++i) {
      int32_t autoRange = defaultRange;
      v[i] = RawReading(raw, r.integration, &autoRange);
      if (i == 0 && autoranged) *range = autoRange % 3;
      raw += step;
    }
    if (readings == 1) {
      double subtract = r.offsetMeasurement != 0 ? offset : r.offsetSource != 0 ? ranges[*range].offset : 0.0;
      return static_cast<float>(v[0] - subtract);
    }
    if (readings == 2) return v[0] - v[1];
    return (v[0] - v[1]) - v[2] + v[3];
  };

  bool bridge46 = r.excitationMode == 2 && r.threeWire == 0;
  float slot = r.excitationResult != 0 ? LoadAt<float>(HostPtr(r.excitationResult)) : 0.0f;
  const int32_t reps = std::abs(r.reps);
  LoggerAddr destination = OperandAt(r.destination, r.destinationCode, reps);
  const MeasuredScaling scaling = PlaceScaling(r, reps);
  const auto* tc = HostPtr<ThermocoupleBlock>(r.thermocouple);
  MeasuredOperand reference{};
  if (tc != nullptr)
    reference = PlaceOperand(tc->referenceAddress, tc->referenceCode, tc->referencePerRepetition != 0, reps,
                             MissingValue());
  for (int32_t rep = 0; rep < reps; ++rep) {
    // A two-channel bridge reads its first channel on the first range, which autoranges on its own.
    float v1 = 0;
    int32_t firstRange = r.firstRange;
    if (channelsPerRep == 2) v1 = readValue(r.firstRange, r.autorangeOther != 0, &firstRange);
    int32_t range = r.range;
    float v = readValue(r.range, r.autorange != 0, &range);
    // The factors of V and of the first value V1.
    float f = r.resultScale;
    float f1 = r.resultScale;
    if (r.excitationResult == 0) {
      f *= ranges[range].gain;
      if (bridge46) f /= ranges[firstRange].gain;
    } else {
      // Under autorange each reading converts with the gain of the range its own word names.
      f *= slot;
      f1 *= slot;
      if (r.autorange != 0) f *= ranges[range].gain;
      if (r.autorangeOther != 0) f1 *= ranges[firstRange].gain;
    }
    float m = scaling.multiplier.Value(rep);
    float o = scaling.offset.Value(rep);
    float value;
    if (bridge46) {
      value = v * f * m / v1 + o;
    } else if (r.threeWire != 0) {
      float w = v1 * f1 * m;
      value = ((2.0f * v * f * m - w) / (m - w)) * m + o;
    } else if (tc != nullptr) {
      float junction = TcTempToMillivolts(tc->type, reference.Value(rep));
      value = TcMillivoltsToTemp(tc->type, v * f + junction) * m + o;
    } else {
      value = v * f * m + o;
    }
    StoreMeasuredValue(destination, rep, value, record);
  }
  return r.next;
}
