// SubScans: the task-code loop with its filler delay and unrolled last pass, the counters and times they
// multiply, the interval rules, and the run-time passes; scan triggers, priority blocks and MuxSelect.
#include "program/subscan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "program/end_of_program.h"
#include "program/scan_triggers.h"
#include "program/scan_timing.h"
#include "program/task_memory.h"
#include "program_run_fixture.h"
#include "statements/instruction_index.h"

namespace {


// Builds statement word arrays by hand and feeds them straight to the compile functions for
// BeginProg, Scan, SubScan and NextSubScan. The first-pass counts given in SetUp describe one
// sequence to the compile functions.
class SubScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    gPass1ScanCounts.sequenceCount = 1;
    gPass1ScanCounts.mainScanCount = 2;
  }
  void TearDown() override { ResetCompileState(); }

  // The header word takes the statement index and a length of the parameter count plus 2, and the
  // parameters follow it. The buffer is 4 bytes per word.
  static uint32_t* Statement(int index, std::initializer_list<uint32_t> params) {
    auto* w = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>(4 * (params.size() + 1))));
    w[0] = MakeHeader(index, static_cast<int>(params.size()) + 2);
    int i = 1;
    for (uint32_t p : params) w[i++] = p;
    return w;
  }
  // Compiles BeginProg and then a Scan of value and units with the further fields 3 and 0. The
  // ASSERT can only leave this helper, so a failed Scan still lets the test go on.
  static void OpenScan(int32_t value, int32_t units) {
    CompileBeginProg(Statement(9, {}));
    auto v = static_cast<uint32_t>(value);
    auto u = static_cast<uint32_t>(units);
    ASSERT_NE(CompileScan(Statement(instr::kScan, {v, u, 3, 0})), kStopPass2);
  }
  static std::vector<uint16_t> Words(int32_t from, int32_t to) {
    return std::vector<uint16_t>(TaskMemory() + from, TaskMemory() + to);
  }
  static std::string Messages() { return gMessageBuffer; }
};

// A SubScan of 10 passes every 10 ms whose body is charged 4 ms. Nine passes run as a loop, each
// filled out to the full interval, and the tenth is a copy of the body after the loop. That gives
// 9 × 100 + 40 = 940 in 0.1 ms units and 10 × 2 = 20 result words.
TEST_F(SubScanTest, FilledOutLoopAndUnrolledLastPass) {
  OpenScan(1, kUnitSeconds);
  LoggerAddr sub = CompileSubScan(Statement(instr::kSubScan, {10, kUnitMilliseconds, 10}));
  ASSERT_NE(sub, kStopPass2);
  ASSERT_EQ(gTaskIndex, 1);
  EXPECT_EQ(TaskMemory()[0], 0x5002 + 10 * 8);  // Load Loop Count, loop 2, count 10
  EmitTaskWord("m", 0x4000);
  EmitTaskWord("m", 0x1234);
  AddScanTime(40);  // the body is charged 4 ms
  gResultWordCount += 2;
  LoggerAddr next = CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  ASSERT_NE(next, kStopPass2);
  EXPECT_EQ(Messages(), "");
  // Load Loop (rewritten to 9), body, a 6 ms delay (9000 counts), Dec Loop, Jump Back 6, body again.
  EXPECT_EQ(Words(0, gTaskIndex), (std::vector<uint16_t>{0x5002 + 9 * 8, 0x4000, 0x1234, 0x2000, 9000,
                                                          0x5202, 0x5606, 0x4000, 0x1234}));
  EXPECT_EQ(CurrentScanRecord()->measurementTime, 940u);
  EXPECT_EQ(gResultWordCount, 20u);
  auto* r = HostPtr<SubScanRecord>(sub);
  // 10 ms is 100 units of 0.1 ms.
  EXPECT_EQ(r->interval, 100);
  EXPECT_EQ(r->resultWords, 2);
  // The first buffer slot points at the result buffer's current pointer, which each pass advances
  // at run time.
  EXPECT_EQ(r->bufferSlots[0], AddrOf(&ResultBufferState().result.current));
  EXPECT_EQ(gInSubScan, 0);
}

