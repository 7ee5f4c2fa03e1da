/*
 * Run-time executors of the table instructions. CallTable and EditTable take ownership of a table
 * through its owner field, choose the clocks its node stamps with, and jump to the table's code.
 * The record then runs as EndEditTable, which releases the table. DataEvent is a state machine
 * that moves a table between the event's ring and its own ring. WorstCase hands the source's ring
 * to the chosen case table and writes a ranking record to the index table. MetaData keeps record
 * ranges in a circular entry list, which WriteMetaDataHeader and WriteMetaDataRanges write out.
 * DataTableNames renames tables, and a restart task answers WaitApplyAndRestart through a shared
 * event and flag.
 */
#include "tables/table_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "comms/comms_services.h"
#include "comms/table_definitions.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/run_values.h"
#include "base/text_util.h"
#include "expr/builtin_time.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "tables/record_lookup.h"
#include "tables/table_instructions.h"
#include "tables/table_sizing.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"

namespace {

// Marks lastRecord or outputPosition as having no record to output.
constexpr LoggerAddr kNoOutput = 0xFFFFFFFFu;
// The event the restart task waits on and WaitApplyAndRestart signals.
constexpr int32_t kRestartEvent = 30;
// A call waits this many times for another sequence to finish with the table before it gives up: on a
// host that runs one task, nobody else can release the table.
constexpr int32_t kOwnerWaitLimit = 1000;

// The restart sequence's record, set when its task starts.
LoggerAddr gRestartRecord = 0;

void ResetRuntimeState() { gRestartRecord = 0; }
// Registered through CompileStateReset, so that gRestartRecord is cleared along with the compile
// state.
CompileStateReset gRuntimeReset(&ResetRuntimeState);

// The second word of a record is the address of the next record to run.
LoggerAddr Next(LoggerAddr record) { return LoadAt<uint32_t>(HostPtr<uint32_t>(record) + 1); }

LoggerAddr OperandAddress(const Operand& o) {
  // A fixed address is used as it is. Otherwise the code is evaluated, and 0 means neither was
  // given.
  if (o.value != 0) return o.value;
  return o.code != 0 ? EvaluateExpression(o.code, 0, 0) : 0;
}

// A numeric operand: read by the type of the variable that holds it, else as a FLOAT.
double OperandNumber(const Operand& o) {
  LoggerAddr at = OperandAddress(o);
  if (at == 0) return 0.0;
  DataType type = kTypeFloat;
  int32_t length = 0;
  if (o.value != 0) {
    // Only a variable address has a declared type. An evaluated result is always read as a FLOAT.
    if (auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(at)); d != nullptr) {
      type = d->type;
      length = InnermostDimension(d);
    }
  }
  float f = 0.0f;
  double d = 0.0;
  ReadValueAsFloat(&f, &d, type, length, HostPtr<uint8_t>(at));
  return type == kTypeDouble ? d : static_cast<double>(f);
}
// A LONG operand: a variable by its declared type, an expression's result by its class (a LONG word, not
// a FLOAT), truncated as every integer store is.
int32_t OperandLong(const LongOperand& o) {
  LoggerAddr at = o.value != 0 ? o.value : o.code != 0 ? EvaluateExpression(o.code, 0, 0) : 0;
  if (at == 0) return 0;
  return DoubleToLongStored(ReadRunValue(ParamValueRun(at, o.typeClass, nullptr), 0));
}
// An operand counts as given when it has an address or code, even if its value is 0.
bool OperandGiven(const LongOperand& o) { return o.value != 0 || o.code != 0; }
bool OperandTrue(const Operand& o) {
  LoggerAddr at = OperandAddress(o);
  // A missing operand counts as true; otherwise the FLOAT read is true when it is not zero.
  return at == 0 || LoadAt<float>(HostPtr<uint8_t>(at)) != 0.0f;
}

bool ClockHasScan(int32_t sequence) {
  // Only sequences 0 to 5 have scan clocks.
  return sequence >= 0 && sequence < 6 && gScanClocks[sequence].hasScan != 0;
}

