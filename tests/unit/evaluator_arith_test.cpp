// Arithmetic, logic, comparisons and Select Case tests in their FLOAT, LONG, DOUBLE and text forms.
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "evaluator_fixture.h"

namespace evaltest {
namespace {

using ArithmeticTest = EvaluatorTest;

const float kInf = std::numeric_limits<float>::infinity();
// The NaN is built from its bit pattern so that every check against it compares the exact word the
// evaluator produces.
const float kNan = AsF(kNanBits);
// FLOAT comparisons and logic operations give this word for true and the zero word for false.
constexpr uint32_t kTrue = 0xBF800000;  // -1.0

// Pushes a, then b, applies op and ends with the FLOAT end; the result word is returned as raw
// bits so that NaN, infinity and minus zero can be compared exactly.
uint32_t FloatOp(uint32_t op, float a, float b) {
  return *HostPtr<uint32_t>(EvaluateExpression(Code().Float(a).Float(b).Op(op).Op(kOpEnd).Block(), 0, 0));
}
// The kOpLong flag goes on both the operation and the end, so the whole block runs in LONG form;
// the result word is read back as a signed value.
int32_t LongOp(uint32_t op, int32_t a, int32_t b) {
  Code c;
  c.Long(a).Long(b).Op(op | kOpLong).Op(kOpEnd | kOpLong);
  return static_cast<int32_t>(*HostPtr<uint32_t>(EvaluateExpression(c.Block(), 0, 0)));
}
// DOUBLE results fill two words, so the result is loaded as eight bytes from the returned address.
double DoubleOp(uint32_t op, double a, double b) {
  Code c;
  c.Double(a).Double(b).Op(op | kOpDouble).Op(kOpEnd | kOpDouble);
  return LoadAt<double>(HostPtr<uint8_t>(EvaluateExpression(c.Block(), 0, 0)));
}

// FLOAT operands of the bitwise and logic operations are truncated first: 2.7 OR 4.2 is 2 OR 4,
// giving 6, and MOD takes the sign of the dividend, so -7 MOD 2 is -1.
TEST_F(ArithmeticTest, FloatOperations) {
  struct Case {
    uint32_t op;
    float a, b;
    uint32_t expected;
  };
  const Case cases[] = {
      {kOpAdd, 1.5f, 2.25f, F(3.75f)},
      {kOpDivide, 1.0f, 0.0f, F(kInf)},  // no message
      {kOpMod, -7.0f, 2.0f, F(-1.0f)},
      {kOpPower, 2.0f, 10.0f, F(1024.0f)},
      {kOpOr, 2.7f, 4.2f, F(6.0f)},  // 2 OR 4
      {kOpAnd, -1.0f, 6.9f, F(6.0f)},
      {kOpXor, 5.0f, 1.0f, F(4.0f)},
      {kOpShiftRight, -8.0f, 1.0f, F(-4.0f)},  // sign kept
      {kOpShiftLeft, 1.0f, 33.0f, F(2.0f)},    // low five bits of the count
      {kOpEqv, -2.5f, -2.9f, kTrue},           // both truncate to -2
      {kOpEqv, kNan, 1.0f, 0},
      {kOpImp, 1.0f, 0.0f, 0},
      {kOpImp, 0.0f, 0.0f, kTrue},
      {kOpGreater, kInf, 5.0f, 0},
      {kOpGreaterEqual, kInf, 5.0f, 0},
      {kOpLess, 1.0f, 2.0f, kTrue},
      {kOpEqual, kInf, kNan, kTrue},  // any two specials are equal
      {kOpNotEqual, -kInf, kNan, 0},
      {kOpNotEqual, 1.0f, 2.0f, kTrue},
      {kOpLessEqual, kNan, kNan, kTrue},
      {kOpLessEqual, kNan, 1.0f, 0},
      {kOpEqual, 3.0f, 3.0f, kTrue},
  };
  // On a failure the operation number and both operands are printed.
  for (const Case& c : cases)
    EXPECT_EQ(FloatOp(c.op, c.a, c.b), c.expected) << c.op << " " << c.a << " " << c.b;
  // Special operands of the bitwise operations give the product.
  EXPECT_TRUE(std::isnan(AsF(FloatOp(kOpOr, kNan, 1.0f))));
  EXPECT_EQ(FloatOp(kOpAnd, kInf, 2.0f), F(kInf));
  // An infinite left operand comes back as infinity whatever the right one is; the sign here
  // follows the IMP result.
  EXPECT_EQ(FloatOp(kOpImp, kInf, -1.0f), F(-kInf));
}

TEST_F(ArithmeticTest, FloatUnaryOperations) {
  // Pushes the operand as a raw word rather than through Float(), so a NaN with a chosen payload
  // can be fed in.
  auto unary = [](uint32_t op, uint32_t bits) {
    Code c;
    c.Op(kOpPushConstant).Word(bits).Op(op).Op(kOpEnd);
    return *HostPtr<uint32_t>(EvaluateExpression(c.Block(), 0, 0));
  };
  // Negation flips the sign bit: 0 becomes -0, not 0 - 0.
  EXPECT_EQ(unary(kOpNegate, F(0.0f)), F(-0.0f));
  EXPECT_EQ(unary(kOpNegate, 0x7FC00001), 0xFFC00001u);  // NaN keeps its payload
  // Truncation gives 5, and the two's complement NOT of 5 is -6.
  EXPECT_EQ(unary(kOpNot, F(5.9f)), F(-6.0f));           // NOT 5
  EXPECT_EQ(unary(kOpNot, F(kInf)), F(kInf));
}

TEST_F(ArithmeticTest, LongOperationsWrapAndNeverTrap) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    uint32_t op;
    int32_t a, b, expected;
  };
  // 65536 * 65536 is 2^32, which wraps to 0; kMin / -1 and kMin MOD -1 give kMin and 0 instead of
  // trapping.
  const Case cases[] = {
      {kOpAdd, kMax, 1, kMin},
      {kOpSubtract, kMin, 1, kMax},
      {kOpMultiply, 65536, 65536, 0},
      {kOpDivide, -7, 2, -3},
      {kOpDivide, kMin, -1, kMin},
      {kOpMod, -7, 2, -1},
      {kOpMod, kMin, -1, 0},
      {kOpShiftRight, -8, 33, -4},
      {kOpShiftLeft, 1, 31, kMin},
      {kOpEqv, 5, 5, -1},
      {kOpImp, 3, 0, 0},
      {kOpImp, 0, 0, -1},
      {kOpGreater, -1, -2, -1},
      {kOpLessEqual, 2, 1, 0},
      {kOpNotEqual, 2, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LongOp(c.op, c.a, c.b), c.expected) << c.op << " " << c.a << " " << c.b;
  // SetUp leaves the evaluator compiling, and still none of these cases sets an error code.
  EXPECT_EQ(gExprError, 0);
  // Negation of the smallest integer wraps to itself.
  Code neg;
  neg.Long(kMin).Op(kOpNegate | kOpLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(neg)), kMin);
  // 315: LONG left, FLOAT right, the power truncated.
  Code power;
  power.Long(2).Float(0.5f).Op(kOpPower | kOpLong).Op(kOpEnd | kOpLong);
  // 2 ^ 0.5 is about 1.414, which truncates to 1.
  EXPECT_EQ(LongAt(Run(power)), 1);
}

