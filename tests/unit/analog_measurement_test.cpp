/*
 * Tests the compile handlers of local analog measurements: VoltSe, VoltDiff, the bridges and TCSe.
 * Each test builds statement words with Statement, runs a handler and reads back the
 * LocalAnalogRecord it returns. The checks cover the result words counted per reading, the range
 * and autorange codes, the offset source, the marks on the excitation outputs, and the messages
 * for bad parameters. SetUp opens a scan, and counters such as gResultWordCount carry over from
 * one handler call to the next within a test.
 */
#include "measure/analog_measurement.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <bit>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/analog_measurement.h"
#include "statements/instruction_table.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "measure/analog_checks.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/task_memory.h"

namespace {

constexpr int kBrHalf = 95, kBrHalf3W = 96, kBrHalf4W = 97, kBrFull = 99, kVoltSe = 100, kVoltDiff = 101,
              kTCSe = 103;

// Parameters are 32-bit words, so a float goes in as its bit pattern.
uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

class AnalogMeasurementTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    gOpenScanCount = 1;  // inside a main-sequence Scan in pipeline mode
  }
  LocalAnalogRecord* Compile(LoggerAddr (*handler)(uint32_t*), uint32_t* statement) {
    gCurrentInstruction = HeaderIndex(*statement);
    LoggerAddr r = handler(statement);
    // Every handler call here is expected to return a record, even when it reports errors.
    EXPECT_NE(r, 0u);
    return HostPtr<LocalAnalogRecord>(r);
  }
  // VoltSe (dest, reps, range, channel, offset measurement, settle, fnotch, mult, offset).
  uint32_t* VoltSe(int32_t reps, int32_t range, int32_t channel, int32_t measOff, float fnotch) {
    return Statement(kVoltSe, {0, U(reps), U(range), U(channel), U(measOff), 0, F(fnotch), 0, 0});
  }
  static uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
};

TEST_F(AnalogMeasurementTest, VoltSeCountsItsRawWordsAndRecordsWhereTheyStart) {
  gResultWordCount = 5;
  // Range 800 with a 50 Hz notch integrates 625 ticks. resultOffset takes the count as it stood
  // before the call (5).
  LocalAnalogRecord* r = Compile(CompileVoltSe, VoltSe(8, 800, 1, 1, 50.0f));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r->resultOffset, 5u);
  EXPECT_EQ(r->integration, 625);
  // 8 readings and the offset measurement, two words each above 65 ticks.
  EXPECT_EQ(gResultWordCount, 5u + 18u);
  EXPECT_EQ(r->offsetMeasurement, 1);
  EXPECT_EQ(r->offsetSource, 0);
  EXPECT_EQ(r->reps, 8);
  EXPECT_EQ(r->executor, static_cast<uint32_t>(kExecutorLocalAnalog));
  EXPECT_GT(gTaskIndex, 0);
  EXPECT_EQ(r->firstTaskWord, 0u);  // pipeline mode: the scan's task program measures

  gResultWordCount = 0;
  // With range 802 and a notch of 0, each of the 3 readings takes one word, and without an offset
  // measurement the offset comes from the single-ended source.
  r = Compile(CompileVoltSe, VoltSe(3, 802, 2, 0, 0.0f));
  EXPECT_EQ(gResultWordCount, 3u);
  EXPECT_EQ(r->offsetSource, kOffsetSourceSingleEnded);
  EXPECT_EQ(r->range, 1);
}

