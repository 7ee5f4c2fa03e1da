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

TEST(SunPosition, WorkedCasesOfTheAlmanacMethod) {
  // Expected values worked through the almanac steps in double precision; the single-precision method
  // follows them to a few thousandths of a degree.
  struct Case {
    float year, dayOfYear, hour, minute, utcOffset, latitude, longitude, altitude, pressure, airTemperature;
    float azimuth, elevation, hourAngle, declination, airMass;
    float airMassTolerance;
  } cases[] = {
      // A low morning sun: the refraction of the quartic below 5 degrees.
      {2020, 172, 12, 0, 0, 40, -105, 0, 1013.25f, 20, 62.444280f, 4.1314771f, -1.8399889f, 0.40902589f,
       11.999901f, 0.05f},
      // A high sun at 1600 m: the pressure from altitude and air temperature.
      {2020, 172, 19, 30, 0, 40, -105, 1600, 0, 15, 201.89171f, 72.401022f, 0.12320957f, 0.40903506f,
       0.86736578f, 1e-3f},
      // 2100 is no leap year (one day less); a local time 7 hours behind UTC; the sun below the horizon.
      {2100, 60, 6, 0, -25200, -33.9f, 151.2f, 0, 1000, 20, 204.17520f, -45.309039f, 2.8466513f,
       -0.13636219f, 0, -1},
  };
  for (const Case& c : cases) {
    const float time[9] = {c.year, 1, 1, c.hour, c.minute, 0, 0, 1, c.dayOfYear};
    float out[5];
    SunPosition(out, time, 0.0f, c.utcOffset, c.latitude, c.longitude, c.altitude, c.pressure, c.airTemperature);
    EXPECT_NEAR(out[0], c.azimuth, 0.01f) << c.year << " " << c.hour;
    EXPECT_NEAR(out[1], c.elevation, 0.01f) << c.year << " " << c.hour;
    EXPECT_NEAR(out[2], c.hourAngle, 2e-4f) << c.year << " " << c.hour;
    EXPECT_NEAR(out[3], c.declination, 2e-4f) << c.year << " " << c.hour;
    if (c.airMassTolerance > 0) {
      EXPECT_NEAR(out[4], c.airMass, c.airMassTolerance) << c.year << " " << c.hour;
    }
  }
}

}  // namespace
