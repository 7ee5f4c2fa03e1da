// Expr statements in the array form (an array written with empty parentheses) and in the element form,
// compiled from program text and run as the logger runs them; the per-element and copy forms of Move.
#include <string>

#include "program/move.h"
#include "program/statement_keywords.h"
#include "program_run_fixture.h"

namespace {

class ArrayFormTest : public ProgramRunTest {
 protected:
  // Runs every expression statement of the main chain once, in order.
  static void RunStatements() {
    gRunState = kRunStateRunning;
    for (LoggerAddr r = gBeginProgRecord; r != 0; r = HostPtr<RecordHead>(r)->next) {
      uint32_t executor = HostPtr<RecordHead>(r)->executor;
      if (executor == kExecutorExpression || executor == kExecutorExpressionSwath) RunExecutor(r);
    }
  }
  void ExpectFloats(const char* name, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) {
      EXPECT_EQ(Get<float>(name, i), v) << name << "(" << i + 1 << ")";
      ++i;
    }
  }
};

TEST_F(ArrayFormTest, AnElementWithIndicesIsOneElement) {
  ASSERT_EQ(CompileBody("Public a(5), b(2,3), x, y, total, k As Long",
                        "x = a(3)\r\n"
                        "a(4) = 0\r\n"
                        "k = 2\r\n"
                        "y = 2 * a(k+1) + Sqr(a(k))\r\n"
                        "b(2,3) = b(1,3) * 2"),
            "");
  EXPECT_TRUE(Records(kExecutorExpressionSwath).empty());
  Set<float>("a", {1, 4, 9, 16, 25});
  Set<float>("b", {1, 2, 7, 4, 5, 6});
  RunStatements();
  EXPECT_EQ(Get<float>("x"), 9.0f);
  ExpectFloats("a", {1, 4, 9, 0, 25});
  EXPECT_EQ(Get<float>("y"), 2 * 9.0f + 2.0f);
  ExpectFloats("b", {1, 2, 7, 4, 5, 14});  // b(2,3) = b(1,3) * 2
}

TEST_F(ArrayFormTest, LoopsOverElementsWithAVariableIndex) {
  // The way field programs sum and fill arrays.
  ASSERT_EQ(CompileBody("Public a(10), c(10), total, k As Long",
                        "total = 0\r\n"
                        "For k = 1 To 10\r\n"
                        "  total = total + a(k)\r\n"
                        "  c(k) = a(k) * 2\r\n"
                        "Next k"),
            "");
  EXPECT_TRUE(Records(kExecutorExpressionSwath).empty());
}

TEST_F(ArrayFormTest, EmptyParenthesesRepeatOverTheElements) {
  ASSERT_EQ(CompileBody("Public a(5), b(5), c(4), s(3) As String * 8",
                        "a() += 1\r\n"
                        "b() = a() * 2 + 1\r\n"
                        "c() = a(3)\r\n"
                        "a(4) = b()\r\n"
                        "s() = \"x\""),
            "");
  std::vector<LoggerAddr> swaths = Records(kExecutorExpressionSwath);
  ASSERT_EQ(swaths.size(), 5u);
  // The count is the smallest of the statement's multi-element operands: a(4) has two elements left,
  // c() four and a(3) three.
  int32_t counts[5] = {5, 5, 3, 2, 3};
  for (size_t i = 0; i < swaths.size(); ++i) EXPECT_EQ(HostPtr<ExprRecord>(swaths[i])->count, counts[i]) << i;
  Set<float>("a", {1, 2, 3, 4, 5});
  RunStatements();
  // a() += 1 raised every element; b() = a() * 2 + 1; c() = a(3) steps from a(3); a(4) = b() steps both.
  ExpectFloats("b", {5, 7, 9, 11, 13});
  ExpectFloats("c", {4, 5, 6, 0});
  ExpectFloats("a", {2, 3, 4, 5, 7});
  // A String * 8 element takes 12 bytes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Text("s", i, 12), "x") << i;
}

