// The statement parser: the words each parameter kind leaves in the record, the messages of faulty
// statements, argument lists of any length, and when the parse hook runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "driver/statement_parser.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "parse_statement.h"
#include "values/variables.h"

namespace {

constexpr uint32_t kOmitted = 0x80000000u;

class StatementParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetDiagnostics();
    ResetVariables();
    ResetStatementBuffer();
    gCurrentSub = nullptr;
    gCurrentStructureType = 0;
    InitConstTable();
    ResetSelectTypes();
    gVariableMemoryPending = true;
    gScanInterval = ScanInterval{};
    Declare("X", kTypeFloat, 4);
    Declare("L", kTypeLong, 4);
    Declare("S", kTypeString, 24);
    uint32_t dims[3] = {5, 1, 1};
    ASSERT_NE(CreateVariable(dims, "A", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
    gCurrentLine = 7;
  }
  void TearDown() override {
    gCurrentSub = nullptr;
    gVariableMemoryPending = false;
    ResetVariables();
  }

  static void Declare(const char* name, DataType type, uint32_t size) {
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, name, nullptr, kKindDim, size, 0, type, -1, 0), nullptr);
  }

  // Parses one statement as the splitter hands it over (first word cut at its separator) and returns the
  // record's words from the line word on.
  std::vector<uint32_t> Parse(const std::string& statement) {
    int32_t start = ParseStatementText(text, statement);  // the buffer may move while parsing
    const uint32_t* record = gStatementBuffer + start / 4;
    return std::vector<uint32_t>(record, record + HeaderLength(record[1]));
  }
  static std::string Messages() { return gMessageBuffer; }
  // The text stored in place at word `pos` of a record.
  static std::string TextAt(const std::vector<uint32_t>& record, size_t pos) {
    return reinterpret_cast<const char*>(record.data() + pos);
  }

  std::vector<char> text;
};

TEST_F(StatementParserTest, ConstantParametersAreEvaluatedWhateverTheSpacing) {
  struct Case {
    const char* statement;
    std::vector<uint32_t> params;
  };
  // Scan is "1,39,1,1"; the interval unit turns the interval into seconds and microseconds.
  for (const Case& c : std::vector<Case>{
           {"Scan (1,Sec,3,0)", {1, 2, 3, 0}},
           {"Scan(1,Sec,3,0)", {1, 2, 3, 0}},
           {"Scan ( 1 , sec , 3 , 0 )", {1, 2, 3, 0}},
           {"Scan (1,,Sec,3,0)", {1, 2, 3, 0}},  // two commas read as one
           {"Scan (250,msec,2+1,10/5)", {250, 1, 3, 2}},
       }) {
    SCOPED_TRACE(c.statement);
    ResetDiagnostics();
    std::vector<uint32_t> r = Parse(c.statement);
    EXPECT_EQ(Messages(), "");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0], 7u);
    EXPECT_EQ(HeaderIndex(r[1]), 2);
    EXPECT_EQ(std::vector<uint32_t>(r.begin() + 2, r.end()), c.params);
  }
  EXPECT_EQ(gScanInterval.seconds, 0);
  EXPECT_EQ(gScanInterval.microseconds, 250000);
  EXPECT_EQ(gScanInterval.declaredValue, 250);
  EXPECT_EQ(gScanInterval.unitsCode, 1);
}

TEST_F(StatementParserTest, FaultyParametersGiveTheirMessages) {
  struct Case {
    const char* statement;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"Scan(1,Sec,3,0) extra", "line 7: Too many parameters:  extra.\r\n"},
           {"Scan(1,Sec,3)", "line 7: Invalid or missing parameter.\r\n"},
           {"Scan(X,Sec,3,0)", "line 7: Variable illegal in Parameter: X.\r\n"},
           {"CardTest 5, 1", "line 7: Invalid Variable or Array: 5.\r\n"},
           {"CardTest , 1",  // commas collapse
            "line 7: Invalid Variable or Array: 1.\r\nline 7: Invalid or missing parameter.\r\n"},
           {"Do Sometimes X > 1", "line 7: Illegal parameter Sometimes, expecting constant integer.\r\n"},
           {"NEXT 5", "line 7: Illegal NEXT 5.\r\n"},
           {"End Junk", "line 7: Illegal END or EXIT Junk.\r\n"},
           {"Exit 7", "line 7: Illegal END or EXIT 7.\r\n"},
           {"FOR L = 1", "line 7: Invalid or missing parameter.\r\n"},
           {"FOR L 1 TO 5", "line 7: Invalid or missing parameter.\r\n"},
           {"FOR 5 = 1 TO 3", "line 7: 5 is not a variable\r\n"},
           {"While", "line 7: Invalid or missing expression.\r\n"},
           {"Return 5", "line 7: Return outside of Function.\r\n"},
           {"EndStructureType", "line 7: EndStructure without Structure\r\n"},
           {"X + 1", "line 7: Invalid, or out of place expression: X + 1.\r\n"},
           {"DataTable (\"Test,1,5)",
            "line 7: Unmatched \" in parameter: \"Test,1,5)...\r\nline 7: Invalid or missing parameter.\r\n"},
           {"Sub", "line 7: Too few parameters in instruction.\r\n"},
           {"PUBLIC X2", "line 7: X2 is a predefined CONST.\r\n"},
       }) {
    SCOPED_TRACE(c.statement);
    ResetDiagnostics();
    Parse(c.statement);
    EXPECT_EQ(Messages(), c.message);
  }
}

