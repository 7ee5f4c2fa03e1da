/*
 * Tests the averaging family of table statements through compiled records. Each record is called
 * once per sample, then with the output flag set, after which Out reads the written value and
 * Advanced the bytes it took. A disable variable turns samples off for the whole statement or per
 * repetition, and a double source is checked to keep double precision.
 */
#include "tables/averages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

using AveragesTest = StatisticsTest;

// Samples 1, 2 and 3 give mean 2 and total 6, with deviations -1, 0 and 1. Variance and fourth
// moment are both 2/3, the third moment is 0, and the standard deviation is sqrt(2/3).
TEST_F(AveragesTest, StatisticsOfOneIntervalThenOfAnEmptyOne) {
  Compile("Dim T, Dis As Long",
          "Average (1,T,IEEE4,Dis)\r\nTotalize (1,T,IEEE4,Dis)\r\nStdDev (1,T,IEEE4,Dis)\r\n"
          "Moment (1,T,2,IEEE4,Dis)\r\nMoment (1,T,3,IEEE4,Dis)\r\nMoment (1,T,4,IEEE4,Dis)");
  struct Expected {
    float value;
    float empty;  // after an interval whose every sample was disabled
  } expected[] = {
      {2.0f, NAN},        {6.0f, 0.0f}, {std::sqrt(2.0f / 3.0f), NAN},
      {2.0f / 3.0f, NAN}, {0.0f, NAN},  {2.0f / 3.0f, NAN},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    LoggerAddr r = Record(i);
    // All six statements compile to the one family executor.
    ASSERT_EQ(HostPtr<AverageRecord>(r)->head.executor, kExecutorAverageFamily);
    *Var<int32_t>("Dis") = 0;
    for (float t : {1.0f, 2.0f}) {
      *Var("T") = t;
      Call(r);
    }
    *Var("T") = 3.0f;
    Call(r, true);
    EXPECT_EQ(Advanced(), 4u);
    EXPECT_NEAR(Out(0), expected[i].value, 1e-6f);
    *Var<int32_t>("Dis") = -1;
    // With Dis at -1 every sample of this interval is disabled: Totalize outputs 0 and the others
    // output NaN.
    Call(r, true);
    if (std::isnan(expected[i].empty))
      EXPECT_TRUE(std::isnan(Out(0)));
    else
      EXPECT_EQ(Out(0), expected[i].empty);
  }
}

TEST_F(AveragesTest, PerRepDisableVarCountsEachRepOnItsOwn) {
  Compile("Dim A(3), Dis(3) As Long", "Average (3,A(),IEEE4,Dis())");
  LoggerAddr r = Record(0);
  float* a = Var("A");
  int32_t* dis = Var<int32_t>("Dis");
  struct Step {
    float a[3];
    int32_t dis[3];
  } calls[] = {{{1, 10, 100}, {0, 0, 0}}, {{3, 30, 300}, {0, 1, 0}}, {{5, 50, 500}, {1, 1, 0}}};
  // Rep 0 keeps 1 and 3 (mean 2), rep 1 keeps only 10, and rep 2 keeps all three (mean 300), since
  // a nonzero entry disables only its own rep.
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      a[i] = calls[k].a[i];
      dis[i] = calls[k].dis[i];
    }
    Call(r, k == 2);
  }
  EXPECT_EQ(Out(0), 2.0f);
  EXPECT_EQ(Out(1), 10.0f);
  EXPECT_EQ(Out(2), 300.0f);
}

TEST_F(AveragesTest, DoubleSourceKeepsDoublePrecision) {
  Compile("Dim D As Double", "Average (1,D,IEEE8,False)\r\nStdDev (1,D,IEEE8,False)");
  for (double d : {0.1, 0.2}) {
    StoreAt<double>(Var<uint8_t>("D"), d);
    Call(Record(0), d == 0.2);
  }
  EXPECT_EQ(Advanced(), 8u);
  EXPECT_EQ(Out<double>(0), (0.1 + 0.2) / 2);
  for (double d : {1.0, 1.0 + 1e-12}) {
    StoreAt<double>(Var<uint8_t>("D"), d);
    // Output comes on the second value, and the population deviation of 1 and 1 + 1e-12 is
    // 0.5e-12.
    Call(Record(1), d != 1.0);
  }
  // Single precision would see no deviation at all.
  EXPECT_NEAR(Out<double>(0), 0.5e-12, 1e-16);
}

}  // namespace
