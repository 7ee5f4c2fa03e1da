/*
 * Tests the two-byte FP2 format in both directions. Words are stored high byte first. As the
 * commented cases show, bit 15 is the sign, bits 13–14 hold an exponent e and the low 13 bits hold
 * a mantissa m, and the value is m / 10^e. Decoding is checked for reserved words and
 * single-precision rounding. Encoding is checked for rounding at each range edge, for saturation,
 * for special values and for the array helpers.
 */
#include "values/fp2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

float Decode(uint16_t word) {
  // FP2ToFloat reads the high byte first, so the word is split in that order.
  uint8_t bytes[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
  return FP2ToFloat(bytes);
}

// 0x1FFF and 0x9FFF give plus and minus infinity, and 0x9FFE gives a NaN with every bit set, even
// though the general rule would read them as ordinary mantissas.
TEST(Fp2Test, ReservedWordsDecodeBeforeTheGeneralRule) {
  EXPECT_EQ(Bits(Decode(0x1FFF)), 0x7F800000u);
  EXPECT_EQ(Bits(Decode(0x9FFF)), 0xFF800000u);
  EXPECT_EQ(Bits(Decode(0x9FFE)), 0xFFFFFFFFu);
  // Their neighbours follow the general rule.
  EXPECT_EQ(Decode(0x9FFD), -8189.0f);
  EXPECT_EQ(Decode(0x1FFE), 8190.0f);
}

// The expected bits are compared exactly, because the decoder multiplies by a single-precision
// power of ten, and that product can land one unit away from the true quotient.
TEST(Fp2Test, DecodingMultipliesBySinglePrecisionPowersOfTen) {
  struct Case {
    uint16_t word;
    uint32_t bits;
  } cases[] = {
      {0x6000, 0x00000000u},  // e 3, m 0
      {0x8000, 0x80000000u},  // sign with m 0: -0.0
      {0x63E8, Bits(1.0f)},   // e 3, m 1000
      // 9 * 0.1f rounds to 0x3F666667, one unit above 9 / 10.
      {0x2009, 0x3F666667u},
      {0x4005, 0x3D4CCCCCu},  // 5 * 0.01f, one unit below 5 / 100
      {0x6005, 0x3BA3D70Bu},  // 5 * 0.001f, one unit above 5 / 1000
      {0xA009, 0xBF666667u},  // the same with the sign bit
      {0x1F3F, Bits(7999.0f)},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(Decode(c.word)), c.bits) << std::hex << c.word;
}

// Negative zero, and any value that rounds to m 0, gives 0x6000 with no sign bit. Past 7999 the
// word saturates at 0x1F3F or 0x9F3F.
TEST(Fp2Test, FloatEncodingAtEveryRangeBoundary) {
  struct Case {
    float value;
    uint16_t word;
  } cases[] = {
      {0.0f, 0x6000},     {-0.0f, 0x6000},    {0.0004f, 0x6000},  {-0.0004f, 0x6000},
      {0.0005f, 0x6001},  {-1.0f, 0xE3E8},    {7.99949f, 0x7F3F},
      {7.9996f, 0x7F40},  // rounds to m 8000 at the top of e 3 and is kept
      {8.0f, 0x4320},     {12.345f, 0x44D3},  {79.996f, 0x5F40},  {80.0f, 0x2320},
      {123.45f, 0x24D3},  {799.96f, 0x3F40},  {800.0f, 0x0320},   {7998.4f, 0x1F3E},
      {7998.6f, 0x1F3F},  {7999.0f, 0x1F3F},  {7999.4f, 0x1F3F},  {1.0e6f, 0x1F3F},
      {-1.0e6f, 0x9F3F},  {-800.0f, 0x8320},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToFP2Word(c.value), c.word) << c.value;
}

TEST(Fp2Test, FloatSpecialsEncodeToTheReservedWords) {
  for (uint32_t nan : {0x7FC00000u, 0xFFFFFFFFu, 0x7F800001u, 0xFFC00000u}) {
    EXPECT_EQ(FloatToFP2Word(std::bit_cast<float>(nan)), kFp2NaN) << std::hex << nan;
  }
  EXPECT_EQ(FloatToFP2Word(std::bit_cast<float>(0x7F800000u)), kFp2PlusInf);
  EXPECT_EQ(FloatToFP2Word(std::bit_cast<float>(0xFF800000u)), kFp2MinusInf);
}

TEST(Fp2Test, LongEncoding) {
  struct Case {
    int32_t value;
    uint16_t word;
  } cases[] = {
      {0, 0x6000},      {5, 0x7388},      {-5, 0xF388},     {7, 0x7B58},     {8, 0x4320},
      {79, 0x5EDC},     {80, 0x2320},     {799, 0x3F36},    {800, 0x0320},   {7998, 0x1F3E},
      {7999, 0x1F3F},   {-7999, 0x9F3F},  {INT32_MAX, 0x1F3F}, {INT32_MIN, 0x9F3F},
  };
  for (const Case& c : cases) EXPECT_EQ(LongToFP2Word(c.value), c.word) << c.value;
}

TEST(Fp2Test, ArraysAreWrittenHighByteFirstForHalfTheByteCount) {
  float floats[3] = {1.0f, -800.0f, 5.0f};
  uint8_t out[6];
  std::memset(out, 0xAA, sizeof out);
  // The count is in bytes, and 5 bytes hold two whole words, so the fifth byte keeps its 0xAA
  // fill.
  FloatsToFP2(floats, out, 5);  // an odd count writes two values and leaves the fifth byte alone
  const uint8_t expectFloats[6] = {0x63, 0xE8, 0x83, 0x20, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(out, expectFloats, 6), 0);

  int32_t longs[2] = {5, -7999};
  LongsToFP2(longs, out, 4);
  const uint8_t expectLongs[4] = {0x73, 0x88, 0x9F, 0x3F};
  EXPECT_EQ(std::memcmp(out, expectLongs, 4), 0);
  EXPECT_EQ(FP2ToFloat(out), 5.0f);
  EXPECT_EQ(FP2ToFloat(out + 2), -7999.0f);
}

}  // namespace
