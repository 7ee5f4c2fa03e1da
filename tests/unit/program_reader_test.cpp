// Pass 1 on program files: line numbers, limits, include files, conditional compilation, the
// preprocessed-text file and the scrambled form.
#include "driver/program_reader.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/pass1.h"
#include "statements/pass1_handoff.h"
#include "driver/entry.h"
#include "base/process_exit.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "expr/program_scrambler.h"

namespace {

namespace fs = std::filesystem;

// One statement record as the tests compare it: the source line it was read from, its instruction
// index and its length in 32-bit words. The defaulted equality lets whole vectors of records be
// compared in one EXPECT_EQ.
struct Record {
  int line;
  int index;
  int length;
  bool operator==(const Record&) const = default;
};
// Gives gtest a readable form for Record, so a failed comparison prints the line, index and length
// rather than raw bytes.
std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "{line " << r.line << ", index " << r.index << ", length " << r.length << "}";
}

// Instruction indexes used below (all with an empty parameter spec, so they make plain records).
constexpr int kExitSub = 216, kExitDo = 217, kExitFor = 218, kEndSequence = 288, kEndTable = 206;
constexpr int kIf = 7, kExpr = 6, kElse = 18, kEndIf = 187, kCall = 4, kDim = 164;

// Inserts a CR before every LF, so the same program can be checked with both line ends; "a\nb"
// becomes "a\r\nb". A CR already in the text is copied unchanged.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Works on its own copy of the text, scrambled in place with the signature seed, to make the
// scrambled files that pass 1 must read back into the same records as the plain ones.
std::string Scramble(std::string text) {
  ScrambleBytes(kSignatureSeed, text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// Texts reach this vector in the order the condition evaluator is asked, so a test can check which
// #If and #ElseIf lines were really evaluated and that a trailing "Then" was cut off first.
std::vector<std::string> gConditions;  // the texts handed to the condition evaluator

// Only the exact text "DEF1" counts as defined; any other name, including other spellings of it,
// is undefined here.
int FakeConstDefined(const char* name) { return std::string(name) == "DEF1" ? 1 : 0; }
// Answers in three ways: -2 for "v", -1 after reporting its own message for "bad", and otherwise 0
// with the condition's bits written to *bits.
int FakeEvaluate(const char* text, uint32_t* bits) {
  std::string t = text;
  gConditions.push_back(t);
  // Pass 1 turns -2 into its own "Variable cannot be used in #If statement." message.
  if (t == "v") return -2;
  // The message reported here is the one the tests expect, prefixed only with the line number, so
  // pass 1 adds no second message for -1.
  if (t == "bad") {
    ReportError("Syntax error: %s.", text);
    return -1;
  }
  // std::stoi would read "0.5" as 0 and make the condition false, so this text gets an explicit
  // nonzero bit pattern instead.
  if (t == "0.5") {
    *bits = 0x3F000000u;
    return 0;
  }
  *bits = static_cast<uint32_t>(std::stoi(t));
  return 0;
}
// Only "MySub" resolves to a sub, so "MySub 1, 2" is rewritten into a Call record while
// "MyFunction(1)" stays an expression.
int FakeFindSub(const char* word) { return std::string(word) == "MySub" ? 4 : 0; }
// Read through FakeStructureOpen; SetUp clears it so a test that opens a structure does not leak
// into the next.
bool gStructureOpen = false;
bool FakeStructureOpen() { return gStructureOpen; }

// Each test writes its files into its own temporary directory, named by process id and test name,
// and starts from freshly reset pass-1 globals.
class Pass1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this set, ending the process throws ProcessExit instead of exiting, which is what lets
    // IncludeNameTooLongEndsTheCompile catch the failed run.
    SetEndProcessThrows(true);
    ResetDiagnostics();
    gCurrentLine = 0;
    gIncludeName = nullptr;
    gPreprocFile = nullptr;
    gExpandIncludes = 0;
    gLineSignatureOn = 0;
    gConditions.clear();
    gStructureOpen = false;
    // Every test starts from the real services; only tests that call UseFakes replace them.
    gPass1Services = DefaultPass1Services();
    dir_ = fs::temp_directory_path() /
           ("orlc_pass1_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears any directory left by an earlier run that had the same process id and test name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The services are globals that outlive the fixture, so the defaults are restored for tests
    // elsewhere in the binary.
    gPass1Services = DefaultPass1Services();
    gLineSignatureOn = 0;
    fs::remove_all(dir_);
  }

  void UseFakes() {
    gPass1Services.constDefined = FakeConstDefined;
    gPass1Services.evaluateCondition = FakeEvaluate;
    gPass1Services.findSubForCall = FakeFindSub;
    gPass1Services.structureTypeOpen = FakeStructureOpen;
  }

  // Written in binary mode so the bytes reach the file exactly as given, with no line-end
  // translation; the CR LF tests and the signature checks depend on this.
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // The path goes through "%s" so it is never read as a format, and snprintf cuts it to the buffer
  // size.
  static void SetProgramPath(const std::string& path) {
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", path.c_str());
  }

  // Compiles `bytes` as the program file PROG.ORL; returns the messages.
  std::string Compile(const std::string& bytes) {
    // dir_ comes from the temp directory, so the program path is absolute.
    SetProgramPath(Write("PROG.ORL", bytes).string());
    CompilePass1();
    // An empty result means neither errors nor warnings; otherwise every message of the compile
    // comes back, concatenated in order.
    return gErrorCount == 0 && gWarningCount == 0 ? std::string() : std::string(gMessageBuffer);
  }

  // The same with a preprocessed-text file (-p, or -i with `expand`); returns that file's bytes.
  std::string CompileWithPreprocessedText(const std::string& bytes, bool expand) {
    // The file is opened before the compile and closed after it, so everything pass 1 wrote is
    // flushed before the bytes are read back.
    fs::path out = dir_ / "PROG.PRE";
    gPreprocFile = std::fopen(out.string().c_str(), "wb");
    gExpandIncludes = expand ? 1 : 0;
    Compile(bytes);
    std::fclose(gPreprocFile);
    gPreprocFile = nullptr;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Each record starts with its line word followed by a header word; HeaderLength counts every
  // word of the record, so advancing p by it lands on the next record.
  static std::vector<Record> Records() {
    std::vector<Record> records;
    uint32_t* p = gStatementBuffer;
    for (int i = 0; i < gStatementCount; ++i) {
      int length = HeaderLength(p[1]);
      records.push_back({static_cast<int>(p[0]), HeaderIndex(p[1]), length});
      p += length;
    }
    return records;
  }

  fs::path dir_;
};

// With no program path, nothing is read and not even an end-of-program record is made, unlike the
// other failures below.
TEST_F(Pass1Test, MissingProgramAndUnreadableFile) {
  gProgramPath[0] = 0;
  CompilePass1();
  EXPECT_STREQ(gMessageBuffer, "No Program File\r\n");
  EXPECT_EQ(gStatementCount, 0);

  ResetDiagnostics();
  std::string path = (dir_ / "NONE.ORL").string();
  SetProgramPath(path);
  CompilePass1();
  EXPECT_EQ(std::string(gMessageBuffer), "Could not open " + path + ".\r\n");
}

TEST_F(Pass1Test, RecordsSignatureAndEndOfProgram) {
  // More than one 256-byte chunk, with CR LF line ends: the signature runs over the bytes as stored.
  std::string text = Crlf("' " + std::string(300, 'x') + "\nBEGINPROG\nExitSub\nEndProg\nExitDo\n");
  EXPECT_EQ(Compile(text), "");
  // The signature covers the whole file as stored, CRs included and even the ExitDo after EndProg
  // that is never read as a statement.
  EXPECT_EQ(gProgSignature, CalcSignature(kSignatureSeed, text.data(), text.data() + text.size()));
  // BeginProg, ExitSub, then the end-of-program statement at the last line read; ExitDo after EndProg
  // is not read.
  EXPECT_EQ(Records(), (std::vector<Record>{{2, 9, 2}, {3, kExitSub, 2}, {4, 0, 2}}));
}

TEST_F(Pass1Test, ContinuationLinesAndMessageLineNumbers) {
  std::string text =
      "ExitSub\n"
      "x = 1 + _ ' first part\n"
      "  2\n"
      "y = 3 ' the _ stays in the comment\n"
      "EndSequence extra\n"
      "EndProg\n";
  // Both line ends must give the same messages and records.
  for (const std::string& t : {text, Crlf(text)}) {
    ResetDiagnostics();
    EXPECT_EQ(Compile(t),
              "line 3: Invalid, or out of place expression: x = 1 +   2.\r\n"
              "line 4: Invalid, or out of place expression: y = 3 .\r\n"
              "line 5: Too many parameters:  extra.\r\n");
    EXPECT_EQ(Records(), (std::vector<Record>{{1, kExitSub, 2}, {3, kExpr, 3}, {4, kExpr, 3},
                                              {5, kEndSequence, 2}, {6, 0, 2}}));
  }
}

TEST_F(Pass1Test, LineLengthLimitWithLfAndCrLf) {
  // A logical line of 510 characters plus its line end fills the 512-byte buffer: refused, and reading
  // ends. 509 characters pass. The CR of CR LF does not count.
  struct Case {
    size_t length;
    const char* end;
    bool refused;
  } cases[] = {
      {509, "\n", false}, {509, "\r\n", false}, {510, "\n", true}, {510, "\r\n", true},
      {511, "\n", true},  {510, "", false},  // a last line without a line end
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    std::string longLine = "ExitDo '";
    // Pads the line to exactly c.length characters: "ExitDo '" has 8, so 509 adds 501 'a's.
    longLine += std::string(c.length - longLine.size(), 'a');
    std::string text = std::string("ExitSub\n") + longLine + c.end;
    // A trailing statement is added only when the long line has a line end.
    if (*c.end != 0) text += "EndSequence\n";
    std::string messages = Compile(text);
    if (c.refused) {
      EXPECT_EQ(messages, "line 2: Line exceeds max characters of 512.\r\n") << c.length << c.end;
      EXPECT_EQ(Records(), (std::vector<Record>{{1, kExitSub, 2}, {2, 0, 2}}));
    } else {
      EXPECT_EQ(messages, "") << c.length;
      EXPECT_EQ(Records()[1], (Record{2, kExitDo, 2})) << c.length;
      // The records are ExitSub, ExitDo, EndSequence when present, and the end record.
      EXPECT_EQ(Records().size(), *c.end != 0 ? 4u : 3u);
    }
  }
}

TEST_F(Pass1Test, IncludeFiles) {
  Write("inc.orl",
        "ExitDo\n"
        "x = 1\n"
        "Include \"a.orl\"\n");
  // The "CPU:" prefix is accepted before the name; the message lines below cite the include as
  // inc.orl.
  std::string text =
      "ExitSub\n"
      "Include \"CPU:inc.orl\"\n"
      "EndSequence\n"
      "Include (\"missing.orl\")\n"
      "Include \"ab\"\n"
      "Include \"notes.txt.gz\"\n"
      "Include \"web.obj.gz\"\n"
      "EndProg\n";
  // A file that cannot be opened is only a warning, while a missing or unaccepted extension is an
  // error; "notes.txt.gz" is refused and "web.obj.gz" passes the extension check but cannot be
  // opened.
  EXPECT_EQ(Compile(text),
            "<inc.orl> line 2: Invalid, or out of place expression: x = 1.\r\n"
            "<inc.orl> line 3: Include file within an Include file is illegal.\r\n"
            "line 4: Warning: Cannot open include file  missing.orl.\r\n"
            "line 5: Include file ab must have valid program file extension.\r\n"
            "line 6: Include file notes.txt.gz must have valid program file extension.\r\n"
            "line 7: Warning: Cannot open include file  web.obj.gz.\r\n");
  EXPECT_EQ(Records(),
            (std::vector<Record>{
                {1, kExitSub, 2}, {1, kExitDo, 2}, {2, kExpr, 3}, {3, kEndSequence, 2}, {8, 0, 2}}));
  // The include name is cleared once the include has been read.
  EXPECT_EQ(gIncludeName, nullptr);
}

TEST_F(Pass1Test, IncludeNamesAreConstantTextExpressions) {
  Write("inc.orl", "ExitDo\n");
  std::string text =
      "Const Name = \"inc.orl\"\n"
      "Include (Name)\n"
      "Include \"in\" & \"c.orl\"\n"
      "Include Undeclared\n"
      "EndProg\n";
  EXPECT_EQ(Compile(text), "line 4: Invalid, or out of place expression: Undeclared.\r\n");
  EXPECT_EQ(Records(), (std::vector<Record>{{1, kExitDo, 2}, {1, kExitDo, 2}, {5, 0, 2}}));
}

TEST_F(Pass1Test, IncludeNameTooLongEndsTheCompile) {
  // 60 characters after the directory: one too many; the run ends as failed.
  std::string name = "sub/" + std::string(56, 'n') + ".orl";
  // "sub/" is not counted: 56 'n's plus ".orl" make the 60 characters the message calls one too
  // many.
  EXPECT_THROW(Compile("ExitSub\nInclude \"" + name + "\"\nExitDo\n"), ProcessExit);
  EXPECT_EQ(std::string(gMessageBuffer), "line 2: Program name exceeds maximum allowable characters by 1.\r\n");
  // The throw skips the normal closing of pass-1 files, so they are closed here before the next
  // test.
  ClosePass1Files();
}

TEST_F(Pass1Test, ConditionalCompilationBranches) {
  UseFakes();
  std::string text =
      "#IfDef DEF1\n"         // 1 taken
      "ExitSub\n"             // 2
      "#Else\n"               // 3
      "ExitDo\n"              // 4
      "#EndIf\n"              // 5
      "#If 0 Then\n"          // 6
      "ExitFor\n"             // 7
      "#ElseIf 1\n"           // 8 taken
      "EndSequence\n"         // 9
      "#ElseIf 2\n"           // 10 not evaluated: a branch was taken
      "ExitDo\n"              // 11
      "#Else\n"               // 12
      "ExitDo\n"              // 13
      "#EndIf\n"              // 14
      "#ifdef nope then\n"    // 15 not taken
      "#If 1\n"               // 16 skipped with all its branches
      "ExitDo\n"              // 17
      "#Else\n"               // 18
      "ExitDo\n"              // 19
      "#EndIf\n"              // 20
      "#EndIf\n"              // 21
      "#If 0.5\n"             // 22 true: the FLOAT's bits are not all zero
      "ENDTABLE\n"            // 23
      "#EndIf\n"              // 24
      "EndProg\n";            // 25
  EXPECT_EQ(Compile(text), "");
  EXPECT_EQ(Records(), (std::vector<Record>{{2, kExitSub, 2}, {9, kEndSequence, 2}, {23, kEndTable, 2},
                                            {25, 0, 2}}));
  // Only three conditions were evaluated: #ElseIf 2 comes after a taken branch, the nested #If 1
  // lies in a skipped region, and the #IfDef lines ask the constant check instead.
  EXPECT_EQ(gConditions, (std::vector<std::string>{"0", "1", "0.5"}));
}

TEST_F(Pass1Test, ConditionalCompilationMessages) {
  UseFakes();
  struct Case {
    const char* text;
    const char* messages;
    std::vector<Record> records;
  } cases[] = {
      {"#EndIf\nExitSub\n", "line 1: Unknown instruction: #EndIf.\r\n", {{1, 0, 2}}},
      {"#Else\nExitSub\n", "line 1: Unknown instruction: #Else.\r\n", {{1, 0, 2}}},
      {"#ElseIf 1\nExitSub\n", "line 1: Unknown instruction: #ElseIf.\r\n", {{1, 0, 2}}},
      {"#IfDef DEF1\n#Define X\nExitSub\n#EndIf\n", "line 2: Unknown instruction: #Define.\r\n",
       {{2, 0, 2}}},
      {"#IfDef\nExitSub\n#EndIf\nExitDo\n", "line 1: Invalid #ifdef expression.\r\n",
       {{4, kExitDo, 2}, {4, 0, 2}}},
      {"#If\nExitSub\n#EndIf\n", "line 1: Invalid expression in #If statement.\r\n", {{1, 0, 2}}},
      {"#If 0\n#ElseIf \t\nExitSub\n", "line 2: Invalid expression in #ElseIf statement.\r\n",
       {{2, 0, 2}}},
      {"#If v\nExitSub\n", "line 1: Variable cannot be used in #If statement.\r\n", {{1, 0, 2}}},
      {"#If 0\n#ElseIf v\nExitSub\n", "line 2: Variable cannot be used in #ElseIf statement.\r\n",
       {{2, 0, 2}}},
      {"#If bad\nExitSub\n", "line 1: Syntax error: bad.\r\n", {{1, 0, 2}}},
      {"#If 1\nExitSub\n", "#If with no #Endif\r\n", {{2, kExitSub, 2}, {2, 0, 2}}},
      {"#If 1\n#If 0\n#EndIf\n", "#If with no #Endif\r\n", {{3, 0, 2}}},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    EXPECT_EQ(Compile(c.text), c.messages) << c.text;
    EXPECT_EQ(Records(), c.records) << c.text;
  }
}

TEST_F(Pass1Test, ConditionsAreCompiledAndEvaluatedAsConstants) {
  // Any of the 32 bits set is true, so 0.5 is true; "Then" is cut off; #ElseIf is asked only when no
  // branch was taken yet.
  EXPECT_EQ(Compile("#If 1 Then\nExitSub\n#Else\nExitDo\n#EndIf\n"
                    "#If 0.5\nExitFor\n#EndIf\n"
                    "#If 2 > 3 Then\nExitSub\n#ElseIf TRUE AND -1\nExitDo\n#ElseIf 1\nExitFor\n#EndIf\n"),
            "");
  EXPECT_EQ(Records(), (std::vector<Record>{{2, 216, 2}, {7, 218, 2}, {12, 217, 2}, {15, 0, 2}}));
  // A name that is neither a constant nor declared does not compile, and reading ends.
  ResetDiagnostics();
  // Without UseFakes the real evaluator compiles the condition, and an unknown name fails as an
  // expression.
  EXPECT_EQ(Compile("#If Foo\nExitSub\n#EndIf\n"), "line 1: Invalid, or out of place expression: Foo.\r\n");
  EXPECT_EQ(Records(), (std::vector<Record>{{1, 0, 2}}));
}

TEST_F(Pass1Test, IfDefAsksTheConstantTable) {
  // True is a predefined constant; X is not; StationNameSetting is added after the predefined ones.
  EXPECT_EQ(Compile("#IfDef true\nExitSub\n#Else\nExitDo\n#EndIf\n"
                    "#IfDef X Then\nExitFor\n#EndIf\n"
                    "#IfDef StationNameSetting\nExitSub\n#EndIf\n"), "");
  EXPECT_EQ(Records(), (std::vector<Record>{{2, 216, 2}, {10, 216, 2}, {11, 0, 2}}));
}

TEST_F(Pass1Test, PreprocessedTextFiles) {
  UseFakes();
  Write("inc.orl", "ExitSub ' inc\n");
  std::string text = Crlf(
      "' header comment\n"        // 1 comment-only line: written
      "ExitSub : ExitDo\n"        // 2 written once
      "#If_no_remove 1\n"         // 3 keeps its lines: the directive is written
      "ExitFor : ExitFor\n"       // 4 written once
      "#Else\n"                   // 5
      "ExitDo\n"                  // 6 skipped, but kept
      "#EndIf\n"                  // 7
      "#If 0\n"                   // 8 directives and skipped lines are not written
      "ExitDo\n"                  // 9
      "#EndIf\n"                  // 10
      "\n"                        // 11
      "Include \"inc.orl\"\n"     // 12
      "x = 1 _\n"                 // 13
      "  2\n"                     // 14
      "EndProg\n"                 // 15
      "ExitDo\n");                // not read
  std::string common =
      "' header comment\r\nExitSub : ExitDo\r\n#If_no_remove 1\r\nExitFor : ExitFor\r\n#Else\r\nExitDo\r\n"
      "#EndIf\r\n\r\n";
  // Without expansion the Include line itself is written; the continuation appears joined as one
  // line, and nothing after EndProg is written.
  EXPECT_EQ(CompileWithPreprocessedText(text, false),
            common + "Include \"inc.orl\"\r\nx = 1   2\r\nEndProg\r\n");
  EXPECT_EQ(std::string(gMessageBuffer), "line 14: Invalid, or out of place expression: x = 1   2.\r\n");
  ResetDiagnostics();
  // With expansion the include's lines replace the Include line.
  EXPECT_EQ(CompileWithPreprocessedText(text, true), common + "ExitSub ' inc\r\nx = 1   2\r\nEndProg\r\n");
  EXPECT_EQ(Records(), (std::vector<Record>{{2, kExitSub, 2}, {2, kExitDo, 2}, {4, kExitFor, 2},
                                            {4, kExitFor, 2}, {1, kExitSub, 2}, {14, kExpr, 3},
                                            {15, 0, 2}}));
}

TEST_F(Pass1Test, ScrambledProgramsAndIncludes) {
  std::string include = Crlf("ExitDo ' in the include\nx = 2\n");
  std::string text = Crlf(
      "ExitSub ' start\n"
      "x = 1 + _\n"
      "  2\n"
      "Include \"inc.orl\"\n"
      "EndSequence\n"
      "EndProg\n");
  const char* messages =
      "line 3: Invalid, or out of place expression: x = 1 +   2.\r\n"
      "<inc.orl> line 2: Invalid, or out of place expression: x = 2.\r\n";
  std::vector<Record> records = {{1, kExitSub, 2}, {3, kExpr, 3}, {1, kExitDo, 2}, {2, kExpr, 3},
                                 {5, kEndSequence, 2}, {6, 0, 2}};
  for (int form = 0; form < 4; ++form) {
    // Bit 0 of form scrambles the main file and bit 1 the include, so the four passes cover every
    // pairing.
    bool scrambledMain = (form & 1) != 0, scrambledInclude = (form & 2) != 0;
    ResetDiagnostics();
    Write("inc.orl", scrambledInclude ? Scramble(include) : include);
    // The program path is absolute: the scrambled main file is opened again by that very name.
    std::string main = scrambledMain ? Scramble(text) : text;
    EXPECT_EQ(Compile(main), messages) << form;
    EXPECT_EQ(Records(), records) << form;
    // The signature is taken over the main file's bytes as stored, scrambled or not.
    EXPECT_EQ(gProgSignature, CalcSignature(kSignatureSeed, main.data(), main.data() + main.size()));
  }
}

TEST_F(Pass1Test, ScrambledTextNeverReachesThePreprocessedText) {
  std::string include = "ExitDo ' include\n";
  std::string text = "ExitSub\nInclude \"inc.orl\"\nEndProg\n";
  // A scrambled include: with -i the Include line is written instead of the include's lines.
  Write("inc.orl", Scramble(include));
  // With expansion, a scrambled include's lines are not written; its Include line is written in
  // their place.
  EXPECT_EQ(CompileWithPreprocessedText(text, true), "ExitSub\r\nInclude \"inc.orl\"\r\nEndProg\r\n");
  // A scrambled program: none of its lines; a plain include's lines still are with -i.
  Write("inc.orl", include);
  // A scrambled program writes none of its own lines, not even the Include line.
  EXPECT_EQ(CompileWithPreprocessedText(Scramble(text), false), "");
  // With expansion, the plain include's lines still reach the file even though the program around
  // them is scrambled.
  EXPECT_EQ(CompileWithPreprocessedText(Scramble(text), true), "ExitDo ' include\r\n");
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(Pass1Test, OneLineIfAndStatementSplitting) {
  UseFakes();
  struct Case {
    const char* text;
    std::vector<int> indexes;  // of the records before the end of the program
  } cases[] = {
      {"If x Then y = 1 Else y = 2\n", {kIf, kExpr, kElse, kExpr, kEndIf}},
      {"if (x) then ExitSub\n", {kIf, kExitSub, kEndIf}},
      {"If x Then ExitSub EndIf\n", {kIf, kExitSub}},
      {"If x Then ExitSub : End  If\n", {kIf, kExitSub, 186}},
      {"If x Then\n", {kIf}},
      {"If x Then ' block\n", {kIf}},
      {"x = \"a:b\" : ExitSub\n", {kExpr, kExitSub}},
      {"x = 1 : y = 2\n", {kExpr, kExpr}},
      {"MySub 1, 2\n", {kCall}},
      {"MyFunction(1)\n", {kExpr}},
      {"(x = 1)\n", {kExpr}},
      {"ExitSub : : ExitDo\n", {kExitSub, kExitDo}},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    Compile(c.text);
    std::vector<Record> records = Records();
    // Each case must yield exactly its listed records followed by the end-of-program record.
    ASSERT_EQ(records.size(), c.indexes.size() + 1) << c.text;
    for (size_t i = 0; i < c.indexes.size(); ++i) EXPECT_EQ(records[i].index, c.indexes[i]) << c.text << i;
  }
  // Inside a StructureType every statement that is no instruction declares a member.
  ResetDiagnostics();
  // With a structure open, "Member As Long" must compile cleanly and become a Dim record.
  gStructureOpen = true;
  // (The stand-in opens no structure record, so the member is declared as a plain variable.)
  EXPECT_EQ(Compile("Member As Long\n"), "");
  EXPECT_EQ(Records()[0].index, kDim);
}

TEST_F(Pass1Test, RewritesNeverOverrunTheLineBuffer) {
  UseFakes();
  // ":endif" needs 6 characters beyond the statement (its final line feed is replaced).
  for (size_t length : {505u, 506u, 510u}) {
    ResetDiagnostics();
    std::string line = "If x Then ExitSub";
    line += std::string(length - line.size(), ' ');
    // 505 + 6 = 511 fits; 506 + 6 = 512 does not.
    bool fits = length + 6 <= 511;
    std::string messages = Compile(line + "\nExitDo\n");
    std::vector<Record> records = Records();
    // A 510-character line is already refused on reading, so reading ends and only the end record
    // remains.
    if (length == 510) {
      EXPECT_EQ(messages, "line 1: Line exceeds max characters of 512.\r\n");
      EXPECT_EQ(records.size(), 1u);
    } else if (fits) {
      // The added ":endif" fits, so the If, ExitSub and EndIf records are made; the only message
      // is the condition x failing to compile.
      EXPECT_EQ(messages, "line 1: Invalid, or out of place expression: x .\r\n");
      EXPECT_EQ(records, (std::vector<Record>{{1, kIf, 3}, {1, kExitSub, 2}, {1, kEndIf, 2}, {2, kExitDo, 2},
                                              {2, 0, 2}}));
    } else {
      // The line is refused, reading goes on.
      EXPECT_EQ(messages, "line 1: Line exceeds max characters of 512.\r\n") << length;
      EXPECT_EQ(records, (std::vector<Record>{{2, kExitDo, 2}, {2, 0, 2}}));
    }
  }
  // "Call " and the statement as read must fit in 512 bytes.
  for (size_t length : {505u, 506u}) {
    ResetDiagnostics();
    std::string line = "MySub";
    line += std::string(length - line.size(), ' ');
    std::string messages = Compile(line + "\n");
    // A 505-character call line still fits once "Call " is put in front; one character more does
    // not.
    if (length == 505) {
      EXPECT_EQ(messages, "");
      EXPECT_EQ(Records()[0].index, kCall);
    } else {
      EXPECT_EQ(messages, "line 1: Line exceeds max characters of 512.\r\n");
      EXPECT_EQ(Records().size(), 1u);
    }
  }
}

TEST_F(Pass1Test, LineSignatureFoldsStatementsWithAWord) {
  // With the line signature on, each statement that has a word is folded in, using the previous
  // result as the seed.
  gLineSignatureOn = 1;
  Compile("ExitSub : \nExitDo ' c\n");
  // The texts as folded: the empty statement after the colon adds nothing, the comment is dropped,
  // and one trailing space stays on each.
  std::string a = "ExitSub ", b = "ExitDo ";
  uint16_t expected = CalcSignature(kSignatureSeed, a.data(), a.data() + a.size());
  expected = CalcSignature(expected, b.data(), b.data() + b.size());
  EXPECT_EQ(gLineSignature, expected);
}

TEST_F(Pass1Test, BinaryJunkAndManyLinesEndCleanly) {
  std::string junk;
  // 5000 bytes in 0..127 from a fixed formula, so the junk, with its control characters and line
  // feeds, is the same on every run.
  for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<char>((i * 37 + 11) % 128));
  Compile(junk);
  EXPECT_GT(gStatementCount, 0);
  ResetDiagnostics();
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "ExitSub\n";
  EXPECT_EQ(Compile(many), "");
  EXPECT_EQ(gStatementCount, 100001);
  EXPECT_EQ(Records().back(), (Record{100000, 0, 2}));
}

}  // namespace
