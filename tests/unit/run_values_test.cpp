// Values read and stored through a parameter by the declared type of what holds them, never past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr_test_setup.h"
#include "statements/param_access.h"
#include "statements/param_constants.h"
#include "statements/run_values.h"
#include "values/data_types.h"
#include "values/variables.h"

namespace {

TEST(RunValues, ConstantSlotHoldsOneValueAndTakesNoStore) {
  LoggerAddr slot = AddrOf(MemAlloc(16));
  float five = 5.0f;
  std::memcpy(HostPtr(slot), &five, 4);
  float after = 9.0f;
  std::memcpy(HostPtr(slot + 4), &after, 4);
  uint8_t warned = 0;
  uint8_t saved = gRunState;
  gRunState = kRunStateRunning;
  ValueRun run = ParamValueRun(slot, 0, &warned);
  EXPECT_FALSE(run.variable);
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(ReadRunValue(run, 0), 5.0);
  EXPECT_TRUE(std::isnan(ReadRunValue(run, 1)));
  EXPECT_FALSE(StoreRunValue(run, 0, 7.0));
  EXPECT_FALSE(RunFits(run, 2));
  EXPECT_TRUE(RunFits(run, 1));
  gRunState = saved;
  float left;
  std::memcpy(&left, HostPtr(slot), 4);
  EXPECT_EQ(left, 5.0f);
  std::memcpy(&left, HostPtr(slot + 4), 4);
  EXPECT_EQ(left, 9.0f);
  MemFree(HostPtr(slot));
}

TEST(RunValues, TypedRunsConvertByTheirType) {
  LoggerAddr block = AddrOf(MemAlloc(32));
  struct Case {
    DataType type;
    double stored;
    double readBack;
  };
  const Case cases[] = {
      {kTypeUint2, 1234.6, 1234.0}, {kTypeLong, -1600.7, -1600.0}, {kTypeDouble, 0.1, 0.1},
      {kTypeUint1, 200.9, 200.0},   {kTypeBoolean, 0.5, -1.0},     {kTypeBoolean, NAN, -1.0},
      {kTypeBoolean, 0.0, 0.0},     {kTypeFloat, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    std::memset(HostPtr(block), 0xAB, 32);
    ValueRun run = TypedValueRun(block, c.type, 2, true, nullptr);
    ASSERT_TRUE(StoreRunValue(run, 1, c.stored)) << c.type;
    EXPECT_EQ(ReadRunValue(run, 1), c.readBack) << c.type;
    // Nothing but the one value changes: the byte after it keeps its fill.
    EXPECT_EQ(HostPtr<uint8_t>(block)[2 * run.size], 0xAB) << c.type;
    EXPECT_FALSE(StoreRunValue(run, 2, c.stored)) << c.type;
    EXPECT_EQ(HostPtr<uint8_t>(block)[2 * run.size], 0xAB) << c.type;
  }
  MemFree(HostPtr(block));
}

// A LONG or DOUBLE array named whole where FLOAT values are taken is compiled as one converted value; the
// executor finds the element itself instead, and reads the array by its own type.
TEST(RunValues, ConvertedElementFindsTheArrayBehindTheConversion) {
  ResetExpressionTestState();
  uint32_t three[3] = {3, 1, 1};
  uint32_t two[3] = {2, 1, 1};
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(three, "LA", nullptr, kKindDim | 1u << 24, 4, 0, kTypeLong, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(two, "DA", nullptr, kKindDim | 1u << 24, 8, 0, kTypeDouble, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(one, "I", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
  AllocateDataAreas();
  auto addressOf = [](const char* name) {
    return VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr)));
  };
  LoggerAddr la = addressOf("LA");
  LoggerAddr da = addressOf("DA");
  StoreAt<int32_t>(HostPtr<int32_t>(la + 4), -1600);
  StoreAt<int32_t>(HostPtr<int32_t>(addressOf("I")), 3);
  auto codeOf = [](const char* text) {
    uint32_t words[3] = {0, 0, 0};
    EXPECT_EQ(CompileParamExpression(text, words, 0), 0) << text;
    LoggerAddr code = 0;
    EXPECT_EQ(GetParam(&code, words[0]), 0u) << text;
    return code;
  };
  // The element the changed code gives at run time; 0 where the code is kept.
  struct Case {
    const char* text;
    LoggerAddr element;
  };
  const Case cases[] = {
      {"LA()", la}, {"LA(2)", la + 4}, {"DA(2)", da + 8}, {"LA(I)", la + 8}, {"LA(1) * 2", 0}, {"LA(1) + LA(2)", 0},
  };
  for (const Case& c : cases) {
    LoggerAddr code = codeOf(c.text);
    LoggerAddr kept = code;
    EXPECT_EQ(ConvertedElement(&code), c.element != 0) << c.text;
    if (c.element == 0) {
      EXPECT_EQ(code, kept) << c.text;
    } else {
      EXPECT_EQ(EvaluateExpression(code, 1, 0), c.element) << c.text;
    }
  }
  // An index past the array is no compile error: the changed code is only evaluated at run time.
  LoggerAddr past = codeOf("LA(4)");
  EXPECT_TRUE(ConvertedElement(&past));
  EXPECT_EQ(gErrorCount, 0);
  // The array is then read by its type, to its end.
  ValueRun run = ParamValueRun(la, 0, nullptr);
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(ReadRunValue(run, 1), -1600.0);
  ResetVariables();
}

}  // namespace