LoggerSeconds AddInterval(const TableRecord& t, LoggerSeconds time) {
  // The sub-second is in units of 100 microseconds, 10000 to a second. For example, 9500 plus 2 s
  // 100000 us gives 10500, so seconds gain 3 and the sub-second becomes 500.
  int64_t sub = static_cast<int64_t>(time.subSecond) + t.intervalUsec / 100;
  time.seconds = static_cast<uint32_t>(time.seconds + t.intervalSec + sub / 10000);
  time.subSecond = static_cast<uint32_t>(sub % 10000);
  return time;
}

// ---- DataEvent ----

void ReturnToOwnRing(DataEventRecord& r, TableRecord& t) {
  // The working ring returns to the own ring. The low 16 bits of the stamp word saved by
  // RearmEvent are restored, and the high bits are kept.
  t.work = t.ring;
  t.stamp = (t.stamp & kStampHigh) | (r.runState[1] & 0xFFFF);
}

// The pre-trigger records move into the table's own ring, oldest first, behind its last record; the
// event's records follow them.
void CopyPreTrigger(DataEventRecord& r, TableRecord& t) {
  const int64_t stored = t.work.recordNumber;
  // Records are taken from the event's working ring: with 50 stored and a pre-trigger of 10,
  // records 40 to 49 are taken.
  const int64_t wanted = std::min<int64_t>(stored, r.preTrigger);
  std::vector<std::pair<LoggerSeconds, std::vector<uint8_t>>> records;
  if (wanted > 0 && t.recordBytes > 0) {
    std::vector<uint8_t> buffer(static_cast<size_t>(t.recordBytes));
    for (int64_t number = stored - wanted; number < stored; ++number) {
      int32_t result[4];
      LocateTableRecord(result, buffer.data(), static_cast<uint32_t>(number),
                        static_cast<uint32_t>(r.tableNumber) | kLocateWorkingRing, 0, t.recordBytes, 0);
      // A record that cannot be located, or that comes back under another number, is skipped.
      if (result[kLocateCount] <= 0 || result[kLocateFirstNumber] != number) continue;
      records.push_back(
          {{static_cast<uint32_t>(result[kLocateSeconds]), static_cast<uint32_t>(result[kLocateSubSecond])},
           buffer});
    }
  }
  // The records are copied before the switch, because once the own ring is active they can no
  // longer be reached through the working ring.
  ReturnToOwnRing(r, t);
  OsTakeSemaphore(TableLock(t), 0);
  LoggerSeconds expected{};
  for (size_t i = 0; i < records.size(); ++i) {
    const LoggerSeconds& time = records[i].first;
    // A record that does not follow its predecessor by one interval opens a frame of its own.
    if (t.lapses > 0 && (i == 0 || time.seconds != expected.seconds || time.subSecond != expected.subSecond))
      t.flags |= kTableLapsed;
    AppendTableRecord(&t, time, records[i].second.data());
    expected = AddInterval(t, time);
  }
  // Setting the lapse after the last copy makes the event's first record start a frame of its own.
  if (t.lapses > 0) t.flags |= kTableLapsed;
}

void RearmEvent(DataEventRecord& r, TableRecord& t) {
  // The minor-frame state of the stamp word belongs to the ring being written: the table's own waits.
  r.runState[1] = t.stamp & 0xFFFF;
  t.stamp &= kStampHigh;
  // The event ring is emptied, and the working ring takes it over while keeping the own ring's
  // record capacity as its size.
  r.ring.write = r.ring.frameStart = r.ring.frameEnd = r.ring.start;
  r.ring.wrapped = 0;
  r.ring.recordNumber = 0;
  t.work = r.ring;
  t.work.size = t.ring.size;
}

// ---- WorstCase ----

struct RankSlot {
  // The slots lie back to back, 16 bytes apart, from slotStart to slotFree.
  float rank;
  LoggerAddr caseTable;
  uint32_t time[2];
};
static_assert(sizeof(RankSlot) == 16);

void FindExtremes(WorstCaseRecord& r) {
  // Ties keep the earlier slot. With no slots used, both extremes stay at slotStart.
  r.slotHighest = r.slotLowest = r.slotStart;
  for (LoggerAddr a = r.slotStart; a < r.slotFree; a += sizeof(RankSlot)) {
    if (HostPtr<RankSlot>(a)->rank > HostPtr<RankSlot>(r.slotHighest)->rank) r.slotHighest = a;
    if (HostPtr<RankSlot>(a)->rank < HostPtr<RankSlot>(r.slotLowest)->rank) r.slotLowest = a;
  }
}

