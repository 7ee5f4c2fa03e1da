// The expression compiler: code shapes, folding, conversions, assignments, Case lists, errors and limits.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "expr/emitter.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "expr/expr_services.h"
#include "values/variables.h"
#include "expr_test_setup.h"

namespace {

uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t L(int32_t v) { return static_cast<uint32_t>(v); }

class ExprCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExpressionTestState();
    Declare("X", kTypeFloat, 4);
    Declare("L", kTypeLong, 4);
    Declare("D", kTypeDouble, 4);
    Declare("B", kTypeBoolean, 4);
    Declare("U", kTypeUint1, 1);
    Declare("S", kTypeString, 24);
    Declare("C", kTypeString, 4);
    gVariables[gVariableCount - 1].oneCharFlag = 1;
    Declare("A", kTypeFloat, 4, 5, 1, 1);
    Declare("M", kTypeFloat, 4, 3, 4, 2);
    AllocateDataAreas();
  }
  void TearDown() override { ResetVariables(); }

  static void Declare(const char* name, DataType type, uint32_t size, uint32_t d1 = 1, uint32_t d2 = 1,
                      uint32_t dimCount = 0) {
    uint32_t dims[3] = {d1, d2, 1};
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim | dimCount << 24, size, 0, type, -1, 0), nullptr);
  }

  // Compiles and returns the code from word 2 of the block (empty when nothing was registered).
  std::vector<uint32_t> Compile(const char* text, ExprMode mode, int32_t* error = nullptr) {
    uint32_t result[3] = {0, 0, 0};
    int32_t code = CompileExpression(text, result, mode, nullptr);
    if (error != nullptr) *error = code;
    handle = result[0];
    words[1] = result[1];
    words[2] = result[2];
    std::vector<uint32_t> out;
    if (code != 0 || HandleIndex(handle) == 0 || HandleIsDeferred(handle)) return out;
    LoggerAddr entry = HandleEntry(handle);
    const uint32_t* block = HostPtr<const uint32_t>(entry) - 2;
    int32_t count = MemBlockSize(block) / 4;
    for (int32_t i = 2; i < count; ++i) out.push_back(block[i]);
    return out;
  }
  static std::vector<uint32_t> Ops(const std::vector<uint32_t>& code) {
    std::vector<uint32_t> ops;
    for (uint32_t w : code) ops.push_back(w & 0xFFFF);
    return ops;
  }
  static std::string Messages() { return gMessageBuffer; }
  static size_t CountOp(const std::vector<uint32_t>& code, uint32_t op) {
    size_t n = 0;
    for (uint32_t w : code) n += (w & 0xFFFF) == op;
    return n;
  }

  uint32_t handle = 0;
  uint32_t words[3] = {0, 0, 0};
};

constexpr ExprMode kKeepTypes = kModeLongAccepted | kModeDoubleAccepted;

