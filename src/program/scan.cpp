/*
 * Compiles BeginProg, SlowSequence, Scan, NextScan, ExitScan, ContinueScan, EndSequence and
 * SequentialMode into records, and fills one scan record for each Scan of the main sequence or of
 * a slow-sequence slot. The record arrays of a sequence are allocated at its first Scan, sized by
 * the counts pass 1 left, and indexed by gSequenceScanCount, which NextScan advances. CompileScan
 * checks the interval, zeroes the result-word counters and opens a record. CompileNextScan closes
 * that record: the counters become byte sizes and the measurement time becomes the idle time left
 * in the interval. gOpenScanCount pairs each Scan with its NextScan.
 */
#include "program/scan.h"

#include <cmath>
#include <cstdio>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/scan.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "values/statement_record.h"
#include "base/run_options.h"
#include "measure/measure_services.h"
#include "measure/qrb_chain.h"
#include "program/scan_executors.h"
#include "program/task_memory.h"
#include "statements/instruction_index.h"

// Index of the Scan being compiled within its sequence, and so the index of its record; NextScan
// advances it, while SlowSequence and ResetScanCompileState set it back to 0.
uint32_t gSequenceScanCount = 0;
int32_t gScanDepth = 0;
uint8_t gInSubScan = 0;
ScanRecord* gScanRecords = nullptr;
SlowScanRecord* gSlowScanRecords[kSlowSlots] = {};
LoggerAddr gSlowScanOfSlot[kSlowSlots] = {};
int32_t gSlowTimeSlotCount = 0;
uint32_t gResultWordCount = 0;
uint32_t gShortResultWordCount = 0;
uint32_t gSerialResultWordCount = 0;
uint32_t gPulseResultWordCount = 0;