// A record of the ranking into the index table: the slots' times, then their ranks. A slot keeps the scan
// time of its event (sub-second in 100 microseconds); the index's Time field is NSEC, seconds then
// nanoseconds.
void WriteRankingIndex(WorstCaseRecord& r, TableRecord& index, LoggerSeconds time, LoggerAddr caseStart) {
  TableRing& ring = index.ring;
  const int32_t fb = index.frameBytes;
  // Nothing is written without a ring, or when one frame would not fit in it.
  if (ring.start == 0 || fb <= 0 || ring.end - ring.start < static_cast<uint32_t>(fb)) return;
  // A frame that would pass the ring's end goes to its start instead, and the ring is marked
  // wrapped.
  if (ring.write + static_cast<uint32_t>(fb) > ring.end) {
    ring.write = ring.start;
    ring.wrapped = 1;
  }
  uint8_t* p = HostPtr<uint8_t>(ring.write);
  FrameHeader h{time.seconds, time.subSecond, ring.recordNumber};
  std::memcpy(p, &h, sizeof h);
  p += kFrameHeaderBytes;
  // The times take 8 bytes each, and the ranks follow them at 4 bytes each: with 3 cases, the
  // ranks start at byte 24.
  for (int32_t i = 0; i < r.numCases; ++i) {
    const RankSlot& slot = *HostPtr<RankSlot>(r.slotStart + 16 * i);
    StoreAt<uint32_t>(p + 8 * i, slot.time[0]);
    // Multiplying by 100000 turns units of 100 microseconds into nanoseconds.
    StoreAt<uint32_t>(p + 8 * i + 4, slot.time[1] * 100000u);
    std::memcpy(p + 8 * r.numCases + 4 * i, &slot.rank, 4);
  }
  // The counter wraps at 4096. It fills the footer's low bits under the high part of the index
  // stamp.
  r.frameCounter = (r.frameCounter + 1) % 4096;
  StoreAt<uint32_t>(HostPtr<uint8_t>(ring.write + static_cast<uint32_t>(fb) - kFrameFooterBytes),
                    (index.stamp & kStampHigh) | static_cast<uint32_t>(r.frameCounter));
  ++ring.recordNumber;
  ring.write += static_cast<uint32_t>(fb);
  ring.frameStart = ring.frameEnd = ring.write;
  index.work = ring;
  index.lastRecord = caseStart;
}

// ---- MetaData ----

struct MetaEntry {
  // The entry covers the records from first up to, but not including, end, all sharing the value
  // whose text lies at text.
  uint32_t first;
  uint32_t end;
  LoggerAddr text;
};
static_assert(sizeof(MetaEntry) == 12);

const char* MetaKindMark(int32_t kind) {
  static const char* const kMarks[] = {"", "#S", "#T", "#F", "#R", "#V"};
  // Kinds 1 to 5 get a mark, and any other kind gets an empty one.
  return kind >= 1 && kind <= 5 ? kMarks[kind] : "";
}

const char* MetaValueText(const MetaDataRecord& r) {
  LoggerAddr at = OperandAddress(r.value);
  return at != 0 ? HostPtr<const char>(at) : "";
}

}  // namespace

// ---- calling tables ----

LoggerAddr RunCallTable(LoggerAddr record) { return CallTableTimed(record, CurrentSequence()); }

