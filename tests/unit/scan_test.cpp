/*
 * Tests the handlers that compile Scan, NextScan, ExitScan, ContinueScan, BeginProg and
 * SlowSequence statements into records, the messages those handlers report, and how the records
 * then behave under their executors. Each statement is built as raw words in logger memory: a
 * header word, then parameters. The compile functions read and update shared globals such as the
 * open-scan and sequence-scan counters, the current sequence, sequential mode, task memory and the
 * message buffer, so tests reset these between cases. The fixture resets compile state around each
 * test and seeds the pass-1 counts the handlers use. ScanChainTest links the compiled records and
 * steps them with RunExecutor. The last tests cover the scan clock arithmetic and
 * expression-statement records.
 */
#include "program/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/scan.h"
#include "statements/handlers/statement_keywords.h"
#include "statements/instruction_table.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "expr/expr_code.h"
#include "program/end_of_program.h"
#include "program/scan_executors.h"
#include "program/statement_keywords.h"
#include "program/task_memory.h"
#include "statements/instruction_index.h"

namespace {

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    // Pass 1 is treated as having found one sequence and four main scans; a Scan past that count
    // gets no record, as ScansBeyondTheCountHaveNoRecord shows.
    gPass1ScanCounts.sequenceCount = 1;
    gPass1ScanCounts.mainScanCount = 4;
  }
  void TearDown() override { ResetCompileState(); }

  // A Scan statement: header word, then interval, units, buffers, count.
  uint32_t* ScanStatement(int32_t value, int32_t units, int32_t buffers = 3, uint32_t count = 0) {
    // Five words: a header naming the Scan instruction, then interval, units, buffers and count in
    // the order the handler reads them.
    auto* w = static_cast<uint32_t*>(MemAlloc(5 * 4));
    w[0] = MakeHeader(instr::kScan, 6);
    w[1] = static_cast<uint32_t>(value);
    w[2] = static_cast<uint32_t>(units);
    w[3] = static_cast<uint32_t>(buffers);
    w[4] = count;
    return w;
  }
  // A lone header word, for handlers that are given no parameters here.
  uint32_t* Bare(int index) {
    auto* w = static_cast<uint32_t*>(MemAlloc(4));
    w[0] = MakeHeader(index, 2);
    return w;
  }
  std::string Messages() const { return gMessageBuffer; }
  // Both the diagnostic state and the text are cleared so each case compares only its own
  // messages.
  void ClearMessages() {
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
  }
  struct IntervalCase {
    int32_t value, units;
    const char* messages;
  };
  // Compiles a Scan of each interval as the first scan of the current sequence and checks its messages.
  void ExpectIntervalMessages(std::initializer_list<IntervalCase> cases) {
    for (const IntervalCase& c : cases) {
      ClearMessages();
      // Zeroing both counters makes each Scan compile as the first of its sequence and not as a
      // nested one, which would add a message of its own.
      gOpenScanCount = 0;
      gSequenceScanCount = 0;
      CompileScan(ScanStatement(c.value, c.units));
      EXPECT_EQ(Messages(), c.messages) << c.value << " " << c.units;
    }
  }
  // Opens a user slow sequence with one counted scan per slot.
  void OpenSlowSequence() {
    // Slot 1 gets four scans, and a sequence count of 2 lets SlowSequence open it as sequence 1.
    gPass1ScanCounts.sequenceScanCounts[1] = 4;
    gPass1ScanCounts.sequenceCount = 2;
    ASSERT_NE(CompileSlowSequence(Bare(instr::kSlowSequence)), kStopPass2);
  }
};

