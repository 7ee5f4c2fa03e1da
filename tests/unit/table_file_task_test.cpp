#include "tables/table_file_task.h"

#include <gtest/gtest.h>

#include <cstring>

#include "statements/executors.h"
#include "base/numeric.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "table_test_support.h"
#include "tables/table_sizing.h"
#include "tables/table_storage.h"
#include "values/variables.h"

namespace {

class TableFileTaskTest : public table_test::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    table = table_test::DeclareTable("T", 10);
    record = static_cast<TableFileRecord*>(MemAlloc(sizeof(TableFileRecord)));
    record->executor = kExecutorTableFile;
    record->outputRoutine = kCallbackTableFileRecordAdded;
    record->tableNumber = 1;
    record->drive = kDriveUser;
    record->optionWord = ~kFileLym4;
    record->constantTiming = 1;
    record->statusBit = 1;
    auto* name = static_cast<char*>(MemAlloc(32));
    std::strcpy(name, "USR:Out");
    record->fileName = AddrOf(name);
    record->nameLength = 7;
    gTableFileList = AddrOf(&record->link);
    for (ScanClock& c : gScanClocks) c = ScanClock{};
  }
  void TearDown() override {
    for (ScanClock& c : gScanClocks) c = ScanClock{};
    TablesTest::TearDown();
  }
  LoggerAddr Part() { return AddrOf(&record->outputRoutine); }
  // A variable-like place for the outcome and the file name.
  LoggerAddr Place(int32_t bytes) { return AddrOf(MemAlloc(bytes)); }

  TableRecord* table = nullptr;
  TableFileRecord* record = nullptr;
};

TEST_F(TableFileTaskTest, CountModeIntervals) {
  table->ring.recordNumber = 5;
  SetTableFileInterval(Part(), 0, 10);
  EXPECT_EQ(record->timeMode, 0);
  EXPECT_EQ(record->recordsPerFile, 10);
  EXPECT_EQ(record->nextOutput[0], 15u);
  // Written on flush only: the newest |N| records, kept negative.
  SetTableFileInterval(Part(), -1, 7);
  EXPECT_EQ(record->interval, -1);
  EXPECT_EQ(record->recordsPerFile, -7);
  EXPECT_EQ(record->lastInterval, -1);
  EXPECT_EQ(record->lastCount, 7);
}

TEST_F(TableFileTaskTest, TimeModeOnTheScanClocks) {
  gScanClocks[0].hasScan = 1;
  gScanClocks[0].hours = 10;
  gScanClocks[0].withinHour = 35000000;
  gScanClocks[0].second = {10000, 0};
  record->unitsCode = 3;  // minutes
  // 15 minutes are 9000000 units; the clock is 8000000 units past a multiple, so the next output is
  // 1000000 units later: the top of the next hour.
  SetTableFileInterval(Part(), 15, 0);
  EXPECT_EQ(record->timeMode, 1);
  EXPECT_EQ(record->secondsUnits, 0);
  EXPECT_EQ(record->interval, 9000000);
  EXPECT_EQ(record->ownClockFlag, 0);
  EXPECT_EQ(record->clock, HourClockSource(0));
  EXPECT_EQ(record->nextOutput[0], 11u);
  EXPECT_EQ(record->nextOutput[1], 0u);
  EXPECT_EQ(record->lastClock[0], 10u);
  EXPECT_EQ(record->lastClock[1], 35000000u);
  // Two hours are timed in seconds: 10000 s is 2800 s past a multiple of 7200, so 4400 s to go; an
  // offset of 5 minutes moves that by 300 s.
  record->unitsCode = 4;
  SetTableFileInterval(Part(), 2, 0);
  EXPECT_EQ(record->secondsUnits, 1);
  EXPECT_EQ(record->interval, 7200);
  EXPECT_EQ(record->clock, SecondClockSource(0));
  EXPECT_EQ(record->nextOutput[0], 14400u);
  EXPECT_EQ(record->nextOutput[1], 0u);
  record->unitsCode = 3;
  SetTableFileInterval(Part(), 120, 5);
  EXPECT_EQ(record->nextOutput[0], 14700u);
  // A table without an output interval of its own gets the stand-in size.
  EXPECT_EQ(record->estimatedSize, 10u);
}

