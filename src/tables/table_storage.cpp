/*
 * Runs a table's record storage at run time, moving each record through its table's working ring
 * (`t.work`) in two steps. TableOutputStep decides on each call whether a record is due and sets
 * outputPosition to kNoOutput, the scratch record, or a place that StartRecord reserves in a
 * frame. After the record's values are written behind that position, RunEndTable (or
 * AppendTableRecord in one go) closes it with CloseRecord. CloseRecord writes footers and copies
 * the working ring into `t.ring` only when the working ring is the table's own. The remaining
 * functions reset, stop or look up tables, and they restart the peer readers linked from
 * gTableReaders.
 */
#include "tables/table_storage.h"

#include <cstring>

#include "comms/comms_services.h"
#include "comms/table_definitions.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "statements/executors.h"
#include "statements/run_values.h"
#include "expr/builtin_time.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/card_files.h"
#include "tables/system_tables.h"
#include "tables/table_instructions.h"
#include "tables/table_sizing.h"
#include "tables/tables_services.h"

// Head of the TableReaderNode list, linked through each node's `next`; ResetStorageState clears it
// whenever the compile state is reset.
LoggerAddr gTableReaders = 0;

namespace {

// The card task's mailbox, its answer event and the semaphore that serialises its requests.
constexpr int32_t kCardMailbox = 24;
constexpr int32_t kCardAnswerEvent = 24;
constexpr int32_t kCardSemaphore = 23;

// All ones is the "no output" marker that the header calls -1; RunEndTable and AppendTableRecord
// test for it.
constexpr LoggerAddr kNoOutput = 0xFFFFFFFFu;

void ResetStorageState() { gTableReaders = 0; }
CompileStateReset gStorageReset(&ResetStorageState);

uint8_t* At(LoggerAddr addr) { return HostPtr<uint8_t>(addr); }

void WriteFooter(LoggerAddr at, uint32_t footer) { StoreAt<uint32_t>(At(at), footer); }

// Orders time pairs by seconds first and sub-second only on a tie, so {5, 9} comes before {6, 0}.
bool Before(const LoggerSeconds& a, const LoggerSeconds& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.subSecond < b.subSecond;
}

// Trigger values are true unless exactly 0 (a NaN counts as true). A trigger that is one structure
// member is read by the member's own type: an FP2 or UINT2 member is no FLOAT word.
bool TriggerTrue(const DataTableNode& node) {
  LoggerAddr value = node.triggerValue;
  // A zero value word with trigger code means the value is computed now; a zero word without code
  // means there is no trigger, which reads as true.
  if (value == 0 && node.triggerCode != 0) value = EvaluateExpression(node.triggerCode, 0, 0);
  if (value == 0) return true;
  // The value is read through ParamValueRun as a float. Only exactly 0.0f is false, and because
  // NaN != 0 is true, a NaN triggers output.
  return RunFloatOperand(ParamValueRun(value, 0, nullptr), 0.0f) != 0.0f;
}

// A time pair advanced by d in the node's units: seconds for long intervals, else units of 100
// microseconds carried into the first word at the hour.
LoggerSeconds Advance(LoggerSeconds time, int64_t d, bool seconds) {
  if (seconds) {
    time.seconds = static_cast<uint32_t>(time.seconds + d);
    return time;
  }
  // For example, with subSecond = kUnitsPerHour - 10 and d = 30, the carry is 1 and within is 20.
  // With subSecond 5 and d = -10, within is -5; truncating division leaves carry 0, so the fix-up
  // below gives kUnitsPerHour - 5 and a carry of -1.
  int64_t within = static_cast<int64_t>(time.subSecond) + d;
  int64_t carry = within / kUnitsPerHour;
  within %= kUnitsPerHour;
  if (within < 0) {
    within += kUnitsPerHour;
    --carry;
  }
  time.seconds = static_cast<uint32_t>(time.seconds + carry);
  time.subSecond = static_cast<uint32_t>(within);
  return time;
}

// Intervals over an hour are counted in whole seconds; shorter ones in hour-clock units.
bool LongInterval(const TableRecord& t) { return t.intervalSec > kHourTimedSeconds; }

// The next output time after a call at `time` that missed its slot: the interval's next boundary at the
// time into it. Returns d, the units from the time to that boundary before the interval is added.
int64_t ResyncNextOutput(DataTableNode& node, const TableRecord& t, const LoggerSeconds& time) {
  bool seconds = LongInterval(t);
  int64_t interval = node.intervalUnits;
  int64_t now = seconds ? time.seconds : time.subSecond;
  // Worked example with interval 10 and timeInto 0: at now 23, d = -3 and the next output is 23 +
  // 7 = 30. At now 20, d = 0 and the next output is 30. With timeInto 5 and now 23, d = 2 and the
  // next output is 25.
  int64_t d = node.timeIntoUnits - now % interval;
  LoggerSeconds next = Advance(time, d < 1 ? d + interval : d, seconds);
  // Seconds-timed outputs fall on a whole second.
  if (seconds) next.subSecond = 0;
  node.nextOutput[0] = next.seconds;
  node.nextOutput[1] = next.subSecond;
  return d;
}

void CountSkippedRecord(int32_t tableNumber) {
  int32_t k = UserTablePosition(tableNumber);
  if (gTableInfoData == 0 || k < 0) return;
  // Entry k is an int32 at the field's offset + 4k. The field's d1 bounds k, and any table past
  // that count is not counted.
  const FieldRecord& skipped = TableInfoFields()[1];
  if (static_cast<uint32_t>(k) >= skipped.d1) return;
  uint8_t* entry = HostPtr<uint8_t>(gTableInfoData) + skipped.offset + 4 * k;
  StoreAt<int32_t>(entry, LoadAt<int32_t>(entry) + 1);
  StampTableInfo();
}

// The working ring is the table's own (not a DataEvent's pre-trigger ring nor an edit).
bool WritingOwnRing(const TableRecord& t) { return t.work.end == t.ring.end; }

// Asks the card task to copy when the memory ring is about to overwrite frames not yet on the card.
void CheckCardCopy(TableRecord& t, int32_t tableNumber) {
  // The check applies only while the table writes its own ring and has a card ring.
  if (t.work.start != t.ring.start || t.cardRing.size == 0) return;
  // The gap is the number of bytes ahead from the write address to the card's copy position,
  // wrapped by the ring size. For example, with a 4096-byte ring, write at 4000 and copy at 100,
  // the gap is -3900 + 4096 = 196. With 1024-byte frames that is within one frame, so a copy is
  // due.
  int64_t gap = static_cast<int64_t>(t.cardRing.copyPosition) - t.work.write;
  if (gap <= 0) gap += t.ring.bytes;
  if (gap > t.frameBytes) return;
  // When that flag bit is set, the table is only marked kTableCardBehind. Otherwise a CardOut
  // table posts the copy request and blocks until the card task answers.
  if ((t.flags & 0x800) != 0)
    t.flags |= kTableCardBehind;
  else if ((t.flags & kTableCardOut) != 0)
    PostCardTaskMessage(CardCopyMessage(tableNumber));
}

// Closes the minor frame that ends at the write address: its footer, and when the rest of the frame
// cannot take another minor frame (or the frame is to be closed), the footer of the empty rest.
void CloseMinorFrame(TableRecord& t, uint32_t footer, bool closeFrame) {
  TableRing& w = t.work;
  WriteFooter(w.write, footer);
  // A new minor frame starts only if the rest of the frame still holds one record plus 20 bytes.
  // The closed footer's low bits, without the file mark, stay in the stamp so that CloseRecord can
  // tell this frame has minor frames.
  if (!closeFrame && w.write + t.recordBytes + 20 <= w.frameEnd) {
    w.write += kFrameFooterBytes;
    w.frameStart = w.write;
    t.stamp = (t.stamp & kStampHigh) | (footer & 0xFFFF & ~kFooterFileMark);
    return;
  }
  // Leftover space of more than one footer gets an empty-rest footer at the frame's end. For
  // example, with 100 bytes left, its length field is 96.
  if (w.frameEnd - w.write > kFrameFooterBytes)
    WriteFooter(w.frameEnd - kFrameFooterBytes,
                (t.stamp & kStampHigh) | kFooterMinor | kFooterEmptyRest | (w.frameEnd - w.write - 4));
  // The write moves to the next frame, and the stamp's low half is cleared there.
  w.write = w.frameStart = w.frameEnd;
  w.frameEnd += static_cast<uint32_t>(t.frameBytes);
  t.stamp &= kStampHigh;
}

// A pending file mark or a just completed event marks the footer of the record closed now.
uint32_t TakeFileMark(TableRecord& t) {
  if ((t.flags & (kTableFileMark | kTableEventComplete)) == 0) return 0;
  t.flags &= ~kTableFileMark;
  if ((t.flags & kTableEventComplete) != 0) {
    // Because kTableEventComplete is set here, the XOR clears it and toggles kTableEventWaits.
    // Each completed event counts one file mark.
    t.flags ^= kTableEventComplete | kTableEventWaits;
    ++t.fileMarks;
  }
  return kFooterFileMark;
}

// Starts a record: in the current frame, in a new minor frame, or in a new frame with its header.
void StartRecord(DataTableNode* node, TableRecord& t, const LoggerSeconds& time) {
  TableRing& w = t.work;
  const uint32_t high = t.stamp & kStampHigh;
  bool header = false;
  // There are three cases inside a frame. At a freshly started frame (write == frameStart) a
  // header is written. If the record fits and no lapse or call-time break is pending, it continues
  // the current frame. Otherwise the minor frame is closed first.
  if (w.write != w.frameEnd) {
    if (w.write == w.frameStart && (t.flags & kTableCloseFrame) == 0) {
      header = true;
    } else if (w.write + t.recordBytes + 4 <= w.frameEnd &&
               (t.flags & (kTableLapsed | kTableCallTime)) == 0) {
      t.outputPosition = w.write;
      ++w.recordNumber;
      return;
    } else {
      uint32_t footer = high | kFooterMinor | (w.write - w.frameStart + 4);
      bool close = w.write + t.recordBytes + 20 > w.frameEnd || (t.flags & kTableCloseFrame) != 0;
      CloseMinorFrame(t, footer, close);
      header = true;
    }
  }
  // At a frame boundary the next frame begins; the very first record of the ring starts at once.
  if (!header) w.frameEnd = w.write + static_cast<uint32_t>(t.frameBytes);
  if (w.write >= w.end && (header || (t.flags & kTableNewFrame) != 0)) {
    // A fill-and-stop table stops at its ring's end instead of wrapping, but only when it writes
    // its own ring.
    if ((t.flags & kTableFillStop) != 0 && WritingOwnRing(t)) {
      StopFilledTable(&t);
      t.outputPosition = kNoOutput;
      return;
    }
    w.write = w.start;
    w.frameEnd = w.start + static_cast<uint32_t>(t.frameBytes);
    w.wrapped = 1;
  }
  t.flags |= kTableNewFrame;
  // The header takes the node's stamp source, or the caller's time when there is no node. Its
  // first-record field is the record number before the increment.
  LoggerSeconds stamp = node != nullptr ? ReadTimeSource(node->stampSource) : time;
  FrameHeader h{stamp.seconds, stamp.subSecond, w.recordNumber};
  std::memcpy(At(w.write), &h, sizeof h);
  t.flags &= ~(kTableLapsed | kTableCloseFrame);
  w.frameStart = w.write;
  t.outputPosition = w.write + kFrameHeaderBytes;
  ++w.recordNumber;
}

}  // namespace