// A count of 1 emits no loop at all. A zero-interval count of 64 first emits a Load Loop pair,
// which NextSubScan removes again because the body is empty; only the 64-pass SubScan reports a
// message.
TEST_F(SubScanTest, SinglePassEmitsNoLoopAndEmptyLongLoopIsTakenBack) {
  OpenScan(1, kUnitSeconds);
  CompileSubScan(Statement(instr::kSubScan, {0, kUnitMilliseconds, 1}));
  EXPECT_EQ(gTaskIndex, 0);
  AddScanTime(5);
  CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  EXPECT_EQ(gTaskIndex, 0);
  CompileSubScan(Statement(instr::kSubScan, {0, kUnitMilliseconds, 64}));
  EXPECT_EQ(Words(0, gTaskIndex), (std::vector<uint16_t>{0x5002, 64}));
  CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  EXPECT_EQ(gTaskIndex, 0);
  EXPECT_EQ(Messages(), "No Measurements in SubScan.\r\n");
}

// 250 µs falls to 200 µs at the 100 µs resolution, and 50 µs falls to 0, which is also too short.
// Ten passes of 100 ms exactly fill the 1 s main interval and pass, while eleven are too many.
// Each compile changes gScanInterval and opens a SubScan even when it reports, so the interval and
// the SubScan state are reset before the next case.
TEST_F(SubScanTest, IntervalRulesAndTheOuterIntervalComesBack) {
  OpenScan(1, kUnitSeconds);
  struct Case {
    uint32_t value, units, count;
    const char* messages;
  } cases[] = {
      {250, kUnitMicroseconds, 2,
       "Warning: Interval resolution is 100 usec, sub scan interval is 200 usec\r\n"},
      {50, kUnitMicroseconds, 2,
       "Warning: Interval resolution is 100 usec, sub scan interval is 0 usec\r\n"
       "SubScan interval must be at least 100 usec.\r\n"},
      {100, kUnitMilliseconds, 10, ""},
      {100, kUnitMilliseconds, 11,
       "Product of SubScan interval and iterations must be less than Main Scan interval.\r\n"},
      {0, kUnitMilliseconds, 70000, "Maximum number of scans for SubScan is 65535.\r\n"},
  };
  ScanInterval outer = gScanInterval;
  for (const Case& c : cases) {
    gScanInterval = outer;
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    CompileSubScan(Statement(instr::kSubScan, {c.value, c.units, c.count}));
    EXPECT_EQ(Messages(), c.messages) << c.value << " " << c.count;
    EXPECT_EQ(gInSubScan, 1);
    gInSubScan = 0;
    gTaskIndex = 0;
  }
  gScanInterval = outer;
  // While a SubScan is open, gScanInterval holds its interval. NextSubScan then brings back the
  // Scan's 1 s.
  CompileSubScan(Statement(instr::kSubScan, {5, kUnitMilliseconds, 2}));
  EXPECT_EQ(gScanInterval.unitsCode, kUnitMilliseconds);
  AddScanTime(10);
  CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  EXPECT_EQ(gScanInterval.seconds, 1);
  EXPECT_EQ(gScanInterval.declaredValue, 1);
  EXPECT_EQ(gScanInterval.unitsCode, kUnitSeconds);
}

TEST_F(SubScanTest, RefusalsThatStopOrNest) {
  // Outside any Scan, a count of 0 and a SubScan both stop the pass, and so does a NextSubScan
  // with nothing open; the three messages come in that order.
  EXPECT_EQ(CompileSubScan(Statement(instr::kSubScan, {0, 0, 0})), kStopPass2);
  EXPECT_EQ(CompileSubScan(Statement(instr::kSubScan, {0, 0, 2})), kStopPass2);
  EXPECT_EQ(CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {})), kStopPass2);
  EXPECT_EQ(Messages(),
            "SubScan must have >0 number of scans.\r\nSubScan used outside of Scan .. NextScan.\r\n"
            "Next SubScan without SubScan.\r\n");
  ResetDiagnostics();
  gMessageBuffer[0] = 0;
  OpenScan(1, kUnitSeconds);
  CompileSubScan(Statement(instr::kSubScan, {0, 0, 2}));
  // The nested SubScan reports but still raises the open count to 2.
  CompileSubScan(Statement(instr::kSubScan, {0, 0, 2}));
  EXPECT_EQ(Messages(), "Cannot Nest SubScans.\r\n");
  EXPECT_EQ(gInSubScan, 2);
}

