// The sun's position: the pressure from altitude, the UTC offset as a shift of the hour, and a noon sun
// in the south at mid latitudes.
#include "program/solar_position.h"

#include <gtest/gtest.h>

namespace {

// 2021-06-21 (day of year 172) at the given hour and minute.
void At(float* out, float hour, float utcOffset, float pressure, float altitude = 0.0f) {
  const float time[9] = {2021, 6, 21, hour, 0, 0, 0, 2, 172};
  SunPosition(out, time, 0.0f, utcOffset, 45.0f, 0.0f, altitude, pressure, 15.0f);
}

TEST(SunPosition, NoonAtLongitudeZeroInJune) {
  float out[5];
  At(out, 12, 0, 1013.25f);
  EXPECT_NEAR(out[0], 180.0f, 2.0f);            // south
  EXPECT_NEAR(out[1], 90 - 45 + 23.44f, 0.2f);  // 68.4 degrees, refraction small
  EXPECT_NEAR(out[3], 23.44f * 0.017453292f, 0.002f);
  EXPECT_NEAR(out[2], 0.0f, 0.02f);
}

TEST(SunPosition, PressureFromAltitudeAndTheUtcOffset) {
  float given[5], computed[5];
  At(given, 9, 0, 1013.25f);
  At(computed, 9, 0, 0.0f);  // at altitude 0 the computed pressure is 1013.25
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(computed[i], given[i]) << i;
  float shifted[5];
  At(shifted, 10, 3600, 1013.25f);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(shifted[i], given[i], 1e-4f) << i;
  // Higher up, the air mass shrinks with the pressure.
  float high[5];
  At(high, 9, 0, 0.0f, 3000.0f);
  EXPECT_LT(high[4], given[4]);
}

}  // namespace