TEST_F(ExprCompilerTest, ConstantsFoldToOneShortForm) {
  struct Case {
    const char* text;
    ExprMode mode;
    std::vector<uint32_t> code;
  } cases[] = {
      {"2 + 3 * 4", kKeepTypes, {40 | kOpLong, L(14)}},
      {"2 ^ 3 ^ 2", kKeepTypes, {40, F(64)}},
      {"1 << 2 OR 1", kKeepTypes, {40 | kOpLong, L(5)}},
      {"7 / 2", kKeepTypes, {40, F(3.5f)}},
      {"7 \\ 2", kKeepTypes, {40 | kOpLong, L(3)}},
      {"-2 ^ 2", kKeepTypes, {40, F(-4)}},
      {"1.5 + 2", kKeepTypes, {40, F(3.5f)}},
      {"(1 + 2) * 4", kKeepTypes, {40 | kOpLong, L(12)}},
      {"10 MOD 3", kKeepTypes, {40 | kOpLong, L(1)}},
      {"3 > 2", kKeepTypes, {40 | kOpLong, L(-1)}},
      {"2 + 3 * 4", 0, {40, F(14)}},
      {"2.7", kModeLongRequired, {40 | kOpLong, L(2)}},
      {"-2.7", kModeLongRequired, {40 | kOpLong, L(-2)}},
      {"3000000000", kKeepTypes, {40, F(3e9f)}},
      {"2147483648", kKeepTypes, {40 | kOpLong, L(2147483647)}},
      {"12F", kKeepTypes, {40, F(12)}},
      // 15 digits are summed, more go through the library: the same values either way.
      {"000000000000009", kKeepTypes, {40 | kOpLong, L(9)}},
      {"0000000000000002147483647", kKeepTypes, {40 | kOpLong, L(2147483647)}},
      {"16777217", kKeepTypes, {40 | kOpLong, L(16777217)}},
      {"999999999999999", kKeepTypes, {40, F(999999999999999.0f)}},
      {"1234567890123456", kKeepTypes, {40, F(1234567890123456.0f)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile(c.text, c.mode), c.code) << c.text;
    EXPECT_STREQ(gMessageBuffer, "") << c.text;
  }
}

TEST_F(ExprCompilerTest, DoubleLiteralsAndModes) {
  std::vector<uint32_t> code = Compile("12R", kKeepTypes);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], 552u);
  double d;
  std::memcpy(&d, &code[1], 8);
  EXPECT_EQ(d, 12.0);
  EXPECT_NE(handle & kHandleDouble, 0u);
  // With a DOUBLE result required every unsuffixed literal is DOUBLE.
  code = Compile("12", kModeDoubleRequired);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], 552u);
  // A LONG result without LONG accepted becomes FLOAT.
  EXPECT_EQ(Compile("12", 0), (std::vector<uint32_t>{40, F(12)}));
  EXPECT_EQ(handle & (kHandleLong | kHandleDouble), 0u);
}

