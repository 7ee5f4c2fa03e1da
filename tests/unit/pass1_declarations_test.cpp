// Const, Data, ConstTable, Alias, Units, ReadOnly, the counting of sequences and scans, and the -u
// report.
#include "statements/pass1_declarations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/compile_state.h"
#include "values/constants.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "base/numeric.h"
#include "base/process_exit.h"
#include "program/program_services.h"
#include "values/variables.h"

namespace {

// SetUp clears the variables, the compile state and the constant table, and leaves no current sub
// or structure type. Each test therefore starts with only the predefined constants.
class Pass1DeclarationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    gCurrentSub = nullptr;
    gCurrentStructureType = 0;
  }
  void TearDown() override { ResetVariables(); }

  static std::string Messages() { return gMessageBuffer; }
  static void Clear() { ResetDiagnostics(); }
  template <typename F>
  static std::string Run(F declare, const std::string& text) {
    ResetDiagnostics();
    std::string copy = text;
    declare(copy.data());
    return Messages();
  }
  static std::string Const(const std::string& text) { return Run(DeclareConst, text); }
  static std::string Alias(const std::string& text) { return Run(DeclareAlias, text); }
  static std::string Units(const std::string& text) { return Run(DeclareUnits, text); }

  // A variable made as a declaration makes it.
  static VariableRecord& Declare(const char* name, uint8_t kind, uint32_t d1 = 1, uint32_t d2 = 1,
                                 uint32_t dimCount = 0, DataType type = kTypeFloat, uint32_t size = 4) {
    uint32_t dims[3] = {d1, d2, 1};
    uint32_t head[6];
    // dimCount is packed above bit 24 of the kind word. Declare("grid", kKindDim, 2, 3, 2) thus
    // makes a 2 by 3 array with two dimensions.
    FieldRecord* d = CreateVariable(dims, name, head, kind | dimCount << 24, size, 0, type, -1, 1);
    EXPECT_NE(d, nullptr) << name;
    return *VariableRecordOf(d);
  }
  // This is a linear, case-sensitive search by name. It returns nullptr when the name is absent,
  // which the alias tests use to prove that a refused text made no variable.
  static VariableRecord* Find(const char* name) {
    for (int32_t i = 0; i < gVariableCount; ++i)
      if (std::strcmp(HostPtr<const char>(gVariables[i].descriptor.name), name) == 0) return &gVariables[i];
    return nullptr;
  }
};