// Only the first failing rule is reported: 500 µs breaks both the 1 ms minimum and the multiple
// rule but names only the minimum, and 0 ms is shown in µs as 0uSec. Exactly one day, given as 1
// day or as 86400 s, is allowed.
TEST_F(ScanTest, IntervalRulesReportTheFirstFailingOne) {
  ExpectIntervalMessages({
      {500, kUnitMicroseconds, "Scan 500uSec invalid must be at least 1mSec.\r\n"},
      {999, kUnitMicroseconds, "Scan 999uSec invalid must be at least 1mSec.\r\n"},
      {0, kUnitMilliseconds, "Scan 0uSec invalid must be at least 1mSec.\r\n"},
      {1000, kUnitMicroseconds, ""},
      {1500, kUnitMicroseconds, "Scans must be a multiple of 1mSec.\r\n"},
      {1001500, kUnitMicroseconds, "Scans must be a multiple of 1mSec.\r\n"},
      {1, kUnitDays, ""},
      {86400, kUnitSeconds, ""},
      {86401, kUnitSeconds, "Maximum Scan interval is 1 Day.\r\n"},
      {2, kUnitDays, "Maximum Scan interval is 1 Day.\r\n"},
  });
}

// In a slow sequence the main rules and then each slow rule are all reported: 50 ms breaks both
// slow rules, and 1500 µs breaks the main multiple rule and both slow ones.
TEST_F(ScanTest, SlowScanRulesAreEachReported) {
  CompileBeginProg(Bare(9));
  OpenSlowSequence();
  // The current sequence is one more than the slow sequence number; the background sequence 0
  // gives 1.
  EXPECT_EQ(gCurrentSequence, 2);
  ExpectIntervalMessages({
      {50, kUnitMilliseconds,
       "Slow Scan interval must be >= 100mSec.\r\nSlow Scan interval must be a multiple of 100mSec.\r\n"},
      {250, kUnitMilliseconds, "Slow Scan interval must be a multiple of 100mSec.\r\n"},
      {1, kUnitSeconds, ""},
      {2, kUnitDays, "Maximum Scan interval is 1 Day.\r\nMaximum Slow Scan interval is 1 Day.\r\n"},
      {1500, kUnitMicroseconds,
       "Scans must be a multiple of 1mSec.\r\nSlow Scan interval must be >= 100mSec.\r\n"
       "Slow Scan interval must be a multiple of 100mSec.\r\n"},
  });
}

// A 1 s slow scan is stored as 10000 units of 100 µs, with its count of 7 taken from the fourth
// parameter.
TEST_F(ScanTest, SlowSequenceNumbersAndStops) {
  CompileBeginProg(Bare(9));
  gPass1ScanCounts.sequenceScanCounts[1] = 1;
  auto r = CompileSlowSequence(Bare(instr::kSlowSequence));
  EXPECT_EQ(HostPtr<SequenceRecord>(r)->sequence, 1);
  EXPECT_EQ(gCurrentSequence, 2);
  CompileScan(ScanStatement(1, kUnitSeconds, 1, 7));
  SlowScanRecord* s = CurrentSlowScanRecord();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s, SlowScanRecordOf(1, 0));
  EXPECT_EQ(s->interval, 10000u);
  EXPECT_EQ(s->count, 7u);
  // A second SlowSequence while the Scan is open stops pass 2; the open For, Do and If are each named.
  gOpenFor = gOpenDo = gOpenIfSelect = 0x20000;
  // Each open construct is named before the missing NextScan, and the handler returns kStopPass2.
  EXPECT_EQ(CompileSlowSequence(Bare(instr::kSlowSequence)), kStopPass2);
  EXPECT_EQ(Messages(),
            "FOR .. NEXT cannot span across sequences.\r\nDO .. LOOP cannot span across sequences.\r\n"
            "IF or SELECT cannot span sequences.\r\nMissing NextScan.\r\n");
}

// A null statement opens background sequence 0 and builds its own BeginProg record, linked
// straight to the sequence record; a null Scan then gets 600000 units, 60 s, and count 0.
TEST_F(ScanTest, BackgroundSequenceHasItsOwnBeginProgAndSlotZero) {
  gPass1ScanCounts.sequenceScanCounts[0] = 1;
  auto seq = CompileSlowSequence(nullptr);
  ASSERT_NE(gBeginProgRecord, 0u);
  EXPECT_EQ(HostPtr<RecordHead>(gBeginProgRecord)->next, seq);
  EXPECT_EQ(HostPtr<SequenceRecord>(seq)->sequence, 0);
  EXPECT_EQ(gCurrentSequence, 1);
  CompileScan(nullptr);
  SlowScanRecord* s = SlowScanRecordOf(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->interval, 600000u);
  EXPECT_EQ(s->count, 0u);
  EXPECT_NE(CompileNextScan(nullptr), kStopPass2);
  EXPECT_EQ(Messages(), "");
}