TEST_F(ArithmeticTest, LongDivisionByZeroWhileCompilingSetsTheErrorCode) {
  // SetUp puts the run state at compiling, where a LONG division by zero returns 0x80000000 and
  // records the error code.
  EXPECT_EQ(static_cast<uint32_t>(LongOp(kOpDivide, 7, 0)), 0x80000000u);
  EXPECT_EQ(gExprError, kExprDivideByZero);
  // A later code does not replace the first.
  gExprError = kExprInvalidNumber;
  LongOp(kOpDivide, 1, 0);
  EXPECT_EQ(gExprError, kExprInvalidNumber);
  // Cleared so that the MOD check can only pass if MOD sets the code itself.
  gExprError = 0;
  EXPECT_EQ(static_cast<uint32_t>(LongOp(kOpMod, 7, 0)), 0x80000000u);
  EXPECT_EQ(gExprError, kExprDivideByZero);
  // 80 divides two LONGs into a FLOAT: 7 / 2 = 3.5; by zero NaN and the code.
  gExprError = 0;
  Code half;
  // The result is FLOAT, so the block ends with the plain FLOAT end and not the LONG one.
  half.Long(7).Long(2).Op(kOpLongDivideToFloat).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(half)), 3.5f);
  Code zero;
  zero.Long(7).Long(0).Op(kOpLongDivideToFloat).Op(kOpEnd);
  EXPECT_EQ(Word(Run(zero)), kNanBits);
  EXPECT_EQ(gExprError, kExprDivideByZero);
  // At run time no code is set; the results stay defined.
  gExprError = 0;
  // In the running state the same division still gives 0x80000000, and the FLOAT division gives
  // infinity instead of NaN.
  gRunState = kRunStateRunning;
  EXPECT_EQ(static_cast<uint32_t>(LongOp(kOpDivide, 7, 0)), 0x80000000u);
  EXPECT_EQ(FloatAt(Run(zero)), std::numeric_limits<float>::infinity());
  EXPECT_EQ(gExprError, 0);
}

