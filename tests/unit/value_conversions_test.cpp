/*
 * Tests of converting values between the logger's stored data types. The store routines take a
 * descriptor of {count, type, bytes} and write count converted values to a destination. Floats,
 * doubles and longs saturate into integer types by fixed rules, and text types get zero-filled
 * 24-byte slots. The file also covers parsing text into numbers, decoding one value at a moving
 * cursor, and how each source type (FP2, UINT2, NSEC, text) converts. Every store writes into a
 * Destination, whose guard bytes show that nothing was written past the descriptor's size.
 */
#include "values/value_conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/memory.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kInfD = std::numeric_limits<double>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Builds a float from a raw bit pattern, through memcpy to avoid aliasing.
float BitsF(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A destination with guard bytes after the descriptor's bytes: a store must not touch them.
struct Destination {
  uint8_t bytes[64];
  // Every byte starts as 0xAA. GuardIntactFrom(offset) is true only if every byte from offset to
  // the end still holds it.
  Destination() { std::memset(bytes, 0xAA, sizeof bytes); }
  bool GuardIntactFrom(int offset) const {
    for (int i = offset; i < static_cast<int>(sizeof bytes); ++i) {
      if (bytes[i] != 0xAA) return false;
    }
    return true;
  }
};

// A LONG read as FLOAT or DOUBLE: 0x80000000 is no value and reads as the all-ones NaN; every other
// word is its signed value, rounded to nearest-even in FLOAT.
TEST(ValueConversionsTest, LongWordsAsFloatAndDouble) {
  struct Case {
    uint32_t word;
    uint32_t floatBits;
    double value;
  };
  const Case cases[] = {
      {0, 0x00000000, 0.0},
      {1, 0x3F800000, 1.0},
      {0xFFFFFFFF, 0xBF800000, -1.0},
      {16777217, 0x4B800000, 16777217.0},            // 2^24 + 1: FLOAT keeps 2^24
      {0x7FFFFFFF, 0x4F000000, 2147483647.0},        // FLOAT rounds up to 2^31
      {0x80000001, 0xCF000000, -2147483647.0},       // the nearest LONG to no value is a number
  };
  for (const Case& c : cases) {
    // LongToFloatWord returns the float's bits, not the float.
    EXPECT_EQ(LongToFloatWord(c.word), c.floatBits) << c.word;
    EXPECT_EQ(LongToDoubleValue(c.word), c.value) << c.word;
  }
  // The no-value word gives a float and a double with every bit set.
  EXPECT_EQ(LongToFloatWord(kLongNoValue), 0xFFFFFFFFu);
  double nan = LongToDoubleValue(kLongNoValue);
  uint64_t bits;
  std::memcpy(&bits, &nan, sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0});
}