// For 10 ms the interval is 100 units, so a measurement of 40 leaves 60 spare, and the allowance
// of 20 is a fifth, as in the 1 s case (10000 → 2000). The 1 ms scan has 10 units, and the 15-unit
// charge leaves 0 spare with allowance 5 and no message.
TEST_F(ScanTest, MainScanRecordAndNextScanTimes) {
  CompileBeginProg(Bare(9));
  struct Case {
    int32_t value, units, buffers;
    uint32_t measurement, spare, allowance;
  } cases[] = {
      {1000, kUnitMilliseconds, 3, 0, 10000 - 15, 2000},  // a scan without measurements is charged 1.5 ms
      {10, kUnitMilliseconds, 3, 40, 60, 20},
      {1, kUnitMilliseconds, 3, 0, 0, 5},
  };
  for (const Case& c : cases) {
    // With the counter reset, each Scan reuses main record 0, which the assertion below checks.
    gSequenceScanCount = 0;
    auto head = CompileScan(ScanStatement(c.value, c.units, c.buffers, 5));
    ScanRecord* s = CurrentScanRecord();
    ASSERT_EQ(s, MainScanRecord(0));
    EXPECT_EQ(s->loopLink, NextLinkOf(head));
    EXPECT_EQ(s->serialChain, kEmptySerialChain);
    s->measurementTime = c.measurement;
    auto next = CompileNextScan(Bare(instr::kNEXTSCAN));
    EXPECT_EQ(s->measurementTime, c.spare) << c.value;
    EXPECT_EQ(HostPtr<NextScanRecord>(next)->allowance, c.allowance) << c.value;
    EXPECT_EQ(s->exitLink, NextLinkOf(next));
  }
  EXPECT_EQ(Messages(), "");
  // A WaitDigTrig scan has no allowance.
  gSequenceScanCount = 0;
  CompileScan(ScanStatement(1, kUnitSeconds));
  // The flag is set after compiling, and NextScan still sees it when it sets the allowance.
  CurrentScanRecord()->scanFlags |= kScanWaitDigTrig;
  EXPECT_EQ(HostPtr<NextScanRecord>(CompileNextScan(Bare(instr::kNEXTSCAN)))->allowance, 0u);
}

// Buffer requests under 2, including negative ones, become 2; in sequential mode a request of 7
// gets one buffer.
TEST_F(ScanTest, BuffersByMode) {
  CompileBeginProg(Bare(9));
  for (int32_t buffers : {-5, 0, 1, 2, 7}) {
    gSequenceScanCount = 0;
    gOpenScanCount = 0;
    CompileScan(ScanStatement(1, kUnitSeconds, buffers));
    EXPECT_EQ(CurrentScanRecord()->buffers, static_cast<uint32_t>(buffers < 2 ? 2 : buffers));
  }
  gSequentialMode = -1;
  gSequenceScanCount = 0;
  gOpenScanCount = 0;
  CompileScan(ScanStatement(1, kUnitSeconds, 7));
  EXPECT_EQ(CurrentScanRecord()->buffers, 1u);
}

