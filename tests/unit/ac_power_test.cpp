// ACPower: the configuration and line-frequency checks, the burst sizes by frequency, the helpers of the
// reduction, and the executor's results from bursts of known samples.
#include "program/ac_power.h"

#include <gtest/gtest.h>

#include <cmath>

#include "general_program_fixture.h"
#include "measure/analog_measurement.h"
#include "measure/period_mux.h"
#include "program/scan_timing.h"

namespace {

TEST(ACPowerHelpers, SineTableAndDistortion) {
  float table[8];
  FillSineTable(table, 4, 3.14159265358979 / 2);
  EXPECT_NEAR(table[1], 1.0f, 1e-6f);
  EXPECT_NEAR(table[4], 1.0f, 1e-6f);   // cos 0
  EXPECT_NEAR(table[6], -1.0f, 1e-6f);  // cos pi
  // A pure fundamental of amplitude 1 has an RMS of sqrt(1/2) and no distortion.
  EXPECT_NEAR(HarmonicDistortion(0.5f, 0.0f, std::sqrt(0.5f)), 0.0f, 1e-3f);
}

class ACPowerTest : public GeneralProgramTest {
 protected:
  const ACPowerRecord& Record() { return *HostPtr<const ACPowerRecord>(records.back()); }

  // The raw results that a record's executor reads: the sequence's result buffer, made when there is none.
  static uint8_t* Results(LoggerAddr resultPointer, uint32_t offsetBytes) {
    if (LoadAt<LoggerAddr>(HostPtr(resultPointer)) == 0)
      StoreAt<LoggerAddr>(HostPtr(resultPointer), AddrOf(MemAlloc(64 * 1024)));
    return HostPtr<uint8_t>(LoadAt<LoggerAddr>(HostPtr(resultPointer)) + offsetBytes);
  }
  // Feeds the composed chain: every period measurement counts `count`, and the bursts alternate the
  // voltage's and the current's samples, `sample(i)` counts above the calibration offset on range 0.
  static void Feed(const ACPowerRecord& r, uint32_t count, int32_t (*voltage)(int32_t),
                   int32_t (*current)(int32_t)) {
    bool voltageBurst = true;
    for (LoggerAddr c = r.chain; c != 0; c = HostPtr<RecordHead>(c)->next) {
      if (LoadAt<uint32_t>(HostPtr(c)) == kExecutorPeriodAvg) {
        const auto& p = *HostPtr<PeriodAvgRecord>(c);
        StoreAt<uint32_t>(Results(p.resultPointer, p.resultOffset * 2), count);
        continue;
      }
      const auto& b = *HostPtr<LocalAnalogRecord>(c);
      auto* words = reinterpret_cast<uint32_t*>(Results(b.resultPointer, b.resultOffset * 4));
      for (int32_t i = 0; i < r.samples; ++i) {
        int32_t above = voltageBurst ? voltage(i) : current(i);
        // Range bits 10 name range 0; the count is the sum over the integration ticks.
        StoreAt<uint32_t>(words + i, 0x80000000u | static_cast<uint32_t>(r.integrationTicks * (1000000 + above)));
      }
      voltageBurst = !voltageBurst;
    }
  }
};

TEST_F(ACPowerTest, FrequencyDecidesTheBurst) {
  struct Case {
    const char* frequency;
    int32_t samples, tableSamples, ticks;
  } cases[] = {{"50", 250, 250, 5}, {"60", 208, 208, 5}, {"10", 101, 0, 31}, {"-10", 101, 0, 31}};
  for (const Case& c : cases) {
    records.clear();
    ResetDiagnostics();
    Compile({std::string("ACPower (R(), 1, ") + c.frequency + ", 1, 1, 5000, 3, 1, 5000, 1)"}, true);
    ASSERT_FALSE(records.empty()) << c.frequency;
    EXPECT_EQ(Record().samples, c.samples) << c.frequency;
    EXPECT_EQ(Record().tableSamples, c.tableSamples) << c.frequency;
    EXPECT_EQ(Record().integrationTicks, c.ticks) << c.frequency;
    EXPECT_EQ(Record().sineTable != 0, c.tableSamples != 0) << c.frequency;
  }
}

TEST_F(ACPowerTest, ConfigurationAndLineFrequencyErrors) {
  Compile(
      {"ACPower (R(), 4, 0, 1, 1, 5000, 3, 1, 5000, 1)", "ACPower (R(), 2, 25, 1, 1, 5000, 3, 1, 5000, 1)"},
      true);
  EXPECT_EQ(
      Messages(),
      "line 1: Legal configuration is 1..3.\r\n"
      "line 1: Legal line frequency is 50 or 60 or lowest measurable frequency limited to 2..20 Hz.\r\n"
      "line 2: Legal line frequency is 50 or 60 or lowest measurable frequency limited to 2..20 Hz.\r\n");
}

TEST_F(ACPowerTest, ReducesBurstsToRmsPowerPhaseAndFrequency) {
  // Range 0 reads (counts - 1e6) x 0.001: the voltage is +1, +1, -1, -1 repeating, the current +0.5,
  // -0.5, -0.5, +0.5, a quarter period behind. 10 Hz (2.4e6 counts of the period measurement) makes bursts
  // of 101 samples of which the 100 of whole cycles count. With multipliers 2 and 4: RMS 2 and 2, no real
  // power, a phase of pi/2.
  struct Case {
    const char* frequency;
    float power, meanFrequency, phase;
  } cases[] = {{"10", 0.0f, 10.0f, 1.5707964f},
               // Not measured: no power, no phase; only the voltage's frequency counts.
               {"-10", NAN, 10.0f, NAN}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Compile({std::string("ACPower (R(),1,") + c.frequency + ",1,2,5000,3,4,5000,1)"}, true);
    ASSERT_EQ(Messages(), "") << c.frequency;
    const ACPowerRecord& r = Record();
    ASSERT_EQ(r.samples, 101);
    CalibrationRanges()[0].offset = 1000000.0;
    CalibrationRanges()[0].gain = 0.001f;
    Feed(r, 2400000, [](int32_t i) { return i % 4 < 2 ? 1000 : -1000; },
         [](int32_t i) { return i % 4 == 0 || i % 4 == 3 ? 500 : -500; });
    EXPECT_EQ(ExecACPower(records.back()), r.head.next);
    // Power, mean frequency, voltage, current, phase.
    auto expectValue = [&](int i, float expected) {
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(ElementOf("R", i))) << c.frequency << " R(" << i + 1 << ")";
      else
        EXPECT_FLOAT_EQ(ElementOf("R", i), expected) << c.frequency << " R(" << i + 1 << ")";
    };
    expectValue(0, c.power);
    expectValue(1, c.meanFrequency);
    expectValue(2, 2.0f);
    expectValue(3, 2.0f);
    expectValue(4, c.phase);
  }
}

}  // namespace
