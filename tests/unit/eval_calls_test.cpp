// The evaluator's calls: IIF, FINDSPA, the user Function operations and the stores into a Function's
// result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "statements/declarations.h"
#include "base/numeric.h"
#include "evaluator_fixture.h"

namespace evaltest {
namespace {

class CallsTest : public EvaluatorTest {
 protected:
  // A value in the data area at word `at`, and its address.
  LoggerAddr Put(int at, uint32_t word) {
    area[at] = word;
    return gDataAreaBase[0] + 4 * at;
  }
  // The address of a text in the data area at word `at`.
  LoggerAddr PutText(int at, const char* text) {
    std::strcpy(reinterpret_cast<char*>(area + at), text);
    return gDataAreaBase[0] + 4 * at;
  }
  // A Function with LONG parameters `params` (their variables made here) and the given return type.
  SubRecord* Function(int32_t params, int32_t returnType) {
    auto* sub = static_cast<SubRecord*>(MemAlloc(sizeof(SubRecord)));
    sub->returnType = returnType;
    sub->result = StaticResultWord();
    sub->firstVariable = gVariableCount;
    sub->paramCount = params;
    for (int32_t i = 0; i < params; ++i) {
      uint32_t dims[3] = {1, 1, 1};
      char name[16];
      std::snprintf(name, sizeof name, "arg%d", i);
      CreateVariable(dims, name, nullptr, kKindLocal, 4, 0, kTypeLong, -1, 0);
    }
    return sub;
  }
  static Code& FunctionRecord(Code& code, uint32_t op, const SubRecord* sub, bool paren,
                              LoggerAddr buffer = 0, uint32_t size = 0) {
    return code.Op(op).Word(buffer).Word(size).Word(AddrOf(sub)).Word(paren ? 1 : 0).Word(0x80000000u);
  }
};

TEST_F(CallsTest, IifChoosesByTheTruncatedCondition) {
  LoggerAddr second = Put(0, F(2.0f));
  LoggerAddr third = Put(1, L(3));
  struct Case {
    uint32_t condition;
    float expected;
  } cases[] = {
      {F(-1.0f), 2.0f}, {F(0.5f), 3.0f}, {kNanBits, 3.0f}, {F(INFINITY), 3.0f}, {F(7.9f), 2.0f},
  };
  for (const Case& c : cases) {
    Code code;
    // The third candidate is a LONG: it is read as FLOAT.
    code.Op(kOpPushConstant)
        .Word(c.condition)
        .Long(static_cast<int32_t>(second))
        .Long(static_cast<int32_t>(third));
    code.Op(kOpIif).Word(kOpLong).Op(kOpEnd);
    EXPECT_EQ(FloatAt(Run(code)), c.expected) << c.condition;
  }
  Code text;
  text.Float(0.0f).Long(static_cast<int32_t>(PutText(4, "yes"))).Long(static_cast<int32_t>(PutText(6, "no")));
  text.Op(kOpIif | kOpText).Op(kOpEnd);
  EXPECT_EQ(TextAtResult(Run(text)), "no");
}

TEST_F(CallsTest, FindSpaGivesThePositionInSteps) {
  // X(3) = 1, 3, 3 at words 10..12; the sought values at words 0 and 1.
  Put(10, F(1.0f)), Put(11, F(3.0f)), Put(12, F(3.0f));
  LoggerAddr three = Put(0, F(3.0f));
  LoggerAddr two = Put(1, F(2.0f));
  auto search = [&](LoggerAddr low, LoggerAddr high, int32_t step) {
    Code code;
    code.Long(static_cast<int32_t>(low)).Long(static_cast<int32_t>(high)).Long(step);
    code.Long(1).Var(kOpAddress0 + 1, 0, 10, 3, 3).Op(kOpFindSpa | kOpLong).Op(kOpEnd | kOpLong);
    return LongAt(Run(code));
  };
  EXPECT_EQ(search(three, three, 1), 2);
  EXPECT_EQ(search(three, three, 2), 2);  // elements 1 and 3: the second step
  EXPECT_EQ(search(two, three, 1), 2);    // 2 <= x <= 3
  EXPECT_EQ(search(two, two, 1), 0);
  EXPECT_EQ(search(three, three, 0), 2);  // a step below 1 is 1
}

TEST_F(CallsTest, FindSpaComparesTexts) {
  // S(3) As String * 8 at words 20..25.
  PutText(20, "beta"), PutText(22, "alpha"), PutText(24, "gamma");
  LoggerAddr alpha = PutText(0, "alpha");
  LoggerAddr b = PutText(2, "b");
  LoggerAddr c = PutText(4, "c");
  auto search = [&](LoggerAddr low, LoggerAddr high) {
    Code code;
    code.Long(static_cast<int32_t>(low)).Long(static_cast<int32_t>(high)).Long(1);
    code.Long(1).Var(kOpAddress0 + 1, 0, 20, 24, 3, 8).Op(kOpFindSpa + 2).Op(kOpEnd | kOpLong);
    return LongAt(Run(code));
  };
  EXPECT_EQ(search(alpha, alpha), 2);
  EXPECT_EQ(search(b, c), 1);  // "beta" lies between "b" and "c"
  EXPECT_EQ(search(c, c), 0);
}

TEST_F(CallsTest, ResultStoreAndReadWithoutParentheses) {
  SubRecord* sub = Function(0, kTypeLong);
  Code store;
  FunctionRecord(store.Long(42), kOpFunctionStore | kOpLong, sub, false);
  LoggerAddr stored = Run(store);
  EXPECT_EQ(LongAt(stored), 42);
  EXPECT_EQ(sub->result, stored);
  Code read;
  FunctionRecord(read.Long(1), kOpFunctionCall | kOpLong, sub, false)
      .Op(kOpAdd | kOpLong)
      .Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(read)), 43);
  // A LONG Function read in a FLOAT context.
  Code asFloat;
  FunctionRecord(asFloat, kOpFunctionLongAsFloat, sub, false).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(asFloat)), 42.0f);
}

TEST_F(CallsTest, TextResultGoesThroughTheRecordsBuffer) {
  SubRecord* sub = Function(0, (16 << 9) | kTypeString);
  LoggerAddr storeBuffer = AddrOf(MemAlloc(16));
  Code store;
  FunctionRecord(store.Text("a longer text than fits"), kOpFunctionStore | kOpText, sub, false, storeBuffer,
                 8);
  EXPECT_EQ(TextAtResult(Run(store)), "a longe");
  EXPECT_EQ(sub->result, storeBuffer);
  Code read;
  FunctionRecord(read, kOpFunctionCall | kOpText, sub, false, AddrOf(MemAlloc(16)), 16).Op(kOpEnd);
  EXPECT_EQ(TextAtResult(Run(read)), "a longe");
}

TEST_F(CallsTest, CallTakesItsArgumentsOffTheStack) {
  // 100 - F(10, 1): while compiling F runs nothing and reads as 0, and its two argument slots are gone.
  SubRecord* sub = Function(2, kTypeLong);
  Code code;
  FunctionRecord(code.Long(100).Long(10).Long(1), kOpFunctionCall | kOpLong, sub, true);
  code.Op(kOpSubtract | kOpLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(code)), 100);
  EXPECT_EQ(sub->busy, 0u);
  EXPECT_STREQ(gMessageBuffer, "");
}

}  // namespace
}  // namespace evaltest