// The shortfall is rounded up in the scan's own units. 1000 ms is 10000 units, so 12000 is 2000
// short, 200 mSec. 10 ms is 100 units, so 101 is one unit short, shown as 1 mSec. 2000 µs is 20
// units, so 21 is 100 µs short. Sequential mode reports nothing, and NextScan clears
// measurementTime in every case.
TEST_F(ScanTest, ScanTooShortForItsMeasurements) {
  CompileBeginProg(Bare(9));
  struct Case {
    int32_t value, units;
    uint32_t measurement;
    int32_t sequential;
    const char* message;
  } cases[] = {
      {1000, kUnitMilliseconds, 12000, 0, "Scan interval too short for measurement by 200 mSec.\r\n"},
      {1000, kUnitMilliseconds, 12000, -1, ""},
      {1, kUnitMinutes, 600001, 0, "Scan interval too short for measurement by 1 Min.\r\n"},
      {10, kUnitMilliseconds, 101, 0, "Scan interval too short for measurement by 1 mSec.\r\n"},
      {2000, kUnitMicroseconds, 21, 0, "Scan interval too short for measurement by 100 uSec.\r\n"},
  };
  for (const Case& c : cases) {
    ClearMessages();
    gSequentialMode = c.sequential;
    gSequenceScanCount = 0;
    CompileScan(ScanStatement(c.value, c.units));
    CurrentScanRecord()->measurementTime = c.measurement;
    CompileNextScan(Bare(instr::kNEXTSCAN));
    EXPECT_EQ(Messages(), c.message) << c.value;
    EXPECT_EQ(CurrentScanRecord()->measurementTime, 0u);
  }
}

TEST_F(ScanTest, OverheadCorrectionUsesUnsignedTime) {
  CompileBeginProg(Bare(9));
  CompileScan(ScanStatement(1, kUnitSeconds));
  ScanRecord* s = CurrentScanRecord();
  s->runFlags |= kRunOverheadCharged;
  s->measurementTime = 9600;  // 400 spare: corrected by 15
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(s->measurementTime, 415u);
  // Charged over the interval: the difference wraps, no correction, and the shortfall is reported.
  gSequenceScanCount = 0;
  CompileScan(ScanStatement(1, kUnitSeconds));
  // s still points at main record 0, which this Scan reused after the counter was reset.
  s->runFlags |= kRunOverheadCharged;
  s->measurementTime = 10300;
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(Messages(), "Scan interval too short for measurement by 1 Sec.\r\n");  // 300 units round up
}

// Each NextScan appends the End Fast Scan word. firstTaskWord stays 0 when the scan emitted no
// task words of its own. The second scan's Delay word sits at index 1, so its end word lands at
// index 2.
TEST_F(ScanTest, FirstTaskWordAndEndFastScan) {
  CompileBeginProg(Bare(9));
  CompileScan(ScanStatement(1, kUnitSeconds));
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(CurrentScanRecord()->firstTaskWord, 0u);  // no task words of its own
  ASSERT_EQ(gTaskIndex, 1);
  EXPECT_EQ(TaskMemory()[0], 0xF300);  // End Fast Scan
  CompileScan(ScanStatement(1, kUnitSeconds));
  EmitTaskWord("Delay", 0x2001);
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(CurrentScanRecord()->firstTaskWord, TaskWordAddr(1));
  EXPECT_EQ(TaskMemory()[2], 0xF300);
  // Sequential mode ends no scan program.
  gSequentialMode = -1;
  CompileScan(ScanStatement(1, kUnitSeconds));
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(gTaskIndex, 3);
}

// Only NextScan without a Scan returns kStopPass2; the other structure errors just report. Two
// Scans before a NextScan give a single message.
TEST_F(ScanTest, StructureMessages) {
  EXPECT_EQ(CompileNextScan(Bare(instr::kNEXTSCAN)), kStopPass2);
  CompileExitScan(Bare(instr::kExitScan));
  CompileContinueScan(Bare(215));
  CompileBeginProg(Bare(9));
  CompileBeginProg(Bare(9));
  CompileScan(ScanStatement(1, kUnitSeconds));
  CompileScan(ScanStatement(1, kUnitSeconds));
  EXPECT_EQ(Messages(),
            "NextScan with no Scan.\r\nExitScan not within a Scan.\r\nContinueScan not within a Scan.\r\n"
            "Multiple BeginProgs.\r\nScan without NextScan or nested Scans.\r\n");
  ClearMessages();
  // Inside a Sub a Scan is not checked for nesting; it marks the Sub.
  SubRecord sub{};
  auto* place = static_cast<SubRecord*>(MemAlloc(sizeof(SubRecord)));
  *place = sub;
  // With gInSub set and a current Sub record, the Scan marks that Sub even though the earlier Scan
  // is still open.
  gCurrentSubRecord = AddrOf(place);
  gInSub = 1;
  CompileScan(ScanStatement(1, kUnitSeconds));
  EXPECT_EQ(place->flags & kSubHasScan, kSubHasScan);
  EXPECT_EQ(Messages(), "");
}