LoggerSeconds ReadTimeSource(uint32_t source) {
  // Source codes 0x100..0x105 and 0x200..0x205 select a scan clock slot. The hour clock yields
  // {hours, within hour}, and any other value is read as the address of a pair.
  if (source == 0) return gScanClocks[0].second;
  if (source >= kSecondClockSource && source < kSecondClockSource + 6)
    return gScanClocks[source - kSecondClockSource].second;
  if (source >= kHourClockSource && source < kHourClockSource + 6) {
    const ScanClock& c = gScanClocks[source - kHourClockSource];
    return {static_cast<uint32_t>(c.hours), static_cast<uint32_t>(c.withinHour)};
  }
  LoggerSeconds t{};
  std::memcpy(&t, At(source), sizeof t);
  return t;
}

FrameHeader ReadFrameHeader(LoggerAddr at) {
  FrameHeader h{};
  std::memcpy(&h, At(at), sizeof h);
  return h;
}

uint32_t ReadFooter(LoggerAddr at) { return LoadAt<uint32_t>(At(at)); }

LoggerAddr TableOutputStep(DataTableNode* node, TableRecord* table) {
  LoggerAddr next = node != nullptr ? node->next : 0;
  TableRecord* t = table;
  LoggerSeconds time{};
  bool output = true;
  if (table != nullptr) {
    // The data-file path uses the scan time and always outputs. Without a node it skips the
    // interval timing below.
    time = *CurrentScanTimestamp();
  } else {
    if (node == nullptr) return 0;
    time = ReadTimeSource(node->timeBase);
    t = TableAt(node->tableNumber);
    output = TriggerTrue(*node);
  }
  if (t == nullptr) return next;
  if ((t->flags & kTableStopped) != 0) {
    t->outputPosition = kNoOutput;
    return next;
  }

  // For declaredUnits 6, IsTimeIntoMonthInterval alone decides whether the call outputs.
  if (t->declaredUnits == 6) {
    if (!IsTimeIntoMonthInterval(t->intervalUsec, t->intervalSec)) {
      t->outputPosition = kNoOutput;
      return next;
    }
  } else if (node != nullptr && node->intervalUnits != 0) {
    const bool seconds = LongInterval(*t);
    const LoggerSeconds due{node->nextOutput[0], node->nextOutput[1]};
    const LoggerSeconds base{node->firstTimeBase[0], node->firstTimeBase[1]};
    // Exactly on the due time, the base becomes now and the due time moves one interval on. A
    // false trigger there stores into the scratch record, unless the interval is open; then the
    // check at the end gives no output.
    if (time.seconds == due.seconds && time.subSecond == due.subSecond) {
      node->firstTimeBase[0] = time.seconds;
      node->firstTimeBase[1] = time.subSecond;
      LoggerSeconds after = Advance(due, node->intervalUnits, seconds);
      node->nextOutput[0] = after.seconds;
      node->nextOutput[1] = after.subSecond;
      if (!output) {
        if (t->lapses > 0) t->flags |= kTableLapsed;
        if ((t->flags & kTableOpenInterval) == 0) {
          t->outputPosition = gScratchRecord;
          return next;
        }
      }
    } else if (!Before(time, base) && Before(time, due)) {
      t->outputPosition = kNoOutput;
      return next;
    } else {
      if (t->lapses > 0) t->flags |= kTableLapsed;
      CountSkippedRecord(node->tableNumber);
      node->firstTimeBase[0] = time.seconds;
      node->firstTimeBase[1] = time.subSecond;
      int64_t d = ResyncNextOutput(*node, *t, time);
      bool open = (t->flags & kTableOpenInterval) != 0;
      if (d != 0 || !open) {
        t->outputPosition = d != 0 && open ? kNoOutput : gScratchRecord;
        return next;
      }
    }
  }

  if (!output) {
    t->outputPosition = kNoOutput;
    return next;
  }
  // The card copy is checked before StartRecord can overwrite frames the card has not yet copied.
  CheckCardCopy(*t, table != nullptr ? TableNumberOf(t) : node->tableNumber);
  StartRecord(node, *t, time);
  return next;
}

