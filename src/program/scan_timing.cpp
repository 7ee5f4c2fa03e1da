/*
 * Keeps two kinds of pass-1 bookkeeping: the estimated time each measurement adds to its scan, and
 * which calibration ranges, offsets and excitation voltages the program needs. A main-sequence
 * measurement adds to the open ScanRecord's measurementTime through AddScanTime, with a one-time
 * overhead on the scan's first charge. A slow-sequence measurement instead appends time slots to
 * the open slow scan's slot array, which grows kSlowSlotStep entries at a time. Calibration state
 * is three records in the static segment plus an excitation list grown one entry per MemRealloc;
 * MarkCalibrationRangesForRangeCode updates both for each statement. At the end of pass 1,
 * AllocateExcitationCalResults reserves one 4-byte result per entry, and NextExcitationResultSlot
 * hands these out in order.
 */
#include "program/scan_timing.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "values/statement_record.h"
#include "base/run_options.h"
#include "measure/analog_ranges.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/task_memory.h"
#include "statements/instruction_index.h"

// Counts only filled entries: AppendExcitationEntry raises it after filling the slot that
// GrowExcitationCalList zeroed, so a failed growth leaves it unchanged.
int32_t gExcitationCalCount = 0;
LoggerAddr gExcitationCalResults = 0;