// With room for one main scan, the second Scan compiles without a record, and the message naming
// scan 2 comes from its NextScan.
TEST_F(ScanTest, ScansBeyondTheCountHaveNoRecord) {
  gPass1ScanCounts.mainScanCount = 1;
  CompileBeginProg(Bare(9));
  CompileScan(ScanStatement(1, kUnitSeconds));
  CompileNextScan(Bare(instr::kNEXTSCAN));
  CompileScan(ScanStatement(1, kUnitSeconds));
  EXPECT_EQ(CurrentScanRecord(), nullptr);
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(Messages(), "Scan 2 has no scan record.\r\n");
}

// Outside a slow sequence the check returns 0 silently; inside one it returns 1 and reports the
// instruction.
TEST_F(ScanTest, SlowSequenceServices) {
  EXPECT_EQ(CheckNotInSlowSequence(instr::kScan), 0);
  CompileBeginProg(Bare(9));
  OpenSlowSequence();
  EXPECT_EQ(CheckNotInSlowSequence(instr::kScan), 1);
  EXPECT_EQ(Messages(), "Scan not allowed in Slow Sequence\r\n");
}

// 2000 ms gives 200 but 2001 gives 201, so a part unit rounds up. Unknown unit 9 passes the value
// through unchanged and is named by its number.
TEST(ScanUnitsTest, IntervalToUnits) {
  EXPECT_EQ(ScanIntervalToUnits(2000, kUnitMilliseconds), 200);
  EXPECT_EQ(ScanIntervalToUnits(2001, kUnitMilliseconds), 201);
  EXPECT_EQ(ScanIntervalToUnits(3, kUnitMicroseconds), 300);
  EXPECT_EQ(ScanIntervalToUnits(1, kUnitDays), 1);
  // Single precision: 36590001 is held as 36590000.
  EXPECT_EQ(ScanIntervalToUnits(36590001, kUnitSeconds), 3659);
  char scratch[16];
  EXPECT_STREQ(UnitName(kUnitHours, scratch, sizeof scratch), "Hr");
  EXPECT_STREQ(UnitName(9, scratch, sizeof scratch), "9");
  EXPECT_EQ(ScanIntervalToUnits(7, 9), 7);
}

// ---- the records at run time ----

class ScanChainTest : public ScanTest {
 protected:
  // BeginProg -> Scan -> body... -> NextScan -> EndSequence, linked as the compile driver links them.
  void Build(uint32_t count, uint32_t buffers, std::initializer_list<int> bodyKinds) {
    // Each record's next field is set here, as the compile driver would link them.
    LoggerAddr previous = CompileBeginProg(Bare(9));
    scan_ = CompileScan(ScanStatement(1, kUnitSeconds, static_cast<int32_t>(buffers), count));
    Link(previous, scan_);
    previous = scan_;
    for (int kind : bodyKinds) {
      // Body kind 0 is a plain record, 1 an ExitScan and 2 a ContinueScan.
      LoggerAddr r = kind == 0   ? MakeBody()
                     : kind == 1 ? CompileExitScan(Bare(instr::kExitScan))
                                 : CompileContinueScan(Bare(215));
      body_.push_back(r);
      Link(previous, r);
      previous = r;
    }
    next_ = CompileNextScan(Bare(instr::kNEXTSCAN));
    Link(previous, next_);
    end_ = CompileEndSequence(Bare(instr::kEndSequence));
    Link(next_, end_);
    ASSERT_EQ(Messages(), "");
  }
  static LoggerAddr MakeBody() {
    auto* r = static_cast<RecordHead*>(MemAlloc(sizeof(RecordHead)));
    r->executor = kExecutorBeginProg;  // continues with the next record
    return AddrOf(r);
  }
  static void Link(LoggerAddr from, LoggerAddr to) { HostPtr<RecordHead>(from)->next = to; }
  // Runs from BeginProg for at most `steps` records; counts the visits of the first body record.
  int Run(int steps, bool* ended) {
    int visits = 0;
    LoggerAddr r = gBeginProgRecord;
    // The step limit bounds scans that never end; a zero address means the chain ran off its end.
    for (int i = 0; i < steps && r != 0; ++i) {
      if (!body_.empty() && r == body_[0]) ++visits;
      r = RunExecutor(r);
    }
    *ended = r == 0;
    return visits;
  }
  LoggerAddr scan_ = 0, next_ = 0, end_ = 0;
  std::vector<LoggerAddr> body_;
};

