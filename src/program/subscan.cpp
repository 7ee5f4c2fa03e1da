/*
 * Compiles SubScan ... NextSubScan pairs and runs the records they leave. CompileSubScan opens a
 * record, saves the enclosing scan's interval and result-word counters in it, switches
 * gScanInterval to the SubScan's interval and, in pipeline mode with a count above 1, emits a Load
 * Loop word before the body. CompileNextSubScan closes the pair: it turns the saved counters into
 * the body's size, multiplies the result words by the count and builds the repetition (copied
 * slow-sequence time slots, a padded loop with an unrolled last pass, or a plain jump back), then
 * restores the outer interval. gOpenSubScan and gInSubScan carry the open SubScan between the two
 * calls. At run time the pipeline executors step the result-buffer pointers once per pass and put
 * them back at the end; the sequential executors loop the records and sleep to a tick deadline.
 */
#include "program/subscan.h"

#include <cstring>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/subscan.h"
#include "statements/instruction_table.h"
#include "base/host_platform.h"
#include "measure/bus_modules.h"
#include "program/end_of_program.h"
#include "program/scan_executors.h"
#include "program/scan_timing.h"
#include "program/task_code.h"
#include "program/task_memory.h"

// Holds the address of the open record's loopLink field, not of the record; OpenSubScan and
// SubScanOf subtract the field offset to get the record back. Only ResetSubScanState clears it.
LoggerAddr gOpenSubScan = 0;
// Indexed by the SubScan's sequence (0 to 5); only ExecNextSubScanSequential counts here.
uint32_t gSubScanLateRuns[6] = {};

