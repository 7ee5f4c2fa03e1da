#include "tables/extremes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/clock.h"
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

TEST_F(ExtremesTest, PerRepDisableAndTheMinus12345Restart) {
  Compile("Dim T(2), D(2) As Long", "Maximum (2,T(1),IEEE4,D(),False)");
  auto call = [&](float t1, float t2, int32_t d1, int32_t d2, bool output) {
    Var("T")[0] = t1;
    Var("T")[1] = t2;
    Var<int32_t>("D")[0] = d1;
    Var<int32_t>("D")[1] = d2;
    Call(Record(0), output);
  };
  // Rep 2 is disabled by its own element: it never samples, and its maximum stays missing.
  call(3, 8, 0, 1, false);
  call(5, 9, 0, 1, true);
  EXPECT_EQ(Out(0), 5.0f);
  EXPECT_EQ(OutBits(1), kNanBits);
  // On the first call of the next interval -12345 keeps rep 1's maximum of the last interval; any other
  // disabling value restarts rep 2 as missing.
  call(1, 2, -12345, 7, true);
  EXPECT_EQ(Out(0), 5.0f);
  EXPECT_EQ(OutBits(1), kNanBits);
  // Enabled again, each rep starts from its own first sample.
  call(4, 6, 0, 0, true);
  EXPECT_EQ(Out(0), 4.0f);
  EXPECT_EQ(Out(1), 6.0f);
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

TEST_F(ExtremesTest, WholeStructureRecords) {
  const std::string kPt =
      "StructureType Pt\r\n  X As Float\r\n  Y As Long\r\nEndStructureType\r\nDim P As Pt";
  EXPECT_EQ(CompileProgram(kPt + "\r\nDataTable (T,1,10)\r\nMaximum (1,P,IEEE4,False,True)\r\nEndTable\r\n"
                                 "BeginProg\r\nEndProg\r\n"),
            "line 8: Structure Source not supported with time option\r\n");
  // Each result goes into its own field's type: the mean of the LONG member as a LONG.
  Compile(kPt,
          "Average (1,P,IEEE4,False)\r\nMinimum (1,P,IEEE4,False,False)\r\nSampleMaxMin (1,P,IEEE4,False)");
  ASSERT_EQ(Table()->recordBytes, 24);
  // The records read the structure's values from a record of their own here.
  auto* p = static_cast<uint8_t*>(MemAlloc(8));
  for (int m = 0; m < 3; ++m) HostPtr<ProcessRecord>(Record(m))->common.source = AddrOf(p);
  float xs[] = {1.0f, 3.0f};
  int32_t ys[] = {20, 10};
  for (int i = 0; i < 2; ++i) {
    StoreAt<float>(p, xs[i]);
    StoreAt<int32_t>(p + 4, ys[i]);
    for (int m = 0; m < 3; ++m) {
      Call(Record(m), i == 1);
      if (i == 0) continue;
      EXPECT_EQ(Advanced(), 8u) << m;
      float x[] = {2.0f, 1.0f, 3.0f};
      int32_t y[] = {15, 10, 10};  // Y fell on the second call: a new extreme
      EXPECT_EQ(Out(0), x[m]) << m;
      EXPECT_EQ(Out<int32_t>(1), y[m]) << m;
    }
  }
}

}  // namespace
