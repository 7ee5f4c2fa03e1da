// Sensor conversions: the formulas at their known points, and the compiled records run on variables.
#include "program/conversion_instructions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "general_program_fixture.h"
#include "program/program_services.h"

namespace {

// Type 1 maps a ratio of 1 to 0 and 1.3851 to about 100.01. Types outside 0 to 6, such as 7 and
// -1, give NaN rather than a temperature.
TEST(ConversionFormulas, PrtAndVapourPressureAtKnownPoints) {
  EXPECT_NEAR(PrtTemperature(1, 1.0f), 0.0f, 0.001f);
  EXPECT_NEAR(PrtTemperature(1, 1.3851f), 100.01f, 0.01f);
  // Type 0 takes the degree-5 polynomial from r = 1 on.
  EXPECT_NEAR(PrtTemperature(0, 1.0f), 0.0f, 0.01f);
  EXPECT_TRUE(std::isnan(PrtTemperature(7, 1.0f)));
  EXPECT_TRUE(std::isnan(PrtTemperature(-1, 1.0f)));
  EXPECT_NEAR(SaturationVaporPressure(20.0f), 2.338f, 0.001f);
}

TEST(ConversionFormulas, DegreeHelpersFollowAngleDegrees) {
  // gAngleDegrees is global, so each test that sets it puts 0 back before it ends, and later tests
  // see radians.
  gAngleDegrees = 0;
  EXPECT_EQ(ToDegreesIfEnabled(1.0f), 1.0f);
  gAngleDegrees = 1;
  // Exact equality holds because the helper gives this same float for one radian;
  // FromDegreesIfEnabled goes the other way.
  EXPECT_EQ(ToDegreesIfEnabled(1.0f), 57.2957763671875f);
  EXPECT_EQ(FromDegreesIfEnabled(1.0f), 0.017453292f);
  gAngleDegrees = 0;
}

class ConversionTest : public GeneralProgramTest {};

TEST_F(ConversionTest, VapourInstructionsAtTwentyDegrees) {
  // SetElement counts from 0, so element 2 is P(3) at 50 and Y becomes half of X. R(1) at 100 puts
  // the dew point in P(1) at the air temperature of 20. R(2) at 101.3 is the pressure for the wet
  // and dry bulb result in P(2).
  LoggerAddr head = Compile({"SatVP (X, F)", "VaporPressure (Y, F, P(3))", "DewPoint (P(1), F, R(1))",
                             "WetDryBulb (P(2), F, F, R(2))"});
  ASSERT_EQ(Messages(), "");
  SetFloat("F", 20.0f);
  SetElement("P", 2, 50.0f);
  SetElement("R", 0, 100.0f);
  SetElement("R", 1, 101.3f);
  ASSERT_GT(Run(head), 0);
  EXPECT_NEAR(FloatOf("X"), 2.338f, 0.001f);
  EXPECT_NEAR(FloatOf("Y"), FloatOf("X") / 2, 1e-5f);
  EXPECT_NEAR(ElementOf("P", 0), 20.0f, 0.05f);
  // Wet bulb equal to dry bulb: the air is saturated.
  EXPECT_NEAR(ElementOf("P", 1), FloatOf("X"), 1e-5f);
}

// An offset written V() gives each repetition its own element; V(1) serves every repetition.
TEST_F(ConversionTest, PrtScalesEveryRepetitionByOneMultiplierAndOffset) {
  // Multiplier 2 and ratios 1 and 1.3851 give 2 x 0 + offset and 2 x 100.01 + offset. V() adds 1
  // then 5, and V(1) adds 1 to both P(3) and P(4).
  LoggerAddr head = Compile({"PRTCalc (P(), 2, R(), 1, 2, V())", "PRTCalc (P(3), 2, R(), 1, 2, V(1))"});
  ASSERT_EQ(Messages(), "");
  SetElement("R", 0, 1.0f);
  SetElement("R", 1, 1.3851f);
  SetElement("V", 0, 1.0f);
  SetElement("V", 1, 5.0f);
  ASSERT_GT(Run(head), 0);
  EXPECT_NEAR(ElementOf("P", 0), 1.0f, 0.002f);
  EXPECT_NEAR(ElementOf("P", 1), 2 * 100.01f + 5, 0.05f);
  EXPECT_NEAR(ElementOf("P", 2), 1.0f, 0.002f);
  EXPECT_NEAR(ElementOf("P", 3), 2 * 100.01f + 1, 0.05f);
}

TEST_F(ConversionTest, PrtTypeOutsideTheTableIsRefused) {
  Compile({"PRTCalc (X, 1, F, 7, 1, 0)", "PRTCalc (X, 1, F, -1, 1, 0)", "PRTCalc (X, 1, F, 6, 1, 0)"});
  EXPECT_EQ(Messages(),
            "line 1: Invalid type 7, must be 0..6.\r\nline 2: Invalid type -1, must be 0..6.\r\n");
}

TEST_F(ConversionTest, StrainCalcSignFollowsTheBridgeConfiguration) {
  // With the same inputs, configuration 4 gives -500 and -4 gives +500, while configuration 9
  // leaves R(2) at its preset 77.
  LoggerAddr head =
      Compile({"StrainCalc (X, 1, F, Y, 4, P(1), P(2))", "StrainCalc (R(1), 1, F, Y, -4, P(1), P(2))",
               "StrainCalc (R(2), 1, F, Y, 9, P(1), P(2))"});
  ASSERT_EQ(Messages(), "");
  SetFloat("F", 1.5f);
  SetFloat("Y", 0.5f);
  SetElement("P", 0, 2.0f);
  SetElement("R", 1, 77.0f);
  ASSERT_GT(Run(head), 0);
  EXPECT_NEAR(FloatOf("X"), -500.0f, 0.01f);
  EXPECT_NEAR(ElementOf("R", 0), 500.0f, 0.01f);
  EXPECT_EQ(ElementOf("R", 1), 77.0f) << "an unknown configuration leaves the destination";
}

TEST_F(ConversionTest, RectPolarInRadiansAndDegrees) {
  // V(1) = 0 and V(2) = 1 put the point on the y axis: length 1 and angle pi/2, which reads 90
  // once degrees are on.
  LoggerAddr head = Compile({"RectPolar (P(), V())"});
  ASSERT_EQ(Messages(), "");
  SetElement("V", 0, 0.0f);
  SetElement("V", 1, 1.0f);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(ElementOf("P", 0), 1.0f);
  EXPECT_FLOAT_EQ(ElementOf("P", 1), 1.5707964f);
  gAngleDegrees = 1;
  ASSERT_GT(Run(head), 0);
  EXPECT_NEAR(ElementOf("P", 1), 90.0f, 1e-4f);
  gAngleDegrees = 0;
}

TEST_F(ConversionTest, PeakValleyFindsThePeakAndFlagsTheRun) {
  LoggerAddr head = Compile({"PeakValley (X, Y, 1, F, 1)"});
  ASSERT_EQ(Messages(), "");
  // The peak of 5 shows only once the sample falls back to 3.
  const float samples[] = {0, 2, 5, 3};
  for (float s : samples) {
    SetFloat("F", s);
    ASSERT_GT(Run(head), 0);
  }
  EXPECT_EQ(FloatOf("X"), 5.0f);
  EXPECT_EQ(FloatOf("Y"), 5.0f);

  // Three repetitions: the change output's element 4 flags a run that found an event.
  records.clear();
  head = Compile({"PeakValley (R(), P(), 3, R(5), 1)"});
  ASSERT_EQ(Messages(), "");
  for (float s : samples) {
    // Sources R(5) to R(7) are elements 4 to 6. P(4), element 3, reads -1 only on the run for
    // sample 3, where the peak was found, and 0 on every other run.
    for (int i = 4; i < 7; ++i) SetElement("R", i, s);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(ElementOf("P", 3), s == 3 ? -1.0f : 0.0f) << s;
  }
  EXPECT_EQ(ElementOf("R", 2), 5.0f);
  // NaN samples are skipped: the destination keeps the last peak.
  SetElement("R", 4, std::nanf(""));
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(ElementOf("R", 0), 5.0f);
}

}  // namespace
