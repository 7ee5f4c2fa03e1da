#include "tables/extremes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/clock.h"
#include "statistics_test_support.h"

using namespace output_test;

namespace {

using ExtremesTest = StatisticsTest;

TEST_F(ExtremesTest, MaximumKeepsTheLargestSampleAndTheTimeItWasSeen) {
  Compile("Dim T", "Maximum (1,T,IEEE4,False,True)");
  LoggerAddr r = Record(0);
  auto* now = const_cast<LoggerSeconds*>(CurrentScanTimestamp());
  uint32_t seconds = 100;
  for (float t : {3.0f, 7.0f, 5.0f}) {
    *now = {seconds, seconds / 100};
    *Var("T") = t;
    Call(r, t == 5.0f);
    seconds += 100;
  }
  EXPECT_EQ(Advanced(), 12u);
  EXPECT_EQ(Out(0), 7.0f);
  EXPECT_EQ(OutBits(1), 200u);
  EXPECT_EQ(OutBits(2), 2u * 100000u);  // 100-microsecond ticks as nanoseconds
  // The next interval starts from its own first sample.
  *Var("T") = 1.0f;
  Call(r, true);
  EXPECT_EQ(Out(0), 1.0f);
  *now = {0, 0};
}

TEST_F(ExtremesTest, NanSampleAndDisabledIntegerIntervals) {
  Compile("Dim T, L As Long, Dis As Long", "Minimum (1,T,IEEE4,False,False)\r\nMaximum (1,L,Long,Dis,True)");
  for (float t : {4.0f, NAN, 2.0f}) {
    *Var("T") = t;
    Call(Record(0), t == 2.0f);
  }
  EXPECT_TRUE(std::isnan(Out(0)));

  *Var<int32_t>("Dis") = 1;
  *Var<int32_t>("L") = 9;
  Call(Record(1));
  Call(Record(1), true);
  EXPECT_EQ(Out<int32_t>(0), INT32_MIN);
  EXPECT_EQ(OutBits(1), kNanBits);
  EXPECT_EQ(OutBits(2), kNanBits);
  // 12345 enables like 0.
  *Var<int32_t>("Dis") = 12345;
  Call(Record(1), true);
  EXPECT_EQ(Out<int32_t>(0), 9);
}

TEST_F(ExtremesTest, SampleMaxMinTakesItsSourceWhenTheMaximumRises) {
  Compile("Dim T, L As Long", "Maximum (1,T,IEEE4,False,False)\r\nSampleMaxMin (1,L,Long,False)");
  int32_t samples[][2] = {{1, 10}, {5, 20}, {3, 30}};
  for (auto& s : samples) {
    *Var("T") = static_cast<float>(s[0]);
    *Var<int32_t>("L") = s[1];
    Call(Record(0), s[1] == 30);
    Call(Record(1), s[1] == 30);
  }
  EXPECT_EQ(Out<int32_t>(0), 20);
  // The first call after an output restarts the maximum, whatever the sample: a new extreme.
  *Var("T") = -1.0f;
  *Var<int32_t>("L") = 40;
  Call(Record(0), true);
  Call(Record(1), true);
  EXPECT_EQ(Out<int32_t>(0), 40);
}

}  // namespace
