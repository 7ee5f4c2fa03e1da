/*
 * Tests the constant table. It starts with the predefined constants followed by a station-name
 * record, and program constants are appended after them. CheckConstName refuses protected
 * predefined names and names already declared, ignoring case. ParseNumber turns literals, &H and
 * &B forms and constant names into a typed value, and its token tells which type was written. The
 * fixture rebuilds the table and clears the diagnostics before each test.
 */
#include "values/constants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {

class ConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitConstTable runs last, so each test sees only the 145 built-in records, whatever earlier
    // tests added.
    SetEndProcessThrows(true);
    ResetDiagnostics();
    InitConstTable();
  }
  void TearDown() override { ResetDiagnostics(); }

  // Each helper call reserves a record, names and fills it, copies any text into logger memory,
  // and then commits it. gConstCount grows by one per commit, so 145 + 2 + 120 = 267 in the growth
  // test.
  static void AddConst(const char* name, float f, int32_t n, const char* text = nullptr) {
    ConstRecord* record = NewConstRecord();
    SetConstName(record, name);
    record->floatValue = f;
    record->intValue = n;
    if (text != nullptr) record->text = StoreConstText(text);
    CommitConstRecord();
  }
};

// Returns the raw bit pattern of a float through memcpy, so that results such as infinity can be
// compared bit for bit.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST_F(ConstantsTest, TableStartsWithThePredefinedConstantsAndTheStationName) {
  EXPECT_EQ(gConstCount, 145);
  EXPECT_EQ(gBuiltinConstCount, 145);
  EXPECT_EQ(gConstCapacity, 200);
  EXPECT_STREQ(gConstTable[0].name, "While");
  EXPECT_STREQ(gConstTable[143].name, "OSVERSION");
  EXPECT_STREQ(HostPtr<const char>(gConstTable[143].text), "06.01");
  const ConstRecord* station = FindConst("stationnamesetting");
  ASSERT_NE(station, nullptr);
  // The station-name record sits right after OSVERSION, at index 144, the last built-in slot.
  EXPECT_EQ(station - gConstTable, 144);
  ASSERT_NE(station->text, 0u);
  EXPECT_GE(station->text, kFirstAddr);
  EXPECT_STREQ(HostPtr<const char>(station->text), "");
  // Only OSVERSION and the station name carry a text; every text lives in the logger address space.
  for (int i = 0; i < gConstCount; ++i) {
    if (i != 143 && i != 144) {
      EXPECT_EQ(gConstTable[i].text, 0u) << gConstTable[i].name;
    }
    // Every built-in constant holds the same number in its float part and its integer part.
    EXPECT_EQ(static_cast<double>(gConstTable[i].floatValue), gConstTable[i].intValue) << gConstTable[i].name;
  }
}

TEST_F(ConstantsTest, ProtectedNamesAreTheHundredWithoutTypesModelsModulesAndVersion) {
  const int32_t* hashes = PredefinedConstHashes();
  // The first kProtectedConstCount hashes must be strictly ascending, and that count must equal
  // the number of predefined entries flagged isProtected.
  for (int i = 1; i < kProtectedConstCount; ++i) EXPECT_LT(hashes[i - 1], hashes[i]);
  int protectedCount = 0;
  for (const PredefinedConst& c : kPredefinedConstants) protectedCount += c.isProtected;
  EXPECT_EQ(protectedCount, kProtectedConstCount);
  struct Case {
    const char* name;
    int result;
  };
  // A protected name gives -1 and counts one error, while an unprotected predefined name such as
  // LoggerType, OSVERSION or the station name gives 0 with no error.
  const Case cases[] = {
      {"TRUE", -1}, {"fp2", -1}, {"String", -1}, {"mv7_5c", -1}, {"Autoc", -1},   {"C8", -1},
      {"ComRF", -1}, {"X4", -1}, {"_60hz", -1}, {"LoggerType", 0}, {"IEEE4", 0}, {"Float", 0},
      {"NSEC", 0},   {"QL2400", 0}, {"SPECTRUM79", 0}, {"OSVERSION", 0}, {"StationNameSetting", 0},
      {"MyConst", 0},
  };
  for (const Case& c : cases) {
    ResetDiagnostics();
    EXPECT_EQ(CheckConstName(c.name), c.result) << c.name;
    EXPECT_EQ(gErrorCount, c.result == 0 ? 0u : 1u) << c.name;
  }
  ResetDiagnostics();
  CheckConstName("true");
  // The lowercase spelling is refused too, and the message quotes the name as written.
  EXPECT_NE(std::strstr(gMessageBuffer, "true is a predefined CONST."), nullptr) << gMessageBuffer;
}

