#include "measure/thermocouple_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reference voltages (mV, against 0 C) of the international tables, one per type.
struct Point {
  int32_t type;
  float degrees;
  float millivolts;
};
constexpr Point kPoints[] = {
    {0, 100.0f, 4.279f},  {1, 100.0f, 6.319f},   {2, 100.0f, 4.096f},  {3, 100.0f, 5.269f},
    {4, 1000.0f, 4.834f}, {5, 1000.0f, 10.506f}, {6, 1000.0f, 9.587f}, {7, 1000.0f, 36.256f},
    {0, -100.0f, -3.379f}, {2, 500.0f, 20.644f},
};

TEST(ThermocoupleTablesTest, ReferencePointsBothWays) {
  for (const Point& p : kPoints) {
    EXPECT_NEAR(TcMillivoltsToTemp(p.type, p.millivolts), p.degrees, 0.5f) << p.type;
    // The forward sets cover reference-junction temperatures only.
    if (p.degrees <= 100.0f && p.degrees >= -100.0f) {
      EXPECT_NEAR(TcTempToMillivolts(p.type, p.degrees), p.millivolts, 0.003f) << p.type;
    }
  }
  // Either side of a split and of a segment bound.
  EXPECT_NEAR(TcTempToMillivolts(0, -0.001f), 0.0f, 0.002f);
  EXPECT_NEAR(TcTempToMillivolts(0, 0.0f), 0.0f, 0.003f);
  EXPECT_NEAR(TcMillivoltsToTemp(2, 8.138f), 200.0f, 0.1f);
  EXPECT_NEAR(TcMillivoltsToTemp(2, 8.139f), 200.0f, 0.1f);
}

TEST(ThermocoupleTablesTest, TypesOutsideTheTablesGiveNoNumber) {
  for (int32_t type : {-1, 8, 1000}) {
    EXPECT_TRUE(std::isnan(TcTempToMillivolts(type, 25.0f)));
    EXPECT_TRUE(std::isnan(TcMillivoltsToTemp(type, 1.0f)));
  }
}

}  // namespace
