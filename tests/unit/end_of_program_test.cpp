/*
 * Tests the compile step that closes a program. It covers the messages for structures left open,
 * the silence that follows an earlier error, the code signature folded over the statement words in
 * use, the report of calls to undeclared subroutines, time-slicing warnings between main and slow
 * scans, and how result buffers are sized. The fixture swaps the global statement buffer for a
 * two-word buffer holding one end-of-program statement and restores the saved globals afterwards.
 * TimeSlicingTest builds whole programs through the BeginProg, Scan, NextScan and SlowSequence
 * handlers before calling CompileEndOfProgram.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/checksums.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "expr/expr_services.h"
#include "base/clock.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/subroutines.h"
#include "program/scan.h"
#include "program/task_memory.h"
#include "statements/instruction_index.h"

namespace {

class EndOfProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    // The statement globals are saved here and put back in TearDown, so later tests see the buffer
    // they had before.
    saved_ = {gStatementBuffer, gStatementCursor, gStatementCount};
    // One end-of-program statement: line word, header word (index 0, two words).
    words_ = static_cast<uint32_t*>(MemAlloc(16));
    words_[0] = 9;
    words_[1] = 2u << 10;
    gStatementBuffer = words_;
    // A cursor of 8 bytes covers exactly the two words, so the signature test folds words_[0] and
    // words_[1] and nothing more.
    gStatementCursor = 8;
    gStatementCount = 1;
  }
  void TearDown() override {
    gStatementBuffer = saved_.buffer;
    gStatementCursor = saved_.cursor;
    gStatementCount = saved_.count;
    ResetCompileState();
  }
  struct Saved {
    uint32_t* buffer;
    int32_t cursor;
    int32_t count;
  } saved_{};
  uint32_t* words_ = nullptr;
};

TEST_F(EndOfProgramTest, OpenStructuresAreReportedInOrder) {
  // A BeginProg record of 0 counts as no BeginProg. The expected order (Scan, BeginProg,
  // IF/SELECT) therefore does not follow the order in which the globals are set.
  gBeginProgRecord = 0;
  gOpenIfSelect = 0x20000;
  gOpenScanCount = 1;
  LoggerAddr r = CompileEndOfProgram(words_ + 1);
  EXPECT_NE(r, 0u);
  EXPECT_STREQ(gMessageBuffer,
               "Scan without NextScan.\r\nNo BeginProg in Program.\r\n"
               "IF or SELECT without EndIf or EndSelect.\r\n");
}

TEST_F(EndOfProgramTest, NothingReportedAfterAnEarlierError) {
  // Once an error is on record, none of the end-of-program checks add a message, so the buffer
  // still holds only the earlier one.
  ReportError("earlier.");
  CompileEndOfProgram(words_ + 1);
  EXPECT_STREQ(gMessageBuffer, "earlier.\r\n");
}

TEST_F(EndOfProgramTest, SignatureFoldsTheUsedStatementBuffer) {
  gBeginProgRecord = 0x20000;
  gCodeSignature = 0x12345;  // only the low 16 bits take part
  CompileEndOfProgram(words_ + 1);
  // The expected value is seeded with the low 16 bits, 0x12345 giving 0x2345, and runs from the
  // buffer start to the 8-byte cursor.
  uint16_t expected = CalcSignature(0x2345, words_, reinterpret_cast<uint8_t*>(words_) + 8);
  EXPECT_EQ(gCodeSignature, expected);
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(EndOfProgramTest, UnresolvedCallsAreReportedNewestFirst) {
  AddPendingCall(0, "Alpha");
  AddPendingCall(0, "Beta");
  // Calls are added as Alpha then Beta but reported Beta first.
  ReportUnresolvedCalls();
  EXPECT_STREQ(gMessageBuffer,
               "Beta is not declared as a Subroutine.\r\nAlpha is not declared as a Subroutine.\r\n");
}

// Programs built through the scan handlers: a main scan of 1 s charged `measured` units with task words of
// its own, and a slow scan of `slowInterval` units with one measurement slot of `slot` units.
class TimeSlicingTest : public EndOfProgramTest {
 protected:
  uint32_t* Statement(int index, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    auto* w = static_cast<uint32_t*>(MemAlloc(20));
    w[0] = MakeHeader(index, 6);
    w[1] = a, w[2] = b, w[3] = c, w[4] = d;
    return w;
  }
  void SlowScan(int32_t seconds, int32_t slot) {
    // The third operand is the scan's buffer count, 2 here. The result-buffer test reads 3 as
    // three buffers.
    CompileScan(Statement(instr::kScan, static_cast<uint32_t>(seconds), kUnitSeconds, 2, 0));
    // The slot is written after Scan has created the slow scan record and before NextScan closes
    // it.
    HostPtr<int32_t>(CurrentSlowScanRecord()->slots)[0] = slot;
    gSlowTimeSlotCount = 1;
    CompileNextScan(Statement(instr::kNEXTSCAN));
  }
  // At 1000 ms the main scan has 10000 units, so a measured 9980 leaves 20 spare and 9970 leaves
  // 30.
  void MainScan(uint32_t measured, int32_t milliseconds = 1000) {
    CompileScan(Statement(instr::kScan, static_cast<uint32_t>(milliseconds), kUnitMilliseconds, 2, 0));
    EmitTaskWord("Delay", 0x2001);
    CurrentScanRecord()->measurementTime = measured;
    CompileNextScan(Statement(instr::kNEXTSCAN));
  }
  // The background sequence: one 60 s scan with a slot of `slot` units; then the state between the passes.
  void Background(int32_t slot) {
    // Passing null statements builds the background sequence: one 60 s scan counted for sequence
    // 0.
    gPass1ScanCounts.sequenceScanCounts[0] = 1;
    CompileSlowSequence(nullptr);
    CompileScan(nullptr);
    HostPtr<int32_t>(CurrentSlowScanRecord()->slots)[0] = slot;
    gSlowTimeSlotCount = 1;
    CompileNextScan(nullptr);
    // These globals are cleared so that Program starts from a fresh BeginProg while the background
    // scan it built is kept.
    gCurrentSequence = 0;
    gBeginProgRecord = gCurrentSlowScan = 0;
    ResetScanCompileState();
  }
  void Program(uint32_t measured, int32_t slowSeconds, int32_t slot, int32_t mainMs = 1000) {
    // The pass-1 counts give one main scan and one slow scan, and count two sequences: the main
    // one and one slow sequence.
    gPass1ScanCounts.mainScanCount = 1;
    gPass1ScanCounts.sequenceScanCounts[1] = 1;
    gPass1ScanCounts.sequenceCount = 2;
    CompileBeginProg(Statement(9));
    MainScan(measured, mainMs);
    CompileSlowSequence(Statement(instr::kSlowSequence));
    SlowScan(slowSeconds, slot);
    // Building must produce no message, so everything checked afterwards comes from
    // CompileEndOfProgram.
    ASSERT_STREQ(gMessageBuffer, "");
    CompileEndOfProgram(words_ + 1);
  }
};

TEST_F(TimeSlicingTest, SlowSlotsAgainstTheMainScansSpareTime) {
  Program(9980, 1, 23);  // 20 units spare: 23 + 2 >= 20
  EXPECT_STREQ(gMessageBuffer,
               "Warning: Slow Seq 1, Scan 1, may skip scans if running with Scan 1.\r\n"
               "Warning: Time Slicing Conflict in Slow Seq 1, Scan 1, with Main Sequence Scan 1.\r\n");
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(TimeSlicingTest, NoConflictWithEnoughSpareTime) {
  Program(9970, 1, 23);  // 30 units spare
  EXPECT_STREQ(gMessageBuffer, "Warning: Slow Seq 1, Scan 1, may skip scans if running with Scan 1.\r\n");
}

TEST_F(TimeSlicingTest, FasterMainScanMaySkipNothing) {
  Program(4970, 1, 23, 500);
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(TimeSlicingTest, SequentialModeIsNotSliced) {
  // -1 is the true value that turns sequential mode on. With it, the same program that warns in
  // the first test reports nothing.
  gSequentialMode = -1;
  Program(9980, 1, 23);
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(TimeSlicingTest, BackgroundCalibrationIsDisabledForAFullMainScan) {
  Background(5);
  Program(9999, 2, 0);  // spare 1: below 2; the user's slot of 0 does not fit either (0 + 2 >= 1)
  EXPECT_EQ(MainScanRecord(0)->runFlags & kRunNoBackgroundCal, kRunNoBackgroundCal);
  EXPECT_STREQ(gMessageBuffer,
               "Warning: When Main Sequence Scan 1 is running, background calibration will be disabled.\r\n"
               "Warning: Time Slicing Conflict in Slow Seq 1, Scan 1, with Main Sequence Scan 1.\r\n");
}

TEST_F(TimeSlicingTest, BackgroundSlotThatDoesNotFitTheSpareTime) {
  Background(30);
  Program(9970, 2, 0);  // spare 30; the background slot 30 + 2 >= 30
  EXPECT_EQ(MainScanRecord(0)->runFlags & kRunNoBackgroundCal, kRunNoBackgroundCal);
  EXPECT_STREQ(gMessageBuffer,
               "Warning: When Main Sequence Scan 1 is running, background calibration will be disabled.\r\n");
}

TEST_F(TimeSlicingTest, ResultBuffersAreSizedFromTheScans) {
  gPass1ScanCounts.mainScanCount = 1;
  gPass1ScanCounts.sequenceScanCounts[1] = 1;
  gPass1ScanCounts.sequenceCount = 2;
  CompileBeginProg(Statement(9));
  CompileScan(Statement(instr::kScan, 1, kUnitSeconds, 3, 0));
  gResultWordCount = 5;
  gPulseResultWordCount = 2;
  CompileNextScan(Statement(instr::kNEXTSCAN));
  CompileSlowSequence(Statement(instr::kSlowSequence));
  CompileScan(Statement(instr::kScan, 1, kUnitSeconds, 2, 0));
  gResultWordCount = 1;
  gShortResultWordCount = 3;
  CompileNextScan(Statement(instr::kNEXTSCAN));
  CompileEndOfProgram(words_ + 1);
  const ResultBuffers& b = ResultBufferState();
  // Five result words make 20 bytes per buffer, and the scan asked for three buffers.
  EXPECT_EQ(MemBlockSize(HostPtr(b.result.base)), 60);   // 3 buffers x 20 bytes
  // Two pulse words make 8 bytes per buffer, and the three buffers are allocated four times over.
  EXPECT_EQ(MemBlockSize(HostPtr(b.pulse.base)), 96);    // four times 3 buffers x 8 bytes
  EXPECT_EQ(b.shortResult.base, 0u);
  EXPECT_EQ(b.serial.base, 0u);
  EXPECT_EQ(b.result.current, b.result.base);
  EXPECT_EQ(MemBlockSize(HostPtr(b.slowResult[1].base)), 60);  // carried over from the main sequence
  EXPECT_EQ(MemBlockSize(HostPtr(b.slowShort[1].base)), 6);
  EXPECT_EQ(b.slowSerial[1].base, 0u);
}

TEST_F(TimeSlicingTest, ProgramWithoutMeasurementsStillGetsAResultBuffer) {
  gBeginProgRecord = 0x20000;
  CompileEndOfProgram(words_ + 1);
  // With no scans at all, the result buffer is still allocated at 2 bytes.
  EXPECT_EQ(MemBlockSize(HostPtr(ResultBufferState().result.base)), 2);
  EXPECT_EQ(ResultBufferState().pulse.base, 0u);
}

}  // namespace