namespace {

// The scan records allocated per sequence; the arrays hold exactly the counts of pass 1.
uint32_t gMainScanRecordCount = 0;
// For each slow slot, the count of records allocated for it; it stays 0 while the slot has no
// array.
uint32_t gSlowScanRecordCount[kSlowSlots] = {};

// Size of each time unit in 100-microsecond steps, in units-code order: Sec is 10000 steps, Day
// 864000000. kUnitNames follows the same order.
constexpr int32_t kUnitsPer100us[] = {1, 10, 10000, 600000, 36000000, 864000000};
constexpr const char* kUnitNames[] = {"uSec", "mSec", "Sec", "Min", "Hr", "Day"};
constexpr int32_t kSecondsPerDay = 86400;

// The slow-sequence slot being compiled: gCurrentSequence - 1 (-1 when it is out of the slot range).
int CurrentSlot() {
  // Sequence 1 is slot 0. The main sequence 0 and numbers past kSlowSlots give -1.
  int slot = static_cast<int>(gCurrentSequence) - 1;
  return slot >= 0 && slot < kSlowSlots ? slot : -1;
}

// For example, 2 s and 500000 us give 2 * 10000 + 5000 = 25000 steps.
uint32_t IntervalUnits(int32_t seconds, int32_t microseconds) {
  // Wraps as the logger's 32-bit arithmetic does for out-of-range intervals.
  return static_cast<uint32_t>(seconds) * 10000u + static_cast<uint32_t>(microseconds / 100);
}

// The scan count of a slot as pass 1 (or the background compile) left it; negative counts give none.
uint32_t PassOneSlotCount(int slot) {
  // A slot whose count is 0 or below gets no records, so each of its Scans reports that it has no
  // scan record.
  int32_t n = gPass1ScanCounts.sequenceScanCounts[slot];
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}


// The scans of a sequence are counted before compiling; a Scan beyond that count has no record to fill.
void ReportNoScanRecord() {
  // The message numbers scans from 1, so index 0 is reported as Scan 1.
  ReportError("Scan %d has no scan record.", static_cast<int>(gSequenceScanCount) + 1);
}

// Each BeginProg clears the scan-interval state. A second BeginProg is reported and still replaces
// gBeginProgRecord.
LoggerAddr MakeBeginProg() {
  auto* r = NewRecord<RecordHead>(kExecutorBeginProg);
  gScanInterval.seconds = gScanInterval.microseconds = 0;
  gScanInterval.declaredValue = gScanInterval.unitsCode = 0;
  if (gBeginProgRecord != 0) ReportError("Multiple BeginProgs.");
  gBeginProgRecord = AddrOf(r);
  return gBeginProgRecord;
}

void OpenSlowScan(ScanHeadRecord* head, SecUsec interval, uint32_t count) {
  int slot = CurrentSlot();
  // These checks report only; the record is filled whatever they find. For example, 250 mSec
  // passes, while 150 mSec fails the multiple-of-100mSec rule (150000 % 100000 is 50000).
  if (gInSub) ReportError("Cannot have scan in subroutine in a slow sequence.");
  if (interval.seconds == 0 && interval.microseconds < 100000)
    ReportError("Slow Scan interval must be >= 100mSec.");
  if (interval.microseconds % 100000 != 0) ReportError("Slow Scan interval must be a multiple of 100mSec.");
  if (interval.seconds > kSecondsPerDay) ReportError("Maximum Slow Scan interval is 1 Day.");
  // Cleared before the slot is known, so an out-of-range slot leaves no current slow scan.
  gSlowTimeSlotCount = 0;
  gCurrentSlowScan = 0;
  if (slot < 0) return;
  // The array of a slot is made at its first Scan only; later Scans of that slot index into it.
  if (gSlowScanRecords[slot] == nullptr) {
    uint32_t n = PassOneSlotCount(slot);
    gSlowScanRecordCount[slot] = n;
    gSlowScanRecords[slot] =
        static_cast<SlowScanRecord*>(MemAlloc(static_cast<int32_t>(n * sizeof(SlowScanRecord))));
  }
  if (gSequenceScanCount >= gSlowScanRecordCount[slot]) {
    ReportNoScanRecord();
    return;
  }
  SlowScanRecord* s = &gSlowScanRecords[slot][gSequenceScanCount];
  gSlowScanOfSlot[slot] = gCurrentSlowScan = AddrOf(s);
  // Unlike the main scan, which keeps a bare task index until NextScan, a slow scan stores the
  // task-word address right away.
  s->firstTaskWord = TaskWordAddr(gTaskIndex);
  s->loopLink = NextLinkOf(AddrOf(head));
  s->count = count;
  s->scanFlags = 0;
  s->interval = IntervalUnits(interval.seconds, interval.microseconds);
  // CloseSlowScan sums the first slotCount entries of this table.
  s->slots = AddrOf(MemAlloc(kSlowSlotStep * sizeof(int32_t)));
  s->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
}

void OpenMainScan(ScanHeadRecord* head, SecUsec interval, int32_t buffers, uint32_t count) {
  if (gScanRecords == nullptr) {
    int32_t n = gPass1ScanCounts.mainScanCount;
    gMainScanRecordCount = n > 0 ? static_cast<uint32_t>(n) : 0;
    gScanRecords =
        static_cast<ScanRecord*>(MemAlloc(static_cast<int32_t>(gMainScanRecordCount * sizeof(ScanRecord))));
  }
  if (gSequenceScanCount >= gMainScanRecordCount) {
    gCurrentScan = 0;
    ReportNoScanRecord();
    return;
  }
  ScanRecord* s = &gScanRecords[gSequenceScanCount];
  gCurrentScan = AddrOf(s);
  // Sequential mode uses a single buffer; pipeline mode keeps at least 2, so a declared 0 or 1
  // becomes 2.
  s->buffers = gSequentialMode != 0 ? 1u : static_cast<uint32_t>(buffers < 2 ? 2 : buffers);
  // Kept as an index for now; CloseMainScan turns it into an address, or into 0 when the scan
  // added no task words.
  s->firstTaskWord = static_cast<uint32_t>(gTaskIndex);
  s->count = count;
  s->intervalSeconds = interval.seconds;
  s->intervalMicroseconds = interval.microseconds;
  s->interval = IntervalUnits(interval.seconds, interval.microseconds);
  s->loopLink = NextLinkOf(AddrOf(head));
  s->serialChain = kEmptySerialChain;
  s->measurementTime = 0;
  s->scanFlags = 0;
  s->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
  // The interval is in 100-us steps, so dividing by 10 gives milliseconds: 25000 steps give 2500
  // ms.
  s->intervalMs = s->interval / 10;
  // The serial-device chain of the scan starts empty: the previous scan's chain ends here.
  gQrbChainTail = 0;
}

void CloseSlowScan(NextScanRecord* next) {
  SlowScanRecord* s = CurrentSlowScanRecord();
  if (s == nullptr) return;
  // gSlowTimeSlotCount is zeroed when the scan opens and is read here.
  s->slotCount = gSlowTimeSlotCount;
  s->resultBytes = gResultWordCount * 4;
  s->serialResultBytes = gSerialResultWordCount * 2;
  s->shortResultBytes = gShortResultWordCount * 2;
  s->exitLink = NextLinkOf(AddrOf(next));
  s->runs = 0;
  auto* slots = HostPtr<int32_t>(s->slots);
  uint32_t sum = 0;
  // With no slots, slotCount is forced to 0 and the first entry is cleared, so slotSum stays 0.
  if (s->slotCount > 0 && slots != nullptr) {
    for (int32_t i = 0; i < s->slotCount; ++i) sum += static_cast<uint32_t>(slots[i]);
  } else {
    s->slotCount = 0;
    if (slots != nullptr) slots[0] = 0;
  }
  s->slotSum = sum;
}

void CloseMainScan(NextScanRecord* next) {
  ScanRecord* s = CurrentScanRecord();
  // This check comes before the record check, so an unclosed SubScan is reported even when the
  // scan has no record.
  if (gInSubScan) ReportError("SubScan without Next SubScan.");
  if (s == nullptr) return;
  // Deferred items of kind 1 belong to CAN interface instructions, which add them to their scan: the
  // layout of each block group is finished now that all its members are known.
  for (LoggerAddr item = s->deferredItems; item != 0;) {
    // Each deferred item is a word list: word 0 holds its kind, word 2 the next item, and 0 ends
    // the list.
    const auto* words = HostPtr<uint32_t>(item);
    if (words[0] == 1) FinishCanBlock(item);
    item = words[2];
  }
  // The 4-byte and pulse counters count 32-bit words; the short and serial counters count 16-bit
  // words.
  s->resultBytes = gResultWordCount * 4;
  s->shortResultBytes = gShortResultWordCount * 2;
  s->serialResultBytes = gSerialResultWordCount * 2;
  s->pulseBytes = gPulseResultWordCount * 4;
  // 32-bit arithmetic: a scan charged more than its interval wraps here and is not corrected.
  if ((s->runFlags & kRunOverheadCharged) != 0 && s->interval - s->measurementTime < 500)
    s->measurementTime -= 15;
  s->exitLink = NextLinkOf(AddrOf(next));
  s->bufferIndex = s->previousIndex = s->runs = s->pending = s->runTime = 0;
  int32_t first = static_cast<int32_t>(s->firstTaskWord);
  // An index equal to the current task index means the scan added no task code.
  s->firstTaskWord = gTaskIndex != first ? TaskWordAddr(first) : 0;
  // Only pipeline mode checks the measurement time against the interval. The overrun is shown in
  // the unit the Scan declared: an overrun of 25 steps with mSec shows 3 (2.5 rounded up).
  if (gSequentialMode == 0 && s->measurementTime > s->interval) {
    char scratch[16];
    int32_t units = gScanInterval.unitsCode;
    ReportError("Scan interval too short for measurement by %d %s.",
                ScanIntervalToUnits(static_cast<int32_t>(s->measurementTime - s->interval), units),
                UnitName(units, scratch, sizeof scratch));
  }
  // From here on, measurementTime holds the idle time. A zero measurement counts as 15 steps, and
  // an overrun leaves 0; for example, an interval of 10000 with a measurement of 2000 leaves 8000.
  if (s->measurementTime == 0) s->measurementTime = 15;
  s->measurementTime = s->interval > s->measurementTime ? s->interval - s->measurementTime : 0;
  if (gSequentialMode == 0) EmitEndScan(kEndFastScan, 0);
  // The allowance is 20% of the interval with a floor of 5 steps: 10000 gives 2000 and 20 gives 5.
  // A scan flagged with kScanWaitDigTrig gets 0.
  uint32_t allowance = s->interval * 2 / 10;
  if (allowance < 5) allowance = 5;
  next->allowance = (s->scanFlags & kScanWaitDigTrig) != 0 ? 0 : allowance;
}

}  // namespace

