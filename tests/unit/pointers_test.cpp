// Pointers: the pointer value made by the at sign, dereference loads and stores, the name text of a
// pointer, and the bounds of each.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "values/variables.h"
#include "expr_test_setup.h"

namespace {

constexpr ExprMode kKeep = kModeLongAccepted | kModeDoubleAccepted | kModeTextAllowed;

class PointersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionTestState();
    gRunState = kRunStateCompiling;
    // A is the 7th variable declared: index 6, pointer number 7.
    Declare("X", kTypeFloat, 4);
    Declare("P", kTypeLong, 4);
    Declare("Q", kTypeLong, 4);
    Declare("S", kTypeString, 24);
    Declare("T", kTypeString, 24);
    Declare("D", kTypeDouble, 8);
    Declare("A", kTypeFloat, 4, 5);
    Declare("M", kTypeLong, 4, 3, 4, 2);
    AllocateDataAreas();
  }
  void TearDown() override {
    ResetVariables();
    gRunState = kRunStateCompiling;
  }

  static void Declare(const char* name, DataType type, uint32_t size, uint32_t d1 = 1, uint32_t d2 = 1,
                      uint32_t dimCount = 0) {
    uint32_t dims[3] = {d1, d2, 1};
    if (dimCount == 0 && d1 > 1) dimCount = 1;
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim | dimCount << 24, size, 0, type, -1, 0), nullptr);
  }
  static int32_t Index(const char* name) {
    uint32_t head[6];
    int32_t index = -1;
    FindVariable(name, head, &index);
    return index;
  }
  template <typename T>
  static T* Value(const char* name, int32_t element = 0) {
    const VariableRecord& v = gVariables[Index(name)];
    int32_t size = v.descriptor.type == kTypeString ? 24 : v.descriptor.type == kTypeDouble ? 8 : 4;
    return HostPtr<T>(VariableValueAddress(v) + static_cast<LoggerAddr>(element * size));
  }
  static LoggerAddr AddressOf(const char* name, int32_t element = 0) { return AddrOf(Value<uint8_t>(name, element)); }

  // Compiles; the code from word 2 (empty on an error code).
  std::vector<uint32_t> Compile(const char* text, ExprMode mode, int32_t* error = nullptr) {
    ResetDiagnostics();
    uint32_t result[3] = {0, 0, 0};
    int32_t code = CompileExpression(text, result, mode, nullptr);
    if (error != nullptr) *error = code;
    handle = result[0];
    std::vector<uint32_t> out;
    if (code != 0 || HandleIndex(handle) == 0) return out;
    const uint32_t* block = HostPtr<const uint32_t>(HandleEntry(handle)) - 2;
    for (int32_t i = 2; i < MemBlockSize(block) / 4; ++i) out.push_back(block[i]);
    return out;
  }
  // Compiles and runs; the result address (0 when the compile or the evaluation failed).
  LoggerAddr Run(const char* text, ExprMode mode = kKeep) {
    int32_t error = 0;
    Compile(text, mode, &error);
    EXPECT_EQ(error, 0) << text << " " << gMessageBuffer;
    if (error != 0) return 0;
    return EvaluateExpression(HandleEntry(handle), 0, 0);
  }
  int32_t RunLong(const char* text) {
    LoggerAddr r = Run(text);
    EXPECT_NE(r, 0u) << text;
    return r == 0 ? 0 : *HostPtr<int32_t>(r);
  }
  float RunFloat(const char* text) {
    LoggerAddr r = Run(text, 0);
    EXPECT_NE(r, 0u) << text;
    return r == 0 ? 0 : *HostPtr<float>(r);
  }

  uint32_t handle = 0;
};

TEST_F(PointersTest, AddressOfGivesVariableNumberAndElementOffset) {
  ASSERT_EQ(Index("A"), 6);
  std::vector<uint32_t> code = Compile("@A(3)", kKeep);
  // The index, then the record with 346 and the base access and pointer number in word 2.
  ASSERT_EQ(code.size(), 9u);
  EXPECT_EQ(code[0], 291u);
  EXPECT_EQ(code[1], 3u);
  EXPECT_EQ(code[2] & 0xFFFF, 346u);
  EXPECT_EQ(code[4], 46u + (7u << 20));
  EXPECT_EQ(RunLong("@A(3)"), 7 * 0x100000 + 2);
  EXPECT_EQ(RunLong("@X"), 1 * 0x100000);
  EXPECT_EQ(RunLong("@M(2, 3)"), (Index("M") + 1) * 0x100000 + 1 * 4 + 2);
  EXPECT_EQ(RunLong("@A(1) + 1"), 7 * 0x100000 + 1);
  // An element outside the variable is out of bounds as for any access.
  EXPECT_EQ(Run("@A(6)"), 0u);
  EXPECT_NE(std::strstr(gMessageBuffer, "Variable A out of bounds."), nullptr) << gMessageBuffer;
  EXPECT_EQ(Run("@A(0)"), 0u);
}