TEST_F(TableFileTaskTest, OutsideAScanTheRecordKeepsItsOwnClock) {
  record->unitsCode = 2;
  SetTableFileInterval(Part(), 60, 0);
  EXPECT_EQ(record->ownClockFlag, 1);
  EXPECT_EQ(record->clock, AddrOf(&record->ownClock[0]));
  // The host clock reads 0, a whole minute: the next output is now.
  EXPECT_EQ(record->interval, 600000);
  EXPECT_EQ(record->nextOutput[0], 0u);
  EXPECT_EQ(record->nextOutput[1], 0u);
}

TEST_F(TableFileTaskTest, CountModePostsTheDueRecordsAndReportsTheOutcome) {
  LoggerAddr done = Place(4);
  StoreAt<int32_t>(HostPtr(done), 7);
  record->outcomeVar = done;
  record->outcomeFlags = kParamLong | kParamNotConstant;
  record->outcomeClass = kParamLong;
  SetTableFileInterval(Part(), 0, 3);
  table->ring.recordNumber = 2;
  TableFileRecordAdded(Part());
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(done)), 0);
  EXPECT_EQ(record->writeOutcome, 0);
  table->ring.recordNumber = 3;
  TableFileRecordAdded(Part());
  EXPECT_EQ(record->outputRequested, 1);
  EXPECT_EQ(record->writeOutcome, 1);
  EXPECT_EQ(record->handedRecords, 3);
  EXPECT_EQ(record->nextOutput[0], 6u);
  EXPECT_EQ(record->message[0], kFileMessageWrite);
  EXPECT_EQ(record->message[1], AddrOf(&record->link));
  // The file task serves the write; the host's writer writes nothing, so the outcome is 0 (failed).
  record->fileOpen = 1;
  ServeTableFileMessage(AddrOf(&record->message[0]));
  EXPECT_EQ(record->writerResult, -1);
  EXPECT_EQ(record->fileOpen, 0);
  // With the next record the outcome of the write is reported: -1 when it was written.
  record->writerResult = 0;
  table->ring.recordNumber = 4;
  TableFileRecordAdded(Part());
  EXPECT_EQ(record->writeOutcome, 0);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(done)), -1);
}

TEST_F(TableFileTaskTest, OutcomeByTypeClassAndTheLyn6FileName) {
  LoggerAddr text = Place(8);
  LoggerAddr number = Place(4);
  LoggerAddr real = Place(4);
  uint32_t dims[3] = {1, 1, 1};
  FieldRecord* s = CreateVariable(dims, "Name", nullptr, kKindPublic, 16, 0, kTypeString, -1, 0);
  AllocateDataAreas();
  LoggerAddr name = VariableValueAddress(*VariableRecordOf(s));
  record->writerResult = 0;
  ReportTableFileOutcome(record, kParamString, text, name, 0);
  ReportTableFileOutcome(record, kParamLong | kParamBoolean, number, 0, 0);
  ReportTableFileOutcome(record, 0, real, 0, 0);
  EXPECT_STREQ(HostPtr<const char>(text), "-1");
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(number)), -1);
  EXPECT_EQ(LoadAt<float>(HostPtr(real)), -1.0f);
  EXPECT_STREQ(HostPtr<const char>(name), "USR:Out");
  record->writerResult = -1;
  record->cardLyn6 = 1;
  ReportTableFileOutcome(record, kParamString, text, name, 5);
  ReportTableFileOutcome(record, kParamLong, number, 0, 0);
  ReportTableFileOutcome(record, 0, real, 0, 0);
  EXPECT_STREQ(HostPtr<const char>(text), "0");
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(number)), 0);
  EXPECT_EQ(LoadAt<float>(HostPtr(real)), 0.0f);
  EXPECT_STREQ(HostPtr<const char>(name), "USR:Out4.dat");
  // No further than the variable's end; nothing into a place that is no text variable.
  ReportTableFileOutcome(record, 0, 0, name, 1000000);
  EXPECT_STREQ(HostPtr<const char>(name), "USR:Out999999.d");
  ReportTableFileOutcome(record, 0, 0, text, 1);
  EXPECT_STREQ(HostPtr<const char>(text), "0");
}

