#include "tables/table_sizing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "base/numeric.h"
#include "program/program_services.h"
#include "table_test_support.h"

using namespace table_test;

namespace {

using TableSizingTest = TablesTest;

// A table called from a scan of `secs` seconds.
TableRecord* CalledTable(const char* name, int32_t size, int32_t recordBytes, float secs) {
  TableRecord* t = DeclareTable(name, size, recordBytes);
  t->flags |= kTableCalled;
  t->secsPerRecord = FloatBits(secs);
  return t;
}

TEST_F(TableSizingTest, FrameGeometry) {
  TableRecord* fixed = CalledTable("Fixed", 100, 20, 1.0f);
  LayoutTableMemory(100, &fixed->ring, fixed, kLayoutNoPreTriggerCheck);
  EXPECT_EQ(fixed->frameBytes, 36);
  EXPECT_EQ(fixed->recordsPerFrame, 1);
  EXPECT_EQ(fixed->ring.bytes, (100 + 1 + 56) * 36);
  EXPECT_EQ(fixed->work.bytes, fixed->ring.bytes);

  TableRecord* lapsing = CalledTable("Lapsing", 100, 20, 1.0f);
  lapsing->lapses = 10;
  EXPECT_EQ(LapseAllowance(*lapsing), 9);
  LayoutTableMemory(100, nullptr, lapsing, 0);
  EXPECT_EQ(lapsing->recordsPerFrame, 50);
  EXPECT_EQ(lapsing->frameBytes, 1016);

  // Fewer than two records to a frame: no lapses after all.
  TableRecord* wide = CalledTable("Wide", 100, 600, 1.0f);
  wide->lapses = 3;
  LayoutTableMemory(100, nullptr, wide, 0);
  EXPECT_EQ(wide->recordsPerFrame, 1);
  EXPECT_EQ(wide->lapses, 0);
}

TEST_F(TableSizingTest, UncalledTableKeepsOneRecordAndIsWarned) {
  DeclareTable("Quiet", 50, 40);
  FinishDataTables();
  TableRecord* t = TableAt(1);
  EXPECT_EQ(TableSize(*t), 1);
  EXPECT_EQ(t->frameBytes, 56);
  EXPECT_EQ(t->ring.bytes, 56);
  EXPECT_EQ(Messages(), "Warning: Table Quiet, is declared but never called.\r\n");
  EXPECT_STREQ(TableAt(2)->name, "DataTableInfo");
  EXPECT_STREQ(reinterpret_cast<const char*>(HostPtr<uint8_t>(gTableInfoData)), "Quiet");
}

TEST_F(TableSizingTest, AutomaticTablesShareTheFreeMemoryByRate) {
  // Committed: 4096 + (0 + 1 + 3) x 2016 + (102 + 1 + 1) x 20 = 16256 bytes; 2016.0056 bytes a second.
  // The memory lasts 2072 s, less than an hour: the hourly table keeps two records; then the
  // every-second table takes (4194303 - 14176) / 2016 = 2073 s of records.
  TableRecord* fast = CalledTable("Fast", -1, 2000, 1.0f);
  TableRecord* hourly = CalledTable("Hourly", -1, 4, 3600.0f);
  ASSERT_EQ(LargestFreeBlock(), 4194303);
  FinishDataTables();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(TableSize(*hourly), 2);
  EXPECT_EQ(TableSize(*fast), 2073);
  EXPECT_EQ(fast->ring.bytes, (2073 + 3 + 1) * 2016);
}

TEST_F(TableSizingTest, AutomaticTableWithLapsesKeepsItsFrames) {
  // 1008 / 100 = 10 records to a frame of 1016 bytes, whatever the size turns out to be; the lapses stay.
  // Committed: 4096 + (2 + 0 + 1) x 1016 + (20 x 16 / 100 + 1) x 100 = 7544 bytes at 101.6 bytes a second:
  // (4194303 - 7544) / 101.6 = 41208 records, laid out with 4 more for the lapses:
  // (41212 / 10 + 1 + 2) x 1016 bytes.
  TableRecord* t = CalledTable("Lapsed", -1, 100, 1.0f);
  t->lapses = 20;
  FinishDataTables();
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(t->lapses, 20);
  EXPECT_EQ(t->recordsPerFrame, 10);
  EXPECT_EQ(t->frameBytes, 1016);
  EXPECT_EQ(TableSize(*t), 41208);
  EXPECT_EQ(t->ring.bytes, 4124 * 1016);
}

TEST_F(TableSizingTest, CommittedMemoryBeyondTheFreeBlockIsNotEnough) {
  TableRecord* a = CalledTable("A", -1, 1000000, 1.0f);
  TableRecord* b = CalledTable("B", -1, 1000000, 1.0f);
  FinishDataTables();
  EXPECT_EQ(Messages(), "Not enough memory for DataTables.\r\n");
  EXPECT_EQ(TableSize(*a), 2);
  EXPECT_EQ(TableSize(*b), 2);
  EXPECT_EQ(gTableCount, 1);
}

TEST_F(TableSizingTest, FrameStampsKeepNeighboursApart) {
  struct Case {
    uint32_t base;
    uint32_t stamps[3];
  } cases[] = {{0x1234, {0x1234, 0x1235, 0x1234}}, {0, {1, 1, 1}}, {0xFFFF, {0xFFFE, 0xFFFE, 0xFFFE}}};
  for (const Case& c : cases) {
    uint32_t previous = 0;
    for (uint32_t expected : c.stamps) {
      previous = NextFrameStamp(c.base, previous);
      EXPECT_EQ(previous, expected) << c.base;
    }
  }
  // On this host the start time and the tick counter are 0: every table's stamp is 1.
  CalledTable("One", 10, 4, 1.0f);
  CalledTable("Two", 10, 4, 1.0f);
  FinishDataTables();
  EXPECT_EQ(TableAt(1)->stamp, 0x10000u);
  EXPECT_EQ(TableAt(2)->stamp, 0x10000u);
}

TEST_F(TableSizingTest, DuplicateFieldNamesOnlyWhenIndexesOverlap) {
  static const char kName[] = "T";
  auto fields = [](TableRecord* t, uint32_t firstA, uint32_t countA, uint32_t firstB, uint32_t countB) {
    auto* f = HostPtr<FieldRecord>(t->fields);
    LoggerAddr name = AddrOf(MemAlloc(2));
    HostPtr<char>(name)[0] = kName[0];
    f[0] = FieldRecord{countA, countA, 1, 1, firstA, 4 * countA, 0, kTypeFloat, 0, name, 0, 0, 0, 0, 0, 0};
    f[1] = FieldRecord{countB, countB, 1, 1, firstB, 4 * countB, 0, kTypeFloat, 0, name, 0, 0, 0, 0, 0, 0};
  };
  OpenTable("Parts", 10);
  AddOutput(2, 8);
  CloseTable();
  TableAt(1)->flags |= kTableCalled;
  fields(TableAt(1), 1, 1, 2, 1);
  OpenTable("Overlap", 10);
  AddOutput(2, 16);
  CloseTable();
  TableAt(2)->flags |= kTableCalled;
  fields(TableAt(2), 1, 3, 3, 1);
  FinishDataTables();
  EXPECT_EQ(Messages(), "Duplicate field name T in DataTable Overlap.\r\n");
}

TEST_F(TableSizingTest, DuplicateFieldsAcrossManyFieldsInFieldOrder) {
  // {name, first index, count}: names compare without case and up to a blank; a name that goes on after
  // its blank equals no later field, and each field reports once for every earlier field it meets.
  struct Field {
    const char* name;
    uint32_t first, count;
  } table[] = {
      {"A", 1, 2},     // [1,3)
      {"b", 1, 1},     // [1,2)
      {"B", 5, 1},     // [5,6): meets no earlier B
      {"a", 4, 1},     // [4,5): meets no earlier A
      {"B", 0, 9},     // [0,9): b and B start inside it: two duplicates
      {"A", 2, 3},     // [2,5): starts inside the first A, and a starts inside it: two duplicates
      {"C x", 1, 1},   // a name that goes on after a blank
      {"c", 1, 1},     // equals C, but C x is no earlier field of its name
      {"C", 1, 1},     // meets c: duplicate
      {"D", 7, 1},
  };
  constexpr int32_t kFields = static_cast<int32_t>(std::size(table));
  OpenTable("Many", 10);
  AddOutput(kFields, 4 * kFields);
  CloseTable();
  TableRecord* t = TableAt(1);
  t->flags |= kTableCalled;
  auto* f = HostPtr<FieldRecord>(t->fields);
  for (int32_t i = 0; i < kFields; ++i) {
    auto length = static_cast<int32_t>(std::strlen(table[i].name));
    auto* name = static_cast<char*>(MemAlloc(length + 1));
    std::memcpy(name, table[i].name, static_cast<size_t>(length));
    f[i] = FieldRecord{table[i].count, table[i].count, 1, 1, table[i].first, 4 * table[i].count, 0,
                       kTypeFloat, 0, AddrOf(name), 0, 0, 0, 0, 0, 0};
  }
  FinishDataTables();
  EXPECT_EQ(Messages(),
            "Duplicate field name B in DataTable Many.\r\n"
            "Duplicate field name B in DataTable Many.\r\n"
            "Duplicate field name A in DataTable Many.\r\n"
            "Duplicate field name A in DataTable Many.\r\n"
            "Duplicate field name C in DataTable Many.\r\n");
}

TEST_F(TableSizingTest, StatusSlowSequenceFieldsShrink) {
  gSequenceNumber = 3;  // the background sequence and two slow sequences
  FinishDataTables();
  EXPECT_EQ(StatusTable()->recordBytes, 1536);
  EXPECT_EQ(StatusFields()[21].count, 2u);
  EXPECT_EQ(StatusFields()[38].bytes, 16u);
  EXPECT_EQ(StatusFields()[53].offset, 1568u);
  EXPECT_EQ(gStatusFieldMapCount, 51);  // 59 less five empty and three absent definitions
  EXPECT_EQ(Messages(), "");
}

TEST_F(TableSizingTest, OpenDeclarationDropsEveryTableButStatus) {
  OpenTable("Open", 10);
  FinishDataTables();
  EXPECT_EQ(Messages(), "DataTable ... EndTable not matched.\r\n");
  EXPECT_EQ(gTableCount, 1);
}

}  // namespace
