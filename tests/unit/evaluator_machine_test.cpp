// The evaluator's machine: result forms, the default rule, the byte flag, the stack bound and the
// bounded text copy.
#include <cmath>

#include "base/numeric.h"
#include "evaluator_fixture.h"

namespace evaltest {
namespace {

using MachineTest = EvaluatorTest;

TEST_F(MachineTest, ConstantShortFormsReturnTheValueWord) {
  LoggerAddr entry = Code().Op(kOpConstantFollows).Word(F(2.5f)).Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry + 4);
  EXPECT_EQ(FloatAt(entry + 4), 2.5f);

  entry = Code().Op(kOpConstantFollows | kOpLong).Word(L(-7)).Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry + 4);

  // A lone DOUBLE literal: two zero header words, 552 and the two value words.
  entry = Code().Op(kOpConstantFollows | kOpDouble).Word(DLow(0.1)).Word(DHigh(0.1)).Block();
  LoggerAddr result = EvaluateExpression(entry, 0, 0);
  EXPECT_EQ(result, entry + 4);
  EXPECT_EQ(DoubleAt(result), 0.1);
  EXPECT_EQ(Word(entry - 8), 0u);
  EXPECT_EQ(Word(entry - 4), 0u);
}

TEST_F(MachineTest, EndOperationsWriteTheBlocksResultWords) {
  LoggerAddr entry = Code().Float(1.5f).Float(2.0f).Op(kOpAdd).Op(kOpEnd).Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry - 4);
  EXPECT_EQ(FloatAt(entry - 4), 3.5f);

  entry = Code().Double(1.25).Double(2.0).Op(kOpMultiply | kOpDouble).Op(kOpEnd | kOpDouble).Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry - 8);
  EXPECT_EQ(DoubleAt(entry - 8), 2.5);
}

TEST_F(MachineTest, UnlistedOperationsEndWithTheFollowingWordsAddress) {
  for (uint32_t op : {167u, 800u, 277u, 533u, 0x7FFFu}) {
    LoggerAddr entry = Code().Float(1.0f).Op(op).Word(0x12345678).Block();
    EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry + 12) << op;
  }
}

TEST_F(MachineTest, ByteFlagOnAnOtherOperationIsDropped) {
  // 0x8127 runs as the LONG end 295.
  LoggerAddr entry = Code().Long(41).Long(1).Op(kOpAdd | kOpLong).Op(0x8127).Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry - 4);
  EXPECT_EQ(LongAt(entry - 4), 42);
}

TEST_F(MachineTest, DoubleSlotDisciplineAcrossMixedOperations) {
  // (1.5 + 2.25) converted to FLOAT, times 2, with a DOUBLE made from a LONG in between.
  Code c;
  c.Double(1.5).Double(2.25).Op(kOpAdd | kOpDouble).Op(kOpDoubleToFloat).Float(2.0f).Op(kOpMultiply);
  c.Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(c)), 7.5f);
  // LONG 3 to DOUBLE, plus a DOUBLE constant, to LONG: 3 + 0.75 truncates to 3.
  Code d;
  d.Long(3).Op(kOpLongToDouble).Double(0.75).Op(kOpAdd | kOpDouble).Op(kOpDoubleToLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(d)), 3);
  // FLOAT under a DOUBLE computation stays where it is: 10 - (0.5 * 4.0 as FLOAT).
  Code e;
  e.Float(10.0f).Double(0.5).Double(4.0).Op(kOpMultiply | kOpDouble).Op(kOpDoubleToFloat).Op(kOpSubtract);
  e.Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(e)), 8.0f);
}

TEST_F(MachineTest, ExpressionByReferenceReplacesTheTopByTheWordsAddress) {
  // The value moves into the record word; its address is the result of the LONG end.
  LoggerAddr entry = Code().Float(6.5f).Op(kOpByReference).Word(0).Op(kOpEnd | kOpLong).Block();
  LoggerAddr result = EvaluateExpression(entry, 0, 0);
  EXPECT_EQ(Word(result), entry + 12);
  EXPECT_EQ(FloatAt(entry + 12), 6.5f);
}

TEST_F(MachineTest, AStackDeeperThanTheValueSlotsIsRefused) {
  Code ok;
  for (int i = 0; i < 19; ++i) ok.Float(1.0f);
  for (int i = 0; i < 18; ++i) ok.Op(kOpAdd);
  ok.Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(ok)), 19.0f);
  EXPECT_EQ(gErrorCount, 0u);

  Code deep;
  for (int i = 0; i < 25; ++i) deep.Float(1.0f);
  deep.Op(kOpEnd);
  EXPECT_EQ(Run(deep), 0u);
  EXPECT_NE(Messages().find("Expression nesting level exceeded, break up expression."), std::string::npos);
}

TEST(CopyStringBoundedTest, CopiesAtMostNCharactersAndAlwaysTerminates) {
  struct Case {
    const char* source;
    int32_t n;
    const char* expected;
  };
  for (const Case& c :
       {Case{"abc", 10, "abc"}, Case{"abcdef", 3, "abc"}, Case{"abc", 0, ""}, Case{"", 5, ""}}) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(CopyStringBounded(buffer, c.source, c.n), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.n;
    EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x');  // nothing past the terminator
  }
}

}  // namespace
}  // namespace evaltest