LoggerAddr CallTableTimed(LoggerAddr record, int32_t sequence) {
  auto* r = HostPtr<TableCallRecord>(record);
  // Table 0 and numbers outside the table list are passed over.
  if (r->tableNumber <= 0 || r->tableNumber >= gTableCount) return r->next;
  TableRecord& t = *TableAt(r->tableNumber);
  auto* node = HostPtr<DataTableNode>(r->node);
  if (t.head == 0 || node == nullptr) return r->next;
  // The owner is tested and set inside one critical section, so two callers cannot both take the
  // table. A caller that gives up skips this call.
  for (int32_t wait = 0;; ++wait) {
    OsEnterCritical();
    bool free = t.owner == 0;
    if (free) t.owner = record;
    OsExitCritical();
    if (free) break;
    if (wait >= kOwnerWaitLimit) return r->next;
    OsYield();
  }
  // The next run of this record runs EndEditTable, which restores keptExecutor and clears the
  // owner.
  r->executor = kExecutorEndEditTable;

  // An interval longer than kHourTimedSeconds is timed by the seconds clock; a shorter one is
  // timed by the hour clock.
  const bool longInterval = t.intervalSec > kHourTimedSeconds;
  const LoggerAddr ownStamp = AddrOf(&r->stamp[0]);
  const bool timed = t.intervalSec != 0 || t.intervalUsec != 0;
  if (sequence == 0 && (ClockHasScan(0) || timed)) {
    node->stampSource = SecondClockSource(0);
    node->timeBase = longInterval ? SecondClockSource(0) : HourClockSource(0);
  } else if (sequence >= 1 && sequence < 6 && ClockHasScan(sequence)) {
    node->stampSource = SecondClockSource(sequence);
    node->timeBase = longInterval ? SecondClockSource(sequence) : HourClockSource(sequence);
  } else {
    // With no scan clock to use, the record time is captured into the call, and both the stamp and
    // the time base read from it.
    LoggerSeconds now = OsGetRecordTime();
    r->stamp[0] = now.seconds;
    r->stamp[1] = now.subSecond;
    node->stampSource = node->timeBase = ownStamp;
  }
  if (OperandGiven(r->timeStamp)) {
    r->stamp[0] = static_cast<uint32_t>(OperandLong(r->timeStamp));
    r->stamp[1] = 0;
    node->stampSource = ownStamp;
  }
  // This check comes after the TimeStamp operand, so the time of the call replaces even a given
  // stamp.
  if ((t.flags & kTableCallTime) != 0) {
    LoggerSeconds now = OsGetRecordTime();
    r->stamp[0] = now.seconds;
    r->stamp[1] = now.subSecond;
    node->stampSource = ownStamp;
  }
  return t.head;
}

LoggerAddr EndEditTable(LoggerAddr record) {
  auto* r = HostPtr<TableCallRecord>(record);
  r->executor = r->keptExecutor;
  TableRecord& t = *TableAt(r->tableNumber);
  t.owner = 0;
  // After an edit, the working ring set up by RunEditTable is dropped.
  if (r->keptExecutor == kExecutorEditTable) t.work = t.ring;
  return r->next;
}

LoggerAddr RunEditTable(LoggerAddr record) {
  auto* r = HostPtr<TableCallRecord>(record);
  if (r->tableNumber <= 0 || r->tableNumber >= gTableCount) return r->next;
  TableRecord& t = *TableAt(r->tableNumber);
  int32_t n = OperandLong(r->recordNumber);
  const int64_t count = t.work.recordNumber;
  // The edited record must already exist and lie within the ring. With frameBytes 40, record 3 is
  // written at start + 120.
  if (n >= 0 && n <= count && n < t.work.size && count <= t.work.size && t.frameBytes > 0) {
    t.work = t.ring;
    t.work.recordNumber = static_cast<uint32_t>(n);
    t.work.write = t.work.frameStart = t.work.frameEnd =
        t.ring.start + static_cast<uint32_t>(n * t.frameBytes);
    // A working ring that ends elsewhere is never committed: the edit rewrites the record in place.
    t.work.end = t.ring.end + 1;
    t.flags |= kTableNewFrame;
    // The edit then runs like a call of the table, through the same ownership and clock choice.
    return RunCallTable(record);
  }
  ReportWarning("Editing Record %d does not exist", static_cast<int>(n));
  return r->next;
}

