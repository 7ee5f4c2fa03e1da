// The soil probe computation: the thermistor, the low-permittivity adjustment, the soil-type choice and
// the destination's first element.
#include "program/hydra_probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/memory.h"
#include "program_run_fixture.h"

namespace {

TEST(HydraProbe, ThermistorByVariant) {
  EXPECT_NEAR(ThermistorTemperature(2.5f, 1), -9.70f, 0.01f);
  EXPECT_NEAR(ThermistorTemperature(2.5f, 0), -118.36f, 0.01f);
  EXPECT_NEAR(ThermistorTemperature(2.5f, 2), -118.36f, 0.01f);
}

TEST(HydraProbe, SoilTypesOutsideOneToFourComputeAsTypeOne) {
  const float volts[4] = {1.2f, 1.0f, 0.9f, 2.5f};
  float one[10], zero[10], five[10], four[10];
  HydraProbeCompute(volts, one, 1, 1, 1.0f, 0.0f);
  HydraProbeCompute(volts, zero, 0, 1, 1.0f, 0.0f);
  HydraProbeCompute(volts, five, 5, 1, 1.0f, 0.0f);
  HydraProbeCompute(volts, four, 4, 1, 1.0f, 0.0f);
  for (int i = 0; i < 10; ++i) {
    ASSERT_FALSE(std::isnan(one[i])) << i;
    EXPECT_EQ(zero[i], one[i]) << i;
    EXPECT_EQ(five[i], one[i]) << i;
  }
  // Type 4 takes its water content from the uncorrected real permittivity.
  float expected = (std::sqrt(four[0]) * 0.109f - 0.179f) * 100.0f;
  EXPECT_FLOAT_EQ(four[5], expected < 0 ? 0.0f : expected / 100.0f);
  // The temperature is scaled; the water content is never negative and a zero one gives 99.9999.
  float scaled[10];
  HydraProbeCompute(volts, scaled, 1, 1, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(scaled[2], one[2] * 2.0f + 3.0f);
  EXPECT_GT(one[5], 0.0f);
  EXPECT_FLOAT_EQ(one[9], one[6] * 0.16f * (1.0f / one[5]));
  const float dry[4] = {0.5f, 0.45f, 0.4f, 2.0f};
  float d[10];
  HydraProbeCompute(dry, d, 1, 1, 1.0f, 0.0f);
  EXPECT_EQ(d[5], 0.0f);
  EXPECT_FLOAT_EQ(d[9], 99.9999f);
}

TEST(HydraProbe, HelperFormulas) {
  EXPECT_FLOAT_EQ(TempCorrectReal(10.0f, 20.0f), 10.0f * 1.011f / (1.045f - 0.045f));
  EXPECT_FLOAT_EQ(WaterContentSoil1(0.0f), -8.63f);
  EXPECT_FLOAT_EQ(ScaleConductivity(1000.0f), 2.78f);
  EXPECT_FLOAT_EQ(BulkConductivity(1.0f / 1.011f, 1.0f), 0.42f * 0.9298f);
}

class HydraProbeRun : public ProgramRunTest {};

TEST_F(HydraProbeRun, FirstElementHoldsTheSoilTypeWhateverTheVoltages) {
  // All voltages zero: no valid reading, but element 1 is the soil type all the same.
  ASSERT_EQ(CompileBody("Public V(4), Out(11)", "HydraProbe (Out(),V(),1,3,1,0)"), "");
  EXPECT_EQ(RunAll(kExecutorHydraProbe), 1u);
  EXPECT_EQ(Get<float>("Out"), 3.0f);
}

}  // namespace