TEST_F(AnalogMeasurementTest, ParameterErrorsAreReportedAndTheRecordStillMade) {
  // 801 is not a valid range code: it is reported and range 0 is kept.
  LocalAnalogRecord* r = Compile(CompileVoltSe, VoltSe(1, 801, 1, 0, 0.0f));
  EXPECT_EQ(TakeMessages(),
            "Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.\r\n");
  EXPECT_EQ(r->range, 0);

  // 810 is AutoRange, which cannot be combined with an offset measurement.
  r = Compile(CompileVoltSe, VoltSe(1, 810, 1, 1, 0.0f));
  EXPECT_EQ(TakeMessages(), "Cannot Autorange with MeasOffset.\r\n");
  EXPECT_EQ(r->range, 0);  // autorange starts on the 5000 mV range
  EXPECT_EQ(r->autorange, 1);

  // Channel 16 with 2 repetitions reaches 17; channel 17 itself fails the 1..16 check.
  Compile(CompileVoltSe, VoltSe(2, 800, 16, 0, 0.0f));
  EXPECT_EQ(TakeMessages(), "Channel 17 exceeds number of valid channels.\r\n");
  Compile(CompileVoltSe, VoltSe(0, 800, 17, 0, 0.0f));
  EXPECT_EQ(TakeMessages(), "Invalid reps 0, must be > 0\r\nInvalid channel 17, must use 1..16.\r\n");
  // On a negative (repeated) channel, 70000 repetitions exceed 65535.
  Compile(CompileVoltSe, VoltSe(70000, 800, -3, 0, 0.0f));
  EXPECT_EQ(TakeMessages(), "Too many reps on same channel, max = 65535.\r\n");

  gOpenScanCount = 0;
  Compile(CompileVoltSe, VoltSe(1, 800, 1, 0, 0.0f));
  EXPECT_EQ(TakeMessages(), "VoltSe not allowed outside of Scan..NextScan in PipeLine Mode.\r\n");
}

TEST_F(AnalogMeasurementTest, DifferentialReadingsAndTheReverseInput) {
  auto voltDiff = [&](int32_t reverse) {
    return Statement(kVoltDiff, {0, 4, 802, 1, U(reverse), 0, F(0.0f), 0, 0});
  };
  // Without reversal, one reading per repetition with scale 1 gives 4 words. With reversal, each
  // repetition is a pair at scale 0.5, adding 8 words after the first 4.
  LocalAnalogRecord* r = Compile(CompileVoltDiff, voltDiff(0));
  EXPECT_EQ(r->singleReading, 1);
  EXPECT_EQ(r->offsetSource, kOffsetSourceDifferential);
  EXPECT_FLOAT_EQ(r->resultScale, 1.0f);
  EXPECT_EQ(gResultWordCount, 4u);
  r = Compile(CompileVoltDiff, voltDiff(1));
  EXPECT_EQ(r->singleReading, 0);
  EXPECT_EQ(r->offsetSource, 0);
  EXPECT_FLOAT_EQ(r->resultScale, 0.5f);
  EXPECT_EQ(r->resultOffset, 4u);
  EXPECT_EQ(gResultWordCount, 12u);
  Compile(CompileVoltDiff, Statement(kVoltDiff, {0, 1, 800, 9, 0, 0, F(0.0f), 0, 0}));
  EXPECT_EQ(TakeMessages(), "Invalid channel 9, must use 1..8.\r\n");
}

TEST_F(AnalogMeasurementTest, BridgeExcitationChecksAndGroups) {
  // BrHalf (dest, reps, range, channel, Vx, MeasPEx, mV, RevEx, settle, fnotch, mult, offset).
  auto brHalf = [&](int32_t reps, int32_t vx, int32_t perEx, int32_t mv, int32_t revEx) {
    return Statement(kBrHalf, {0, U(reps), 800, 1, U(vx), U(perEx), U(mv), U(revEx), 0, F(0.0f), 0, 0});
  };
  // 4 repetitions at 2 per excitation form two groups, on Vx1 and Vx2.
  LocalAnalogRecord* r = Compile(CompileBrHalf, brHalf(4, 601, 2, 2500, 0));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(VxUseTable[0], kVxUsedForExcitation);  // two groups: Vx1, then Vx2 two channels further
  EXPECT_EQ(VxUseTable[1], kVxUsedForExcitation);
  EXPECT_EQ(VxUseTable[2], 0);
  EXPECT_EQ(r->excitationMode, 1);
  EXPECT_EQ(gResultWordCount, 4u);

  // Each call reports one message, in order: 5000 mV is over 4096, 10 mV is under 20, 0
  // measurements per excitation, 2 repetitions from Vx4 need Vx5, and 600 is not an output code.
  Compile(CompileBrHalf, brHalf(1, 601, 1, 5000, 1));
  Compile(CompileBrHalf, brHalf(1, 601, 1, 10, 1));
  Compile(CompileBrHalf, brHalf(1, 601, 0, 2500, 1));
  Compile(CompileBrHalf, brHalf(2, 604, 1, 2500, 1));
  Compile(CompileBrHalf, brHalf(1, 600, 1, 2500, 1));
  EXPECT_EQ(TakeMessages(),
            "Excitation exceeds 4096.\r\n"
            "Minimum Excitation is 20mV.\r\n"
            "Invalid measurements per excitation 0\r\n"
            "Excitation channel exceeds Vx4.\r\n"
            "Invalid channel, must use Vx1..Vx4.\r\n");

  // BrFull (..., mV, RevEx, RevDiff, settle, fnotch, mult, offset) on a repeated channel.
  r = Compile(CompileBrFull, Statement(kBrFull, {0, 4, 800, U(-1), 601, 1, 2500, 0, 0, 0, F(0.0f), 0, 0}));
  EXPECT_EQ(TakeMessages(), "When channel < 0, measurements per excitation must equal reps.\r\n");
  EXPECT_FLOAT_EQ(r->resultScale, 1000.0f);
}

