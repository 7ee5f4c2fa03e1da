/*
 * Tests the compile-time checks of analog instructions on the MeasureTest fixture. They cover
 * repetition counts, channel numbers mapped to single-ended inputs, the span that repeated
 * channels and excitation outputs cover, the codes of the excitation outputs, result-word
 * counting, and the result buffer slots. TakeMessages returns the messages reported since it was
 * last called, so each expectation sees only the calls made just before it.
 */
#include "measure/analog_checks.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <string>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

using AnalogChecksTest = MeasureTest;

TEST_F(AnalogChecksTest, RepsBelowOneAreReported) {
  // A valid count is returned unchanged; an invalid one is returned as well, and reported.
  EXPECT_EQ(CheckReps(1), 1);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(CheckReps(0), 0);
  EXPECT_EQ(CheckReps(-3), -3);
  EXPECT_EQ(TakeMessages(), "Invalid reps 0, must be > 0\r\nInvalid reps -3, must be > 0\r\n");
}

TEST_F(AnalogChecksTest, ChannelsMapToSingleEndedNumbers) {
  struct Case {
    int32_t channel, singleEnded, full, result;
    const char* messages;
  };
  // A differential channel n becomes single-ended 2n - 1, and a negative channel keeps its sign: 8
  // gives 15, and -2 gives -3. A bad channel returns 0 and is reported by its absolute value, so
  // -9 shows as 9.
  for (const Case& c : {
           Case{1, 1, 1, 1, ""},
           {16, 1, 1, 16, ""},
           {-5, 1, 1, -5, ""},
           {8, 0, 1, 15, ""},
           {-2, 0, 1, -3, ""},
           {17, 1, 1, 0, "Invalid channel 17, must use 1..16.\r\n"},
           {0, 1, 1, 0, "Invalid channel 0, must use 1..16.\r\n"},
           {9, 0, 1, 0, "Invalid channel 9, must use 1..8.\r\n"},
           {-9, 0, 1, 0, "Invalid channel 9, must use 1..8.\r\n"},
           {0, 0, 1, 0, "Invalid channel 0, must use 1..8.\r\n"},
           {12, 0, 0, 12, ""},  // without the full check a channel is taken as it is
           {17, 0, 0, 0, "Channel 17 exceeds number of valid channels.\r\n"},
           {-20, 1, 0, 0, "Channel -20 exceeds number of valid channels.\r\n"},
       }) {
    EXPECT_EQ(CheckAnalogChannel(c.channel, c.singleEnded, "VoltSe", c.full), c.result) << c.channel;
    EXPECT_EQ(TakeMessages(), c.messages) << c.channel;
  }
}

TEST_F(AnalogChecksTest, RepeatedChannelsMustStayWithinTheInputs) {
  CheckChannelRange(2, 0, 15, 0, 0, 1, "VoltSe");  // VoltSe channel 16, 2 reps
  EXPECT_EQ(TakeMessages(), "Channel 17 exceeds number of valid channels.\r\n");
  CheckChannelRange(2, 0, 14, 0, 0, 0, "VoltDiff");  // VoltDiff channel 8 (single-ended 15), 2 reps
  EXPECT_EQ(TakeMessages(), "Channel 17 exceeds number of valid channels.\r\n");
  // 16 single-ended repetitions, or 8 differential ones, from the first input end exactly on the
  // last input and pass.
  CheckChannelRange(16, 0, 0, 0, 0, 1, "VoltSe");
  CheckChannelRange(8, 0, 0, 0, 0, 0, "VoltDiff");
  CheckChannelRange(1, 0, 15, 0, 0, 1, "VoltSe");
  EXPECT_EQ(TakeMessages(), "");
  // Only the first channel beyond is reported, however many repetitions there are.
  CheckChannelRange(2000000000, 0, 0, 0, 0, 1, "VoltSe");
  EXPECT_EQ(TakeMessages(), "Channel 17 exceeds number of valid channels.\r\n");
}

