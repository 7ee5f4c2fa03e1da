#include "expr/builtin_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "builtin_call.h"
#include "base/checksums.h"
#include "base/diagnostics.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "values/variables.h"

namespace {

using builtintest::AsF;
using builtintest::CallSlot;
using builtintest::F;
using builtintest::L;
using builtintest::Text;

TEST(BuiltinTextTest, InStrOptions) {
  struct Case {
    const char* text;
    int32_t start;
    const char* search;
    int32_t option;
    int32_t expected;
  } cases[] = {
      {"ab12.5cd", 1, "", 0, 3},      {"ab12.5cd", 3, "", 1, 7},     {"ab-1e5x", 1, "", 0, 3},
      {"ab-1e5x", 3, "", 1, 7},       {"ab12", 1, "", 1, 1},         {"ab12", 3, "", 1, 0},
      {"xyz7F", 1, "", 8, 4},         {"\"a,b\",c", 1, ",", 102, 6}, {"\"a,b\",c", 1, ",", 2, 3},
      {"a=b", 1, "=", 4, 3},          {"a,,b", 1, ",", 6, 4},        {"a;b,c", 1, ",;", 3, 2},
      {"abcabc", 1, "bc", 9, 5},      {"aBcabC", 1, "BC", 10, 5},    {"abcabc", 1, "zz", 9, 0},
      {"abcdef", 3, "", 5, 3},        {"abc", 0, "", 0, 0},          {"abc", 4, "", 5, 0},
      {"abc", INT_MAX, "", 5, 0},     {"abc", INT_MIN, "", 5, 0},    {"", 1, "", 5, 0},
      {"\"x\"\"y,\",z", 1, ",", 103, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(CallSlot(34, {L(c.start), Text(c.text), Text(c.search), L(c.option)})),
              c.expected)
        << c.text << " start " << c.start << " option " << c.option;
  }
}

TEST(BuiltinTextTest, ComparisonLengthCodeAndHexadecimal) {
  EXPECT_EQ(static_cast<int32_t>(CallSlot(35, {Text("a"), Text("b")})), -1);
  EXPECT_EQ(static_cast<int32_t>(CallSlot(35, {Text("b"), Text("a")})), 1);
  EXPECT_EQ(CallSlot(35, {Text("same"), Text("same")}), 0u);
  EXPECT_EQ(CallSlot(47, {Text("hello")}), 5u);
  EXPECT_EQ(CallSlot(47, {0}), 0u);  // a null text reads as empty
  EXPECT_EQ(CallSlot(63, {Text("")}), 0u);
  EXPECT_EQ(CallSlot(63, {Text("\xC8z")}), 200u);
  EXPECT_EQ(CallSlot(49, {Text("1F")}), 31u);
  EXPECT_EQ(static_cast<int32_t>(CallSlot(49, {Text("FFFFFFFF")})), -1);
  EXPECT_EQ(CallSlot(49, {Text("zz")}), 0x80000000u);
}

// Standard check values of "123456789".
TEST(BuiltinChecksumTest, TypesOnKnownVectors) {
  const char* digits = "123456789";
  struct Case {
    int32_t type;
    int32_t expected;
  } cases[] = {
      {1, 0x31C3},   // CRC-16/XMODEM
      {2, 0x374B},   // the Modbus CRC, first-sent byte high
      {3, 0x3DBB},   // the same from 0: CRC-16/ARC with its bytes in sending order
      {4, static_cast<int32_t>(0xCBF43926)},
      {10, 0xBB3D},  // CRC-16/ARC
      {11, 0x4B37},  // CRC-16/MODBUS register
      {12, 0x2189},  // CRC-16/KERMIT
      {13, 0x6F91},  // CRC-16/MCRF4XX
      {14, 0x177F},  // ARC with every data byte's bits reversed
      {15, 0xE775},
      {16, 0xC38C},
      {17, 0x8D94},
      {18, 0x29B1},  // CRC-16/CCITT-FALSE
      {19, 0xD64E},  // CRC-16/GENIBUS
      {20, 0x66C1},
      {21, 0x374B},  // type 11 with its bytes swapped
      {22, 0xEA82},  // CRC-16/DNP
      {23, 477},     // 0x31 + ... + 0x39
      {7, 477 % 256},
      {8, 477},
      {9, 0x31},     // the exclusive or of 1..9 is 1, on top of 0x30 nine times
      {0, INT32_MIN},
      {25, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ChecksumOfBytes(c.type, digits, 9), c.expected) << "type " << c.type;
  const uint8_t bytes[] = {1, 2, 255};
  EXPECT_EQ(ChecksumOfBytes(7, bytes, 3), 2);
  EXPECT_EQ(ChecksumOfBytes(9, bytes, 3), 252);
  EXPECT_EQ(ChecksumOfBytes(24, bytes, 2), 0x0304);
  EXPECT_EQ(ChecksumOfBytes(5, digits, 9), CalcSignature(kSignatureSeed, digits, digits + 9));
}

TEST(BuiltinChecksumTest, SignatureCompletionBytesBringTheSignatureToZero) {
  const char* samples[] = {"123456789", "a", "Orlang", "\xFF\x80\x7F", "BeginProg", "aD"};
  for (const char* text : samples) {
    auto n = static_cast<int32_t>(std::strlen(text));
    auto completion = static_cast<uint32_t>(ChecksumOfBytes(6, text, n));
    ASSERT_LE(completion, 0x100FFu) << text;
    uint16_t s = CalcSignature(kSignatureSeed, text, text + n);
    s = CalcSignatureByte(s, static_cast<uint8_t>(completion >> 8));
    s = CalcSignatureByte(s, static_cast<uint8_t>(completion));
    EXPECT_EQ(s, 0) << text;
  }
  // "aD" signs 0x33E6: l = 0xE6 is 128 or more, so high' = 256 - ((0x33 + 2 * 0xE6 + 1) mod 256) = 256,
  // and low' = 256 - 0xE6 = 26.
  const char* aD = "aD";
  EXPECT_EQ(CalcSignature(kSignatureSeed, aD, aD + 2), 0x33E6);
  EXPECT_EQ(ChecksumOfBytes(6, aD, 2), 256 * 256 + 26);
}

TEST(BuiltinChecksumTest, PiecesFoldToTheWholeChecksum) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  auto n = static_cast<int32_t>(std::strlen(text));
  for (int32_t type = 1; type <= 24; ++type) {
    ChecksumState s = ChecksumBegin(type);
    for (int32_t i = 0; i < n; i += 5) ChecksumAdd(s, reinterpret_cast<const uint8_t*>(text) + i, std::min(5, n - i));
    EXPECT_EQ(ChecksumEnd(s), ChecksumOfBytes(type, text, n)) << "type " << type;
  }
}

class BuiltinChecksumSlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDiagnostics();
    ResetVariables();
    gRunState = kRunStateCompiling;
  }
  void TearDown() override { ResetVariables(); }
};