TEST_F(ArithmeticTest, DoubleOperations) {
  const double nan = std::nan("");
  // The expected sum is computed in double on the host, so the operation must not narrow to FLOAT.
  EXPECT_EQ(DoubleOp(kOpAdd, 0.1, 0.2), 0.1 + 0.2);
  EXPECT_EQ(DoubleOp(kOpMod, -7.0, 2.0), -1.0);
  EXPECT_EQ(DoubleOp(kOpOr, 2.7, 4.2), 6.0);
  // DOUBLE comparisons give -1.0 or 0.0 as DOUBLE values, and two NaNs compare equal.
  EXPECT_EQ(DoubleOp(kOpEqual, nan, nan), -1.0);
  EXPECT_EQ(DoubleOp(kOpNotEqual, nan, nan), 0.0);
  EXPECT_EQ(DoubleOp(kOpGreaterEqual, nan, 1.0), 0.0);
  EXPECT_EQ(DoubleOp(kOpEqv, nan, nan), 0.0);
  EXPECT_EQ(DoubleOp(kOpImp, nan, 0.0), 0.0);  // NaN counts as not 0.0
  // Both operands lie outside the FLOAT range, so a correct result shows that no narrowing
  // happened.
  EXPECT_EQ(DoubleOp(kOpLess, -1e300, 1e300), -1.0);
  EXPECT_EQ(DoubleOp(kOpShiftLeft, 1e20, 1.0), 0.0);  // out of range truncates to 0x80000000
  Code neg;
  neg.Double(2.5).Op(kOpNegate | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(neg)), -2.5);
}

TEST_F(ArithmeticTest, TextComparisonsGiveFloatTruthValues) {
  auto text = [](uint32_t op, const char* a, const char* b) {
    return *HostPtr<uint32_t>(EvaluateExpression(Code().Text(a).Text(b).Op(op).Op(kOpEnd).Block(), 0, 0));
  };
  EXPECT_EQ(text(kOpTextLess, "abc", "abd"), kTrue);
  EXPECT_EQ(text(kOpTextGreater, "abc", "abd"), 0u);
  EXPECT_EQ(text(kOpTextEqual, "x", "x"), kTrue);
  EXPECT_EQ(text(kOpTextGreaterEqual, "b", "a"), kTrue);
  // Text subtraction gives 1, -1 or 0 as a FLOAT, following the order of the two texts.
  EXPECT_EQ(text(kOpTextSubtract, "b", "a"), F(1.0f));
  EXPECT_EQ(text(kOpTextSubtract, "a", "b"), F(-1.0f));
  EXPECT_EQ(text(kOpTextSubtract, "a", "a"), F(0.0f));
}