TEST_F(AnalogChecksTest, ExcitedRepetitionsStepThroughTheOutputs) {
  // A half bridge on Vx4 with 2 repetitions and one measurement per excitation needs Vx5.
  CheckChannelRange(2, 3, 0, 1, 1, 1, "BrHalf");
  EXPECT_EQ(TakeMessages(), "Excitation channel exceeds Vx4.\r\n");
  // Four repetitions, two per excitation, from Vx1: Vx1 and Vx2 are taken.
  CheckChannelRange(4, 0, 0, 1, 2, 1, "BrHalf");
  EXPECT_EQ(TakeMessages(), "");
  // The outputs the repetitions take are marked for excitation; Vx3 is left alone.
  EXPECT_EQ(VxUseTable[0], kVxUsedForExcitation);
  EXPECT_EQ(VxUseTable[1], kVxUsedForExcitation);
  EXPECT_EQ(VxUseTable[2], 0);
  // Two channels per excitation: 8 single-ended repetitions reach channel 16 from channel 1.
  CheckChannelRange(8, 0, 0, 2, 8, 1, "BrHalf3W");
  EXPECT_EQ(TakeMessages(), "");
  CheckChannelRange(8, 0, 1, 2, 8, 1, "BrHalf3W");
  EXPECT_EQ(TakeMessages(), "Channel 17 exceeds number of valid channels.\r\n");
}

TEST_F(AnalogChecksTest, ExcitationOutputsAndSwitchedClaims) {
  // The codes 601..604 name Vx1..Vx4 and return the indices 0..3.
  EXPECT_EQ(CheckVxChannel(601, "BrHalf"), 0);
  EXPECT_EQ(CheckVxChannel(604, "BrHalf"), 3);
  EXPECT_EQ(TakeMessages(), "");
  VxUseTable[1] = kVxSwitched;  // SwVx on Vx2
  // Vx2, already switched by SwVx, is still returned with its mark kept, and the conflict is
  // reported.
  EXPECT_EQ(CheckVxChannel(602, "BrFull"), 1);
  EXPECT_EQ(VxUseTable[1], kVxSwitched);
  // 605 lies past Vx4 and 1 is not an excitation code: both return 0 and are reported.
  EXPECT_EQ(CheckVxChannel(605, "BrFull"), 0);
  EXPECT_EQ(CheckVxChannel(1, "BrFull"), 0);
  EXPECT_EQ(TakeMessages(),
            "Vx2 already in use as SWVx.\r\nInvalid channel, must use Vx1..Vx4.\r\n"
            "Invalid channel, must use Vx1..Vx4.\r\n");
}

TEST_F(AnalogChecksTest, ResultWordsCountInsideAScanAndKeepTheLargestOutside) {
  // Inside a scan the requests add up: 3 + 4 = 7.
  gOpenScanCount = 1;
  AddResultWords(3);
  AddResultWords(4);
  AddShortResultWords(5);
  EXPECT_EQ(gResultWordCount, 7u);
  EXPECT_EQ(gShortResultWordCount, 5u);
  // Outside a scan the counts stay 0 and only the largest request is kept: the maximum is 9, not 9
  // + 2.
  gOpenScanCount = 0;
  AddResultWords(9);
  AddResultWords(2);
  AddShortResultWords(6);
  EXPECT_EQ(gResultWordCount, 0u);
  EXPECT_EQ(gShortResultWordCount, 0u);
  EXPECT_EQ(gResultWordMax, 9u);
  EXPECT_EQ(gShortResultWordMax, 6u);
}

TEST_F(AnalogChecksTest, ResultSlotsArePointersOfTheSequence) {
  ResultBuffers& b = ResultBufferState();
  EXPECT_EQ(ResultBufferSlot(0), AddrOf(&b.result.current));  // no main scan yet: nothing to mark
  EXPECT_EQ(ResultBufferSlot(1), AddrOf(&b.slowResult[0].current));
  EXPECT_EQ(ResultBufferSlot(3), AddrOf(&b.slowResult[2].current));
  EXPECT_EQ(ShortResultBufferSlot(0), AddrOf(&b.shortResult.current));
  EXPECT_EQ(ShortResultBufferSlot(2), AddrOf(&b.slowShort[1].current));
  gCurrentScan = AddrOf(static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord))));
  ResultBufferSlot(0);
  // Once a current scan exists, asking for main slot 0 sets bit 0 of its scanFlags.
  EXPECT_EQ(CurrentScanRecord()->scanFlags & 1, 1);
}

}  // namespace