TEST_F(ExprCompilerTest, VariableShapesAndConvertingLoads) {
  // A lone scalar variable: one record with the short-form opcode, the area in the high half.
  std::vector<uint32_t> code = Compile("X", 0);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(code[0] & 0xFFFF, 49u);
  // A lone LONG variable read as FLOAT is no short form.
  EXPECT_EQ(Ops(Compile("L", 0)).front(), 292u);
  EXPECT_EQ(Ops(Compile("L", 0))[6], 67u);
  struct Case {
    const char* text;
    std::vector<uint32_t> ops;  // opcodes at the record starts and the single words, in order
  } cases[] = {
      {"X + L", {36, 71, 5, 39}},
      {"L + 1.5", {292, 67, 35, 5, 39}},
      {"-X ^ 2", {36, 35, 59, 10, 39}},
      {"D > L", {548, 595, 15 | kOpDouble, 96, 39}},
      {"X * D", {36, 579, 548, 7 | kOpDouble, 96, 39}},
      {"D * X", {548, 583, 7 | kOpDouble, 96, 39}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> ops = Ops(Compile(c.text, 0));
    std::vector<uint32_t> shape;
    for (size_t i = 0; i < ops.size();) {
      uint32_t op = ops[i];
      shape.push_back(op);
      uint32_t base = op & 0x7F;
      if (base == 36 || base == 46 || base == 71 || op == 583 || op == 595 || op == 548) i += 6;
      else if (op == 35 || op == 291) i += 2;
      else i += 1;
    }
    EXPECT_EQ(shape, c.ops) << c.text;
  }
}

TEST_F(ExprCompilerTest, IndicesAndDimensions) {
  std::vector<uint32_t> code = Compile("A(2)", 0);
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(code[0], 291u);
  EXPECT_EQ(code[1], 2u);
  EXPECT_EQ(code[2] & 0xFFFF, 50u);
  code = Compile("M(2, 3.7)", 0);
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(code[3], 3u);  // the FLOAT index truncated in place
  EXPECT_EQ(code[4] & 0xFFFF, 55u);
  int32_t error = 0;
  Compile("A(2,3)", 0, &error);
  EXPECT_EQ(error, kExprNoDimensions);
}

TEST_F(ExprCompilerTest, StatementsAssignmentsAndCompoundAssignments) {
  int32_t error = 0;
  Compile("X + 1", kKindStatement, &error);
  EXPECT_EQ(error, 1);
  // X is the first variable of area 0: word offset 0, one element.
  std::vector<uint32_t> ops = Compile("X = X + 1", kKindStatement, &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(ops, (std::vector<uint32_t>{36, 0, 1, 1, 1, 1, 35, F(1), 5, 47, 0, 1, 1, 1, 1, 39}));
  ops = Compile("X += 1", kKindStatement, &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(ops, (std::vector<uint32_t>{36, 0, 1, 1, 1, 1, 33, 35, F(1), 5, 34, 39}));
  // A LONG destination truncates a FLOAT right side; a BOOLEAN one has its own store.
  ops = Ops(Compile("L = 2.7", kKindStatement, &error));
  ASSERT_GE(ops.size(), 8u);
  EXPECT_EQ(ops[0], 291u);
  EXPECT_EQ(ops[1], 2u);
  EXPECT_EQ(ops[2], 47u | kOpLong);
  ops = Ops(Compile("B = X", kKindStatement));
  ASSERT_GE(ops.size(), 8u);
  EXPECT_EQ(ops[6], 324u);
  EXPECT_EQ(ops[7], 332u);
  // Text destinations: a number becomes a text temporary; a one-character text takes one more word.
  ops = Ops(Compile("S = X", kKindStatement, &error));
  ASSERT_EQ(ops.size(), 20u);
  EXPECT_EQ(ops[6], 231u);
  EXPECT_EQ(ops[12], 175u);
  EXPECT_EQ(ops[18], 0u);
  ops = Ops(Compile("C = S", kKindStatement, &error));
  ASSERT_EQ(ops.size(), 14u);
  EXPECT_EQ(ops[6], 175u);
  EXPECT_EQ(ops[12], 175u);
  // Only a variable can be assigned.
  Compile("3 = X", kKindStatement, &error);
  EXPECT_EQ(error, kExprInvalidAssignment);
  // X = Y = 3 reads the right side as a comparison.
  ops = Ops(Compile("X = L = 3", kKindStatement, &error));
  ASSERT_EQ(error, 0);
  EXPECT_EQ(CountOp(Compile("X = L = 3", kKindStatement), 20 | kOpLong), 1u);
}

TEST_F(ExprCompilerTest, TextLiteralsAndConcatenation) {
  std::vector<uint32_t> code = Compile("\"it\"\"s\"", kModeTextAllowed);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], 166u);
  EXPECT_STREQ(HostPtr<const char>(code[1]), "it\"s");
  EXPECT_NE(handle & kHandleText, 0u);
  // 1 & 2 folds to one text constant.
  code = Compile("1 & 2", kModeTextAllowed);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], 166u);
  EXPECT_STREQ(HostPtr<const char>(code[1]), "12");
  // X & 2: a number-to-text temporary for each side and one concatenation.
  code = Compile("X & 2", kModeTextAllowed);
  EXPECT_EQ(CountOp(code, 231), 1u);
  EXPECT_EQ(CountOp(code, 133), 1u);
  // A text compared with a number: 31 then the comparison; a number with a text: 60 then it.
  code = Compile("\"5\" > X", 0);
  EXPECT_EQ(CountOp(code, 31), 1u);
  EXPECT_EQ(CountOp(code, 15), 1u);
  code = Compile("X > \"5\"", 0);
  EXPECT_EQ(CountOp(code, 231), 0u);
  EXPECT_EQ(CountOp(code, 60), 1u);
  EXPECT_EQ(CountOp(code, 15), 1u);
  // A number joined to a text literal by + becomes text once, before the literal.
  code = Compile("X + \"a\"", kModeTextAllowed);
  EXPECT_EQ(CountOp(code, 231), 1u);
  EXPECT_EQ(CountOp(code, 133), 1u);
  Compile("\"ab", kModeTextAllowed);
  EXPECT_NE(Messages().find("String without end quote"), std::string::npos);
}