TEST_F(ConstantsTest, ProgramConstantsFollowAndThePredefinedOneWinsByName) {
  AddConst("LoggerType", 99.0f, 99);
  AddConst("Gain", 1.5f, 1);
  int32_t n = 0;
  // The program's LoggerType is stored, but the lookup still returns the predefined value 8.
  EXPECT_EQ(ParseNumber("loggertype", &n, kNumberOwnType), kTokenLongLiteral);
  EXPECT_EQ(n, 8);
  ResetDiagnostics();
  // A second declaration of Gain is refused even in a different case.
  EXPECT_EQ(CheckConstName("gain"), -1);
  EXPECT_NE(std::strstr(gMessageBuffer, "gain is already declared as a CONST."), nullptr) << gMessageBuffer;
  ResetDiagnostics();
  EXPECT_EQ(CheckConstName("LoggerType"), -1);  // the program's own one now exists
  // The table grows by 100 records past its capacity and keeps every record.
  for (int i = 0; i < 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "K%d", i);
    AddConst(name, static_cast<float>(i), i);
  }
  // Passing 200 records grows the capacity by one step of 100, to 300. K119 is still found under a
  // lowercase name.
  EXPECT_EQ(gConstCount, 267);
  EXPECT_EQ(gConstCapacity, 300);
  EXPECT_EQ(ParseNumber("k119", &n, kNumberLong), kTokenFloatLiteral);
  EXPECT_EQ(n, 119);
  EXPECT_STREQ(gConstTable[0].name, "While");
}

TEST_F(ConstantsTest, NamesAreCutToThirtyNineCharacters) {
  ConstRecord* record = NewConstRecord();
  std::memset(record->name, 'x', sizeof record->name);
  // At most 39 characters are copied and a NUL ends the name. False is returned whenever the name
  // had to be cut, so 39 characters fit, while 40 lose the last one.
  EXPECT_TRUE(SetConstName(record, std::string(39, 'A').c_str()));
  EXPECT_EQ(std::strlen(record->name), 39u);
  EXPECT_FALSE(SetConstName(record, std::string(300, 'B').c_str()));
  EXPECT_EQ(std::string(record->name), std::string(39, 'B'));
  EXPECT_FALSE(SetConstName(record, std::string(40, 'C').c_str()));
  EXPECT_EQ(record->name[39], '\0');
}

