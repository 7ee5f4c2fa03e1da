// The table instructions' executors: calls and edits, DataEvent, WorstCase, MetaData, DataTableNames.
#include "tables/table_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/host_platform.h"
#include "program/program_services.h"
#include "storage_test_support.h"
#include "tables/record_lookup.h"
#include "tables/table_sizing.h"

namespace table_test {
namespace {

// Each helper lives in the logger's memory through MemAlloc, so operands and call records can hold
// its LoggerAddr and the executors read it as they do at run time.
class RuntimeTest : public StorageFixture {
 protected:
  // A FLOAT value where an operand can name it.
  LoggerAddr Value(float v) {
    auto* p = static_cast<float*>(MemAlloc(4));
    *p = v;
    return AddrOf(p);
  }
  TableCallRecord* CallRecord(const StoredTable& s, uint32_t executor) {
    auto* r = static_cast<TableCallRecord*>(MemAlloc(sizeof(TableCallRecord)));
    // Both executor fields start equal; the tests check afterwards that a run leaves `executor` as
    // it was.
    r->executor = r->keptExecutor = executor;
    r->tableNumber = Number(s);
    r->node = AddrOf(s.node);
    return r;
  }
  // One call through the executors, as the run loop makes it: the call record, the node, the value
  // written by the output processing, EndTable, and the call record again. Returns what follows it.
  LoggerAddr RunCall(const StoredTable& s, TableCallRecord* r, int32_t value) {
    // The call record's executor hands back the table's node, which must run next to open the
    // record.
    LoggerAddr head = RunExecutor(AddrOf(r));
    EXPECT_EQ(head, AddrOf(s.node));
    RunExecutor(head);
    // While no record is open, outputPosition is kNoRecord and nothing is written; otherwise the
    // 4-byte value goes in and the position moves on by recordBytes, as the output processing
    // would do.
    if (s.table->outputPosition != kNoRecord) {
      std::memcpy(HostPtr<uint8_t>(s.table->outputPosition), &value, 4);
      s.table->outputPosition += static_cast<uint32_t>(s.table->recordBytes);
    }
    // EndTable returns the owner, the call record, whose second run yields the address that
    // follows the call.
    LoggerAddr owner = RunEndTable(s.end);
    EXPECT_EQ(owner, AddrOf(r));
    return RunExecutor(owner);
  }
};

TEST_F(RuntimeTest, ACallStampsItsRecordsByTheScanClockOrItsOwnOperand) {
  StoredTable s = Declare("Called", 10, 4);
  TableCallRecord* r = CallRecord(s, kExecutorCallTable);
  r->next = 0x12340;
  gScanClocks[0].hasScan = 1;
  gScanClocks[0].second = {500, 20};
  // The second run of the call record returns its `next`, here 0x12340, and leaves the table with
  // no owner.
  EXPECT_EQ(RunCall(s, r, 1), 0x12340u);
  EXPECT_EQ(s.table->owner, 0u);
  EXPECT_EQ(r->executor, kExecutorCallTable);
  FrameHeader h = ReadFrameHeader(s.table->ring.start);
  EXPECT_EQ(h.seconds, 500u);
  EXPECT_EQ(h.subSecond, 20u);

  r->timeStamp.value = Value(12345.0f);
  RunCall(s, r, 2);
  // Frames here are 20 bytes: a 12-byte header, the 4-byte value at +12 and a footer at +16, so
  // the second record starts at ring.start + 20.
  h = ReadFrameHeader(s.table->ring.start + 20);
  EXPECT_EQ(h.seconds, 12345u);
  EXPECT_EQ(h.subSecond, 0u);

  // DataTime: the record clock at the call instead of the scan time.
  r->timeStamp = LongOperand{};
  // With no time-stamp operand and kTableCallTime set, the stamp comes from the record clock
  // instead of the scan clock.
  s.table->flags |= kTableCallTime;
  RunCall(s, r, 3);
  EXPECT_EQ(ReadFrameHeader(s.table->ring.start + 40).seconds, OsGetRecordTime().seconds);
  EXPECT_EQ(s.table->ring.recordNumber, 3u);
}

TEST_F(RuntimeTest, EditTableRewritesAStoredRecordOrWarnsWhenItDoesNotExist) {
  StoredTable s = Declare("Edited", 10, 4);
  for (int i = 0; i < 3; ++i) Store(s, 10 + i);
  TableCallRecord* r = CallRecord(s, kExecutorEditTable);
  r->recordNumber.value = Value(5.0f);
  // Only three records are stored, so record 5 returns 0 at once and warns instead of opening a
  // record.
  EXPECT_EQ(RunExecutor(AddrOf(r)), 0u);
  EXPECT_NE(Messages().find("Warning: Editing Record 5 does not exist"), std::string::npos) << Messages();

  r->recordNumber.value = Value(1.0f);
  gScanClocks[0].hasScan = 1;
  gScanClocks[0].second = {900, 0};
  // Records count from 0: record 1 is the second frame, value 11, which the call rewrites to 99
  // with the new scan time.
  RunCall(s, r, 99);
  const LoggerAddr start = s.table->ring.start;
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(start + 20 + 12)), 99);
  EXPECT_EQ(ReadFrameHeader(start + 20).firstRecord, 1u);
  EXPECT_EQ(ReadFrameHeader(start + 20).seconds, 900u);
  // The committed ring is untouched: still three records, the third as it was.
  EXPECT_EQ(s.table->ring.recordNumber, 3u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(start + 40 + 12)), 12);
  // The edit writes through the work pointers and then leaves them at the committed write
  // position.
  EXPECT_EQ(s.table->work.write, s.table->ring.write);
  EXPECT_EQ(r->executor, kExecutorEditTable);
}