TEST_F(PointersTest, AddressOfANameHeldInAText) {
  std::strcpy(Value<char>("T"), "a(2)");
  EXPECT_EQ(RunLong("@(T)"), 7 * 0x100000 + 1);
  std::strcpy(Value<char>("T"), "m(3,4)");
  EXPECT_EQ(RunLong("@(T)"), (Index("M") + 1) * 0x100000 + (2 * 4 + 3) * 1 + 0);
  std::strcpy(Value<char>("T"), "x");
  EXPECT_EQ(RunLong("@(T)"), 0x100000);
  // An offset beyond the variable makes no pointer.
  std::strcpy(Value<char>("T"), "A(9)");
  EXPECT_EQ(Run("@(T)"), 0u);
}

TEST_F(PointersTest, DereferenceLoads) {
  Value<float>("A", 2)[0] = 2.5f;
  Value<float>("A", 3)[0] = 4.0f;
  *Value<uint32_t>("P") = 7 * 0x100000 + 2;
  // A LONG dereference of a FLOAT truncates; followed by a conversion to FLOAT the value stays.
  EXPECT_EQ(RunLong("!P + 0"), 2);
  EXPECT_FLOAT_EQ(RunFloat("!P"), 2.5f);
  EXPECT_FLOAT_EQ(RunFloat("!(FLOAT!)P * 2"), 5.0f);
  // An index written on the pointer moves within the designated variable.
  EXPECT_EQ(RunLong("!P(2) + 0"), 4);
  // Alone, the dereference is the designated element itself.
  EXPECT_EQ(Run("!P"), AddressOf("A", 2));
  // A DOUBLE dereference widens.
  LoggerAddr r = Run("!(DOUBLE!)P");
  ASSERT_NE(r, 0u);
  EXPECT_EQ(LoadAt<double>(HostPtr<void>(r)), 2.5);
  // A pointer to a text.
  std::strcpy(Value<char>("S"), "17");
  *Value<uint32_t>("Q") = static_cast<uint32_t>(Index("S") + 1) << 20;
  EXPECT_EQ(RunLong("!Q + 1"), 18);
  r = Run("!(STRING!)Q & \"x\"");
  ASSERT_NE(r, 0u);
  EXPECT_STREQ(HostPtr<const char>(r), "17x");
  // ARRAYLENGTH and TYPEOF of a dereference answer from the designated variable.
  EXPECT_EQ(RunLong("ARRAYLENGTH(!P)"), 5);
  EXPECT_EQ(RunLong("TYPEOF(!P)"), static_cast<int32_t>(kTypeFloat));
}

TEST_F(PointersTest, NothingDesignatedGivesNoValue) {
  struct Case {
    uint32_t pointer;
    const char* text;
  } cases[] = {
      {0, "!P + 0"},                         // no variable 0
      {(200u << 20), "!P + 0"},              // beyond the variables
      {7 * 0x100000 + 5, "!P + 0"},          // offset past A's five elements
      {7 * 0x100000 + 4, "!P(2) + 0"},       // moved past the end
      {7 * 0x100000, "!P(0) + 0"},           // moved before the start
  };
  for (const Case& c : cases) {
    *Value<uint32_t>("P") = c.pointer;
    EXPECT_EQ(Run(c.text), 0u) << c.text << " " << c.pointer;
    EXPECT_STREQ(gMessageBuffer, "") << c.text;
  }
}