TEST(ValueConversionsTest, FloatsIntoIntegerTypesFollowTheSaturationTable) {
  struct Case {
    float value;
    DataType type;
    uint32_t stored;  // the destination's bits, zero-extended
  };
  // LONG truncates toward zero. NaN, -INF and any value outside the LONG range, including exactly
  // 2^31 and -2^31, give 0x80000000, while +INF gives 0x7FFFFFFF. UINT2 and BOOL8 keep the low
  // bits of finite values (70000 - 65536 = 4464, 300 - 256 = 44). BOOLEAN turns NaN and every
  // nonzero value into all ones. FLOAT stores NaN as 0x7FC00000.
  const Case cases[] = {
      {kNan, kTypeLong, 0x80000000},     {kInf, kTypeLong, 0x7FFFFFFF},      {-kInf, kTypeLong, 0x80000000},
      {3.99f, kTypeLong, 3},             {-3.99f, kTypeLong, 0xFFFFFFFD},    {3e9f, kTypeLong, 0x80000000},
      {-3e9f, kTypeLong, 0x80000000},    {2147483520.0f, kTypeLong, 2147483520},
      {2147483648.0f, kTypeLong, 0x80000000}, {-2147483648.0f, kTypeLong, 0x80000000},
      {kNan, kTypeLongL, 0x80000000},    {kInf, kTypeLongL, 0x7FFFFFFF},
      {70000.0f, kTypeUint2, 4464},      {-1.0f, kTypeUint2, 65535},         {kNan, kTypeUint2, 0},
      {kInf, kTypeUint2, 0xFFFF},        {-kInf, kTypeUint2, 0},             {3e9f, kTypeUint2, 0},
      {kNan, kTypeUint4, 0x80000000},    {3e9f, kTypeUint4, 3000000000u},    {-1.0f, kTypeUint4, 0xFFFFFFFF},
      {2.7f, kTypeUint4, 2},             {kInf, kTypeUint4, 0},              {1e30f, kTypeUint4, 0},
      {kNan, kTypeBool8, 0},             {300.0f, kTypeBool8, 44},           {-1.0f, kTypeBool8, 255},
      {kInf, kTypeBool8, 255},           {kNan, kTypeBoolean, 0xFFFFFFFF},   {0.0f, kTypeBoolean, 0},
      {-0.0f, kTypeBoolean, 0},          {0.5f, kTypeBoolean, 0xFFFFFFFF},   {kNan, kTypeFloat, 0x7FC00000},
      {-kInf, kTypeIeee4L, 0xFF800000},
  };
  for (const Case& c : cases) {
    Destination d;
    // Descriptor: one value of the type, taking TypeSize bytes.
    uint32_t descriptor[3] = {1, c.type, static_cast<uint32_t>(TypeSize(c.type))};
    StoreValuesAsType(&c.value, descriptor, d.bytes);
    int size = TypeSize(c.type);
    uint32_t stored = 0;
    // Only the type's own bytes are read back, zero-extended into 32 bits.
    std::memcpy(&stored, d.bytes, static_cast<size_t>(size));
    EXPECT_EQ(stored, c.stored) << c.value << " into type " << c.type;
    EXPECT_TRUE(d.GuardIntactFrom(size)) << c.value << " into type " << c.type;
  }
}

TEST(ValueConversionsTest, DoublesTestSpecialValuesOnTheirFloatRounding) {
  struct Case {
    double value;
    DataType type;
    uint32_t stored;
  };
  // The infinity tests use the value rounded to float, so 1e40 acts as +INF. The integer
  // conversion uses the double itself: 1e10 is out of range, and -2147483647.9 truncates to
  // -2147483647 (0x80000001).
  const Case cases[] = {
      {-kInfD, kTypeLong, 0x80000000},   {1.0e40, kTypeLong, 0x7FFFFFFF},   {-1.0e40, kTypeLong, 0x80000000},
      {1.0e10, kTypeLong, 0x80000000},   {2147483647.0, kTypeLong, 2147483647},
      {-2147483648.9, kTypeLong, 0x80000000}, {-2147483647.9, kTypeLong, 0x80000001},
      {std::nan(""), kTypeLong, 0x80000000}, {1.0e40, kTypeUint2, 0xFFFF}, {70000.9, kTypeUint2, 4464},
      {1.0e40, kTypeFloat, 0x7F800000},  {0.1, kTypeFloat, 0x3DCCCCCD},     {std::nan(""), kTypeBool8, 0},
      {std::nan(""), kTypeUint4, 0x80000000}, {4294967295.0, kTypeUint4, 0xFFFFFFFF},
      {std::nan(""), kTypeBoolean, 0xFFFFFFFF}, {0.0, kTypeBoolean, 0},
  };
  for (const Case& c : cases) {
    Destination d;
    uint32_t descriptor[3] = {1, c.type, static_cast<uint32_t>(TypeSize(c.type))};
    StoreDoublesAsType(&c.value, descriptor, d.bytes);
    int size = TypeSize(c.type);
    uint32_t stored = 0;
    std::memcpy(&stored, d.bytes, static_cast<size_t>(size));
    EXPECT_EQ(stored, c.stored) << c.value << " into type " << c.type;
    EXPECT_TRUE(d.GuardIntactFrom(size)) << c.value << " into type " << c.type;
  }
  // DOUBLE destinations copy the bits; sources may sit at a 4-byte offset.
  uint32_t words[3] = {0, 0xFFFFFFFF, 0xFFFFFFFF};
  Destination d;
  uint32_t descriptor[3] = {1, kTypeIeee8L, 8};
  StoreDoublesAsType(&words[1], descriptor, d.bytes);
  EXPECT_EQ(LoadAt<uint64_t>(d.bytes), ~0ull);
}