// Returns null for a number past the allocated count, or before the first main Scan has allocated
// the array.
ScanRecord* MainScanRecord(uint32_t number) {
  return gScanRecords != nullptr && number < gMainScanRecordCount ? &gScanRecords[number] : nullptr;
}

SlowScanRecord* SlowScanRecordOf(int slot, uint32_t number) {
  if (slot < 0 || slot >= kSlowSlots || gSlowScanRecords[slot] == nullptr) return nullptr;
  return number < gSlowScanRecordCount[slot] ? &gSlowScanRecords[slot][number] : nullptr;
}

uint32_t MainScanRecordCount() { return gScanRecords != nullptr ? gMainScanRecordCount : 0; }

uint32_t SlowScanRecordCount(int slot) {
  if (slot < 0 || slot >= kSlowSlots || gSlowScanRecords[slot] == nullptr) return 0;
  return gSlowScanRecordCount[slot];
}

LoggerAddr CompileBeginProg(uint32_t*) { return MakeBeginProg(); }

LoggerAddr CompileSlowSequence(uint32_t* header) {
  auto* r = NewRecord<SequenceRecord>(kExecutorSequence);
  // A sequence compiled before BeginProg (the background sequence) is preceded by a BeginProg of its own.
  if (gBeginProgRecord == 0) HostPtr<RecordHead>(MakeBeginProg())->next = AddrOf(r);
  // Open structures are reported without stopping, but an open Scan stops pass 2.
  if (gOpenFor != 0) ReportError("FOR .. NEXT cannot span across sequences.");
  if (gOpenDo != 0) ReportError("DO .. LOOP cannot span across sequences.");
  if (gOpenIfSelect != 0) ReportError("IF or SELECT cannot span sequences.");
  if (gOpenScanCount != 0) {
    ReportError("Missing NextScan.");
    return kStopPass2;
  }
  gScanDepth = 0;
  // A SlowSequence statement met while the count is still 0 is moved to 1 first; a null header
  // leaves the count as it stands.
  if (header != nullptr && gCurrentSequence == 0) gCurrentSequence = 1;
  r->sequence = gCurrentSequence++;
  gSequenceScanCount = 0;
  gResultWordCount = 0;
  return AddrOf(r);
}