TEST_F(ArrayFormTest, StatementNamingAFieldKeepsItsFormWhenCompiledLater) {
  // A qualified name defers the statement until the tables exist; it is counted again then.
  ASSERT_EQ(CompileBody("Public a(3), c(2), x", "c() = Public.x + a()"), "");
  std::vector<LoggerAddr> swaths = Records(kExecutorExpressionSwath);
  ASSERT_EQ(swaths.size(), 1u);
  EXPECT_EQ(HostPtr<ExprRecord>(swaths[0])->count, 2);
  Set<float>("a", {1, 2, 3});
  Set<float>("x", {10});
  RunStatements();
  ExpectFloats("c", {11, 12});
}

TEST_F(ArrayFormTest, ArrayFormRules) {
  struct Case {
    const char* body;
    const char* messages;
  } cases[] = {
      // A variable index cannot be stepped.
      {"c() = a(k)", "line 6: Cannot process multiple elements in a variably indexed array\r\n"},
      // A Function called F() is no array.
      {"x = F() + a(k)", ""},
      {"x = T(2,1,3)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    std::string messages = Compile(
        "Public a(5), c(5), x, k As Long, T(2,2,3)\r\nFunction F\r\n  F = 1\r\nEndFunction\r\nBeginProg\r\n" +
        std::string(c.body) + "\r\nEndProg\r\n");
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(ArrayFormTest, LeadingMinusMarksTheSteppedDimension) {
  // b(-1,2) steps the first dimension from row 1 in column 2; the character position (the third index of
  // a text) of s(1,1,2) is never stepped: its second index is.
  ASSERT_EQ(CompileBody("Public b(3,2), c(3), s(2,3) As String * 4, t(3) As String * 4",
                        "c() = b(-1,2)\r\n"
                        "t() = s(1,1,2)"),
            "");
  std::vector<LoggerAddr> swaths = Records(kExecutorExpressionSwath);
  ASSERT_EQ(swaths.size(), 2u);
  EXPECT_EQ(HostPtr<ExprRecord>(swaths[0])->count, 3);
  EXPECT_EQ(HostPtr<ExprRecord>(swaths[1])->count, 3);
  Set<float>("b", {1, 2, 3, 4, 5, 6});
  // A String * 4 element takes 8 bytes.
  const char* texts[3] = {"ab", "cd", "ef"};
  for (int i = 0; i < 3; ++i) std::strcpy(reinterpret_cast<char*>(ValueOf("s")) + 8 * i, texts[i]);
  RunStatements();
  ExpectFloats("c", {2, 4, 6});
  EXPECT_EQ(Text("t", 0, 8), "b");
  EXPECT_EQ(Text("t", 1, 8), "d");
  EXPECT_EQ(Text("t", 2, 8), "f");
}

TEST_F(ArrayFormTest, DisableVarAndMoveSourcesTakeThePerElementFormOnlyWithEmptyParentheses) {
  ASSERT_EQ(CompileBody("Public A(5), B(5), f(3), x, k As Long\r\n"
                        "DataTable (T,1,10)\r\n  Average (1,x,FP2,f(k))\r\n  Average (3,A(1),FP2,f())\r\nEndTable",
                        "Move (B(1),1,A(k),1)\r\nMove (A(2),4,A(1),4)\r\nMove (B(2),4,A()+1,4)"),
            "");
  std::vector<LoggerAddr> moves = Records(kExecutorMoveSameType);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(HostPtr<MoveRecord>(moves[0])->perElement, 0);
  EXPECT_EQ(HostPtr<MoveRecord>(moves[1])->perElement, 0);
  EXPECT_EQ(HostPtr<MoveRecord>(moves[2])->perElement, 1);
  // The copy form shifts by one element.
  Set<float>("A", {1, 2, 3, 4, 5});
  gRunState = kRunStateRunning;
  RunExecutor(moves[1]);
  ExpectFloats("A", {1, 1, 2, 3, 4});
}

TEST_F(ArrayFormTest, PerElementMoveStoresEachElementBeforeTheNextValue) {
  ASSERT_EQ(CompileBody("Public A(5)", "Move (A(2),4,A()+1,4)"), "");
  Set<float>("A", {10, 0, 0, 0, 0});
  ASSERT_EQ(RunAll(kExecutorMoveSameType), 1u);
  // A(2) = A(1)+1, then A(3) = A(2)+1 with A(2) already stored, and so on.
  ExpectFloats("A", {10, 11, 12, 13, 14});
}

}  // namespace
