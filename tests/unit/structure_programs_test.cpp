// Structures and structure-array elements handed to the instructions that take them (Call, Functions,
// Move, the table outputs), with constant and with variable indices, in programs run through the
// logger's loop; and texts passed to Subs.
#include <cstring>
#include <string>

#include "comms/network_setup.h"
#include "program_run_fixture.h"
#include "tables/data_table.h"
#include "tables/qualified_names.h"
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
  // The values of the newest record of the data table `name`.
  static uint8_t* NewestRecord(const char* name) {
    uint32_t time[2];
    LoggerAddr values = TableRecordValues(TableAt(FindTableByName(name)), 1, time);
    EXPECT_NE(values, 0u) << name;
    return HostPtr<uint8_t>(values);
  }
  // Elements 1 to 3 of the ST array `name` hold the members A and B given.
  static void ExpectElements(const char* name, const int32_t (&a)[3], const float (&b)[3]) {
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(LoadAt<int32_t>(Element(name, n)), a[n - 1]) << n;
      EXPECT_EQ(LoadAt<float>(Element(name, n) + 4), b[n - 1]) << n;
    }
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
  ExpectElements("arr", {5, 6, 7}, {2.5f, 60.0f, 21.0f});
  const int32_t seen[3] = {2, 2, 1};
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Get<int32_t>("Seen", n - 1), seen[n - 1]) << n;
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

