// Output processing that stores times, in programs compiled and run through the logger's loop: the
// tables are called by CallTable from a scan, so each time comes from the clock the call stamps its
// records with.
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "program_run_fixture.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

namespace {

class OutputTimesTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    for (ScanClock& c : gScanClocks) c = ScanClock{};
  }
  void TearDown() override {
    for (ScanClock& c : gScanClocks) c = ScanClock{};
    ProgramRunTest::TearDown();
  }
  // The {seconds, nanoseconds} pair at `offset`.
  static std::pair<uint32_t, uint32_t> Time(const std::vector<uint8_t>& record, size_t offset) {
    return {At<uint32_t>(record, offset), At<uint32_t>(record, offset + 4)};
  }
};

using Pair = std::pair<uint32_t, uint32_t>;

// The scan runs every half second from 0 s, and the table outputs at 0 s and 2.5 s. The samples after
// the first output are 3, 7, 5, 7, 1 from 0.5 s: the maximum is the first 7 (the second is not greater),
// seen at 1.0 s; the minimum 1, at 2.5 s. A DOUBLE source keeps its times behind 8-byte values, each
// repetition its own.
TEST_F(OutputTimesTest, MaximumAndMinimumStoreTheRecordTimeOfTheCallThatTookTheExtreme) {
  ASSERT_EQ(Compile("Public X, S(6), N As Long, D(2) As Double\r\n"
                    "DataTable (Ext,True,-1)\r\n"
                    "  DataInterval (0,2500,mSec,0)\r\n"
                    "  Maximum (1,X,IEEE4,False,True)\r\n"
                    "  Minimum (1,X,IEEE4,False,True)\r\n"
                    "  Minimum (2,D(1),IEEE8,False,True)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  S(1) = 9 : S(2) = 3 : S(3) = 7 : S(4) = 5 : S(5) = 7 : S(6) = 1\r\n"
                    "  Scan (500,mSec,0,6)\r\n"
                    "    N = N + 1\r\n"
                    "    X = S(N)\r\n"
                    "    D(1) = X : D(2) = -X\r\n"
                    "    CallTable Ext\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  ASSERT_EQ(Get<int32_t>("N"), 6);
  LoggerSeconds stamp{};
  std::vector<uint8_t> r = NewestRecord("Ext", &stamp);
  ASSERT_EQ(r.size(), 12u + 12u + 32u);
  EXPECT_EQ(stamp.seconds, 2u);
  EXPECT_EQ(stamp.subSecond, 5000u);
  EXPECT_EQ(At<float>(r, 0), 7.0f);
  EXPECT_EQ(Time(r, 4), Pair(1, 0));
  EXPECT_EQ(At<float>(r, 12), 1.0f);
  EXPECT_EQ(Time(r, 16), Pair(2, 500000000));
  EXPECT_EQ(At<double>(r, 24), 1.0);
  EXPECT_EQ(At<double>(r, 32), -7.0);
  EXPECT_EQ(Time(r, 40), Pair(2, 500000000));
  EXPECT_EQ(Time(r, 48), Pair(1, 0));
}

// Tables without a DataInterval called from the main scan take their record times from the scan's
// clock, not from the record clock (which reads 0 here): with the scan every 750 ms from 0 s, the fourth
// pass runs at 2.25 s. Each call outputs a record, so Maximum's time is the time of that same pass; the
// table with a 1.5 s interval, called first, last output at 1.5 s.
TEST_F(OutputTimesTest, TablesWithoutAnIntervalInTheMainScanAreStampedFromTheScanClock) {
  ASSERT_EQ(Compile("Public X, N As Long, V(4)\r\n"
                    "DataTable (Every,True,-1)\r\n"
                    "  DataInterval (0,1500,mSec,0)\r\n"
                    "  Sample (1,X,IEEE4)\r\n"
                    "EndTable\r\n"
                    "DataTable (Each,True,-1)\r\n"
                    "  Maximum (1,X,IEEE4,False,True)\r\n"
                    "  Sample (1,Every.TimeStamp,NSEC)\r\n"
                    "  FieldNames \"EveryTime\"\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  V(1) = 4 : V(2) = 8 : V(3) = 2 : V(4) = 6\r\n"
                    "  Scan (750,mSec,0,4)\r\n"
                    "    N = N + 1\r\n"
                    "    X = V(N)\r\n"
                    "    CallTable Every\r\n"
                    "    CallTable Each\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  ASSERT_EQ(Get<int32_t>("N"), 4);
  LoggerSeconds stamp{};
  NewestRecord("Every", &stamp);
  EXPECT_EQ(stamp.seconds, 1u);
  EXPECT_EQ(stamp.subSecond, 5000u);
  std::vector<uint8_t> r = NewestRecord("Each", &stamp);
  ASSERT_EQ(r.size(), 4u + 8u + 8u);
  EXPECT_EQ(stamp.seconds, 2u);
  EXPECT_EQ(stamp.subSecond, 2500u);
  EXPECT_EQ(At<float>(r, 0), 6.0f);
  EXPECT_EQ(Time(r, 4), Pair(2, 250000000));
  EXPECT_EQ(Time(r, 12), Pair(1, 500000000));
}

// A slow sequence's tables take their times from the slow sequence's own clock: its scan of 2 s starts
// at the first whole 2 s (the clock reads 0 here), so its three passes run at 2, 4 and 6 s; a main scan
// ran its two passes at 0 and 0.5 s before. The slow sequence's chain runs as the sequence task runs it
// (the built-in background sequence beside it never ends, so the whole program is not run here).
TEST_F(OutputTimesTest, TablesCalledFromASlowSequenceAreStampedFromItsScanClock) {
  ASSERT_EQ(Compile("Public X, Y, N As Long\r\n"
                    "DataTable (Fast,True,-1)\r\n"
                    "  Sample (1,X,IEEE4)\r\n"
                    "EndTable\r\n"
                    "DataTable (Slow,True,-1)\r\n"
                    "  Maximum (1,Y,IEEE4,False,True)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  Scan (500,mSec,0,2)\r\n"
                    "    X = X + 1\r\n"
                    "    CallTable Fast\r\n"
                    "  NextScan\r\n"
                    "  SlowSequence\r\n"
                    "  Scan (2,Sec,0,3)\r\n"
                    "    N = N + 1\r\n"
                    "    If (N < 3) Then Y = 10 * N Else Y = 5\r\n"
                    "    CallTable Slow\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  FinishDataTables();
  gRunState = kRunStateRunning;
  for (LoggerAddr r = gBeginProgRecord; r != 0 && HostPtr<RecordHead>(r)->executor != kExecutorSequence;)
    r = RunExecutor(r);
  // The slow sequence's task runs its chain: sequence 2, the first after the background sequence.
  const SequenceIds kept = gSequenceIds;
  gSequenceIds.slots[1] = gSequenceIds.current = kept.main + 1;
  RunRecordList(1);
  gSequenceIds = kept;
  ASSERT_EQ(Get<float>("X"), 2.0f);
  ASSERT_EQ(Get<int32_t>("N"), 3);
  LoggerSeconds stamp{};
  NewestRecord("Fast", &stamp);
  EXPECT_EQ(stamp.seconds, 0u);
  EXPECT_EQ(stamp.subSecond, 5000u);
  std::vector<uint8_t> r = NewestRecord("Slow", &stamp);
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(stamp.seconds, 6u);
  EXPECT_EQ(stamp.subSecond, 0u);
  EXPECT_EQ(At<float>(r, 0), 5.0f);
  EXPECT_EQ(Time(r, 4), Pair(6, 0));
}

// Sample into NSEC fields: another table's record time, and the time arrays a program keeps itself:
// seconds and microseconds, a date of nine LONGs and a date of nine FLOATs; then the record time as text.
TEST_F(OutputTimesTest, SampledTimesFromATablesRecordTimeAndFromTimeArrays) {
  ASSERT_EQ(Compile("Public X, T(2) As Long, Date(9) As Long, FDate(9)\r\n"
                    "DataTable (Ext,True,-1)\r\n"
                    "  DataInterval (0,1,Sec,0)\r\n"
                    "  Sample (1,X,IEEE4)\r\n"
                    "EndTable\r\n"
                    "DataTable (Stamps,True,-1)\r\n"
                    "  Sample (1,Ext.TimeStamp,NSEC)\r\n"
                    "  FieldNames \"ExtTime\"\r\n"
                    "  Sample (1,T(1),NSEC)\r\n"
                    "  Sample (1,Date(1),NSEC)\r\n"
                    "  Sample (1,FDate(1),NSEC)\r\n"
                    "  Sample (1,Ext.TimeStamp,String)\r\n"
                    "  FieldNames \"ExtText\"\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  T(1) = 100 : T(2) = 250\r\n"
                    "  Date(1) = 1990 : Date(2) = 1 : Date(3) = 2 : Date(6) = 1 : Date(7) = 7\r\n"
                    "  FDate(1) = 2020 : FDate(2) = 1 : FDate(3) = 1 : FDate(4) = 1\r\n"
                    "  Scan (1,Sec,0,3)\r\n"
                    "    X = X + 1\r\n"
                    "    CallTable Ext\r\n"
                    "    CallTable Stamps\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  LoggerSeconds stamp{};
  NewestRecord("Ext", &stamp);
  ASSERT_EQ(stamp.seconds, 2u);  // the scan's third pass, at 2 s
  std::vector<uint8_t> r = NewestRecord("Stamps", &stamp);
  ASSERT_GT(r.size(), 32u);
  EXPECT_EQ(Time(r, 0), Pair(2, 0));         // Ext's record stored just before in the same pass
  EXPECT_EQ(Time(r, 8), Pair(100, 250000));  // seconds and microseconds
  // 1990-01-02 00:00:01 and 7 microseconds.
  EXPECT_EQ(Time(r, 16), Pair(86401, 7000));
  // 2020-01-01 01:00:00 is 10957 days and an hour after 1990-01-01.
  EXPECT_EQ(Time(r, 24), Pair(946684800 + 3600, 0));
  // Ext's record time as text.
  const auto* text = reinterpret_cast<const char*>(r.data() + 32);
  EXPECT_EQ(std::string(text, strnlen(text, r.size() - 32)), "1990-01-01 00:00:02");
}

// WorstCase ranks the events of a table and keeps, in its index table (the source's name and "WC"), the
// scan time of each kept event as NSEC: seconds, then nanoseconds. The scan runs every 250 ms from 0 s;
// an event starts when N MOD 4 = 2 and ends when N MOD 4 = 3 with no post-trigger record, so the passes
// N = 3 (0.5 s) and N = 7 (1.5 s) complete one each, ranked 30 and 70. Record 0 of the index holds the
// first slot alone, record 1 both: 0.5 s is {0, 5000 x 100000 = 500000000}, 1.5 s {1, 500000000}.
TEST_F(OutputTimesTest, WorstCaseKeepsTheEventTimesInNanoseconds) {
  ASSERT_EQ(Compile("Public N As Long, X\r\n"
                    "DataTable (Storm,True,20)\r\n"
                    "  DataEvent (0,(N MOD 4) = 2,(N MOD 4) = 3,0)\r\n"
                    "  Sample (1,X,IEEE4)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  Scan (250,mSec,0,8)\r\n"
                    "    N = N + 1\r\n"
                    "    X = N * 10\r\n"
                    "    CallTable Storm\r\n"
                    "    WorstCase (Storm,2,1,0,X)\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  ASSERT_EQ(Get<int32_t>("N"), 8);
  const int32_t n = FindTableByName("StormWC");
  ASSERT_GT(n, 0);
  const TableRecord* index = TableAt(n);
  ASSERT_EQ(index->recordBytes, 2 * 12);
  ASSERT_EQ(index->ring.recordNumber, 2u);
  std::vector<uint8_t> r(24);
  int32_t found[4] = {};
  LocateTableRecord(found, r.data(), 0, static_cast<uint32_t>(n), 0, 24, 0);
  ASSERT_EQ(found[3], 1);
  EXPECT_EQ(Time(r, 0), Pair(0, 500000000));
  EXPECT_EQ(Time(r, 8), Pair(0, 0));
  EXPECT_EQ(At<float>(r, 16), 30.0f);
  LoggerSeconds stamp{};
  r = NewestRecord("StormWC", &stamp);
  EXPECT_EQ(stamp.seconds, 1u);
  EXPECT_EQ(stamp.subSecond, 5000u);  // a frame header keeps the scan time's 100-microsecond units
  EXPECT_EQ(Time(r, 0), Pair(0, 500000000));
  EXPECT_EQ(Time(r, 8), Pair(1, 500000000));
  EXPECT_EQ(At<float>(r, 16), 30.0f);
  EXPECT_EQ(At<float>(r, 20), 70.0f);
}

}  // namespace
