/*
 * Checks the compile-time handling of data tables: declaring and naming them, table arrays, table
 * options, sizing at EndTable, DataEvent, WorstCase, MetaData, and the CallTable family of
 * instructions. The tests call the same entry points a program compile uses. OpenTable, AddOutput
 * and CloseTable, or DeclareTable, build a table, Compile runs one instruction with its arguments,
 * and Messages returns the diagnostics gathered so far. State lives in globals such as
 * gTableCount, gTables, gOpenScanCount and gScanInterval. Tests that set the scan globals reset
 * them at the end, and ResetDiagnostics together with gMessageBuffer[0] = 0 clears messages
 * between cases within one test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "statements/executors.h"
#include "base/numeric.h"
#include "program/program_services.h"
#include "table_test_support.h"
#include "tables/table_instructions.h"

using namespace table_test;

namespace {

using DataTableTest = TablesTest;

TEST_F(DataTableTest, StatusIsSlotZeroWithItsLaidOutFields) {
  // After fixture setup Status is the only table, at slot 0.
  ASSERT_EQ(gTableCount, 1);
  TableRecord* status = TableAt(0);
  EXPECT_STREQ(status->name, "Status");
  EXPECT_EQ(status->recordBytes, 1576);
  EXPECT_EQ(status->flags & kTableSystem, kTableSystem);
  const FieldRecord* f = StatusFields();
  // Absent fields keep their room: every later field sits where it would with all present.
  EXPECT_EQ(f[25].offset, 580u);
  EXPECT_EQ(f[25].bytes, 0u);
  EXPECT_EQ(f[27].offset, 584u);
  EXPECT_EQ(f[31].offset, 756u);
  EXPECT_EQ(f[53].offset, 1568u);
  // Field 54's offset equals recordBytes, 1576.
  EXPECT_EQ(f[54].offset, 1576u);
}

TEST_F(DataTableTest, TableNameChecks) {
  struct Case {
    const char* name;
    const char* message;
    const char* kept;
  } cases[] = {
      {"status", "Duplicate table name status.\r\n", "T$1"},
      {"KXBStatus", "Duplicate table name KXBStatus.\r\n", "T$1"},
      {"ABCDEFGHIJKLMNOPQRSTU", "DataTable name ABCDEFGHIJKLMNOPQRSTU is 1 chars too long.\r\n",
       "ABCDEFGHIJKLMNOPQRST"},
      {"1stTable", "Table name 1stTable illegal, starts with a number.\r\n", "1stTable"},
      {"a.b", "DataTable name a.b is illegal.\r\n", "a.b"},
      {"a\\b", "DataTable name a\\b is illegal.\r\n", "a\\b"},
      {"Hourly", "", "Hourly"},
  };
  // Each case resets compile state and reinitializes the tables, so the new table always lands in
  // slot 1. A duplicate gets the slot name T$1, a 21-character name keeps its first 20, and the
  // other refused names stay as written.
  for (const Case& c : cases) {
    ResetCompileState();
    InitDataTables();
    OpenTable(c.name, 10);
    EXPECT_EQ(Messages(), c.message) << c.name;
    EXPECT_STREQ(TableAt(1)->name, c.kept) << c.name;
  }
}

TEST_F(DataTableTest, SecondTableOfOneNameGetsTheSlotName) {
  DeclareTable("Hourly", 10);
  DeclareTable("Daily", 10);
  // Name matching ignores case, so HOURLY duplicates Hourly and takes the slot name T$3.
  DeclareTable("HOURLY", 10);
  EXPECT_EQ(Messages(), "Duplicate table name HOURLY.\r\n");
  EXPECT_STREQ(TableAt(3)->name, "T$3");
}

TEST_F(DataTableTest, TwoHundredFiftyFiveTablesBesidesStatusAtMost) {
  char name[8];
  for (int i = 0; i < 255; ++i) {
    std::snprintf(name, sizeof name, "T%d", i);
    DeclareTable(name, 1);
  }
  EXPECT_EQ(gTableCount, 256);
  EXPECT_EQ(Messages(), "");
  // A 256th table is refused with a message. The AddOutput and CloseTable that follow must still
  // leave gTableCount and gUserTableLimit at 256.
  OpenTable("Over", 1);
  EXPECT_EQ(Messages(), "Maximum number of tables of 255 exceeded.\r\n");
  AddOutput(1, 4);
  CloseTable();
  EXPECT_EQ(gTableCount, 256);
  EXPECT_EQ(gUserTableLimit, 256);
}

TEST_F(DataTableTest, TableArraysAreNumberedCopies) {
  TableRecord* rx = DeclareTable("Rx", 5);
  // Three copies of Rx fill slots 2 to 4 and are named Rx001 to Rx003, each marked as called.
  CreateTableArray(rx, 3);
  ASSERT_EQ(gTableCount, 5);
  for (int i = 2; i <= 4; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "Rx%03d", i - 1);
    EXPECT_STREQ(TableAt(i)->name, name);
    EXPECT_NE(TableAt(i)->flags & kTableCalled, 0u);
    // A copy's lock is 7 plus its slot mod 8, so slots 2, 3 and 4 get 9, 10 and 11.
    EXPECT_EQ(TableLock(*TableAt(i)), 7 + i % 8);
  }
  // The user table limit equals the count: Status, Rx and three copies.
  EXPECT_EQ(gUserTableLimit, 5);
  EXPECT_EQ(TableInfoFields()[0].count, 24u * 4);  // four user tables named in DataTableInfo

  // Counts of 0 and 1000 are refused as illegal numbers of tables, not as passing the limit.
  CreateTableArray(rx, 0);
  CreateTableArray(rx, 1000);
  CreateTableArray(rx, 252);  // 5 + 252 slots would pass the limit: nothing is added
  EXPECT_EQ(Messages(),
            "0 number of tables illegal.\r\n1000 number of tables illegal.\r\n"
            "Maximum number of tables of 255 exceeded.\r\n");
  EXPECT_EQ(gTableCount, 5);
}

TEST_F(DataTableTest, DeclarationErrors) {
  // EndTable with no open table stops the pass. A nested OpenTable also stops it, yet the outer
  // table stays open, so CloseTable then reports that Empty has no output fields.
  EXPECT_EQ(CloseTable(), kStopPass2);
  OpenTable("Empty", 10);
  EXPECT_EQ(OpenTable("Inner", 10), kStopPass2);
  EXPECT_EQ(CloseTable(), kStopPass2);  // no output fields
  EXPECT_EQ(Messages(),
            "EndTable without DataTable.\r\nDataTable without EndTable.\r\n"
            "Table Empty declared with no output fields.\r\n");
}

TEST_F(DataTableTest, OptionsOutsideATableAndInsideAConditional) {
  // Outside a table FillStop and DataTime stop the pass, while OpenInterval, TableHide and
  // DataInterval return 0 and only leave a message.
  EXPECT_EQ(Compile(kFillStop, {}), kStopPass2);
  EXPECT_EQ(Compile(kDataTime, {Long(1)}), kStopPass2);
  EXPECT_EQ(Compile(kOpenInterval, {}), 0u);
  EXPECT_EQ(Compile(kTableHide, {}), 0u);
  EXPECT_EQ(Compile(kDataInterval, {Long(0), Long(1), Long(2), Long(0)}), 0u);
  EXPECT_EQ(Messages(),
            "FillStop must be used inside a table declaration.\r\n"
            "DataTime must be used inside a table declaration.\r\n"
            "OpenInterval must be used inside a table declaration.\r\n"
            "TableHide must be used inside a table declaration.\r\n"
            "DataInterval must be used inside a table declaration.\r\n");
  ResetDiagnostics();
  gMessageBuffer[0] = 0;
  OpenTable("T", 1);
  // With a conditional counted as open, CardOut returns 0 and reports it.
  gOpenConditionalCount = 1;
  EXPECT_EQ(Compile(kCardOut, {Long(0), Long(10)}), 0u);
  gOpenConditionalCount = 0;
  EXPECT_EQ(Messages(), "CardOut cannot be used within a conditional statement.\r\n");
}

TEST_F(DataTableTest, OptionsSetTheTableFlags) {
  OpenTable("T", 10);
  // Inside a table FillStop, OpenInterval and DataTime return a nonzero record and TableHide
  // returns 0; all four set their flag.
  EXPECT_NE(Compile(kFillStop, {}), 0u);
  EXPECT_NE(Compile(kOpenInterval, {}), 0u);
  EXPECT_NE(Compile(kDataTime, {Long(1)}), 0u);
  EXPECT_EQ(Compile(kTableHide, {}), 0u);
  uint32_t flags = TableAt(1)->flags;
  EXPECT_EQ(flags & (kTableFillStop | kTableOpenInterval | kTableCallTime | kTableHidden),
            kTableFillStop | kTableOpenInterval | kTableCallTime | kTableHidden);
  // DataTime with 0 clears kTableCallTime again.
  Compile(kDataTime, {Long(0)});
  EXPECT_EQ(TableAt(1)->flags & kTableCallTime, 0u);
  EXPECT_EQ(Messages(), "");
}

TEST_F(DataTableTest, SizesAtEndTable) {
  OpenTable("Card", 5);
  Compile(kCardOut, {Long(1), Long(-1000)});
  AddOutput(1, 100);
  CloseTable();
  TableRecord* card = TableAt(1);
  EXPECT_EQ(TableSize(*card), 12);  // 1025 / 100 + 2
  EXPECT_EQ(card->cardMode, 2);
  EXPECT_EQ(card->cardLock, 15);
  EXPECT_NE(card->flags & kTableCardStopRing, 0u);
  // A declared size of 0 still gives one record, and -1 stays -1.
  EXPECT_EQ(TableSize(*DeclareTable("Zero", 0)), 1);
  EXPECT_EQ(TableSize(*DeclareTable("Auto", -1)), -1);
  // Slot 3's lock is 7 + 3, the same rule the table-array copies follow.
  EXPECT_EQ(TableLock(*TableAt(3)), 7 + 3);
}

TEST_F(DataTableTest, ThirtyCardOutsAtMost) {
  OpenTable("T", 10);
  // Each call passes 0 as its first argument. After 31 calls only the 31st is reported, and
  // cardMode is 0.
  for (int i = 0; i < 31; ++i) Compile(kCardOut, {Long(0), Long(10)});
  EXPECT_EQ(Messages(), "Maximum CardOut() is 30.\r\n");
  EXPECT_EQ(TableAt(1)->cardMode, 0);
}

TEST_F(DataTableTest, OneDataIntervalPerTableTheSecondKeepsItsValues) {
  OpenTable("T", 10);
  Compile(kDataInterval, {Long(0), Long(15), Long(2), Long(10)});
  // The second DataInterval is reported, but its values replace the first's. With units 3,
  // interval 2 becomes 120 seconds and time-into 5 becomes 300, and its lapses of 0 are kept.
  Compile(kDataInterval, {Long(5), Long(2), Long(3), Long(0)});
  EXPECT_EQ(Messages(), "Only one DataInterval allowed within DataTable..EndTable.\r\n");
  TableRecord* t = TableAt(1);
  EXPECT_EQ(t->intervalSec, 120);
  EXPECT_EQ(t->timeIntoSec, 300);
  EXPECT_EQ(t->declaredInterval, 2);
  EXPECT_EQ(t->declaredUnits, 3);
  EXPECT_EQ(t->lapses, 0);

  AddOutput(1, 4);
  CloseTable();
  OpenTable("Monthly", 10);
  // Units 6 with interval 1 and time-into 4 gives intervalSec 1 and intervalUsec 4; lapses reads 0
  // after 3 was passed.
  Compile(kDataInterval, {Long(4), Long(1), Long(6), Long(3)});
  TableRecord* m = TableAt(2);
  EXPECT_EQ(m->intervalSec, 1);
  EXPECT_EQ(m->intervalUsec, 4);
  EXPECT_EQ(m->lapses, 0);
}

TEST_F(DataTableTest, DataEventOncePerTableAndFirstInTheChain) {
  LoggerAddr node = OpenTable("Event", 10);
  LoggerAddr event = Compile(kDataEvent, {Long(5), uint32_t{0}, uint32_t{0}, Long(10)});
  ASSERT_NE(event, 0u);
  HostPtr<uint32_t>(node)[1] = event;  // linked as the compile driver links records
  EXPECT_EQ(Compile(kDataEvent, {Long(5), uint32_t{0}, uint32_t{0}, Long(10)}), 0u);
  EXPECT_EQ(Messages(), "DataEvent already declared for this Data Table.\r\n");
  AddOutput(1, 100);
  CloseTable();
  TableRecord* t = TableAt(1);
  // CloseTable puts the DataEvent at the head of the chain: the head is the event, the event links
  // to the table node, and the node ends the chain.
  EXPECT_EQ(t->head, event);
  EXPECT_EQ(HostPtr<uint32_t>(event)[1], node);
  EXPECT_EQ(HostPtr<uint32_t>(node)[1], 0u);
  auto* record = HostPtr<DataEventRecord>(event);
  // max(5, 1024 / 100) records of pre-trigger memory: (10 + 1 + 2048 / 116) frames of 116 bytes.
  EXPECT_EQ(record->ring.bytes, (10 + 1 + 17) * 116);
  EXPECT_EQ(PreTriggerCount(*t), 5);
}

TEST_F(DataTableTest, WorstCaseNamesItsCaseAndIndexTables) {
  // Temperature gets a DataEvent so WorstCase can use it; Plain, declared next, has none.
  OpenTable("Temperature", 10);
  Compile(kDataEvent, {Long(0), uint32_t{0}, uint32_t{0}, Long(10)});
  AddOutput(1, 8);
  CloseTable();
  DeclareTable("Plain", 10);
  // Three cases make tables Temper01 to Temper03 and an index table TemperWC in slots 3 to 6, each
  // name being the source's first six characters plus a two-digit number or WC. The source is
  // marked with kTableWorstCaseSource.
  LoggerAddr wc =
      Compile(kWorstCase, {std::string("Temperature"), Long(3), Long(1), uint32_t{0}, uint32_t{0}});
  ASSERT_NE(wc, kStopPass2);
  EXPECT_EQ(Messages(), "");
  const char* names[] = {"Temper01", "Temper02", "Temper03", "TemperWC"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(TableAt(3 + i)->name, names[i]);
  TableRecord* index = TableAt(6);
  // The index table's records are 36 bytes with its second field at offset 24, and its size of 10
  // records matches the source's.
  EXPECT_EQ(index->recordBytes, 36);
  EXPECT_EQ(TableSize(*index), 10);
  EXPECT_EQ(HostPtr<FieldRecord>(index->fields)[1].offset, 24u);
  EXPECT_NE(TableAt(1)->flags & kTableWorstCaseSource, 0u);
  EXPECT_EQ(gTableCount, 7);
  EXPECT_EQ(gUserTableLimit, 7);

  // 100 events, a table with no DataEvent and an unknown name each stop the pass with their own
  // message.
  EXPECT_EQ(Compile(kWorstCase, {std::string("Temperature"), Long(100), Long(1), uint32_t{0}, uint32_t{0}}),
            kStopPass2);
  EXPECT_EQ(Compile(kWorstCase, {std::string("Plain"), Long(2), Long(1), uint32_t{0}, uint32_t{0}}),
            kStopPass2);
  EXPECT_EQ(Compile(kWorstCase, {std::string("None"), Long(2), Long(1), uint32_t{0}, uint32_t{0}}),
            kStopPass2);
  EXPECT_EQ(Messages(),
            "100 WorstCase events is illegal; legal is 1..99.\r\n"
            "DataTable Plain must have DataEvent() to work with WorstCase.\r\n"
            "Could not find WorstCase table None.\r\n");
}

TEST_F(DataTableTest, MetaDataEntriesFollowTheDeclaredSize) {
  OpenTable("Big", 500);
  // Big declares 500 records and its MetaData keeps 100 entries, while Small, declared with 40,
  // keeps 40.
  auto* big =
      HostPtr<MetaDataRecord>(Compile(kMetaData, {Long(5), uint32_t{0}, kOmittedParam, kOmittedParam}));
  AddOutput(1, 4);
  CloseTable();
  OpenTable("Small", 40);
  auto* small = HostPtr<MetaDataRecord>(Compile(kMetaData, {Long(4), uint32_t{0}, Long(0), kOmittedParam}));
  // A second MetaData in the same table returns 0.
  EXPECT_EQ(Compile(kMetaData, {Long(2), uint32_t{0}, kOmittedParam, kOmittedParam}), 0u);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(big->entryCount, 100);
  EXPECT_EQ(small->entryCount, 40);
  EXPECT_EQ(small->tableNumber, 2);
  // MetaData records are linked in declaration order starting at gMetaDataList.
  EXPECT_EQ(gMetaDataList, AddrOf(big));
  EXPECT_EQ(big->link, AddrOf(small));
}

TEST_F(DataTableTest, CallTableFindsOnlyDeclaredTables) {
  DeclareTable("Test", 10);
  // CallTable does not find Status. FileMark names itself in its message, while ResetTable reports
  // with the CallTable wording.
  EXPECT_EQ(Compile(kCallTable, {std::string("Status"), uint32_t{0}}), kStopPass2);
  EXPECT_EQ(Compile(kCallTable, {std::string("Nothing"), uint32_t{0}}), kStopPass2);
  EXPECT_EQ(Compile(kFileMark, {std::string("Nothing")}), kStopPass2);
  EXPECT_EQ(Compile(kResetTable, {std::string("Nothing"), uint32_t{0}}), kStopPass2);
  EXPECT_EQ(Messages(),
            "Could not find DataTable Status.\r\nCould not find DataTable Nothing.\r\n"
            "Could not find FileMark table Nothing.\r\nCould not find DataTable Nothing.\r\n");

  gOpenScanCount = 1;
  // With one scan counted open at a one-second interval, the call is accepted and secsPerRecord
  // becomes 1.
  gScanInterval = {1, 0, 1, 2};
  // The lookup ignores case, so test finds Test in slot 1.
  LoggerAddr call = Compile(kCallTable, {std::string("test"), uint32_t{0}});
  ASSERT_NE(call, kStopPass2);
  auto* record = HostPtr<TableCallRecord>(call);
  EXPECT_EQ(record->tableNumber, 1);
  EXPECT_EQ(record->executor, uint32_t{kExecutorCallTable});
  // The call record points at the table's head node.
  EXPECT_EQ(record->node, TableAt(1)->head);
  EXPECT_NE(TableAt(1)->flags & kTableCalled, 0u);
  EXPECT_EQ(BitsToFloat(TableAt(1)->secsPerRecord), 1.0f);
  gOpenScanCount = 0;
  gScanInterval = {};
}

TEST_F(DataTableTest, IntervalMustDivideByTheScan) {
  OpenTable("Q", 10);
  Compile(kDataInterval, {Long(0), Long(15), Long(2), Long(10)});
  AddOutput(1, 4);
  CloseTable();
  OpenTable("Hours", 10);
  Compile(kDataInterval, {Long(0), Long(2), Long(4), Long(0)});
  AddOutput(1, 4);
  CloseTable();
  gOpenScanCount = 1;
  struct Case {
    const char* table;
    ScanInterval scan;
    const char* message;
  } cases[] = {
      {"Q", {1, 0, 1, 2}, ""},
      {"Q",
       {2, 0, 2, 2},
       "DataTable interval 15000000 uSec not integrally divisible by scan interval 2000000 uSec.\r\n"},
      {"Hours", {0, 500000, 500, 1}, ""},
      {"Hours",
       {1, 500000, 1500, 1},
       "DataTable with interval > 1 hour cannot be called by scan whose interval is not an integral second "
       "is "
       "not divisible into a second.\r\n"},
      {"Hours",
       {7, 0, 7, 2},
       "DataTable interval 7200 Sec not integrally divisible by scan interval 7 Sec.\r\n"},
  };
  // Q's 15 s interval divides by a 1 s scan but not by a 2 s one. Hours' 7200 s divides by a 0.5 s
  // scan, fails with a 1.5 s scan because the interval is over an hour and the scan is not a whole
  // second, and fails with a 7 s scan because 7200 is not a multiple of 7.
  for (const Case& c : cases) {
    // Messages are cleared per case so each case compares only its own text.
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    gScanInterval = c.scan;
    Compile(kCallTable, {std::string(c.table), uint32_t{0}});
    EXPECT_EQ(Messages(), c.message) << c.table << " " << c.scan.seconds;
  }
  gOpenScanCount = 0;
  gScanInterval = {};
}

TEST_F(DataTableTest, ScanDrivenTableKeepsItsFirstScanInterval) {
  OpenTable("Lapsing", 10);
  Compile(kDataInterval, {Long(0), Long(0), Long(2), Long(10)});
  AddOutput(1, 4);
  CloseTable();
  gOpenScanCount = 1;
  gScanInterval = {10, 0, 10, 2};
  // With interval 0, the first calling scan's 10 s becomes intervalSec and kTableScanInterval is
  // set.
  Compile(kCallTable, {std::string("Lapsing"), uint32_t{0}});
  EXPECT_EQ(TableAt(1)->intervalSec, 10);
  EXPECT_NE(TableAt(1)->flags & kTableScanInterval, 0u);
  gScanInterval = {5, 0, 5, 2};
  // A 5 s scan then conflicts with that interval and is reported.
  Compile(kCallTable, {std::string("Lapsing"), uint32_t{0}});
  const char* differ =
      "Cannot CallTable Lapsing that is Scan Interval driven from Scans with different intervals.\r\n";
  EXPECT_EQ(Messages(), differ);
  gOpenScanCount = 0;
  gScanInterval = {};
  // EditTable outside any scan adds three messages, the conflict among them, after the one already
  // logged.
  Compile(kEditTable, {std::string("Lapsing"), uint32_t{0}});
  EXPECT_EQ(Messages(), std::string(differ) +
                            "Table with DataInterval must be called within Scan..NextScan.\r\n" + differ +
                            "Table cannot be interval driven\r\n");
}

TEST_F(DataTableTest, AutomaticTableOutsideAScan) {
  DeclareTable("Auto", -1);
  DeclareTable("Fixed", 10);
  // Auto, with size -1 and called outside a scan, is reported; Fixed is accepted.
  Compile(kCallTable, {std::string("Auto"), uint32_t{0}});
  LoggerAddr fixed = Compile(kCallTable, {std::string("Fixed"), uint32_t{0}});
  EXPECT_EQ(Messages(),
            "Cannot autoallocate memory for DataTable Auto called outside of Scan, e.g., called by Sub.\r\n");
  // Fixed, called outside a scan, gets secsPerRecord 0xFFFFFFFF and kTableOutsideScan, and its
  // call record still uses the CallTable executor.
  EXPECT_EQ(TableAt(2)->secsPerRecord, 0xFFFFFFFFu);
  EXPECT_NE(TableAt(2)->flags & kTableOutsideScan, 0u);
  EXPECT_EQ(HostPtr<TableCallRecord>(fixed)->executor, uint32_t{kExecutorCallTable});
}

TEST_F(DataTableTest, ApplyAndRestartSequenceOnce) {
  // EndApplyAndRestart before any ApplyAndRestart returns 0 with a message. The first
  // ApplyAndRestart returns a record, and a second one returns 0 with a message.
  EXPECT_EQ(Compile(kEndApplyAndRestart, {}), 0u);
  EXPECT_NE(Compile(kApplyAndRestart, {}), 0u);
  EXPECT_EQ(Compile(kApplyAndRestart, {}), 0u);
  LoggerAddr end = Compile(kEndApplyAndRestart, {});
  ASSERT_NE(end, 0u);
  // Running the end record returns 0.
  EXPECT_EQ(RunExecutor(end), 0u);
  EXPECT_EQ(Messages(),
            "ApplyAndRestartSequence not declared\r\nApplyAndRestartSequence already declared\r\n");
}

}  // namespace