namespace {

// Closes the record ending at the output position and commits it when the table writes its own ring; a
// fill-and-stop table whose records reach its size stops there when `sizeStops`.
void CloseRecord(TableRecord& t, bool sizeStops) {
  const LoggerAddr position = t.outputPosition;
  TableRing& w = t.work;
  const uint32_t high = t.stamp & kStampHigh;
  // A record that ends exactly at the frame's footer closes the whole frame. If the frame held
  // minor frames, the footer carries kFooterMinor and the frame's length.
  if (position + kFrameFooterBytes != w.frameEnd) {
    w.write = position;
    if (uint32_t mark = TakeFileMark(t); mark != 0)
      CloseMinorFrame(t, high | kFooterMinor | mark | (w.write - w.frameStart + 4), false);
  } else {
    uint32_t footer = high;
    if ((t.stamp & kFooterMinor) != 0) footer |= kFooterMinor | (w.frameEnd - w.frameStart);
    t.stamp = high;
    footer |= TakeFileMark(t);
    WriteFooter(w.frameEnd - kFrameFooterBytes, footer);
    w.write = w.frameStart = w.frameEnd;
  }
  // Only the table's own ring is committed; a pre-trigger ring or an edit stays in `work`.
  if (WritingOwnRing(t)) {
    t.ring = w;
    if (sizeStops && (t.flags & kTableFillStop) != 0 &&
        static_cast<int64_t>(t.ring.recordNumber) >= t.ring.size)
      StopFilledTable(&t);
  }
  // The record just completed: its values end at the output position.
  t.lastRecord = position - static_cast<uint32_t>(t.recordBytes);
}

}  // namespace

