// Structures and structure-array elements handed to the instructions that take them (Call, Functions,
// Move, the table outputs), with constant and with variable indices, in programs run through the
// logger's loop; and texts passed to Subs.
#include <cstring>
#include <string>

#include "program_run_fixture.h"
#include "tables/data_table.h"
#include "tables/structure_types.h"

namespace {

class StructureProgramsTest : public ProgramRunTest {
 protected:
  // The values of element n (1-based) of the structure variable `name`.
  static uint8_t* Element(const char* name, int n) {
    int32_t number = FindStructureVariable(name);
    EXPECT_NE(number, 0) << name;
    auto* t = HostPtr<TableRecord>(gTables[number]);
    return HostPtr<uint8_t>(t->ring.end - static_cast<LoggerAddr>(n * t->frameBytes)) +
           kStructureRecordHeaderBytes;
  }
};

const char* const kSensorType =
    "StructureType ST\r\n"
    "  A As Long\r\n"
    "  B\r\n"
    "EndStructureType\r\n";

// A Sub works on each element of an array of structures, in a loop and with constant indices: each call
// reads its own element and writes back into it, never into another.
TEST_F(StructureProgramsTest, SubsTakeTheStructureArrayElementTheyAreGiven) {
  ASSERT_EQ(Compile(std::string(kSensorType) +
                    "Public arr(3) As ST, k As Long, Seen(3) As Long\r\n"
                    "Sub Scale (p As ST, f)\r\n"
                    "  p.B = p.A * f\r\n"
                    "  Seen(p.A - 4) = Seen(p.A - 4) + 1\r\n"
                    "EndSub\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 3\r\n"
                    "    arr(k).A = k + 4\r\n"
                    "  Next k\r\n"
                    "  For k = 1 To 3\r\n"
                    "    Call Scale (arr(k), k)\r\n"
                    "  Next k\r\n"
                    "  Call Scale (arr(2), 10)\r\n"
                    "  Scale (arr(1), 0.5)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // A is 5, 6, 7; B: 5 x 0.5, 6 x 10 (after 6 x 2), 7 x 3.
  const int32_t a[3] = {5, 6, 7};
  const float b[3] = {2.5f, 60.0f, 21.0f};
  const int32_t seen[3] = {2, 2, 1};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(LoadAt<int32_t>(Element("arr", n)), a[n - 1]) << n;
    EXPECT_EQ(LoadAt<float>(Element("arr", n) + 4), b[n - 1]) << n;
    EXPECT_EQ(Get<int32_t>("Seen", n - 1), seen[n - 1]) << n;
  }
}

// Functions whose parameters mix structures with other types read each argument from its own slots: a
// structure first and a DOUBLE after it, a number first and the structure last (with a DOUBLE local
// after the parameters), and structure-array elements with constant and variable indices. Both Functions
// name their structure parameter p: each body reads its own.
TEST_F(StructureProgramsTest, FunctionsReadStructureAndOtherArgumentsFromTheirOwnSlots) {
  ASSERT_EQ(Compile("StructureType Pt\r\n"
                    "  X\r\n"
                    "  Y As Long\r\n"
                    "EndStructureType\r\n"
                    "Public Q As Pt, pts(3) As Pt, D As Double, E As Double, H As Double, Tot(3), i As Long\r\n"
                    "Function F (p As Pt, d As Double) As Double\r\n"
                    "  Return p.X + d\r\n"
                    "EndFunction\r\n"
                    "Function G (k, p As Pt) As Double\r\n"
                    "  Dim z As Double\r\n"
                    "  z = p.X + k\r\n"
                    "  Return z\r\n"
                    "EndFunction\r\n"
                    "BeginProg\r\n"
                    "  Q.X = 1\r\n"
                    "  D = F(Q, 2.5)\r\n"
                    "  E = G(2, Q)\r\n"
                    "  For i = 1 To 3\r\n"
                    "    pts(i).X = i * 10\r\n"
                    "  Next i\r\n"
                    "  For i = 1 To 3\r\n"
                    "    Tot(i) = G(i, pts(i))\r\n"
                    "  Next i\r\n"
                    "  H = F(pts(2), 0.25)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<double>("D"), 3.5);
  EXPECT_EQ(Get<double>("E"), 3.0);
  EXPECT_EQ(Get<float>("Tot", 0), 11.0f);
  EXPECT_EQ(Get<float>("Tot", 1), 22.0f);
  EXPECT_EQ(Get<float>("Tot", 2), 33.0f);
  EXPECT_EQ(Get<double>("H"), 20.25);
}

// A text variable passed to a Sub gets back what the Sub made of it, in the text's own length: a text
// parameter, a LONG and a FLOAT parameter, elements of a text array in a loop, and a text too short for
// the result, which keeps its length and leaves the variable after it alone.
TEST_F(StructureProgramsTest, TextArgumentsComeBackFromSubs) {
  ASSERT_EQ(Compile("Public S As String * 10, N As String * 12, R As String * 12, T(2) As String * 10\r\n"
                    "Public Short As String * 3, After As Long, i As Long\r\n"
                    "Sub Tail (X As String * 10)\r\n"
                    "  X = X & \"z\"\r\n"
                    "EndSub\r\n"
                    "Sub Count (c As Long)\r\n"
                    "  c = c + 1\r\n"
                    "EndSub\r\n"
                    "Sub Quarter (x)\r\n"
                    "  x = x / 4\r\n"
                    "EndSub\r\n"
                    "BeginProg\r\n"
                    "  S = \"ab\"\r\n"
                    "  Call Tail (S)\r\n"
                    "  N = \"41\"\r\n"
                    "  Call Count (N)\r\n"
                    "  R = \"1\"\r\n"
                    "  Call Quarter (R)\r\n"
                    "  T(1) = \"p\"\r\n"
                    "  T(2) = \"q\"\r\n"
                    "  For i = 1 To 2\r\n"
                    "    Call Tail (T(i))\r\n"
                    "  Next i\r\n"
                    "  After = 12345\r\n"
                    "  Short = \"ab\"\r\n"
                    "  Call Tail (Short)\r\n"
                    "  Call Tail (Short)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Text("S", 0, 12), "abz");
  EXPECT_EQ(Text("N", 0, 12), "42");
  EXPECT_EQ(Text("R", 0, 12), "0.25");
  EXPECT_EQ(Text("T", 0, 12), "pz");
  EXPECT_EQ(Text("T", 1, 12), "qz");
  EXPECT_EQ(Text("Short", 0, 4), "abz");
  EXPECT_EQ(Get<int32_t>("After"), 12345);
}

}  // namespace