TEST_F(ConstantsTest, ParseNumberOwnType) {
  struct Case {
    const char* text;
    int32_t token;
    double value;  // the value read back by the token's type
  };
  // Undotted decimals give 308, and dotted or exponent forms give 270. However, 0.1 gives 319, an
  // F suffix forces 270 and an R suffix forces 319. Decimal text beyond 32 bits clamps to
  // INT32_MAX or INT32_MIN, while &H text keeps only its low 32 bits. A leading space or plus sign
  // is accepted, but a trailing space, an inner space, 0x, a stray letter or a second point gives
  // 0.
  const Case cases[] = {
      {"5", 308, 5},           {"-12", 308, -12},      {"5.0", 270, 5},         {"0.5", 270, 0.5},
      {".25", 270, 0.25},      {"0.1", 319, 0.1},      {"0.1F", 270, 0.1f},     {"0.1f", 270, 0.1f},
      {"2R", 319, 2},          {"5X", 0, 0},           {"1.5e3", 270, 1500},    {"1e", 0, 0},
      {"3000000000", 308, 2147483647.0}, {"-3000000000", 308, -2147483648.0}, {"1.2.3", 0, 0},
      {"&HFF", 308, 255},      {"&h1f", 308, 31},      {"&B101", 308, 5},       {"&b2", 0, 0},
      {"&HG1", 0, 0},          {"&HFFFFFFFF", 308, -1}, {"&H1FFFFFFFF", 308, -1}, {"&X1", 0, 0},
      {"ComC1", 308, 9},       {"true", 308, -1},      {"Unknown", 0, 0},       {"", 0, 0},
      {"0x10", 0, 0},          {"inf", 0, 0},
      // Around the longest run of digits read without the library, and forms only strtoll reads.
      {"000000000000007", 308, 7}, {"999999999999999", 308, 2147483647.0}, {"0000000000000012", 308, 12},
      {" 7", 308, 7},          {"+7", 308, 7},         {"7 ", 0, 0},            {"- 7", 0, 0},
      {"e5", 0, 0},            {"NaNx", 0, 0},         {"n5", 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t value[8] = {};
    int32_t token = ParseNumber(c.text, value, kNumberOwnType);
    EXPECT_EQ(token, c.token) << c.text;
    // The raw 8-byte value is read as int32_t for token 308, as float for 270 and as double for
    // 319.
    double read = token == 308   ? LoadAt<int32_t>(value)
                  : token == 270 ? LoadAt<float>(value)
                  : token == 319 ? LoadAt<double>(value)
                                 : 0.0;
    // A float result is compared with the expected value rounded to float, so 0.1F matches 0.1f
    // exactly.
    EXPECT_EQ(read, token == 270 ? static_cast<float>(c.value) : c.value) << c.text;
  }
  uint8_t value[8] = {};
  // NaN is stored with every bit set, not as a library NaN. A text constant gives its own token,
  // with the address of its text in the value.
  EXPECT_EQ(ParseNumber("nan", value, kNumberOwnType), 270);
  EXPECT_EQ(LoadAt<uint32_t>(value), 0xFFFFFFFFu);
  EXPECT_EQ(ParseNumber("OSVersion", value, kNumberOwnType), kTokenTextConstant);
  EXPECT_STREQ(HostPtr<const char>(LoadAt<LoggerAddr>(value)), "06.01");
}

TEST_F(ConstantsTest, ParseNumberLongFloatAndDoubleKinds) {
  uint8_t value[8] = {};
  // When a LONG is asked for, a point or an F suffix is refused. Predefined names and &H forms are
  // accepted without counting an error.
  EXPECT_EQ(ParseNumber("5.0", value, kNumberLong), 0);
  EXPECT_EQ(ParseNumber("5F", value, kNumberLong), 0);
  EXPECT_EQ(ParseNumber("42", value, kNumberLong), 308);
  EXPECT_EQ(LoadAt<int32_t>(value), 42);
  EXPECT_EQ(ParseNumber("comc1", value, kNumberLong), 270);
  EXPECT_EQ(LoadAt<int32_t>(value), 9);
  EXPECT_EQ(ParseNumber("&HFF", value, kNumberLong), 308);
  EXPECT_EQ(LoadAt<int32_t>(value), 255);
  EXPECT_EQ(gErrorCount, 0u);

  // For float, &HFFFFFFFF is read as the integer -1 and converted to -1.0f. An R suffix is
  // refused, and 1e999 overflows to positive infinity.
  EXPECT_EQ(ParseNumber("NaN", value, kNumberFloat), 270);
  EXPECT_EQ(LoadAt<uint32_t>(value), 0xFFFFFFFFu);
  EXPECT_EQ(ParseNumber("0.1", value, kNumberFloat), 270);
  EXPECT_EQ(LoadAt<float>(value), 0.1f);
  EXPECT_EQ(ParseNumber("2.5f", value, kNumberFloat), 270);
  EXPECT_EQ(ParseNumber("2.5R", value, kNumberFloat), 0);
  EXPECT_EQ(ParseNumber("&HFFFFFFFF", value, kNumberFloat), 270);
  EXPECT_EQ(LoadAt<float>(value), -1.0f);
  EXPECT_EQ(ParseNumber("1e999", value, kNumberFloat), 270);
  EXPECT_EQ(Bits(LoadAt<float>(value)), 0x7F800000u);
  EXPECT_EQ(ParseNumber("mv50", value, kNumberFloat), 270);
  EXPECT_EQ(LoadAt<float>(value), 805.0f);

  // For double, NaN sets all 64 bits and R is accepted but F is refused. Binary forms and
  // predefined names are converted to double.
  EXPECT_EQ(ParseNumber("nan", value, kNumberDouble), 319);
  EXPECT_EQ(LoadAt<uint64_t>(value), ~0ull);
  EXPECT_EQ(ParseNumber("0.1R", value, kNumberDouble), 319);
  EXPECT_EQ(LoadAt<double>(value), 0.1);
  EXPECT_EQ(ParseNumber("0.1F", value, kNumberDouble), 0);
  EXPECT_EQ(ParseNumber("&B11", value, kNumberDouble), 319);
  EXPECT_EQ(LoadAt<double>(value), 3.0);
  EXPECT_EQ(ParseNumber("TypeK", value, kNumberDouble), 319);
  EXPECT_EQ(LoadAt<double>(value), 2.0);
}

TEST_F(ConstantsTest, ParseNumberOfProgramConstants) {
  AddConst("Half", 1.5f, 1);
  AddConst("Big", 0.0f, 20000000);
  AddConst("Odd", 16777216.0f, 16777217);
  AddConst("NoValue", std::numeric_limits<float>::quiet_NaN(), 0);
  AddConst("BigNoValue", std::numeric_limits<float>::quiet_NaN(), INT32_MIN);
  AddConst("Name", 0.0f, 0, "Tab1");
  uint8_t value[8] = {};
  // Asking a LONG of a constant with a fractional float part returns its integer part 1 and counts
  // an error that quotes 1.5.
  EXPECT_EQ(ParseNumber("Half", value, kNumberLong), 270);
  EXPECT_EQ(LoadAt<int32_t>(value), 1);
  EXPECT_EQ(gErrorCount, 1u);
  EXPECT_NE(std::strstr(gMessageBuffer, "Parameter 1.5 is integer type."), nullptr) << gMessageBuffer;
  ResetDiagnostics();
  EXPECT_EQ(ParseNumber("Big", value, kNumberLong), 270);  // FLOAT 0 is no conflict
  EXPECT_EQ(gErrorCount, 0u);

  // With the token's own type, 1.5 stays a float. The integer parts 20000000 and 16777217 come
  // back as LONG, and the second one lies past 2^24 = 16777216, where a float can no longer hold
  // every integer. A NaN float part with integer 0 becomes an all-ones double, but an integer part
  // of INT32_MIN still gives a LONG.
  EXPECT_EQ(ParseNumber("Half", value, kNumberOwnType), 270);
  EXPECT_EQ(LoadAt<float>(value), 1.5f);
  EXPECT_EQ(ParseNumber("Big", value, kNumberOwnType), 308);
  EXPECT_EQ(LoadAt<int32_t>(value), 20000000);
  EXPECT_EQ(ParseNumber("Odd", value, kNumberOwnType), 308);
  EXPECT_EQ(LoadAt<int32_t>(value), 16777217);
  EXPECT_EQ(ParseNumber("NoValue", value, kNumberOwnType), 319);
  EXPECT_EQ(LoadAt<uint64_t>(value), ~0ull);
  EXPECT_EQ(ParseNumber("BigNoValue", value, kNumberOwnType), 308);  // a large LONG part wins
  EXPECT_EQ(LoadAt<int32_t>(value), INT32_MIN);
  EXPECT_EQ(ParseNumber("name", value, kNumberOwnType), kTokenTextConstant);
  EXPECT_STREQ(HostPtr<const char>(LoadAt<LoggerAddr>(value)), "Tab1");
  EXPECT_EQ(ParseNumber("Half", value, kNumberDouble), 319);
  EXPECT_EQ(LoadAt<double>(value), 1.5);
}

TEST_F(ConstantsTest, ConstSubstituteFindsTheFirstConstantWithAText) {
  AddConst("IEEE4", 0.0f, 0, "FromProgram");
  AddConst("TableName", 0.0f, 0, "Hourly");
  // Name matching ignores case, and the first matching constant that carries a text supplies it.
  EXPECT_STREQ(ConstSubstitute("tablename"), "Hourly");
  EXPECT_STREQ(ConstSubstitute("ieee4"), "FromProgram");  // the predefined IEEE4 has no text
  EXPECT_STREQ(ConstSubstitute("osversion"), "06.01");
  // ConstSubstituteUser passes over the predefined OSVERSION text and returns the name as given,
  // just as ConstSubstitute does for any name it cannot find.
  EXPECT_STREQ(ConstSubstituteUser("osversion"), "osversion");
  EXPECT_STREQ(ConstSubstituteUser("TableName"), "Hourly");
  EXPECT_STREQ(ConstSubstitute("Other"), "Other");
}

TEST(FindSortedIntTest, FindsOnlyKeysInTheRange) {
  const int32_t table[] = {-9, -2, 0, 4, 7};
  // The range given is inclusive of both ends, and a found key gives 0 while a missing one gives
  // -1. Key 7 at index 4 is outside 1..3, and an end below the start finds nothing.
  for (int32_t key : {-9, -2, 0, 4, 7}) EXPECT_EQ(FindSortedInt(table, 0, 4, key), 0) << key;
  for (int32_t key : {-10, -1, 5, 8}) EXPECT_EQ(FindSortedInt(table, 0, 4, key), -1) << key;
  EXPECT_EQ(FindSortedInt(table, 1, 3, 7), -1);
  EXPECT_EQ(FindSortedInt(table, 0, -1, -9), -1);
}

}  // namespace