TEST_F(TableFileTaskTest, FlushWritesEveryRecordTheTableHolds) {
  SetTableFileInterval(Part(), -1, 0);
  record->fileLimit = 4;
  record->fileLimitCounter = 1;
  table->ring.size = 10;
  table->ring.recordNumber = 25;
  table->ring.wrapped = 1;
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 0));
  EXPECT_EQ(TableWrittenMark(*table), 15u);
  EXPECT_EQ(record->handedRecords, 10);
  EXPECT_EQ(record->flushOutcome, 1);
  EXPECT_EQ(record->fileLimitCounter, 4);
  // A flush of another drive leaves the output alone.
  record->flushOutcome = 0;
  ServeTableFileMessage(NewDriveRequest(kDriveUsb, 0));
  EXPECT_EQ(record->flushOutcome, 0);
  // A flagged flush skips an output that is not flushable.
  record->flushable = 0;
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 1));
  EXPECT_EQ(record->flushOutcome, 0);
  // The newest |N| records when N is given; a ring not yet wrapped holds all from record 0.
  record->flushable = 1;
  SetTableFileInterval(Part(), -1, 4);
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 1));
  EXPECT_EQ(TableWrittenMark(*table), 21u);
  EXPECT_EQ(record->handedRecords, 4);
  SetTableFileInterval(Part(), -1, 0);
  table->ring.wrapped = 0;
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 0));
  EXPECT_EQ(record->handedRecords, 25);
  // The flush outcome is reported with the next record, before anything else.
  LoggerAddr done = Place(4);
  record->outcomeVar = done;
  record->outcomeFlags = kParamLong;
  record->outcomeClass = kParamLong;
  StoreAt<int32_t>(HostPtr(done), 9);
  TableFileRecordAdded(Part());
  EXPECT_EQ(record->flushOutcome, 0);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(done)), 0);
}

TEST_F(TableFileTaskTest, RemovingOldFiles) {
  record->fileLimit = 0;
  EXPECT_EQ(RemoveOldTableFile(record, table), -2);
  record->fileLimit = -2;
  EXPECT_EQ(RemoveOldTableFile(record, table), -2);
  record->fileLimit = -1;
  record->fileLimitCounter = -1;
  EXPECT_EQ(RemoveOldTableFile(record, table), 0);
  EXPECT_EQ(record->fileLimitCounter, -1);
  // Five files made, three kept: file 2 goes and one fewer remains to keep.
  record->fileLimit = 3;
  record->fileLimitCounter = 3;
  TableFileCounter(*table) = 5;
  EXPECT_EQ(RemoveOldTableFile(record, table), 0);
  EXPECT_EQ(record->fileLimitCounter, 2);
  // Fewer files than the count: the count restarts from the file counter.
  TableFileCounter(*table) = 1;
  EXPECT_EQ(RemoveOldTableFile(record, table), 0);
  EXPECT_EQ(record->fileLimitCounter, 1);
  char name[32];
  NumberedFileName(name, sizeof name, *record, 12);
  EXPECT_STREQ(name, "USR:Out12.dat");
}

TEST_F(TableFileTaskTest, FirstRunSetsTheTimingAndLeavesTheChain) {
  // Chain: table node -> TableFile -> next.
  auto* node = HostPtr<uint32_t>(table->head);
  auto* after = static_cast<uint32_t*>(MemAlloc(12));
  record->next = AddrOf(after);
  node[1] = AddrOf(record);
  LoggerAddr interval = Place(4);
  StoreAt<int32_t>(HostPtr(interval), 0);
  LoggerAddr count = Place(4);
  StoreAt<int32_t>(HostPtr(count), 12);
  record->intervalValue = interval;
  record->countValue = count;
  EXPECT_EQ(RunExecutor(AddrOf(record)), AddrOf(after));
  EXPECT_EQ(record->recordsPerFile, 12);
  EXPECT_EQ(node[1], AddrOf(after));
}

}  // namespace

namespace {

TEST_F(TableFileTaskTest, Lyn6OutputClosesTheFrameBeforeItsRecordsGo) {
  LayoutTableMemory(10, &table->ring, table, kLayoutNoPreTriggerCheck);
  record->cardLyn6 = 1;
  record->drive = kDriveCard;
  record->optionWord = ~kFileLyn6;
  SetTableFileInterval(Part(), 0, 1);
  table->ring.recordNumber = table->work.recordNumber = 1;
  TableFileRecordAdded(Part());
  // The output step took the close request; the committed ring is the working ring.
  EXPECT_EQ(table->flags & kTableCloseFrame, 0u);
  EXPECT_EQ(std::memcmp(&table->ring, &table->work, sizeof(TableRing)), 0);
  EXPECT_EQ(TableNextFileMark(*table), table->work.write);
  EXPECT_EQ(record->writeOutcome, 1);
  EXPECT_EQ(record->handedRecords, 1);
}

}  // namespace