TEST(ValueConversionsTest, TextSlotsAreZeroFilled24ByteSlots) {
  Destination d;
  float floats[2] = {1234.5678f, kNan};
  uint32_t descriptor[3] = {1, kTypeString, 24};
  // A float is printed with 7 significant digits and zero-filled to 24 bytes. The NaN in floats[1]
  // is never read because the count is 1.
  StoreValuesAsType(floats, descriptor, d.bytes);
  EXPECT_STREQ(reinterpret_cast<char*>(d.bytes), "1234.568");
  for (int i = 8; i < 24; ++i) EXPECT_EQ(d.bytes[i], 0) << i;
  EXPECT_TRUE(d.GuardIntactFrom(24));

  double value = 0.1;
  Destination dd;
  StoreDoublesAsType(&value, descriptor, dd.bytes);
  EXPECT_STREQ(reinterpret_cast<char*>(dd.bytes), "0.1");
  EXPECT_TRUE(dd.GuardIntactFrom(24));

  int32_t longs[2] = {5, INT32_MIN};
  Destination dl;
  uint32_t two[3] = {2, kTypeString, 48};
  // Each element gets its own 24-byte slot, and INT32_MIN is printed as a number.
  StoreLongsAsType(longs, two, dl.bytes);
  EXPECT_STREQ(reinterpret_cast<char*>(dl.bytes), "5");
  EXPECT_STREQ(reinterpret_cast<char*>(dl.bytes + 24), "-2147483648");
  EXPECT_TRUE(dl.GuardIntactFrom(48));

  char slot[24];
  double big = 1.0 / 3.0;
  // DoublesToText prints 12 significant digits.
  DoublesToText(&big, 1, slot);
  EXPECT_STREQ(slot, "0.333333333333");
  float huge = -3.4028235e38f;
  // FloatsToText switches to exponent form for large magnitudes, with 7 significant digits.
  FloatsToText(&huge, 1, slot, false);
  EXPECT_STREQ(slot, "-3.402823E+38");
  // The evaluator's NaN, every bit set, is "NAN" as a FLOAT or a DOUBLE, not the host print's "-NAN".
  float allOnes = std::bit_cast<float>(0xFFFFFFFFu);
  FloatsToText(&allOnes, 1, slot, false);
  EXPECT_STREQ(slot, "NAN");
  double allOnesWide = std::bit_cast<double>(~uint64_t{0});
  DoublesToText(&allOnesWide, 1, slot);
  EXPECT_STREQ(slot, "NAN");
}

TEST(ValueConversionsTest, LongsIntoEachType) {
  struct Case {
    int32_t value;
    DataType type;
    int size;
    uint64_t stored;
  };
  const Case cases[] = {
      {70000, kTypeUint2, 2, 4464},       {-1, kTypeUint4, 4, 0xFFFFFFFF},  {-7, kTypeLong, 4, 0xFFFFFFF9},
      {300, kTypeBool8, 1, 44},           {300, kTypeUint1, 1, 44},           {7, kTypeBoolean, 4, 0xFFFFFFFF}, {0, kTypeBoolean, 4, 0},
      {16777217, kTypeFloat, 4, 0x4B800000}, {-2, kTypeIeee8L, 8, 0xC000000000000000ull},
      {5, kTypeFp2, 2, 0x8873},           // FP2 word 0x7388 (e 3, m 5000), most significant byte first
      {INT32_MIN, kTypeFp2, 2, 0x3F9F},   // -7999
  };
  for (const Case& c : cases) {
    Destination d;
    uint32_t descriptor[3] = {1, c.type, static_cast<uint32_t>(c.size)};
    StoreLongsAsType(&c.value, descriptor, d.bytes);
    uint64_t stored = 0;
    std::memcpy(&stored, d.bytes, static_cast<size_t>(c.size));
    EXPECT_EQ(stored, c.stored) << c.value << " into type " << c.type;
    EXPECT_TRUE(d.GuardIntactFrom(c.size)) << c.value << " into type " << c.type;
  }
  // Types with no conversion receive nothing.
  for (DataType type : {kTypeNsec, kTypeBool, kTypeAsciiz, StructureTypeCode(3)}) {
    Destination d;
    int32_t values[3] = {1, 2, 3};
    uint32_t descriptor[3] = {3, type, 12};
    StoreLongsAsType(values, descriptor, d.bytes);
    StoreValuesAsType(reinterpret_cast<float*>(values), descriptor, d.bytes);
    StoreDoublesAsType(values, descriptor, d.bytes);
    EXPECT_TRUE(d.GuardIntactFrom(0)) << type;
  }
}

