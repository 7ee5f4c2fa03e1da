#include "expr/builtin_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builtin_call.h"
#include "evaluator_fixture.h"
#include "expr/builtin_run_tables.h"
#include "expr/expr_code.h"
#include "program/program_services.h"

namespace {

using builtintest::AsF;
using builtintest::CallDoubleSlot;
using builtintest::CallSlot;
using builtintest::F;
using builtintest::L;
using builtintest::SlotOf;

constexpr uint32_t kAllOnesNan = 0xFFFFFFFF;
const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

class BuiltinMathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gExprError = 0;
    gAngleDegrees = 0;
  }
  void TearDown() override { gAngleDegrees = 0; }
};

TEST_F(BuiltinMathTest, RoundHalfAwayFromZeroToPlaces) {
  struct Case {
    float x;
    int32_t places;
    float expected;
  } cases[] = {
      {2.5f, 0, 3.0f},          {-2.5f, 0, -3.0f},        {1234.5f, -2, 1200.0f}, {-1234.5f, -2, -1200.0f},
      {1.2345678f, 9, 1.2345678f}, {1.2345678f, 8, 1.2345678f}, {1.25f, 1, 1.3f},      {0.125f, 2, 0.13f},
      {15.0f, -1, 20.0f},       {5.0f, -8, 0.0f},         {-7.0f, 1, -7.0f},      {123456.0f, -7, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(AsF(CallSlot(32, {F(c.x), L(c.places)})), c.expected) << c.x << " " << c.places;
  }
  // Below -7 places only a NaN or an infinity keeps its value.
  EXPECT_TRUE(std::isnan(RoundToPlaces(kNan, -8)));
  EXPECT_EQ(RoundToPlaces(-kInf, -9), -kInf);
}

TEST_F(BuiltinMathTest, SignAndIntegerParts) {
  EXPECT_EQ(CallSlot(SlotOf("SGN"), {F(0.0f)}), F(0.0f));
  EXPECT_EQ(CallSlot(SlotOf("SGN"), {kAllOnesNan}), kAllOnesNan);  // NaN stays the very same NaN
  EXPECT_EQ(AsF(CallSlot(SlotOf("SGN"), {F(-3.5f)})), -1.0f);
  EXPECT_EQ(AsF(CallSlot(SlotOf("SGN"), {F(kInf)})), 1.0f);
  struct Case {
    int32_t slot;
    float x;
    float expected;
  } cases[] = {
      {4, -2.5f, -3.0f}, {4, 2.5f, 2.0f},    {22, -2.75f, -2.0f},  {31, -2.5f, -2.0f},
      {31, 2.1f, 3.0f},  {20, -2.75f, -0.75f}, {21, 4.0f, -4.0f}, {6, -0.5f, 0.5f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(AsF(CallSlot(c.slot, {F(c.x)})), c.expected) << c.slot;
  EXPECT_EQ(static_cast<int32_t>(CallSlot(96, {L(-5)})), 5);
  EXPECT_EQ(CallSlot(96, {0x80000000u}), 0x80000000u);  // no positive counterpart: unchanged
}

TEST_F(BuiltinMathTest, SquareRootAndLogarithmDomainErrors) {
  EXPECT_EQ(AsF(CallSlot(7, {F(16.0f)})), 4.0f);
  EXPECT_EQ(gExprError, 0);
  EXPECT_EQ(CallSlot(7, {F(-1.0f)}), kAllOnesNan);
  EXPECT_EQ(gExprError, kExprNegativeSqr);

  for (float bad : {0.0f, -0.0f, -1.0f, kInf, -kInf, kNan}) {
    gExprError = 0;
    EXPECT_EQ(CallSlot(8, {F(bad)}), kAllOnesNan) << bad;
    EXPECT_EQ(gExprError, kExprNegativeLog) << bad;
    gExprError = 0;
    EXPECT_EQ(CallSlot(26, {F(bad)}), kAllOnesNan) << bad;
    EXPECT_EQ(gExprError, kExprNegativeLog) << bad;
  }
  gExprError = 0;
  EXPECT_FLOAT_EQ(AsF(CallSlot(8, {F(std::exp(2.0f))})), 2.0f);
  EXPECT_FLOAT_EQ(AsF(CallSlot(26, {F(1000.0f)})), 3.0f);
  EXPECT_EQ(gExprError, 0);
  // The first code set stays.
  CallSlot(7, {F(-4.0f)});
  CallSlot(8, {F(0.0f)});
  EXPECT_EQ(gExprError, kExprNegativeSqr);

  // The double forms follow the same rules.
  gExprError = 0;
  EXPECT_TRUE(std::isnan(CallDoubleSlot(7, {-1.0})));
  EXPECT_EQ(gExprError, kExprNegativeSqr);
  gExprError = 0;
  EXPECT_TRUE(std::isnan(CallDoubleSlot(26, {0.0})));
  EXPECT_EQ(gExprError, kExprNegativeLog);
  gExprError = 0;
  EXPECT_DOUBLE_EQ(CallDoubleSlot(7, {2.0}), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(CallDoubleSlot(9, {2.0, 10.0}), 1024.0);
}

TEST_F(BuiltinMathTest, AnglesInDegreesWhileAngleDegreesIsInForce) {
  EXPECT_FLOAT_EQ(AsF(CallSlot(1, {F(1.5707964f)})), 1.0f);  // radians
  gAngleDegrees = 1;
  EXPECT_FLOAT_EQ(AsF(CallSlot(1, {F(90.0f)})), 1.0f);
  EXPECT_FLOAT_EQ(AsF(CallSlot(15, {F(1.0f)})), 45.0f);
  EXPECT_FLOAT_EQ(AsF(CallSlot(2, {F(180.0f)})), -1.0f);
  // ATN2 takes y first, then x: (1, -1) lies in the second quadrant.
  EXPECT_FLOAT_EQ(AsF(CallSlot(24, {F(1.0f), F(-1.0f)})), 135.0f);
  EXPECT_FLOAT_EQ(AsF(CallSlot(23, {F(0.5f)})), 30.0f);
  EXPECT_NEAR(CallDoubleSlot(1, {30.0}), 0.5, 1e-6);
  EXPECT_NEAR(CallDoubleSlot(25, {0.5}), 60.0, 1e-5);
}

TEST_F(BuiltinMathTest, RunningAverageOverItsWorkArea) {
  auto* area = static_cast<uint32_t*>(MemAlloc(3 * 4 + 8));
  LoggerAddr a = AddrOf(area);
  float expected[] = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f};  // the fifth replaces the 2: {4, 5, 3}
  float values[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(AsF(CallSlot(5, {F(values[i]), L(3), a})), expected[i]) << i;
  // A count below 1 has no average to keep: the value itself.
  EXPECT_EQ(AsF(CallSlot(5, {F(7.0f), L(0), a})), 7.0f);
}

TEST_F(BuiltinMathTest, RandomNumbersRepeatFromTheirSeed) {
  uint32_t seed = CallSlot(18, {F(7.9f)});
  EXPECT_EQ(AsF(seed), 7.0f);
  float first[3];
  for (float& f : first) {
    f = AsF(CallSlot(19, {}));
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
  }
  CallSlot(18, {F(7.0f)});
  for (float f : first) EXPECT_EQ(AsF(CallSlot(19, {})), f);
  // The classic 15-bit generator: from seed 1 the first number is 41.
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41);
}

TEST_F(BuiltinMathTest, FixedAnswersAndInlineWords) {
  EXPECT_EQ(CallSlot(78, {0x1234u}), 0x1234u);  // SIGNATURE
  EXPECT_EQ(CallSlot(92, {L(57)}), 57u);         // LINENUM
  EXPECT_EQ(static_cast<int32_t>(CallSlot(102, {1, 2, 3})), -10);
  EXPECT_EQ(CallSlot(97, {1, 2}), 0u);
  EXPECT_EQ(CallSlot(87, {1, 2, 3, 4, 5, 6}), 0u);
  EXPECT_EQ(CallSlot(0, {}), 0u);
  EXPECT_EQ(CallSlot(200, {}), 0u);  // outside the table
}

TEST(BuiltinDoubleTableTest, OnlyNumbersBelow31HaveDoubleRoutines) {
  EXPECT_NE(GetDoubleFunctionSlot(1), nullptr);
  EXPECT_NE(GetDoubleFunctionSlot(30), nullptr);
  for (int32_t n : {0, 10, 14, 18, 31, 32, 88, -1}) EXPECT_EQ(GetDoubleFunctionSlot(n), nullptr) << n;
}

// Routines that no compiled call reaches: IIF runs as the evaluator's own operation, TANH calls slot 88,
// AVE's check narrows its value to FLOAT, RND takes no argument that could be a DOUBLE, and CEILING and
// ROUND have no double slot for the compiler. Each still answers and takes exactly its own words.
TEST_F(BuiltinMathTest, RoutinesNoCallReachesKeepTheCallContract) {
  auto* pair = static_cast<uint32_t*>(MemAlloc(4 * 4));
  pair[0] = F(2.5f);
  pair[1] = F(-4.0f);
  EXPECT_EQ(AsF(CallSlot(30, {F(1.0f), AddrOf(&pair[0]), AddrOf(&pair[1])})), 2.5f);
  EXPECT_EQ(AsF(CallSlot(30, {F(0.0f), AddrOf(&pair[0]), AddrOf(&pair[1])})), -4.0f);
  StoreAt<double>(&pair[0], 0.125);
  StoreAt<double>(&pair[2], -8.5);
  EXPECT_EQ(CallDoubleSlot(30, {3.0}, {AddrOf(&pair[0]), AddrOf(&pair[2])}), 0.125);
  EXPECT_EQ(CallDoubleSlot(30, {0.0}, {AddrOf(&pair[0]), AddrOf(&pair[2])}), -8.5);
  EXPECT_FLOAT_EQ(AsF(CallSlot(28, {F(0.5f)})), 0.46211716f);  // tanh 0.5
  EXPECT_DOUBLE_EQ(CallDoubleSlot(28, {0.5}), 0.46211715726000974);
  // AVE(x, 2) over 1, 2, 4: 1, 1.5, then 4 replaces the 1: 3.
  auto* area = static_cast<uint32_t*>(MemAlloc(2 * 4 + 8));
  double averages[] = {1.0, 1.5, 3.0};
  double values[] = {1.0, 2.0, 4.0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CallDoubleSlot(5, {values[i]}, {L(2), AddrOf(area)}), averages[i]) << i;
  // From seed 1 the generator's first number is 41: 41 / 32768.
  SeedRandom(1);
  EXPECT_EQ(CallDoubleSlot(19, {}), 41.0 / 32768.0);
  EXPECT_EQ(CallDoubleSlot(31, {2.125}), 3.0);
  EXPECT_EQ(CallDoubleSlot(31, {-2.125}), -2.0);
  EXPECT_EQ(CallDoubleSlot(32, {-2.5}, {L(0)}), -3.0);
  EXPECT_EQ(CallDoubleSlot(32, {1234.5}, {L(-2)}), 1200.0);
  EXPECT_EQ(CallDoubleSlot(32, {0.125}, {L(2)}), 0.13);
}

// ---- through the evaluator's call operations ----

using evaltest::Code;
using BuiltinCallOpTest = evaltest::EvaluatorTest;

TEST_F(BuiltinCallOpTest, ResultsTakeThePlaceOfTheArguments) {
  Code sub;  // 10 - SQR(4)
  sub.Float(10.0f).Float(4.0f).Op(kOpCall).Word(7).Op(kOpSubtract).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(sub)), 8.0f);
  Code round;  // 1 + ROUND(1234.5, -2)
  round.Float(1.0f).Float(1234.5f).Long(-2).Op(kOpCall).Word(32).Op(kOpAdd).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(round)), 1201.0f);
  Code len;  // LEN as LONG and as FLOAT
  len.Text("abc").Op(kOpCall | kOpLong).Word(47).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(len)), 3);
  Code asFloat;
  asFloat.Text("abcd").Op(kOpCallIntegerAsFloat).Word(47).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(asFloat)), 4.0f);
  Code noValue;  // HEXTODEC without a digit gives the LONG "no value", which reads as NaN
  noValue.Text("zz").Op(kOpCallIntegerAsFloat).Word(49).Op(kOpEnd);
  EXPECT_TRUE(std::isnan(FloatAt(Run(noValue))));
}

