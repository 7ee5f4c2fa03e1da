// The evaluator under programs written as field programs are: compiled from program text and run through
// the logger's run loop, so that the code the compiler writes meets the evaluator as it does on the
// logger.
#include <cmath>
#include <string>
#include <vector>

#include "expr/host_call_test_hooks.h"
#include "program_run_fixture.h"
#include "statements/executors.h"

namespace {

using EvaluatorProgramsTest = ProgramRunTest;

TEST_F(EvaluatorProgramsTest, SplittingAReplyAndEditingTexts) {
  ASSERT_EQ(CompileBody("Public Reply As String * 40, Part(4) As String * 10, Up As String * 40\r\n"
                        "Public Mark As String * 4, N As Long, P As Long, Q As Long, V(4)\r\n"
                        "Public Tag(2,2) As String * 8, After As Long",
                        "Reply = \"12.5,-3,4e2,x\"\r\n"
                        "Mark = \"a\"\r\n"
                        "P = 1\r\n"
                        "For N = 1 To 4\r\n"
                        "  Q = InStr(P,Reply,\",\",2)\r\n"
                        "  If (Q = 0) Then Q = Len(Reply) + 1\r\n"
                        "  Part(N) = Mid(Reply,P,Q - P)\r\n"
                        "  V(N) = Part(N)\r\n"
                        "  P = Q + 1\r\n"
                        "Next N\r\n"
                        "Up = UpperCase(Reply)\r\n"
                        "Tag(2,2) = \"ab\"\r\n"
                        "After = 12345\r\n"
                        "Tag(2,2,2) += \"XYZWVUTSRQP\""),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // A String * 8 takes 12 bytes; Part's texts likewise 12.
  EXPECT_EQ(Text("Part", 0, 12), "12.5");
  EXPECT_EQ(Text("Part", 1, 12), "-3");
  EXPECT_EQ(Text("Part", 2, 12), "4e2");
  EXPECT_EQ(Text("Part", 3, 12), "x");
  EXPECT_EQ(Get<float>("V", 0), 12.5f);
  EXPECT_EQ(Get<float>("V", 1), -3.0f);
  EXPECT_EQ(Get<float>("V", 2), 400.0f);
  EXPECT_TRUE(std::isnan(Get<float>("V", 3)));
  // The whole text, whatever text the compiler saw last before the call.
  EXPECT_EQ(Text("Up", 0, 40), "12.5,-3,4E2,X");
  // "b" and the 11 characters joined from the second character of Tag(2,2) keep to the 11 bytes up to
  // the end of that text: 10 characters and the terminator; the variable after it is untouched.
  EXPECT_EQ(Text("Tag", 3, 12), "abXYZWVUTSR");
  EXPECT_EQ(Get<int32_t>("After"), 12345);
}

// Keys read from a reply are sorted into classes by a text Select Case whose Case lists several texts.
TEST_F(EvaluatorProgramsTest, TextSelectCaseWithSeveralTextsInACase) {
  ASSERT_EQ(CompileBody("Public Key(4) As String * 4, Class(4) As Long, N As Long",
                        "Key(1) = \"a\" : Key(2) = \"c\" : Key(3) = \"b\" : Key(4) = \"zz\"\r\n"
                        "For N = 1 To 4\r\n"
                        "  Select Case Key(N)\r\n"
                        "  Case \"a\"\r\n"
                        "    Class(N) = 1\r\n"
                        "  Case \"b\", \"c\"\r\n"
                        "    Class(N) = 2\r\n"
                        "  Case Else\r\n"
                        "    Class(N) = 3\r\n"
                        "  EndSelect\r\n"
                        "Next N"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("Class", 0), 1);
  EXPECT_EQ(Get<int32_t>("Class", 1), 2);
  EXPECT_EQ(Get<int32_t>("Class", 2), 2);
  EXPECT_EQ(Get<int32_t>("Class", 3), 3);
}

// IIF chooses between DOUBLE values as it does between FLOAT and LONG ones: the chosen value, narrowed to
// FLOAT. Readings are held to their limits in a loop, and a LONG and a DOUBLE are chosen between.
TEST_F(EvaluatorProgramsTest, IifChoosesBetweenDoubleValues) {
  ASSERT_EQ(CompileBody("Public Raw(3) As Double, Lim(3) As Double, Held(3) As Double, k As Long\r\n"
                        "Public R As Double, L As Double\r\n"
                        "Public Count As Long, Big As Double, Gain As Double, Pick(4)",
                        "Raw(1) = 0.1 : Raw(2) = 5.5 : Raw(3) = -2.25\r\n"
                        "Lim(1) = 1 : Lim(2) = 2 : Lim(3) = 3\r\n"
                        "For k = 1 To 3\r\n"
                        "  R = Raw(k) : L = Lim(k)\r\n"
                        "  Held(k) = IIF (R > L, L, R)\r\n"
                        "Next k\r\n"
                        "Count = 7 : Big = 1.5E300\r\n"
                        "Pick(1) = IIF (Count > 5, Count, Big)\r\n"
                        "Pick(2) = IIF (Count > 9, Count, Big)\r\n"
                        "Gain = 0.75\r\n"
                        "Pick(3) = IIF (Gain, Count, L)\r\n"
                        "Pick(4) = IIF (Gain * 4, Count, L)"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<double>("Held", 0), static_cast<double>(0.1f));  // 0.1 as the nearest FLOAT
  EXPECT_EQ(Get<double>("Held", 1), 2.0);
  EXPECT_EQ(Get<double>("Held", 2), -2.25);
  EXPECT_EQ(Get<float>("Pick", 0), 7.0f);
  EXPECT_EQ(Get<float>("Pick", 1), INFINITY);  // beyond the FLOAT range
  // A DOUBLE condition is truncated as a FLOAT one is: 0.75 chooses the third value (L, left at 3 by
  // the loop), 3 the second.
  EXPECT_EQ(Get<float>("Pick", 2), 3.0f);
  EXPECT_EQ(Get<float>("Pick", 3), 7.0f);
}

// IIF on DOUBLE and byte array elements other than the first: each candidate is addressed by its own
// element size, whether indexed by the loop variable, by constants or in two dimensions.
TEST_F(EvaluatorProgramsTest, IifChoosesBetweenDoubleArrayElements) {
  ASSERT_EQ(CompileBody("Public Raw(4) As Double, Lim(4) As Double, Held(4) As Double, k As Long\r\n"
                        "Public Grid(2, 3) As Double, Fixed(3), Low As Double\r\n"
                        "Public Bytes(4) As UINT1, Small(2)",
                        "Raw(1) = 0.5 : Raw(2) = 5.5 : Raw(3) = -2.25 : Raw(4) = 9\r\n"
                        "Lim(1) = 1 : Lim(2) = 2 : Lim(3) = 3 : Lim(4) = 4\r\n"
                        "For k = 1 To 4\r\n"
                        "  Held(k) = IIF (Raw(k) > Lim(k), Lim(k), Raw(k))\r\n"
                        "Next k\r\n"
                        "Grid(2, 3) = 6.5 : Grid(2, 2) = 7.25 : Low = 1\r\n"
                        "Fixed(1) = IIF (Low, Raw(3), Lim(4))\r\n"
                        "Fixed(2) = IIF (Low - 1, Raw(3), Lim(4))\r\n"
                        "Fixed(3) = IIF (Grid(2, 3) > 6, Grid(2, 3), Grid(2, 2))\r\n"
                        "Bytes(1) = 10 : Bytes(2) = 20 : Bytes(3) = 30 : Bytes(4) = 40\r\n"
                        "Small(1) = IIF (Low, Bytes(3), Bytes(2))\r\n"
                        "Small(2) = IIF (Low - 1, Bytes(3), Bytes(2))"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<double>("Held", 0), 0.5);    // 0.5 > 1 is false: Raw(1)
  EXPECT_EQ(Get<double>("Held", 1), 2.0);    // 5.5 > 2: Lim(2)
  EXPECT_EQ(Get<double>("Held", 2), -2.25);  // -2.25 > 3 is false: Raw(3)
  EXPECT_EQ(Get<double>("Held", 3), 4.0);    // 9 > 4: Lim(4)
  EXPECT_EQ(Get<float>("Fixed", 0), -2.25f);
  EXPECT_EQ(Get<float>("Fixed", 1), 4.0f);
  EXPECT_EQ(Get<float>("Fixed", 2), 6.5f);
  // A byte element is its own byte, not the four from it.
  EXPECT_EQ(Get<float>("Small", 0), 30.0f);
  EXPECT_EQ(Get<float>("Small", 1), 20.0f);
}

// A DOUBLE literal in parentheses after a constant: the constant is widened ahead of the parenthesis,
// and the part in parentheses is folded from its own first word.
TEST_F(EvaluatorProgramsTest, DoubleLiteralInParenthesesAfterAConstant) {
  ASSERT_EQ(CompileBody("Public Limit, Hits As Long, K As Long, Scaled As Double, Mixed",
                        "Limit = 5\r\n"
                        "For K = 1 To 3\r\n"
                        "  If (2 * (3R) > Limit) Then Hits = Hits + 1\r\n"
                        "Next K\r\n"
                        "Scaled = 5 + (2R) * 3\r\n"
                        "Mixed = Limit + 2 * (0.5R + 1)"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("Hits"), 3);
  EXPECT_EQ(Get<double>("Scaled"), 11.0);
  EXPECT_EQ(Get<float>("Mixed"), 8.0f);
}

// The number formats write their whole result: the buffer is the format's size and 60 bytes, whatever
// text came before the call.
TEST_F(EvaluatorProgramsTest, NumberFormatsKeepTheWholeResult) {
  const std::string letters(100, 'x');
  ASSERT_EQ(CompileBody("Public Reading, Count As Long, Line As String * 200, Wide As String * 80\r\n"
                        "Public Lengths(2) As Long",
                        "Reading = 1.5 : Count = 7\r\n"
                        "Wide = FormatFloat(Reading, \"%.60f\")\r\n"
                        "Line = \"\" & FormatLong(Count, \"" + letters + "%d\")\r\n"
                        "Lengths(1) = Len(Wide) : Lengths(2) = Len(Line)"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<int32_t>("Lengths", 0), 62);  // "1." and 60 digits
  EXPECT_EQ(Get<int32_t>("Lengths", 1), 101);
  EXPECT_EQ(Text("Line", 0, 200), letters + "7");
}

// Pointers to variables numbered from 2047 on: the number + 1 fills the 12 bits up to 0xFFF, and only
// 0x800 (the table-field mark) is left out. The address from a name in a text is made the same way.
TEST_F(EvaluatorProgramsTest, PointersToVariablesNumberedPastTheFieldMark) {
  std::string declarations;
  for (int i = 1; i <= 4100; ++i) declarations += "Public V" + std::to_string(i) + "\r\n";
  declarations += "Public P As Long, Name As String * 8, Back";
  ASSERT_EQ(CompileBody(declarations,
                        "P = @V2060 : !P = 3\r\n"
                        "P = @V4095 : !P = 7 : Back = !P\r\n"
                        "Name = \"V3000\" : P = @(Name) : !P = 9"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<float>("V2060"), 3.0f);
  EXPECT_EQ(Get<float>("V4095"), 7.0f);
  EXPECT_EQ(Get<float>("Back"), 7.0f);
  EXPECT_EQ(Get<float>("V3000"), 9.0f);
}

// The host calls with optional words (a host group, further mail destinations): the routine takes the
// words the check laid out without them, its timeout (ten times the value given, 75000 when none is) and
// inline words on top. The words below them end with the last fixed argument: a text variable's address.
std::vector<std::vector<uint32_t>> gHostCalls;
void RecordHostCall(const uint32_t* words, int32_t count) { gHostCalls.emplace_back(words, words + count); }

TEST_F(EvaluatorProgramsTest, HostCallsTakeTheirTimeoutAndInlineWordsWithoutTheOptionalOnes) {
  ASSERT_EQ(CompileBody("Public Body As String * 16, Resp As String * 16, Hdr As String * 16\r\n"
                        "Public MailRes As String * 16, Mail2 As String * 16, R(5) As Long",
                        "R(1) = HTTPPost(\"http://h/in\", Body, Resp, Hdr, 11, 22, 33, 44, 5)\r\n"
                        "R(2) = FTPClient(\"ftp.h\", \"u\", \"pw\", \"CPU:A.dat\", \"A.dat\", 2, 21, 1, 0, 0, 3)\r\n"
                        "R(3) = EmailSend(\"m.h\", \"a@h\", \"b@h\", \"S\", Body, \"s.h\", \"u\", \"pw\", MailRes,"
                        " 587, 1, 0, 0, 20)\r\n"
                        "R(4) = EmailRecv(\"m.h\", \"a@h\", \"b@h\", \"S\", Body, \"\", \"u\", \"pw\", MailRes, Mail2)\r\n"
                        "R(5) = EmailRelay(\"b@h\", \"S\", Body, MailRes, \"r.h\", 587, 1, 0, 0, 20)"),
            "");
  auto at = [](const char* name) { return AddrOf(ValueOf(name)); };
  struct Case {
    const char* call;
    size_t words;                // the words the routine takes
    size_t first;                // the first of them checked: the last fixed argument
    std::vector<uint32_t> from;  // the words from there on
  };
  const Case cases[] = {
      {"HTTPPost", 6, 3, {at("Hdr"), 50, 0}},        // 4 texts, timeout 5 x 10, 0
      {"FTPClient", 9, 5, {2, 30, 0, 0}},            // 5 texts, option 2, timeout 3 x 10, 0, 0
      {"EmailSend", 10, 8, {at("MailRes"), 200}},    // 8 texts, destination, timeout 20 x 10
      {"EmailRecv", 10, 8, {at("MailRes"), 75000}},  // 8 texts, destination, the default timeout
      {"EmailRelay", 5, 3, {at("MailRes")}},         // 4 arguments, then the fifth (the relay host)
  };
  gHostCalls.clear();
  SetHostCallRecorder(RecordHostCall);
  RunCompiledProgram(gBeginProgRecord);
  SetHostCallRecorder(nullptr);
  ASSERT_EQ(gHostCalls.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<uint32_t>& words = gHostCalls[i];
    const Case& c = cases[i];
    ASSERT_EQ(words.size(), c.words) << c.call;
    auto first = words.begin() + static_cast<ptrdiff_t>(c.first);
    EXPECT_EQ(std::vector<uint32_t>(first, first + static_cast<ptrdiff_t>(c.from.size())), c.from) << c.call;
  }
}

}  // namespace