TEST(ValueConversionsTest, Fp2Uint2AndNsecSources) {
  // FP2 +INF (0x1FFF), NaN (0x9FFE), 12.34 (e 2, m 1234: 0x44D2) into LONG and into text.
  const uint8_t fp2[6] = {0x1F, 0xFF, 0x9F, 0xFE, 0x44, 0xD2};
  Destination d;
  // FP2 +INF becomes 0x7FFFFFFF and NaN becomes the no-value word. 12.34 truncates to 12.
  uint32_t toLong[3] = {3, kTypeLong, 12};
  StoreFp2AsType(fp2, toLong, d.bytes);
  EXPECT_EQ(LoadAt<uint32_t>(d.bytes), 0x7FFFFFFFu);
  EXPECT_EQ(LoadAt<uint32_t>(d.bytes + 4), 0x80000000u);
  EXPECT_EQ(LoadAt<int32_t>(d.bytes + 8), 12);
  EXPECT_TRUE(d.GuardIntactFrom(12));
  Destination dt;
  uint32_t toText[3] = {1, kTypeString, 24};
  StoreFp2AsType(fp2 + 4, toText, dt.bytes);
  EXPECT_STREQ(reinterpret_cast<char*>(dt.bytes), "12.34");
  EXPECT_TRUE(dt.GuardIntactFrom(24));

  const uint16_t u2[2] = {65535, 7};
  Destination du;
  uint32_t toBoolean[3] = {2, kTypeBoolean, 8};
  StoreUint2AsType(u2, toBoolean, du.bytes);
  EXPECT_EQ(LoadAt<int32_t>(du.bytes), 65535);  // the value as 32 bits, not -1
  EXPECT_EQ(LoadAt<int32_t>(du.bytes + 4), 7);
  EXPECT_TRUE(du.GuardIntactFrom(8));

  // NSEC values are pairs of words, seconds then nanoseconds, so a count of 2 reads four words.
  const uint32_t nsec[4] = {10, 500000000, 86400 * 31, 0};
  Destination dn;
  uint32_t toDouble[3] = {2, kTypeDouble, 16};
  StoreNsecAsType(nsec, toDouble, dn.bytes);
  EXPECT_EQ(LoadAt<double>(dn.bytes), 10.5);
  EXPECT_EQ(LoadAt<double>(dn.bytes + 8), 86400.0 * 31);
  EXPECT_TRUE(dn.GuardIntactFrom(16));
  Destination ds;
  uint32_t toString[3] = {2, kTypeString, 48};
  // The text shows milliseconds only when the nanoseconds are nonzero.
  StoreNsecAsType(nsec, toString, ds.bytes);
  EXPECT_STREQ(reinterpret_cast<char*>(ds.bytes), "1990-01-01 00:00:10.500");
  EXPECT_STREQ(reinterpret_cast<char*>(ds.bytes + 24), "1990-02-01 00:00:00");
  EXPECT_TRUE(ds.GuardIntactFrom(48));

  Destination dtime;
  // Only the two bytes of the FP2 type are written.
  StoreTimeStampValue(kTypeFp2, dtime.bytes, nsec);
  EXPECT_EQ(LoadAt<uint16_t>(dtime.bytes), 10);
  EXPECT_TRUE(dtime.GuardIntactFrom(2));
}