// A SlowSequence whose single Scan holds a SubScan of 12 passes. The 10 ms interval is refused
// because a slow-sequence SubScan must have zero interval. Afterwards the slot before the SubScan
// is followed by twelve slots, one per pass, each holding 10.
TEST_F(SubScanTest, SlowSequenceRepeatsTheBodysTimeSlots) {
  CompileBeginProg(Statement(9, {}));
  gPass1ScanCounts.sequenceScanCounts[1] = 1;
  gPass1ScanCounts.sequenceCount = 2;
  ASSERT_NE(CompileSlowSequence(Statement(instr::kSlowSequence, {})), kStopPass2);
  CompileScan(Statement(instr::kScan, {1, kUnitSeconds, 1, 0}));
  AppendSlowScanTimeSlot(1000);
  CompileSubScan(Statement(instr::kSubScan, {10, kUnitMilliseconds, 12}));
  EXPECT_EQ(Messages(), "Subscans in Slow Sequence must have zero interval.\r\n");
  AppendSlowScanTimeSlot(680);  // slot 10
  CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  ASSERT_EQ(gSlowTimeSlotCount, 13);
  const int32_t* slots = HostPtr<int32_t>(CurrentSlowScanRecord()->slots);
  for (int i = 1; i < 13; ++i) EXPECT_EQ(slots[i], 10) << i;
}

// Three passes of 10 ms, each writing 2 result words and 1 short result word. The SubScan's next
// link is set to a made-up body address, so each pass that loops back returns it.
TEST_F(SubScanTest, PassesRunTheBodyAndAdvanceTheBuffers) {
  OpenScan(1, kUnitSeconds);
  LoggerAddr sub = CompileSubScan(Statement(instr::kSubScan, {10, kUnitMilliseconds, 3}));
  AddScanTime(40);
  gResultWordCount += 2;
  gShortResultWordCount += 1;
  LoggerAddr next = CompileNextSubScan(Statement(instr::kNEXTSUBSCAN, {}));
  HostPtr<RecordHead>(sub)->next = 0x12340;  // the body's first record
  ResultBuffers& b = ResultBufferState();
  b.result.current = 0x20000;
  b.shortResult.current = 0x30000;
  gScanClocks[0] = {};
  EXPECT_EQ(ExecSubScanPipeLine(sub), 0x12340u);
  EXPECT_EQ(CurrentScanRecord()->subScanState, 1u);
  EXPECT_EQ(ExecNextSubScanPipeLine(next), 0x12340u);
  // Each pass moves the result pointer by 2 words of 4 bytes and the short pointer by 1 word of 2
  // bytes. The sub-second clock moves by the 10 ms interval, 100 units.
  EXPECT_EQ(b.result.current, 0x20008u);
  EXPECT_EQ(b.shortResult.current, 0x30002u);
  EXPECT_EQ(gScanClocks[0].second.subSecond, 100u);
  EXPECT_EQ(ExecNextSubScanPipeLine(next), 0x12340u);
  EXPECT_EQ(CurrentScanRecord()->subScanState, 3u);
  // The third NextSubScan ends the passes and goes on past NextSubScan. The buffer pointer and
  // clock are back at their starting values and the pass state returns to 0.
  EXPECT_EQ(ExecNextSubScanPipeLine(next), HostPtr<RecordHead>(next)->next);
  EXPECT_EQ(b.result.current, 0x20000u);
  EXPECT_EQ(gScanClocks[0].second.subSecond, 0u);
  EXPECT_EQ(CurrentScanRecord()->subScanState, 0u);
}

// Uses the ProgramRunTest fixture, which compiles text to messages with line numbers and runs
// records of the main sequence.
class TriggerTest : public ProgramRunTest {};

// Both messages point at the second WaitDigTrig: its mode 2 is not edge triggering, and a second
// one is not allowed in the Scan. The first one becomes part of the scan record instead of a
// record of its own.
TEST_F(TriggerTest, WaitDigTrigOncePerScanWithEdgeTriggering) {
  EXPECT_EQ(Compile("BeginProg\r\nScan (1, Sec, 3, 0)\r\nWaitDigTrig (C1, 0)\r\nWaitDigTrig (C2, 2)\r\n"
                    "NextScan\r\nEndProg\r\n"),
            "line 4: WaitDigTrig must use edge triggering in Scan..NextScan.\r\n"
            "line 4: Only one WaitDigTrig allowed in Scan..NextScan.\r\n");
  EXPECT_TRUE(Records(kExecutorWaitDigTrig).empty());
  EXPECT_EQ(MainScanRecord(0)->triggerMode, 0);
  EXPECT_NE(MainScanRecord(0)->scanFlags & kScanWaitDigTrig, 0);
}

TEST_F(TriggerTest, OutsideAScanWaitDigTrigIsARecord) {
  EXPECT_EQ(Compile("BeginProg\r\nWaitDigTrig (C3, 2)\r\nEndProg\r\n"), "");
  std::vector<LoggerAddr> records = Records(kExecutorWaitDigTrig);
  ASSERT_EQ(records.size(), 1u);
  // Outside a Scan the statement compiles to its own record, which keeps a mode built from the
  // channel and option.
  EXPECT_EQ(HostPtr<WaitDigTrigRecord>(records[0])->mode, 0x22);
  RunAll(kExecutorWaitDigTrig);
  // Running the record once swaps in a different executor for it.
  EXPECT_EQ(HostPtr<WaitDigTrigRecord>(records[0])->head.executor, kExecutorWaitDigTrigSetMode);
}

