/*
 * Tests for TableFile outputs and card-file support, in two groups. The TableFileCompileTest group
 * compiles whole programs whose DataTables carry TableFile statements, then walks the
 * TableFileRecords the compiler built. It checks drive, options, timing, the per-table callback
 * and, once FinishDataTables has run, the size estimates and status bits. The CardFilesTest group
 * works on tables declared directly through table_test. It covers the order of table callbacks,
 * the limit on CardOut tables, drive names and card file paths.
 */
#include "tables/card_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "statements/executors.h"
#include "base/numeric.h"
#include "values/statement_record.h"
#include "output_test_support.h"
#include "table_test_support.h"
#include "tables/data_file_headers.h"
#include "tables/tables_services.h"

namespace {

// Builds program text so that each test states only its DataTables and which of them the scan
// calls.
class TableFileCompileTest : public output_test::ProgramTest {
 protected:
  // Compiles the declarations and tables, each table called in a one-second scan.
  std::string Compile(const std::string& tables, const std::vector<std::string>& called) {
    // The scalars declared here are the variables TableFile arguments may name: Every as a
    // variable interval or offset, Done as the Boolean outcome, Name as the file-name variable.
    std::string text = "Dim T\r\nDim Every As Long\r\nDim Name As String * 40\r\nDim Done As Boolean\r\n" +
                       tables + "BeginProg\r\nScan (1,Sec,3,0)\r\n";
    for (const std::string& t : called) text += "CallTable " + t + "\r\n";
    return CompileProgram(text + "NextScan\r\nEndProg\r\n");
  }
  // Gathers records in ForEachTableFile's order; the tests index them as if that were declaration
  // order, so files[i] belongs to table i + 1.
  static std::vector<TableFileRecord*> Files() {
    std::vector<TableFileRecord*> out;
    ForEachTableFile([&](TableFileRecord& r) { out.push_back(&r); });
    return out;
  }
  // Each table keeps 100 records and, by default, samples the single FP2 value T, whose 2 bytes
  // the size estimates below rely on.
  static std::string Table(const char* name, const char* tableFile, const char* sample = "Sample (1,T,FP2)") {
    return std::string("DataTable (") + name + ",1,100)\r\n" + tableFile + "\r\n" + sample +
           "\r\nEndTable\r\n";
  }
};

TEST_F(TableFileCompileTest, OptionsDrivesAndTiming) {
  ASSERT_EQ(Compile(Table("A", "TableFile (\"CRD:a\",108,-1,0,1,Hr,Done,Name)") +
                        Table("B", "TableFile (\"some usr:b on usb:\",-8,5,10,0,Hr,0,0)") +
                        Table("C", "TableFile (\"CRD:c\",65,3,Every,Every,Min,0,0)") +
                        Table("D", "TableFile (\"Crd:d\",11,2,100,-1,Min,0,0)"),
                    {"A", "B", "C", "D"}),
            "");
  std::vector<TableFileRecord*> files = Files();
  ASSERT_EQ(files.size(), 4u);
  struct Expected {
    int32_t table;
    uint8_t drive;
    uint32_t options;
    uint8_t flushable, onDemand, cardLyn6, timeMode, constantTiming;
    int32_t fileLimit, interval, timeInto, recordsPerFile;
    const char* name;
  } expected[] = {
      // 108: LYM4 that a flagged flush skips; 1 hour in 100-microsecond units.
      {1, kDriveCard, 8, 0, 0, 0, 1, 1, -1, 36000000, 0, 0, "CRD:a"},
      // On demand; "USB:" is looked for before "USR:", anywhere in the name and in any case.
      {2, kDriveUsb, 8, 1, 1, 0, 0, 1, 5, 0, 0, 10, "some usr:b on usb:"},
      // LYN6 drops the added value; a variable interval stands for 60 and the offset for 20 (minutes).
      {3, kDriveCard, 64, 1, 0, 1, 1, 0, 3, 36000000, 12000000, 0, "CRD:c"},
      // Without record-number and time-stamp columns; written only on flush, the newest 100 records.
      {4, kDriveCard, 11, 1, 0, 0, 0, 1, 2, -1, 0, -100, "Crd:d"},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const TableFileRecord& r = *files[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.executor, kExecutorTableFile);
    EXPECT_EQ(r.outputRoutine, kCallbackTableFileRecordAdded);
    EXPECT_EQ(r.tableNumber, e.table);
    EXPECT_EQ(r.drive, e.drive);
    EXPECT_EQ(TableFileOptions(r), e.options);
    EXPECT_EQ(r.flushable, e.flushable);
    EXPECT_EQ(r.onDemand, e.onDemand);
    EXPECT_EQ(r.cardLyn6, e.cardLyn6);
    EXPECT_EQ(r.timeMode, e.timeMode);
    EXPECT_EQ(r.constantTiming, e.constantTiming);
    EXPECT_EQ(r.fileLimit, e.fileLimit);
    // The file-limit countdown starts out equal to the limit itself.
    EXPECT_EQ(r.fileLimitCounter, e.fileLimit);
    EXPECT_EQ(r.interval, e.interval);
    EXPECT_EQ(r.timeInto, e.timeInto);
    EXPECT_EQ(r.recordsPerFile, e.recordsPerFile);
    EXPECT_STREQ(HostPtr<const char>(r.fileName), e.name);
    EXPECT_EQ(r.nameLength, std::string(e.name).size());
    // freeSpace holds float bits, and every output here starts with the same 4194304.0.
    EXPECT_EQ(BitsToFloat(r.freeSpace), 4194304.0f);
    // The table tells its TableFile about each record through its callback list.
    const TableRecord& t = *TableAt(e.table);
    // Exactly one callback node per table: its argument is the address of the record's
    // outputRoutine field and its next link is 0.
    ASSERT_NE(t.callbacks, 0u);
    const auto* node = HostPtr<const TableCallback>(t.callbacks);
    EXPECT_EQ(node->routine, kCallbackTableFileRecordAdded);
    EXPECT_EQ(node->argument, AddrOf(&r.outputRoutine));
    EXPECT_EQ(node->next, 0u);
  }
  // The outcome and file-name variables of the first output are known by address.
  EXPECT_NE(files[0]->outcomeVar, 0u);
  // Done is declared Boolean, so the outcome's parameter class carries the Boolean bit.
  EXPECT_NE(files[0]->outcomeClass & kParamBoolean, 0u);
  EXPECT_NE(files[0]->nameVar, 0u);
  // Table B passes 0 for both outcome and name, so no variable is recorded.
  EXPECT_EQ(files[1]->outcomeVar, 0u);
  EXPECT_EQ(files[1]->nameVarFlags, 0u);
  // LYN6 output gives its table a card ring of 1000 records that does not stop.
  const TableRecord& c = *TableAt(3);
  // Table C's LYN6 output turns on card output for the table but leaves its card ring free to
  // wrap.
  EXPECT_EQ(c.flags & (kTableCardOut | kTableLyn6File | kTableCardStopRing), kTableCardOut | kTableLyn6File);
  EXPECT_EQ(c.cardMode, 0);
  // Only C counts as a CardOut table, although A and D also write to CRD.
  EXPECT_EQ(gCardOutCount, 1);
}

TEST_F(TableFileCompileTest, FinishingEstimatesAndNumbersTheOutputs) {
  ASSERT_EQ(Compile(Table("Bin", "TableFile (\"USR:bin\",0,-1,10,0,Hr,0,0)") +
                        Table("Bare", "TableFile (\"USR:bare\",3,-1,10,0,Hr,0,0)") +
                        Table("Ascii", "TableFile (\"USR:asc\",8,-1,10,0,Hr,0,0)") +
                        Table("Xml", "TableFile (\"USR:xml\",16,-1,10,0,Hr,0,0)") +
                        Table("Hour", "TableFile (\"USR:hour\",8,-1,0,1,Hr,0,0)") +
                        Table("Long", "TableFile (\"USR:long\",8,-1,0,2,Hr,0,0)"),
                    {"Bin", "Bare", "Ascii", "Xml", "Hour", "Long"}),
            "");
  // The size estimates and status bits are filled in only at this step, which must report nothing.
  FinishDataTables();
  ASSERT_EQ(gMessageBuffer, std::string(""));
  std::vector<TableFileRecord*> files = Files();
  ASSERT_EQ(files.size(), 6u);
  // Every estimate starts from the table's header estimate plus 80 bytes.
  auto header = [&](int i) { return EstimateHeaderSize(TableAt(files[i]->tableNumber)) + 80u; };
  // Binary: the record (2 bytes of FP2) with its number (4) and time (8), ten records, then 8 / 10.
  EXPECT_EQ(files[0]->estimatedSize, (header(0) + 14 * 10) * 8 / 10);
  // Option 3 leaves out the number and time, so each record is just 2 bytes: (header + 20) * 8 /
  // 10.
  EXPECT_EQ(files[1]->estimatedSize, (header(1) + 2 * 10) * 8 / 10);
  // ASCII: FP2 6, record number 9, time stamp 24, one field + 2.
  EXPECT_EQ(files[2]->estimatedSize, header(2) + 42 * 10);
  // XML adds 14 to every value.
  EXPECT_EQ(files[3]->estimatedSize, header(3) + 56 * 10);
  // An hour of one-second records: 36000000 / (10000 x 1) + 0.5.
  EXPECT_EQ(files[4]->estimatedSize, header(4) + 42 * 3600);
  // Two hours are timed in seconds: 7200 / 1 + 0.5.
  EXPECT_EQ(files[5]->secondsUnits, 1);
  // Hour count 2 is timed in seconds (secondsUnits 1), so 7200 one-second records of 42 bytes are
  // counted.
  EXPECT_EQ(files[5]->estimatedSize, header(5) + 42 * 7200);
  for (size_t i = 0; i < files.size(); ++i) {
    // Status bits go 1, 2, 4, ... by output order, and every table's file counter starts at 0.
    EXPECT_EQ(files[i]->statusBit, 1u << i);
    EXPECT_EQ(TableFileCounter(*TableAt(files[i]->tableNumber)), 0u);
  }
}

TEST_F(TableFileCompileTest, ExpressionFileNameIsEvaluatedNow) {
  // The concatenation is folded at compile time, and the drive is read from the resulting "USB:x".
  ASSERT_EQ(Compile(Table("A", "TableFile (\"USB:\" + \"x\",8,-1,0,1,Hr,0,0)"), {"A"}), "");
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_STREQ(HostPtr<const char>(Files()[0]->fileName), "USB:x");
  EXPECT_EQ(Files()[0]->drive, kDriveUsb);
}

using CardFilesTest = table_test::TablesTest;

TEST_F(CardFilesTest, CallbacksRunInRegistrationOrder) {
  TableRecord* t = table_test::DeclareTable("T", 10);
  // Table 1 is T, the only table declared; the second registration is appended after the first.
  AddTableCallback(1, kCallbackTableFileRecordAdded, 0x20000);
  AddTableCallback(1, kCallbackTableFileRecordAdded, 0x30000);
  const auto* first = HostPtr<const TableCallback>(t->callbacks);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->argument, 0x20000u);
  const auto* second = HostPtr<const TableCallback>(first->next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->argument, 0x30000u);
  EXPECT_EQ(second->next, 0u);
}