namespace {

// The largest count the 16-bit Loop Count word written by EmitLoadLoopCount can hold.
constexpr int32_t kMaxSubScanCount = 65535;
// Below this count the value fits the six-bit field (bits 3 to 8) of the Load Loop word itself,
// the same threshold EmitLoadLoopCount uses.
constexpr int32_t kLongLoopCount = 64;  // from this count on the Load Loop word takes a count word
// EmitJump keeps only nine bits of the offset.
constexpr int32_t kMaxJump = 511;
// Words of a bus-module use: type, address, command, next.
constexpr int kModuleUseNextWord = 3;

SubScanRecord* OpenSubScan() {
  if (gOpenSubScan == 0) return nullptr;
  return HostPtr<SubScanRecord>(gOpenSubScan - offsetof(SubScanRecord, loopLink));
}

SubScanRecord* SubScanOf(LoggerAddr loopLinkField) {
  return HostPtr<SubScanRecord>(loopLinkField - offsetof(SubScanRecord, loopLink));
}

// The module-use list of the open scan (main ScanRecord or SlowScanRecord).
LoggerAddr OpenScanModuleUses() {
  // A nonzero sequence is a slow sequence, whose uses hang off its SlowScanRecord.
  if (gCurrentSequence != 0) {
    const SlowScanRecord* s = CurrentSlowScanRecord();
    return s != nullptr ? s->moduleUses : 0;
  }
  const ScanRecord* s = CurrentScanRecord();
  return s != nullptr ? s->moduleUses : 0;
}

// Walks the next words to the tail; an empty list gives 0, and CompileSubScan stores that as
// "insert at the head".
LoggerAddr LastModuleUse(LoggerAddr use) {
  while (use != 0) {
    LoggerAddr next = HostPtr<uint32_t>(use)[kModuleUseNextWord];
    if (next == 0) break;
    use = next;
  }
  return use;
}

// Bus-module uses of the body: a SubScan-begin marker where the SubScan started (after the use that
// was last then, or at the head) and an end marker after the body, when the scan has any use.
void InsertBusSubScanMarkers(const SubScanRecord& r) {
  // With no module use in the scan neither marker is written.
  LoggerAddr head = OpenScanModuleUses();
  if (head == 0) return;
  auto* use = static_cast<BusModuleUse*>(MemAlloc(sizeof(BusModuleUse)));
  std::memset(use, 0, sizeof *use);
  use->type = kMarkSubScanBegin;
  use->address = kMarkSubScanBegin;
  // gScanInterval still holds the SubScan's interval here; CompileNextSubScan restores the outer
  // one only after this call.
  use->command = AddrOf(MakeBusSubScanCommand(gScanInterval.declaredValue, gScanInterval.unitsCode, r.count));
  if (r.moduleUseMark != 0) {
    auto* mark = HostPtr<BusModuleUse>(r.moduleUseMark);
    use->next = mark->next;
    mark->next = AddrOf(use);
  } else {
    use->next = head;
    if (gCurrentSequence != 0)
      CurrentSlowScanRecord()->moduleUses = AddrOf(use);
    else
      CurrentScanRecord()->moduleUses = AddrOf(use);
  }
  AddBusSubScanEndCommand();
}

// Converts to 100-microsecond units, dropping any remainder below 100 microseconds; for example 1
// s and 250000 microseconds give 10000 + 2500 = 12500.
int64_t IntervalUnits(int32_t seconds, int32_t microseconds) {
  return int64_t{seconds} * 10000 + microseconds / 100;
}

// The loop-count word(s) written by CompileSubScan just before the body, when they were stored: the Load
// Loop word of the SubScan's loop register, and for a long count the count word after it.
bool LoopWordsAt(int32_t bodyTaskIndex, int32_t count, int32_t loop) {
  // For count 100 the Load Loop word sits two words before the body, with the count word between.
  // The mask keeps the opcode bits and the loop register and ignores the count field, so both
  // forms match; it fails when no loop words were written, for example for count 1.
  int32_t words = count >= kLongLoopCount ? 2 : 1;
  int32_t at = bodyTaskIndex - words;
  if (at < 0) return false;
  uint16_t word = TaskMemory()[at];
  return (word & 0xFE07u) == 0x5000u + static_cast<uint32_t>(loop & 7);
}

// Appends a raw time slot to the open slow scan, growing its slot array by 10 entries whenever the count
// is a multiple of 10.
bool AppendRawSlot(int32_t value) {
  SlowScanRecord* s = CurrentSlowScanRecord();
  // False when there is no slow scan record or it has no slot array, so the caller stops copying.
  if (s == nullptr || s->slots == 0) return false;
  auto* slots = HostPtr<int32_t>(s->slots);
  if (gSlowTimeSlotCount != 0 && gSlowTimeSlotCount % kSlowSlotStep == 0) {
    int64_t bytes = (int64_t{gSlowTimeSlotCount} + kSlowSlotStep) * 4;
    // Sizes past the limit are clamped to kMaxAllocation + 1, so the 64-bit product is never
    // narrowed wrongly and MemGrow always sees a request above the limit.
    int32_t size = bytes > kMaxAllocation ? kMaxAllocation + 1 : static_cast<int32_t>(bytes);
    slots = static_cast<int32_t*>(MemGrow(slots, size));
    s->slots = AddrOf(slots);
  }
  slots[gSlowTimeSlotCount++] = value;
  return true;
}

void ReportTooShort(int32_t excess, int32_t units) {
  // The excess arrives in 100-microsecond units and is printed in the units the interval was
  // written in.
  char scratch[16];
  ReportError("SubScan interval too short for measurement by %d %s.", ScanIntervalToUnits(excess, units),
              UnitName(units, scratch, sizeof scratch));
}

void JumpBackToBody(const SubScanRecord& r) {
  // The SubScan loops on register sequence + 2, apart from registers 0 and 1 that the multiplexer,
  // pulse and long-delay loops use.
  EmitDecLoopCount(r.sequence + 2);
  // Counts the body words, the decrement just emitted and the jump itself; for a 5-word body that
  // gives 7, which brings execution back to the body's first word.
  int32_t n = gTaskIndex - r.bodyTaskIndex + 1;
  if (n > kMaxJump) ReportError("Too many measurements in SubScan.");
  EmitJump(-n);
}

// Pipeline mode in the main sequence. Returns true when the loop was closed here (filled-out form).
bool CloseMainSubScan(SubScanRecord& r, ScanRecord* scan) {
  uint32_t measured = scan != nullptr ? scan->measurementTime : 0;
  // bodyTime held the measurement time at SubScan; the difference is the time of one pass of the
  // body.
  r.bodyTime = static_cast<int32_t>(measured - static_cast<uint32_t>(r.bodyTime));
  if (r.bodyTime == 0 && (scan == nullptr || scan->moduleUses == 0))
    ReportError("No Measurements in SubScan.");
  int32_t loop = r.sequence + 2;
  if (r.count > 1 && r.interval != 0 && r.bodyTime != 0) {
    if (r.bodyTime > r.interval) {
      ReportTooShort(r.bodyTime - r.interval, gScanInterval.unitsCode);
    } else if (r.interval - r.bodyTime >= 2) {
      int32_t pad = r.interval - r.bodyTime;
      int32_t fillerStart = gTaskIndex;
      // For example interval 50 and body time 20 give a pad of 30 units, a 3000-microsecond delay.
      EmitLongDelay(static_cast<uint32_t>(pad) * 100u);
      AddScanTime(pad);
      r.bodyTime = r.interval;
      // The loop runs count - 1 padded passes; the last pass is the unrolled copy below.
      if (LoopWordsAt(r.bodyTaskIndex, r.count, loop)) {
        uint16_t* words = TaskMemory();
        if (r.count >= kLongLoopCount)
          words[r.bodyTaskIndex - 1] = static_cast<uint16_t>(r.count - 1);
        else
          words[r.bodyTaskIndex - 1] = static_cast<uint16_t>(
              (words[r.bodyTaskIndex - 1] & ~0x1F8u) | ((static_cast<uint32_t>(r.count - 1) & 63u) << 3));
      }
      // The count - 1 padded passes each take the interval, but the pad already charged here
      // belongs to them, not to the unrolled last pass, so it is taken off once.
      if (scan != nullptr)
        scan->measurementTime += static_cast<uint32_t>(r.count - 1) * static_cast<uint32_t>(r.bodyTime) -
                                 static_cast<uint32_t>(pad);
      JumpBackToBody(r);
      // Copies the body words, without the delay, after the jump: the last pass runs once with no
      // pad.
      for (int32_t i = r.bodyTaskIndex; i < fillerStart; ++i) EmitTaskWord("SubScan body", TaskMemory()[i]);
      return true;
    }
  }
  if (r.count > 1 && r.bodyTime == 0) {
    // No measurement followed the loop-count words: they are taken back.
    int32_t words = r.count >= kLongLoopCount ? 2 : 1;
    // Only when nothing was emitted after the loop words, so removing them cannot cut into other
    // words.
    if (gTaskIndex == r.bodyTaskIndex && LoopWordsAt(r.bodyTaskIndex, r.count, loop)) gTaskIndex -= words;
  }
  if (scan != nullptr)
    scan->measurementTime += static_cast<uint32_t>(r.count - 1) * static_cast<uint32_t>(r.bodyTime);
  return false;
}

void SaveClocks(SubScanRecord& r) {
  static_assert(sizeof(ScanClock) >= sizeof r.startTime);
  // Only sequences 0 to 5 have a clock in gScanClocks.
  if (r.sequence >= 0 && r.sequence < 6)
    std::memcpy(r.startTime, &gScanClocks[r.sequence], sizeof r.startTime);
}
void RestoreClocks(const SubScanRecord& r) {
  if (r.sequence >= 0 && r.sequence < 6)
    std::memcpy(&gScanClocks[r.sequence], r.startTime, sizeof r.startTime);
}
LoggerAddr* Slot(LoggerAddr address) { return HostPtr<LoggerAddr>(address); }
void SaveBuffers(SubScanRecord& r) {
  for (int i = 0; i < 2; ++i)
    if (LoggerAddr* p = Slot(r.bufferSlots[i])) r.savedBuffers[i] = *p;
}
void RestoreBuffers(const SubScanRecord& r) {
  for (int i = 0; i < 2; ++i)
    if (LoggerAddr* p = Slot(r.bufferSlots[i])) *p = r.savedBuffers[i];
}
// A zero link yields 0 instead of being read.
LoggerAddr Follow(LoggerAddr link) { return link != 0 ? *HostPtr<LoggerAddr>(link) : 0; }
// The main scan running at run time.
ScanRecord* RunningMainScan(const SubScanRecord& r) {
  // Only the main sequence has a ScanRecord whose SubScan state and clock these executors update.
  return r.sequence == 0 ? CurrentScanRecord() : nullptr;
}

void ResetSubScanState() {
  gOpenSubScan = 0;
  for (uint32_t& n : gSubScanLateRuns) n = 0;
}
// Registers ResetSubScanState to run with every compile-state reset.
CompileStateReset gSubScanReset(&ResetSubScanState);

}  // namespace

