// The background measurements of every program report into the Status table: the battery, the panel
// temperature and each range's calibration, which a program reads as Status fields. The program is
// compiled whole; its background records run on the raw results the hardware would leave, then its main
// scan reads the fields.
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "measure/background_sequence.h"
#include "measure/status_fields.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"
#include "support/host_bench.h"

namespace {

class BackgroundStatusTest : public ProgramRunTest {
 protected:
  void TearDown() override {
    BenchEnd();
    ProgramRunTest::TearDown();
  }
  // The background record with `executor`.
  static LoggerAddr BackgroundRecord(uint32_t executor) {
    for (LoggerAddr r = gSequenceFirstRecord[1]; r != 0; r = HostPtr<RecordHead>(r)->next)
      if (HostPtr<RecordHead>(r)->executor == executor) return r;
    ADD_FAILURE() << "no background record " << executor;
    return 0;
  }
  // Writes readings (averages in counts; 0 is outside the converter's span) at `raw`, each summed over
  // `ticks` (two words above 65 ticks); returns the word after them.
  static uint32_t* PutReadings(uint32_t* raw, int32_t ticks, const std::vector<uint32_t>& averages) {
    for (uint32_t average : averages) {
      uint64_t sum = uint64_t{average} * static_cast<uint32_t>(ticks);
      *raw++ = static_cast<uint32_t>(sum & 0x3FFFFFFFu);
      if (WordsPerReading(ticks) == 2) *raw++ = static_cast<uint32_t>(sum >> 30);
    }
    return raw;
  }
  template <typename Record>
  static uint32_t* RawOf(LoggerAddr record) {
    const auto& r = *HostPtr<Record>(record);
    return HostPtr<uint32_t>(LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) + r.resultOffset * 4u);
  }
};