TEST_F(Pass1DeclarationsTest, ConstTypesAndFields) {
  struct Case {
    const char* text;
    const char* name;
    float f;
    int32_t l;
    const char* textValue;
  } cases[] = {
      {"Five = 5", "Five", 5.0f, 5, nullptr},
      {"Half=1.5", "Half", 1.5f, 1, nullptr},
      {"Label = \"a\"\"b\"", "Label", 0.0f, 0, "a\"b"},
      // A LONG from 2^24 on has no exact FLOAT: its FLOAT field is 0, except for the largest LONG.
      {"Big = 16777216", "Big", 0.0f, 16777216, nullptr},
      {"NegBig = -16777216", "NegBig", 0.0f, -16777216, nullptr},
      {"Below = 16777215", "Below", 16777215.0f, 16777215, nullptr},
      {"Max = 2147483647", "Max", 2147483647.0f, 2147483647, nullptr},
      {"Yes As Boolean = 5", "Yes", -1.0f, -1, nullptr},
      {"No As BOOLEAN = 0", "No", 0.0f, 0, nullptr},
      {"L As Long = 16777217", "L", 0.0f, 16777217, nullptr},
      {"F As Float = -2.75", "F", -2.75f, -2, nullptr},
      {"D As Double = 0.1", "D", 0.1f, 0, nullptr},
      {"T as string = \"hi\"", "T", 0.0f, 0, "hi"},
      // A FLOAT that is no number gives the saturated LONG.
      {"N As Float = NAN", "N", 0.0f, INT32_MIN, nullptr},
      {"Bytes = {1, 2, 65}", "Bytes", 0.0f, 0, "\x01\x02" "A"},
      {"HexValue = &HFF", "HexValue", 255.0f, 255, nullptr},
      {"Other = Five", "Other", 5.0f, 5, nullptr},
      // Anything else is compiled and evaluated: the constant takes the type of the result.
      {"Sum = 1 + Five * 2", "Sum", 11.0f, 11, nullptr},
      {"Prod = 2 * 3.5", "Prod", 7.0f, 7, nullptr},
      {"Wide As Long = Five * 4", "Wide", 20.0f, 20, nullptr},
      // A computed LONG keeps every digit (its FLOAT field follows the LONG rule), a computed DOUBLE
      // keeps its value in the FLOAT field, a computed text is a text.
      {"Next = 16777216 + 1", "Next", 0.0f, 16777217, nullptr},
      {"Minus = -7", "Minus", -7.0f, -7, nullptr},
      {"Fifth = 0.1R * 2", "Fifth", 0.2f, 0, nullptr},
      {"Joined = \"Ho\" & \"urly\"", "Joined", 0.0f, 0, "Hourly"},
      {"Digits = \"T\" & (16777216 + 1)", "Digits", 0.0f, 0, "T16777217"},
  };
  // Each case must declare its constant without any message. Its FLOAT field, LONG field and,
  // where one is given, its text are then checked.
  for (const Case& c : cases) {
    EXPECT_EQ(Const(c.text), "") << c.text;
    const ConstRecord* r = FindConst(c.name);
    ASSERT_NE(r, nullptr) << c.text;
    // NaN never compares equal to itself, so N's FLOAT field is checked with isnan.
    if (std::strcmp(c.name, "N") == 0) {
      EXPECT_TRUE(std::isnan(r->floatValue));
    } else {
      EXPECT_EQ(r->floatValue, c.f) << c.text;
    }
    // The LONG field truncates toward zero: Half = 1.5 gives 1 and -2.75 gives -2. A Boolean given
    // 5 stores -1 in both fields.
    EXPECT_EQ(r->intValue, c.l) << c.text;
    if (c.textValue != nullptr) {
      ASSERT_NE(r->text, 0u) << c.text;
      EXPECT_STREQ(HostPtr<const char>(r->text), c.textValue) << c.text;
    }
  }
}

TEST_F(Pass1DeclarationsTest, ConstMessagesLeaveNoConstant) {
  // v1 exists so that "Q = v1" and "v1 = 1" find a variable.
  Declare("v1", kKindPublic);
  std::string n38(38, 'c'), n39(39, 'c'), n40(40, 'c');
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"X", "Const with no assignment.\r\n"},
      {"", "Const with no assignment.\r\n"},
      {n39 + " = 1", "Const Name " + n39 + ".. is too large, limit is 38 characters.\r\n"},
      {n40 + " = 1", "Const Name " + n39 + ".. is too large, limit is 38 characters.\r\n"},
      {std::string(600, 'k') + " = 1",
       "Const Name " + std::string(39, 'k') + ".. is too large, limit is 38 characters.\r\n"},
      {"1abc = 5", "Const name 1abc illegal, starts with a number.\r\n"},
      {"Q=", "CONST needs assignment.\r\n"},
      {"Q = ", "CONST needs assignment.\r\n"},
      {"Q As Float =", "Const missing value\r\n"},
      {"Q As Double = ", "Const missing value\r\n"},
      {"Q As Quad = 5", "Quad unknown Const type\r\n"},
      {"Q = {1, 2", "Missing end brace\r\n"},
      {"Q = {1, 256}", "Illegal array of bytes\r\n"},
      {"Q = {-1}", "Illegal array of bytes\r\n"},
      {"TRUE = 1", "TRUE is a predefined CONST.\r\n"},
      {"Q = v1", "Variable used in CONST expression.\r\n"},
      {"Q = v1 * 2", "Variable used in CONST expression.\r\n"},
      {"Bad-name = 1", "Invalid variable or constant name: Bad-name.\r\n"},
      {"v1 = 1", "v1 already declared as a variable.\r\n"},
      {"Sin = 1", "Sin already defined as an internal function.\r\n"},
      // The value text keeps its trailing blanks in the message; a domain error of the evaluation fails
      // the constant like a compile error.
      {"Q = 1 + ", "Invalid, or out of place expression: 1 + .\r\n"},
      {"Q = Sqr(-1)", "Negative sqr in expression: Sqr(-1).\r\n"},
      {"Q = 2 * Log(0)", "Negative log in expression: 2 * Log(0).\r\n"},
  };
  // The constant count is taken once and checked after every case, so no refused text may add a
  // constant.
  int32_t count = gConstCount;
  for (const Case& c : cases) {
    // A name of 39 characters or more is cut to its first 39 characters plus "..", even when it is
    // 600 characters long.
    EXPECT_EQ(Const(c.text), c.message) << c.text;
    EXPECT_EQ(gConstCount, count) << c.text;
  }
  EXPECT_EQ(FindConst("Q"), nullptr);
  // 38 characters pass; the same name again is refused.
  EXPECT_EQ(Const(n38 + " = 1"), "");
  EXPECT_NE(FindConst(n38.c_str()), nullptr);
  EXPECT_EQ(Const(n38 + " = 2"), n38 + " is already declared as a CONST.\r\n");
  // A data-type name among the predefined constants may be taken; the predefined one is still found.
  EXPECT_EQ(Const("LoggerType = 99"), "");
  EXPECT_EQ(FindConst("LoggerType")->intValue, 8);
}