TEST(ValueConversionsTest, TextToNumbers) {
  struct LongCase {
    const char* text;
    int count;
    uint32_t value;
  };
  // The count is 1 when a value was read and 0 otherwise, and a failure stores 0x80000000. Hex
  // text beyond 32 bits stores all ones, and so does "&H-1". Only the uppercase "+INF" is read.
  // TRUE and FALSE are read in any case. Leading blanks are skipped and trailing text is ignored,
  // and decimal overflow saturates.
  const LongCase longs[] = {
      {"&H1F", 1, 31},           {"&hFFFFFFFF", 1, 0xFFFFFFFF}, {"&H123456789", 1, 0xFFFFFFFF},
      {"&H-1", 1, 0xFFFFFFFF},   {"&Hxyz", 0, 0x80000000},      {"&H", 0, 0x80000000},
      {"+INF", 1, 0x7FFFFFFF},   {"+inf", 0, 0x80000000},        {"-INF", 0, 0x80000000},
      {"NAN", 0, 0x80000000},    {"true", 1, 0xFFFFFFFF},        {"False", 1, 0},
      {"TRUEX", 0, 0x80000000},  {"  42abc", 1, 42},             {"-17", 1, 0xFFFFFFEF},
      {"99999999999", 1, 0x7FFFFFFF}, {"-99999999999", 1, 0x80000000},
      {"999999999999999999999999999", 1, 0x7FFFFFFF}, {"", 0, 0x80000000},
  };
  for (const LongCase& c : longs) {
    int32_t value = 12345;
    EXPECT_EQ(TextToLong(c.text, &value), c.count) << c.text;
    EXPECT_EQ(static_cast<uint32_t>(value), c.value) << c.text;
  }

  double d = 0;
  // Hex text is read as a signed 32-bit word, so &hFFFFFFFF is -1.
  EXPECT_EQ(TextToDouble("&hFFFFFFFF", &d), 1);
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(TextToDouble("12.5", &d), 1);
  EXPECT_EQ(d, 12.5);
  // Overflow to -INF still counts as one value read.
  EXPECT_EQ(TextToDouble("-1e400", &d), 1);
  EXPECT_EQ(d, -kInfD);
  for (const char* bad : {"abc", "", "&Hz"}) {
    EXPECT_EQ(TextToDouble(bad, &d), 0) << bad;
    EXPECT_EQ(LoadAt<uint64_t>(&d), ~0ull) << bad;
  }
  float f = 0;
  EXPECT_EQ(TextToFloat("&H1F", &f), 1);
  EXPECT_EQ(f, 31.0f);
  EXPECT_EQ(TextToFloat("12.5", &f), 1);
  EXPECT_EQ(f, 12.5f);
  EXPECT_EQ(TextToFloat("abc", &f), 0);
  EXPECT_EQ(LoadAt<uint32_t>(&f), 0xFFFFFFFFu);
}

TEST(ValueConversionsTest, TextElementsIntoTypes) {
  // Elements of 4 bytes, not terminated within them.
  const char source[] = "yes\0001\0\0\00012.5";
  Destination d;
  uint32_t toBoolean[3] = {2, kTypeBoolean, 8};
  StoreTextAsType(source, 4, toBoolean, d.bytes);
  EXPECT_EQ(LoadAt<uint32_t>(d.bytes), 0x80000000u);
  EXPECT_EQ(LoadAt<int32_t>(d.bytes + 4), -1);
  EXPECT_TRUE(d.GuardIntactFrom(8));

  const char numbers[] = "12.534&H1F9";
  Destination df;
  uint32_t toFloat[3] = {2, kTypeFloat, 8};
  // Each 4-byte element is parsed within its width only, so "12.5" and then "34&H" give 12.5 and
  // 34.
  StoreTextAsType(numbers, 4, toFloat, df.bytes);
  EXPECT_EQ(LoadAt<float>(df.bytes), 12.5f);
  EXPECT_EQ(LoadAt<float>(df.bytes + 4), 34.0f);
  Destination du;
  uint32_t toUint2[3] = {1, kTypeUint2, 2};
  StoreTextAsType(numbers + 6, 4, toUint2, du.bytes);
  EXPECT_EQ(LoadAt<uint16_t>(du.bytes), 0x1F);  // the 9 lies beyond the element
  EXPECT_TRUE(du.GuardIntactFrom(2));
  // A text destination takes the bytes unchanged.
  Destination ds;
  uint32_t toString[3] = {1, kTypeString, 8};
  StoreTextAsType(numbers, 4, toString, ds.bytes);
  EXPECT_EQ(std::memcmp(ds.bytes, numbers, 8), 0);
  EXPECT_TRUE(ds.GuardIntactFrom(8));
}

