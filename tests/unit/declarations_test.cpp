// Dim and Public lists, Sub and Function headers, As types, initial values, and initializer lists that
// go on over further program lines.
#include "statements/declarations.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/pass1.h"
#include "statements/pass1_handoff.h"
#include "base/process_exit.h"
#include "driver/entry.h"
#include "values/variables.h"

namespace {

namespace fs = std::filesystem;

// Clears variables, compile state, constants and the current routine before each test, so every
// case starts from an empty declaration table.
class DeclarationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    gCurrentSub = nullptr;
    gCurrentStructureType = 0;
  }
  void TearDown() override {
    ResetVariables();
    gCurrentSub = nullptr;
    // Restores the pass-1 services because InitializerLinesTest swaps in its own condition
    // evaluator.
    gPass1Services = DefaultPass1Services();
  }
  // Copies the text into a writable buffer for DeclareVariableList, and clears diagnostics first
  // so the result holds only this call's messages.
  static std::string Dim(const std::string& text, uint8_t kind = kKindDim) {
    ResetDiagnostics();
    std::string copy = text;
    DeclareVariableList(kind, copy.data());
    return gMessageBuffer;
  }
  // Parses a Sub header (isFunction false) or a Function header the same way; an accepted header
  // becomes gCurrentSub.
  static std::string Routine(const std::string& text, bool isFunction) {
    ResetDiagnostics();
    std::string copy = text;
    DeclareRoutine(isFunction, copy.data());
    return gMessageBuffer;
  }
  // Linear search by exact, case-sensitive name over the declared variables; null when none
  // matches.
  static VariableRecord* Find(const char* name) {
    for (int32_t i = 0; i < gVariableCount; ++i)
      if (std::strcmp(HostPtr<const char>(gVariables[i].descriptor.name), name) == 0) return &gVariables[i];
    return nullptr;
  }
  // The name must already be declared, as Find's result is used directly.
  static const uint8_t* Init(const char* name) { return HostPtr<const uint8_t>(Find(name)->initialValues); }
};

// String sizes are the declared length plus a terminator rounded up to 4, so * 5 gives 8 and * 24
// gives 28. A bare STRING gets 24, like * 20, and * 1 gives 4 with the one-byte flag.
TEST_F(DeclarationsTest, AsTypes) {
  struct Case {
    const char* text;
    bool structure;
    DataType type;
    uint32_t size;
    uint8_t oneByte;
    uint16_t pointerOp;
  } cases[] = {
      {"STRING", false, kTypeString, 24, 0, 0},    {"String * 1", false, kTypeString, 4, 1, 0},
      {"string *20", false, kTypeString, 24, 0, 0}, {"STRING * 21", false, kTypeString, 24, 0, 0},
      {"STRING * 24", false, kTypeString, 28, 0, 0}, {"STRING*5", false, kTypeString, 8, 0, 0},
      // Computed in 64 bits: the largest length gives 2^31 bytes, not a wrapped small text.
      {"STRING * 2147483647", false, kTypeString, 0x80000000u, 0, 0},
      {"BOOLEAN", false, kTypeBoolean, 4, 0, 0},   {"Long  ", false, kTypeLong, 4, 0, 0},
      {"FLOAT", false, kTypeFloat, 4, 0, 0},       {"IEEE4B", false, kTypeFloat, 4, 0, 0},
      {"DOUBLE", false, kTypeDouble, 4, 0, 0},     {"UINT1", false, kTypeUint1, 4, 0, 0},
      {"FP2", true, kTypeFp2, 4, 0, 0},            {"UINT2", true, kTypeUint2, 4, 0, 0},
      {"LONG!", false, kTypeLong, 4, 0, 347},      {"BOOLEAN!", false, kTypeLong, 4, 0, 347},
      {"STRING!", false, kTypeLong, 4, 0, 219},    {"FLOAT!", false, kTypeLong, 4, 0, 91},
      {"DOUBLE!", false, kTypeLong, 4, 0, 603},    {"UINT1!", false, kTypeLong, 4, 0, 32859},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    AsType as;
    const char* end = nullptr;
    // A name with "!" returns LONG with a pointerOp that depends on the named type; FP2 and UINT2
    // are accepted only when parsed inside a structure.
    EXPECT_EQ(ParseAsType(c.text, c.structure, &as, &end), c.type) << c.text;
    EXPECT_EQ(as.size, c.size) << c.text;
    EXPECT_EQ(as.oneByteString, c.oneByte) << c.text;
    EXPECT_EQ(as.pointerOp, c.pointerOp) << c.text;
    EXPECT_FALSE(as.failed) << c.text;
    EXPECT_STREQ(gMessageBuffer, "") << c.text;
  }
  // A Function's name with "!": a FLOAT pointer with the flag of the Function's result type.
  Routine("GetL(x) As Long", true);
  // Both routines are created only so their names can be looked up below.
  Routine("GetD As Double", true);
  // Routine left the last header current; clearing it parses the "!" names outside any routine.
  gCurrentSub = nullptr;
  // 91 is the pointerOp of FLOAT!, and the result type adds 0x100 for Long and 0x200 for Double.
  // The lookup ignores case, so GETD! finds GetD.
  for (auto [text, op] : {std::pair{"GetL!", 91 | 0x100}, std::pair{"GETD!", 91 | 0x200}}) {
    AsType as;
    const char* end = nullptr;
    EXPECT_EQ(ParseAsType(text, false, &as, &end), kTypeLong);
    EXPECT_EQ(as.pointerOp, op) << text;
    ASSERT_NE(as.routine, nullptr);
  }
}

