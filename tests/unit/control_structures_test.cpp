// Control structures: programs of If, Select Case, Do, While and For blocks are parsed, compiled and their
// record chains run, so that the links wired while compiling are checked by what the loops and branches
// do; and the messages of blocks that do not match.
#include "program/control_structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "expr/evaluator.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "statement_program_fixture.h"

namespace {

class ControlStructuresTest : public StatementProgramTest {};

TEST_F(ControlStructuresTest, IfTakesTheFirstBranchThatHoldsAndElseOtherwise) {
  LoggerAddr head = Compile({"If X > 5 Then", "L = 1", "ElseIf X > 2 Then", "L = 2", "ElseIf X > 1 Then",
                             "L = 4", "Else", "L = 3", "EndIf", "N = N + 1"});
  ASSERT_EQ(Messages(), "");
  struct Case {
    float x;
    int32_t branch;
  };
  for (const Case& c : {Case{6, 1}, Case{3, 2}, Case{1.5f, 4}, Case{0, 3}, Case{5, 2}}) {
    SetFloat("X", c.x);
    SetLong("L", 0);
    SetLong("N", 0);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(LongOf("L"), c.branch) << c.x;
    EXPECT_EQ(LongOf("N"), 1) << "the statement after EndIf runs once";
  }

  // Without alternatives a false condition goes straight behind EndIf.
  records.clear();
  head = Compile({"If X Then", "L = 7", "EndIf", "N = 9"});
  SetFloat("X", 0);
  SetLong("L", 0);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(LongOf("L"), 0);
  EXPECT_EQ(LongOf("N"), 9);
  SetFloat("X", -1);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(LongOf("L"), 7);
}

TEST_F(ControlStructuresTest, NestedIfsKeepTheOuterAlternativesApart) {
  // The inner block between the outer If and its Else must not take over the outer Else's slot.
  LoggerAddr head =
      Compile({"If X > 0 Then", "If Y > 0 Then", "L = 1", "Else", "L = 2", "EndIf", "N = 5",
               "ElseIf X < -5 Then", "L = 4", "Else", "If Y > 0 Then", "L = 3", "EndIf", "EndIf"});
  ASSERT_EQ(Messages(), "");
  struct Case {
    float x, y;
    int32_t l, n;
  };
  for (const Case& c :
       {Case{1, 1, 1, 5}, Case{1, 0, 2, 5}, Case{-1, 1, 3, 0}, Case{-1, 0, 0, 0}, Case{-6, 1, 4, 0}}) {
    SetFloat("X", c.x);
    SetFloat("Y", c.y);
    SetLong("L", 0);
    SetLong("N", 0);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(LongOf("L"), c.l) << c.x << " " << c.y;
    EXPECT_EQ(LongOf("N"), c.n) << c.x << " " << c.y;
  }
}

TEST_F(ControlStructuresTest, SelectRunsTheFirstMatchingCaseOnly) {
  LoggerAddr head = Compile({"Select Case L", "Case 1", "X = 10", "Case 2, 3", "X = 20", "Case 4 To 6",
                             "X = 30", "Case 3", "X = 99", "Case Else", "X = 40", "EndSelect", "N = N + 1"});
  ASSERT_EQ(Messages(), "");
  struct Case {
    int32_t l;
    float x;
  };
  // 3 matches "2, 3" and the later "3": only the first runs.
  for (const Case& c :
       {Case{1, 10}, Case{2, 20}, Case{3, 20}, Case{5, 30}, Case{6, 30}, Case{7, 40}, Case{0, 40}}) {
    SetLong("L", c.l);
    SetFloat("X", 0);
    SetLong("N", 0);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(FloatOf("X"), c.x) << c.l;
    EXPECT_EQ(LongOf("N"), 1);
  }

  // Without Case Else no branch runs; a Select closed by End Select works the same.
  records.clear();
  head = Compile({"Select Case X", "Case 1.5", "L = 1", "Case 2", "L = 2", "End Select", "N = 3"});
  ASSERT_EQ(Messages(), "");
  for (const auto& [x, l] : {std::pair{1.5f, 1}, std::pair{2.0f, 2}, std::pair{9.0f, 0}}) {
    SetFloat("X", x);
    SetLong("L", 0);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(LongOf("L"), l) << x;
    EXPECT_EQ(LongOf("N"), 3);
  }
}

TEST_F(ControlStructuresTest, DoLoopsTestTheirConditionWhereItIsWritten) {
  struct Case {
    std::vector<std::string> program;
    float start;
    int32_t passes;
  };
  for (const Case& c : std::vector<Case>{
           // Until at the end: leaves once X is no longer zero... here once X >= 3.
           {{"Do", "X = X + 1", "N = N + 1", "Loop Until X >= 3"}, 0, 3},
           // The body runs once even when the condition holds already.
           {{"Do", "X = X + 1", "N = N + 1", "Loop Until X >= 3"}, 5, 1},
           // While at the top is tested before the body, and again at the Loop.
           {{"Do While X < 3", "X = X + 1", "N = N + 1", "Loop"}, 0, 3},
           {{"Do While X < 3", "X = X + 1", "N = N + 1", "Loop"}, 5, 0},
           {{"Do Until X >= 2", "X = X + 1", "N = N + 1", "Loop"}, 0, 2},
           {{"Do", "X = X + 1", "N = N + 1", "Loop While X < 4"}, 0, 4},
           {{"WHILE X < 3", "X = X + 1", "N = N + 1", "WEND"}, 1, 2},
           {{"WHILE X < 3", "X = X + 1", "N = N + 1", "WEND"}, 3, 0},
           // A loop without conditions runs until ExitDo.
           {{"Do", "X = X + 1", "N = N + 1", "If X >= 5 Then", "ExitDo", "EndIf", "Loop"}, 0, 5},
           {{"Do", "N = N + 1", "If N >= 2 Then", "Exit Do", "EndIf", "Loop"}, 0, 2},
       }) {
    SCOPED_TRACE(c.program.front() + " ... " + c.program.back());
    records.clear();
    LoggerAddr head = Compile(c.program);
    ASSERT_EQ(Messages(), "");
    SetFloat("X", c.start);
    SetLong("N", 0);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(LongOf("N"), c.passes);
  }
}

TEST_F(ControlStructuresTest, ForLoopsCountInTheVariablesType) {
  struct Case {
    std::vector<std::string> program;
    int32_t passes;
    const char* variable;
    double after;
  };
  for (const Case& c : std::vector<Case>{
           {{"For I = 10 To 1", "N = N + 1", "Next"}, 0, "I", 10},
           {{"For I = 10 To 1 Step -1", "N = N + 1", "Next I"}, 10, "I", 0},
           {{"For I = 1 To 3", "N = N + 1", "Next"}, 3, "I", 4},
           {{"For I = 1 To 10 Step 4", "N = N + 1", "Next"}, 3, "I", 13},
           {{"For F = 0 To 1 Step 0.25", "N = N + 1", "Next"}, 5, "F", 1.25},
           {{"For F = 3 To 1 Step -1", "N = N + 1", "Next"}, 3, "F", 0},
           {{"For F = 1 To L", "N = N + 1", "Next"}, 4, "F", 5},
           {{"For D = 0 To 1 Step 0.5", "N = N + 1", "Next"}, 3, "D", 1.5},
           {{"For D = 2 To L Step -0.5", "N = N + 1", "Next"}, 0, "D", 2},
           // An empty body still counts.
           {{"For I = 1 To 5", "Next"}, 0, "I", 6},
           // ExitFor leaves behind the Next.
           {{"For I = 1 To 10", "N = N + 1", "If I = 3 Then", "ExitFor", "EndIf", "Next"}, 3, "I", 3},
           {{"For I = 1 To 10", "N = N + 1", "If I = 2 Then", "Exit For", "EndIf", "Next"}, 2, "I", 2},
           // Nested loops: the inner one runs per outer pass.
           {{"For I = 1 To 3", "For F = 1 To 2", "N = N + 1", "Next", "Next"}, 6, "F", 3},
       }) {
    SCOPED_TRACE(c.program.front());
    records.clear();
    LoggerAddr head = Compile(c.program);
    ASSERT_EQ(Messages(), "");
    SetLong("N", 0);
    SetLong("L", 4);
    ASSERT_GT(Run(head), 0);
    EXPECT_EQ(LongOf("N"), c.passes);
    std::string v = c.variable;
    double after = v == "I" ? LongOf("I") : v == "D" ? LoadAt<double>(HostPtr(AddressOf("D"))) : FloatOf("F");
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(ControlStructuresTest, ForChoosesItsExecutorsByTheVariable) {
  Compile({"For I = 1 To 2", "Next", "For F = 1 To 2", "Next", "For D = 1 To 2", "Next", "For B = 1 To 300",
           "Next"});
  ASSERT_EQ(Messages(), "");
  ASSERT_EQ(records.size(), 8u);
  const uint32_t executors[6] = {kExecutorForLong,   kExecutorNextLong,  kExecutorForFloat,
                                 kExecutorNextFloat, kExecutorForDouble, kExecutorNextDouble};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(HostPtr<uint32_t>(records[i])[0], executors[i]) << i;
  // The Next resolves the loop variable to its address.
  EXPECT_EQ(HostPtr<ForRecord>(records[0])->node.variable, AddressOf("I"));
  EXPECT_EQ(HostPtr<ForRecord>(records[4])->node.variable, AddressOf("D"));

  // A one-byte loop variable is counted in its byte and its neighbours stay untouched.
  auto* bytes = HostPtr<uint8_t>(AddressOf("B"));
  std::vector<uint8_t> neighbours(bytes + 1, bytes + 4);
  HostPtr<uint32_t>(records[7])[1] = 0;
  EXPECT_EQ(Run(records[6], 1000), -1) << "a byte never passes 300, so the loop runs on";
  EXPECT_EQ(std::vector<uint8_t>(bytes + 1, bytes + 4), neighbours);
}

TEST_F(ControlStructuresTest, BareEndStopsTheProgramAndEndIfClosesAnIf) {
  LoggerAddr head = Compile({"If X Then", "N = 1", "End If", "End", "N = 2"});
  ASSERT_EQ(Messages(), "");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(HostPtr<uint32_t>(records[2])[0], kExecutorEndIf);
  EXPECT_EQ(HostPtr<uint32_t>(records[3])[0], kExecutorStop);
  // The stop record clears the running state and goes on to its next record.
  gRunState = kRunStateRunning;
  EXPECT_EQ(RunExecutor(records[3]), records[4]);
  EXPECT_EQ(gRunState, kRunStateCompiling);
  (void)head;
}

TEST_F(ControlStructuresTest, MismatchedBlocksAreReported) {
  struct Case {
    std::vector<std::string> program;
    const char* messages;
    bool stops;
  };
  for (const Case& c : std::vector<Case>{
           {{"If X Then", "Else", "Else", "Else", "EndIf"},
            "line 3: If statement with duplicate Else.\r\nline 4: If statement with duplicate Else.\r\n",
            false},
           {{"Else"}, "line 1: Else with no If.\r\n", true},
           {{"ElseIf X Then", "N = 1"}, "line 1: Case with no Select.\r\n", true},
           {{"Case Else"}, "line 1: Else with no If.\r\n", true},
           {{"EndIf"}, "line 1: END IF without IF or END SELECT without SELECT.\r\n", false},
           {{"End Select"}, "line 1: END IF without IF or END SELECT without SELECT.\r\n", false},
           {{"Loop"}, "line 1: LOOP without DO.\r\n", false},
           {{"Loop Until X"}, "line 1: LOOP without DO.\r\n", false},
           {{"WEND"}, "line 1: LOOP without DO.\r\n", false},
           {{"Next"}, "line 1: NEXT without FOR.\r\n", false},
           {{"ExitDo", "Exit Do"}, "line 1: Exit Do without DO.\r\nline 2: Exit Do without DO.\r\n", false},
           {{"ExitFor", "Exit For"},
            "line 1: Exit For without FOR.\r\nline 2: Exit For without FOR.\r\n",
            false},
           {{"End Scan", "End Do", "End For"},
            "line 1: END ???\r\nline 2: END ???\r\nline 3: END ???\r\n",
            false},
           {{"Exit If", "Exit Table"}, "line 1: EXIT ???\r\nline 2: EXIT ???\r\n", false},
       }) {
    SCOPED_TRACE(c.program.front());
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    records.clear();
    Compile(c.program);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(stopped, c.stops);
  }
}

TEST_F(ControlStructuresTest, BlocksThatStraddleAScanAreReportedAtTheirCloser) {
  // Pass 2 counts the blocks opened since the last Scan; a closer at depth 0 inside a scan closes a block
  // opened before the Scan.
  struct Case {
    const char* opener;
    const char* closer;
    const char* message;
  };
  for (const Case& c :
       {Case{"For I = 1 To 2", "Next", "FOR NEXT statement illegally has SCAN without NEXT SCAN."},
        Case{"If X Then", "EndIf", "IF or SELECT statement illegally has SCAN without NEXT SCAN."},
        Case{"Do", "Loop", "LOOP statement illegally has SCAN without NEXT SCAN."},
        Case{"WHILE X", "WEND", "LOOP statement illegally has SCAN without NEXT SCAN."}}) {
    SCOPED_TRACE(c.opener);
    SetUp();
    records.clear();
    std::vector<int32_t> starts = Pass1({c.opener, c.closer});
    ASSERT_EQ(Messages(), "");
    gCurrentLine = 4;
    gScanDepth = 0;
    gOpenScanCount = 0;
    uint32_t* opener = gStatementBuffer + starts[0] / 4 + 1;
    uint32_t* closer = gStatementBuffer + starts[1] / 4 + 1;
    InstructionTable[HeaderIndex(*opener)].handler(opener);
    // What the Scan handler does to the counts.
    gScanDepth = 0;
    gOpenScanCount = 1;
    InstructionTable[HeaderIndex(*closer)].handler(closer);
    EXPECT_EQ(Messages(), std::string("line 4: ") + c.message + "\r\n");
    EXPECT_EQ(gScanDepth, -1);
    // Outside a scan the same closer is no error.
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    gScanDepth = 0;
    gOpenScanCount = 0;
    InstructionTable[HeaderIndex(*opener)].handler(opener);
    InstructionTable[HeaderIndex(*closer)].handler(closer);
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(gScanDepth, 0);
  }
}

TEST_F(ControlStructuresTest, NoDepthOfNestingLooksLikeTheScanLevel) {
  // 256 blocks inside a scan: the closers still know that their blocks were opened inside it.
  std::vector<std::string> program(256, "If X Then");
  program.insert(program.end(), 256, "EndIf");
  Compile(program, true);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(gScanDepth, 0);
}

TEST_F(ControlStructuresTest, DeepNestingIsLinkedWithoutLimit) {
  std::vector<std::string> program;
  constexpr int kDepth = 400;
  for (int i = 0; i < kDepth; ++i) program.push_back(i % 2 == 0 ? "If X >= 0 Then" : "Do While N < 1000");
  program.push_back("N = N + 1");
  program.push_back("ExitDo");
  for (int i = kDepth - 1; i >= 0; --i) program.push_back(i % 2 == 0 ? "EndIf" : "Loop");
  LoggerAddr head = Compile(program);
  ASSERT_EQ(Messages(), "");
  EXPECT_EQ(gOpenIfSelect, 0u);
  EXPECT_EQ(gOpenDo, 0u);
  SetFloat("X", 1);
  SetLong("N", 0);
  // Each ExitDo leaves the innermost loop; the loop around it enters its body again until N reaches 1000,
  // and then every loop ends at its Loop.
  ASSERT_GT(Run(head, 1000000), 0);
  EXPECT_EQ(LongOf("N"), 1000);
}

}  // namespace
