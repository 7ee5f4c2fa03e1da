// Byte (UINT1) arrays in field programs run through the logger's loop: Move, Sub arguments, Alias,
// Sample, SplitStr and the spatial statistics work one byte an element, and every variable around the
// one written keeps its values.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/list_file.h"
#include "program_run_fixture.h"

namespace {

class ByteVariablesTest : public ProgramRunTest {
 protected:
  static std::vector<int> Bytes(const char* name, int n) {
    const uint8_t* p = ValueOf(name);
    return p == nullptr ? std::vector<int>{} : std::vector<int>(p, p + n);
  }
  static std::vector<int32_t> Longs(const char* name, int n) {
    std::vector<int32_t> values;
    for (int i = 0; i < n; ++i) values.push_back(Get<int32_t>(name, i));
    return values;
  }
  struct MessageCase {
    const char* body;
    const char* messages;
  };
  // Each body compiled on its own after the declarations, with the messages it must give.
  void ExpectMessages(const char* declarations, std::initializer_list<MessageCase> cases) {
    for (const MessageCase& c : cases) {
      ResetVariables();
      ResetCompileState();
      EXPECT_EQ(CompileBody(declarations, c.body), c.messages) << c.body;
    }
  }
};

// A byte element takes no repetition check while compiling: a count that runs past a byte array
// compiles, on either side, whether it is a constant or held in a variable. At run time each such Move
// warns once and moves nothing, so U, the LONG after it and the arrays it would read keep their values.
// U(4) holds 4 elements: from U(2) a count of 4 (elements 2..5) runs past it; D(40) holds the 40 LONGs
// of the second statement, whose source U(1) has only 4.
TEST_F(ByteVariablesTest, MovePastAByteArrayCompilesAndMovesNothing) {
  for (const char* count : {"40", "N"}) {
    ResetVariables();
    ResetCompileState();
    ASSERT_EQ(Compile("Public Y(3) As Long, U(4) As UINT1, H As Long, D(40) As Long, N As Long, k As Long\r\n"
                      "BeginProg\r\n"
                      "  Y(1) = 7 : Y(2) = 8 : Y(3) = 265\r\n"
                      "  For k = 1 To 4 : U(k) = 10 * k : Next k\r\n"
                      "  H = 555\r\n"
                      "  For k = 1 To 40 : D(k) = -1 : Next k\r\n"
                      "  N = 40\r\n"
                      "  Move (U(1), " + std::string(count) + ", Y(1), 3)\r\n" +
                      "  Move (D(1), " + count + ", U(1), " + count + ")\r\n" +
                      "  Move (U(2), 4, Y(1), 3)\r\n"
                      "EndProg\r\n"),
              "")
        << count;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(Bytes("U", 4), (std::vector<int>{10, 20, 30, 40})) << count;
    EXPECT_EQ(Get<int32_t>("H"), 555) << count;
    EXPECT_EQ(Longs("Y", 3), (std::vector<int32_t>{7, 8, 265})) << count;
    EXPECT_EQ(Longs("D", 40), std::vector<int32_t>(40, -1)) << count;
    EXPECT_EQ(std::string(gMessageBuffer),
              "Warning: Variable U out of bounds.\r\nWarning: Variable U out of bounds.\r\n"
              "Warning: Variable U out of bounds.\r\n")
        << count;
  }
}

// With the count in a variable that fits, Move takes the LONGs' low bytes (7, 8, 9, the last source
// element filling the fourth) and the bytes zero-extended into D.
TEST_F(ByteVariablesTest, MoveWithAVariableCountThatFitsTakesOneByteAnElement) {
  ASSERT_EQ(Compile("Public Y(3) As Long, U(4) As UINT1, H As Long, D(8) As Long, N As Long, k As Long\r\n"
                    "BeginProg\r\n"
                    "  Y(1) = 7 : Y(2) = 8 : Y(3) = 265\r\n"
                    "  H = 555\r\n"
                    "  For k = 1 To 8 : D(k) = -1 : Next k\r\n"
                    "  N = 4\r\n"
                    "  Move (U(1), N, Y(1), 3)\r\n"
                    "  U(2) = 200\r\n"
                    "  Move (D(2), N, U(1), N)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // 265 = 0x109: its low byte is 9.
  EXPECT_EQ(Bytes("U", 4), (std::vector<int>{7, 200, 9, 9}));
  EXPECT_EQ(Get<int32_t>("H"), 555);
  EXPECT_EQ(Longs("D", 8), (std::vector<int32_t>{-1, 7, 200, 9, 9, -1, -1, -1}));
}

// Byte to byte, LONG to byte and byte to LONG each take one byte a byte element: the LONGs declared
// between the byte arrays keep their values. LONG 1000 = 0x3E8, 2000 = 0x7D0, 3000 = 0xBB8,
// 4000 = 0xFA0 keep their low bytes 0xE8 = 232, 0xD0 = 208, 0xB8 = 184, 0xA0 = 160; a byte of 255 is
// 255 as a LONG, never -1.
TEST_F(ByteVariablesTest, MoveBetweenBytesAndLongsTakesOneByteAnElement) {
  ASSERT_EQ(Compile("Public V(8) As UINT1, H1 As Long, W(4) As UINT1, J1 As Long, X(4) As UINT1, K1 As Long\r\n"
                    "Public Y(4) As Long, L(4) As Long, k As Long\r\n"
                    "BeginProg\r\n"
                    "  For k = 5 To 8 : V(k) = k : Next k\r\n"
                    "  V(3) = 255\r\n"
                    "  H1 = 111 : J1 = 666 : K1 = 999\r\n"
                    "  For k = 1 To 4\r\n"
                    "    Y(k) = 1000 * k\r\n"
                    "    L(k) = -1\r\n"
                    "  Next k\r\n"
                    "  Move (W(1),4,V(5),4)\r\n"
                    "  Move (X(1),4,Y(1),4)\r\n"
                    "  Move (L(1),4,V(1),4)\r\n"
                    "  Move (Y(1),4,W(),4)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Bytes("V", 8), (std::vector<int>{0, 0, 255, 0, 5, 6, 7, 8}));
  EXPECT_EQ(Get<int32_t>("H1"), 111);
  EXPECT_EQ(Bytes("W", 4), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(Get<int32_t>("J1"), 666);
  EXPECT_EQ(Bytes("X", 4), (std::vector<int>{232, 208, 184, 160}));
  EXPECT_EQ(Get<int32_t>("K1"), 999);
  EXPECT_EQ(Longs("L", 4), (std::vector<int32_t>{0, 0, 255, 0}));
  // W() element by element, after X took Y's low bytes: 5, 6, 7, 8.
  EXPECT_EQ(Longs("Y", 4), (std::vector<int32_t>{5, 6, 7, 8}));
}

// A byte parameter takes the byte of the element named and gives it back there; a byte array parameter
// takes the caller's bytes from the element named to the end and gives them all back. B = 1, 2, 3, 4
// incremented at 1 and 4: 2, 2, 3, 5. FillU sets 1, 2 and 8 of V's copy 0, 0, 0, 4, 5, 0, 0, 0.
TEST_F(ByteVariablesTest, SubArgumentsTravelAsBytes) {
  ASSERT_EQ(Compile("Public B(4) As UINT1, BN As Long, V(8) As UINT1, VN As Long, T(3) As UINT1, TN As Long\r\n"
                    "Public k As Long\r\n"
                    "Sub IncU (c As UINT1)\r\n"
                    "  c = c + 1\r\n"
                    "EndSub\r\n"
                    "Sub FillU (A(8) As UINT1)\r\n"
                    "  A(1) = 201 : A(2) = 202 : A(8) = 208\r\n"
                    "EndSub\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 4 : B(k) = k : Next k\r\n"
                    "  BN = 77 : VN = 88 : TN = 99\r\n"
                    "  V(4) = 4 : V(5) = 5\r\n"
                    "  T(1) = 31 : T(2) = 32 : T(3) = 33\r\n"
                    "  Call IncU (B(1))\r\n"
                    "  Call IncU (B(4))\r\n"
                    "  Call FillU (V())\r\n"
                    "  Call FillU (T(2))\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Bytes("B", 4), (std::vector<int>{2, 2, 3, 5}));
  EXPECT_EQ(Get<int32_t>("BN"), 77);
  EXPECT_EQ(Bytes("V", 8), (std::vector<int>{201, 202, 0, 4, 5, 0, 0, 208}));
  EXPECT_EQ(Get<int32_t>("VN"), 88);
  // From T(2) two elements travel: A(1) and A(2) come back as T(2) and T(3); A(8) has no element.
  EXPECT_EQ(Bytes("T", 3), (std::vector<int>{31, 201, 202}));
  EXPECT_EQ(Get<int32_t>("TN"), 99);
}

// Element (i,j) of U2(3,5) is byte (i - 1) x 5 + (j - 1): U2(3,5) byte 14, U2(1,2) byte 1. Each alias
// reads and writes its own byte, and G after U2 keeps its values.
TEST_F(ByteVariablesTest, AliasOfAByteElementNamesThatByte) {
  ASSERT_EQ(Compile("Public U2(3,5) As UINT1, G(20) As Long, R1 As Long, R2 As Long, k As Long\r\n"
                    "Alias U2(3,5) = ULast\r\n"
                    "Alias U2(1,2) = UTwo\r\n"
                    "Alias U2(2,1) = URow(3)\r\n"
                    "DataTable (Bytes,True,10)\r\n"
                    "  Sample (15,U2(1,1),IEEE4)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 20 : G(k) = k : Next k\r\n"
                    "  U2(1,2) = 9 : U2(3,5) = 8\r\n"
                    "  R1 = UTwo : R2 = ULast\r\n"
                    "  ULast = 77\r\n"
                    "  UTwo = 5\r\n"
                    "  URow(2) = 66\r\n"
                    "  CallTable Bytes\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("R1"), 9);
  EXPECT_EQ(Get<int32_t>("R2"), 8);
  // URow(2) is U2(2,2), byte 6.
  std::vector<int> expected(15, 0);
  expected[1] = 5;
  expected[6] = 66;
  expected[14] = 77;
  EXPECT_EQ(Bytes("U2", 15), expected);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(Get<int32_t>("G", k), k + 1) << k;

  // The fields of the sample are named by the aliases at their bytes.
  std::string path = (dir_ / "PROG.LST").string();  // beside the program
  WriteListFile("PROG.LST");
  std::ifstream in(path, std::ios::binary);
  std::stringstream list;
  list << in.rdbuf();
  std::string text = list.str();
  size_t table = text.find("Table: Bytes\r\n");
  ASSERT_NE(table, std::string::npos) << text;
  std::string fields = text.substr(table, text.find("\r\n\r\n", table) - table);
  EXPECT_EQ(fields,
            "Table: Bytes\r\nFields:\r\n U2(1,1)\r\n UTwo\r\n U2(1,3)\r\n U2(1,4)\r\n U2(1,5)\r\n"
            " URow(1,1)\r\n URow(1,2)\r\n URow(1,3)\r\n U2(2,4)\r\n U2(2,5)\r\n U2(3,1)\r\n U2(3,2)\r\n"
            " U2(3,3)\r\n U2(3,4)\r\n ULast");
}

// A byte source stored as another type stores each byte's value, zero-extended: 10, 20, 200, 40 as
// IEEE4; 77 as UINT2 and as LONG. The byte store itself copies the bytes.
TEST_F(ByteVariablesTest, SampleOfBytesIntoOtherTypesStoresTheirValues) {
  ASSERT_EQ(Compile("Public U(4) As UINT1, S1 As UINT1, S2 As UINT1, V(4) As UINT1, W(4) As UINT1, k As Long\r\n"
                    "DataTable (ByteSmp,True,10)\r\n"
                    "  Sample (4,U(1),IEEE4)\r\n"
                    "  Sample (1,S1,UINT2)\r\n"
                    "  Sample (1,S2,Long)\r\n"
                    "  Sample (4,V(1),UINT1)\r\n"
                    "  Sample (2,W(3),FP2)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  U(1) = 10 : U(2) = 20 : U(3) = 200 : U(4) = 40\r\n"
                    "  For k = 1 To 4\r\n"
                    "    V(k) = U(k) : W(k) = U(k)\r\n"
                    "  Next k\r\n"
                    "  S1 = 77 : S2 = 77\r\n"
                    "  CallTable ByteSmp\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  std::vector<uint8_t> r = NewestRecord("ByteSmp");
  ASSERT_EQ(r.size(), 16u + 2u + 4u + 4u + 4u);
  EXPECT_EQ(At<float>(r, 0), 10.0f);
  EXPECT_EQ(At<float>(r, 4), 20.0f);
  EXPECT_EQ(At<float>(r, 8), 200.0f);
  EXPECT_EQ(At<float>(r, 12), 40.0f);
  EXPECT_EQ(At<uint16_t>(r, 16), 77u);
  EXPECT_EQ(At<int32_t>(r, 18), 77);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 22, r.begin() + 26), (std::vector<uint8_t>{10, 20, 200, 40}));
  // FP2, most significant byte first, with as many decimals as a mantissa up to 7999 holds: 200.0 is
  // 2000 with one decimal, 0x2000 | 0x7D0; 40.00 is 4000 with two, 0x4000 | 0xFA0.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 26, r.begin() + 30), (std::vector<uint8_t>{0x27, 0xD0, 0x4F, 0xA0}));
}

// SplitStr into a byte array stores each piece's LONG value's low byte, a piece without a number 0: 300
// = 0x12C gives 44. The LONG after U keeps its value. A byte field of a structure takes one byte the
// same way, and the field after it its own piece.
TEST_F(ByteVariablesTest, SplitStrIntoAByteArrayStoresOneByteAPiece) {
  ASSERT_EQ(Compile("StructureType Rd\r\n"
                    "  Id As Long\r\n"
                    "  Code As UINT1\r\n"
                    "  Level\r\n"
                    "EndStructureType\r\n"
                    "Public U(4) As UINT1, UN As Long, P(6) As UINT1, PN As Long, H(2) As UINT1\r\n"
                    "Public Rs As Rd, Id As Long, Code As Long, Level\r\n"
                    "BeginProg\r\n"
                    "  UN = 55 : PN = 66\r\n"
                    "  SplitStr (U(), \"1,2,3,4\", \",\", 4, 7)\r\n"
                    "  SplitStr (P(1), \"300,x,-1,7,255,8\", \",\", 6, 7)\r\n"
                    "  SplitStr (H(1), \"ff 1a\", \"\", 2, 8)\r\n"
                    "  SplitStr (Rs, \"7,300,2.5\", \",\", 3, 7)\r\n"
                    "  Id = Rs.Id : Code = Rs.Code : Level = Rs.Level\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Bytes("U", 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Get<int32_t>("UN"), 55);
  EXPECT_EQ(Bytes("P", 6), (std::vector<int>{44, 0, 255, 7, 255, 8}));
  EXPECT_EQ(Get<int32_t>("PN"), 66);
  EXPECT_EQ(Bytes("H", 2), (std::vector<int>{255, 26}));
  EXPECT_EQ(Get<int32_t>("Id"), 7);
  EXPECT_EQ(Get<int32_t>("Code"), 44);
  EXPECT_EQ(Get<float>("Level"), 2.5f);
  EXPECT_EQ(std::string(gMessageBuffer), "");
}

// The spatial statistics read a byte array one zero-extended byte an element. U = 1, 2, 3, 4:
// average (1 + 2 + 3 + 4) / 4 = 2.5. W = 1, 200, 3, 200: maximum 200 at the first 200 (position 2),
// minimum 1 at 1; a LONG destination takes the 64-bit sum 404 / 4 = 101, a byte destination each
// integer result in one byte. SortSpa by rows sorts T's rows (5, 1), (200, 2), (3, 3) by their first
// byte.
TEST_F(ByteVariablesTest, SpatialStatisticsReadOneByteAnElement) {
  ASSERT_EQ(Compile("Public U(4) As UINT1, W(4) As UINT1, R, MX(2), MN(2) As Long, LA As Long, RM\r\n"
                    "Public BM(2) As UINT1, BN As Long, T(3,2) As UINT1, TN As Long\r\n"
                    "BeginProg\r\n"
                    "  U(1) = 1 : U(2) = 2 : U(3) = 3 : U(4) = 4\r\n"
                    "  W(1) = 1 : W(2) = 200 : W(3) = 3 : W(4) = 200\r\n"
                    "  T(1,1) = 5 : T(1,2) = 1 : T(2,1) = 200 : T(2,2) = 2 : T(3,1) = 3 : T(3,2) = 3\r\n"
                    "  BN = 55 : TN = 66\r\n"
                    "  AvgSpa (R, 4, U(1))\r\n"
                    "  MaxSpa (MX(1), 4, W(1))\r\n"
                    "  MinSpa (MN(1), 4, W(1))\r\n"
                    "  AvgSpa (LA, 4, W(1))\r\n"
                    "  RMSSpa (RM, 4, U(1))\r\n"
                    "  MaxSpa (BM(1), 4, W(1))\r\n"
                    "  SortSpa (T(1,1), 3, T(1,1), 2)\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<float>("R"), 2.5f);
  EXPECT_EQ(Get<float>("MX", 0), 200.0f);
  EXPECT_EQ(Get<float>("MX", 1), 2.0f);
  EXPECT_EQ(Longs("MN", 2), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(Get<int32_t>("LA"), 101);
  // sqrt((1 + 4 + 9 + 16) / 4) = sqrt(7.5), formed in double.
  EXPECT_EQ(Get<float>("RM"), static_cast<float>(std::sqrt(7.5)));
  EXPECT_EQ(Bytes("BM", 2), (std::vector<int>{200, 2}));
  EXPECT_EQ(Get<int32_t>("BN"), 55);
  EXPECT_EQ(Bytes("T", 6), (std::vector<int>{3, 3, 5, 1, 200, 2}));
  EXPECT_EQ(Get<int32_t>("TN"), 66);
}

// An alias reaches on to its target's end and no further: Third = A(3) has A(3) and A(4) left. A byte
// alias takes no repetition check while compiling (ULast = U2(3,5) is bounded at run time).
TEST_F(ByteVariablesTest, AnAliasReachesNoFurtherThanItsTarget) {
  ExpectMessages("Public A(4), B(4), U2(3,5) As UINT1, X(4) As UINT1\r\nAlias A(3) = Third\r\n"
                 "Alias U2(3,5) = ULast",
                 {{"Move (Third, 2, B(1), 2)\r\nMove (ULast, 1, X(1), 1)", ""},
                  {"Move (Third, 3, B(1), 3)", "line 5: Variable Third out of bounds.\r\n"},
                  {"Move (X(1), 2, ULast, 2)", ""}});
}

// Every other instruction that takes an array, once with byte arrays, the LONG after each array set
// apart to show that nothing is written past it.
//   MoveBytes (V(1), 2, U(1), 4, 3): V's bytes 2..4 take U's bytes 4..6 = 50, 60, 70.
//   Erase (E(3)): E(3) to E(6) become 0.
//   SortSpa (S(1), 8, S(1)): 5, 3, 200, 1, 9, 9, 7, 2 sorted as the values 0..255 they hold.
//   StdDevSpa (SD, 4, U(1)) over 10, 20, 30, 40: shift 10, sums 60 and 1400, sqrt(4 x 1400 - 60 x 60) / 4.
//   Twice (U(3)): the byte 30 as the Function's byte parameter, 60.
//   CovSpa (CV, 1, 4, U(1), U(5)): each set read byte by byte, 10..40 against 50..80: the sums
//   xy = 500 + 1200 + 2100 + 3200 = 7000, x = 100, y = 260; 7000 x 0.25 - 100 x 260 x 0.0625 = 125.
//   Average, Maximum and Totalize of one call: the values 10, 20 as they are (10 + 20 for the total).
TEST_F(ByteVariablesTest, OtherInstructionsTakeByteArraysByTheByte) {
  ASSERT_EQ(Compile("Public U(8) As UINT1, UN As Long, V(8) As UINT1, VN As Long, E(6) As UINT1, EN As Long\r\n"
                    "Public S(8) As UINT1, SN As Long, SD, F As Long, k As Long, CV\r\n"
                    "Function Twice (c As UINT1) As Long\r\n"
                    "  Return c * 2\r\n"
                    "EndFunction\r\n"
                    "DataTable (Out,True,10)\r\n"
                    "  Average (2,U(1),IEEE4,False)\r\n"
                    "  Maximum (2,U(1),IEEE4,False,False)\r\n"
                    "  Totalize (1,U(1),IEEE4,False)\r\n"
                    "EndTable\r\n"
                    "BeginProg\r\n"
                    "  For k = 1 To 8 : U(k) = 10 * k : Next k\r\n"
                    "  For k = 1 To 6 : E(k) = k : Next k\r\n"
                    "  S(1) = 5 : S(2) = 3 : S(3) = 200 : S(4) = 1 : S(5) = 9 : S(6) = 9 : S(7) = 7 : S(8) = 2\r\n"
                    "  UN = 11 : VN = 22 : EN = 33 : SN = 44 : CV = -1\r\n"
                    "  MoveBytes (V(1), 2, U(1), 4, 3)\r\n"
                    "  Erase (E(3))\r\n"
                    "  SortSpa (S(1), 8, S(1))\r\n"
                    "  StdDevSpa (SD, 4, U(1))\r\n"
                    "  CovSpa (CV, 1, 4, U(1), U(5))\r\n"
                    "  F = Twice (U(3))\r\n"
                    "  CallTable Out\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Bytes("U", 8), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(Bytes("V", 8), (std::vector<int>{0, 0, 50, 60, 70, 0, 0, 0}));
  EXPECT_EQ(Bytes("E", 6), (std::vector<int>{1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes("S", 8), (std::vector<int>{1, 2, 3, 5, 7, 9, 9, 200}));
  EXPECT_EQ(Get<int32_t>("UN"), 11);
  EXPECT_EQ(Get<int32_t>("VN"), 22);
  EXPECT_EQ(Get<int32_t>("EN"), 33);
  EXPECT_EQ(Get<int32_t>("SN"), 44);
  EXPECT_EQ(Get<float>("SD"), static_cast<float>(std::sqrt(2000.0)) / 4.0f);
  EXPECT_EQ(Get<int32_t>("F"), 60);
  EXPECT_EQ(Get<float>("CV"), 125.0f);
  std::vector<uint8_t> r = NewestRecord("Out");
  ASSERT_EQ(r.size(), 8u + 8u + 4u);
  EXPECT_EQ(At<float>(r, 0), 10.0f);
  EXPECT_EQ(At<float>(r, 4), 20.0f);
  EXPECT_EQ(At<float>(r, 8), 10.0f);
  EXPECT_EQ(At<float>(r, 12), 20.0f);
  EXPECT_EQ(At<float>(r, 16), 10.0f);
}

}  // namespace
