#include "tables/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

using HistogramTest = StatisticsTest;

TEST(HistogramBinTest, BinsStayWithinTheirRange) {
  struct Case {
    float x, low, high;
    int32_t count, bin;
  } cases[] = {
      {0, 0, 100, 10, 0},       {99.99f, 0, 100, 10, 9},   {100, 0, 100, 10, 10}, {-5, 0, 100, 10, -1},
      {50, 0, 100, 10, 5},      {5, 5, 5, 4, 4},           // no width: at or above the upper limit
      {0, 0, 1e-45f, 4, 0},     // an infinite scale at the lower limit
      {7, 10, 0, 4, 4},         // upper limit below the lower one
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistogramBin(c.x, c.low, c.high, c.count), c.bin) << c.x << " " << c.low << " " << c.high;
  EXPECT_EQ(HistogramBin(std::numeric_limits<float>::quiet_NaN(), 0, 100, 10), -2);
}

TEST_F(HistogramTest, FieldsAndProcessTexts) {
  Compile("Dim T, W, A(2)",
          "Histogram (T,IEEE4,False,10,0,1,0,100)\r\nHistogram (A(1),FP2,False,3,110,W,-1.5,2)\r\n"
          "Histogram4D (A(1),IEEE4,False,2,3,0,0,0,1,0,10,0,10,0,0,0,0)");
  ExpectFields({
      {"T_Hst", kTypeFloat, 10, 10, 1, 1, 1, 40, 0, "", "Hst,10,1.0000e+00,0.0000e+00,1.0000e+02"},
      {"A_Hst", kTypeFp2, 3, 3, 1, 1, 1, 6, 40, "", "Hst,3,NaN,-1.5000e+00,2.0000e+00"},
      {"A_H4D", kTypeFloat, 6, 2, 3, 1, 1, 24, 46, "", "H4D,2,3,0,0,1,0,10,0,10,0,0,0,0"},
  });
}

TEST_F(HistogramTest, CountsOutsideTheLimitsByTheUnitsDigit) {
  // Form 10 outputs the sums, form 11 drops values outside the limits (they still count as samples).
  Compile("Dim T", "Histogram (T,IEEE4,False,10,10,1,0,100)\r\nHistogram (T,IEEE4,False,10,11,1,0,100)");
  const std::vector<float> samples = {100, 99.99f, 0, -5, 50, std::numeric_limits<float>::quiet_NaN()};
  for (int m = 0; m < 2; ++m) {
    for (size_t i = 0; i < samples.size(); ++i) {
      *Var("T") = samples[i];
      Call(Record(m), i + 1 == samples.size());
    }
    EXPECT_EQ(Advanced(), 40u);
    float nearest[10] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 2};
    float dropped[10] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int b = 0; b < 10; ++b) EXPECT_EQ(Out(b), m == 0 ? nearest[b] : dropped[b]) << m << " " << b;
  }
}

TEST_F(HistogramTest, FrequenciesWeightsAndEmptyIntervals) {
  Compile("Dim T, W, D", "Histogram (T,IEEE4,D,4,0,W,0,4)\r\nHistogram (T,IEEE4,D,4,10,W,0,4)");
  *Var("W") = 2;
  const float samples[] = {0.5f, 1.5f, 1.5f, 3.5f};
  // Each bin's weight sum over the samples: a weight of 1 would give fractions that add up to 1.
  const float frequencies[4] = {0.5f, 1, 0, 0.5f};
  const float sums[4] = {2, 4, 0, 2};
  for (int m = 0; m < 2; ++m) {
    for (int i = 0; i < 4; ++i) {
      *Var("T") = samples[i];
      Call(Record(m), i == 3);  // the call that outputs takes its sample first
    }
    for (int b = 0; b < 4; ++b) EXPECT_EQ(Out(b), m == 0 ? frequencies[b] : sums[b]) << m << " " << b;
  }
  // The bins restarted after the output: an interval without samples outputs zeros in both forms.
  *Var("D") = 1;
  for (int m = 0; m < 2; ++m) {
    Call(Record(m), true);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(Out(b), 0.0f) << m << " " << b;
  }
}

TEST_F(HistogramTest, CumulativeUntilTheDisableVarRestartsIt) {
  Compile("Dim T, D", "Histogram (T,IEEE4,D,2,110,1,0,2)");
  *Var("T") = 0.5f;
  Call(Record(0), true);
  *Var("T") = 1.5f;
  Call(Record(0), true);
  EXPECT_EQ(Out(0), 1.0f);
  EXPECT_EQ(Out(1), 1.0f);
  // -12345 on a call without output clears the bins (and takes no sample).
  *Var("D") = -12345;
  Call(Record(0));
  *Var("D") = 0;
  Call(Record(0), true);
  EXPECT_EQ(Out(0), 0.0f);
  EXPECT_EQ(Out(1), 1.0f);
  // 12345 samples, and at an output restarts after storing.
  *Var("D") = 12345;
  Call(Record(0), true);
  EXPECT_EQ(Out(1), 2.0f);
  *Var("D") = 0;
  Call(Record(0), true);
  EXPECT_EQ(Out(1), 1.0f);
  // Any other DisableVar value takes no sample.
  *Var("D") = 1;
  Call(Record(0), true);
  EXPECT_EQ(Out(1), 1.0f);
}

TEST_F(HistogramTest, FourDimensionalBinIndex) {
  Compile("Dim A(2)",
          "Histogram4D (A(1),IEEE4,False,2,3,0,0,10,1,0,2,0,3,0,0,0,0)\r\n"
          "Histogram4D (A(1),IEEE4,False,2,3,0,0,11,1,0,2,0,3,0,0,0,0)");
  float* a = Var("A");
  const std::vector<std::pair<float, float>> samples = {{0.5f, 0.5f}, {1.5f, 2.5f}, {1.5f, 9}, {-1, 1.5f}};
  for (int m = 0; m < 2; ++m) {
    for (size_t i = 0; i < samples.size(); ++i) {
      a[0] = samples[i].first;
      a[1] = samples[i].second;
      Call(Record(m), i + 1 == samples.size());
    }
    EXPECT_EQ(Advanced(), 24u);
    // Bin index b1 x 3 + b2; with units digit 1 the samples outside a limit are dropped.
    float nearest[6] = {1, 1, 0, 0, 0, 2};
    float dropped[6] = {1, 0, 0, 0, 0, 1};
    for (int b = 0; b < 6; ++b) EXPECT_EQ(Out(b), m == 0 ? nearest[b] : dropped[b]) << m << " " << b;
  }
}

// Bin counts below 1 and a source shorter than the dimensions are not refused (the run time reads NaN for a
// value the source does not hold, and a NaN has no bin).
TEST_F(HistogramTest, CountsBelowOneAndShortSourcesCompile) {
  std::string messages = CompileProgram(
      "Dim T, A(2)\r\nDataTable (Test,1,100)\r\nHistogram (T,IEEE4,False,0,0,1,0,100)\r\n"
      "Histogram4D (T,IEEE4,False,2,-1,0,0,0,1,0,1,0,1,0,0,0,0)\r\n"
      "Histogram4D (A(2),IEEE4,False,2,2,0,0,0,1,0,1,0,1,0,0,0,0)\r\nEndTable\r\nBeginProg\r\nEndProg\r\n");
  EXPECT_EQ(messages, "");
}

}  // namespace
