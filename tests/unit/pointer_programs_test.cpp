// Pointers to table fields and to Functions, compiled from program text and run as the logger runs the
// program's statements: field pointers with their indices and records-back numbers, the pointer made from
// a name held in a text, the name text of a field pointer, and calls through a Function pointer.
#include <cstring>
#include <string>

#include "program_run_fixture.h"

namespace {

class PointerProgramsTest : public ProgramRunTest {
 protected:
  // Runs every expression statement of the main chain once, in order.
  static void RunStatements() {
    gRunState = kRunStateRunning;
    for (LoggerAddr r = gBeginProgRecord; r != 0; r = HostPtr<RecordHead>(r)->next) {
      uint32_t executor = HostPtr<RecordHead>(r)->executor;
      if (executor == kExecutorExpression || executor == kExecutorExpressionSwath) RunExecutor(r);
    }
  }
};

constexpr const char* kDeclarations =
    "Public P As Long, Q As Long, R As Long, x, y, z, w, n As Long, m As Long\r\n"
    "Public v(3), t As String * 24, name As String * 24, tname As String * 24\r\n"
    "Function Twice(a As Long) As Long\r\n"
    "  Twice = a * 2\r\n"
    "EndFunction\r\n"
    "Function Sum(a, Optional b = 10)\r\n"
    "  Sum = a + b\r\n"
    "EndFunction\r\n"
    "Public f As Twice!, g As Sum!\r\n"
    "Function Where(i As Long) As Long\r\n"
    "  Where = @v(i)\r\n"
    "EndFunction\r\n"
    "DataTable (T,1,10)\r\n"
    "  Sample (1,x,IEEE4)\r\n"
    "EndTable";

TEST_F(PointerProgramsTest, FieldPointersLoadStoreAndName) {
  ASSERT_EQ(CompileBody(kDeclarations,
                        "P = @Public.v(2)\r\n"
                        "x = !P\r\n"
                        "!(FLOAT!)P = 7.5\r\n"
                        "y = !P(2,1)\r\n"     // two indices move the index by 1
                        "name = !(P)\r\n"
                        "R = @T.x\r\n"
                        "tname = !(R)"),
            "");
  Set<float>("v", {1.5f, 2.5f, 3.5f});
  RunStatements();
  EXPECT_EQ(Get<uint32_t>("P"), 0x80000000u);
  EXPECT_EQ(Get<float>("x"), 2.5f);
  EXPECT_EQ(Get<float>("v", 1), 7.5f);
  EXPECT_EQ(Get<float>("y"), 3.5f);
  EXPECT_EQ(Text("name", 0, 24), "Public.v(2,1)");
  EXPECT_EQ(Text("tname", 0, 24), "T.x");
}

TEST_F(PointerProgramsTest, PointerFromANameInAText) {
  ASSERT_EQ(CompileBody(kDeclarations,
                        "t = \"V(3)\"\r\n"
                        "P = @(t)\r\n"
                        "x = !P\r\n"
                        "t = \"Public.v(1)\"\r\n"
                        "Q = @(t)\r\n"
                        "y = !Q\r\n"
                        "t = \"Nothing.here\"\r\n"
                        "R = @(t)"),
            "");
  Set<float>("v", {1.5f, 2.5f, 3.5f});
  Set<int32_t>("R", {5});
  RunStatements();
  // The variable's number + 1 in the high bits, the element offset in the low ones.
  int32_t v = -1;
  uint32_t head[6];
  FindVariable("v", head, &v);
  ASSERT_GE(v, 0);
  EXPECT_EQ(Get<uint32_t>("P"), static_cast<uint32_t>(v + 1) * 0x100000u + 2u);
  EXPECT_EQ(Get<float>("x"), 3.5f);
  EXPECT_EQ(Get<uint32_t>("Q"), 0x80000000u);
  EXPECT_EQ(Get<float>("y"), 1.5f);
  // A name that is neither a variable nor a field makes no pointer: R keeps its value.
  EXPECT_EQ(Get<int32_t>("R"), 5);
}

TEST_F(PointerProgramsTest, CallsThroughFunctionPointers) {
  ASSERT_EQ(CompileBody(kDeclarations,
                        "f = @Twice\r\n"
                        "n = (!f)(21)\r\n"
                        "m = 1 + (!f)(n)\r\n"
                        "g = @Sum\r\n"
                        "z = (!g)(1.5)\r\n"
                        "w = (!g)(1, 2) * 2\r\n"
                        "x = !Where(3)"),
            "");
  Set<float>("v", {1.5f, 2.5f, 3.25f});
  RunStatements();
  // A Function that returns a pointer, read through it.
  EXPECT_EQ(Get<float>("x"), 3.25f);
  EXPECT_NE(Get<uint32_t>("f"), 0u);
  EXPECT_EQ(Get<int32_t>("n"), 42);
  EXPECT_EQ(Get<int32_t>("m"), 85);
  EXPECT_EQ(Get<float>("z"), 11.5f);
  EXPECT_EQ(Get<float>("w"), 6.0f);
}

}  // namespace
