// Parameter access: what is evaluated at once, deferred expressions compiled once on first use, the
// multi-element check and IsConstParam.
#include <gtest/gtest.h>

#include <cstring>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "statements/param_access.h"
#include "base/process_exit.h"
#include "statements/param_constants.h"
#include "values/statement_record.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "values/variables.h"
#include "expr_test_setup.h"

namespace {

class ParamAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionTestState();
    uint32_t one[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(one, "X", nullptr, kKindDim, 4, 0, kTypeFloat, -1, 0), nullptr);
    ASSERT_NE(CreateVariable(one, "L", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
    ASSERT_NE(CreateVariable(one, "S", nullptr, kKindDim, 24, 0, kTypeString, -1, 0), nullptr);
    uint32_t five[3] = {5, 1, 1};
    ASSERT_NE(CreateVariable(five, "A", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
    AllocateDataAreas();
  }
  void TearDown() override { ResetVariables(); }

  static uint32_t Compile(const char* text, uint32_t mode) {
    uint32_t words[3] = {0, 0, 0};
    EXPECT_EQ(CompileParamExpression(text, words, mode), 0) << text;
    if (gElementSeen) words[0] |= kParamMultiElement;
    if ((gExprConstFlags & 3) != 0) words[0] |= kParamNotConstant;
    return words[0];
  }
  static LoggerAddr AddressOf(const char* name, uint32_t element = 0) {
    FieldRecord* field = FindVariable(name, nullptr, nullptr);
    return VariableValueAddress(*VariableRecordOf(field)) + 4 * element;
  }
  // A deferred block as the expression compiler leaves it for a name met before variable memory exists.
  static uint32_t Deferred(const char* text, uint32_t mode) {
    int32_t length = static_cast<int32_t>(std::strlen(text));
    auto* block = static_cast<uint32_t*>(MemAlloc(length + 5));
    block[0] = mode;
    std::memcpy(block + 1, text, static_cast<size_t>(length) + 1);
    return static_cast<uint32_t>(RegisterCodeBlock(AddrOf(block))) | kParamNotConstant | kParamDeferred;
  }
  static std::string Messages() { return gMessageBuffer; }
};

TEST_F(ParamAccessTest, WhatIsKnownWhileCompiling) {
  LoggerAddr code = 1;
  EXPECT_EQ(GetParam(&code, 0), 0u);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(GetParam(&code, kOmittedParam), 0u);

  uint32_t word = Compile("7", kModeLong);
  LoggerAddr address = GetParam(&code, word);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr<void>(address)), 7);
  EXPECT_EQ(ParamTypeFlags & kParamTypeClassMask, kParamLong);
  EXPECT_EQ(code, CodeBlockEntry(HandleIndex(word)));

  // A variable or an element with constant indices is its address; a variable index is run time.
  EXPECT_EQ(GetParam(&code, Compile("X", 0)), AddressOf("X"));
  EXPECT_EQ(GetParam(&code, Compile("A(3)", 0)), AddressOf("A", 2));
  EXPECT_EQ(GetParam(&code, Compile("A(L)", 0)), 0u);
  EXPECT_NE(code, 0u);
  EXPECT_EQ(GetParam(&code, Compile("X + 1", 0)), 0u);
  // A text variable is no value now, though a text constant is a constant.
  EXPECT_EQ(GetParam(&code, Compile("S", kModeText)), 0u);
  uint32_t text = Compile("\"abc\"", kModeText);
  EXPECT_EQ(IsConstParam(&text), 1);
  uint32_t variable = Compile("X", 0);
  EXPECT_EQ(IsConstParam(&variable), 0);
  EXPECT_EQ(Messages(), "");

  // An index out of bounds is no value.
  EXPECT_EQ(GetParam(&code, Compile("A(6)", 0)), 0u);
  EXPECT_NE(Messages(), "");
  // Once an error exists nothing is a constant.
  EXPECT_EQ(IsConstParam(&word), 0);
}

TEST_F(ParamAccessTest, DeferredExpressionCompiledOnceAndNeverReadAfterRelease) {
  uint32_t word = Deferred("A(2)", 0);
  int32_t index = HandleIndex(word);
  LoggerAddr deferredBlock = CodeBlockEntry(index);
  LoggerAddr code = 0;
  EXPECT_EQ(GetParam(&code, word), AddressOf("A", 1));
  EXPECT_EQ(Messages(), "");
  int32_t blocks = CodeBlockCount();
  // The deferred index now leads to the compiled code, not to the released block.
  EXPECT_NE(CodeBlockEntry(index), deferredBlock);
  EXPECT_EQ(CodeBlockEntry(index), code);
  EXPECT_EQ(ParamTypeFlags & kParamDeferred, 0u);
  // Later uses find the same code without compiling again.
  for (int i = 0; i < 3; ++i) {
    LoggerAddr again = 0;
    EXPECT_EQ(GetParam(&again, word), AddressOf("A", 1));
    EXPECT_EQ(again, code);
  }
  EXPECT_EQ(CodeBlockCount(), blocks);

  // A deferred text that does not compile is reported once and reads as absent afterwards.
  uint32_t bad = Deferred("Nowhere.Field", 0);
  EXPECT_EQ(GetParam(&code, bad), 0u);
  std::string first = Messages();
  EXPECT_NE(first, "");
  EXPECT_EQ(GetParam(&code, bad), 0u);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Messages(), first);
}

TEST_F(ParamAccessTest, EmptyParenthesesOnlyOnPlainVariables) {
  gMultiElementAllowed = true;
  uint32_t whole = Compile("A()", kModeLongOk);
  uint32_t inExpression = Compile("A() + 1", kModeLongOk);
  gMultiElementAllowed = false;
  ASSERT_NE(whole & kParamMultiElement, 0u);
  ASSERT_NE(inExpression & kParamMultiElement, 0u);
  LoggerAddr code = 0;
  int32_t several = -1;
  GetParamCheckReps(&code, whole, &several);
  EXPECT_EQ(several, 1);
  EXPECT_EQ(Messages(), "");
  GetParamCheckReps(&code, inExpression, &several);
  EXPECT_EQ(several, 1);
  EXPECT_EQ(Messages(), "Reps syntax () illegal within an expression.\r\n");
  GetParamCheckReps(&code, Compile("X", 0), &several);
  EXPECT_EQ(several, 0);
}

TEST_F(ParamAccessTest, ReleasedConstantCodeLeavesNoEntry) {
  uint32_t word = Compile("3", kModeLong);
  int32_t index = HandleIndex(word);
  ASSERT_NE(CodeBlockEntry(index), 0u);
  ReleaseParamCode(word);
  EXPECT_EQ(CodeBlockEntry(index), 0u);
  LoggerAddr code = 1;
  EXPECT_EQ(GetParam(&code, word), 0u);
  EXPECT_EQ(code, 0u);
  ReleaseParamCode(word);  // a second release finds nothing to free
}

}  // namespace