TEST_F(PointersTest, StoresThroughPointers) {
  *Value<uint32_t>("P") = 7 * 0x100000 + 1;
  // P has no pointer form: a LONG dereference, whose store converts the LONG value to the FLOAT target.
  ASSERT_NE(Run("!P = 7.5", kKindStatement), 0u);
  EXPECT_EQ(Value<float>("A", 1)[0], 7.0f);
  EXPECT_EQ(Run("!(FLOAT!)P(2) = 7.5", kKindStatement), AddressOf("A", 2));
  EXPECT_EQ(Value<float>("A", 2)[0], 7.5f);
  // Into a text: the number as text; into a LONG: a text's leading integer.
  *Value<uint32_t>("Q") = static_cast<uint32_t>(Index("S") + 1) << 20;
  ASSERT_NE(Run("!(FLOAT!)Q = 1.25", kKindStatement), 0u);
  EXPECT_STREQ(Value<char>("S"), "1.25");
  ASSERT_NE(Run("!(STRING!)Q = \"abc\"", kKindStatement), 0u);
  EXPECT_STREQ(Value<char>("S"), "abc");
  *Value<uint32_t>("Q") = static_cast<uint32_t>(Index("M") + 1) << 20;
  ASSERT_NE(Run("!(STRING!)Q = \"42 units\"", kKindStatement), 0u);
  EXPECT_EQ(Value<int32_t>("M")[0], 42);
  // Into a DOUBLE.
  *Value<uint32_t>("Q") = static_cast<uint32_t>(Index("D") + 1) << 20;
  ASSERT_NE(Run("!(DOUBLE!)Q = 0.1R", kKindStatement), 0u);
  EXPECT_EQ(LoadAt<double>(Value<uint8_t>("D")), 0.1);
  // A pointer that designates nothing stores nothing.
  *Value<uint32_t>("Q") = 0;
  EXPECT_EQ(Run("!Q = 3", kKindStatement), 0u);
}

TEST_F(PointersTest, PointerNameText) {
  *Value<uint32_t>("P") = 7 * 0x100000 + 2;
  LoggerAddr r = Run("!(P)");
  ASSERT_NE(r, 0u);
  EXPECT_STREQ(HostPtr<const char>(r), "A(3)");
  *Value<uint32_t>("P") = 7 * 0x100000;
  r = Run("!(P)");
  ASSERT_NE(r, 0u);
  EXPECT_STREQ(HostPtr<const char>(r), "A");
  *Value<uint32_t>("P") = 300u << 20;
  EXPECT_EQ(Run("!(P)"), 0u);
  EXPECT_NE(std::strstr(gMessageBuffer, "out of bounds"), nullptr) << gMessageBuffer;
}

TEST_F(PointersTest, CompileErrors) {
  struct Case {
    const char* text;
    ExprMode mode;
    const char* message;
    int32_t error;
  } cases[] = {
      {"@3", kKeep, "@ operator must operate on a variable or on tablename.fieldname", 0},
      {"@(X)", kKeep, "Variable must be of type STRING", 0},
      // P points to no Function: the call's arguments cannot follow.
      {"(!P)(1)", kKeep, nullptr, kExprIncomplete},
      {"!3", kKeep, nullptr, kExprPtr},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    Compile(c.text, c.mode, &error);
    if (c.message != nullptr) {
      EXPECT_NE(std::strstr(gMessageBuffer, c.message), nullptr) << c.text << gMessageBuffer;
    }
    if (c.error != 0) {
      EXPECT_EQ(error, c.error) << c.text;
    }
    EXPECT_TRUE(gErrorCount > 0 || error != 0) << c.text;
  }
  // Truncated forms fail without reading past the text.
  for (const char* text : {"@", "!", "@(", "!(", "!(P", "@(T", "!(FLOAT!)", "@A(", "!P(", "!P = "}) {
    int32_t error = 0;
    Compile(text, kKindStatement, &error);
    EXPECT_TRUE(gErrorCount > 0 || error != 0) << text;
  }
  // (!P) in parentheses is an ordinary operand.
  *Value<uint32_t>("P") = 7 * 0x100000;
  Value<float>("A")[0] = 3.0f;
  EXPECT_EQ(RunLong("(!P) * 2"), 6);
}

TEST_F(PointersTest, VariableNumbersBeyondTwelveBitsAreRefused) {
  // Variable number + 1 = 0x800 would read as the table-field mark.
  char name[16];
  for (int i = gVariableCount; i <= 0x7FF; ++i) {
    std::snprintf(name, sizeof name, "V%d", i);
    Declare(name, kTypeLong, 4);
  }
  int32_t error = 0;
  Compile("@V2046", kKeep, &error);
  EXPECT_EQ(error, 0);
  Compile("@V2047", kKeep, &error);
  EXPECT_EQ(error, kExprPtr);
}

}  // namespace