TEST_F(CardFilesTest, ThirtyCardTablesAtMostAndTheirCardFlagsCleared) {
  // One table more than the 30 allowed, each with its card flags set.
  for (int i = 0; i < 31; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "C%d", i);
    TableRecord* t = table_test::DeclareTable(name, 10);
    t->flags |= kTableCardOut | kTableCardSuspended | kTableCardCloseRequest;
  }
  // The check reports the excess once, and clears the suspended and close-request flags of the
  // first 30 tables.
  CheckCardOutTables();
  EXPECT_EQ(table_test::Messages(), "Program contains more than 30 CardOut instructions.\r\n");
  for (int i = 1; i <= 30; ++i)
    EXPECT_EQ(TableAt(i)->flags & (kTableCardSuspended | kTableCardCloseRequest), 0u) << i;
}

TEST_F(CardFilesTest, DriveNamesAndCardPath) {
  // Indexes 0 to 4 name drives; index 5 and beyond give an empty name.
  const char* names[] = {"CPU:", "CRD:", "USR:", "USB:", "ZQV:"};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(DriveName(i), names[i]);
  EXPECT_STREQ(DriveName(5), "");
  char path[kCardPathSize];
  CardFilePath(path, "Hourly");
  EXPECT_STREQ(path, "C:\\crd\\Hourly.dat");
  // The table name is cut to its first 20 characters before ".dat" is added.
  CardFilePath(path, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_STREQ(path, "C:\\crd\\ABCDEFGHIJKLMNOPQRST.dat");
}

}  // namespace