TEST_F(Pass1DeclarationsTest, ConstTableBlock) {
  std::string open = "Cfg 1";
  // Action 192 opens the ConstTable: the text "Cfg 1" gives the name Cfg and the flag byte 1, both
  // checked below.
  EXPECT_TRUE(Pass1DeclarationAction(192, open.data()));
  gCurrentLine = 7;
  Const("A = 3");
  Const("B As Boolean = 1");
  Const("C = \"x\"");
  // Computed values take the type of their result.
  Const("D = 16777216 + 1");
  Const("E = 0.1R * 2");
  Const("F = 2 * 3.5");
  Const("G = \"x\" & 1");
  std::string second = "Other";
  // Messages are cleared so that only the refusal of the second opening is compared.
  Clear();
  EXPECT_TRUE(Pass1DeclarationAction(192, second.data()));
  EXPECT_EQ(Messages(), "line 7: Only one ConstTable allowed.\r\n");
  Clear();
  CloseConstTable();
  CloseConstTable();
  EXPECT_EQ(Messages(), "");
  // Run clears the messages at its start, so the message checked next comes from the close that
  // follows alone.
  Const("Outside = 1");
  CloseConstTable();
  EXPECT_EQ(Messages(), "line 7: EndConstTable with no ConstTable.\r\n");

  // The descriptor lives in logger memory and is reached through HostPtr. flagAndName holds the
  // flag byte, then the name.
  auto* d = HostPtr<ConstTableDescriptor>(gConstTableDescriptor);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->flagAndName[0], 1);
  EXPECT_STREQ(d->flagAndName + 1, "Cfg");
  struct Expected {
    const char* name;
    int32_t type;
  } expected[] = {{"A", 6}, {"B", 28}, {"C", 11}, {"D", 6}, {"E", 18}, {"F", 9}, {"G", 11}};
  // The entries form a list linked by next, in declaration order, and ended by 0. Seven entries
  // are expected before the 0.
  LoggerAddr e = d->firstEntry;
  for (const Expected& x : expected) {
    ASSERT_NE(e, 0u);
    auto* entry = HostPtr<ConstTableEntry>(e);
    EXPECT_STREQ(entry->constant.name, x.name);
    EXPECT_EQ(entry->type, x.type);
    EXPECT_EQ(entry->line, 7);
    EXPECT_STREQ(entry->fileName, "");
    e = entry->next;
  }
  EXPECT_EQ(e, 0u);

  // Without a flag word the flag byte is 0.
  ResetCompileState();
  std::string bare = "Cfg";
  OpenConstTable(bare.data());
  EXPECT_EQ(HostPtr<ConstTableDescriptor>(gConstTableDescriptor)->flagAndName[0], 0);
}