TEST_F(AnalogMeasurementTest, ReverseExcitationOnASingleReadingBecomesAPair) {
  // Range 804 is range 2, and a 60 Hz notch integrates 521 ticks at two words a reading. With
  // reversed excitation each of the 2 repetitions becomes a pair: 2 x 2 x 2 = 8 words.
  gResultWordCount = 0;
  LocalAnalogRecord* r =
      Compile(CompileBrFull, Statement(kBrFull, {0, 2, 804, 1, 601, 2, 2500, 1, 0, 0, F(60.0f), 0, 0}));
  EXPECT_EQ(r->singleReading, 0);
  EXPECT_EQ(r->reverseExcitation, 0);
  EXPECT_EQ(r->range, 2);
  EXPECT_EQ(gResultWordCount, 8u);  // 2 reps, reversed excitation, two words per reading at 521 ticks
}

TEST_F(AnalogMeasurementTest, TwoChannelBridgesCarryBothRanges) {
  // BrHalf4W (dest, reps, range1, range2, channel, Vx, MeasPEx, mV, RevEx, RevDiff, settle, fnotch, ...).
  LocalAnalogRecord* r = Compile(
      CompileBrHalf4W, Statement(kBrHalf4W, {0, 1, 822, 810, 1, 601, 1, 2500, 0, 0, 0, F(0.0f), 0, 0}));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r->firstRange, 1);
  EXPECT_EQ(r->range, 0);
  EXPECT_EQ(r->autorange, 1);
  EXPECT_EQ(r->autorangeOther, 0);
  EXPECT_EQ(r->excitationResult, 0u);  // four- and six-wire bridges take no excitation result slot
  EXPECT_EQ(gResultWordCount, 2u);
  r = Compile(CompileBrHalf3W, Statement(kBrHalf3W, {0, 1, 810, 1, 601, 1, 2500, 0, 0, F(0.0f), 0, 0}));
  EXPECT_EQ(r->threeWire, 1);
  EXPECT_EQ(r->autorangeOther, 1);
}

TEST_F(AnalogMeasurementTest, ThermocoupleMovesItsParametersDown) {
  // TCSe (dest, reps, range, channel, type, reference, offset measurement, settle, fnotch, mult, offset).
  uint32_t* s = Statement(kTCSe, {0, 2, 804, 3, 2, 0, 1, 500, F(50.0f), 0, 0});
  // After compiling, the offset measurement, settle time and notch sit in words 5..7 of the
  // statement, and the record points to a thermocouple block that holds the type.
  LocalAnalogRecord* r = Compile(CompileTCSe, s);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(s[5], 1u);
  EXPECT_EQ(s[6], 500u);
  EXPECT_EQ(s[7], F(50.0f));
  ASSERT_NE(r->thermocouple, 0u);
  EXPECT_EQ(HostPtr<ThermocoupleBlock>(r->thermocouple)->type, 2);
  EXPECT_EQ(r->offsetMeasurement, 1);
  EXPECT_EQ(r->integration, 625);
}

TEST_F(AnalogMeasurementTest, SequentialModeGivesEachRecordItsOwnTaskProgram) {
  // In sequential mode outside a scan, the record gets its own task program, starting at the task
  // index as it stood before the call.
  gSequentialMode = -1;
  gOpenScanCount = 0;
  int32_t start = gTaskIndex;
  LocalAnalogRecord* r = Compile(CompileVoltSe, VoltSe(1, 800, 1, 0, 0.0f));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r->firstTaskWord, TaskWordAddr(start));
  EXPECT_EQ(TaskMemory()[gTaskIndex - 1], 0xF100);  // End Sequence
  EXPECT_EQ(gResultWordMax, 1u);                    // outside a scan the largest request is kept
}

}  // namespace
