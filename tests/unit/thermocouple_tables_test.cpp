#include "measure/thermocouple_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kTypeT = 0, kTypeE = 1, kTypeK = 2, kTypeJ = 3, kTypeB = 4, kTypeR = 5, kTypeS = 6,
                  kTypeN = 7;
const char* const kNames[kTcTypes] = {"T", "E", "K", "J", "B", "R", "S", "N"};

// Voltages (mV against a 0 C junction, to 1 uV) of the international reference tables.
struct Point {
  int32_t type;
  float degrees;
  float millivolts;
};
constexpr Point kPoints[] = {
    {kTypeT, -200, -5.603}, {kTypeT, -100, -3.379}, {kTypeT, 100, 4.279},   {kTypeT, 200, 9.288},
    {kTypeT, 400, 20.872},  {kTypeE, -200, -8.825}, {kTypeE, -100, -5.237}, {kTypeE, 100, 6.319},
    {kTypeE, 500, 37.005},  {kTypeE, 1000, 76.373}, {kTypeK, -200, -5.891}, {kTypeK, -100, -3.554},
    {kTypeK, 100, 4.096},   {kTypeK, 200, 8.138},   {kTypeK, 500, 20.644},  {kTypeK, 1000, 41.276},
    {kTypeK, 1372, 54.886}, {kTypeJ, -210, -8.095}, {kTypeJ, -100, -4.633}, {kTypeJ, 100, 5.269},
    {kTypeJ, 200, 10.779},  {kTypeJ, 500, 27.393},  {kTypeJ, 760, 42.919},  {kTypeJ, 1200, 69.553},
    {kTypeB, 100, 0.033},   {kTypeB, 300, 0.431},   {kTypeB, 400, 0.787},   {kTypeB, 500, 1.242},
    {kTypeB, 1000, 4.834},  {kTypeB, 1820, 13.820}, {kTypeR, 100, 0.647},   {kTypeR, 200, 1.469},
    {kTypeR, 1000, 10.506}, {kTypeR, 1768, 21.101}, {kTypeS, 100, 0.646},   {kTypeS, 200, 1.441},
    {kTypeS, 1000, 9.587},  {kTypeS, 1768, 18.693}, {kTypeN, -200, -3.990}, {kTypeN, 100, 2.774},
    {kTypeN, 500, 16.748},  {kTypeN, 1000, 36.256}, {kTypeN, 1300, 47.513},
};

// Per type: the temperatures the forward set covers (those of a reference junction), the lowest
// temperature the inverse segments cover, and how far the inverse may stray from the reference function
// (single precision limits the top segment of types R and S).
struct Span {
  float forwardLow, forwardHigh, inverseLow, inverseTolerance;
};
constexpr Span kSpans[kTcTypes] = {
    {-200, 400, -200, 0.07f}, {-200, 600, -200, 0.07f}, {-60, 200, -200, 0.07f}, {-100, 400, -210, 0.07f},
    {0, 400, 250, 0.07f},     {-50, 400, -50, 0.18f},   {-50, 400, -50, 0.18f},  {-200, 600, -200, 0.07f},
};
constexpr float kForwardTolerance = 0.02f;  // degrees
constexpr float kTableRounding = 0.0005f;   // mV: the tables give whole microvolts

// Both conversions meet the tables, each within its accuracy plus what the tables' rounding to 1 uV
// amounts to at the point's slope.
TEST(ThermocoupleTablesTest, ReferencePointsBothWays) {
  for (const Point& p : kPoints) {
    const Span& s = kSpans[p.type];
    float degreesPerMillivolt = (TcMillivoltsToTemp(p.type, p.millivolts + 0.005f) -
                                 TcMillivoltsToTemp(p.type, p.millivolts - 0.005f)) / 0.01f;
    if (p.degrees >= s.inverseLow) {
      EXPECT_NEAR(TcMillivoltsToTemp(p.type, p.millivolts), p.degrees,
                  s.inverseTolerance + kTableRounding * degreesPerMillivolt)
          << kNames[p.type] << " " << p.millivolts << " mV";
    }
    if (p.degrees >= s.forwardLow && p.degrees <= s.forwardHigh) {
      float millivoltsPerDegree =
          TcTempToMillivolts(p.type, p.degrees + 0.5f) - TcTempToMillivolts(p.type, p.degrees - 0.5f);
      EXPECT_NEAR(TcTempToMillivolts(p.type, p.degrees), p.millivolts,
                  kForwardTolerance * millivoltsPerDegree + kTableRounding)
          << kNames[p.type] << " " << p.degrees << " C";
    }
  }
}