TEST_F(Pass1DeclarationsTest, DataAndDataLong) {
  Declare("v1", kKindPublic);
  std::string data = "1, 2.5,-3";
  DeclareData(data.data(), false);
  std::string longs = "7, &HFF, 1.5, Five, 16777216 + 1, 0.1R * 25";
  // Five is declared before the DataLong call whose text names it.
  Const("Five = 5");
  DeclareData(longs.data(), true);
  // A computed LONG stays LONG for DataLong; Data stores it as FLOAT.
  std::string computed = "16777216 + 3";
  DeclareData(computed.data(), false);
  EXPECT_EQ(Messages(), "");
  // In DataLong, 1.5 gives 1 and 0.1R * 25 gives 2, both truncated. In Data, 16777219 lies halfway
  // between the floats 16777218 and 16777220, and rounding to even stores 16777220.
  uint32_t expected[] = {FloatBits(1.0f), FloatBits(2.5f), FloatBits(-3.0f), 7, 255, 1, 5, 16777217, 2,
                         FloatBits(16777220.0f)};
  ASSERT_EQ(gDataValueCount, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gDataValues[i], expected[i]) << i;
  // Declaring data leaves the read position at the start.
  EXPECT_EQ(gDataPosition, 0);

  std::string bad = "\"abc\", v1, 4, 1+v1, 2*3";
  Clear();
  // Every refused item is reported on its own, and the accepted items 4 and 2*3 are still
  // appended. The count goes from 10 to 12.
  DeclareData(bad.data(), false);
  EXPECT_EQ(Messages(),
            "Illegal Data parameter \"abc\".\r\n"
            "Illegal Data parameter v1.\r\n"
            "Illegal Data parameter 1+v1.\r\n");
  ASSERT_EQ(gDataValueCount, 12);
  EXPECT_EQ(gDataValues[10], FloatBits(4.0f));
  EXPECT_EQ(gDataValues[11], FloatBits(6.0f));

  // The values grow past their first allocation.
  std::string many;
  // 600 more values are appended, giving 612, and the last is 599.
  for (int i = 0; i < 600; ++i) many += std::to_string(i) + ",";
  DeclareData(many.data(), true);
  ASSERT_EQ(gDataValueCount, 612);
  EXPECT_EQ(gDataValues[611], 599u);
}

TEST_F(Pass1DeclarationsTest, AliasCoversElements) {
  VariableRecord& arr = Declare("arr", kKindPublic, 4, 1, 1);
  // a covers two elements from arr's start, b takes offset 2 and c offset 3. Together they fill
  // all four elements.
  EXPECT_EQ(Alias("arr = a(2), b, c"), "");
  EXPECT_EQ(Find("a")->wordOffset, arr.wordOffset);
  EXPECT_EQ(Find("a")->count, 2u);
  EXPECT_EQ(Find("a")->aliasOf, 0);
  EXPECT_EQ(Find("b")->wordOffset, arr.wordOffset + 2);
  EXPECT_EQ(Find("c")->wordOffset, arr.wordOffset + 3);
  EXPECT_EQ(Find("c")->area, 1);

  Declare("three", kKindPublic, 3, 1, 1);
  // three has only three elements, so r would be a fourth. p and q were already created before the
  // refusal and remain.
  EXPECT_EQ(Alias("three = p(2), q, r"), "Illegally dimensioned aliased name\r\n");
  EXPECT_NE(Find("p"), nullptr);
  EXPECT_NE(Find("q"), nullptr);
  EXPECT_EQ(Find("r"), nullptr);
  // Two aliases of one element are refused where the alias chain is kept.
  EXPECT_EQ(Alias("three(3) = s"), "Duplicate Alias\r\n");
  VariableRecord& solo = Declare("solo", kKindPublic, 3, 1, 1);
  // Indices count from 1: solo(3) lies two words past the start.
  EXPECT_EQ(Alias("solo(3) = s3"), "");
  EXPECT_EQ(Find("s3")->wordOffset, solo.wordOffset + 2);

  VariableRecord& grid = Declare("grid", kKindDim, 2, 3, 2);
  // The first index steps by the second dimension: in the 2 by 3 grid, (2,2) is (2-1)*3 + (2-1) =
  // 4 words in.
  EXPECT_EQ(Alias("grid(2,2) = g"), "");
  EXPECT_EQ(Find("g")->wordOffset, grid.wordOffset + 4);

  // DOUBLE steps by two words, STRING by its text size.
  VariableRecord& dbl = Declare("dbl", kKindDim, 3, 1, 1, kTypeDouble, 8);
  // dbl(3) lies (3-1)*2 = 4 words in. txt(2), with 12-byte texts of 3 words each, lies 3 words in.
  EXPECT_EQ(Alias("dbl(3) = w"), "");
  EXPECT_EQ(Find("w")->wordOffset, dbl.wordOffset + 4);
  VariableRecord& txt = Declare("txt", kKindDim, 3, 1, 1, kTypeString, 12);
  EXPECT_EQ(Alias("txt(2) = t2"), "");
  EXPECT_EQ(Find("t2")->wordOffset, txt.wordOffset + 3);
  EXPECT_EQ(Find("t2")->descriptor.type, kTypeString);
  // txt has one dimension, so two indices are refused.
  EXPECT_EQ(Alias("txt(1,1) = t3"), "Alias is illegally dimensioned.\r\n");
}

