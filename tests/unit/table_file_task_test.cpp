#include "tables/table_file_task.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "statements/executors.h"
#include "base/numeric.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "data_file_test_support.h"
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
  // The file task serves the write; the user drive has no directory here, so the outcome is 0 (failed).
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

// ---- the writer: files in a directory of the user drive ----

namespace {

class TableFileWriterTest : public data_file_test::DataFileTest {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    directory = data_file_test::MakeTestDirectory("table_file_writer_test");
    ASSERT_FALSE(directory.empty());
    SetDriveDirectory(kDriveUser, directory.c_str());
    SetStationStatus();

    table = MakeTable("T", {{"X", kTypeFloat, 1, 1, 1, 1, "V", "Avg"},
                            {"N", kTypeLong, 1}});
    LayOut(1);
    record = static_cast<TableFileRecord*>(MemAlloc(sizeof(TableFileRecord)));
    record->executor = kExecutorTableFile;
    record->outputRoutine = kCallbackTableFileRecordAdded;
    record->tableNumber = TableNumberOf(table);
    record->drive = kDriveUser;
    record->optionWord = ~kFileLym4;
    record->constantTiming = 1;
    record->statusBit = 1;
    Name("USR:Out");
    gTableFileList = AddrOf(&record->link);
  }
  void TearDown() override {
    DataFileTest::TearDown();
    data_file_test::RemoveTestDirectory(directory);
  }
  // The table's ring of ten records, `perFrame` of them to a frame (more than one: a table with lapses,
  // one record a second).
  void LayOut(int32_t perFrame) {
    table->lapses = perFrame > 1 ? 1 : 0;
    table->intervalSec = 1;
    table->recordsPerFrame = perFrame;
    table->frameBytes = perFrame * table->recordBytes + 16;
    table->ring.size = 10;
    LayoutTableMemory(10, &table->ring, table, kLayoutNoPreTriggerCheck);
  }
  void Name(const char* name) {
    auto* text = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(name)) + 16));
    std::strcpy(text, name);
    record->fileName = AddrOf(text);
  }
  // Record k of the table: X = k + 0.5, N = 10 k, stamped 100 + k seconds.
  void Store(int32_t k) {
    uint8_t values[8];
    StoreAt<float>(values, static_cast<float>(k) + 0.5f);
    StoreAt<int32_t>(values + 4, 10 * k);
    AppendTableRecord(table, {static_cast<uint32_t>(100 + k), 0}, values);
  }
  int32_t Write(int32_t records) {
    record->handedRecords = records;
    return WriteTableFileRecords(record);
  }
  std::string File(const std::string& name) const { return FileText(directory + "/" + name); }
  static std::string FileText(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<none>";
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    std::fclose(f);
    return out;
  }
  void Touch(const std::string& name) const {
    std::FILE* f = std::fopen((directory + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }

  std::string directory;
  TableRecord* table = nullptr;
  TableFileRecord* record = nullptr;
};

const char kLym4Header[] =
    "\"LYM4\",\"Home\",\"QL2400\",\"1234\",\"OS1\",\"CPU:P.ORL\",\"4321\",\"T\"\r\n"
    "\"TIMESTAMP\",\"RECORD\",\"X\",\"N\"\r\n"
    "\"TS\",\"RN\",\"V\",\"\"\r\n"
    "\"\",\"\",\"Avg\",\"\"\r\n";

// A TableFile every two records, run as on the logger: the table's callback posts the write after the
// second record of each pair, the file task serves it, the next record reports the outcome.
TEST_F(TableFileWriterTest, CountModeWritesEachPairToTheNextNumberedFile) {
  LoggerAddr done = AddrOf(MemAlloc(4));
  record->outcomeVar = done;
  record->outcomeFlags = kParamLong | kParamNotConstant;
  record->outcomeClass = kParamLong;
  SetTableFileInterval(AddrOf(&record->outputRoutine), 0, 2);
  AddTableCallback(record->tableNumber, kCallbackTableFileRecordAdded, AddrOf(&record->outputRoutine));
  for (int32_t k = 0; k < 5; ++k) {
    Store(k);
    RunTableCallbacks(table);  // as the table's EndTable does after it stored the record
    if (record->writeOutcome != 0 && (k == 1 || k == 3)) ServeTableFileMessage(AddrOf(&record->message[0]));
  }
  EXPECT_EQ(record->writerResult, 0);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(done)), -1);
  EXPECT_EQ(TableFileCounter(*table), 2u);
  EXPECT_EQ(TableWrittenMark(*table), 4u);
  EXPECT_EQ(File("Out1.dat"), std::string(kLym4Header) +
                                  "\"1990-01-01 00:01:40\",0,0.5,0\r\n"
                                  "\"1990-01-01 00:01:41\",1,1.5,10\r\n");
  EXPECT_EQ(File("Out2.dat"), std::string(kLym4Header) +
                                  "\"1990-01-01 00:01:42\",2,2.5,20\r\n"
                                  "\"1990-01-01 00:01:43\",3,3.5,30\r\n");
  EXPECT_EQ(File("Out3.dat"), "<none>");
}