TEST_F(BuiltinChecksumSlotTest, LengthIsBoundedByTheBufferAndOptionalArgumentsLeave) {
  // A literal covers its text and terminator, however long the length asked for.
  uint32_t ab = Text("ab");
  EXPECT_EQ(static_cast<int32_t>(CallSlot(50, {ab, L(4), L(100000), L(-1)})), ChecksumOfBytes(4, "ab", 3));
  // Length 0 is the text length; the optional address and length pair is taken off too.
  EXPECT_EQ(static_cast<int32_t>(CallSlot(50, {ab, L(4), L(0), Text("x"), L(-2), L(-2)})),
            ChecksumOfBytes(4, "ab", 2));
  // A STRING variable of 8 bytes: never beyond its end.
  uint32_t dims[3] = {1, 1, 1};
  FieldRecord* s = CreateVariable(dims, "s", nullptr, kKindPublic, 8, 0, kTypeString, -1, 0);
  AllocateDataAreas();
  LoggerAddr value = VariableValueAddress(*VariableRecordOf(s));
  std::strcpy(HostPtr<char>(value), "ab");
  EXPECT_EQ(static_cast<int32_t>(CallSlot(50, {value, L(4), L(1000), L(-1)})),
            ChecksumOfBytes(4, HostPtr<char>(value), 8));
  // A drive name while compiling is no file: the checksum of the name itself.
  EXPECT_EQ(static_cast<int32_t>(CallSlot(50, {Text("CPU:prog.orl"), L(7), L(0), L(-1)})),
            ChecksumOfBytes(7, "CPU:prog.orl", 12));
}

