#include "tables/rainflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statistics_test_support.h"

using namespace output_test;

namespace {

class RainFlowTest : public StatisticsTest {
 protected:
  // Feeds the samples to the record; the last call outputs when asked.
  void Feed(int record, const char* variable, const std::vector<float>& samples, bool output) {
    for (size_t i = 0; i < samples.size(); ++i) {
      *Var(variable) = samples[i];
      Call(Record(record), output && i + 1 == samples.size());
    }
  }
  static RainFlowRecord* RainFlowAt(int n) { return HostPtr<RainFlowRecord>(Record(n)); }
  static LevelCrossingRecord* CrossingAt(int n) { return HostPtr<LevelCrossingRecord>(Record(n)); }
};

TEST_F(RainFlowTest, FieldsAndProcessTexts) {
  Compile("Dim T, A(2), L(3)",
          "RainFlow (T,IEEE4,False,2,10,0,10,0.5,0)\r\nLevelCrossing (A(1),FP2,False,3,2,L(1),A(1),0.5,100)");
  ExpectFields({
      {"T_RFH", kTypeFloat, 20, 2, 10, 1, 1, 80, 0, "", "RFH,2,10,0.0000e+00,1.0000e+01,5.0000e-01"},
      {"A_LCr", kTypeFp2, 6, 3, 2, 1, 1, 12, 80, "", "LCr,3,2"},
  });
}

TEST_F(RainFlowTest, SmallMovementsOnlyStartTheSearch) {
  Compile("Dim T", "RainFlow (T,IEEE4,False,1,10,0,10,0.5,10)");
  Feed(0, "T", {0, 0.3f, 0.1f, 2, 0}, false);
  const RainFlowRecord* r = RainFlowAt(0);
  // 2 is the first turning point, confirmed by 0; the start value is none.
  ASSERT_EQ(r->stackTop - r->stackBase, 4u);
  EXPECT_EQ(*HostPtr<float>(r->stackBase), 2.0f);
  EXPECT_EQ(r->extreme, 0.0f);
  EXPECT_EQ(r->falling, 0);
  EXPECT_EQ(r->firstDirection, 1);
}

TEST_F(RainFlowTest, WithMinRangeZeroARisingRunOnlyRaisesThePeak) {
  Compile("Dim T", "RainFlow (T,IEEE4,False,1,10,0,10,0,10)");
  Feed(0, "T", {0, 1, 2, 3, 2, 1, 0}, false);
  const RainFlowRecord* r = RainFlowAt(0);
  // 1 starts the search rising; 2 and 3 raise the peak candidate; 2 confirms the peak 3, and 1 and 0
  // lower the valley candidate. Only 3 is on the stack.
  ASSERT_EQ(r->stackTop - r->stackBase, 4u);
  EXPECT_EQ(*HostPtr<float>(r->stackBase), 3.0f);
  EXPECT_EQ(r->extreme, 0.0f);
  EXPECT_EQ(r->falling, 0);
  EXPECT_EQ(r->firstDirection, 1);
}

TEST_F(RainFlowTest, FullRangeCyclesByTheUnitsDigit) {
  Compile("Dim T", "RainFlow (T,IEEE4,False,1,10,0,10,0.5,10)\r\nRainFlow (T,IEEE4,False,1,10,0,10,0.5,11)");
  const std::vector<float> signal = {0, 10, 0, 10, 0, 10, 0, 10, 0, 10};
  for (int m = 0; m < 2; ++m) {
    Feed(m, "T", signal, true);
    EXPECT_EQ(Advanced(), 40u);
    // Three full cycles of range 10, the bin count: into the last amplitude bin, or dropped.
    for (int b = 0; b < 10; ++b) EXPECT_EQ(Out(b), m == 0 && b == 9 ? 3.0f : 0.0f) << m << " " << b;
    EXPECT_EQ(RainFlowAt(m)->stackTop, 0u);  // the next interval starts afresh
  }
}

TEST_F(RainFlowTest, MeanBinsFractionsAndTheResidue) {
  // Mean bins of 5 over 0..10; the residue's cycles are counted when the table outputs.
  Compile("Dim T", "RainFlow (T,IEEE4,False,2,5,0,10,0.5,0)");
  Feed(0, "T", {0, 8, 2, 6, 4, 10, 0}, true);
  // Reversals 8, 2, 6, 4, 10 (0 is still the candidate): 6-4 is a full cycle (mean 5, mean bin 1; range
  // 2 x 0.5 = 1); 10 then replaces 6 above 2, and 2-10, larger than 8-2, makes 2 a residue point. The
  // residue 8, 2 walked again behind 10 closes no further cycle, so the one cycle is the whole total.
  float expected[10] = {};
  expected[1 * 5 + 1] = 1;
  for (int b = 0; b < 10; ++b) EXPECT_FLOAT_EQ(Out(b), expected[b]) << b;
}

TEST_F(RainFlowTest, RestartCodeClearsCountsAndStack) {
  Compile("Dim T, D", "RainFlow (T,IEEE4,D,1,10,0,10,0.5,110)");
  Feed(0, "T", {0, 10, 0, 10, 0, 10}, true);
  EXPECT_EQ(Out(9), 1.0f);
  RainFlowRecord* r = RainFlowAt(0);
  EXPECT_NE(r->stackTop, 0u);  // cumulative: the stack goes on from its last residue point
  *Var("D") = -12345;
  Call(Record(0));
  EXPECT_EQ(r->stackTop, 0u);
  EXPECT_EQ(r->cycles, 0.0f);
  *Var("D") = 0;
  Call(Record(0), true);
  EXPECT_EQ(Out(9), 0.0f);
}

TEST_F(RainFlowTest, StackNeverOutgrowsItsWork) {
  // A swing that grows forever adds a residue point on every reversal.
  Compile("Dim T", "RainFlow (T,IEEE4,False,1,2,0,1000,0.5,10)");
  float x = 1;
  const RainFlowRecord* r = RainFlowAt(0);
  for (int i = 0; i < 200; ++i, x = -x * 1.5f) {
    *Var("T") = x;
    Call(Record(0));
    ASSERT_LE(r->stackTop - r->stackBase, 4u * static_cast<uint32_t>(RainFlowStackCapacity(2))) << i;
  }
  Call(Record(0), true);
  EXPECT_EQ(Advanced(), 8u);
}

TEST_F(RainFlowTest, LevelCrossingsRisingAndFalling) {
  // Direction rising (hundreds digit 1), counts (units digit 1).
  struct Case {
    std::vector<float> samples;
    float hysteresis;
    std::vector<float> counts;
  } cases[] = {
      {{0, 3.5f}, 0.5f, {1, 1, 1}},
      {{3.5f, 0}, 0.5f, {0, 0, 0}},
      {{0, 3.5f}, 0, {0, 0, 0}},  // without hysteresis the rise turns to falling at once
      {{0, 1.5f, 0, 3.5f}, 0.5f, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    Compile("Dim X, L(3), H", "LevelCrossing (X,IEEE4,False,3,1,L(1),0,H,101)");
    float* levels = Var("L");
    levels[0] = 1;
    levels[1] = 2;
    levels[2] = 3;
    *Var("H") = c.hysteresis;
    Feed(0, "X", c.samples, true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Out(k), c.counts[k]) << c.samples.size() << " " << k;
  }
}

TEST_F(RainFlowTest, LevelCrossingsBySignAndSecondBin) {
  // Hundreds digit 2: falling crossings of the negative levels and rising ones of the others.
  Compile("Dim X, L(3), B(2)",
          "LevelCrossing (X,IEEE4,False,3,1,L(1),0,0.5,201)\r\n"
          "LevelCrossing (B(1),IEEE4,False,1,2,L(3),L(1),0.5,0)");
  float* l = Var("L");
  l[0] = -2.5f;
  l[1] = -1.5f;
  l[2] = 1;
  Feed(0, "X", {0, -2}, false);
  EXPECT_EQ(CrossingAt(0)->crossings, 1.0f);
  Feed(0, "X", {2}, true);
  const float counts[3] = {0, 1, 1};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Out(k), counts[k]) << k;
  // The second value -2 lies between the SecondLimits -2.5 and -1.5: column 1. The fall from 2 to 0
  // crosses the level 1 (direction falling, fractions of the total).
  float* b = Var("B");
  for (float x : {2.0f, 0.0f}) {
    b[0] = x;
    b[1] = -2;
    Call(Record(1), x == 0.0f);
  }
  EXPECT_EQ(Out(0), 0.0f);
  EXPECT_EQ(Out(1), 1.0f);
}

// Bin counts below 1 are not refused; they size no bins, so the table is left with no output field.
TEST_F(RainFlowTest, BinCountsBelowOneSizeNoBins) {
  std::string messages = CompileProgram(
      "Dim T\r\nDataTable (Test,1,100)\r\nRainFlow (T,IEEE4,False,0,-2,0,10,0.5,0)\r\nEndTable\r\n"
      "BeginProg\r\nEndProg\r\n");
  EXPECT_EQ(messages,
            "line 4: Table Test declared with no output fields.\r\n");
}

}  // namespace
