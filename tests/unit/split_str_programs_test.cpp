// SplitStr in programs as field programs write them: replies cut into the fields of structures and
// structure-array elements, and quoted replies, compiled and run through the logger's run loop.
#include <cmath>
#include <string>

#include "program_run_fixture.h"

namespace {

using SplitStrProgramsTest = ProgramRunTest;

TEST_F(SplitStrProgramsTest, EveryFieldOfAStructureTakesItsPiece) {
  ASSERT_EQ(Compile("StructureType ST\r\n"
                    "  a As Long\r\n"
                    "  b As Long\r\n"
                    "  c As Long\r\n"
                    "EndStructureType\r\n"
                    "Public sv As ST, t As String * 40, A As Long, B As Long, C As Long\r\n"
                    "BeginProg\r\n"
                    "  t = \"1,2,3\"\r\n"
                    "  SplitStr (sv, t, \",\", 3, 7)\r\n"
                    "  A = sv.a : B = sv.b : C = sv.c\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("A"), 1);
  EXPECT_EQ(Get<int32_t>("B"), 2);
  EXPECT_EQ(Get<int32_t>("C"), 3);
}

// Fields of several types, one of them an array that takes three pieces, in an element of a structure
// array and in a structure variable. Station(1) is split with one piece too many: the piece has no field,
// and Station(2) keeps the values the program gave it.
TEST_F(SplitStrProgramsTest, StructuresWithFieldsOfSeveralTypes) {
  ASSERT_EQ(Compile("StructureType Reading\r\n"
                    "  Id As Long\r\n"
                    "  Level\r\n"
                    "  Name As String * 8\r\n"
                    "  Temp(3)\r\n"
                    "  Flow As Double\r\n"
                    "  Tail As Long\r\n"
                    "EndStructureType\r\n"
                    "Public Station(2) As Reading, Last As Reading, Reply As String * 60, k As Long, j As Long\r\n"
                    "Public Id(3) As Long, Level(3), Name(3) As String * 8, Temp(3,3), Flow(3) As Double\r\n"
                    "Public Tail(3) As Long\r\n"
                    "BeginProg\r\n"
                    "  Station(2).Id = 8 : Station(2).Level = 0.5 : Station(2).Name = \"east\"\r\n"
                    "  Station(2).Temp(1) = 4 : Station(2).Temp(2) = 5 : Station(2).Temp(3) = 6\r\n"
                    "  Station(2).Flow = 0.25 : Station(2).Tail = 10\r\n"
                    "  Reply = \"7,2.5,north,1.5,-2,3.25,0.125,9,99\"\r\n"
                    "  SplitStr (Station(1), Reply, \",\", 9, 7)\r\n"
                    "  Reply = \"9,x,ab,1e1,,7,2.75,11\"\r\n"
                    "  SplitStr (Last, Reply, \",\", 8, 2)\r\n"
                    "  For k = 1 To 2\r\n"
                    "    Id(k) = Station(k).Id\r\n"
                    "    Level(k) = Station(k).Level\r\n"
                    "    Name(k) = Station(k).Name\r\n"
                    "    For j = 1 To 3\r\n"
                    "      Temp(k,j) = Station(k).Temp(j)\r\n"
                    "    Next j\r\n"
                    "    Flow(k) = Station(k).Flow\r\n"
                    "    Tail(k) = Station(k).Tail\r\n"
                    "  Next k\r\n"
                    "  Id(3) = Last.Id : Level(3) = Last.Level : Name(3) = Last.Name\r\n"
                    "  For j = 1 To 3\r\n"
                    "    Temp(3,j) = Last.Temp(j)\r\n"
                    "  Next j\r\n"
                    "  Flow(3) = Last.Flow : Tail(3) = Last.Tail\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  const int32_t ids[3] = {7, 8, 9};
  const int32_t tails[3] = {9, 10, 11};
  const char* names[3] = {"north", "east", "ab"};
  const double flows[3] = {0.125, 0.25, 2.75};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Get<int32_t>("Id", k), ids[k]) << k;
    EXPECT_EQ(Text("Name", k, 12), names[k]) << k;  // a String * 8 takes 12 bytes
    EXPECT_EQ(Get<double>("Flow", k), flows[k]) << k;
    EXPECT_EQ(Get<int32_t>("Tail", k), tails[k]) << k;
  }
  EXPECT_EQ(Get<float>("Level", 0), 2.5f);
  EXPECT_EQ(Get<float>("Level", 1), 0.5f);
  EXPECT_TRUE(std::isnan(Get<float>("Level", 2)));  // "x" is no number
  const float temps[2][3] = {{1.5f, -2.0f, 3.25f}, {4.0f, 5.0f, 6.0f}};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Get<float>("Temp", k * 3 + j), temps[k][j]) << k << "," << j;
  EXPECT_EQ(Get<float>("Temp", 6), 10.0f);
  EXPECT_TRUE(std::isnan(Get<float>("Temp", 7)));  // the empty piece between two commas
  EXPECT_EQ(Get<float>("Temp", 8), 7.0f);
}

// Quoted text hides its delimiters from every delimiter search of options 100 to 199, the single
// delimiter characters of mode 3 among them.
TEST_F(SplitStrProgramsTest, QuotedTextHidesDelimiters) {
  ASSERT_EQ(CompileBody("Public Reply As String * 40, Part(2) As String * 8, Item(2) As String * 8",
                        "Reply = CHR(34) & \"x;y\" & CHR(34) & \",1\"\r\n"
                        "SplitStr (Part(), Reply, \";,\", 2, 103)\r\n"
                        "SplitStr (Item(), Reply, \";,\", 2, 107)"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Text("Part", 0, 12), ",");
  EXPECT_EQ(Text("Part", 1, 12), "");
  EXPECT_EQ(Text("Item", 0, 12), "x;y");
  EXPECT_EQ(Text("Item", 1, 12), "1");
}

// Each element of a structure array takes its own pieces, named by a constant index and by a loop index:
// the record end bounds the pieces, so the element after the one split keeps its values.
TEST_F(SplitStrProgramsTest, ElementsOfAStructureArrayTakeTheirOwnPieces) {
  ASSERT_EQ(Compile("StructureType ST\r\n"
                    "  a As Long\r\n"
                    "  b As Long\r\n"
                    "  c As Long\r\n"
                    "EndStructureType\r\n"
                    "Public S(4) As ST, Reply As String * 40, k As Long, Sum(4) As Long\r\n"
                    "BeginProg\r\n"
                    "  S(4).a = 40 : S(4).b = 41 : S(4).c = 42\r\n"
                    "  SplitStr (S(2), \"5,6,7\", \",\", 3, 7)\r\n"
                    "  For k = 3 To 3\r\n"
                    "    Reply = \"8,9,10,11\"\r\n"
                    "    SplitStr (S(k), Reply, \",\", 4, 7)\r\n"
                    "  Next k\r\n"
                    "  For k = 1 To 4\r\n"
                    "    Sum(k) = S(k).a * 10000 + S(k).b * 100 + S(k).c\r\n"
                    "  Next k\r\n"
                    "EndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("Sum", 0), 0);
  EXPECT_EQ(Get<int32_t>("Sum", 1), 50607);
  EXPECT_EQ(Get<int32_t>("Sum", 2), 80910);
  EXPECT_EQ(Get<int32_t>("Sum", 3), 404142);  // the fourth piece has no field in S(3)
}

}  // namespace