TEST_F(BuiltinChecksumSlotTest, SprintfWritesPieceByPieceIntoItsDestination) {
  uint32_t dims[3] = {1, 1, 1};
  FieldRecord* s4 = CreateVariable(dims, "s4", nullptr, kKindPublic, 4, 0, kTypeString, -1, 0);
  uint32_t dims2[3] = {1, 1, 1};
  FieldRecord* s40 = CreateVariable(dims2, "s40", nullptr, kKindPublic, 40, 0, kTypeString, -1, 0);
  uint32_t dims3[3] = {1, 1, 1};
  FieldRecord* n = CreateVariable(dims3, "n", nullptr, kKindPublic, 4, 0, kTypeLong, -1, 0);
  AllocateDataAreas();
  LoggerAddr small = VariableValueAddress(*VariableRecordOf(s4));
  LoggerAddr big = VariableValueAddress(*VariableRecordOf(s40));
  LoggerAddr number = VariableValueAddress(*VariableRecordOf(n));
  auto types = [](std::initializer_list<SprintfValueType> list, int slots) {
    uint32_t w = static_cast<uint32_t>(slots);
    int i = 0;
    for (SprintfValueType t : list) w |= static_cast<uint32_t>(t) << (30 - 2 * i++);
    return w;
  };
  // A LONG, a minus sign and a text into a text of length 4: "5-x", 3 characters.
  EXPECT_EQ(CallSlot(90, {L(-1), small, Text("%d-%s"), L(5), Text("x"), types({kSprintfLong, kSprintfText}, 2)}), 3u);
  EXPECT_STREQ(HostPtr<char>(small), "5-x");
  // Output that does not fit is cut at the destination's size.
  EXPECT_EQ(CallSlot(90, {L(-1), small, Text("%d"), L(123456), types({kSprintfLong}, 1)}), 3u);
  EXPECT_STREQ(HostPtr<char>(small), "123");
  // Star widths come from the values in turn; FLOAT values in single precision, DOUBLE ones with L.
  uint32_t dlow = static_cast<uint32_t>(std::bit_cast<uint64_t>(2.25));
  uint32_t dhigh = static_cast<uint32_t>(std::bit_cast<uint64_t>(2.25) >> 32);
  EXPECT_EQ(CallSlot(90, {L(40), big, Text("[%*d] %.1f %%%.2Lf"), L(4), L(7), F(1.5f), dlow, dhigh,
                          types({kSprintfLong, kSprintfLong, kSprintfFloat, kSprintfDouble}, 5)}),
            16u);
  EXPECT_STREQ(HostPtr<char>(big), "[   7] 1.5 %2.25");
  // More conversions than values: the rest read as 0 and empty texts.
  EXPECT_EQ(CallSlot(90, {L(40), big, Text("%d,%d,%s|"), L(9), types({kSprintfLong}, 1)}), 5u);
  EXPECT_STREQ(HostPtr<char>(big), "9,0,|");
  // A destination that is no text variable: the warning and 0, nothing written.
  EXPECT_EQ(CallSlot(90, {L(-1), number, Text("%d"), L(1), types({kSprintfLong}, 1)}), 0u);
  EXPECT_NE(std::string(gMessageBuffer).find("Sprintf destination must be a variable of type string"),
            std::string::npos);
}

TEST_F(BuiltinChecksumSlotTest, ArrayLengthAndTypeOf) {
  uint32_t dims[3] = {5, 1, 1};
  FieldRecord* x = CreateVariable(dims, "x", nullptr, kKindPublic | 1u << 24, 4, 0, kTypeFloat, -1, 0);
  uint32_t sdims[3] = {3, 1, 1};
  FieldRecord* t = CreateVariable(sdims, "t", nullptr, kKindPublic | 1u << 24, 16, 0, kTypeString, -1, 0);
  AllocateDataAreas();
  LoggerAddr xv = VariableValueAddress(*VariableRecordOf(x));
  LoggerAddr tv = VariableValueAddress(*VariableRecordOf(t));
  EXPECT_EQ(CallSlot(86, {xv + 8, L(-1)}), 5u);
  EXPECT_EQ(CallSlot(86, {tv, L(-1)}), 3u);  // 48 bytes of texts of length 16
  EXPECT_EQ(CallSlot(86, {xv, L(12)}), 12u);  // the compile-time answer
  EXPECT_EQ(CallSlot(86, {Text("lit"), L(-1)}), 0u);
  EXPECT_EQ(CallSlot(95, {xv, L(-1)}), static_cast<uint32_t>(kTypeFloat));
  EXPECT_EQ(CallSlot(95, {tv + 20, L(-1)}), static_cast<uint32_t>(kTypeString));
  EXPECT_EQ(CallSlot(95, {0, L(-1)}), 0u);
}

}  // namespace
