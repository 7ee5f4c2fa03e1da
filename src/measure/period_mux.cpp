/*
 * Compiles and runs PeriodAvg, WR830 and MX32T. Each compile handler checks its parameters and
 * builds a record holding the destination, multiplier and offset operands. It then reserves result
 * words, emits the task code that drives the hardware, and charges scan time or slow-scan time
 * slots. At run time the executor finds the raw results for the record, or counts a host supplies
 * for the statement's line. It converts each repetition, applies the per-rep scaling and stores
 * the value, or the missing value when a count is out of range. The period instructions use two
 * 2-byte result words per rep; MX32T uses full readings and can first measure the multiplexer's
 * reference to derive a reference temperature.
 */
#include "measure/period_mux.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "statements/executors.h"
#include "statements/handlers/period_mux.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "measure/analog_checks.h"
#include "measure/analog_measurement.h"
#include "measure/analog_ranges.h"
#include "measure/terminal_usage.h"
#include "measure/thermocouple_tables.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"

namespace {

// Only this upper bound is checked for cycles.
constexpr int32_t kMaxCycles = 65534;
constexpr int32_t kMaxTimeoutMs = 1000;
// The threshold offset must lie in -2500..2500 mV.
constexpr int32_t kMaxVoffset = 2500;
constexpr int32_t kVoffsetBias = 22;       // mV added to the threshold offset
constexpr int32_t kThresholdOutput = 131;  // Set Excitation flags of the threshold DAC
// Set in the analog input word alongside the gain code, selecting the period input.
constexpr uint32_t kPeriodInput = 0x80000000u;
// WR830 uses these fixed cycles and this fixed timeout instead of taking them as parameters.
constexpr int32_t kWR830Cycles = 10;
constexpr int32_t kWR830Timeout = 2049;
// WR830's enable ports run from the first port over one port per group, and must end within these
// 8.
constexpr int32_t kTerminals = 8;
constexpr int32_t kMaxMuxFirstChannel = 25;
// The reference excitation in mV; the record keeps it, doubled when reversed, as the value the
// measured excitation must match within 10 mV.
constexpr int32_t kMuxReferenceMillivolts = 2200;
constexpr int32_t kMuxClockDelay = 23;
// Caps how many passes RepeatMuxTimeSlots copies slots for.
constexpr int64_t kMaxMuxPasses = 64;

// True only while compiling a slow sequence in pipeline mode, that is, not sequential mode.
bool SlowPipeLine() { return gCurrentSequence != 0 && gSequentialMode == 0; }
// Saturates to the int32 range, e.g. 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The 2-byte result bookkeeping of the period instructions: where the record's results start, and the
// main scan marked as having results.
void TakeShortResults(LoggerAddr* pointer, uint32_t* offset, int64_t words) {
  *pointer = ShortResultBufferSlot(gCurrentSequence);
  *offset = gShortResultWordCount;
  // The offset is read before the words are added, so after an offset of 10 and 3 reps (6 words),
  // the next record starts at 16.
  AddShortResultWords(Clamp32(words));
  if (gCurrentSequence == 0) ResultBufferSlot(0);
}

// Time of a period measurement: the main scan's allowance, or a slow scan's slot closed by its End Slow
// Scan word; sequential mode ends the record's own task program.
void ChargePeriodTime(int64_t scanTime, int64_t slotMicroseconds) {
  // SlowPipeLine excludes the main scan and sequential mode, so at most the main-scan charge and
  // the sequence end can both apply.
  if (gCurrentSequence == 0) AddScanTime(Clamp32(scanTime));
  if (SlowPipeLine()) {
    AppendSlowScanTimeSlot(Clamp32(slotMicroseconds));
    EmitEndScan(kEndSlowScan, 0);
  }
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
}

// The 32-bit counts of the period hardware of a record: two 2-byte results per repetition.
const uint8_t* PeriodCounts(uint32_t line, LoggerAddr firstTaskWord, LoggerAddr resultPointer,
                            uint32_t resultOffset, int32_t sequence) {
  // In sequential mode the record runs its own task program first, so the counts exist before they
  // are read.
  if (gSequentialMode != 0 && firstTaskWord != 0) RunOwnTaskProgram(firstTaskWord, resultPointer, sequence);
  // A host that stands in for the period counter gives the counts it holds for the statement's line.
  if (const uint32_t* bench = HostRawResults(line, nullptr, 0)) return reinterpret_cast<const uint8_t*>(bench);
  // The slot holds the buffer's base address; the offset counts 2-byte words, so offset 10 is byte
  // 20.
  LoggerAddr base = resultPointer != 0 ? LoadAt<LoggerAddr>(HostPtr(resultPointer)) : 0;
  return base != 0 ? HostPtr<uint8_t>(base + resultOffset * 2u) : nullptr;
}

}  // namespace