LoggerAddr CompileScan(uint32_t* header) {
  // The executor follows the mode in force at this point, so only a SequentialMode that comes
  // earlier makes this Scan sequential.
  auto* r = NewRecord<ScanHeadRecord>(gSequentialMode != 0 ? kExecutorScanSequential : kExecutorScanPipeLine);
  // Inside a Sub, the Scan only marks the SubRecord, and the nested-scan check is skipped.
  if (gInSub) {
    if (auto* sub = HostPtr<SubRecord>(gCurrentSubRecord)) sub->flags |= kSubHasScan;
  } else if (gOpenScanCount != 0) {
    ReportError("Scan without NextScan or nested Scans.");
  }

  // Defaults for a Scan without a header: a 60 s interval, 2 buffers and count 0, which runs
  // forever.
  SecUsec interval{60, 0};
  int32_t buffers = 2;
  uint32_t count = 0;
  if (header != nullptr) {
    if (gShowTimes != 0 && gCurrentSequence == 0) {
      char line[96];
      std::snprintf(line, sizeof line,
                    gInSub ? "\r\nline %d: Scan: %d (Subroutine)\r\n" : "\r\nline %d: Scan: %d\r\n",
                    static_cast<int>(gCurrentLine), static_cast<int>(gSequenceScanCount));
      WriteOutputOnly(line);
    }
    auto value = static_cast<int32_t>(header[1]);
    auto units = static_cast<int32_t>(header[2]);
    interval = IntervalToSecUsec(value, units);
    gScanInterval.declaredValue = value;
    gScanInterval.unitsCode = units;
    buffers = static_cast<int32_t>(header[3]);
    count = header[4];
    // Only the first rule that fails is reported.
    if (interval.seconds == 0 && interval.microseconds < 1000)
      ReportError("Scan %duSec invalid must be at least %dmSec.", static_cast<int>(interval.microseconds), 1);
    else if (interval.microseconds % 1000 != 0)
      ReportError("Scans must be a multiple of %dmSec.", 1);
    else if (interval.seconds > kSecondsPerDay)
      ReportError("Maximum Scan interval is 1 Day.");
  }
  // The interval is stored even when a rule above failed.
  gScanInterval.seconds = interval.seconds;
  gScanInterval.microseconds = interval.microseconds;

  r->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
  r->sequence = gCurrentSequence;
  gScanDepth = 0;
  // The counters restart for each scan; NextScan turns them into the byte sizes of the record.
  gResultWordCount = gShortResultWordCount = gSerialResultWordCount = gPulseResultWordCount = 0;
  if (gCurrentSequence != 0)
    OpenSlowScan(r, interval, count);
  else
    OpenMainScan(r, interval, buffers, count);
  gOpenScanCount += 1;
  return AddrOf(r);
}