// The Status fields after the slow-sequence fields (which shrink to the program's sequences) keep their
// places: a program reads them where the logger writes them.
TEST_F(BackgroundStatusTest, FieldsAfterTheSlowSequenceFieldsRead) {
  ASSERT_EQ(Compile("Public Gain(3), Amps(2), Off As Long, i As Long\r\n"
                    "BeginProg\r\n  Scan (1,Sec,0,1)\r\n"
                    "    For i = 1 To 3\r\n      Gain(i) = Status.CalGain(i)\r\n    Next i\r\n"
                    "    Amps(2) = Status.CalCurrent(2)\r\n    Off = Status.CalOffset(3)\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  const float gains[3] = {0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 3; ++i) SetStatusValue("CalGain", i, gains[i]);
  SetStatusValue("CalCurrent", 1, 1.5f);
  SetStatusValue("CalOffset", 2, int32_t{-7});
  RunCompiledProgram(gBeginProgRecord);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get<float>("Gain", i), gains[i]) << i;
  EXPECT_EQ(Get<float>("Amps", 1), 1.5f);
  EXPECT_EQ(Get<int32_t>("Off"), -7);
}

TEST_F(BackgroundStatusTest, BatteryPanelTemperatureAndCalibrationReachTheStatusTable) {
  ASSERT_EQ(Compile("Public Batt, Lith, Panel, Off(3) As Long, Gain(3), Errors As Long, i As Long\r\n"
                    "BeginProg\r\n  Scan (1,Sec,0,1)\r\n"
                    "    Batt = Status.Battery\r\n    Lith = Status.LithiumBattery\r\n"
                    "    Panel = Status.PanelTemp\r\n"
                    "    For i = 1 To 3\r\n      Off(i) = Status.CalOffset(i)\r\n"
                    "      Gain(i) = Status.CalGain(i)\r\n    Next i\r\n"
                    "    Errors = Status.ErrorCalib\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  CalibrationRangeRecord* ranges = CalibrationRanges();
  const float gains[3] = {0.000596f, 0.000119f, 0.0000238f};
  const float references[3] = {2000, 400, 80};  // mV, not corrected by the panel temperature
  for (int i = 0; i < 3; ++i) {
    ranges[i].offset = 8388608.0;
    ranges[i].gain = gains[i];
    ranges[i].referenceBase = references[i];
    ranges[i].referenceSlope = ranges[i].referenceOffset = 0;
  }
  // The logger's own reading of its lithium cell.
  BenchBegin();
  BenchSetBattery(3.25f);

  // Battery: 5,000,000 counts on +-5000 mV through the divider: 5e6 x 0.000596 x 0.00402 = 11.9796 V.
  LoggerAddr battery = BackgroundRecord(kExecutorBattery);
  PutReadings(RawOf<BatteryRecord>(battery), HostPtr<BatteryRecord>(battery)->integration, {8388608 + 5000000});
  RunExecutor(battery);

  // Panel temperature: p = 2,000,000 and q = 1,000,000 counts over the +-1000 mV offset, L = ln(2 - 1) = 0,
  // 1 / 0.0035900476 - 273.15 = 5.3978 C; a second run with an invalid reading keeps it.
  LoggerAddr panel = BackgroundRecord(kExecutorPanelTemp);
  int32_t panelTicks = HostPtr<PanelTempRecord>(panel)->integration;
  PutReadings(RawOf<PanelTempRecord>(panel), panelTicks, {8388608 + 2000000, 8388608 + 1000000});
  RunExecutor(panel);
  PutReadings(RawOf<PanelTempRecord>(panel), panelTicks, {0, 8388608 + 1000000});
  RunExecutor(panel);

  // Calibration, the new reading weighted 0.2 and the old value 0.8, each range an offset reading and four
  // reversed gain readings (the difference (g1 - g2) - g3 + g4):
  // +-5000 mV: offset 0.2 x 8389608 + 0.8 x 8388608 = 8388808, CalOffset 200; difference
  //   2e6 - (-2e6) = 4e6, gain 0.8 x 0.000596 + 0.2 x 2 x 2000 / 4e6 = 0.0004768 + 0.0002 = 0.0006768.
  // +-1000 mV: offset 8388708, CalOffset 100; difference 1e6, gain 0.8 x 0.000119 + 0.2 x 2 x 400 / 1e6
  //   = 0.0000952 + 0.00016 = 0.0002552.
  // +-200 mV: one reading invalid: ErrorCalib counts it, the range and its status fields stay as they were.
  LoggerAddr calibrate = BackgroundRecord(kExecutorCalibrate);
  uint32_t* raw = RawOf<CalibrateRecord>(calibrate);
  const uint32_t c = 8388608;
  const std::vector<uint32_t> readings[3] = {
      {c + 1000, c + 1000000, c - 1000000, c - 1000000, c + 1000000},
      {c + 500, c + 250000, c - 250000, c - 250000, c + 250000},
      {c + 100, c + 100000, 0, c - 100000, c + 100000},
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(ranges[i].flags, 0) << i;
    ASSERT_NE(ranges[i].flags & (kCalSingleEndedOffset | kCalDifferentialOffset), 0) << i;
    raw = PutReadings(raw, ranges[i].integrationTicks, readings[i]);
  }
  RunExecutor(calibrate);
  EXPECT_NEAR(ranges[0].gain, 0.0006768f, 1e-9f);
  EXPECT_NEAR(ranges[2].offset, 8388608.0, 1e-9);

  RunCompiledProgram(gBeginProgRecord);
  EXPECT_NEAR(Get<float>("Batt"), 11.9796f, 1e-4f);
  EXPECT_EQ(Get<float>("Lith"), 3.25f);
  EXPECT_NEAR(Get<float>("Panel"), 5.3978f, 1e-3f);
  EXPECT_EQ(Get<int32_t>("Off", 0), 200);
  EXPECT_EQ(Get<int32_t>("Off", 1), 100);
  EXPECT_EQ(Get<int32_t>("Off", 2), 0);
  EXPECT_NEAR(Get<float>("Gain", 0), 0.0006768f, 1e-9f);
  EXPECT_NEAR(Get<float>("Gain", 1), 0.0002552f, 1e-9f);
  EXPECT_EQ(Get<float>("Gain", 2), 0.0f);
  EXPECT_EQ(Get<int32_t>("Errors"), 1);  // the Status table starts cleared with each compile
}

}  // namespace