TEST_F(RuntimeTest, ADataEventKeepsItsPreTriggerRecordsAndMarksTheEndOfTheEvent) {
  StoredTable s = Declare("Event", 50, 4);
  auto* e = static_cast<DataEventRecord*>(MemAlloc(sizeof(DataEventRecord)));
  e->executor = kExecutorDataEvent;
  e->next = AddrOf(s.node);
  e->tableNumber = Number(s);
  // Two pre-trigger records and no post-trigger ones: the event keeps the two records before the
  // trigger and ends with the trigger record.
  e->preTrigger = 2;
  e->postTrigger = 0;
  LayoutTableMemory(20, &e->ring, s.table, 0);
  auto* start = static_cast<float*>(MemAlloc(4));
  auto* stop = static_cast<float*>(MemAlloc(4));
  e->startTrigger.value = AddrOf(start);
  e->stopTrigger.value = AddrOf(stop);

  // RunDataEvent decides before the record is stored, so the trigger values set before a call
  // apply to that call's record.
  auto call = [&](int32_t value) {
    EXPECT_EQ(RunDataEvent(AddrOf(e)), AddrOf(s.node));
    SetClock(static_cast<uint32_t>(value), 0);
    Store(s, value);
  };
  // Records 1 to 3 reach only the pre-trigger ring; the table's own ring stays empty.
  for (int v = 1; v <= 3; ++v) call(v);  // before the trigger: the pre-trigger ring only
  EXPECT_EQ(s.table->ring.recordNumber, 0u);
  EXPECT_EQ(e->state, kEventPreTrigger);
  *start = 1.0f;
  *stop = 1.0f;
  call(4);  // the trigger, and the stop with no post-trigger records: the event ends with this record
  EXPECT_EQ(e->state, kEventDone);
  ASSERT_EQ(s.table->ring.recordNumber, 3u);
  std::vector<uint8_t> b(4);
  int32_t result[4];
  for (int32_t n = 0; n < 3; ++n) {
    LocateTableRecord(result, b.data(), static_cast<uint32_t>(n), static_cast<uint32_t>(Number(s)), 0, 4, 0);
    // The event holds values 2, 3 and 4: the two newest pre-trigger records and the trigger
    // record, each stamped with its value as seconds.
    EXPECT_EQ(LoadAt<int32_t>(b.data()), n + 2);
    EXPECT_EQ(result[kLocateSeconds], n + 2);
  }
  // The last frame's footer carries the file mark that closes the event.
  EXPECT_EQ(ReadFooter(s.table->ring.start + 2 * 20 + 16), kStamp | kFooterFileMark);
  EXPECT_NE(s.table->flags & kTableEventWaits, 0u);
  EXPECT_EQ(s.table->fileMarks, 1u);
  *start = 0.0f;
  *stop = 0.0f;
  call(5);  // the completed event was closed: re-armed, the record goes to the pre-trigger ring
  EXPECT_EQ(e->state, kEventPreTrigger);
  EXPECT_EQ(s.table->ring.recordNumber, 3u);
}