LoggerAddr CompileNextScan(uint32_t*) {
  auto* r = NewRecord<NextScanRecord>(gSequentialMode != 0 ? kExecutorNextScanSequential
                                                           : kExecutorNextScanPipeLine);
  r->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
  // Advanced before the open-scan check, so even an unmatched NextScan moves the index on.
  gSequenceScanCount += 1;
  r->sequence = gCurrentSequence;
  ResetElapsedTimeState();
  // An unmatched NextScan stops pass 2 instead of closing a record.
  if (gOpenScanCount == 0) {
    ReportError("NextScan with no Scan.");
    return kStopPass2;
  }
  if (gCurrentSequence != 0)
    CloseSlowScan(r);
  else
    CloseMainScan(r);
  gOpenScanCount -= 1;
  return AddrOf(r);
}

LoggerAddr CompileEndSequence(uint32_t*) {
  auto* r = NewRecord<RecordHead>(kExecutorEndSequence);
  return AddrOf(r);
}

LoggerAddr CompileExitScan(uint32_t*) {
  auto* r = NewRecord<ScanMarkRecord>(kExecutorExitScan);
  r->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
  r->sequence = gCurrentSequence;
  if (gOpenScanCount == 0) ReportError("ExitScan not within a Scan.");
  return AddrOf(r);
}

LoggerAddr CompileContinueScan(uint32_t*) {
  auto* r = NewRecord<ScanMarkRecord>(kExecutorContinueScan);
  r->scanNumber = static_cast<uint8_t>(gSequenceScanCount);
  r->sequence = gCurrentSequence;
  if (gOpenScanCount == 0) ReportError("%s not within a Scan.", InstructionTable[instr::kContinueScan].name);
  return AddrOf(r);
}

LoggerAddr CompileSequentialMode(uint32_t*) {
  // Returns no record; the statement only switches the mode for the Scans and NextScans compiled
  // after it.
  gSequentialMode = -1;
  return 0;
}

// Returns 1 with an error for any instruction inside a slow sequence, and 0 in the main sequence.
// An index outside the table prints an empty name.
int CheckNotInSlowSequence(int instructionIndex) {
  if (gCurrentSequence == 0) return 0;
  const char* name = instructionIndex >= 0 && instructionIndex < kInstructionCount
                         ? InstructionTable[instructionIndex].name
                         : "";
  ReportError("%s not allowed in Slow Sequence", name);
  return 1;
}

int32_t UnitSize(int32_t units) { return units >= 0 && units <= kUnitDays ? kUnitsPer100us[units] : 1; }

// Any code outside the table is written as its number into scratch, so the result is valid only
// while scratch is.
const char* UnitName(int32_t units, char* scratch, int scratchSize) {
  if (units >= 0 && units <= kUnitDays) return kUnitNames[units];
  std::snprintf(scratch, static_cast<size_t>(scratchSize), "%d", static_cast<int>(units));
  return scratch;
}

int32_t ScanIntervalToUnits(int32_t time, int32_t units) {
  // time is in 100-us steps, so microseconds are time * 100, wrapping in 32 bits. Other units
  // round up, and results past the int32 range saturate; a NaN fails the first test and gives
  // INT32_MIN.
  if (units == kUnitMicroseconds) return static_cast<int32_t>(static_cast<uint32_t>(time) * 100u);
  float q = static_cast<float>(time) / static_cast<float>(UnitSize(units));
  float up = std::ceil(q);
  if (!(up > -2147483648.0f)) return INT32_MIN;
  if (up >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(up);
}

// The array pointers are only set to null; the next Scan allocates afresh from the pass-1 counts.
void ResetScanCompileState() {
  gResultWordCount = gShortResultWordCount = gSerialResultWordCount = gPulseResultWordCount = 0;
  gScanDepth = 0;
  gInSubScan = 0;
  gSequenceScanCount = 0;
  gSlowTimeSlotCount = 0;
  gScanRecords = nullptr;
  gMainScanRecordCount = 0;
  for (int slot = 1; slot < kSlowSlots; ++slot) {
    gSlowScanRecords[slot] = nullptr;
    gSlowScanRecordCount[slot] = 0;
    gSlowScanOfSlot[slot] = 0;
  }
}

namespace {
// Also clears slot 0, which ResetScanCompileState keeps; it is handed to the CompileStateReset
// object gScanReset.
void ResetAllScanState() {
  ResetScanCompileState();
  gSlowScanRecords[0] = nullptr;
  gSlowScanRecordCount[0] = 0;
  gSlowScanOfSlot[0] = 0;
}
CompileStateReset gScanReset(&ResetAllScanState);
}  // namespace