LoggerAddr RunDataTableNode(LoggerAddr nodeAddress) {
  auto* node = HostPtr<DataTableNode>(nodeAddress);
  // After this first run the node's executor is the plain node, so the timing below is set up
  // once.
  node->executor = kExecutorTableNode;
  const TableRecord& t = node->table;
  node->intervalUnits = 0;
  // The alignment is skipped for negative intervals and for declaredUnits 6.
  if (t.intervalSec >= 0 && t.intervalUsec >= 0 && t.declaredUnits != 6) {
    const LoggerSeconds base = ReadTimeSource(node->timeBase);
    node->firstTimeBase[0] = base.seconds;
    node->firstTimeBase[1] = base.subSecond;
    if (t.intervalSec <= kHourTimedSeconds) {
      // In units of 10000 per second, 60 s gives 600000.
      int64_t interval = static_cast<int64_t>(t.intervalSec) * 10000 + t.intervalUsec / 100;
      if (interval != 0) {
        int64_t d = node->timeIntoUnits - static_cast<int64_t>(base.subSecond) % interval;
        // This is the first time at or after the base that matches timeIntoUnits modulo the
        // interval. For example, base 1234567 and offset 0 give d = -34567 and within = 1800000.
        int64_t within = static_cast<int64_t>(base.subSecond) + d + (d < 0 ? interval : 0);
        node->nextOutput[0] = static_cast<uint32_t>(base.seconds + within / kUnitsPerHour);
        node->nextOutput[1] = static_cast<uint32_t>(within % kUnitsPerHour);
        node->intervalUnits = ClampToInt(interval);
      }
    } else {
      // Long intervals are aligned in whole seconds. With a day's interval, offset 0 and base
      // 100000, the next output is at 172800.
      int64_t interval = t.intervalSec;
      node->timeIntoUnits = t.timeIntoSec;
      int64_t d = node->timeIntoUnits - static_cast<int64_t>(base.seconds) % interval;
      node->nextOutput[0] = static_cast<uint32_t>(base.seconds + d + (d < 0 ? interval : 0));
      node->nextOutput[1] = 0;
      node->intervalUnits = ClampToInt(interval);
    }
  }
  return RunTableNode(nodeAddress);
}

LoggerAddr RunTableNode(LoggerAddr node) { return TableOutputStep(HostPtr<DataTableNode>(node), nullptr); }

// ---- changing tables ----

LoggerAddr RunResetTable(LoggerAddr record) {
  auto* r = HostPtr<ResetTableRecord>(record);
  if (r->tableNumber <= 0 || r->tableNumber >= gTableCount) return r->next;
  TableRecord& t = *TableAt(r->tableNumber);
  if ((t.flags & kTableStructure) != 0) {
    int32_t n = OperandGiven(r->count) ? OperandLong(r->count) : 0;
    // The count applies only when that many frames fit within the ring, and the definitions are
    // then rewritten.
    if (n > 0 && static_cast<int64_t>(t.frameBytes) * n < static_cast<int64_t>(t.ring.end - t.ring.start)) {
      t.ring.size = n;
      t.ring.recordNumber = static_cast<uint32_t>(n + 1);
      WriteTableDefinitions(static_cast<uint8_t>(r->tableNumber + 1), nullptr, 0);
    }
  } else {
    ResetTableByNumber(r->tableNumber);
  }
  return r->next;
}

LoggerAddr RunFileMark(LoggerAddr record) {
  auto* r = HostPtr<TableNumberRecord>(record);
  if (r->tableNumber > 0 && r->tableNumber < gTableCount) TableAt(r->tableNumber)->flags |= kTableFileMark;
  return r->next;
}

LoggerAddr RunCardOut(LoggerAddr record) {
  // The record's layout is unknown here, so its next address comes from the shared second word.
  FlushTablesToCard(0);
  return Next(record);
}