TEST_F(Pass1DeclarationsTest, AliasMessages) {
  Declare("arr", kKindPublic, 4, 1, 1);
  Declare("other", kKindPublic);
  // a is made an alias here, so "a = x" and "arr(2) = a" hit it.
  Alias("arr = a");
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"arr x", "Need '=' in alias definition: arr x.\r\n"},
      {"nothing = x", "nothing not yet declared so cannot be aliased.\r\n"},
      {"a = x", "Cannot Alias an Alias.\r\n"},
      {"arr =", "Nothing after '=' in alias definition: arr.\r\n"},
      {"arr = , ,", "Nothing after '=' in alias definition: arr.\r\n"},
      {"arr = x y", "Invalid text; y, after Alias declaration.\r\n"},
      {"arr = x \"y\"", "Invalid text; \"y\", after Alias declaration.\r\n"},
      {"arr(1,1,1,1) = x", "Alias is illegally dimensioned.\r\n"},
      {"arr(1 = x", "Alias is illegally dimensioned.\r\n"},
      {"arr = x(0)", "Alias is illegally dimensioned.\r\n"},
      {"arr = x(2,2)", "Alias is illegally dimensioned.\r\n"},
      {"arr(3) = x(3)", "Alias is illegally dimensioned.\r\n"},
      {"arr(5) = x", "Illegally dimensioned aliased name\r\n"},
      {"arr(0) = x", "Illegally dimensioned aliased name\r\n"},
      {"arr(2) = a", "Duplicate Alias Name: a.\r\n"},
      {"arr(2) = other", "other already declared as a variable.\r\n"},
  };
  // After each refused text, the alias name x must still not exist.
  for (const Case& c : cases) {
    EXPECT_EQ(Alias(c.text), c.message) << c.text;
    EXPECT_EQ(Find("x"), nullptr) << c.text;
  }
}