TEST_F(ExprCompilerTest, ErrorCodesAndTheFirstOneWins) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"1.2.3", kExprInvalidDot}, {"1E", kExprInvalidNumber}, {"#", kExprInvalidSymbol},
      {"(1", kExprCloseParen},    {"1 2", kExprIncomplete},   {"SIN", kExprExpectsOpen},
      {"1.2.3 + #", kExprInvalidDot}, {"1 / 0", kExprDivideByZero},
      {"----------X", kExprInvalid},  {"---------X", 0},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    int32_t error = -1;
    Compile(c.text, 0, &error);
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_STREQ(ExprErrorText[12], "No Matching, or out of place ) in expression");
  EXPECT_STREQ(ExprErrorTextOf(99), "ERR_INTERNAL");
}

TEST_F(ExprCompilerTest, CaseListsCompareWithTheSelectValue) {
  Compile("1", kKindCaseList);
  EXPECT_NE(Messages().find("Case outside Select."), std::string::npos);
  ResetDiagnostics();
  PushSelectType(0);
  std::vector<uint32_t> code = Compile("1, 3, 5", kKindCaseList);
  EXPECT_EQ(CountOp(code, 58), 3u);
  EXPECT_EQ(CountOp(code, 11), 2u);
  code = Compile("1 To 5", kKindCaseList);
  EXPECT_EQ(CountOp(code, 45), 1u);
  EXPECT_EQ(CountOp(code, 58), 0u);
  std::vector<uint32_t> is = Compile("Is > 5", kKindCaseList);
  EXPECT_EQ(Compile("> 5", kKindCaseList), is);
  EXPECT_EQ(CountOp(is, 44), 1u);
  EXPECT_EQ(CountOp(is, 15), 1u);
  EXPECT_STREQ(gMessageBuffer, "");
  PopSelectType();
  // A text Select: each text item is compared with it by 21 and the truth values are ORed; the first
  // truth value never turns into a text before the next item.
  PushSelectType(kHandleText);
  code = Compile("\"b\", \"c\", \"d\"", kKindCaseList);
  EXPECT_EQ(CountOp(code, 21), 3u);
  EXPECT_EQ(CountOp(code, 11), 2u);
  EXPECT_EQ(CountOp(code, 231), 0u);
  EXPECT_STREQ(gMessageBuffer, "");
  PopSelectType();
  PopSelectType();
  EXPECT_NE(Messages().find("EndSelect w/o Select"), std::string::npos);
  EXPECT_EQ(SelectTypeCount(), 0);
}

TEST_F(ExprCompilerTest, LimitsGiveAClearMessageAndNoOverrun) {
  // Code length: 100 variable terms need far more than 491 words.
  std::string text = "X";
  for (int i = 0; i < 70; ++i) text += "+X";
  int32_t error = -1;
  std::vector<uint32_t> code = Compile(text.c_str(), 0, &error);
  EXPECT_TRUE(code.empty());
  EXPECT_EQ(HandleIndex(handle), 0);
  EXPECT_NE(Messages().find("Expression too long, break it up."), std::string::npos);
  // Stack depth: right-nested sums keep every left operand on the stack.
  ResetDiagnostics();
  text.clear();
  for (int i = 0; i < 25; ++i) text += "X+(";
  text += "X";
  text += std::string(25, ')');
  code = Compile(text.c_str(), 0, &error);
  EXPECT_TRUE(code.empty());
  EXPECT_NE(Messages().find("Expression nesting level exceeded, break up expression."), std::string::npos);
  // Texts of 512 bytes or more are refused; 511 bytes compile.
  ResetDiagnostics();
  std::string blanks(510, ' ');
  EXPECT_EQ(Compile((blanks + "1").c_str(), 0), (std::vector<uint32_t>{40, F(1)}));
  Compile((blanks + "12").c_str(), 0, &error);
  EXPECT_EQ(error, 0);
  EXPECT_NE(Messages().find("Expression exceeds max length of 512."), std::string::npos);
}