LoggerAddr RunDataEvent(LoggerAddr record) {
  auto* r = HostPtr<DataEventRecord>(record);
  if (r->tableNumber <= 0 || r->tableNumber >= gTableCount) return r->next;
  TableRecord& t = *TableAt(r->tableNumber);
  // Every transition either returns or moves towards the re-arm, which waits: a few steps suffice.
  for (int step = 0; step < 8; ++step) {
    switch (r->state) {
      case kEventRearm:
        // Re-arming clears the event bits. A worst-case source keeps its own ring and waits for
        // the start trigger, with no pre-trigger.
        t.flags &= ~(0x40000u | kTableEventComplete | kTableEventWaits | kTableRestartEvent);
        if ((t.flags & kTableWorstCaseSource) != 0) {
          r->state = kEventWaitSource;
        } else {
          RearmEvent(*r, t);
          r->state = kEventPreTrigger;
        }
        continue;
      case kEventWaitSource:
        if (!OperandTrue(r->startTrigger)) return r->next;
        r->state = kEventRunning;
        continue;
      case kEventPreTrigger:
        if (!OperandTrue(r->startTrigger)) {
          // Without a restart the event keeps waiting. With one it returns to the own ring and
          // re-arms.
          if ((t.flags & kTableRestartEvent) == 0) return r->next;
          ReturnToOwnRing(*r, t);
          r->state = kEventRearm;
          continue;
        }
        CopyPreTrigger(*r, t);
        r->state = kEventRunning;
        continue;
      case kEventRunning:
        if (!OperandTrue(r->stopTrigger)) return r->next;
        r->state = kEventStopSeen;
        continue;
      case kEventStopSeen:
        r->runState[0] =
            static_cast<uint32_t>(std::abs(static_cast<int64_t>(r->postTrigger)) + t.work.recordNumber);
        r->state = kEventPostTrigger;
        continue;
      case kEventPostTrigger: {
        if ((t.flags & kTableRestartEvent) != 0) {
          r->state = kEventRearm;
          continue;
        }
        // The event ends with no post-trigger, when the target is reached, or, when the
        // post-trigger is negative, when the start trigger holds again.
        bool ends = r->postTrigger == 0 || t.work.recordNumber >= r->runState[0] ||
                    (r->postTrigger < 0 && OperandTrue(r->startTrigger));
        if (!ends) return r->next;
        t.flags |= kTableEventComplete;
        r->state = kEventDone;
        return r->next;
      }
      case kEventDone:
      default:
        // A finished event stays finished until a restart or the waits flag asks for the next one.
        if ((t.flags & (kTableRestartEvent | kTableEventWaits)) == 0) return r->next;
        r->state = kEventRearm;
        continue;
    }
  }
  return r->next;
}

LoggerAddr RunWorstCase(LoggerAddr record) {
  auto* r = HostPtr<WorstCaseRecord>(record);
  if (r->sourceTable <= 0 || r->sourceTable >= gTableCount || r->slotStart == 0) return r->next;
  // Each run first clears the previous case table's output mark, so its records are output only on
  // the run that chose it.
  if (r->currentCase != 0) HostPtr<TableRecord>(r->currentCase)->lastRecord = kNoOutput;
  TableRecord& source = *TableAt(r->sourceTable);
  // The index table follows the case tables.
  TableRecord* index =
      r->firstCaseTable + r->numCases < gTableCount ? TableAt(r->firstCaseTable + r->numCases) : nullptr;
  if ((source.flags & kTableRestartRanking) != 0) {
    r->slotFree = r->slotHighest = r->slotLowest = r->slotStart;
    source.flags &= ~kTableRestartRanking;
  }
  TableRecord* chosen = nullptr;
  LoggerSeconds time{};
  if ((source.flags & kTableEventWaits) != 0) {
    float rank = static_cast<float>(OperandNumber(r->rankVar));
    float change = static_cast<float>(OperandNumber(r->change));
    time = *CurrentScanTimestamp();
    RankSlot* slot = nullptr;
    // Free slots are filled in order, and slot k is bound to case table firstCaseTable + k.
    if (r->slotFree < r->slotEnd) {
      slot = HostPtr<RankSlot>(r->slotFree);
      int32_t k = static_cast<int32_t>((r->slotFree - r->slotStart) / sizeof(RankSlot));
      slot->caseTable = gTables[r->firstCaseTable + k];
      r->slotFree += sizeof(RankSlot);
    } else if (r->maxMin != 1) {
      // Unless maxMin is 1, the highest slot is replaced by a rank lower than it by more than
      // change.
      if (HostPtr<RankSlot>(r->slotHighest)->rank - change > rank) slot = HostPtr<RankSlot>(r->slotHighest);
    } else if (rank > HostPtr<RankSlot>(r->slotLowest)->rank + change) {
      slot = HostPtr<RankSlot>(r->slotLowest);
    }
    if (slot != nullptr) {
      slot->rank = rank;
      slot->time[0] = time.seconds;
      slot->time[1] = time.subSecond;
      chosen = HostPtr<TableRecord>(slot->caseTable);
      FindExtremes(*r);
    }
  }
  if (chosen == nullptr) {
    if (index != nullptr) index->lastRecord = kNoOutput;
    return r->next;
  }
  // The event's records now belong to the case table; the source goes on in the case table's memory.
  OsTakeSemaphore(TableLock(source), 0);
  TableRing former = chosen->ring;
  chosen->ring = source.ring;
  chosen->work = chosen->ring;
  const uint32_t count = source.ring.recordNumber;
  // The source takes the case table's former memory, emptied. It keeps its record count and the
  // size of its previous ring.
  source.ring = former;
  source.ring.write = source.ring.frameStart = source.ring.frameEnd = source.ring.start;
  source.ring.wrapped = 0;
  source.ring.recordNumber = count;
  source.ring.size = chosen->ring.size;
  source.work = source.ring;
  source.flags &= ~kTableNewFrame;
  chosen->lastRecord = chosen->ring.start;
  r->currentCase = AddrOf(chosen);
  if (index != nullptr) WriteRankingIndex(*r, *index, time, chosen->ring.start);
  return r->next;
}