LoggerAddr RunEndTable(LoggerAddr record) {
  auto* r = HostPtr<EndTableRecord>(record);
  TableRecord& t = *TableAt(r->tableNumber);
  // A call that produced no output, or wrote only to the scratch record, leaves no last record and
  // runs no callbacks.
  if (t.outputPosition == kNoOutput || InScratchRecord(t, t.outputPosition))
    t.lastRecord = kNoOutput;
  else {
    CloseRecord(t, true);
    // The table's data-file outputs and publishers learn of the stored record.
    RunTableCallbacks(&t);
  }
  return t.owner;
}

LoggerAddr AppendTableRecord(TableRecord* table, const LoggerSeconds& time, const uint8_t* values) {
  TableRecord& t = *table;
  if ((t.flags & kTableStopped) != 0) return kNoOutput;
  CheckCardCopy(t, TableNumberOf(table));
  StartRecord(nullptr, t, time);
  if (t.outputPosition == kNoOutput) return kNoOutput;
  LoggerAddr place = t.outputPosition;
  std::memcpy(At(place), values, static_cast<size_t>(t.recordBytes));
  t.outputPosition += static_cast<uint32_t>(t.recordBytes);
  // sizeStops is false here, so reaching the size does not stop the table; only StartRecord's
  // ring-end check can.
  CloseRecord(t, false);
  return place;
}