namespace {

// Null until the first entry; each growth may move the list, so callers re-read it instead of
// keeping old pointers.
ExcitationCalEntry* gExcitationCalList = nullptr;
// How many result slots NextExcitationResultSlot has handed out since AllocateExcitationCalResults
// reset it.
int32_t gExcitationResultsTaken = 0;

// In the same 100-microsecond units as AddScanTime, added at most once per scan.
constexpr uint32_t kScanOverhead = 16;

// The records as they stand before pass 1 marks anything.
constexpr CalibrationRangeRecord kInitialRanges[kCalibrationRangeCount] = {
    {8000, 0, 0, 0, 0, 4000, 28, 10, 22, 0x81},
    {1600, 0, 0, 0, 0, 800, 28, 10, 22, 0x81},
    {320, 0, 0, 0, 0, 160, 28, 10, 22, 0x81},
};

// Allocated once from StaticAlloc and seeded from kInitialRanges on first use; every later call
// returns the same address, so a reset must copy into it rather than reallocate.
CalibrationRangeRecord* RangeStorage() {
  static auto* records = [] {
    auto* r = static_cast<CalibrationRangeRecord*>(StaticAlloc(sizeof kInitialRanges));
    std::memcpy(r, kInitialRanges, sizeof kInitialRanges);
    return r;
  }();
  return records;
}

// Widens before negating, so INT32_MIN gives 2147483648 instead of overflowing.
int64_t Abs64(int32_t v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// The main scan being charged: the open one, or the last one after its NextScan.
ScanRecord* ChargedScan() { return HostPtr<ScanRecord>(gCurrentScan); }

// The open slow scan's slots, or null when no slow scan is open.
int32_t* OpenSlowSlots() {
  // All three conditions are needed: a slow scan record, an open Scan, and a non-zero sequence
  // (sequence 0 is the main one).
  SlowScanRecord* s = CurrentSlowScanRecord();
  if (s == nullptr || gOpenScanCount == 0 || gCurrentSequence == 0) return nullptr;
  return HostPtr<int32_t>(s->slots);
}

float FloatWord(uint32_t word) { return std::bit_cast<float>(word); }
int32_t IntWord(uint32_t word) { return static_cast<int32_t>(word); }

// Copies the initial records back into the existing storage so the static addresses stay valid,
// and empties the excitation list and result bookkeeping.
void ResetScanTimingState() {
  std::memcpy(RangeStorage(), kInitialRanges, sizeof kInitialRanges);
  gExcitationCalList = nullptr;
  gExcitationCalCount = 0;
  gExcitationCalResults = 0;
  gExcitationResultsTaken = 0;
}
// Registers the reset at static initialisation, so each compile starts from the initial state.
CompileStateReset gScanTimingReset(&ResetScanTimingState);

}  // namespace

// ---- time charged to scans ----

void AddScanTime(int32_t t) {
  ScanRecord* s = ChargedScan();
  if (s == nullptr) return;
  // A zero estimate is raised to 1, so every charged measurement adds at least one unit.
  if (t == 0) t = 1;
  s->measurementTime += static_cast<uint32_t>(t);
  if (gShowTimes == 0) return;
  const char* name = gCurrentInstruction >= 0 && gCurrentInstruction < kInstructionCount
                         ? InstructionTable[gCurrentInstruction].name
                         : "";
  char line[160];
  std::snprintf(line, sizeof line, "line %d: %s = %d\r\n", static_cast<int>(gCurrentLine), name,
                static_cast<int>(static_cast<uint32_t>(t) * 100u));
  WriteOutputOnly(line);
}

void AddScanTimeWithOverhead(int32_t t) {
  ScanRecord* s = ChargedScan();
  // kRunOverheadCharged records that the 16-unit overhead is already in this scan, so later
  // measurements skip it.
  if (s != nullptr && (s->runFlags & kRunOverheadCharged) == 0) {
    s->measurementTime += kScanOverhead;
    s->runFlags |= kRunOverheadCharged;
  }
  AddScanTime(t);
}

int32_t SlowTimeSlot(int32_t microseconds) {
  // Integer division truncates: 500 microseconds gives (500 + 300) / 98 = 8; widening to 64 bits
  // keeps +300 from overflowing near INT32_MAX.
  return static_cast<int32_t>((int64_t{microseconds} + 300) / 98);
}

bool AppendSlowScanTimeSlot(int32_t microseconds) {
  SlowScanRecord* s = CurrentSlowScanRecord();
  int32_t* slots = OpenSlowSlots();
  if (slots == nullptr) return false;
  // The array is reallocated only when the count reaches a non-zero multiple of kSlowSlotStep,
  // adding kSlowSlotStep entries of 4 bytes each time.
  if (gSlowTimeSlotCount != 0 && gSlowTimeSlotCount % kSlowSlotStep == 0) {
    int64_t entries = int64_t{gSlowTimeSlotCount} + kSlowSlotStep;
    if (entries * 4 > kMaxAllocation) {
      ReportError("Out of memory.");
      return false;
    }
    slots = static_cast<int32_t*>(MemRealloc(slots, static_cast<int32_t>(entries * 4)));
    if (slots == nullptr) return false;
    // MemRealloc may move the array, so the record takes its new address before the slot is
    // written.
    s->slots = AddrOf(slots);
  }
  slots[gSlowTimeSlotCount++] = SlowTimeSlot(microseconds);
  return true;
}

void AddToSlowScanTimeSlot(int32_t slot, int32_t microseconds) {
  int32_t* slots = OpenSlowSlots();
  // Out-of-range slot numbers, including slots not appended yet, are ignored.
  if (slots == nullptr || slot < 0 || slot >= gSlowTimeSlotCount) return;
  // The addition is done unsigned so a large sum wraps instead of overflowing a signed value.
  slots[slot] = static_cast<int32_t>(static_cast<uint32_t>(slots[slot]) +
                                     static_cast<uint32_t>(SlowTimeSlot(microseconds)));
}

void ChargeMeasurementTime(int32_t reps, int32_t range, int32_t integration, int32_t singleEnded,
                           int32_t settle, bool excited, const MeasurementOptions& o) {
  // With accountTime zero the measurement charges nothing, on either sequence.
  if (o.accountTime == 0) return;
  int64_t settleTime = SettleTicksToMicroseconds(settle);
  // For example, integration 10 gives 10 * 32 + 180 = 500.
  int64_t measure = int64_t{integration} * 32 + 180;  // one integration with its conversion
  int64_t n = Abs64(reps);
  // Input reversal counts only for differential inputs, and excitation reversal only when there is
  // an excitation.
  bool reverseInput = o.reverseInput != 0 && singleEnded == 0;
  bool reverseExcitation = o.reverseExcitation != 0 && excited;
  bool twoPerChannel = (o.flags & (kMeasureSecondChannel | kMeasureDualRange)) != 0;

  // In a slow sequence, time goes into slots; with gSequentialMode set, nothing is appended there.
  if (gCurrentSequence != 0) {
    if (gSequentialMode != 0) return;
    int64_t t = settleTime + measure;
    if (o.option != 0) t += 50;
    if (range == 3) t += settleTime;
    // Reversing both doubles twice (4 slots per repetition); reversing either one doubles once.
    // For example, reps 2 with input reversal and two per channel gives 2 * 2 * 2 = 8 slots.
    int64_t k = reverseExcitation && reverseInput ? 4 : reverseExcitation || reverseInput ? 2 : 1;
    int64_t slots = n * k * (twoPerChannel ? 2 : 1);
    auto slotTime = static_cast<int32_t>(t);
    // referenceFirst adds one extra slot ahead of the measurement slots; if it cannot be appended,
    // none of the rest are.
    if (o.referenceFirst != 0 && !AppendSlowScanTimeSlot(slotTime)) return;
    // One slot per group of task words: once the task memory has given up on this statement, the
    // groups are not generated and neither are their slots.
    for (int64_t i = 0; i < slots && !TaskMemoryGivenUp(); ++i)
      if (!AppendSlowScanTimeSlot(slotTime)) return;
    return;
  }

  // The main-sequence path sums microseconds and converts them once at the end.
  int64_t settleMux = settleTime + (o.muxLoop != 0 ? 80 : 0);
  int64_t t = settleMux + measure;
  int64_t total;
  // Trace with settle 0, no mux loop, integration 10: t = 500; reps 2 gives 1000, input reversal
  // makes it 2000, and the final charge is (2000 + 80) / 100 + 1 = 21 units.
  if (reps >= 0) {
    total = t * reps;
    if (range == 3) total += n * settleMux;
    if (reverseExcitation) total *= 2;
    if (o.referenceFirst != 0) total += measure + settleMux;
    if (reverseInput) total *= 2;
    if (o.option != 0) total += n * 50;
    if (twoPerChannel) total *= 2;
  } else {
    // The channel steps through a multiplexer: one settling for the whole run unless it reverses.
    if (reverseInput || reverseExcitation) {
      total = n * (t + 10) * 2;
      if (reverseInput && reverseExcitation) total *= 2;
    } else {
      // Each reading after the first drops 180 from its measure: with n 3, measure 500 and
      // settleMux 0, the total is 1500 + 10 - 360 = 1150.
      total = n * measure + settleMux + 10 - (n - 1) * 180;
    }
    if (o.referenceFirst != 0) total += measure + settleMux;
  }
  // Rounds microseconds to 100-microsecond units, plus one: 1150 gives 13.
  AddScanTimeWithOverhead(static_cast<int32_t>(static_cast<uint32_t>((total + 80) / 100 + 1)));
}

// ---- calibration ranges ----

CalibrationRangeRecord* CalibrationRanges() { return RangeStorage(); }

// Sets the flags outright, not ORed, so any marks from before are cleared.
void ResetCalibrationRangeFlags() {
  for (int i = 0; i < kCalibrationRangeCount; ++i)
    CalibrationRanges()[i].flags = kCalRangeUsed | kCalSingleEndedOffset | kCalDifferentialOffset;
}

// Range indices outside 0..2 are ignored; the bits are cut to 8 and always include kCalRangeUsed.
void MarkCalibrationRangeUsed(int32_t range, uint32_t bits) {
  if (range < 0 || range >= kCalibrationRangeCount) return;
  CalibrationRanges()[range].flags |= static_cast<uint8_t>(bits | kCalRangeUsed);
}

const ExcitationCalEntry* ExcitationCalList() { return gExcitationCalList; }

void ResetExcitationCalList() {
  gExcitationCalList = nullptr;
  gExcitationCalCount = 0;
}

// Does not raise gExcitationCalCount: until the caller does, a second call returns the same slot
// zeroed again.
ExcitationCalEntry* GrowExcitationCalList() {
  // Computed in 64 bits so the size check happens before any narrowing to int32_t.
  int64_t bytes = (int64_t{gExcitationCalCount} + 1) * static_cast<int64_t>(sizeof(ExcitationCalEntry));
  if (bytes > kMaxAllocation) {
    ReportError("Out of memory.");
    return nullptr;
  }
  auto* list = static_cast<ExcitationCalEntry*>(MemRealloc(gExcitationCalList, static_cast<int32_t>(bytes)));
  if (list == nullptr) return nullptr;  // the list stays as it was
  gExcitationCalList = list;
  ExcitationCalEntry* entry = &list[gExcitationCalCount];
  *entry = ExcitationCalEntry{};
  return entry;
}

namespace {
// Appends an entry; every message about the voltage is given even when the list cannot grow.
void AppendExcitationEntry(int32_t millivolts, uint32_t ticks, uint8_t reverse, int32_t rangeIndex,
                           int32_t calibrationRange) {
  // On failure the entry is simply not made; the caller has already given its messages about the
  // voltage.
  ExcitationCalEntry* entry = GrowExcitationCalList();
  if (entry == nullptr) return;
  entry->integrationTicks = ticks;
  entry->millivolts = millivolts;
  entry->reverseExcitation = reverse;
  entry->rangeIndex = static_cast<uint8_t>(rangeIndex);
  entry->calibrationRange = static_cast<uint8_t>(calibrationRange);
  gExcitationCalCount += 1;
}

int32_t ExcitationRangeOf(int32_t millivolts) {
  // The magnitude is clamped to INT32_MAX before narrowing, which only matters for INT32_MIN.
  int64_t magnitude = Abs64(millivolts);
  return RangeIndexForExcitation(magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude));
}

// The last entry, or null when none was made.
ExcitationCalEntry* LastExcitationEntry() {
  // Checks both the count and the pointer, so a list that failed to grow at its first entry gives
  // null.
  return gExcitationCalCount > 0 && gExcitationCalList != nullptr
             ? &gExcitationCalList[gExcitationCalCount - 1]
             : nullptr;
}

// 1-based position of the integration parameter (kind 20) among the instruction's parameters; 0 if none.
int IntegrationPosition(int index) {
  // Instructions outside the table have no integration position.
  if (index < 0 || index >= kInstructionCount) return 0;
  int32_t codes[kMaxSpecCodes + 1];
  int count = ParseParamSpec(InstructionTable[index].spec, codes);
  for (int i = 0; i < count; ++i)
    if (codes[i] % kOptionalParam == kParamRangeCode) return i + 1;
  return 0;
}
}  // namespace

