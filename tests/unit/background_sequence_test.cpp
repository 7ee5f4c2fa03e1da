#include "measure/background_sequence.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "program/scan_timing.h"
#include "program/task_memory.h"

namespace {

constexpr int kCalibrate = 5, kPanelTemp = 111, kBattery = 112;

class BackgroundSequenceTest : public MeasureTest {
 protected:
  // The executors of the background chain from the sequence record on.
  std::vector<uint32_t> BackgroundChain() {
    std::vector<uint32_t> executors;
    LoggerAddr scan = gSequenceFirstRecord[1];
    for (LoggerAddr r = scan; r != 0 && executors.size() < 10; r = HostPtr<RecordHead>(r)->next)
      executors.push_back(HostPtr<RecordHead>(r)->executor);
    return executors;
  }
};

TEST_F(BackgroundSequenceTest, ScanMeasuresBatteryPanelTemperatureAndCalibrates) {
  gSequentialMode = -1;
  CompileBackgroundSequence();
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(gSequentialMode, -1);  // compiled in pipeline mode, the mode restored
  EXPECT_EQ(gCurrentSequence, 0);
  EXPECT_EQ(BackgroundChain(), (std::vector<uint32_t>{kExecutorScanPipeLine, kExecutorBattery,
                                                      kExecutorPanelTemp, kExecutorCalibrate,
                                                      kExecutorNextScanPipeLine}));
  const SlowScanRecord* s = SlowScanRecordOf(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->interval, 600000u);
  EXPECT_GT(s->slotCount, 3);  // a time slot per measurement
  // Battery 1 word, panel temperature 2, and each of the three ranges (all used at the start, with the
  // differential offset) an offset word and four gain words.
  EXPECT_EQ(s->resultBytes, (1u + 2u + 3u * 5u) * 4u);
}

TEST_F(BackgroundSequenceTest, ItsNextScanCountsMissedRunsAndAdvancesTheClocks) {
  CompileBackgroundSequence();
  ASSERT_EQ(TakeMessages(), "");
  LoggerAddr next = gSequenceFirstRecord[1];
  while (HostPtr<RecordHead>(next)->executor != kExecutorNextScanPipeLine) next = HostPtr<RecordHead>(next)->next;
  SlowScanRecord* s = SlowScanRecordOf(0, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->slotCount, 0);
  // The scan is running: one run done and two missed while it measured.
  gSlowScanOfSlot[0] = AddrOf(s);
  s->skipped = 2;
  const ScanClock kept = gScanClocks[1];
  gScanClocks[1].second = {1000, 0};
  gScanClocks[1].hours = 0;
  gScanClocks[1].withinHour = 35000000;
  const uint32_t skippedBefore = gScanStatistics[1].skipped;
  // Back to the first record of the scan's body (the word the loop link addresses).
  EXPECT_EQ(RunExecutor(next), LoadAt<uint32_t>(HostPtr(s->loopLink)));
  EXPECT_EQ(s->runs, 1u);
  EXPECT_EQ(s->skipped, 0u);
  EXPECT_EQ(gScanStatistics[1].skipped, skippedBefore + 2);
  // Three intervals of 60 s: this run and the two missed.
  EXPECT_EQ(gScanClocks[1].second.seconds, 1180u);
  EXPECT_EQ(gScanClocks[1].hours, 1);
  EXPECT_EQ(gScanClocks[1].withinHour, 35000000 + 1800000 - 36000000);
  gScanClocks[1] = kept;
  gSlowScanOfSlot[0] = 0;
}

TEST_F(BackgroundSequenceTest, AProgramThatCalibratesItselfLeavesCalibrateOut) {
  gCalibrateStatementCount = 1;
  CompileBackgroundSequence();
  EXPECT_EQ(BackgroundChain(), (std::vector<uint32_t>{kExecutorScanPipeLine, kExecutorBattery,
                                                      kExecutorPanelTemp, kExecutorNextScanPipeLine}));
}

TEST_F(BackgroundSequenceTest, PanelTempStatementCountsFourWordsAt60Hz) {
  gOpenScanCount = 1;
  gCurrentInstruction = kPanelTemp;
  LoggerAddr r = CompilePanelTemp(Statement(kPanelTemp, {0, std::bit_cast<uint32_t>(60.0f)}));
  EXPECT_EQ(TakeMessages(), "");
  ASSERT_NE(r, 0u);
  EXPECT_EQ(HostPtr<PanelTempRecord>(r)->integration, 521);
  EXPECT_EQ(gResultWordCount, 4u);
  gCurrentInstruction = kBattery;
  r = CompileBattery(Statement(kBattery, {0}));
  EXPECT_EQ(HostPtr<BatteryRecord>(r)->resultOffset, 4u);
  EXPECT_EQ(gResultWordCount, 5u);
}

TEST_F(BackgroundSequenceTest, CalibrateOutsideAScanInPipelineModeStopsPass2) {
  gCurrentInstruction = kCalibrate;
  EXPECT_EQ(CompileCalibrate(Statement(kCalibrate, {0, 0})), kStopPass2);
  EXPECT_EQ(TakeMessages(), "Calibrate not allowed outside of Scan..NextScan in PipeLine Mode.\r\n");
}

TEST_F(BackgroundSequenceTest, StartupFormsLayDownTaskWordsAndCountNothing) {
  int32_t start = gTaskIndex;
  EXPECT_EQ(CompileCalibrate(nullptr), 0u);  // runs its calibration once, on a cleared buffer
  LoggerAddr panel = CompilePanelTemp(nullptr);
  LoggerAddr battery = CompileBattery(nullptr);
  EXPECT_NE(panel, 0u);
  EXPECT_NE(battery, 0u);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_GT(gTaskIndex, start);
  EXPECT_EQ(gOpenScanCount, 0);
  EXPECT_EQ(gResultWordMax, 0u);
  // The zeroed readings are invalid: the range keeps its gain.
  EXPECT_EQ(CalibrationRanges()[0].gain, 0.0f);
}

TEST_F(BackgroundSequenceTest, PanelTemperatureOfTheBridge) {
  EXPECT_NEAR(PanelTemperature(2.0f, 1.0f), 1.0 / 0.0035900476 - 273.15, 1e-3);  // L = ln(1) = 0
  EXPECT_TRUE(std::isnan(PanelTemperature(std::bit_cast<float>(0xFFFFFFFFu), 1.0f)));
}

}  // namespace