// Accepts either an option 0..3 or the matching range code. Option 3 gives 4, which no range code
// reaches. Anything else reports an error and returns 0, so compiling goes on.
int32_t PeriodAvgGainCode(int32_t option) {
  switch (option) {
    case 0:
    case kRangeCodeMv5000:
      return 0;
    case 1:
    case kRangeCodeMv1000:
      return 1;
    case 2:
    case kRangeCodeMv200:
      return 2;
    case 3:
      return 4;
    default:
      ReportError("Invalid range code.");
      return 0;
  }
}

// PeriodAvg (destination, reps, gain option, single-ended channel, threshold offset mV, output option,
// cycles, timeout ms, multiplier, offset).
LoggerAddr CompilePeriodAvg(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  CheckPipeLineContext(name);
  auto* r = NewRecord<PeriodAvgRecord>(kExecutorPeriodAvg);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  int32_t reps = CheckReps(Param(header, 2));
  r->reps = static_cast<uint8_t>(reps);
  r->destination = GetParamReps(&r->destinationCode, header[1], reps);

  int32_t gain = PeriodAvgGainCode(Param(header, 3));
  int32_t channel = CheckAnalogChannel(Param(header, 4), 1, name, 1);
  // The executor gives count / (24·cycles) for option 0, and 2.4e7·cycles / count for any other
  // value.
  r->outputOption = static_cast<uint8_t>(Param(header, 6) & 0xFF);
  int32_t cycles = Param(header, 7);
  if (cycles > kMaxCycles) ReportError("Invalid cycles %d Max = 65534.", static_cast<int>(cycles));
  r->cycles = cycles;
  int32_t timeout = Param(header, 8);
  // An out-of-range timeout is reported but still emitted and charged.
  if (timeout < 1)
    ReportError("Invalid timeout %d.", static_cast<int>(timeout));
  else if (timeout > kMaxTimeoutMs)
    ReportError("Timeout: %d exceeds maximum of 1000msec.", static_cast<int>(timeout));
  int32_t several = 0;
  // GetParamCheckReps sets `several` when the operand gives one value per rep.
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[9], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[10], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  // Two 2-byte words per rep make the one 32-bit count each rep reads at run time.
  TakeShortResults(&r->resultPointer, &r->resultOffset, 2 * int64_t{reps});

  int32_t voffset = Param(header, 5);
  // Widening to 64 bits keeps llabs defined for INT32_MIN.
  if (std::llabs(int64_t{voffset}) > kMaxVoffset) ReportError("Voffset Exceeds specified range.");

  if (reps > 1) EmitLoadLoopCount(0, reps);
  // Voffset 100 gives a threshold of -122 mV.
  float threshold = -(static_cast<float>(voffset) + static_cast<float>(kVoffsetBias));
  EmitSetExcitation(0, kThresholdOutput, DacCodeForMillivolts(threshold));
  // The 1-based channel becomes 0-based; index 5 gives pair 2 with selector 3, while an even index
  // gives selector 2.
  int32_t index = channel > 0 ? channel - 1 : 0;
  EmitSetAnalog(static_cast<int32_t>(kPeriodInput + static_cast<uint32_t>(gain)), index / 2,
                index % 2 == 0 ? 2 : 3, 1);
  EmitPeriodAverage(cycles, timeout);
  if (reps > 1) {
    EmitIncrementChannel(0);
    EmitDecLoopCount(0);
    // Jumps back over the five emits since the loop count was loaded, so each rep sets the
    // threshold and the input again for the next channel.
    EmitJump(-5);
  }
  // Past the 32-bit range the charges saturate anyway: clamping the product first keeps them in 64 bits.
  const int64_t repsTimesTimeout = Clamp32(int64_t{reps} * timeout);
  // Reps 2 and timeout 500 make the product 1000, charging 10002 to the scan and 1000100 to a slow
  // slot.
  ChargePeriodTime(repsTimesTimeout * 10 + 2, repsTimesTimeout * 1000 + 100);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// WR830 (destination, reps, first single-ended channel, first enable port, measurements per port,
// multiplier, offset).
LoggerAddr CompileWR830(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  CheckPipeLineContext(name);
  int32_t reps = CheckReps(Param(header, 2));
  LoggerAddr destinationCode = 0;
  LoggerAddr destination = GetParamReps(&destinationCode, header[1], reps);
  int32_t channel = CheckAnalogChannel(Param(header, 3), 1, name, 1);
  // Channel 5 with reps 4 uses channels 5..8, which must not pass the last single-ended channel.
  if (channel != 0 && int64_t{channel} - 1 + reps > kSingleEndedChannels)
    ReportError("Reps exceed valid channels.");

  // A count below 1 would give no group or a negative one.
  int32_t perPort = Param(header, 5);
  // Returns before any record or result words are taken.
  if (perPort < 1) {
    ReportError("Invalid MeasPerPort.");
    return 0;
  }
  // Groups are reps rounded up over perPort: 10 reps at 4 per port make 3 groups.
  int32_t groups = reps < 1 ? 0 : static_cast<int32_t>((int64_t{reps} + perPort - 1) / perPort);
  // The port plus the group count must stay within the 8 terminals.
  int32_t port = CheckPortC(Param(header, 4), name, kPortUseOutput, 0);
  if (port >= 0 && int64_t{port} + groups > kTerminals)
    ReportError("Reps and measperport exceed valid C channels.");

  auto* r = NewRecord<WR830Record>(kExecutorWR830);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->destination = destination;
  r->destinationCode = destinationCode;
  r->reps = static_cast<uint8_t>(reps);
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[6], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[7], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  TakeShortResults(&r->resultPointer, &r->resultOffset, 2 * int64_t{reps});

  int32_t index = channel > 0 ? channel - 1 : 0;
  // Emitting stops once any error has been reported.
  for (int32_t g = 0; g < groups && gErrorCount == 0; ++g) {
    // The last group takes the remainder: 10 reps at 4 per port give 4, 4, 2.
    int32_t n = g + 1 < groups ? perPort : reps - perPort * (groups - 1);
    // Each group books its own port, and the port advances by one per group.
    AllocPort(port, kPortUseOutput, name, 0);
    // The group's port is set high before its measurements and low after them.
    EmitControlPortSet(port, 1, 0);
    if (n > 1) EmitLoadLoopCount(0, n);
    EmitSetExcitation(0, kThresholdOutput, DacCodeForMillivolts(0.0f));
    EmitSetAnalog(static_cast<int32_t>(kPeriodInput), index / 2, index % 2 == 0 ? 2 : 3, 1);
    EmitPeriodAverage(kWR830Cycles, kWR830Timeout);
    if (n > 1) {
      EmitIncrementChannel(0);
      EmitDecLoopCount(0);
      EmitJump(-5);
    }
    EmitControlPortSet(port, 0, 0);
    // The next group's first channel follows on from this group's last channel.
    index += n;
    ++port;
  }
  // 10 reps charge 52 to the scan and 5200 to a slow slot.
  ChargePeriodTime(int64_t{reps} * 5 + 2, int64_t{reps} * 500 + 200);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

namespace {

// One MX32T statement's multiplexer wiring and measurement, as checked.
struct MuxScan {
  MX32TRecord* r;
  int32_t reps;
  int32_t range;
  int32_t first;  // first multiplexer channel
  int32_t index;  // the differential input the multiplexer switches onto
  int32_t clock, reset;
  bool reverse;
  // Options handed to every timed measurement the record emits; CompileMX32T sets accountTime.
  MeasurementOptions timed;
};

// The reference measurements: with the multiplexer held in reset, the input without and with the
// reference excitation, then after one clock at the wide range.
void EmitMuxReference(const MuxScan& m, int32_t vx) {
  // Both specs drive the excitation output; only the 2200 mV one is live.
  ExcitationSpec off{DacCodeForMillivolts(0.0f), static_cast<uint8_t>(vx), 1};
  ExcitationSpec on{DacCodeForMillivolts(static_cast<float>(kMuxReferenceMillivolts)), static_cast<uint8_t>(vx),
                    1};
  const int32_t integration = m.r->integration;
  EmitControlPortSet(m.reset, 1, 80);
  // The order matters: ExecMX32T reads these three in turn, taking the difference of the first two
  // at the 200 range and the third at the 5000 range as the excitation.
  EmitTimedMeasurement(1, kRangeIndex200, integration, m.index, 0, gSettleTicks, &off, &m.timed);
  EmitTimedMeasurement(1, kRangeIndex200, integration, m.index, 0, gSettleTicks, &on, &m.timed);
  EmitControlPortPulse(m.clock, 0, 0);
  EmitTimedMeasurement(1, kRangeIndex5000, integration, m.index, 0, gSettleTicks, &on, &m.timed);
  EmitControlPortSet(m.reset, 0, 80);
  AddScanTime(3);
}

// Outside the slow pipeline one measurement loop steps the multiplexer through its channels.
void EmitMuxChannels(const MuxScan& m) {
  MeasurementOptions options = m.timed;
  options.muxLoop = 1;
  options.reverseInput = m.reverse;
  EmitControlPortSet(m.reset, 1, 80);
  // 2·first clock pulses step to the first channel: first 3 gives 6 pulses.
  EmitPortPulseLoop(m.clock, 2 * m.first, 80);
  // With muxLoop set, one emitted measurement loops over all reps, stepping the multiplexer;
  // reverseInput makes each a reversed pair.
  EmitTimedMeasurement(m.reps, m.range, m.r->integration, m.index, 0, gSettleTicks, nullptr, &options);
  EmitControlPortSet(m.reset, 0, 20);
  AddScanTime(2 * m.first + 4);
}

// The time slots of the measurement in [slotsBefore, slotsAfter) for a loop of `passes`: each counts the
// clock pulses, and every further pass measures again, so its slots are copied, as long as the list can
// grow and for no more passes than the multiplexer has channels (both polarities).
void RepeatMuxTimeSlots(int32_t slotsBefore, int32_t slotsAfter, int64_t passes) {
  // Does nothing without a slow scan record or its slot list.
  SlowScanRecord* s = CurrentSlowScanRecord();
  if (s == nullptr || s->slots == 0) return;
  // Adds 2 to each measurement slot for the clock pulses.
  for (int32_t i = slotsBefore; i < slotsAfter; ++i) HostPtr<int32_t>(s->slots)[i] += 2;
  bool grown = true;
  int64_t copied = std::min<int64_t>(passes, kMaxMuxPasses);
  // Pass 0 already has its slots, so copying starts at pass 1 and stops as soon as an append
  // fails.
  for (int64_t pass = 1; pass < copied && grown; ++pass) {
    for (int32_t i = slotsBefore; i < slotsAfter && grown; ++i) {
      grown = AppendSlowScanTimeSlot(0);
      if (grown) {
        // The slots address is taken after the append, so the copy lands in the list as grown.
        int32_t* slots = HostPtr<int32_t>(CurrentSlowScanRecord()->slots);
        slots[gSlowTimeSlotCount - 1] = slots[i];
      }
    }
  }
}

// In the slow pipeline each channel (each polarity when reversed) is a pass of a task-code loop that
// measures once and clocks the multiplexer on; the slow scan's time slots follow the passes.
void EmitSlowMuxChannels(const MuxScan& m) {
  EmitControlPortSet(m.reset, 1, 80);
  // This slot, taken before the pulse loop, later receives 400·first+100 for the initial clocking
  // (first 3 adds 1300).
  int32_t rememberedSlot = gSlowTimeSlotCount;
  EmitPortPulseLoop(m.clock, 2 * m.first, kMuxClockDelay);
  // Reversed, each channel is two passes, one per polarity.
  int64_t passes = int64_t{m.reps} * (m.reverse ? 2 : 1);
  bool looping = m.reps > 1 || m.reverse;
  int32_t loop = gCurrentSequence + 2;
  if (looping) EmitLoadLoopCount(loop, Clamp32(passes));
  // loopStart is where the loop body begins.
  int32_t loopStart = gTaskIndex;
  int32_t slotsBefore = gSlowTimeSlotCount;
  EmitTimedMeasurement(1, m.range, m.r->integration, m.index, 0, gSettleTicks, nullptr, &m.timed);
  if (looping) {
    RepeatMuxTimeSlots(slotsBefore, gSlowTimeSlotCount, passes);
    // A reversed scan clocks once per pass; otherwise two pulses per pass step one channel.
    EmitControlPortPulse(m.clock, 0, 1);
    if (!m.reverse) EmitControlPortPulse(m.clock, 0, 1);
    EmitDecLoopCount(loop);
    // The jump distance is counted back to loopStart: with loopStart 40 and gTaskIndex 45 it is
    // -6.
    EmitJump(-(gTaskIndex + 1 - loopStart));
  }
  EmitControlPortSet(m.reset, 0, 0);
  AddToSlowScanTimeSlot(rememberedSlot, Clamp32(400 * int64_t{m.first} + 100));
  // Appends a final 200 slot, then closes the slot list with End Slow Scan.
  AppendSlowScanTimeSlot(200);
  EmitEndScan(kEndSlowScan, 0);
}

}  // namespace

// MX32T (destination, reps, range, first multiplexer channel, differential channel, thermocouple type,
// reference-temperature variable, clock port, reset port, excitation output, reverse, settling, fnotch,
// multiplier, offset).
LoggerAddr CompileMX32T(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<MX32TRecord>(kExecutorMX32T);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  MuxScan m{};
  m.r = r;
  int32_t reps = Param(header, 2);
  m.reps = reps;
  r->reps = reps;
  r->destination = GetParamReps(&r->destinationCode, header[1], reps);
  m.range = DecodeRangeCode(Param(header, 3), nullptr);
  r->autorange = m.range == kRangeIndexAuto;
  // MX32T uses the ordinary result buffer, starting at the current word count.
  r->resultPointer = ResultBufferSlot(gCurrentSequence);
  r->resultOffset = gResultWordCount;

  if (SlowPipeLine() && gInSubScan != 0)
    ReportError("MX32T not allowed in Slow Sequence SubScan in PipeLine Mode.");
  m.first = Param(header, 4) & 0xFF;
  if (m.first == 0 || m.first > kMaxMuxFirstChannel) ReportError("Invalid MX32T channel.");
  int32_t channel = CheckAnalogChannel(Param(header, 5), 0, name, 1);
  // A negative channel is allowed here and taken by its magnitude before becoming 0-based.
  m.index = channel != 0 ? std::abs(channel) - 1 : 0;
  // Read as a signed byte, so a low byte of 0xFF gives -1, and any negative type leaves the
  // readings unconverted to temperature.
  r->type = static_cast<int8_t>(static_cast<uint8_t>(Param(header, 6) & 0xFF));
  r->reference = GetParam(&r->referenceCode, header[7]);
  m.clock = CheckPortC(Param(header, 8), name, kPortUseOutput, 1);
  m.reset = CheckPortC(Param(header, 9), name, kPortUseOutput, 1);
  CheckPipeLineContext(name);

  int32_t vx = 0;
  // A nonzero excitation channel turns on the reference measurement; with reps 0 and no excitation
  // channel nothing would be measured.
  if (Param(header, 10) != 0) {
    vx = CheckVxChannel(Param(header, 10), name);
    r->referenceMeasured = 1;
  } else if (reps == 0) {
    ReportError("Invalid combination (reps=0 and xchan=0).");
  }
  m.reverse = Param(header, 11) != 0;
  r->reverse = m.reverse;
  r->integration = FnotchToIntegrationTicks(BitsToFloat(header[13]));
  // gSettleTicks must be set here, before the emits below read it.
  gSettleTicks = MicrosecondsToSettleTicks(CheckSettlingTime(Param(header, 12)));
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[14], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[15], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  gMuxClockPort = m.clock;

  int64_t rawWords = 0;
  m.timed.accountTime = 1;
  if (r->referenceMeasured != 0) {
    EmitMuxReference(m, vx);
    // Three reference readings, then one per rep.
    rawWords += 3;
  }
  if (reps != 0) {
    if (!SlowPipeLine()) EmitMuxChannels(m);
    else EmitSlowMuxChannels(m);
    rawWords += reps;
  }

  r->resultScale = 1.0f;
  r->referenceExcitation = kMuxReferenceMillivolts;
  // Reversed, each reading is a pair: the words double, the difference is halved, and the expected
  // excitation becomes 4400 mV.
  if (m.reverse) {
    rawWords *= 2;
    r->resultScale = 0.5f;
    r->referenceExcitation *= 2;
  }
  // With a reference, 4 reps and reversal, (3+4)·2 = 14 readings, times the words per reading.
  rawWords *= WordsPerReading(r->integration);
  AddResultWords(Clamp32(rawWords));
  // Reduced mod 3 to index the calibration ranges the executor reads.
  r->range = m.range % 3;
  r->sequence = gCurrentSequence;
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr ExecPeriodAvg(LoggerAddr record) {
  auto& r = *HostPtr<PeriodAvgRecord>(record);
  const uint8_t* counts = PeriodCounts(r.line, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  // Without counts nothing is stored.
  if (counts == nullptr) return r.next;
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    uint32_t c = LoadAt<uint32_t>(counts + 4 * rep);
    float value = MissingValue();
    double cycles = r.cycles;
    // 0xFFFFFFFF marks no result. The count must be at least 24000/220 per cycle, so 10 cycles
    // need c ≥ 1091. With cycles 0 every count passes that test, and c != 0 alone keeps the
    // division from being by zero.
    if (c != 0xFFFFFFFFu && 220.0 * c >= 24000.0 * cycles && c != 0) {
      // c = 24000 with 10 cycles gives 100 for option 0 and 10000 for any other option.
      float v = r.outputOption == 0 ? static_cast<float>(c / (24.0 * cycles))
                                    : static_cast<float>(2.4e7 * cycles / c);
      value = scaling.Apply(v, rep);
    }
    StoreMeasuredValue(destination, rep, value, record);
  }
  return r.next;
}

LoggerAddr ExecWR830(LoggerAddr record) {
  auto& r = *HostPtr<WR830Record>(record);
  const uint8_t* counts = PeriodCounts(r.line, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  if (counts == nullptr) return r.next;
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    uint32_t c = LoadAt<uint32_t>(counts + 4 * rep);
    float value = MissingValue();
    // Needs c ≥ 1091 (240000/220); c = 24000 gives 100.
    if (c != 0xFFFFFFFFu && 220.0 * c >= 240000.0) value = scaling.Apply(static_cast<float>(c / 240.0), rep);
    StoreMeasuredValue(destination, rep, value, record);
  }
  return r.next;
}

// A ratio below 1 uses the set of five coefficients, otherwise the set of six.
float MuxReferenceTemperature(float ratio) {
  static constexpr float kBelowOne[] = {-241.805f, 220.93814f, 29.822515f, -11.102045f, 2.1463594f};
  static constexpr float kFromOne[] = {-247.0244f,  239.00032f,    7.1345468f,
                                       0.95968962f, -0.092227891f, 0.022071291f};
  return ratio < 1.0f ? EvalPolynomial(4, kBelowOne, ratio) : EvalPolynomial(5, kFromOne, ratio);
}

LoggerAddr ExecMX32T(LoggerAddr record) {
  auto& r = *HostPtr<MX32TRecord>(record);
  const uint32_t* raw = MeasuredRawResults(r.line, r.integration, r.firstTaskWord, r.resultPointer, r.resultOffset, r.sequence);
  if (raw == nullptr) return r.next;
  int32_t step = WordsPerReading(r.integration);
  const CalibrationRangeRecord* ranges = CalibrationRanges();
  // One reading, or the difference of a reversed pair; `range` receives an autoranged reading's range.
  auto read = [&](int32_t* range) {
    float v = RawReading(raw, r.integration, range);
    raw += step;
    if (r.reverse != 0) {
      v -= RawReading(raw, r.integration, nullptr);
      raw += step;
    }
    return v;
  };
  if (r.referenceMeasured != 0) {
    float first = read(nullptr);
    float second = read(nullptr);
    float third = read(nullptr);
    // An unreversed reading has the range offset removed; a reversed difference has none
    // subtracted, since the offset is in both readings.
    float vx = static_cast<float>((r.reverse != 0 ? third : third - ranges[kRangeIndex5000].offset) *
                                  ranges[kRangeIndex5000].gain);
    float vb = (second - first) * ranges[kRangeIndex200].gain;
    float temperature = MissingValue();
    // vx must lie within 10 mV of the expected excitation; a NaN fails no comparison, so it is
    // rejected separately. A rejected vx stores the missing value.
    if (!(std::fabs(vx - static_cast<float>(r.referenceExcitation)) > 10.0f) && !std::isnan(vx)) {
      float ratio = (0.09706546f * vx - vb) * 10.025f / (0.902935f * vx + vb);
      temperature = MuxReferenceTemperature(ratio);
    }
    StoreMeasuredValue(OperandAt(r.reference, r.referenceCode), 0, temperature, record);
  }
  // The reference just stored, or the user's variable when it was not measured.
  float reference = PlaceOperand(r.reference, r.referenceCode, false, 0, MissingValue()).Value(0);
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    int32_t range = r.range;
    float reading = read(r.autorange != 0 ? &range : nullptr);
    // An autoranged reading's range is reduced the same way as the record's range.
    range %= 3;
    if (r.reverse == 0) reading = static_cast<float>(reading - ranges[range].offset);
    float v = reading * ranges[range].gain * r.resultScale;
    // Adds the reference temperature's mV to the reading before converting the sum to a
    // temperature.
    if (r.type >= 0) v = TcMillivoltsToTemp(r.type, v + TcTempToMillivolts(r.type, reference));
    StoreMeasuredValue(destination, rep, scaling.Apply(v, rep), record);
  }
  return r.next;
}