TEST_F(ArithmeticTest, SelectCaseTests) {
  // The select value is a FLOAT cell in logger memory, and its address goes in as the second
  // argument of EvaluateExpression.
  auto* select = static_cast<float*>(MemAlloc(4));
  auto reps = static_cast<int32_t>(AddrOf(select));
  Code range;
  range.Float(1.0f).Float(3.0f).Op(kOpRangeTest).Op(kOpEnd);
  Code rangeLong;
  rangeLong.Long(1).Long(3).Op(kOpRangeTest | kOpLong).Op(kOpEnd | kOpLong);
  Code compare;
  compare.Float(3.0f).Op(kOpSelectCompare).Op(kOpEnd);
  Code compareLong;
  compareLong.Long(3).Op(kOpSelectCompare | kOpLong).Op(kOpEnd | kOpLong);
  Code pushLong;
  pushLong.Op(kOpPushSelect | kOpLong).Op(kOpEnd | kOpLong);

  *select = 3.0f;
  // A select value of 3 lies in the range 1 to 3, so the upper bound is inclusive.
  EXPECT_EQ(Word(Run(range, reps)), kTrue);
  EXPECT_EQ(LongAt(Run(rangeLong, reps)), -1);
  EXPECT_EQ(Word(Run(compare, reps)), kTrue);
  EXPECT_EQ(LongAt(Run(compareLong, reps)), -1);
  *select = -2.9f;
  // Pushing the select value as a LONG truncates -2.9 to -2.
  EXPECT_EQ(LongAt(Run(pushLong, reps)), -2);
  EXPECT_EQ(Word(Run(range, reps)), 0u);
  *select = AsF(kNanBits);
  // A NaN select value is outside every range and unequal to 3 in LONG form.
  EXPECT_EQ(Word(Run(range, reps)), 0u);
  EXPECT_EQ(LongAt(Run(compareLong, reps)), 0);
  // Both special: the FLOAT compare is true.
  Code compareInf;
  compareInf.Float(std::numeric_limits<float>::infinity()).Op(kOpSelectCompare).Op(kOpEnd);
  // The select value is still NaN here, and it is compared with infinity.
  EXPECT_EQ(Word(Run(compareInf, reps)), kTrue);
  // The DOUBLE forms widen the FLOAT select value.
  *select = 2.5f;
  Code d;
  d.Op(kOpPushSelect | kOpDouble).Double(0.5).Op(kOpAdd | kOpDouble).Op(kOpEnd | kOpDouble);
  // The FLOAT 2.5 is widened to 2.5 and then added to 0.5, giving 3.0.
  EXPECT_EQ(DoubleAt(Run(d, reps)), 3.0);
  Code dRange;
  dRange.Double(2.0).Double(2.5).Op(kOpRangeTest | kOpDouble).Op(kOpEnd | kOpDouble);
  // Here 2.5 lies in the range 2.0 to 2.5, so the bound is inclusive in DOUBLE form as well.
  EXPECT_EQ(DoubleAt(Run(dRange, reps)), -1.0);
  // Without a select value the range test ends with the static zero word.
  LoggerAddr zero = Run(range, 0);
  // Asserted first, because Word() dereferences the returned address.
  ASSERT_NE(zero, 0u);
  EXPECT_EQ(Word(zero), 0u);
  // Text: the select text compared with the top.
  char* selectText = static_cast<char*>(MemAlloc(8));
  std::strcpy(selectText, "abc");
  Code t;
  t.Text("abc").Op(kOpTextSelectCompare).Op(kOpEnd);
  EXPECT_EQ(Word(Run(t, static_cast<int32_t>(AddrOf(selectText)))), kTrue);
}

}  // namespace
}  // namespace evaltest
