#include "expr/expr_code.h"

#include <gtest/gtest.h>

#include "base/process_exit.h"

namespace {

TEST(ExprCodeTest, RegistrationCountsFromOneAndGrowthKeepsEarlierEntries) {
  SetEndProcessThrows(true);
  ResetCodeBlockTable();
  EXPECT_EQ(CodeBlockEntry(0), 0u);
  EXPECT_EQ(CodeBlockEntry(1), 0u);
  for (int32_t i = 1; i <= 250; ++i) ASSERT_EQ(RegisterCodeBlock(0x20000 + 4 * static_cast<uint32_t>(i)), i);
  EXPECT_EQ(CodeBlockCount(), 250);
  // The 100th and 200th registrations grew the table; every entry is still there.
  for (int32_t i = 1; i <= 250; ++i) ASSERT_EQ(CodeBlockEntry(i), 0x20000 + 4 * static_cast<uint32_t>(i));
  EXPECT_EQ(CodeBlockEntry(251), 0u);
  EXPECT_EQ(HandleEntry(7 | kHandleLong | kHandleBoolean), CodeBlockEntry(7));
  ResetCodeBlockTable();
}

TEST(ExprCodeTest, HandleAndOperationWordLayout) {
  EXPECT_TRUE(HandleIsDeferred(5 | kHandleDeferred));
  EXPECT_FALSE(HandleIsDeferred(5 | (1u << 28)));
  EXPECT_EQ(HandleIndex(0x3FFFFF | kHandleText), 0x3FFFFF);
  // The type forms of one operation are the FLOAT number with the flags.
  EXPECT_EQ(kOpAdd | kOpLong, 261u);
  EXPECT_EQ(kOpEnd | kOpDouble, 551u);
  EXPECT_EQ(kOpTextStore0, 175u);
  EXPECT_EQ(kOpShort0 | kOpLong | kOpByte, 0x8131u);
  // A record's first word carries the signed area number in its high half.
  uint32_t w = RecordWord0(kOpShort0 | kOpDouble, -2);
  EXPECT_EQ(OpOf(w), 561u);
  EXPECT_EQ(RecordArea(w), -2);
  EXPECT_EQ(RecordArea(RecordWord0(kOpLoad0, 1)), 1);
}

TEST(ExprCodeTest, ExpressionErrorKeepsTheFirstCode) {
  gExprError = 0;
  SetExprError(kExprDivideByZero);
  SetExprError(kExprInvalid);
  EXPECT_EQ(gExprError, kExprDivideByZero);
  gExprError = 0;
}

}  // namespace