LoggerAddr CompileSubScan(uint32_t* header) {
  auto* r = NewRecord<SubScanRecord>(kExecutorSubScanPipeLine);
  r->count = static_cast<int32_t>(header[3]);
  // Set before the checks below, so a later NextSubScan still pairs with this record after they
  // report errors.
  gOpenSubScan = AddrOf(r) + offsetof(SubScanRecord, loopLink);
  if (r->count <= 0) {
    ReportError("SubScan must have >0 number of scans.");
    return kStopPass2;
  }
  if (r->count > kMaxSubScanCount) ReportError("Maximum number of scans for SubScan is 65535.");
  if (gOpenScanCount == 0) {
    ReportError("SubScan used outside of Scan .. NextScan.");
    return kStopPass2;
  }
  if (gInSubScan != 0) ReportError("Cannot Nest SubScans.");
  gInSubScan += 1;

  // The body's first record is read through this link at each repeated pass.
  r->loopLink = NextLinkOf(AddrOf(r));
  // Saved as starting values; CompileNextSubScan turns them into the body's word counts.
  r->resultWords = static_cast<int32_t>(gResultWordCount);
  r->shortResultWords = static_cast<int32_t>(gShortResultWordCount);
  r->passesLeft = r->count;
  r->outerSeconds = gScanInterval.seconds;
  r->outerMicroseconds = gScanInterval.microseconds;
  r->outerValue = gScanInterval.declaredValue;
  r->outerUnits = gScanInterval.unitsCode;
  // Remembers where the body's module uses will begin, for the SubScan-begin marker.
  r->moduleUseMark = LastModuleUse(OpenScanModuleUses());

  // The header words hold the interval value (1), its units (2) and the count (3).
  auto value = static_cast<int32_t>(header[1]);
  auto units = static_cast<int32_t>(header[2]);
  SecUsec interval = IntervalToSecUsec(value, units);
  gScanInterval.seconds = interval.seconds;
  gScanInterval.microseconds = interval.microseconds;
  gScanInterval.declaredValue = value;
  gScanInterval.unitsCode = units;
  int64_t field = IntervalUnits(interval.seconds, interval.microseconds);
  r->interval = static_cast<int32_t>(field);
  if (interval.microseconds % 100 != 0)
    ReportWarning("Interval resolution is 100 usec, sub scan interval is %d usec",
                  static_cast<int32_t>(static_cast<uint32_t>(r->interval) * 100u));
  // A nonzero interval under 100 microseconds rounds to 0 units.
  if (value != 0 && r->interval == 0) ReportError("SubScan interval must be at least 100 usec.");
  int64_t outer = IntervalUnits(r->outerSeconds, r->outerMicroseconds);
  // The outer interval must cover every pass: an outer 1 s is 10000 units, so count 10 at 1000
  // units just passes.
  if (r->interval != 0 && outer < int64_t{r->count} * r->interval)
    ReportError("Product of SubScan interval and iterations must be less than Main Scan interval.");

  r->sequence = gCurrentSequence;
  if (gCurrentSequence != 0) {
    // In a slow sequence bodyTime holds the index of the body's first time slot; in the main
    // sequence the measurement time at the start.
    r->bodyTime = gSlowTimeSlotCount;
    if (r->interval != 0) ReportError("Subscans in Slow Sequence must have zero interval.");
  } else {
    const ScanRecord* scan = CurrentScanRecord();
    r->bodyTime = scan != nullptr ? static_cast<int32_t>(scan->measurementTime) : 0;
  }
  if (gSequentialMode != 0) {
    r->head.executor = kExecutorSubScanSequential;
    // In 100-microsecond units, 10 is 1 ms; sequential intervals must be whole milliseconds above
    // that.
    if (r->interval != 0 && r->interval <= 10)
      ReportError("SequentialMode SubScan interval must be > %d mS.", 1);
    if (r->interval != 0 && r->interval % 10 != 0)
      ReportError("SubScan interval must be a multiple of %d mS.", 1);
  } else if (r->count > 1) {
    // A count of 1 gets no loop, and CompileNextSubScan emits no jump for it.
    EmitLoadLoopCount(gCurrentSequence + 2, r->count);
  }
  // The first body word; LoopWordsAt looks back from here for the loop words.
  r->bodyTaskIndex = gTaskIndex;
  return AddrOf(r);
}