// cursor points at the reverse-excitation word. The voltage is read one word before it and the
// range code five words before it; the low byte of cursor[0] becomes the reverse flag. An entry is
// appended even after a range error has been reported.
void AddExcitationCalEntry(const uint32_t* cursor) {
  int32_t millivolts = IntWord(cursor[-1]);
  int32_t rangeIndex = DecodeRangeCode(IntWord(cursor[-5]), nullptr);
  int64_t magnitude = Abs64(millivolts);
  if (magnitude > kMaxExcitationMillivolts) ReportError("Excitation exceeds %d.", kMaxExcitationMillivolts);
  if (magnitude < kMinExcitationMillivolts)
    ReportError("Minimum Excitation is %dmV.", kMinExcitationMillivolts);
  AppendExcitationEntry(millivolts, 0, static_cast<uint8_t>(cursor[0] & 0xFF), rangeIndex,
                        ExcitationRangeOf(millivolts));
}

void AddExcitationCalEntryFixed(int32_t millivolts, int32_t, uint32_t ticks) {
  // The fixed entry uses the excitation's own range both as the measurement range and as the
  // calibration range, and it always calibrates both polarities.
  int32_t range = ExcitationRangeOf(millivolts);
  AppendExcitationEntry(millivolts, ticks, 1, range, range);
}

