// Frames written by the output step and the end of the table's chain, read back by the record lookup.
#include "tables/table_storage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "statements/executors.h"
#include "program/program_services.h"
#include "storage_test_support.h"
#include "tables/record_lookup.h"
#include "tables/table_sizing.h"

namespace table_test {
namespace {

using StorageTest = StorageFixture;

TEST_F(StorageTest, RecordsWithoutLapsesAreFramesOfTheirOwn) {
  StoredTable s = Declare("Plain", 100, 20);
  ASSERT_EQ(s.table->frameBytes, 36);
  const LoggerAddr start = s.table->ring.start;
  SetClock(100, 7);
  ASSERT_EQ(Store(s, 11), start + 12);  // the first record after the layout starts at the ring
  SetClock(101, 0);
  Store(s, 12);
  for (uint32_t i = 0; i < 2; ++i) {
    FrameHeader h = ReadFrameHeader(start + 36 * i);
    EXPECT_EQ(h.seconds, 100 + i);
    EXPECT_EQ(h.firstRecord, i);
    EXPECT_EQ(ReadFooter(start + 36 * i + 32), kStamp);
    EXPECT_EQ(LoadAt<int32_t>(HostPtr<uint8_t>(start + 36 * i + 12)), static_cast<int32_t>(11 + i));
  }
  EXPECT_EQ(s.table->ring.recordNumber, 2u);
  EXPECT_EQ(s.table->ring.write, start + 72);
  EXPECT_EQ(s.table->lastRecord, start + 36 + 12);
}

TEST_F(StorageTest, ALapseClosesTheMinorFrameAndOpensAnotherInTheSameFrame) {
  StoredTable s = Declare("Lapsed", 100, 20, 10);
  ASSERT_EQ(s.table->recordsPerFrame, 50);
  ASSERT_EQ(s.table->frameBytes, 1016);
  const LoggerAddr start = s.table->ring.start;
  for (int i = 0; i < 3; ++i) {
    SetClock(10 * i, 0);
    Store(s, i);
  }
  // Three records share the first header; the write address is behind the third.
  EXPECT_EQ(s.table->ring.write, start + 12 + 60);
  s.table->flags |= kTableLapsed;  // what a late call leaves
  SetClock(100, 0);
  EXPECT_EQ(Store(s, 3), start + 76 + 12);
  EXPECT_EQ(ReadFooter(start + 72), kStamp | kFooterMinor | 76);
  FrameHeader h = ReadFrameHeader(start + 76);
  EXPECT_EQ(h.seconds, 100u);
  EXPECT_EQ(h.firstRecord, 3u);

  int32_t result[4];
  std::vector<uint8_t> buffer(20);
  LocateTableRecord(result, buffer.data(), 1, Number(s), 0, 20, 0);
  EXPECT_EQ(result[kLocateFirstNumber], 1);
  EXPECT_EQ(result[kLocateCount], 1);
  EXPECT_EQ(result[kLocateSeconds], 10);  // header time + one 10-second interval
  EXPECT_EQ(LoadAt<int32_t>(buffer.data()), 1);
  LocateTableRecord(result, buffer.data(), 3, Number(s), 0, 20, 0);
  EXPECT_EQ(result[kLocateSeconds], 100);
  EXPECT_EQ(LoadAt<int32_t>(buffer.data()), 3);
}

TEST_F(StorageTest, AFullFrameAfterALapseEndsWithAMinorFooterAndTheNextFrameIsFound) {
  StoredTable s = Declare("Fill", 200, 20, 10);
  const LoggerAddr start = s.table->ring.start;
  SetClock(0, 0);
  Store(s, 0);
  s.table->flags |= kTableLapsed;
  for (int i = 1; i <= 60; ++i) {
    SetClock(1000 + 10 * i, 0);
    Store(s, i);
  }
  // Record 0 alone, then a minor frame of 48 records; the 8 bytes left cannot take another record, so
  // the frame ends with the footer of its empty rest and the next record opens the next frame.
  EXPECT_EQ(ReadFooter(start + 1008), kStamp | kFooterMinor | (1012 - 36));
  EXPECT_EQ(ReadFooter(start + 1012), kStamp | kFooterMinor | kFooterEmptyRest | 4);
  EXPECT_EQ(ReadFrameHeader(start + 1016).firstRecord, 49u);
  int32_t result[4];
  std::vector<uint8_t> buffer(20);
  for (int number : {0, 30, 48, 49, 60}) {
    LocateTableRecord(result, buffer.data(), number, Number(s), 0, 20, 0);
    EXPECT_EQ(result[kLocateFirstNumber], number);
    EXPECT_EQ(LoadAt<int32_t>(buffer.data()), number);
  }
}

TEST_F(StorageTest, AFileMarkGoesIntoTheFooterOfTheNextClosedRecord) {
  StoredTable s = Declare("Marked", 10, 8);
  s.table->flags |= kTableFileMark;
  Store(s, 1);
  EXPECT_EQ(ReadFooter(s.table->ring.start + 20), kStamp | kFooterFileMark);  // frames of 24 bytes
  EXPECT_EQ(s.table->flags & kTableFileMark, 0u);
  Store(s, 2);
  EXPECT_EQ(ReadFooter(s.table->ring.start + 44), kStamp);
}

TEST_F(StorageTest, AFillAndStopTableStopsAtItsSize) {
  StoredTable s = Declare("Stops", 3, 4);
  s.table->flags |= kTableFillStop;
  for (int i = 0; i < 3; ++i) EXPECT_NE(Store(s, i), kNoRecord);
  EXPECT_NE(s.table->flags & kTableStopped, 0u);
  EXPECT_EQ(TableSize(*s.table), 3);
  EXPECT_EQ(Store(s, 3), kNoRecord);
  EXPECT_EQ(s.table->ring.recordNumber, 3u);
}

TEST_F(StorageTest, TheIntervalDecidesOutputAndALateCallCountsASkippedRecord) {
  StoredTable s = Declare("Timed", 10, 4, 0, 10);
  ASSERT_NE(gTableInfoData, 0u);
  const int32_t* skipped =
      HostPtr<int32_t>(gTableInfoData + TableInfoFields()[1].offset + 4 * UserTablePosition(Number(s)));
  SetHourClock(0, 0);
  // The first call of the node times it: at a boundary it outputs.
  EXPECT_NE(Call(s, 1), kNoRecord);
  SetHourClock(0, 50000);  // 5 s: not yet due
  EXPECT_EQ(Call(s, 2), kNoRecord);
  EXPECT_EQ(s.table->outputPosition, kNoRecord);
  SetHourClock(0, 100000);  // 10 s: due
  EXPECT_NE(Call(s, 3), kNoRecord);
  EXPECT_EQ(*skipped, 0);
  SetHourClock(0, 350000);  // 35 s: the calls at 20 and 30 s were missed
  EXPECT_EQ(Call(s, 4), kNoRecord);
  EXPECT_EQ(*skipped, 1);
  EXPECT_EQ(s.table->ring.recordNumber, 2u);
  SetHourClock(0, 400000);  // back in step
  EXPECT_NE(Call(s, 5), kNoRecord);
  EXPECT_EQ(s.table->ring.recordNumber, 3u);
}

TEST_F(StorageTest, ResetEmptiesTheRingAndRestartsReadersAndEvents) {
  StoredTable s = Declare("Again", 10, 4);
  Store(s, 1);
  Store(s, 2);
  auto* reader = static_cast<TableReaderNode*>(MemAlloc(sizeof(TableReaderNode)));
  *reader = {0, Number(s), 2};
  gTableReaders = AddrOf(reader);
  ResetTableByNumber(Number(s));
  EXPECT_EQ(reader->readPosition, 0u);
  EXPECT_EQ(s.table->ring.recordNumber, 0u);
  EXPECT_EQ(s.table->ring.write, s.table->ring.start);
  EXPECT_EQ(s.table->flags & (kTableRestartRanking | kTableRestartEvent),
            kTableRestartRanking | kTableRestartEvent);
  EXPECT_EQ(FindNewestRecord(Number(s), nullptr), 0u);
  EXPECT_EQ(Store(s, 9), s.table->ring.start + 12);
  EXPECT_EQ(ReadFrameHeader(s.table->ring.start).firstRecord, 0u);
}

TEST_F(StorageTest, TheScratchRecordIsProcessedButNotStored) {
  StoredTable s = Declare("Scratch", 10, 4);
  s.table->outputPosition = gScratchRecord + 4;
  RunEndTable(s.end);
  EXPECT_EQ(s.table->lastRecord, kNoRecord);
  EXPECT_EQ(s.table->ring.recordNumber, 0u);
}

}  // namespace
}  // namespace table_test