// The step of `convert` at `center`: the lines through 100 samples on either side, in the outer three
// quarters of [center - half, center + half], compared at the center. The lines average out the rounding
// of single precision; the join of two ranges, within a quarter of `half` of the center, shows as a step.
template <typename Convert>
float StepAt(Convert convert, float center, float half) {
  const int kSamples = 100;
  auto lineAtCenter = [&](float side) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < kSamples; ++i) {
      double d = side * half * (0.25 + 0.75 * i / (kSamples - 1));
      double y = convert(center + static_cast<float>(d));
      sx += d, sy += y, sxx += d * d, sxy += d * y;
    }
    double slope = (kSamples * sxy - sx * sy) / (kSamples * sxx - sx * sx);
    return (sy - slope * sx) / kSamples;
  };
  return static_cast<float>(std::fabs(lineAtCenter(1.0f) - lineAtCenter(-1.0f)));
}

// Where two ranges meet, the conversion goes on without a step (within 0.01 C), in both directions.
TEST(ThermocoupleTablesTest, RangesMeetWithoutAStep) {
  // The inverse segments' joins, at the reference voltage of the temperature where they meet.
  constexpr Point kJoins[] = {
      {kTypeT, -100, -3.379}, {kTypeT, 0, 0},          {kTypeT, 200, 9.288},   {kTypeE, -100, -5.237},
      {kTypeE, 0, 0},         {kTypeE, 300, 21.036},   {kTypeK, -50, -1.889},  {kTypeK, 200, 8.138},
      {kTypeK, 500, 20.644},  {kTypeJ, -40, -1.961},   {kTypeJ, 600, 33.102},  {kTypeB, 500, 1.242},
      {kTypeB, 800, 3.154},   {kTypeB, 1200, 6.786},   {kTypeR, 150, 1.041},   {kTypeR, 600, 5.583},
      {kTypeR, 1150, 12.535}, {kTypeS, 150, 1.029},    {kTypeS, 600, 5.239},   {kTypeS, 1150, 11.351},
      {kTypeN, -100, -2.407}, {kTypeN, 0, 0},          {kTypeN, 300, 9.341},   {kTypeN, 700, 24.527},
  };
  for (const Point& j : kJoins) {
    auto inverse = [&](float mv) { return TcMillivoltsToTemp(j.type, mv); };
    EXPECT_LT(StepAt(inverse, j.millivolts, 0.004f), 0.01f) << kNames[j.type] << " " << j.degrees << " C";
  }
  // The forward sets of types T, E and N split at 0 C; a step in mV is counted in degrees.
  for (int32_t type : {kTypeT, kTypeE, kTypeN}) {
    auto forward = [&](float degrees) { return TcTempToMillivolts(type, degrees); };
    float millivoltsPerDegree = forward(0.5f) - forward(-0.5f);
    EXPECT_LT(StepAt(forward, 0.0f, 0.1f) / millivoltsPerDegree, 0.01f) << kNames[type];
  }
}

// A temperature converted to a voltage and back, over the forward sets' spans (where the inverse covers
// them): the two conversions agree within 0.07 C.
TEST(ThermocoupleTablesTest, TemperaturesComeBackFromTheirVoltages) {
  for (int32_t type = 0; type < kTcTypes; ++type) {
    const Span& s = kSpans[type];
    float worst = 0, at = 0;
    for (float d = std::max(s.forwardLow, s.inverseLow); d <= s.forwardHigh; d += 0.25f) {
      float miss = std::fabs(TcMillivoltsToTemp(type, TcTempToMillivolts(type, d)) - d);
      if (miss > worst) worst = miss, at = d;
    }
    EXPECT_LT(worst, 0.07f) << kNames[type] << " at " << at << " C";
  }
}

TEST(ThermocoupleTablesTest, TypesOutsideTheTablesGiveNoNumber) {
  for (int32_t type : {-1, 8, 1000}) {
    EXPECT_TRUE(std::isnan(TcTempToMillivolts(type, 25.0f)));
    EXPECT_TRUE(std::isnan(TcMillivoltsToTemp(type, 1.0f)));
  }
}

}  // namespace