// With count 3 the body runs three times. Control then passes NextScan to EndSequence and off the
// chain, clearing the current scan and the running flag.
TEST_F(ScanChainTest, CountedScanRunsItsBodyThatManyTimes) {
  Build(3, 2, {0});
  bool ended = false;
  EXPECT_EQ(Run(100, &ended), 3);
  EXPECT_TRUE(ended);
  EXPECT_EQ(gCurrentScan, 0u);
  EXPECT_EQ(gMainScanRunning, 0);
}

TEST_F(ScanChainTest, CountZeroLoopsForEver) {
  Build(0, 2, {0});
  bool ended = true;
  // BeginProg and Scan take two steps, then each pass is body plus NextScan, which returns
  // straight to the body: (202 − 2) / 2 = 100 visits and 100 runs.
  EXPECT_EQ(Run(202, &ended), 100);
  EXPECT_FALSE(ended);
  EXPECT_EQ(MainScanRecord(0)->runs, 100u);
}

TEST_F(ScanChainTest, ExitAndContinue) {
  Build(0, 2, {0, 1});
  EXPECT_EQ(RunExecutor(body_[1]), end_);  // ExitScan continues behind NextScan
  EXPECT_EQ(gCurrentScan, 0u);
  body_.clear();
  // The pass-1 counts are seeded again after the reset, as SetUp does, before the second Build.
  ResetCompileState();
  gPass1ScanCounts.sequenceCount = 1;
  gPass1ScanCounts.mainScanCount = 1;
  Build(0, 2, {2});
  EXPECT_EQ(RunExecutor(body_[0]), next_);  // ContinueScan goes to the NextScan record
}

// With pending 4 and three buffers, NextScan drops the three unprocessed buffers as skipped,
// leaving pending 1 and buffer index 0. With kRunNoCatchUp it leaves both alone and counts none.
// Either way it continues with the body.
TEST_F(ScanChainTest, BacklogIsDroppedUnlessTheScanMustNotSkip) {
  for (uint8_t flags : {uint8_t{0}, kRunNoCatchUp}) {
    body_.clear();
    ResetCompileState();
    gPass1ScanCounts.sequenceCount = 1;
    gPass1ScanCounts.mainScanCount = 1;
    Build(0, 3, {0});
    ScanRecord& s = *MainScanRecord(0);
    s.runFlags |= flags;
    // BeginProg and Scan run once first, so NextScan works on a started scan.
    RunExecutor(gBeginProgRecord);
    RunExecutor(scan_);
    s.pending = 4;  // after this run: 3 buffers filled and not processed
    s.bufferIndex = 1;
    EXPECT_EQ(RunExecutor(next_), body_[0]);
    if (flags == 0) {
      EXPECT_EQ(gScanStatistics[0].skipped, 3u);
      EXPECT_EQ(s.pending, 1u);
      EXPECT_EQ(s.bufferIndex, 0u);
    } else {
      EXPECT_EQ(gScanStatistics[0].skipped, 0u);
      EXPECT_EQ(s.pending, 4u);
      EXPECT_EQ(s.bufferIndex, 1u);
    }
  }
}