TEST_F(StatementParserTest, OmittedParametersReadAsTheirKindWants) {
  // An optional constant left out reads 0x80000000, an optional variable 0.
  std::vector<uint32_t> r = Parse("ReadIO L, 5");
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_NE(r[2], 0u);
  EXPECT_NE(r[3], 0u);
  EXPECT_EQ(r[4], kOmitted);
  r = Parse("SlowSequence");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2], 0u);
  // A missing keyword leaves it and everything after it omitted.
  r = Parse("Do");
  EXPECT_EQ(std::vector<uint32_t>(r.begin() + 2, r.end()), (std::vector<uint32_t>{kOmitted, kOmitted}));
  EXPECT_EQ(Messages(), "");
}

TEST_F(StatementParserTest, KeywordWordsOfStructures) {
  struct Case {
    const char* statement;
    uint32_t word;
  };
  for (const Case& c : std::vector<Case>{{"NEXT SCAN", 6},
                                         {"NEXT subscan", 7},
                                         {"NEXT i", 10},
                                         {"NEXT", 10},
                                         {"End", 4},
                                         {"End Sub", 3},
                                         {"Exit Do", 8},
                                         {"Exit For", 9}}) {
    SCOPED_TRACE(c.statement);
    ResetDiagnostics();
    std::vector<uint32_t> r = Parse(c.statement);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2], c.word);
    EXPECT_EQ(Messages(), "");
  }

  // End Sub closes the routine; End alone does not.
  SubRecord sub{};
  gCurrentSub = &sub;
  Parse("End");
  EXPECT_EQ(gCurrentSub, &sub);
  Parse("End Function");
  EXPECT_EQ(gCurrentSub, nullptr);
  gCurrentSub = &sub;
  Parse("EndSub");
  EXPECT_EQ(gCurrentSub, nullptr);
}

TEST_F(StatementParserTest, ConditionsAndTheDoKeyword) {
  int32_t before = CodeBlockCount();
  gScanDepth = 0;
  std::vector<uint32_t> r = Parse("Do While X > 1");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[2], 1u);
  EXPECT_NE(HandleIndex(r[3]), 0);
  // The condition is compiled twice; the record keeps the second block.
  EXPECT_EQ(CodeBlockCount(), before + 2);
  EXPECT_EQ(HandleIndex(r[3]), before + 2);
  // The hook of Do (the pipeline analysis) sees the finished record while no error exists: it counts the
  // block.
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(gScanDepth, 1);

  ResetDiagnostics();
  r = Parse("If X > 1 Then");
  EXPECT_NE(HandleIndex(r[2]), 0);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(gScanDepth, 2);
  ResetDiagnostics();
  r = Parse("If (X > 1)Then");  // THEN after ")" is cut too
  EXPECT_NE(HandleIndex(r[2]), 0);

  // Once an error exists no hook runs.
  ResetDiagnostics();
  ReportError("earlier");
  Parse("If X > 1 Then");
  EXPECT_EQ(Messages(), "line 7: earlier\r\n");
  EXPECT_EQ(gScanDepth, 3);
  gScanDepth = 0;

  ResetDiagnostics();
  EXPECT_EQ(Parse("CASE ELSE")[2], 0u);
  Parse("SELECT CASE S");
  EXPECT_EQ(SelectTypeCount(), 1);
  EXPECT_EQ(CurrentSelectType(), 0x80u);
  Parse("EndSelect");
  EXPECT_EQ(SelectTypeCount(), 0);
}

TEST_F(StatementParserTest, ForClauseTakesFourWords) {
  std::vector<uint32_t> r = Parse("FOR L = 1 TO 10");
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_NE(r[2] & kParamLong, 0u);
  EXPECT_NE(HandleIndex(r[3]), 0);
  EXPECT_NE(HandleIndex(r[4]), 0);
  EXPECT_EQ(r[5], 0u);
  r = Parse("For L = 1 to 10 step 2");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_NE(HandleIndex(r[5]), 0);
  // A LONG loop variable asks for LONG bounds.
  EXPECT_NE(r[3] & kParamLong, 0u);
}