LoggerAddr CompileNextSubScan(uint32_t*) {
  auto* n = NewRecord<NextSubScanRecord>(kExecutorNextSubScanPipeLine);
  SubScanRecord* r = OpenSubScan();
  if (gInSubScan == 0 || r == nullptr) {
    ReportError("Next SubScan without SubScan.");
    return kStopPass2;
  }
  // Closing does not clear gOpenSubScan; see the comment at the end.
  gInSubScan -= 1;
  n->subScan = gOpenSubScan;
  InsertBusSubScanMarkers(*r);

  ResultBuffers& buffers = ResultBufferState();
  // Slow sequence n uses slow buffer slot n - 1.
  int slot = r->sequence - 1;
  if (r->sequence == 0) {
    r->bufferSlots[0] = AddrOf(&buffers.result.current);
    r->bufferSlots[1] = AddrOf(&buffers.shortResult.current);
  } else if (slot >= 0 && slot < kSlowSlots) {
    r->bufferSlots[0] = AddrOf(&buffers.slowResult[slot].current);
    r->bufferSlots[1] = AddrOf(&buffers.slowShort[slot].current);
  }

  if (gSequentialMode != 0) {
    n->head.executor = kExecutorNextSubScanSequential;
    // A slow sequence's SubScan, or one with no main scan record, has no main measurement time to take.
    const ScanRecord* scan = r->sequence == 0 ? CurrentScanRecord() : nullptr;
    uint32_t measured = scan != nullptr ? scan->measurementTime : static_cast<uint32_t>(r->bodyTime);
    // The measured time only serves the too-short check; afterwards bodyTime becomes the ms-tick
    // step, so an interval of 250 units gives 25.
    r->bodyTime = static_cast<int32_t>(measured - static_cast<uint32_t>(r->bodyTime));
    if (r->count > 1 && r->interval != 0 && r->bodyTime > r->interval)
      ReportTooShort(r->bodyTime - r->interval, gScanInterval.unitsCode);
    r->bodyTime = r->interval / 10;
  } else {
    // The counters now hold the words one pass writes, and the totals grow by count - 1 more
    // passes: 3 words with count 5 add 12.
    r->resultWords = static_cast<int32_t>(gResultWordCount - static_cast<uint32_t>(r->resultWords));
    r->shortResultWords =
        static_cast<int32_t>(gShortResultWordCount - static_cast<uint32_t>(r->shortResultWords));
    uint32_t more = static_cast<uint32_t>(r->count - 1);
    gResultWordCount += more * static_cast<uint32_t>(r->resultWords);
    gShortResultWordCount += more * static_cast<uint32_t>(r->shortResultWords);
    bool closed = false;
    if (r->sequence != 0) {
      SlowScanRecord* s = CurrentSlowScanRecord();
      // Copies the body's slots, from first up to the end, count - 1 times; for end 8, first 5 and
      // count 4 the array ends with 8 + 3 * 3 = 17 slots.
      int32_t first = r->bodyTime;
      int32_t end = gSlowTimeSlotCount;
      if (s != nullptr && first >= 0 && first <= end) {
        // Copies whose slot array could never be allocated end the compile at once, as the growth
        // would once it passed the allocation limit, instead of filling memory up to that point.
        int64_t total = int64_t{end} + int64_t{end - first} * (r->count - 1);
        if (s->slots != 0 && (total - 1) * 4 > kMaxAllocation)
          MemGrow(HostPtr<void>(s->slots), kMaxAllocation + 1);
        for (int32_t pass = 1; pass < r->count; ++pass)
          for (int32_t i = first; i < end; ++i)
            if (!AppendRawSlot(HostPtr<int32_t>(s->slots)[i])) break;
      }
    } else {
      closed = CloseMainSubScan(*r, CurrentScanRecord());
    }
    // A main-sequence body with no time gets no jump, since its loop words were taken back.
    if (!closed && r->count > 1 && (r->sequence != 0 || r->bodyTime != 0)) JumpBackToBody(*r);
  }
  gScanInterval.seconds = r->outerSeconds;
  gScanInterval.microseconds = r->outerMicroseconds;
  gScanInterval.declaredValue = r->outerValue;
  gScanInterval.unitsCode = r->outerUnits;
  // gOpenSubScan keeps naming this SubScan: after "Cannot Nest SubScans." the nesting count is still
  // raised, so the second NextSubScan closes the same SubScan again instead of reporting a missing one.
  return AddrOf(n);
}