LoggerAddr RunMetaData(LoggerAddr record) {
  auto* r = HostPtr<MetaDataRecord>(record);
  if (r->tableNumber == 0 || r->tableNumber >= gTableCount || r->entries == 0 || r->entryCount <= 0)
    return r->next;
  TableRecord& t = *TableAt(r->tableNumber);
  if (t.outputPosition == kNoOutput) return r->next;
  // The range is recorded against the last record written.
  const uint32_t number = t.work.recordNumber - 1;
  const char* value = MetaValueText(*r);
  auto* entries = HostPtr<MetaEntry>(r->entries);
  const size_t textSize = static_cast<size_t>(r->textSizeLess1) + 1;
  if (r->used > 0) {
    MetaEntry& current = entries[r->cursor];
    // The same text right after the range extends it. For example, [10, 12) with record 12 becomes
    // [10, 13).
    if (current.end == number && std::strncmp(HostPtr<const char>(current.text), value, textSize) == 0) {
      ++current.end;
      return r->next;
    }
    // The cursor moves on in a circle, so when the list is full the oldest entry is overwritten.
    r->cursor = (r->cursor + 1) % r->entryCount;
  }
  r->used = std::min(r->used + 1, r->entryCount);
  MetaEntry& entry = entries[r->cursor];
  entry.first = number;
  entry.end = number + 1;
  // With a text size of 1 nothing is stored; otherwise at most textSizeLess1 characters are
  // copied, leaving room for the terminator.
  if (r->textSizeLess1 != 0) {
    char* text = HostPtr<char>(entry.text);
    size_t n = strnlen(value, r->textSizeLess1);
    std::memcpy(text, value, n);
    text[n] = '\0';
  }
  return r->next;
}

LoggerAddr RunDataTableNames(LoggerAddr record) {
  auto* r = HostPtr<DataTableNamesRecord>(record);
  LoggerAddr destination = OperandAddress(r->destination);
  if (destination == 0) return r->next;
  // The first run caches the row's end, the string length and the bytes left in the first element,
  // and later runs reuse them.
  if (r->rowEnd == 0) {
    int32_t length = 0;
    int32_t left = 0;
    r->rowEnd = ElementBoundsAtAddress(destination, &length, &left);
    if (r->rowEnd == 0) return r->next;
    r->stringLength = length;
    r->firstElementBytes = left;
  }
  LoggerAddr at = destination;
  int32_t bytes = r->firstElementBytes;
  int32_t position = 0;
  // Each table that is not a system table takes the next element in turn.
  for (int32_t i = 1; i < gTableCount && at < r->rowEnd && bytes > 0; ++i) {
    TableRecord& t = *TableAt(i);
    if ((t.flags & kTableSystem) != 0) continue;
    const char* text = HostPtr<const char>(at);
    size_t length = strnlen(text, static_cast<size_t>(std::min<int64_t>(bytes, r->rowEnd - at)));
    char name[kTableNameLimit + 1];
    size_t kept = std::min<size_t>(length, kTableNameLimit);
    std::memcpy(name, text, kept);
    name[kept] = '\0';
    // An empty element leaves the name unchanged. A new name is cut to kTableNameLimit and copied
    // into the table-info names when the table is not hidden.
    if (length != 0 && std::strcmp(name, t.name) != 0) {
      std::memcpy(t.name, name, kept + 1);
      if ((t.flags & kTableHidden) == 0 && gTableInfoData != 0) {
        const FieldRecord& names = TableInfoFields()[0];
        int32_t slot = std::max(1, InnermostDimension(&names));
        if (static_cast<uint32_t>(position) < names.d1)
          StrCopyBounded(HostPtr<char>(gTableInfoData) + names.offset + slot * position, name, slot);
      }
      WriteTableDefinitions(static_cast<uint8_t>(i + 1), nullptr, 1);
    }
    ++position;
    at += static_cast<uint32_t>(bytes);
    // Only the first element may be cut short by starting partway into the array; later elements
    // are full strings.
    bytes = r->stringLength;
  }
  return r->next;
}

