// ACPower: the configuration and line-frequency checks, the burst sizes by frequency, and the helpers of
// the reduction.
#include "program/ac_power.h"

#include <gtest/gtest.h>

#include <cmath>

#include "general_program_fixture.h"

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

}  // namespace