TEST_F(TriggerTest, PlacementErrors) {
  // Each misplaced statement reports once. A TriggerSequence number outside 1 to 4 is rejected,
  // and WaitTriggerSequence is refused outside a SlowSequence. EndProcHiPri with nothing open
  // fails, and after SequentialMode a ProcHiPri in the Scan fails too, while its matching
  // EndProcHiPri adds no message.
  EXPECT_EQ(Compile("Dim X\r\nBeginProg\r\nTriggerSequence (5, X)\r\nWaitTriggerSequence\r\n"
                    "EndProcHiPri\r\nSequentialMode\r\nScan (1, Sec, 3, 0)\r\nProcHiPri\r\nEndProcHiPri\r\n"
                    "NextScan\r\nEndProg\r\n"),
            "line 3: Illegal EVT, 1..4 are legal\r\n"
            "line 4: WaitSequenceTrigger() must be in a SlowSequence and cannot be inside "
            "Scan()/NextScan.\r\n"
            "line 5: EndProcHiPri with no ProcHiPri.\r\n"
            "line 8: ProcHiPri only allowed inside main Scan..NextScan in PipeLine Mode.\r\n");
}

TEST_F(TriggerTest, ProcHiPriHandsTheBlockToTheHighPriorityTask) {
  EXPECT_EQ(Compile("Dim X\r\nBeginProg\r\nScan (1, Sec, 3, 0)\r\nProcHiPri\r\nX = 1\r\nEndProcHiPri\r\n"
                    "NextScan\r\nEndProg\r\n"),
            "");
  std::vector<LoggerAddr> begin = Records(kExecutorProcHiPri);
  std::vector<LoggerAddr> end = Records(kExecutorEndProcHiPri);
  ASSERT_EQ(begin.size(), 1u);
  ASSERT_EQ(end.size(), 1u);
  // The ProcHiPri record links to its EndProcHiPri, which lets the main task jump over the block.
  EXPECT_EQ(HostPtr<ProcHiPriRecord>(begin[0])->end, end[0]);
  // The main sequence's task skips the block.
  gRunState = kRunStateRunning;
  EXPECT_EQ(RunExecutor(begin[0]), HostPtr<RecordHead>(end[0])->next);
  EXPECT_EQ(RunExecutor(end[0]), 0u);
}

TEST_F(TriggerTest, MuxSelectInAPipeLineScanIsTaskCodeOnly) {
  // In a pipeline Scan, MuxSelect compiles only to task code and leaves no record in the main
  // sequence.
  EXPECT_EQ(Compile("BeginProg\r\nScan (1, Sec, 3, 0)\r\nMuxSelect (C1, C2, 1, 5, 0)\r\nNextScan\r\n"
                    "EndProg\r\n"),
            "");
  EXPECT_TRUE(Records(kExecutorMuxSelect).empty());
  // (5 x 50 + 100 + 5 x 1000 x 2) / 100 = 103 charged: the spare time after NextScan.
  EXPECT_EQ(MainScanRecord(0)->measurementTime, 10000u - 103u);
}

TEST_F(TriggerTest, MuxSelectVariableChannelRewritesTheLoopCount) {
  EXPECT_EQ(Compile("Public Ch As Long\r\nBeginProg\r\nMuxSelect (C1, C2, 1, Ch, 1)\r\nEndProg\r\n"), "");
  std::vector<LoggerAddr> records = Records(kExecutorMuxSelect);
  ASSERT_EQ(records.size(), 1u);
  const auto* r = HostPtr<MuxSelectRecord>(records[0]);
  // The record keeps the address of the task-code loop word, so running it can rewrite the loop
  // count to the channel's current value.
  const uint16_t* loop = HostPtr<uint16_t>(r->pulseLoopWord);
  EXPECT_EQ(*loop, 0x5000);
  // The loop word becomes 0x5000 plus the channel times 8, except that 64 lands on 12. Running 63
  // right after 64 shows nothing carries over from the earlier value.
  for (int32_t channel : {12, 64, 63}) {
    Set<int32_t>("Ch", {channel});
    RunAll(kExecutorMuxSelect);
    EXPECT_EQ(*loop, 0x5000 + (channel == 64 ? 12 : channel) * 8) << channel;
  }
}

}  // namespace