// Intervals are in 100 µs units: 6000000 is 10 minutes and 72000000 is two hours.
TEST(ScanClockTest, AlignedStarts) {
  // 00:03:00 with a 10-minute interval: the next start is 00:10:00, 7 minutes on.
  EXPECT_EQ(AlignedStartWait({180, 0}, 6000000), 4200000u);
  // 03:30:00 with a 2-hour interval: aligned within the day, the next start is 04:00:00.
  EXPECT_EQ(AlignedStartWait({12600, 0}, 72000000), 18000000u);
  // On a boundary the wait is a whole interval; microseconds count in 100-us units.
  EXPECT_EQ(AlignedStartWait({600, 0}, 6000000), 6000000u);
  // 250 µs is two whole 100 µs units into the first 1 ms interval, so the wait is 10 − 2 = 8.
  EXPECT_EQ(AlignedStartWait({0, 250}, 10), 8u);
}

// With 100 µs units, subsecond 9000 + 2000 carries one second and leaves 1000. withinHour 35999000
// + 2000 passes 36000000 per hour, so it carries to hour 3 with 1000 left. The shared clock is
// restored at the end.
TEST(ScanClockTest, ASlowSequencesClocksCarryIntoSecondsAndHours) {
  ScanClock& c = gScanClocks[2];
  const ScanClock kept = c;
  c.second = {100, 9000};
  c.hours = 2;
  c.withinHour = 35999000;
  AdvanceScanClock(2, 2000);
  EXPECT_EQ(c.second.seconds, 101u);
  EXPECT_EQ(c.second.subSecond, 1000u);
  EXPECT_EQ(c.hours, 3);
  EXPECT_EQ(c.withinHour, 1000);
  // A day of units at once.
  AdvanceScanClock(2, 24ull * 36000000);
  EXPECT_EQ(c.second.seconds, 101u + 86400u);
  EXPECT_EQ(c.hours, 27);
  EXPECT_EQ(c.withinHour, 1000);
  c = kept;
}

// ---- expression statements ----

TEST_F(ScanTest, ExpressionStatementRecords) {
  // The code block is a constant 7 then end, registered from its third word; the statement's
  // second word holds the returned index.
  auto* block = static_cast<uint32_t*>(MemAlloc(5 * 4));
  block[2] = kOpConstantFollows;
  block[3] = 7;
  block[4] = kOpEnd;
  int32_t index = RegisterCodeBlock(AddrOf(block + 2));
  auto* w = static_cast<uint32_t*>(MemAlloc(12));
  w[0] = MakeHeader(6, 4);
  w[1] = static_cast<uint32_t>(index);
  auto* plain = HostPtr<ExprRecord>(CompileExpr(w));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->executor, kExecutorExpression);
  EXPECT_EQ(plain->code, AddrOf(block + 2));
  // Marking the parameter as multi-element, with a count in the third word, selects the swath
  // executor.
  w[1] |= kParamMultiElement;
  w[2] = 4;
  auto* swath = HostPtr<ExprRecord>(CompileExpr(w));
  EXPECT_EQ(swath->executor, kExecutorExpressionSwath);
  EXPECT_EQ(swath->count, 4);
  swath->next = 0x12340;
  EXPECT_EQ(ExecExpressionSwath(AddrOf(swath)), 0x12340u);
  EXPECT_EQ(gRepetitionNumber[CurrentSequence()], 5);  // ran with ArrayIndex 1, 2, 3, 4
  swath->count = 0;
  ExecExpressionSwath(AddrOf(swath));
  EXPECT_EQ(gRepetitionNumber[CurrentSequence()], 2);  // at least once
  EXPECT_EQ(Messages(), "");
}

TEST_F(ScanTest, DeclarationsLeaveNoRecord) {
  // Each listed index maps to DeclarationNoOp, which returns address 0, so no record is made.
  for (int index : {11, 164, 165, 84, 10}) {
    ASSERT_EQ(InstructionTable[index].handler, &DeclarationNoOp) << index;
    EXPECT_EQ(DeclarationNoOp(Bare(index)), 0u);
  }
}

}  // namespace
