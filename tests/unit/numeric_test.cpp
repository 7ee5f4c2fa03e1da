/*
 * Checks the numeric helpers against hand-worked cases: tests on raw float bits, conversions
 * between floats, integers, a two-byte decimal word and a device float word, byte reordering, and
 * heap sorts. Most tests loop over a table of cases and print the failing input. The sort tests
 * compare against std::sort. Any result that should be NaN is compared by its bits with kNanBits,
 * because a NaN never compares equal to itself.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kInf = std::numeric_limits<float>::infinity();

TEST(NumericTest, NanAndInfinityTests) {
  struct Case {
    uint32_t bits;
    int nanOrInf, nan;
  };
  // An all-ones exponent marks both infinities and NaNs, and only a nonzero fraction makes a NaN.
  // So 0x7F800000 passes the first test but not the second, while 0x7F7FFFFF, the largest finite
  // value, passes neither.
  const Case cases[] = {
      {0x7F800000, 1, 0}, {0xFF800000, 1, 0}, {0xFFFFFFFF, 1, 1}, {0x7F800001, 1, 1},
      {0x7FC00000, 1, 1}, {0x7F7FFFFF, 0, 0}, {0x00000000, 0, 0}, {0x3F800000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNanOrInf(c.bits), c.nanOrInf) << std::hex << c.bits;
    EXPECT_EQ(IsNan(c.bits), c.nan) << std::hex << c.bits;
  }
  float values[3] = {1.0f, 2.0f, 3.0f};
  // Only the first two elements are overwritten, so values[2] keeps its 3.0.
  FillNan(values, 2);
  EXPECT_EQ(FloatBits(values[0]), kNanBits);
  EXPECT_EQ(FloatBits(values[1]), kNanBits);
  EXPECT_EQ(values[2], 3.0f);
}

TEST(NumericTest, FloatToLongSaturated) {
  struct Case {
    float value;
    int32_t result;
  };
  // Conversion truncates toward zero, so -2.9 gives -2. Every out-of-range value and every NaN
  // gives INT32_MIN, and only +infinity gives INT32_MAX. So 3e9 gives INT32_MIN even though it is
  // positive.
  const Case cases[] = {
      {-2.9f, -2},
      {2.9f, 2},
      {-0.5f, 0},
      {1e-30f, 0},
      {kInf, INT32_MAX},
      {-kInf, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
      {BitsToFloat(kNanBits), INT32_MIN},
      {3e9f, INT32_MIN},
      {-3e9f, INT32_MIN},
      {2147483648.0f, INT32_MIN},    // 2^31: just outside
      {2147483520.0f, 2147483520},   // the largest float below 2^31
      {-2147483648.0f, INT32_MIN},   // -2^31 itself is in range
      {-2147483904.0f, INT32_MIN},   // the next float below it is not
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToLongSaturated(c.value), c.result) << c.value;
}

TEST(NumericTest, EvalPolynomial) {
  const float c123[] = {1, 2, 3};
  // The first argument is the highest power: 1 + 2*2 + 3*4 = 17. Counts of 0, 1 and 7 return 0
  // instead of a sum.
  EXPECT_EQ(EvalPolynomial(2, c123, 2.0f), 17.0f);
  EXPECT_EQ(EvalPolynomial(1, c123, 2.0f), 0.0f);
  const float ones[] = {1, 1, 1, 1, 1, 1, 1, 1};
  // 1 + 2 + 4 + ... + 64 = 127.
  EXPECT_EQ(EvalPolynomial(6, ones, 2.0f), 127.0f);
  EXPECT_EQ(EvalPolynomial(7, ones, 2.0f), 0.0f);
  EXPECT_EQ(EvalPolynomial(0, ones, 2.0f), 0.0f);
  const float cube[] = {0, 0, 0, 1};
  EXPECT_EQ(EvalPolynomial(3, cube, -3.0f), -27.0f);
}

TEST(NumericTest, Fp2ToText) {
  struct Case {
    uint16_t word;
    int32_t mode;
    const char* text;
  };
  // Each word holds a sign bit, two bits of decimal places and a 13-bit magnitude. For example,
  // 0xA07D has sign 1, one place and magnitude 0x7D = 125, which gives -12.5. Modes 1 and 2 quote
  // only the special texts, and kFp2TextJson turns every special value into null.
  const Case cases[] = {
      {0x44D2, 0, "12.34"},  // 1234, two places
      {0x44CE, 0, "12.3"},   // 1230: trailing zero dropped
      {0x44B0, 0, "12"},     // 1200: point dropped too
      {0x6005, 0, "0.005"},  // 5, three places
      {0x6001, 0, "0.001"},
      {0x6064, 0, "0.1"},
      {0x3FFF, 0, "819.1"},  // largest magnitude, one place
      {0x1FFE, 0, "8190"},
      {0xA07D, 0, "-12.5"},
      {0x0000, 0, "0"},
      {0x4000, 0, "0"},
      {0x8000, 0, "-0"},
      {0x44D2, 1, "12.34"},  // numbers are never quoted
      {0x1FFF, 0, "+INF"},
      {0x9FFF, 0, "-INF"},
      {0x9FFE, 0, "NAN"},
      {0x1FFF, 1, "\"+INF\""},
      {0x9FFE, 2, "\"NAN\""},
      {0x1FFF, kFp2TextJson, "null"},
      {0x9FFF, kFp2TextJson, "null"},
      {0x9FFE, kFp2TextJson | 1, "null"},
  };
  for (const Case& c : cases) {
    // The word is stored high byte first.
    const uint8_t bytes[2] = {static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)};
    char text[kFp2TextSize];
    Fp2ToText(text, bytes, c.mode);
    EXPECT_STREQ(text, c.text) << std::hex << c.word << " mode " << c.mode;
  }
}

TEST(NumericTest, QrbFloat) {
  EXPECT_EQ(QrbFloatToFloat(0), 0u);
  // Both 0 and 0x40000000 decode to the bits of +0.0.
  EXPECT_EQ(QrbFloatToFloat(0x40000000), 0u);
  struct Case {
    float value;
    uint32_t word;
  };
  // 1.0 = 0.5 * 2^1: exponent 64 + 1, fraction 0x800000.
  const Case cases[] = {{1.0f, 0x41800000}, {-1.0f, 0xC1800000}, {0.75f, 0x40C00000}, {10.0f, 0x44A00000}};
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToQrbFloat(FloatBits(c.value)), c.word) << c.value;
    EXPECT_EQ(BitsToFloat(QrbFloatToFloat(c.word)), c.value) << c.value;
  }
  EXPECT_EQ(FloatToQrbFloat(FloatBits(0.0f)), 0u);
  EXPECT_EQ(FloatToQrbFloat(FloatBits(-0.0f)), 0u);
  // 2^70 is beyond the device range: its exponent 197 - 62 = 135 wraps to 7 in seven bits.
  EXPECT_EQ(FloatToQrbFloat(0x62800000), 0x07800000u);
}

TEST(NumericTest, ByteOrderAndFrexp) {
  const uint8_t four[4] = {1, 2, 3, 4};
  uint8_t out[4];
  ReverseBytes4(out, four);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[3], 1);
  // Source and destination may be the same buffer.
  ReverseBytes4(out, out);  // in place
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  uint8_t two[2] = {0xAB, 0xCD};
  SwapBytes2(two, two);
  EXPECT_EQ(two[0], 0xCD);
  EXPECT_EQ(two[1], 0xAB);
  int32_t e = 0;
  // The mantissa is kept in [0.5, 1), as frexp does: 8 = 0.5 * 2^4.
  EXPECT_EQ(FrexpFloat(8.0f, &e), 0.5f);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(FrexpFloat(-3.0f, &e), -0.75f);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(FrexpFloat(0.75f, &e), 0.75f);
  EXPECT_EQ(e, 0);
}

// Every array of 0 to 5 elements over {1, 2, 3} (so duplicates of all kinds) sorts as std::sort does.
TEST(NumericTest, HeapSortIntsSmallCountsAndDuplicates) {
  for (int n = 0; n <= 5; ++n) {
    int combos = 1;
    for (int i = 0; i < n; ++i) combos *= 3;
    for (int k = 0; k < combos; ++k) {
      std::vector<int32_t> v;
      // The base-3 digits of k, each plus one, give the elements. For n = 2 and k = 5, the digits
      // are 2 then 1, which gives {3, 2}.
      for (int i = 0, r = k; i < n; ++i, r /= 3) v.push_back(r % 3 + 1);
      std::vector<int32_t> want = v;
      std::sort(want.begin(), want.end());
      HeapSortInts(n, v.data());
      ASSERT_EQ(v, want) << "n " << n << " case " << k;
    }
  }
  // A fixed seed makes any failure repeat. 1000 values drawn from 50 give many duplicates.
  std::mt19937 rng(5);
  std::vector<int32_t> v(1000);
  for (auto& x : v) x = static_cast<int32_t>(rng() % 50) - 25;
  std::vector<int32_t> want = v;
  std::sort(want.begin(), want.end());
  HeapSortInts(static_cast<int32_t>(v.size()), v.data());
  EXPECT_EQ(v, want);
}

TEST(NumericTest, HeapSortFloatsPutsNanFirst) {
  float v[] = {3.0f, BitsToFloat(0x7FC00000), 1.0f, 2.0f};
  HeapSortFloats(4, v);
  EXPECT_EQ(FloatBits(v[0]), kNanBits);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[2], 2.0f);
  EXPECT_EQ(v[3], 3.0f);

  float w[] = {kInf, BitsToFloat(kNanBits), -1.0f, -kInf, BitsToFloat(0xFFC00001), 0.5f, -1.0f};
  // Every NaN, of either sign and any payload, ends up first and is rewritten as kNanBits. The
  // rest sort with -infinity lowest.
  HeapSortFloats(7, w);
  EXPECT_EQ(FloatBits(w[0]), kNanBits);
  EXPECT_EQ(FloatBits(w[1]), kNanBits);
  const float rest[] = {-kInf, -1.0f, -1.0f, 0.5f, kInf};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w[2 + i], rest[i]) << i;

  // Even a single element is rewritten when it is a NaN.
  float none[1] = {BitsToFloat(0x7F800001)};
  HeapSortFloats(1, none);
  EXPECT_EQ(FloatBits(none[0]), kNanBits);
  // A count of zero must leave the array alone.
  HeapSortFloats(0, none);
}

TEST(NumericTest, HeapSortRowsMoveWholeRows) {
  // Rows {tag, key}: sorted on column 1, each tag stays with its key.
  int32_t rows[] = {10, 3, 11, 1, 12, 2, 13, 1, 14, 0};
  // There are 5 rows of 2 ints, keyed on column 1. Tags 11 and 13 share key 1, so their order is
  // not pinned.
  HeapSortRowsByInt(5, rows, 2, 1);
  const int32_t keys[] = {0, 1, 1, 2, 3};
  const int32_t keyOfTag[] = {3, 1, 2, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[2 * i + 1], keys[i]) << i;
    ASSERT_GE(rows[2 * i], 10);
    ASSERT_LE(rows[2 * i], 14);
    EXPECT_EQ(rows[2 * i + 1], keyOfTag[rows[2 * i] - 10]) << i;
  }
  // Only the rows with unique keys have fixed places: key 0, key 2 and key 3.
  EXPECT_EQ(rows[0], 14);
  EXPECT_EQ(rows[6], 12);
  EXPECT_EQ(rows[8], 10);

  float frows[] = {2.5f, 100, 200, -1.0f, 101, 201, 0.0f, 102, 202};
  // There are 3 rows of 3 floats, keyed on column 0, and the other columns move with their key.
  HeapSortRowsByFloat(3, frows, 3, 0);
  const float want[] = {-1.0f, 101, 201, 0.0f, 102, 202, 2.5f, 100, 200};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(frows[i], want[i]) << i;
}

}  // namespace