int32_t MarkCalibrationRangesForRangeCode(int index, const uint32_t* cursor, bool entryMade) {
  using namespace instr;
  float fnotch = FloatWord(cursor[0]);
  // The entry made for this statement gets its calibration range marked, and its integration ticks
  // filled from the notch frequency. The single-ended offset is added only when the excitation
  // does not reverse.
  if (entryMade) {
    if (ExcitationCalEntry* last = LastExcitationEntry()) {
      MarkCalibrationRangeUsed(last->calibrationRange,
                               last->reverseExcitation == 0 ? kCalSingleEndedOffset : 0);
      last->integrationTicks = static_cast<uint32_t>(FnotchToIntegrationTicks(fnotch));
    }
  }
  // Parameter p (1-based) of the statement.
  int at = IntegrationPosition(index);
  auto param = [&](int p) { return IntWord(cursor[p - at]); };
  auto rangeOf = [&](int p) { return DecodeRangeCode(param(p), nullptr); };
  // The calibration range of the last excitation entry gets `bits`.
  auto markExcitation = [&](uint32_t bits) {
    if (ExcitationCalEntry* last = LastExcitationEntry())
      MarkCalibrationRangeUsed(last->calibrationRange, bits);
  };

  int32_t r = 0;
  uint32_t f = 0;
  // Each case sets r, the range of the measurement, and f, the offset flags applied to it after
  // the switch; other instructions mark range 0 with no extra flag.
  switch (index) {
    case kMX32T:
      if (param(2) != 0) {
        r = rangeOf(3);
        if (param(11) == 0) f = kCalDifferentialOffset;
      }
      if (param(10) != 0) {
        // This marks ranges 2 and 0 directly, besides the range that r selects.
        MarkCalibrationRangeUsed(2, 0);
        MarkCalibrationRangeUsed(0, param(11) == 0 ? kCalDifferentialOffset : 0);
      }
      break;
    case kBrHalf:
    case kBrHalf3W:
      r = rangeOf(3);
      if (param(8) == 0) {
        markExcitation(kCalSingleEndedOffset);
        f |= kCalSingleEndedOffset;
      } else {
        markExcitation(0);
      }
      break;
    case kBrHalf4W:
    case kBrFull6W: {
      r = rangeOf(3);
      bool noReversal = param(9) == 0 && param(10) == 0;
      uint32_t bits = noReversal ? kCalDifferentialOffset : 0;
      int32_t bridgeRange = rangeOf(4);
      // An automatic bridge range may use any range, so all three are marked with the same bits.
      if (bridgeRange == kRangeIndexAuto) {
        for (int i = 0; i < kCalibrationRangeCount; ++i) MarkCalibrationRangeUsed(i, bits);
      } else {
        MarkCalibrationRangeUsed(bridgeRange, bits);
      }
      if (noReversal) f = kCalDifferentialOffset;
      break;
    }
    case kBrFull:
      r = rangeOf(3);
      if (param(8) == 0 && param(9) == 0) {
        markExcitation(kCalSingleEndedOffset);
        f = kCalDifferentialOffset;
      } else {
        markExcitation(0);
      }
      break;
    case kVoltSe:
    case kTCSe:
      r = rangeOf(3);
      // Reads the parameter two before the integration parameter, whatever its number.
      if (param(at - 2) == 0) f |= kCalSingleEndedOffset;
      break;
    case kVoltDiff:
    case kTCDiff:
      r = rangeOf(3);
      // The flag parameter is number 5 for kVoltDiff and number 7 for kTCDiff.
      if (param(index == kVoltDiff ? 5 : 7) == 0) f = kCalDifferentialOffset;
      break;
    case kTherm41:
    case kTherm42:
      // Thermistor instructions measure on range 2 and add a fixed 2500 mV entry, so no
      // reverse-excitation word is read.
      r = 2;
      AddExcitationCalEntryFixed(2500, 0, static_cast<uint32_t>(FnotchToIntegrationTicks(fnotch)));
      break;
    case kTherm43:
      // r stays 0 here, so range 0 is marked with no offset flag.
      AddExcitationCalEntryFixed(1000, 0, static_cast<uint32_t>(FnotchToIntegrationTicks(fnotch)));
      break;
    case kPanelTemp:
      f |= kCalSingleEndedOffset;
      break;
    default:
      break;
  }

  // With an automatic range, every range gets the flags, but only range 0's integration is raised.
  if (r == kRangeIndexAuto) {
    for (int i = 0; i < kCalibrationRangeCount; ++i) MarkCalibrationRangeUsed(i, f);
    r = 0;
  } else {
    MarkCalibrationRangeUsed(r, f);
  }
  int32_t ticks = FnotchToIntegrationTicks(fnotch);
  if (r >= 0 && r < kCalibrationRangeCount) {
    CalibrationRangeRecord& range = CalibrationRanges()[r];
    // The integration only ever goes up, and it is clamped to kMaxIntegrationTicks to fit the
    // 16-bit field.
    if (ticks > range.integrationTicks)
      range.integrationTicks =
          static_cast<uint16_t>(ticks < kMaxIntegrationTicks ? ticks : kMaxIntegrationTicks);
  }
  return 1;
}

void AllocateExcitationCalResults() {
  gExcitationResultsTaken = 0;
  gExcitationCalResults = 0;
  // Sized from the final entry count, so it must run after every entry is made; with no entries
  // the address stays 0.
  if (gExcitationCalCount > 0) gExcitationCalResults = AddrOf(MemAlloc(gExcitationCalCount * 4));
}

LoggerAddr NextExcitationResultSlot() {
  if (gExcitationCalResults == 0 || gExcitationResultsTaken >= gExcitationCalCount) return 0;
  // The k-th call (counting from 0) returns base + 4 * k; any call after the last slot returns 0.
  return gExcitationCalResults + static_cast<LoggerAddr>(4 * gExcitationResultsTaken++);
}