int32_t CurrentSubScanCount() {
  // Reports 0 once the nesting count is back at 0, even though gOpenSubScan still names the
  // record.
  const SubScanRecord* r = gInSubScan != 0 ? OpenSubScan() : nullptr;
  return r != nullptr ? r->passesLeft : 0;
}

// ---- run time ----

LoggerAddr ExecSubScanPipeLine(LoggerAddr record) {
  auto* r = HostPtr<SubScanRecord>(record);
  if (ScanRecord* scan = RunningMainScan(*r)) {
    // The state counts passes from 1 while the SubScan runs and returns to 0 after it.
    scan->subScanState = 1;
    SaveClocks(*r);
  }
  // Reset at each run, since the previous run counted it down to 0.
  r->passesLeft = r->count;
  // Saves the sequence's buffer pointers so that the last pass can put them back.
  SaveBuffers(*r);
  return r->head.next;
}

LoggerAddr ExecNextSubScanPipeLine(LoggerAddr record) {
  auto* n = HostPtr<NextSubScanRecord>(record);
  SubScanRecord* r = SubScanOf(n->subScan);
  ScanRecord* scan = RunningMainScan(*r);
  r->passesLeft -= 1;
  if (r->passesLeft > 0) {
    if (scan != nullptr) {
      scan->subScanState += 1;
      // Moves the main clock on by the SubScan's interval for each pass after the first.
      if (r->interval != 0) AdvanceScanClock(0, static_cast<uint32_t>(r->interval));
    }
    // Result words are 4 bytes and short-result words 2, so the next pass writes past the previous
    // one.
    if (LoggerAddr* p = Slot(r->bufferSlots[0])) *p += static_cast<uint32_t>(r->resultWords) * 4u;
    if (LoggerAddr* p = Slot(r->bufferSlots[1])) *p += static_cast<uint32_t>(r->shortResultWords) * 2u;
    // loopLink is the record's own next field, so this yields the body's first record again.
    return Follow(r->loopLink);
  }
  if (scan != nullptr) {
    scan->subScanState = 0;
    // The clock was saved only when it was moved, so it is put back only for a nonzero interval.
    if (r->interval != 0) RestoreClocks(*r);
  }
  RestoreBuffers(*r);
  return n->head.next;
}