TEST_F(ExprCompilerTest, CompoundStoreConversionIsNotCountedAgainstTheLimit) {
  // S -= X+...+X+2+2 with 67 X's: S's read 6, the save 1, the X's 6 + 66 * 7, the constants 2 * 3, the
  // sum made text 6, the text minus 1, the store 1 and the end 1 are 490 words, 492 with the result
  // slot: the limit. The sign made text for S adds 6 words, which the limit does not count.
  std::string sum = "X";
  for (int i = 1; i < 67; ++i) sum += "+X";
  int32_t error = -1;
  std::vector<uint32_t> code = Ops(Compile(("S -= " + sum + "+2+2").c_str(), kKindStatement, &error));
  EXPECT_EQ(error, 0);
  EXPECT_STREQ(gMessageBuffer, "");
  ASSERT_EQ(code.size(), 496u);
  EXPECT_EQ(code[code.size() - 9], 81u);
  EXPECT_EQ(code[code.size() - 8], 231u);
  EXPECT_EQ(code[code.size() - 2], 34u);
  // One more constant is 3 words past the limit, as without the conversion.
  ResetDiagnostics();
  code = Compile(("S -= " + sum + "+2+2+2").c_str(), kKindStatement, &error);
  EXPECT_TRUE(code.empty());
  EXPECT_NE(Messages().find("Expression too long, break it up."), std::string::npos);
}

TEST_F(ExprCompilerTest, DeepParenthesesNeitherCrashNorOverflow) {
  std::string text = std::string(255, '(') + "1" + std::string(255, ')');
  EXPECT_EQ(Compile(text.c_str(), 0), (std::vector<uint32_t>{40, F(1)}));
  int32_t error = 0;
  Compile(std::string(511, '(').c_str(), 0, &error);
  EXPECT_NE(error, 0);
  ResetDiagnostics();
  Compile(std::string(10000, '(').c_str(), 0, &error);
  EXPECT_NE(Messages().find("Expression exceeds max length of 512."), std::string::npos);
  // Binary junk of every byte value.
  std::string junk;
  for (int i = 1; i < 256; ++i) junk += static_cast<char>(i);
  ResetDiagnostics();
  Compile(junk.c_str(), 0, &error);
  EXPECT_NE(error, 0);
}

TEST_F(ExprCompilerTest, SignatureAdvancesOverEveryBlock) {
  gCodeSignature = kSignatureSeed;
  Compile("X + 1", 0);
  uint32_t plus = gCodeSignature;
  gCodeSignature = kSignatureSeed;
  Compile("X - 1", 0);
  EXPECT_NE(gCodeSignature, plus);
  EXPECT_NE(plus, kSignatureSeed);
}

TEST_F(ExprCompilerTest, QualifiedNamesAreDeferredInPassOne) {
  gVariableMemoryPending = true;
  uint32_t result[3] = {0, 0, 0};
  ASSERT_EQ(CompileExpression("X += T.F", result, kKindStatement, nullptr), 0);
  EXPECT_TRUE(HandleIsDeferred(result[0]));
  const uint8_t* block = HostPtr<const uint8_t>(HandleEntry(result[0]));
  EXPECT_EQ(LoadAt<uint32_t>(block), kKindStatement);
  EXPECT_STREQ(reinterpret_cast<const char*>(block + 4), "X += T.F");
  EXPECT_STREQ(gMessageBuffer, "");
  // Once variable memory exists the name is resolved: here there is no table T.
  gVariableMemoryPending = false;
  Compile("T.F + 1", 0);
  EXPECT_NE(Messages().find("Could not find T."), std::string::npos);
}

TEST_F(ExprCompilerTest, BuiltInCallsConvertTheirArguments) {
  std::vector<uint32_t> code = Compile("SIN(L)", 0);
  ASSERT_GE(code.size(), 10u);
  EXPECT_EQ(code[0] & 0xFFFF, 292u);
  EXPECT_EQ(code[6], 67u);
  EXPECT_EQ(code[7], 3u);
  EXPECT_EQ(code[8], 1u);
  // PWR of a FLOAT and a DOUBLE variable: the double implementation, the first argument widened.
  code = Compile("PWR(X, D)", kKeepTypes);
  EXPECT_EQ(CountOp(code, 515), 1u);
  EXPECT_EQ(CountOp(code, 579), 1u);
  EXPECT_EQ(code[6], 579u);
}