void StampNewRecord(TableRecord* table) {
  ++table->ring.recordNumber;
  LoggerSeconds now = OsGetRecordTime();
  // The 8-byte time overwrites the start of the single frame header at the ring's start.
  std::memcpy(At(table->ring.start), &now, sizeof now);
}

void GetRecordStamp(TableRecord* table, uint32_t* destination, int32_t increment) {
  if (increment != 0) ++table->ring.recordNumber;
  // The 8 bytes copied are the time pair that StampNewRecord stores at the ring's start.
  std::memcpy(destination, At(table->ring.start), 8);
  destination[2] = table->ring.recordNumber;
}

void ResetTableStorage(TableRecord* table) {
  TableRecord& t = *table;
  // The ring, the flags and the reader positions change inside one critical section;
  // NoteTableChanged runs after it.
  OsEnterCritical();
  t.flags |= kTableRestartRanking | kTableRestartEvent;
  t.flags &= ~(kTableNewFrame | kTableCardBehind | kTableStopped);
  t.fileMarks = 0;
  TableRing& r = t.ring;
  r.write = r.frameStart = r.frameEnd = r.copyPosition = r.start;
  t.cardRing.copyPosition = r.start;
  const int32_t number = TableNumberOf(table);
  // These single-record tables restart with record count 1 and marked as wrapped; all other tables
  // start at 0.
  const bool oneRecord = table == StatusTable() || table == TableInfoTable() ||
                         (number >= 0 && number == gPublicTableIndex) ||
                         (gBusStatusIndex >= 0 && number == gBusStatusIndex);
  r.recordNumber = oneRecord ? 1 : 0;
  r.wrapped = oneRecord ? 1 : 0;
  t.cardRing.write = t.cardRing.frameStart = t.cardRing.frameEnd = t.cardRing.start;
  t.cardRing.recordNumber = 0;
  std::memset(t.memoryCache, 0, sizeof t.memoryCache);
  std::memset(t.cardCache, 0, sizeof t.cardCache);
  t.shownRecord = 0;
  t.word20 = 0;
  t.runState[3] = 0;
  // The working ring is copied from the already reset ring.
  t.work = t.ring;
  for (LoggerAddr a = gTableReaders; a != 0; a = HostPtr<TableReaderNode>(a)->next) {
    auto* reader = HostPtr<TableReaderNode>(a);
    if (reader->tableNumber == number) reader->readPosition = 0;
  }
  OsExitCritical();
  NoteTableChanged(table);
}