LoggerAddr ExecSubScanSequential(LoggerAddr record) {
  auto* r = HostPtr<SubScanRecord>(record);
  // Saved for every sequence in 0 to 5, and restored at the end whatever the interval.
  SaveClocks(*r);
  r->passesLeft = r->count;
  if (ScanRecord* scan = RunningMainScan(*r)) scan->subScanState = 1;
  // The next deadline, in ms ticks, is kept in the result-words field.
  if (r->interval != 0)
    r->resultWords = static_cast<int32_t>(OsGetTicks() + static_cast<uint32_t>(r->bodyTime));
  return r->head.next;
}

LoggerAddr ExecNextSubScanSequential(LoggerAddr record) {
  auto* n = HostPtr<NextSubScanRecord>(record);
  SubScanRecord* r = SubScanOf(n->subScan);
  ScanRecord* scan = RunningMainScan(*r);
  r->passesLeft -= 1;
  if (r->passesLeft > 0) {
    if (scan != nullptr) scan->subScanState += 1;
    if (r->interval != 0) {
      if (r->sequence >= 0 && r->sequence < 6)
        AdvanceScanClock(r->sequence, static_cast<uint32_t>(r->interval));
      uint32_t now = OsGetTicks();
      auto deadline = static_cast<uint32_t>(r->resultWords);
      auto step = static_cast<uint32_t>(r->bodyTime);
      // The signed difference keeps working when the tick counter wraps. With deadline 1000 and
      // step 25, now 1010 is within one step, so the deadline becomes 1025 and the wait 15; now
      // 1040 counts a late pass and restarts the schedule at 1065 with a wait of 25.
      if (static_cast<int32_t>(now - deadline) <= static_cast<int32_t>(step)) {
        deadline += step;
      } else {
        if (r->sequence >= 0 && r->sequence < 6) gSubScanLateRuns[r->sequence] += 1;
        deadline = now + step;
      }
      r->resultWords = static_cast<int32_t>(deadline);
      int32_t wait = static_cast<int32_t>(deadline - now);
      // A deadline already passed gives a wait of 0 instead of a negative one.
      OsSleep(0, 1, wait > 0 ? wait : 0);
    }
    return Follow(r->loopLink);
  }
  if (scan != nullptr) scan->subScanState = 0;
  RestoreClocks(*r);
  return n->head.next;
}