TEST_F(BuiltinCallOpTest, DoubleResultsFollowTheDoubleBelow) {
  Code d;  // 1.5 + SQR(16.0) in double precision
  d.Double(1.5).Double(16.0).Op(kOpCall | kOpDouble).Word(7).Op(kOpAdd | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(d)), 5.5);
  Code widened;  // 1.5 + SQR(4.0 as FLOAT) widened
  widened.Double(1.5).Float(4.0f).Op(kOpCallFloatAsDouble).Word(7).Op(kOpAdd | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(widened)), 3.5);
  Code integer;  // 0.25 + LEN("abc") as DOUBLE
  integer.Double(0.25).Text("abc").Op(kOpCallIntegerAsDouble).Word(47).Op(kOpAdd | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(integer)), 3.25);
  Code noArguments;  // 2.0 - CLOCKCHANGE widened: a call without arguments right after a DOUBLE
  noArguments.Double(2.0).Op(kOpCallFloatAsDouble).Word(81).Op(kOpSubtract | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(noArguments)), 2.0);
  Code pwr;  // PWR(2.0, 3.0) alone
  pwr.Double(2.0).Double(3.0).Op(kOpCall | kOpDouble).Word(9).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(pwr)), 8.0);
}

TEST_F(BuiltinCallOpTest, DomainErrorsWhileCompilingSetTheExpressionError) {
  Code sqr;
  sqr.Float(-1.0f).Op(kOpCall).Word(7).Op(kOpEnd);
  EXPECT_EQ(Word(Run(sqr)), kAllOnesNan);
  EXPECT_EQ(gExprError, kExprNegativeSqr);
}

TEST_F(BuiltinCallOpTest, FileSizeByNumberAndByNameTouchesNoFile) {
  uint32_t* v = area;
  v[0] = 7;
  // The address of a LONG (flags 0x100), then the address of a FLOAT (flags 0).
  Code byNumber;
  byNumber.Long(static_cast<int32_t>(AddrOf(v))).Op(kOpFileCall).Word(kOpLong).Word(259).Word(54).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(byNumber)), 0);
  Code time;
  float number = 2.9f;
  std::memcpy(v + 1, &number, 4);
  time.Long(static_cast<int32_t>(AddrOf(v + 1))).Op(kOpFileCall).Word(0).Word(259).Word(55).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(time)), INT32_MIN);
  Code byName;
  byName.Text("CPU:data.dat").Op(kOpFileCall).Word(kOpText).Word(259).Word(54).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(byName)), 0);
  EXPECT_EQ(gErrorCount, 0u);
}

}  // namespace