TEST_F(Pass1DeclarationsTest, UnitsRecords) {
  Declare("M", kKindPublic, 3, 4, 2);
  uint32_t dims[3] = {2, 3, 4};
  uint32_t head[6];
  // N is made directly because Declare fixes the third dimension at 1.
  CreateVariable(dims, "N", head, kKindPublic | 3u << 24, 4, 0, kTypeFloat, -1, 1);
  Const("U = \"kPa\"");
  gCurrentLine = 12;
  // The trailing blanks and the tab after degC are dropped. Temp needs no declared variable for a
  // single index.
  EXPECT_EQ(Units("Temp(2) = degC  \t"), "");
  EXPECT_EQ(Units("Low(0), Plain = m/s"), "");
  // Elements count from 1 in a row-major order. M(2,3) in a 3 by 4 array is (2-1)*4 + 3 = 7.
  // N(2,3,4) in 2 by 3 by 4 is (2-1)*12 + (3-1)*4 + 4 = 24.
  EXPECT_EQ(Units("M(2,3) = a"), "");
  EXPECT_EQ(Units("N(2,3,4) = b"), "");
  // U is a text constant, so its text kPa is used as the units, with a warning.
  EXPECT_EQ(Units("P = U"),
            "line 12: Warning: Units: U is declared as a constant, kPa will be used as the units name.\r\n");
  std::string long40(40, 'u');
  EXPECT_EQ(Units("Q = " + long40),
            "line 12: Warning: Units: " + std::string(38, 'u') +
                "... too long will be truncated to 38 chars.\r\n");
  struct Expected {
    const char* name;
    int32_t element;
    const char* units;
  } expected[] = {{"Temp", 2, "degC"}, {"Low", 0, "m/s"}, {"Plain", 0, "m/s"}, {"M", 7, "a"},
                  {"N", 24, "b"},      {"P", 0, "kPa"},   {"Q", 0, nullptr}};
  ASSERT_EQ(gUnitsCount, 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(gUnitsList[i].name, expected[i].name);
    EXPECT_EQ(gUnitsList[i].element, expected[i].element) << i;
    EXPECT_EQ(gUnitsList[i].line, 12);
    if (expected[i].units != nullptr) {
      EXPECT_STREQ(gUnitsList[i].units, expected[i].units);
    }
  }
  // The 40-character units text is stored as its first 38 characters.
  EXPECT_EQ(std::string(gUnitsList[6].units), std::string(38, 'u'));
}

TEST_F(Pass1DeclarationsTest, UnitsMessagesAndNameLimits) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"x", "Need '=' in units definition: x.\r\n"},
      {" = m", "Missing or illegal variable name in Units declaration.\r\n"},
      {"x =   ", "Nothing after '=' in units definition: x =.\r\n"},
      {"x = \"m\"", "\" illegal in Units name\r\n"},
      {"Temp(2,3) = m", "Cannot assign units to undefined multi-dimensional variable Temp\r\n"},
      {"x(1 = m", "Missing or illegal variable name in Units declaration.\r\n"},
      // The record holds 43 characters of a name: 44 to 78 are refused like 79 and more.
      {std::string(44, 'n') + " = m", "Missing or illegal variable name in Units declaration.\r\n"},
      {std::string(60, 'n') + " = m", "Missing or illegal variable name in Units declaration.\r\n"},
      {std::string(78, 'n') + " = m", "Missing or illegal variable name in Units declaration.\r\n"},
      {std::string(79, 'n') + " = m", "Missing or illegal variable name in Units declaration.\r\n"},
      {std::string(2000, 'n') + " = m", "Missing or illegal variable name in Units declaration.\r\n"},
  };
  // Every refusal leaves the units list empty.
  for (const Case& c : cases) {
    EXPECT_EQ(Units(c.text), c.message) << c.text.substr(0, 50);
    EXPECT_EQ(gUnitsCount, 0) << c.text.substr(0, 50);
  }
  // 43 characters is the longest name accepted, and the name after it in the list is recorded too.
  std::string n43(43, 'n');
  EXPECT_EQ(Units(n43 + ", ok = m"), "");
  ASSERT_EQ(gUnitsCount, 2);
  EXPECT_EQ(std::string(gUnitsList[0].name), n43);
  // A refused name ends the declaration: the names before it keep their records.
  EXPECT_EQ(Units("a, " + std::string(44, 'n') + ", b = m"),
            "Missing or illegal variable name in Units declaration.\r\n");
  // The count goes from 2 to 3: a is added, while b after the refused name gets no record.
  EXPECT_EQ(gUnitsCount, 3);
}

