#include "tables/covariance_median.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

using CovarianceMedianTest = StatisticsTest;

TEST_F(CovarianceMedianTest, CovariancesRowByRowOfTheUpperTriangle) {
  EXPECT_EQ(CovariancePairIndex(0, 0, 3), 0);
  EXPECT_EQ(CovariancePairIndex(1, 1, 3), 3);
  EXPECT_EQ(CovariancePairIndex(2, 2, 3), 5);
  Compile("Dim A(3)", "Covariance (3,A(1),IEEE4,False,6)");
  ExpectFields({{"A_Cov", kTypeFloat, 6, 6, 1, 1, 1, 24, 0, "", "Cov"}});
  // Values 1 and 2 are the same series, value 3 runs the other way.
  float* a = Var("A");
  for (float x : {1.0f, 2.0f, 3.0f}) {
    a[0] = a[1] = x;
    a[2] = 4.0f - x;
    Call(Record(0), x == 3.0f);
  }
  EXPECT_EQ(Advanced(), 24u);
  const float v = 2.0f / 3.0f;
  float expected[] = {v, v, -v, v, -v, v};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(Out(k), expected[k], 1e-6f) << k;
}

TEST_F(CovarianceMedianTest, PerValueDisableCountsEachPairOnItsOwn) {
  Compile("Dim A(2), D(2) As Long", "Covariance (2,A(1),IEEE4,D(),3)");
  float* a = Var("A");
  auto* d = Var<int32_t>("D");
  struct Sample {
    float x1, x2;
    int32_t d2;
  } samples[] = {{1, 10, 0}, {3, 20, 1}, {5, 30, 0}};
  for (const Sample& s : samples) {
    a[0] = s.x1;
    a[1] = s.x2;
    d[0] = 0;
    d[1] = s.d2;
    Call(Record(0), s.x1 == 5.0f);
  }
  // Value 1: 1, 3, 5 from reference 1: sums 6 and 20 over 3, 20/3 - 36/9 = 8/3. Value 2: 10 and 30 from
  // reference 10: sums 20 and 400 over 2, 200 - 100 = 100. The pair counts the two calls that had both:
  // cross sum 0 x 0 + 4 x 20 = 80 over 2, less the product of the value sums 6 x 20 over 2 x 2: 40 - 30.
  EXPECT_NEAR(Out(0), 8.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(Out(1), 10.0f, 1e-5f);
  EXPECT_NEAR(Out(2), 100.0f, 1e-4f);
}

TEST_F(CovarianceMedianTest, MedianOfTheLastSamples) {
  Compile("Dim T, L As Long, Dis As Long",
          "Median (1,T,5,IEEE4,Dis)\r\nMedian (1,L,5,IEEE4,Dis)\r\nMedian (1,L,5,Long,Dis)");
  struct Case {
    std::vector<float> samples;
    float median;
  } cases[] = {
      {{5, 1, 4, 2, 3}, 3.0f},
      {{4, 1, 3, 2}, 2.5f},
      {{100, 100, 5, 1, 4, 2, 3}, 3.0f},  // only the last five count
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.samples.size(); ++i) {
      *Var("T") = c.samples[i];
      *Var<int32_t>("L") = static_cast<int32_t>(c.samples[i]);
      bool last = i + 1 == c.samples.size();
      for (int m = 0; m < 3; ++m) {
        Call(Record(m), last);
        if (!last) continue;
        // The LONG output of an even count takes the integer mean.
        if (m < 2)
          EXPECT_EQ(Out(0), c.median) << m;
        else
          EXPECT_EQ(Out<int32_t>(0), static_cast<int32_t>(c.median));
      }
    }
  }
  // A NaN among the samples, and no samples at all.
  *Var<int32_t>("Dis") = 0;
  *Var("T") = NAN;
  Call(Record(0));
  *Var("T") = 1.0f;
  Call(Record(0), true);
  EXPECT_EQ(OutBits(0), kNanBits);
  *Var<int32_t>("Dis") = 1;
  Call(Record(0), true);
  EXPECT_EQ(OutBits(0), kNanBits);
  Call(Record(2), true);
  EXPECT_EQ(Out<int32_t>(0), INT32_MIN);
}

// Counts below 1 and a source shorter than the values read are not refused: the run time reads NaN for
// what the source does not hold and keeps no sample for a SampleCount of 0. Sample's reps keep their check.
TEST_F(CovarianceMedianTest, CountsBelowOneAndShortSourcesCompile) {
  EXPECT_EQ(CompileProgram("Dim A(3)\r\nDataTable (T,1,10)\r\n"
                           "Covariance (4,A(1),IEEE4,False,3)\r\nCovariance (0,A(1),IEEE4,False,3)\r\n"
                           "Covariance (2,A(1),IEEE4,False,0)\r\nMedian (1,A(1),0,IEEE4,False)\r\n"
                           "Sample (0,A(1),IEEE4)\r\nEndTable\r\nBeginProg\r\nEndProg\r\n"),
            "line 4: Number of covariances 3 too large for number of source 0.\r\n"
            "line 7: Illegal Reps 0\r\n");
}

}  // namespace