// Output instructions take structure-array elements whole, with constant and variable indices; each
// member keeps its own type: the extremes and the mean of the FLOAT member are not cut to integers
// because the first member is a LONG.
TEST_F(StructureProgramsTest, TableOutputsTakeStructureArrayElements) {
  ASSERT_EQ(Compile(std::string(kSensorType) +
                    "Public arr(3) As ST, k As Long, n As Long, Last As Boolean\r\n"
                    "DataTable (Fixed, True, 10)\r\n"
                    "  Sample (1, arr(2), IEEE4)\r\n"
                    "EndTable\r\n"
                    "DataTable (Moving, True, 10)\r\n"
                    "  Sample (1, arr(k), IEEE4)\r\n"
                    "EndTable\r\n"
                    "DataTable (Highs, Last, 10)\r\n"
                    "  Maximum (1, arr(k), IEEE4, False, False)\r\n"
                    "  Average (1, arr(k), IEEE4, False)\r\n"
                    "  SampleMaxMin (1, arr(2), IEEE4, False)\r\n"
                    "EndTable\r\n"
                    "DataTable (Lows, Last, 10)\r\n"
                    "  Minimum (1, arr(2), IEEE4, False, False)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 3\r\n"
                    "    arr(k).A = k * 10\r\n"
                    "    arr(k).B = k + 0.25\r\n"
                    "  Next k\r\n"
                    "  For n = 1 To 3\r\n"
                    "    k = 4 - n\r\n"
                    "    arr(2).A = arr(2).A - n\r\n"
                    "    arr(2).B = arr(2).B * n\r\n"
                    "    Last = (n = 3)\r\n"
                    "    CallTable Fixed\r\n"
                    "    CallTable Moving\r\n"
                    "    CallTable Highs\r\n"
                    "    CallTable Lows\r\n"
                    "  Next n\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // arr(2) goes (19, 2.25), (17, 4.5), (14, 13.5); arr(k) is arr(3) (30, 3.25), arr(2) (17, 4.5), arr(1)
  // (10, 1.25).
  EXPECT_EQ(LoadAt<int32_t>(NewestRecord("Fixed")), 14);
  EXPECT_EQ(LoadAt<float>(NewestRecord("Fixed") + 4), 13.5f);
  EXPECT_EQ(LoadAt<int32_t>(NewestRecord("Moving")), 10);
  EXPECT_EQ(LoadAt<float>(NewestRecord("Moving") + 4), 1.25f);
  const uint8_t* highs = NewestRecord("Highs");
  EXPECT_EQ(LoadAt<int32_t>(highs), 30);
  EXPECT_EQ(LoadAt<float>(highs + 4), 4.5f);
  EXPECT_EQ(LoadAt<int32_t>(highs + 8), 19);  // (30 + 17 + 10) / 3
  EXPECT_EQ(LoadAt<float>(highs + 12), 3.0f);  // (3.25 + 4.5 + 1.25) / 3
  // arr(2) when the Maximum last took a new extreme: the second call, whose B was the highest.
  EXPECT_EQ(LoadAt<int32_t>(highs + 16), 17);
  EXPECT_EQ(LoadAt<float>(highs + 20), 4.5f);
  EXPECT_EQ(LoadAt<int32_t>(NewestRecord("Lows")), 14);
  EXPECT_EQ(LoadAt<float>(NewestRecord("Lows") + 4), 2.25f);
}

// Move and SplitStr with members and whole elements of a structure array, with constant and variable
// indices.
TEST_F(StructureProgramsTest, MoveAndSplitStrReachTheElementNamed) {
  ASSERT_EQ(Compile(std::string(kSensorType) +
                    "Public arr(3) As ST, k As Long, W(2) As Long, Txt As String * 20\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 3\r\n"
                    "    arr(k).A = k\r\n"
                    "    arr(k).B = k * 1.5\r\n"
                    "  Next k\r\n"
                    "  Txt = \"7,8\"\r\n"
                    "  SplitStr (arr(2), Txt, \",\", 1, 0)\r\n"
                    "  k = 1\r\n"
                    "  SplitStr (arr(k), \"5\", \",\", 1, 0)\r\n"
                    "  Move (W(1), 1, arr(2).A, 1)\r\n"
                    "  k = 3\r\n"
                    "  Move (W(2), 1, arr(k).A, 1)\r\n"
                    "  Move (arr(k).A, 1, W(1), 1)\r\n"
                    "  Move (arr(1).B, 1, W(2), 1)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // arr(2).A = 7 and arr(1).A = 5 from the texts; W = {7, 3}; then arr(3).A = 7 and arr(1).B = 3.
  ExpectElements("arr", {5, 7, 7}, {3.0f, 3.0f, 4.5f});
  EXPECT_EQ(Get<int32_t>("W", 0), 7);
  EXPECT_EQ(Get<int32_t>("W", 1), 3);
}

// An argument goes back where the call found it, even when the Sub changes the index that named it: a
// structure element, a plain array element and a member named by a variable index; a constant index
// stays put as before.
TEST_F(StructureProgramsTest, ArgumentsGoBackWhereTheCallFoundThem) {
  ASSERT_EQ(Compile(std::string(kSensorType) +
                    "Public arr(3) As ST, k As Long, PP(3) As Long\r\n"
                    "Sub Foo (p As ST)\r\n"
                    "  k = 3\r\n"
                    "  p.B = 55\r\n"
                    "EndSub\r\n"
                    "Sub Bar (x As Long)\r\n"
                    "  k = 3\r\n"
                    "  x = x + 66\r\n"
                    "EndSub\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 3\r\n"
                    "    arr(k).A = k\r\n"
                    "  Next k\r\n"
                    "  k = 1\r\n"
                    "  Call Foo (arr(k))\r\n"
                    "  k = 1\r\n"
                    "  Call Bar (PP(k))\r\n"
                    "  k = 2\r\n"
                    "  Call Bar (arr(k).A)\r\n"
                    "  Call Bar (PP(2))\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // arr(1) comes back as {1, 55}; arr(2).A = 2 + 66; arr(3) keeps {3, 0}. PP(1) = 0 + 66, PP(2) likewise.
  ExpectElements("arr", {1, 68, 3}, {55.0f, 0.0f, 0.0f});
  EXPECT_EQ(Get<int32_t>("PP", 0), 66);
  EXPECT_EQ(Get<int32_t>("PP", 1), 66);
  EXPECT_EQ(Get<int32_t>("PP", 2), 0);
  EXPECT_EQ(Get<int32_t>("k"), 3);
}

// A structure member passed to a Sub comes back into the member, with constant and variable indices:
// LONG, FLOAT and text members, and an element of a member array, which takes no more elements than the
// member holds from there on. A Function copies nothing back.
TEST_F(StructureProgramsTest, StructureMembersPassedToSubsComeBack) {
  ASSERT_EQ(Compile(std::string(kSensorType) +
                    "StructureType QT\r\n"
                    "  A(3) As Long\r\n"
                    "  B As Long\r\n"
                    "  S As String * 8\r\n"
                    "EndStructureType\r\n"
                    "Public arr(3) As ST, one As ST, q(3) As QT, k As Long, i As Long, R As Long\r\n"
                    "Sub IncL (x As Long)\r\n"
                    "  x = x + 100\r\n"
                    "EndSub\r\n"
                    "Sub IncF (x)\r\n"
                    "  x = x + 0.5\r\n"
                    "EndSub\r\n"
                    "Sub Tri (X(3) As Long)\r\n"
                    "  Dim j As Long\r\n"
                    "  For j = 1 To 3\r\n"
                    "    X(j) = X(j) * 3\r\n"
                    "  Next j\r\n"
                    "EndSub\r\n"
                    "Sub Tail (t As String * 10)\r\n"
                    "  t = t & \"z\"\r\n"
                    "EndSub\r\n"
                    "Function Bump (x As Long) As Long\r\n"
                    "  x = x + 1\r\n"
                    "  Return x\r\n"
                    "EndFunction\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 3\r\n"
                    "    arr(k).A = k\r\n"
                    "    For i = 1 To 3\r\n"
                    "      q(k).A(i) = i\r\n"
                    "    Next i\r\n"
                    "    q(k).B = 40 + k\r\n"
                    "    q(k).S = \"ab\"\r\n"
                    "  Next k\r\n"
                    "  one.B = 7\r\n"
                    "  k = 2\r\n"
                    "  Call IncL (arr(k).A)\r\n"
                    "  Call IncL (arr(3).A)\r\n"
                    "  Call IncF (one.B)\r\n"
                    "  Call Tail (q(k).S)\r\n"
                    "  Call Tail (q(1).S)\r\n"
                    "  k = 3\r\n"
                    "  Call Tri (q(k).A(1))\r\n"
                    "  Call Tri (q(1).A(2))\r\n"
                    "  R = Bump (arr(1).A)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // arr(2).A = 2 + 100, arr(3).A = 3 + 100; one.B = 7 + 0.5; arr(1).A stays 1 and Bump gives 1 + 1.
  ExpectElements("arr", {1, 102, 103}, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(LoadAt<float>(Element("one", 1) + 4), 7.5f);
  EXPECT_EQ(Get<int32_t>("R"), 2);
  // q(3).A = 1, 2, 3 tripled. From q(1).A(2) only A(2) and A(3) go in and come back: 2 x 3, 3 x 3; B
  // after them keeps 41.
  const int32_t a[3][3] = {{1, 6, 9}, {1, 2, 3}, {3, 6, 9}};
  for (int n = 1; n <= 3; ++n) {
    for (int e = 0; e < 3; ++e) EXPECT_EQ(LoadAt<int32_t>(Element("q", n) + 4 * e), a[n - 1][e]) << n << e;
    EXPECT_EQ(LoadAt<int32_t>(Element("q", n) + 12), 40 + n) << n;
  }
  // The texts of q(1) and q(2) come back with the z; q(3)'s is untouched.
  const char* const texts[3] = {"abz", "abz", "ab"};
  for (int n = 1; n <= 3; ++n)
    EXPECT_STREQ(reinterpret_cast<const char*>(Element("q", n) + 16), texts[n - 1]) << n;
}

// Sprintf writes into a text member of a structure, with constant and variable indices, as into a text
// variable of the same length; a destination that is no text variable gives the warning while the
// program runs, and 0.
TEST_F(StructureProgramsTest, SprintfWritesIntoTextMembers) {
  ASSERT_EQ(Compile("StructureType TX\r\n"
                    "  N As Long\r\n"
                    "  S As String * 8\r\n"
                    "EndStructureType\r\n"
                    "Public one As TX, m(3) As TX, k As Long, N(5) As Long, P As String * 8, F\r\n"
                    "BeginProg\r\n"
                    "  N(1) = Sprintf (one.S, \"%d-%d\", 1, 2)\r\n"
                    "  k = 2\r\n"
                    "  N(2) = Sprintf (m(k).S, \"%d-%d\", 3, 4)\r\n"
                    "  N(3) = Sprintf (P, \"%d-%d-%d-%d\", 1111, 2222, 3, 4)\r\n"
                    "  N(4) = Sprintf (m(3).S, \"%d-%d-%d-%d\", 1111, 2222, 3, 4)\r\n"
                    "  N(5) = Sprintf (F, \"%d\", 5)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // "1-2" and "3-4" are 3 characters each. The four numbers fill a String * 8 up to its last byte:
  // "1111" (4), "-2222" (9), "-3" (11); "-4" no longer fits.
  EXPECT_EQ(Get<int32_t>("N", 0), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(Element("one", 1) + 4), "1-2");
  EXPECT_EQ(Get<int32_t>("N", 1), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(Element("m", 2) + 4), "3-4");
  EXPECT_EQ(Get<int32_t>("N", 2), 11);
  EXPECT_EQ(Text("P", 0, 0), "1111-2222-3");
  EXPECT_EQ(Get<int32_t>("N", 3), 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(Element("m", 3) + 4), "1111-2222-3");
  // m(1) and the N member of m(3) are untouched.
  EXPECT_STREQ(reinterpret_cast<const char*>(Element("m", 1) + 4), "");
  EXPECT_EQ(LoadAt<int32_t>(Element("m", 3)), 0);
  // F is a FLOAT: Sprintf writes nothing and says why.
  EXPECT_EQ(Get<int32_t>("N", 4), 0);
  EXPECT_EQ(Get<float>("F"), 0.0f);
  EXPECT_NE(std::string(gMessageBuffer).find("Sprintf destination must be a variable of type string"),
            std::string::npos)
      << gMessageBuffer;
}

// ArrayLength and TypeOf of structure members (constant and variable indices) and of a table field give
// the member's or field's element count and type, as of a variable.
TEST_F(StructureProgramsTest, ArrayLengthAndTypeOfMembersAndFields) {
  ASSERT_EQ(Compile("StructureType AR\r\n"
                    "  A(3) As Long\r\n"
                    "  S(2) As String * 8\r\n"
                    "  B\r\n"
                    "EndStructureType\r\n"
                    "Public s As AR, arr(4) As AR, k As Long, X(3), L(6) As Long, T(5) As Long\r\n"
                    "DataTable (Tb, True, 10)\r\n"
                    "  Sample (3, X(), IEEE4)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  k = 3\r\n"
                    "  L(1) = ArrayLength (s.A)\r\n"
                    "  L(2) = ArrayLength (arr(2).A)\r\n"
                    "  L(3) = ArrayLength (arr(k).A)\r\n"
                    "  L(4) = ArrayLength (s.S)\r\n"
                    "  L(5) = ArrayLength (Tb.X)\r\n"
                    "  L(6) = ArrayLength (X)\r\n"
                    "  T(1) = TypeOf (s.A)\r\n"
                    "  T(2) = TypeOf (arr(k).B)\r\n"
                    "  T(3) = TypeOf (s.S)\r\n"
                    "  T(4) = TypeOf (Tb.X)\r\n"
                    "  T(5) = TypeOf (X)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // A has 3 elements, S 2 texts of 8, Tb.X the 3 values of X(); LONG is 6, FLOAT 9, STRING 11.
  const int32_t lengths[6] = {3, 3, 3, 2, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Get<int32_t>("L", i), lengths[i]) << i + 1;
  const int32_t types[5] = {6, 9, 11, 9, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Get<int32_t>("T", i), types[i]) << i + 1;
}

// GPS fills an element of an array of structures of 15 DOUBLE fields and an NMEA text. Under a constant
// index the element's structure is known while compiling: its values are DOUBLE and the NMEA text is the
// element's own 16th field, 15 x 8 = 120 bytes into Fixes(2). A loop index is not evaluated while
// compiling, so the parameter names no structure: FLOAT values (the element expression is no DOUBLE)
// and no place for the text.
TEST_F(StructureProgramsTest, GpsTakesTheStructureOfAnElementOnlyUnderConstantIndices) {
  std::string type = "StructureType Fix\r\n";
  for (int i = 1; i <= 15; ++i) type += "  V" + std::to_string(i) + " As Double\r\n";
  type += "  Nmea As String * 100\r\nEndStructureType\r\n";
  for (bool constant : {true, false}) {
    SetUp();
    std::string element = constant ? "Fixes(2)" : "Fixes(k)";
    ASSERT_EQ(Compile(type +
                      "Public Fixes(3) As Fix, k As Long\r\n"
                      "BeginProg\r\n"
                      "  Scan (1,Sec,3,1)\r\n"
                      "    k = 2\r\n"
                      "    GPS (" + element + ",ComC1,0,100)\r\n"
                      "  NextScan\r\n"
                      "EndProg\r\n"),
              "")
        << element;
    std::vector<LoggerAddr> gps = Records(kExecutorGPS);
    ASSERT_EQ(gps.size(), 1u) << element;
    const auto& r = *HostPtr<GpsRecord>(gps[0]);
    EXPECT_EQ(r.valueType, constant ? kTypeDouble : kTypeFloat) << element;
    LoggerAddr nmea = constant ? AddrOf(Element("Fixes", 2)) + 120 : 0;
    EXPECT_EQ(r.nmea, nmea) << element;
    TearDown();
  }
}

}  // namespace