TEST(ValueConversionsTest, DecodingReadsOneValueAndMovesTheCursor) {
  struct Case {
    DataType type;
    uint8_t bytes[8];
    int moved;
    float value;
  };
  const Case cases[] = {
      {kTypeUint2, {0xFF, 0xFF}, 2, 65535.0f},
      {kTypeUint4, {0xFF, 0xFF, 0xFF, 0xFF}, 4, 4294967296.0f},
      {kTypeLong, {0xFE, 0xFF, 0xFF, 0xFF}, 4, -2.0f},
      {kTypeBoolean, {0xFF, 0xFF, 0xFF, 0xFF}, 4, -1.0f},
      {kTypeFp2, {0x9F, 0xFD}, 2, -8189.0f},
      {kTypeBool8, {0xC8}, 1, 200.0f},
      {kTypeDouble, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8, 1.5f},
      {kTypeUint1, {7}, 0, 0.0f},
      {kTypeBool, {7}, 0, 0.0f},
      {kTypeAsciiz, {'7'}, 0, 0.0f},
      {kTypeLongL, {7}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const uint8_t* cursor = c.bytes;
    float out[9] = {};
    DecodeValueToFloat(cursor, c.type, 0, out);
    EXPECT_EQ(cursor - c.bytes, c.moved) << c.type;
    EXPECT_EQ(out[0], c.value) << c.type;
  }
  const char text[12] = "12.5xyzw";
  const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text);
  float out[9] = {};
  DecodeValueToFloat(cursor, kTypeString, 8, out);
  // The length argument bounds the text, and the cursor moves by that length whatever the text
  // holds.
  EXPECT_EQ(out[0], 12.5f);
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(text) + 8);
  const char junk[4] = {'a', 'b', 'c', 'd'};  // no terminator within the length
  cursor = reinterpret_cast<const uint8_t*>(junk);
  DecodeValueToFloat(cursor, kTypeString, 4, out);
  // No NUL within the 4 bytes means no number, and 0 is stored.
  EXPECT_EQ(out[0], 0.0f);

  // 0 seconds is Monday 1990-01-01.
  const uint32_t stamp[2] = {0, 123456789};
  cursor = reinterpret_cast<const uint8_t*>(stamp);
  DecodeValueToFloat(cursor, kTypeNsec, 0, out);
  // Nine outputs: year, month, day, hour, minute, second and microseconds, the nanoseconds
  // truncated (123456789 becomes 123456), then the two values listed.
  const float parts[9] = {1990, 1, 1, 0, 0, 0, 123456, 2, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], parts[i]) << i;
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(stamp) + 8);

  double value = 99.0;
  cursor = reinterpret_cast<const uint8_t*>(stamp);
  // DecodeValueToDouble has no NSEC case, so both the value and the cursor stay as they were.
  DecodeValueToDouble(cursor, kTypeNsec, 0, &value);
  EXPECT_EQ(value, 99.0);
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(stamp));
  const uint32_t big = 0xFFFFFFFF;
  cursor = reinterpret_cast<const uint8_t*>(&big);
  DecodeValueToDouble(cursor, kTypeUint4, 0, &value);
  EXPECT_EQ(value, 4294967295.0);
  cursor = reinterpret_cast<const uint8_t*>(text);
  DecodeValueToDouble(cursor, kTypeString, 8, &value);
  EXPECT_EQ(value, 12.5);
}

TEST(ValueConversionsTest, ReadValueAsFloatLeavesTheSource) {
  float f = 0;
  double d = 0;
  const uint8_t byte = 200;
  // ReadValueAsFloat takes the source by pointer and has no cursor to move. A UINT1 byte lands in
  // f.
  ReadValueAsFloat(&f, &d, kTypeUint1, 0, &byte);
  EXPECT_EQ(f, 200.0f);
  const double one = 1.25;
  // A DOUBLE source fills d and leaves f unchanged.
  ReadValueAsFloat(&f, &d, kTypeDouble, 0, reinterpret_cast<const uint8_t*>(&one));
  EXPECT_EQ(d, 1.25);
  EXPECT_EQ(f, 200.0f);
  const char text[4] = {'4', '.', '5', '9'};  // read within its 3 characters only
  // The length 3 cuts "4.59" to "4.5".
  ReadValueAsFloat(&f, &d, kTypeString, 3, reinterpret_cast<const uint8_t*>(text));
  EXPECT_EQ(f, 4.5f);
  EXPECT_EQ(BitsF(0x7F800000), kInf);
}

}  // namespace