TEST_F(StatementParserTest, NamesAndTextsInPlace) {
  // DataTable is "6,2,1": the name takes len / 4 + 2 words.
  std::vector<uint32_t> r = Parse("DataTable (Test,1,-1)");
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(TextAt(r, 2), "Test");
  EXPECT_EQ(r[4], 0u);
  EXPECT_NE(HandleIndex(r[5]), 0);
  EXPECT_EQ(r[6], static_cast<uint32_t>(-1));

  r = Parse("DataTable (\"Two Words\",1,5)");
  EXPECT_EQ(TextAt(r, 2), "Two Words");
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[7], 5u);
  r = Parse("DataTable (\"a\"\"b\",1,5)");  // two adjacent quotes give the empty name
  EXPECT_EQ(TextAt(r, 2), "");
  ASSERT_EQ(r.size(), 6u);

  // The rest of the statement, as written.
  r = Parse("MenuPick(X, \"a,b\")");
  EXPECT_EQ(TextAt(r, 2), "X, \"a,b\")");
  EXPECT_EQ(Messages(), "");
}

TEST_F(StatementParserTest, CallArgumentLists) {
  struct Case {
    const char* statement;
    std::vector<bool> given;  // per argument: compiled (true) or empty (false)
  };
  for (const Case& c : std::vector<Case>{{"Call Foo(X,L)", {true, true}},
                                         {"Call Foo (X, L,)", {true, true, false}},
                                         {"Call Foo(X,,L)", {true, false, true}},
                                         {"Call Foo()", {}},
                                         {"Call Foo", {}}}) {
    SCOPED_TRACE(c.statement);
    std::vector<uint32_t> r = Parse(c.statement);
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(TextAt(r, 2), "Foo");
    ASSERT_EQ(r.size(), 5u + c.given.size());
    EXPECT_EQ(r[4], c.given.size());
    for (size_t i = 0; i < c.given.size(); ++i) EXPECT_EQ(r[5 + i] != 0, c.given[i]) << i;
  }
}

TEST_F(StatementParserTest, LongArgumentListsGrowTheBuffer) {
  // Each argument adds a word: far more than the reserve kept before a statement.
  std::string many = "Call Foo(";
  for (int i = 0; i < 250; ++i) many += "X,";
  many += ")";
  std::string empties = "Call Foo(" + std::string(500, ',') + ")";
  for (int round = 0; round < 30; ++round) {
    std::vector<uint32_t> r = Parse(round % 2 == 0 ? many : empties);
    size_t count = round % 2 == 0 ? 251 : 501;  // the closing ")" after commas adds one
    ASSERT_EQ(r[4], count);
    ASSERT_EQ(r.size(), 5u + count);
    if (round % 2 == 0) {
      EXPECT_NE(r[5], 0u);
      EXPECT_NE(r[5 + 249], 0u);
      EXPECT_EQ(r[5 + 250], 0u);
    }
  }
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(gStatementCount, 30);
  EXPECT_GE(StatementBufferSize(), gStatementCursor);
}

TEST_F(StatementParserTest, ReturnTakesTheRoutineType) {
  SubRecord sub{};
  sub.returnType = 6;  // LONG
  gCurrentSub = &sub;
  std::vector<uint32_t> r = Parse("Return X * 2");
  EXPECT_NE(r[2] & kParamLong, 0u);
  EXPECT_NE(r[2] & kParamNotConstant, 0u);  // it referenced a variable
  sub.returnType = 18;  // DOUBLE
  r = Parse("Return 2");
  EXPECT_NE(r[2] & kParamDouble, 0u);
  EXPECT_EQ(r[2] & kParamNotConstant, 0u);
  EXPECT_EQ(Messages(), "");
}

TEST_F(StatementParserTest, ExpressionStatementsAndLongErrorTexts) {
  std::vector<uint32_t> r = Parse("X = L + 1");
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(HeaderIndex(r[1]), 6);
  EXPECT_NE(HandleIndex(r[2]), 0);

  // A message that would not fit shows the expression cut to 512 - (error text + 30) characters.
  std::string expression = "X" + std::string(470, ' ') + "+ 1";
  Parse(expression);
  std::string error = "Invalid, or out of place expression";
  std::string shown = expression.substr(0, 512 - (error.size() + 30));
  EXPECT_EQ(Messages(), "line 7: " + error + ": " + shown + "....\r\n");
}

}  // namespace