// A new file, then one more record appended as an output on demand does while its file is open: the
// document stays whole, the header is written once.
TEST_F(TableFileWriterTest, AppendingContinuesTheNewestFile) {
  const std::string xmlHead =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n<zqvxml version=\"1.0\">\n<head>\n<environment>\n"
      "<station-name>Home</station-name>\n<table-name>T</table-name>\n<model>QL2400</model>\n"
      "<serial-no>1234</serial-no>\n<os-version>OS1</os-version>\n<dld-name>CPU:P.ORL</dld-name>\n"
      "<dld-sig>4321</dld-sig>\n</environment>\n<fields>\n"
      "<field name=\"X\" type=\"xsd:float\" units=\"V\" process=\"Avg\"/>\n<field name=\"N\" type=\"xsd:int\"/>\n"
      "</fields>\n</head>\n<data>\n";
  const std::string jsonHead =
      "{\"head\": {\"signature\": 0,\"environment\":  {\"station_name\":  \"Home\",\"table_name\":  \"T\","
      "\"model\":  \"QL2400\",\"serial_no\":  \"1234\",\"os_version\":  \"OS1\",\"prog_name\":  \"CPU:P.ORL\"},"
      "\"fields\":  [{\"name\":  \"X\",\"type\":  \"xsd:float\",\"units\":  \"V\",\"process\":  \"Avg\","
      "\"settable\":  true},{\"name\":  \"N\",\"type\":  \"xsd:int\",\"settable\":  true}]},\"data\": [";
  struct Case {
    uint32_t options;
    std::string first, appended;
  };
  const Case cases[] = {
      // LYM4 without header and columns: the values only.
      {kFileLym4 | kFileNoHeader | kFileNoRecordColumn | kFileNoTimeColumn, "0.5,0\r\n", "0.5,0\r\n1.5,10\r\n"},
      {kFileXml | kFileNoRecordColumn | kFileNoTimeColumn,
       xmlHead + "<r>\n<v1>0.5</v1><v2>0</v2></r></data>\n</zqvxml>\n",
       xmlHead + "<r>\n<v1>0.5</v1><v2>0</v2></r><r>\n<v1>1.5</v1><v2>10</v2></r></data>\n</zqvxml>\n"},
      {kFileJson | kFileNoTimeColumn, jsonHead + "{\"no\":  0,\"vals\":[0.5,0]}]}",
       jsonHead + "{\"no\":  0,\"vals\":[0.5,0]},{\"no\":  1,\"vals\":[1.5,10]}]}"},
  };
  Store(0);
  Store(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TableFileCounter(*table) = 0;
    TableWrittenMark(*table) = 0;
    record->optionWord = ~c.options;
    record->fileOpen = 0;
    EXPECT_EQ(Write(1), 0);
    EXPECT_EQ(File("Out1.dat"), c.first);
    record->fileOpen = 1;
    EXPECT_EQ(Write(1), 0);
    EXPECT_EQ(File("Out1.dat"), c.appended);
    EXPECT_EQ(TableFileCounter(*table), 1u);
    EXPECT_EQ(TableWrittenMark(*table), 2u);
  }
}

// Records that share frames come out in order across the frames' ends.
TEST_F(TableFileWriterTest, RecordsOfFramesThatHoldSeveral) {
  LayOut(4);
  record->optionWord = ~(kFileLym4 | kFileNoHeader);
  for (int32_t k = 0; k < 6; ++k) Store(k);
  EXPECT_EQ(Write(5), 0);
  EXPECT_EQ(File("Out1.dat"),
            "\"1990-01-01 00:01:40\",0,0.5,0\r\n\"1990-01-01 00:01:41\",1,1.5,10\r\n"
            "\"1990-01-01 00:01:42\",2,2.5,20\r\n\"1990-01-01 00:01:43\",3,3.5,30\r\n"
            "\"1990-01-01 00:01:44\",4,4.5,40\r\n");
  EXPECT_EQ(TableWrittenMark(*table), 5u);
}

