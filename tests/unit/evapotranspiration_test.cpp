#include "tables/evapotranspiration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

const char* const kSquareMetres = "MJ/m\xC2\xB2";

// A clear day at the equator at the equinox, 25 degrees, 50 %, 2 m/s at 2 m, sea level.
ETszInputs EquinoxNoon() {
  ETszInputs in{};
  in.dayOfYear = 80;
  in.hour = 12;
  in.windHeight = 2;
  in.windSpeed = 2;
  in.temperature = 25;
  in.es = 0.6108f * std::exp(17.27f * 25 / (25 + 237.3f));
  in.ea = in.es * 0.5f;
  return in;
}

TEST(ETszHourlyTest, ClearNoonAtTheEquinox) {
  // Worked by hand: Ra = 18.793 x 1.0064 x (sin 0.0967 + sin 0.1651) = 4.934, Kb = 0.645, so Rso = 3.764.
  ETszInputs in = EquinoxNoon();
  float saved = 0;
  float rso = 0;
  ETszHourly(in, &saved, &rso);
  EXPECT_NEAR(rso, 3.764f, 0.02f);
  // With Rs = Rso: the ratio is 1, Rnl = 0.264, Rn = 2.634, G = 0.1 Rn for the short reference, and
  // ET = (0.408 x 0.1887 x 2.371 + 0.0674 x 0.1241 x 2.000 x 1.584) / (0.1887 + 0.0674 x 1.480) = 0.725.
  in.radiation = rso;
  EXPECT_NEAR(ETszHourly(in, &saved, &rso), 0.725f, 0.01f);
  EXPECT_EQ(saved, 0.0f);  // noon is no evening hour
}

TEST(ETszHourlyTest, NightTakesTheRatioSavedInTheEvening) {
  ETszInputs in = EquinoxNoon();
  // 15:30 lies two to three hours before sunset: the ratio is saved there.
  in.hour = 15.5f;
  in.radiation = 1;
  float saved = 0;
  float rso = 0;
  ETszHourly(in, &saved, &rso);
  EXPECT_FLOAT_EQ(saved, 1 / rso);
  // At midnight the saved ratio counts, limited to 0.3 .. 1: 0 (none saved yet) acts as 0.3.
  in.hour = 0;
  in.radiation = 0;
  float none = 0, least = 0.3f, cloudy = 0.8f;
  float etNone = ETszHourly(in, &none, &rso);
  EXPECT_EQ(ETszHourly(in, &least, &rso), etNone);
  EXPECT_NE(ETszHourly(in, &cloudy, &rso), etNone);
  EXPECT_EQ(none, 0.0f);
}

TEST(ETszHourlyTest, DecimalHourAndDayOfYear) {
  int32_t day = 0;
  // 1990-02-01 13:30:36: day 32.
  EXPECT_FLOAT_EQ(DecimalHourOfDay(31 * 86400 + 13 * 3600 + 30 * 60 + 36, &day), 13.51f);
  EXPECT_EQ(day, 32);
}

using ETszTest = StatisticsTest;

TEST_F(ETszTest, FieldNamesAndUnits) {
  Compile("Dim T, RH, U, Rs", "ETsz (T,RH,U,Rs,-111,41,1000,2,0,IEEE4,False)");
  ExpectFields({{"ETos", kTypeFloat, 1, 1, 1, 1, 1, 4, 0, "mm", "ETos"},
                {"Rso", kTypeFloat, 1, 1, 1, 1, 1, 4, 4, kSquareMetres, "Rso"}});
  Compile("Dim T, RH, U, Rs", "ETClearSky (T,RH,U,Rs,-111,41,1000,2,1,FP2,False)");
  ExpectFields({{"ETrs", kTypeFp2, 1, 1, 1, 1, 1, 2, 0, "mm", "ETrs"},
                {"Rso", kTypeFp2, 1, 1, 1, 1, 1, 2, 2, kSquareMetres, "Rso"}});
  Compile("Dim T, RH, U, Rs", "ETsz (T,RH,U,Rs,-111,41,1000,2,0,IEEE4,False)\r\nFieldNames \"a,b\"");
  ExpectFields({{"a", kTypeFloat, 1, 1, 1, 1, 1, 4, 0, "mm", "ETXs"},
                {"b", kTypeFloat, 1, 1, 1, 1, 1, 4, 4, kSquareMetres, "Rso"}});
}

TEST_F(ETszTest, IntervalsWithAndWithoutSamples) {
  Compile("Dim T, RH, U, Rs, D", "ETsz (T,RH,U,Rs,0,0,0,2,0,IEEE4,D)");
  *Var("T") = 25;
  *Var("RH") = 50;
  *Var("U") = 2;
  *Var("Rs") = 1;
  Call(Record(0), true);
  EXPECT_EQ(Advanced(), 8u);
  EXPECT_TRUE(std::isfinite(Out(0)));
  EXPECT_GT(Out(1), 0.0f);
  // Every sample disabled: the means divide by no samples.
  *Var("D") = 1;
  Call(Record(0), true);
  EXPECT_TRUE(std::isnan(Out(0)));
  EXPECT_EQ(Advanced(), 8u);
}

}  // namespace