TEST_F(ExprCompilerTest, FileCallsReadTheirArgumentsTypeAndGiveLong) {
  struct Case {
    const char* text;
    uint32_t flags;
  } cases[] = {{"FileSize(L)", 0x100}, {"FileSize(X)", 0}, {"FileTime(D)", 0x200}, {"FileSize(\"CPU:A\")", 0x80}};
  for (const Case& c : cases) {
    std::vector<uint32_t> code = Compile(c.text, kKeepTypes);
    size_t at = 0;
    while (at < code.size() && code[at] != 87u) ++at;
    ASSERT_LT(at + 1, code.size()) << c.text;
    EXPECT_EQ(code[at + 1], c.flags) << c.text;
  }
  // The LONG result meets a FLOAT left operand converted (67), and prints as a LONG (487).
  std::vector<uint32_t> code = Compile("X + FileTime(L)", 0);
  ASSERT_GE(code.size(), 12u);
  EXPECT_EQ(code[code.size() - 3], 67u);
  EXPECT_EQ(code[code.size() - 2], 5u);
  code = Compile("\"T\" & FileTime(1)", kModeTextAllowed);
  EXPECT_EQ(CountOp(code, 487), 1u);
  EXPECT_EQ(CountOp(code, 231), 0u);
}

TEST_F(ExprCompilerTest, FindSpaSearchOfEachType) {
  EXPECT_EQ(CountOp(Compile("FindSpa(L,L,1,L)", kKeepTypes), 281), 1u);
  EXPECT_EQ(CountOp(Compile("FindSpa(X,X,1,A)", kKeepTypes), 280), 1u);
  // DOUBLE bounds and source take the FLOAT search, without a message.
  EXPECT_EQ(CountOp(Compile("FindSpa(D,D,1,D)", kKeepTypes), 280), 1u);
  EXPECT_EQ(Messages(), "");
}

}  // namespace

namespace {

// A number format is sized from the last text compiled (its format, 60 bytes more), and sums the sizes in
// 64 bits: a size at the top of the range asks for a buffer no allocation can give and ends the compile
// with "Out of memory.", never a wrapped, tiny buffer. FormatLongLong takes no text, so the last text is
// the one before it.
TEST_F(ExprCompilerTest, TextFunctionSizesNearTheLimitEndInOutOfMemory) {
  for (const char* text : {"FormatLongLong(L)", "FormatLongLong(D)"}) {
    gTextSizeHistory[0] = INT32_MAX - 1;
    gErrorCount = 0;
    gMessageBuffer[0] = 0;
    EXPECT_THROW(Compile(text, kModeTextAllowed), ProcessExit) << text;
    EXPECT_NE(Messages().find("Out of memory."), std::string::npos) << text;
  }
}

// A text function's buffer takes the size of the text variable it works on, whatever text the compiler
// saw before: S is a String * 24, C a String * 4 (declared with no dimensions, a one-character flag).
TEST_F(ExprCompilerTest, TextFunctionBuffersTakeTheDeclaredLengthOfTheirText) {
  struct Case {
    const char* text;
    uint32_t op;
    uint32_t size;
  };
  for (const Case& c : {Case{"UpperCase(S)", 237, 24}, Case{"Trim(C)", 247, 4}, Case{"Left(S, 2)", 245, 24}}) {
    Compile("\"abcdefghijklmnopqrstuvwxyz0123456789\"", kModeTextAllowed);
    std::vector<uint32_t> code = Compile(c.text, kModeTextAllowed);
    size_t at = 0;
    while (at < code.size() && code[at] != c.op) ++at;
    ASSERT_LT(at + 2, code.size()) << c.text;
    EXPECT_EQ(code[at + 2], c.size) << c.text;  // the temporary's buffer size
  }
}

// Each compile starts with no text sizes left from the one before.
TEST(ExprCompilerResetTest, TextSizesStartEmptyInEachCompile) {
  gTextSizeHistory[0] = INT32_MAX - 1;
  ResetCompileState();
  EXPECT_EQ(gTextSizeHistory[0], 0);
}

}  // namespace