// An output written only when the program flushes its drive: each flush writes every record the table
// holds to a file of its own.
TEST_F(TableFileWriterTest, AFlushWritesWhatTheTableHoldsToANewFile) {
  record->optionWord = ~(kFileLym4 | kFileNoHeader | kFileNoTimeColumn);
  SetTableFileInterval(AddrOf(&record->outputRoutine), kIntervalOnFlush, 0);
  for (int32_t k = 0; k < 3; ++k) Store(k);
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 0));
  EXPECT_EQ(record->writerResult, 0);
  EXPECT_EQ(record->flushOutcome, 1);
  EXPECT_EQ(File("Out1.dat"), "0,0.5,0\r\n1,1.5,10\r\n2,2.5,20\r\n");
  Store(3);
  ServeTableFileMessage(NewDriveRequest(kDriveUser, 0));
  EXPECT_EQ(File("Out2.dat"), "0,0.5,0\r\n1,1.5,10\r\n2,2.5,20\r\n3,3.5,30\r\n");
}

TEST_F(TableFileWriterTest, FileLimitKeepsTheNewestFiles) {
  record->fileLimit = record->fileLimitCounter = 2;
  for (int32_t k = 0; k < 4; ++k) {
    Store(k);
    EXPECT_EQ(Write(1), 0);
  }
  EXPECT_EQ(File("Out1.dat"), "<none>");
  EXPECT_EQ(File("Out2.dat"), "<none>");
  EXPECT_EQ(File("Out3.dat"), std::string(kLym4Header) + "\"1990-01-01 00:01:42\",2,2.5,20\r\n");
  EXPECT_NE(File("Out4.dat"), "<none>");
  EXPECT_EQ(record->fileLimitCounter, 2);
  // Without a limit every file stays.
  record->fileLimit = record->fileLimitCounter = 0;
  Store(4);
  Store(5);
  EXPECT_EQ(Write(1), 0);
  EXPECT_EQ(Write(1), 0);
  EXPECT_NE(File("Out3.dat"), "<none>");
  EXPECT_NE(File("Out6.dat"), "<none>");
}

TEST_F(TableFileWriterTest, FindLastTableFileNumberTakesTheHighestOfTheOutput) {
  // Nothing of the output's yet: the counter stays.
  Touch("Outer99.dat");
  TableFileCounter(*table) = 4;
  FindLastTableFileNumber(record, table);
  EXPECT_EQ(TableFileCounter(*table), 4u);
  for (const char* name : {"Out3.dat", "Out12.dat", "Out7.dat", "Out99.dat.bak", "Out.dat", "Out5x.dat",
                           "Out100000000000.dat", "Data50.dat", "out40.dat"})
    Touch(name);
  TableFileCounter(*table) = 0;
  FindLastTableFileNumber(record, table);
  EXPECT_EQ(TableFileCounter(*table), 12u);
  // A restarted output goes on after it.
  Store(0);
  EXPECT_EQ(Write(1), 0);
  EXPECT_NE(File("Out13.dat"), "<none>");
  // A drive without a directory finds nothing.
  Name("USB:Out");
  FindLastTableFileNumber(record, table);
  EXPECT_EQ(TableFileCounter(*table), 13u);
}

TEST_F(TableFileWriterTest, AFileThatCannotBeOpenedFails) {
  Store(0);
  const std::string missing = directory + "/missing";
  struct Case {
    const char* name;
    const char* userDirectory;
  };
  const Case cases[] = {
      {"USB:Out", nullptr},          // no directory for the drive
      {"USR:Out", missing.c_str()},  // a directory that is not there
      {"USR:../Out", nullptr},       // a name that leaves the drive
      {"x/USR:Out", nullptr},        // the drive somewhere inside the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Name(c.name);
    SetDriveDirectory(kDriveUser, c.userDirectory != nullptr ? c.userDirectory : directory.c_str());
    EXPECT_NE(Write(1), 0);
    EXPECT_EQ(TableFileCounter(*table), 0u);
    EXPECT_EQ(TableWrittenMark(*table), 0u);
  }
  // Through the file task the failure reaches the outcome.
  record->message[0] = kFileMessageWrite;
  record->message[1] = AddrOf(&record->link);
  ServeTableFileMessage(AddrOf(&record->message[0]));
  EXPECT_NE(record->writerResult, 0);
}

}  // namespace