TEST_F(Pass1DeclarationsTest, ReadOnlyMarksVariables) {
  Declare("a", kKindPublic);
  Declare("b", kKindDim);
  // Comma, '>' and tab all separate names. a and b are marked even though c is reported as
  // undeclared, and naming b twice draws no message.
  EXPECT_EQ(Run(DeclareReadOnly, "a, b>c\tb"), "c not yet declared.\r\n");
  EXPECT_EQ(Find("a")->descriptor.access, 1u);
  EXPECT_EQ(Find("b")->descriptor.access, 1u);
  EXPECT_EQ(Run(DeclareReadOnly, " , "), "Missing variable name.\r\n");
  EXPECT_EQ(Run(DeclareReadOnly, ""), "Missing variable name.\r\n");
}

TEST_F(Pass1DeclarationsTest, SequenceAndScanCounting) {
  // Main: 2 scans; slow sequences with 1, 0, 3 and 1 scans; a fifth is refused and still counted.
  int scans[] = {2, 1, 0, 3, 1, 4};
  for (int s = 0; s < 6; ++s) {
    // Each CountSlowSequence starts a new sequence, and CountScan adds to the one being counted.
    if (s > 0) CountSlowSequence();
    for (int i = 0; i < scans[s]; ++i) CountScan();
  }
  EXPECT_EQ(Messages(), "Too many Slow Sequences: max = 4.\r\n");
  const Pass1ScanCounts& c = gPass1ScanCounts;
  EXPECT_EQ(c.mainScanCount, 2);
  // sequenceCount includes the main sequence: five slow sequences give 6. currentSequenceScans
  // holds the 4 scans of the last one.
  EXPECT_EQ(c.sequenceCount, 6);
  EXPECT_EQ(c.sequenceScanCounts[0], 0);
  EXPECT_EQ(c.sequenceScanCounts[1], 1);
  EXPECT_EQ(c.sequenceScanCounts[2], 0);
  EXPECT_EQ(c.sequenceScanCounts[3], 3);
  EXPECT_EQ(c.sequenceScanCounts[4], 0);
  EXPECT_EQ(c.currentSequenceScans, 4);
  // Hundreds of them never wrap the count back to "no slow sequence".
  for (int i = 0; i < 400; ++i) CountSlowSequence();
  // The count stops at 255 however many more sequences are counted.
  EXPECT_EQ(c.sequenceCount, 255);

  std::string none;
  // With empty text, actions 5, 136 and 279 only count: two Calibrate, one AbortScan and three
  // PreserveVariables.
  for (int index : {5, 5, 136, 279, 279, 279}) EXPECT_TRUE(Pass1DeclarationAction(index, none.data()));
  EXPECT_EQ(gCalibrateCount, 2);
  EXPECT_EQ(gAbortScanCount, 1);
  EXPECT_EQ(gPreserveVariablesCount, 3);
}

TEST_F(Pass1DeclarationsTest, UnusedDeclarations) {
  gCurrentLine = 3;
  std::string list = "x, y";
  DeclareVariableList(kKindPublic, list.data());
  gCurrentLine = 5;
  std::string sub = "Quiet";
  DeclareRoutine(false, sub.data());
  std::string used = "Busy";
  DeclareRoutine(false, used.data());
  // Setting bit 0 in the flags of gSubTable[1] keeps Busy out of the report, while Quiet remains
  // unmarked.
  HostPtr<SubRecord>(gSubTable[1])->flags |= 1;
  // The current sub is cleared so that arr and its alias are declared with no current routine.
  gCurrentSub = nullptr;
  Declare("arr", kKindPublic, 2, 1, 1);
  Alias("arr = al");
  FindVariable("y", nullptr, nullptr);
  FindVariable("arr", nullptr, nullptr);
  ResetDiagnostics();
  gCurrentLine = 0;
  WarnUnusedDeclarations();
  EXPECT_EQ(Messages(),
            "line 3: Warning: x declared but not used.\r\n"
            "Warning: Quiet declared but not used.\r\n");
  // The report leaves gCurrentLine as it found it.
  EXPECT_EQ(gCurrentLine, 0);
}

}  // namespace
