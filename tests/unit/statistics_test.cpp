// The spatial statistics, SortSpa and the running statistics: their results over NaN, LONG and FLOAT
// values, the sorts, the windows, and the compile errors.
#include <cmath>

#include "base/numeric.h"
#include "program/running_statistics.h"
#include "program/spatial_statistics.h"
#include "program_run_fixture.h"

namespace {

class SpatialTest : public ProgramRunTest {};

// NaN never compares equal to itself, so NaN results are checked through their bits against
// kNanBits.
const float kNan = BitsToFloat(kNanBits);

TEST_F(SpatialTest, FloatStatisticsSkipNanValues) {
  ASSERT_EQ(CompileBody("Dim V(8), W(4), X(4), Mx(2), Mn(2), Av, Av2, Sd, Rm",
                        "MaxSpa (Mx(1), 4, W(1))\r\nMinSpa (Mn(1), 4, X(1))\r\nAvgSpa (Av, 4, X(1))\r\n"
                        "AvgSpa (Av2, 4, W(1))\r\nStdDevSpa (Sd, 8, V(1))\r\nRMSSpa (Rm, 2, V(7))"),
            "");
  Set<float>("W", {kNan, 3, 7, 7});
  Set<float>("X", {kNan, 2, kNan, 4});
  Set<float>("V", {2, 4, 4, 4, 5, 5, 3, 4});
  // RunAll returns how many records of the executor ran, here one for each of the six statements.
  EXPECT_EQ(RunAll(kExecutorSpatialStatFloat), 6u);
  EXPECT_EQ(Get<float>("Mx", 0), 7.0f);
  // W = {NaN, 3, 7, 7}: the maximum 7 first appears at position 3. For X = {NaN, 2, NaN, 4}, the
  // minimum 2 is at position 2.
  EXPECT_EQ(Get<float>("Mx", 1), 3.0f);  // ties keep the first, 1-based
  EXPECT_EQ(Get<float>("Mn", 0), 2.0f);
  EXPECT_EQ(Get<float>("Mn", 1), 2.0f);
  // NaN values are left out of both the sum and the count: X gives (2 + 4) / 2 = 3, and W gives (3
  // + 7 + 7) / 3.
  EXPECT_EQ(Get<float>("Av", 0), 3.0f);
  EXPECT_EQ(Get<float>("Av2", 0), 17.0f / 3.0f);
  Set<float>("V", {2, 4, 4, 4, 5, 5, 7, 9});
  RunAll(kExecutorSpatialStatFloat);
  // The mean is 5, and the squared deviations sum to 32. 32 / 8 = 4, so the population deviation
  // is 2.
  EXPECT_EQ(Get<float>("Sd", 0), 2.0f);
  EXPECT_FLOAT_EQ(Get<float>("Rm", 0), std::sqrt((49.0f + 81.0f) / 2.0f));
  // A swath of only NaN values: NaN and position 1.
  Set<float>("X", {kNan, kNan, kNan, kNan});
  RunAll(kExecutorSpatialStatFloat);
  EXPECT_EQ(FloatBits(Get<float>("Mn", 0)), kNanBits);
  EXPECT_EQ(Get<float>("Mn", 1), 1.0f);
  EXPECT_EQ(FloatBits(Get<float>("Av", 0)), kNanBits);
}

TEST_F(SpatialTest, LongSourcesUseIntegerSums) {
  ASSERT_EQ(CompileBody("Dim L(4) As Long, AL As Long, AF, M(2) As Long, S As Long, N As Long",
                        "AvgSpa (AL, 2, L(1))\r\nAvgSpa (AF, 2, L(1))\r\nMinSpa (M(1), 4, L(1))\r\n"
                        "StdDevSpa (S, N, L(1))"),
            "");
  // All four records use the LONG executor, including AvgSpa into the FLOAT AF.
  EXPECT_EQ(Records(kExecutorSpatialStatLong).size(), 4u);
  Set<int32_t>("L", {1, 2, -5, -5});
  Set<int32_t>("N", {0});
  RunAll(kExecutorSpatialStatLong);
  // (1 + 2) / 2 is truncated to 1 for the LONG destination, but kept as 1.5 for the FLOAT one.
  EXPECT_EQ(Get<int32_t>("AL"), 1);
  EXPECT_EQ(Get<float>("AF"), 1.5f);
  EXPECT_EQ(Get<int32_t>("M", 0), -5);
  // L = {1, 2, -5, -5}: the minimum first appears at position 3, so the tie at position 4 is
  // ignored.
  EXPECT_EQ(Get<int32_t>("M", 1), 3);
  EXPECT_EQ(Get<int32_t>("S"), 0);  // a swath below 1 leaves the destination alone
  Set<int32_t>("N", {2});
  RunAll(kExecutorSpatialStatLong);
  EXPECT_EQ(Get<int32_t>("S"), 0);  // population deviation of {1, 2} is 0.5, truncated
}

TEST_F(SpatialTest, CovarianceOfSetsSkipsNanPairs) {
  ASSERT_EQ(CompileBody("Dim X(3), Y(6), C(2)", "CovSpa (C(1), 2, 3, X(1), Y(1))"), "");
  Set<float>("X", {1, 2, 3});
  // The two sets of three start at Y(1) and Y(4), and each is paired against X(1) to X(3).
  Set<float>("Y", {2, 4, 6, 1, kNan, 1});
  RunAll(kExecutorSpatialStatFloat);
  EXPECT_FLOAT_EQ(Get<float>("C", 0), 4.0f / 3.0f);  // (1*2+2*4+3*6)/3 - 2*4
  EXPECT_FLOAT_EQ(Get<float>("C", 1), 0.0f);         // pairs (1,1), (3,1)
}

TEST_F(SpatialTest, CompileErrors) {
  struct Case {
    const char* declarations;
    const char* statement;
    const char* messages;
  } cases[] = {
      {"Dim F(3), D As Long", "AvgSpa (D, 3, F(1))", "line 3: Dest type must be Float.\r\n"},
      {"Dim F(3), L(3) As Long", "SortSpa (L(1), 3, F(1))",
       "line 3: Source and Dest types must be the same.\r\n"},
      {"Dim F(3), G(3)", "SortSpa (G(1), 3, F(1), 4)", "line 3: Dimension must be a constant 1,2 or 3\r\n"},
      {"Dim F(3, 2), G(3, 3)", "SortSpa (G(1, 1), 3, F(1, 1), 2)", "line 3: Illegal N parameter\r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh compile state, a fresh variable table and a fresh constant
    // table, so the declarations do not clash with the previous case.
    ResetCompileState();
    ResetVariables();
    InitConstTable();
    EXPECT_EQ(CompileBody(c.declarations, c.statement), c.messages) << c.statement;
  }
}

TEST_F(SpatialTest, ALongFirstSetIsReadByItsOwnType) {
  // The first set's code converts L(1) to one FLOAT; the run steps L element by element all the same:
  // x = 1, 2, 3 against y = 2, 4, 6: sums xy 28, x 6, y 12; 28 / 3 - 6 x 12 / 9 = 4 / 3.
  ASSERT_EQ(CompileBody("Dim L(3) As Long, F(3), C = 7", "CovSpa (C, 1, 3, L(1), F(1))"), "");
  Set<int32_t>("L", {1, 2, 3});
  Set<float>("F", {2, 4, 6});
  RunAll(kExecutorSpatialStatFloat);
  // A near comparison is used because the FLOAT sums are rounded.
  EXPECT_NEAR(Get<float>("C"), 4.0f / 3.0f, 1e-6);
}

TEST_F(SpatialTest, SortSpaSortsElementsOrRowsByTheKeyColumn) {
  ASSERT_EQ(CompileBody("Dim A(5, 3), B(5, 3), F(4), G(4), L(3) As Long",
                        "SortSpa (B(1, 1), 5, A(1, 2), 2)\r\nSortSpa (G(1), 4, F(1))\r\n"
                        "SortSpa (L(1), 3, L(1))"),
            "");
  std::vector<LoggerAddr> records = Records(kExecutorSortSpa);
  ASSERT_EQ(records.size(), 3u);
  const auto* rows = HostPtr<SortSpaRecord>(records[0]);
  // Rows are 3 elements long, and the key A(1, 2) is offset 1 within its row, so the rows of A are
  // sorted by their middle value.
  EXPECT_EQ(rows->count, 5);
  EXPECT_EQ(rows->rowLength, 3);
  EXPECT_EQ(rows->keyColumn, 1);
  Set<float>("A", {1, 50, 1, 2, 40, 2, 3, 30, 3, 4, 20, 4, 5, 10, 5});
  Set<float>("F", {3, kNan, -1, 2});
  Set<int32_t>("L", {3, -2, 1});
  RunAll(kExecutorSortSpa);
  // The rows come out in ascending key order, 10 to 50, and each row moves whole.
  float sorted[15] = {5, 10, 5, 4, 20, 4, 3, 30, 3, 2, 40, 2, 1, 50, 1};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Get<float>("B", i), sorted[i]) << i;
  // F = {3, NaN, -1, 2} sorts to {NaN, -1, 2, 3}: NaN comes first.
  EXPECT_EQ(FloatBits(Get<float>("G", 0)), kNanBits);
  EXPECT_EQ(Get<float>("G", 1), -1.0f);
  EXPECT_EQ(Get<float>("G", 3), 3.0f);
  // With L as both source and destination, the sort happens in place.
  EXPECT_EQ(Get<int32_t>("L", 0), -2);
  EXPECT_EQ(Get<int32_t>("L", 2), 3);
}

class RunningTest : public ProgramRunTest {
 protected:
  // Runs the records of `executor` once per value of X(1), reading D(1) after each.
  std::vector<float> Feed(uint32_t executor, std::initializer_list<float> values) {
    std::vector<float> out;
    for (float v : values) {
      Set<float>("X", {v});
      RunAll(executor);
      out.push_back(Get<float>("D"));
    }
    return out;
  }
};

TEST_F(RunningTest, AverageAndTotalOverTheWindow) {
  ASSERT_EQ(CompileBody("Dim X(2), D(2), R As Long, C(2) As Long", "AvgRun (D(1), 2, X(1), 3, R, C(1))"), "");
  std::vector<float> avg = Feed(kExecutorRunningAvg, {1, 2, 3, 4});
  // The window holds 3 values: 1, then (1 + 2) / 2, then 2, then the mean of 2, 3 and 4.
  EXPECT_EQ(avg, (std::vector<float>{1, 1.5f, 2, 3}));
  EXPECT_EQ(Get<int32_t>("C"), 3);
  // A reset starts a fresh window with the next value.
  Set<int32_t>("R", {1});
  EXPECT_EQ(Feed(kExecutorRunningAvg, {10}), (std::vector<float>{10}));
  Set<int32_t>("R", {0});
  // After the reset the window holds 10 and 20, so the mean is 15.
  EXPECT_EQ(Feed(kExecutorRunningAvg, {20}), (std::vector<float>{15}));
}

TEST_F(RunningTest, NanValuesAreKeptButNeverCounted) {
  ASSERT_EQ(CompileBody("Dim X(1), D(1), E(1)", "AvgRun (D(1), 1, X(1), 2)\r\nTotalRun (E(1), 1, X(1), 2)"),
            "");
  std::vector<float> avg = Feed(kExecutorRunningAvg, {kNan, kNan});
  EXPECT_EQ(FloatBits(avg[0]), kNanBits);
  EXPECT_EQ(FloatBits(avg[1]), kNanBits);
  Set<float>("X", {kNan});
  RunAll(kExecutorRunningAvg);
  // TotalRun's record also runs under kExecutorRunningAvg. With only NaN in its window, its total
  // is 0.
  EXPECT_EQ(Get<float>("E"), 0.0f);
  // NaN takes a window slot but is never counted: {NaN, 4} gives 4, {4, 6} gives 5, and {6, NaN}
  // gives 6.
  EXPECT_EQ(Feed(kExecutorRunningAvg, {4, 6, kNan}), (std::vector<float>{4, 5, 6}));
}

TEST_F(RunningTest, ExtremeLeavingTheWindowIsSearchedAgain) {
  ASSERT_EQ(CompileBody("Dim X(1), D(1), E(1)", "MaxRun (D(1), 1, X(1), 3)\r\nMinRun (E(1), 1, X(1), 3)"),
            "");
  std::vector<float> max;
  std::vector<float> min;
  for (float v : {5.0f, 1.0f, 1.0f, 1.0f, 0.0f, 9.0f}) {
    Set<float>("X", {v});
    RunAll(kExecutorRunningMax);
    max.push_back(Get<float>("D"));
    min.push_back(Get<float>("E"));
  }
  // Once 5 leaves the window of 3, the maximum is searched again over {1, 1, 1}. MinRun's record
  // changes under the same executor.
  EXPECT_EQ(max, (std::vector<float>{5, 5, 5, 1, 1, 9}));
  EXPECT_EQ(min, (std::vector<float>{5, 1, 1, 1, 0, 0}));
}

TEST_F(RunningTest, CompileErrors) {
  // Both messages name RunningAvg. Each one reports the statement's fourth argument as the
  // averages and its second as the reps.
  EXPECT_EQ(CompileBody("Dim X(1), D(1)", "AvgRun (D(1), 0, X(1), 3)\r\nMaxRun (D(1), 1, X(1), 0)"),
            "line 3: number of averages 3 and reps 0 in RunningAvg must be > 0.\r\n"
            "line 4: number of averages 0 and reps 1 in RunningAvg must be > 0.\r\n");
  ResetCompileState();
  ResetVariables();
  InitConstTable();
  EXPECT_EQ(CompileBody("Dim X(1), D(1), R, C(1)", "TotalRun (D(1), 1, X(1), 3, R, C(1))"),
            "line 3: Optional Count parameter must be type long.\r\n");
}

}  // namespace