// Unsupported type names are only reported and leave failed false; only the string-size faults set
// failed.
TEST_F(DeclarationsTest, AsTypeMessages) {
  struct Case {
    const char* text;
    const char* message;
    bool failed;
  } cases[] = {
      {"FP2", "Variable Type FP2 not supported\r\n", false},
      {"Quad", "Variable Type Quad not supported\r\n", false},
      {"Nothing!", "Variable Type Nothing! not supported\r\n", false},
      {"STRING *", "Size of string missing.\r\n", true},
      {"STRING 20", "Syntax error at 20, should be * 20.\r\n", true},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    AsType as;
    const char* end = nullptr;
    ParseAsType(c.text, false, &as, &end);
    EXPECT_STREQ(gMessageBuffer, c.message) << c.text;
    EXPECT_EQ(as.failed, c.failed) << c.text;
  }
}

TEST_F(DeclarationsTest, DimAndPublicLists) {
  // c has no As clause and so becomes FLOAT, and s keeps only 3 of the 6 initial characters.
  EXPECT_EQ(Dim("a, b(3) As Long, c(2,3) = {1,2,3,4,5,6}, s As String * 3 = \"abcdef\""), "");
  EXPECT_EQ(Dim("p As Double = 0.5, q(2) AS uint1 = {7, 300}, t(2) As Boolean = {5, 0}", kKindPublic), "");
  VariableRecord* b = Find("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->descriptor.type, kTypeLong);
  // count is the element count of b(3) with one dimension; new variables start flagged as not
  // referenced.
  EXPECT_EQ(b->count, 3u);
  EXPECT_EQ(b->kind, kKindDim);
  EXPECT_EQ(b->dimCount, 1);
  EXPECT_TRUE(b->flags & kVariableNotReferenced);
  VariableRecord* c = Find("c");
  EXPECT_EQ(c->descriptor.type, kTypeFloat);
  // d2 holds the second bound of c(2,3); the six values fill the storage in list order as 4-byte
  // floats.
  EXPECT_EQ(c->d2, 3u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(LoadAt<float>(Init("c") + 4 * i), i + 1.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(Init("s")), "abc");
  EXPECT_EQ(Find("p")->kind, kKindPublic);
  EXPECT_EQ(LoadAt<double>(Init("p")), 0.5);
  EXPECT_EQ(Init("q")[0], 7);
  // 300 does not fit a UINT1, so only its low byte, 44, is kept.
  EXPECT_EQ(Init("q")[1], 300 & 0xFF);
  // A nonzero BOOLEAN initial value is stored as -1, and zero as 0.
  EXPECT_EQ(LoadAt<int32_t>(Init("t")), -1);
  EXPECT_EQ(LoadAt<int32_t>(Init("t") + 4), 0);

  // A fourth value for three elements is warned and dropped; a short list leaves zeros.
  EXPECT_EQ(Dim("three(3) = {1, 2, 3, 4}, after"),
            "Warning: Attempt to initialize variable out of bounds.\r\n");
  EXPECT_EQ(LoadAt<float>(Init("three") + 8), 3.0f);
  // The out-of-bounds warning does not end the list: the next name is still declared.
  EXPECT_NE(Find("after"), nullptr);
  EXPECT_EQ(Dim("short(3) As Long = {9}"), "");
  // Elements past a short list stay zero.
  EXPECT_EQ(LoadAt<int32_t>(Init("short") + 4), 0);
}

TEST_F(DeclarationsTest, ListMessages) {
  // Declared first so that later cases clash with it.
  Dim("taken", kKindPublic);
  // absent names a variable that the faulty text must not create; nullptr skips that check.
  struct Case {
    const char* text;
    const char* message;
    const char* absent;
  } cases[] = {
      {"", "Variable not named.\r\n", nullptr},
      {"a(3", "a(3 is missing the ) character.\r\n", "a"},
      {"b(0)", "Illegally dimension: b(0)\r\n", nullptr},
      {"c(1,2,3,4)", "Variable c dimension exceeds max of 3.\r\n", nullptr},
      {"d junk", "Invalid Variable declaration d junk.\r\n", "d"},
      {"e As Long junk", "Invalid Variable declaration e As Long junk.\r\n", "e"},
      {"f(2) = {1, v}",
       "Invalid, or out of place expression: v.\r\n"
       "Variable initialization of f has bad syntax.\r\n",
       nullptr},
      {"g(2) = {1, taken}",
       "Variable illegal in Parameter: taken.\r\nVariable initialization of g has bad syntax.\r\n", nullptr},
      {"taken", "taken already declared as a variable.\r\n", nullptr},
      {"Sin", "Sin already defined as an internal function.\r\n", "Sin"},
      {"bad-name", "Invalid variable or constant name: bad-name.\r\n", "bad-name"},
      {"TRUE", "TRUE is a predefined CONST.\r\n", nullptr},
      // The list runs to the end of the text: no further line can be read here.
      {"k(2) = {1,", "Variable initialization of k has bad syntax.\r\n", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dim(c.text), c.message) << c.text;
    if (c.absent != nullptr) {
      EXPECT_EQ(Find(c.absent), nullptr) << c.text;
    }
  }
  // Sizes past any allocation are variables like any other until the areas are allocated.
  EXPECT_EQ(Dim("h(100000, 100000, 100000), s As String * 2147483647"), "");
  EXPECT_NE(Find("h"), nullptr);
  EXPECT_NE(Find("s"), nullptr);
}

TEST_F(DeclarationsTest, SubAndFunctionHeaders) {
  EXPECT_EQ(Routine("MySub(a, b As Long, Optional c = 5)", false), "");
  // FindSub finds the routine by its lower-cased name, while name keeps the case written in the
  // header.
  SubRecord* sub = FindSub("mysub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(gCurrentSub, sub);
  EXPECT_STREQ(sub->name, "MySub");
  EXPECT_EQ(sub->paramCount, 3);
  EXPECT_EQ(sub->returnType, 0);
  EXPECT_EQ(sub->firstVariable, 0);
  EXPECT_EQ(sub->result, StaticResultWord());
  // Parameters become local variables, and Optional c stores its default 5 as a FLOAT initial
  // value.
  EXPECT_EQ(Find("b")->kind, kKindLocal);
  EXPECT_EQ(LoadAt<float>(Init("c")), 5.0f);
  EXPECT_EQ(FindSubForCall("MYSUB"), 4);
  // Dim inside the routine makes a local; the same name elsewhere is no clash.
  EXPECT_EQ(Dim("loc"), "");
  EXPECT_EQ(Find("loc")->kind, kKindLocal);
  // localCount counts only the Dim'ed local, not the three parameters.
  EXPECT_EQ(sub->localCount, 1);
  gCurrentSub = nullptr;
  // With no current routine, loc becomes a module variable and does not clash with MySub's local.
  EXPECT_EQ(Dim("loc"), "");

  // returnType holds the result size from bit 9 up and a per-type value below it. String * 20
  // stores 24 << 9, and G, with no As clause, keeps 9 with no size.
  struct Case {
    const char* text;
    int32_t returnType;
  } functions[] = {
      {"F(x) As Long", (4 << 9) | 6},
      {"G(x)", 9},
      {"H() As String * 20", (24 << 9) | 11},
      {"K As Double", (4 << 9) | 18},
  };
  for (const Case& f : functions) {
    EXPECT_EQ(Routine(f.text, true), "") << f.text;
    EXPECT_EQ(gCurrentSub->returnType, f.returnType) << f.text;
    EXPECT_EQ(FindSubForCall(gCurrentSub->name), 0) << f.text;
  }
  // A result text larger than any block waits for no data area: refused at the header.
  EXPECT_EQ(Routine("R() As String * 134217728", true), "Out of memory.\r\n");
  // The refused header still counts: returnType falls back to 9 and gSubCount reaches 6 (MySub, F,
  // G, H, K and R).
  EXPECT_EQ(gCurrentSub->returnType, 9);
  EXPECT_EQ(gSubCount, 6);
  gCurrentSub = nullptr;
  // A Public with a routine's name is reported, yet the variable is still created.
  EXPECT_EQ(Dim("MySub", kKindPublic), "MySub already declared as a function.\r\n");
  EXPECT_NE(Find("MySub"), nullptr);
}

TEST_F(DeclarationsTest, HeaderMessages) {
  // 39 characters is the longest accepted routine name; longer names are quoted cut to 40
  // characters plus "...".
  std::string n39(39, 's'), n40(40, 's');
  EXPECT_EQ(Routine(n39, false), "");
  EXPECT_EQ(Routine(n40 + "(a)", false),
            "Subroutine name " + n40 + "... is too large; max is 39 characters.\r\n");
  // The refused header leaves the 39-character routine current.
  EXPECT_EQ(std::string(gCurrentSub->name), n39);
  EXPECT_EQ(Routine(std::string(700, 'z'), false),
            "Subroutine name " + std::string(40, 'z') + "... is too large; max is 39 characters.\r\n");
  EXPECT_EQ(Routine("123", false), "Subroutine name 123 illegal; cannot be numeric.\r\n");
  int32_t count = gSubCount;
  // A blank header is refused before any routine is added, so gSubCount is unchanged.
  EXPECT_EQ(Routine("  ", false), "Too few parameters in instruction.\r\n");
  EXPECT_EQ(gSubCount, count);
  EXPECT_EQ(Routine("S1(Optional a = 1, b)", false),
            "All arguments after the first optional paramter must be optional.\r\n");
  EXPECT_EQ(Routine("S2(a = 1)", false), "Required parameter p cannot be initialized.\r\n");
  EXPECT_EQ(Routine("S3(Optional c)", false), "Optional parameter c requires initialization.\r\n");
}

// Initializer lists that go on over further lines, read through pass 1 itself: the condition evaluator
// of "#If" stands in for the statement parser and declares the list given as its condition.
std::string gListText;
// Stands in for the #If condition evaluator: it declares the condition text as a Dim list, sets
// the bits to 1 and returns 0. gListText gives DeclareVariableList a writable copy.
int DeclareFromCondition(const char* text, uint32_t* bits) {
  gListText = text;
  DeclareVariableList(kKindDim, gListText.data());
  *bits = 1;
  return 0;
}

// Compiles real program files through CompilePass1 in a temporary directory named after the
// process and the test, so concurrent runs do not share files. The directory is emptied before
// each test and removed after it.
class InitializerLinesTest : public DeclarationsTest {
 protected:
  void SetUp() override {
    DeclarationsTest::SetUp();
    gPass1Services.evaluateCondition = DeclareFromCondition;
    dir_ = fs::temp_directory_path() /
           ("orlc_decl_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    DeclarationsTest::TearDown();
  }
  // Writes PROG.ORL, and INC.ORL only when include text is given, then points gProgramPath at the
  // program and returns the pass-1 messages.
  std::string Compile(const std::string& text, const std::string& include = "") {
    std::ofstream(dir_ / "PROG.ORL", std::ios::binary) << text;
    if (!include.empty()) std::ofstream(dir_ / "INC.ORL", std::ios::binary) << include;
    std::snprintf(gProgramPath, sizeof gProgramPath, "%s", (dir_ / "PROG.ORL").string().c_str());
    ResetDiagnostics();
    CompilePass1();
    return gMessageBuffer;
  }
  fs::path dir_;
};

TEST_F(InitializerLinesTest, ListGoesOnOverLines) {
  std::string messages = Compile(
      "#If a(5) = {1,\n"
      "  2, ' a comment\n"
      "\n"
      "  3, 4} , b = 7 : ExitSub extra\n"
      "#EndIf\n"
      "ExitDo extra\n");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadAt<float>(Init("a") + 4 * i), i + 1.0f) << i;
  // Only four values were given, so the fifth element stays zero.
  EXPECT_EQ(LoadAt<float>(Init("a") + 16), 0.0f);
  // The declaration list goes on after the "}", and the statement after ":" is still read, at its line.
  ASSERT_NE(Find("b"), nullptr);
  EXPECT_EQ(LoadAt<float>(Init("b")), 7.0f);
  // Each "extra" is reported at its own line (4 for ExitSub, 6 for ExitDo), so reading further
  // lines does not shift the numbering.
  EXPECT_EQ(messages,
            "line 4: Too many parameters:  extra.\r\n"
            "line 6: Too many parameters:  extra.\r\n");
}

// The last case compares only the first 52 characters, the first message; anything reported for
// later lines is not checked.
TEST_F(InitializerLinesTest, ListCutShortIsBadSyntax) {
  EXPECT_EQ(Compile("#If a(3) = {1,\n  2,\n"),
            "line 2: Variable initialization of a has bad syntax.\r\n");
  // A list left open at the end of an include file goes on in the main file's next line, which the
  // list takes whole; the main file's later lines keep their numbers.
  EXPECT_EQ(Compile("Include \"INC.ORL\"\n  2, 3}\nExitDo extra\n", "#If c(3) = {1,\n"),
            "line 3: Too many parameters:  extra.\r\n");
  // A ":" on the first line cuts the list: it cannot go on past the next statement.
  EXPECT_EQ(Compile("#If d(3) = {1, : ExitSub\n2}\n#EndIf\n").substr(0, 52),
            "line 1: Variable initialization of d has bad syntax.");
}

}  // namespace