TEST_F(RuntimeTest, WorstCaseKeepsTheHighestRankedEvents) {
  StoredTable s = Declare("Src", 10, 4);
  const int32_t first = gTableCount;
  auto* cases = static_cast<TableRecord*>(MemAlloc(3 * sizeof(TableRecord)));
  GrowTableSlots(gTableCount + 3);
  // The three case tables follow Src in gTables, and firstCaseTable names the first of them.
  for (int i = 0; i < 3; ++i) gTables[gTableCount++] = AddrOf(&cases[i]);
  auto* w = static_cast<WorstCaseRecord*>(MemAlloc(sizeof(WorstCaseRecord)));
  auto* slots = static_cast<uint32_t*>(MemAlloc(2 * 16));
  // Each slot is 16 bytes with the rank at its start; the two slots for the two cases fill `slots`
  // up to slotEnd.
  w->slotStart = w->slotHighest = w->slotLowest = w->slotFree = AddrOf(slots);
  w->slotEnd = AddrOf(slots + 8);
  w->maxMin = 1;
  w->numCases = 2;
  w->sourceTable = Number(s);
  w->firstCaseTable = first;
  auto* rank = static_cast<float*>(MemAlloc(4));
  w->rankVar.value = AddrOf(rank);
  w->change.value = Value(0.0f);

  for (float r : {5.0f, 9.0f, 7.0f}) {
    *rank = r;
    // Giving each event a distinct ring.start shows which case table received which event.
    s.table->ring.start = s.table->work.start = static_cast<LoggerAddr>(r * 0x10000);  // marks the event
    s.table->flags |= kTableEventWaits;
    RunWorstCase(AddrOf(w));
    // kTableEventWaits is set only around each run, as a completed event would leave it.
    s.table->flags &= ~kTableEventWaits;
  }
  // Ranks 5 and 9 take cases 0 and 1; rank 7 then replaces the lowest, 5, in case 0, so case 0
  // becomes the current case.
  EXPECT_EQ(cases[0].ring.start, 7u * 0x10000);
  EXPECT_EQ(cases[1].ring.start, 9u * 0x10000);
  EXPECT_FLOAT_EQ(LoadAt<float>(slots), 7.0f);
  EXPECT_FLOAT_EQ(LoadAt<float>(slots + 4), 9.0f);
  EXPECT_EQ(w->currentCase, AddrOf(&cases[0]));
}

TEST_F(RuntimeTest, MetaDataKeepsRunsOfRecordsWithOneValue) {
  StoredTable s = Declare("Meta", 50, 4);
  auto* m = static_cast<MetaDataRecord*>(MemAlloc(sizeof(MetaDataRecord)));
  m->kind = 4;
  m->tableNumber = static_cast<uint16_t>(Number(s));
  m->entryCount = 3;
  m->textSizeLess1 = 7;
  auto* entries = static_cast<uint32_t*>(MemAlloc(3 * 12));
  auto* texts = static_cast<char*>(MemAlloc(3 * 8));
  // Each 12-byte entry keeps a text address in its third word, and each text has textSizeLess1 + 1
  // = 8 bytes.
  for (int i = 0; i < 3; ++i) entries[3 * i + 2] = AddrOf(texts + 8 * i);
  m->entries = AddrOf(entries);
  auto* value = static_cast<char*>(MemAlloc(16));
  m->value.value = AddrOf(value);
  gMetaDataList = AddrOf(m);
  auto call = [&](const char* v) {
    std::strcpy(value, v);
    TableOutputStep(s.node, nullptr);
    RunMetaData(AddrOf(m));
    std::memset(HostPtr<uint8_t>(s.table->outputPosition), 0, 4);
    s.table->outputPosition += 4;
    RunEndTable(s.end);
  };
  for (int i = 0; i < 10; ++i) call("A");
  // Ten records in a row with the same value share one entry.
  EXPECT_EQ(m->used, 1);
  call("B\"q");
  char* text = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  // The ranges start at record 2, so the A run over records 0 to 9 is cut to 8 records. B, stored
  // as record 10, is written with its quote escaped.
  EXPECT_EQ(WriteMetaDataRanges(s.table, stream, 2, 100), 1);
  std::fclose(stream);
  EXPECT_EQ(std::string(text), "#R,2,8,\"A\"\r\n#R,10,1,\"B\\\"q\"\r\n");
  std::free(text);
}

TEST_F(RuntimeTest, DataTableNamesRenamesTablesWithinTheNameLimit) {
  StoredTable s = Declare("Old", 10, 4);
  auto* names = static_cast<char*>(MemAlloc(64));
  std::strcpy(names, "ANameLongerThanTwentyChars");
  auto* r = static_cast<DataTableNamesRecord*>(MemAlloc(sizeof(DataTableNamesRecord)));
  r->destination.value = AddrOf(names);
  r->rowEnd = AddrOf(names) + 32;
  r->stringLength = 32;
  r->firstElementBytes = 32;
  RunDataTableNames(AddrOf(r));
  // The new name is cut to 20 characters, and the same name is copied into DataTableInfo's first
  // field.
  EXPECT_STREQ(s.table->name, "ANameLongerThanTwent");
  const FieldRecord& f = TableInfoFields()[0];
  EXPECT_STREQ(HostPtr<char>(gTableInfoData + f.offset), "ANameLongerThanTwent");
}

}  // namespace
}  // namespace table_test