// ---- ApplyAndRestartSequence ----

void RestartTaskStep(LoggerAddr record) {
  RunRecordChain(Next(record));
  // The flag is set only after the chain has run, which is what WaitApplyAndRestart polls for.
  HostPtr<PlainRecord>(record)->flag = 1;
}

void RestartTaskMain(uint32_t record) {
  gRestartRecord = record;
  for (;;) {
    OsWaitEventBlocking(kRestartEvent);
    RestartTaskStep(record);
  }
}

int32_t WaitApplyAndRestart(int32_t value) {
  // With no restart task running, 1 is returned at once.
  if (gRestartRecord == 0) return 1;
  auto* r = HostPtr<PlainRecord>(gRestartRecord);
  // The flag is cleared before the signal, so a flag left from an earlier round cannot end the
  // wait.
  r->flag = 0;
  OsSignalEvent(kRestartEvent);
  while (r->flag == 0) OsSleep(0, 1, 10);
  return value;
}

// ---- MetaData lines ----

int32_t WriteMetaDataValue(TableRecord*, int32_t, const char* value, std::FILE* stream) {
  // Quotes, backslashes, LF and CR are escaped. The opening quote comes from the caller's format,
  // and a null value is written as empty.
  std::string text;
  for (const char* p = value != nullptr ? value : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      default:
        text += *p;
        break;
    }
  }
  text += "\"\r\n";
  // The result is 0 when the write fails, which stops the caller's loop.
  return std::fputs(text.c_str(), stream) < 0 ? 0 : 1;
}

int32_t WriteMetaDataHeader(TableRecord* table, std::FILE* stream) {
  int32_t number = TableNumberOf(table);
  for (LoggerAddr a = gMetaDataList; a != 0; a = HostPtr<MetaDataRecord>(a)->link) {
    const MetaDataRecord& r = *HostPtr<MetaDataRecord>(a);
    // Only kinds 1 to 3 of this table are written, each as its mark followed by the quoted value.
    if (r.tableNumber != number || r.kind < 1 || r.kind > 3) continue;
    if (std::fprintf(stream, "%s,\"", MetaKindMark(r.kind)) < 0) return 0;
    if (WriteMetaDataValue(table, r.kind, MetaValueText(r), stream) == 0) return 0;
  }
  return 1;
}

int32_t WriteMetaDataRanges(TableRecord* table, std::FILE* stream, uint32_t first, uint32_t end) {
  int32_t number = TableNumberOf(table);
  for (LoggerAddr a = gMetaDataList; a != 0; a = HostPtr<MetaDataRecord>(a)->link) {
    const MetaDataRecord& r = *HostPtr<MetaDataRecord>(a);
    if (r.tableNumber != number || (r.kind != 4 && r.kind != 5) || r.entries == 0) continue;
    const auto* entries = HostPtr<const MetaEntry>(r.entries);
    // The used entries, oldest first: they end at the cursor.
    for (int32_t k = r.used - 1; k >= 0; --k) {
      // For example, with 4 entries, cursor 1 and 3 used, k runs over entries 3, 0 and 1 in turn.
      const MetaEntry& e = entries[(r.cursor - k + r.entryCount) % r.entryCount];
      // Only entries overlapping [first, end) are written, clipped to it: [10, 20) against [15,
      // 30) gives start 15 and count 5.
      if (e.end <= first || e.first >= end) continue;
      uint32_t from = std::max(e.first, first);
      uint32_t to = std::min(e.end, end);
      if (std::fprintf(stream, "%s,%d,%d,\"", MetaKindMark(r.kind), static_cast<int>(from),
                       static_cast<int>(to - from)) < 0)
        return 0;
      if (WriteMetaDataValue(table, r.kind, HostPtr<const char>(e.text), stream) == 0) return 0;
    }
  }
  return 1;
}
