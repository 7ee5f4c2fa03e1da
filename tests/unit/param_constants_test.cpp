// The constant helpers: each type's value read at once, a text cut to its destination, and a text that
// names a variable refused.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "base/diagnostics.h"
#include "statements/param_constants.h"
#include "values/variables.h"
#include "expr_test_setup.h"

namespace {

class ParamConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionTestState();
    gVariableMemoryPending = true;
    uint32_t one[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(one, "L", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
    gCurrentLine = 7;
  }
  // TearDown restores the pending flag and the line number, so later tests start from their
  // defaults.
  void TearDown() override {
    gVariableMemoryPending = false;
    gCurrentLine = 0;
    ResetVariables();
  }
  static std::string Messages() { return gMessageBuffer; }
};

// The floats are compared bit for bit, so 1.5 * 2 must give exactly 3.0f and not a near value.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

TEST_F(ParamConstantsTest, ConstantHelpers) {
  int32_t l = 0;
  // "2.7" read as an integer gives 2, which is truncation and not rounding. A return of 1 means
  // success.
  EXPECT_EQ(ParseConstParameter("2.7", &l), 1);
  EXPECT_EQ(l, 2);
  float f = 0;
  EXPECT_EQ(ParseConstFloat("1.5 * 2", &f), 1);
  EXPECT_EQ(F(f), F(3.0f));
  double d = 0;
  EXPECT_EQ(ParseConstDouble("0.1", &d), 1);
  EXPECT_EQ(d, 0.1);
  char buffer[4];
  // The returned text is the whole "abcdef", but the 4-byte buffer takes only "abc" and its
  // terminator.
  const char* s = ParseConstString("\"abcdef\"", buffer, sizeof buffer);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abcdef");
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(Messages(), "");
  // l is set to 5 first, to show that a refused parameter returns 0 and also writes 0.
  l = 5;
  EXPECT_EQ(ParseConstParameter("L + 1", &l), 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(Messages(), "line 7: Variable illegal in Parameter: L + 1.\r\n");
}

}  // namespace