void ResetTableByNumber(int32_t tableNumber) {
  if (tableNumber < 0 || tableNumber >= gTableCount) return;
  TableRecord* t = TableAt(tableNumber);
  if (t == nullptr) return;
  // The card file restarts before the memory ring is emptied.
  if ((t->flags & kTableCardOut) != 0) RestartCardFile(t);
  ResetTableStorage(t);
}

void StopFilledTable(TableRecord* table) {
  // The size shrinks to the records already stored, so readers see a full ring.
  table->ring.size = static_cast<int32_t>(table->ring.recordNumber);
  table->work.size = table->ring.size;
  table->flags |= kTableStopped;
  NoteTableChanged(table);
}

void NoteTableChanged(TableRecord* table) {
  if (table == StatusTable()) return;
  int32_t number = TableNumberOf(table);
  if (number < 0) return;
  // Definitions are rewritten for number + 1. DataTableInfo is stamped only when
  // UpdateTableInfoEntry reports a change.
  WriteTableDefinitions(static_cast<uint8_t>(number + 1), nullptr, 1);
  if (UpdateTableInfoEntry(number) != 0) StampTableInfo();
}

void PostCardTaskMessage(uint32_t message) {
  OsTakeSemaphore(kCardSemaphore, 0);
  // The answer event is cleared before posting, so that a stale answer cannot end the wait for
  // this request.
  OsClearEvent(kCardAnswerEvent);
  OsPostMessage(kCardMailbox, message, 0);
  OsSignalEvent(kCardMailbox);
  OsWaitEvent(kCardAnswerEvent, 0);
}

DataTableNode* TableNodeOf(const TableRecord* table) {
  if (table == nullptr || (table->flags & (kTableSystem | kTableStructure)) != 0) return nullptr;
  // Each chain record starts with its executor id, followed by the next record's address. The
  // first record with a table-node executor is returned.
  for (LoggerAddr r = table->head; r != 0; r = LoadAt<uint32_t>(HostPtr<uint32_t>(r) + 1)) {
    uint32_t executor = LoadAt<uint32_t>(HostPtr<uint32_t>(r));
    if (executor == kExecutorDataTableNode || executor == kExecutorTableNode)
      return HostPtr<DataTableNode>(r);
  }
  return nullptr;
}

LoggerAddr TableStampSource(const TableRecord* table) {
  DataTableNode* node = TableNodeOf(table);
  return node != nullptr ? AddrOf(&node->stampSource) : 0;
}

LoggerSeconds TableRecordTime(const TableRecord* table) {
  DataTableNode* node = TableNodeOf(table);
  return node != nullptr ? ReadTimeSource(node->stampSource) : *CurrentScanTimestamp();
}

int32_t TableNumberOf(const TableRecord* table) {
  LoggerAddr a = AddrOf(table);
  // This is a linear search of gTables by the record's address.
  for (int32_t i = 0; i < gTableCount; ++i)
    if (gTables[i] == a) return i;
  return -1;
}

int32_t UserTablePosition(int32_t tableNumber) {
  // Table 0 and system tables have no position. Otherwise the count is the non-system tables
  // before this one: for example, if table 0 is a user table, table 1 a system table and table 2 a
  // user table, table 2's position is 1.
  if (tableNumber <= 0 || tableNumber >= gTableCount) return -1;
  TableRecord* t = TableAt(tableNumber);
  if (t == nullptr || (t->flags & kTableSystem) != 0) return -1;
  int32_t k = 0;
  for (int32_t i = 0; i < tableNumber; ++i)
    if (TableAt(i) != nullptr && (TableAt(i)->flags & kTableSystem) == 0) ++k;
  return k;
}

void FindStructureTableAt(LoggerAddr address) {
  for (int32_t i = 1; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || (t->flags & kTableStructure) == 0 || t->frameBytes <= 0) continue;
    if (address < t->ring.start || address >= t->ring.end) continue;
    // The address is rounded down to its frame. For example, with a ring start of 1000 and
    // frameBytes 64, address 1130 gives frame 2, which is stamped at 1128.
    uint32_t record = (address - t->ring.start) / static_cast<uint32_t>(t->frameBytes);
    StampTableRecord(AddrOf(t), t->ring.start + record * static_cast<uint32_t>(t->frameBytes));
    return;
  }
}
