/*
 * Converts and tests the bits of numbers in several formats, renders a two-byte fixed-point value
 * as text, and sorts in ascending order. Every sort runs through one HeapSort that knows only a
 * compare and a swap of two indices, so rows of words move as whole units and floats can set their
 * NaNs aside first.
 */
#include "base/numeric.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

int IsNanOrInf(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u ? 1 : 0; }

int IsNan(uint32_t bits) { return (IsNanOrInf(bits) && (bits & 0x007FFFFFu) != 0) ? 1 : 0; }

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

float BitsToFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

void FillNan(float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) values[i] = BitsToFloat(kNanBits);
}

int32_t FloatToLongSaturated(float value) {
  // Range-checked before the conversion: converting a value outside int32 is undefined in C++.
  if (std::isnan(value)) return INT32_MIN;
  // Only positive infinity gives INT32_MAX; NaN and every other value the range check rejects give
  // INT32_MIN, and the rest truncate toward zero.
  if (value == INFINITY) return INT32_MAX;
  if (value >= 2147483648.0f || value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

float EvalPolynomial(int32_t degree, const float* coefficients, float x) {
  if (degree < 2 || degree > 6) return 0.0f;
  float r = coefficients[degree];
  // Horner's rule with the coefficients lowest first: degree 2, {1, 2, 3} at x = 2 gives 3, then
  // 8, then 17.
  for (int32_t i = degree - 1; i >= 0; --i) r = r * x + coefficients[i];
  return r;
}

void Fp2ToText(char* text, const uint8_t* fp2, int32_t mode) {
  // The word is big-endian: bit 15 is the sign, bits 13 and 14 the decimal places, bits 0 to 12
  // the digits (at most 8191).
  uint32_t w = (static_cast<uint32_t>(fp2[0]) << 8) | fp2[1];
  const char* special = nullptr;
  if (w == 0x1FFF) special = "+INF";
  else if (w == 0x9FFF) special = "-INF";
  else if (w == 0x9FFE) special = "NAN";
  if (special != nullptr) {
    if (mode & kFp2TextJson) std::strcpy(text, "null");
    else if (mode != 0) std::snprintf(text, kFp2TextSize, "\"%s\"", special);
    else std::strcpy(text, special);
    return;
  }
  char* p = text;
  if (w & 0x8000) *p++ = '-';
  uint32_t places = (w >> 13) & 3;
  char digits[8];
  int n = std::snprintf(digits, sizeof digits, "%u", w & 0x1FFF);
  if (places == 0) {
    std::memcpy(p, digits, static_cast<size_t>(n) + 1);
    return;
  }
  auto d = static_cast<int>(places);
  // Places 2 with digits 1234 give 12.34; places 3 with digits 5 give 0.005, with the zeros padded
  // by the loop below.
  if (n > d) {
    std::memcpy(p, digits, static_cast<size_t>(n - d));
    p += n - d;
  } else {
    *p++ = '0';
  }
  *p++ = '.';
  for (int i = n; i < d; ++i) *p++ = '0';
  const char* frac = n > d ? digits + (n - d) : digits;
  std::memcpy(p, frac, static_cast<size_t>(n > d ? d : n));
  // Trailing zeros are trimmed, then a bare point: digits 100 with places 2 end as 1. The point
  // stops the trim before the integer digits.
  p += n > d ? d : n;
  while (p[-1] == '0') --p;
  if (p[-1] == '.') --p;
  *p = '\0';
}

uint32_t QrbFloatToFloat(uint32_t word) {
  // Bits 24 to 30 hold an exponent 62 below the IEEE one and bits 0 to 22 the mantissa; 0 and
  // 0x40000000 both read as zero.
  if (word == 0 || word == 0x40000000u) return 0;
  uint32_t exponent = ((word >> 24) & 0x7F) + 62;
  return (word & 0x80000000u) | ((exponent & 0xFF) << 23) | (word & 0x007FFFFFu);
}

uint32_t FloatToQrbFloat(uint32_t bits) {
  if ((bits & 0x7FFFFFFFu) == 0) return 0;
  // The exponent keeps seven bits and bit 23 is set: 1.0f (0x3F800000, exponent 127) becomes
  // 0x41800000, and maps back.
  uint32_t exponent = (((bits >> 23) & 0xFF) - 62) & 0x7F;
  return (bits & 0x80000000u) | (exponent << 24) | 0x00800000u | (bits & 0x007FFFFFu);
}

void ReverseBytes4(void* destination, const void* source) {
  // Goes through a copy, so the destination may be the source and neither needs alignment.
  uint8_t b[4];
  std::memcpy(b, source, 4);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  std::memcpy(destination, b, 4);
}

void SwapBytes2(void* destination, const void* source) {
  uint8_t b[2];
  std::memcpy(b, source, 2);
  std::swap(b[0], b[1]);
  std::memcpy(destination, b, 2);
}

float FrexpFloat(float value, int32_t* exponent) {
  int e = 0;
  float m = std::frexp(value, &e);
  *exponent = e;
  return m;
}

namespace {

// The heap hangs from element 0, whose single child is 1; every other element i has the children 2i
// and 2i+1. Node 0 is taken apart so that it is never its own child.
template <typename Less, typename Swap>
void SiftDown(int32_t node, int32_t count, Less less, Swap swap) {
  for (;;) {
    int32_t child;
    if (node == 0) {
      if (count < 2) return;
      child = 1;
    } else {
      int64_t left = 2 * static_cast<int64_t>(node);
      if (left >= count) return;
      child = static_cast<int32_t>(left);
      if (child + 1 < count && less(child, child + 1)) ++child;
    }
    // Stops once the node is not less than its larger child, which keeps the greatest at 0.
    if (!less(node, child)) return;
    swap(node, child);
    node = child;
  }
}

template <typename Less, typename Swap>
void HeapSort(int32_t count, Less less, Swap swap) {
  if (count < 2) return;
  // Builds the heap from count / 2 down, then moves the greatest to each end in turn.
  for (int32_t i = count / 2; i >= 0; --i) SiftDown(i, count, less, swap);
  for (int32_t end = count - 1; end > 0; --end) {
    swap(0, end);
    SiftDown(0, end, less, swap);
  }
}

template <typename T>
void SortRows(int32_t rows, T* values, int32_t rowWords, int32_t keyColumn) {
  if (rowWords <= 0 || keyColumn < 0 || keyColumn >= rowWords) return;
  // The row offset is widened so that a large index times rowWords cannot overflow int32.
  auto row = [&](int32_t i) { return values + static_cast<int64_t>(i) * rowWords; };
  HeapSort(
      rows, [&](int32_t a, int32_t b) { return row(a)[keyColumn] < row(b)[keyColumn]; },
      [&](int32_t a, int32_t b) { std::swap_ranges(row(a), row(a) + rowWords, row(b)); });
}

}  // namespace

void HeapSortInts(int32_t count, int32_t* values) {
  HeapSort(
      count, [values](int32_t a, int32_t b) { return values[a] < values[b]; },
      [values](int32_t a, int32_t b) { std::swap(values[a], values[b]); });
}

void HeapSortFloats(int32_t count, float* values) {
  int32_t front = 0;
  // NaNs go to the front, rewritten as kNanBits, and only the rest is sorted, since a NaN compares
  // false with everything: {3, NaN, 1} becomes {NaN, 3, 1}, then {NaN, 1, 3}.
  for (int32_t i = 0; i < count; ++i) {
    if (IsNan(FloatBits(values[i]))) {
      values[i] = values[front];
      values[front++] = BitsToFloat(kNanBits);
    }
  }
  float* rest = values + front;
  HeapSort(
      count - front, [rest](int32_t a, int32_t b) { return rest[a] < rest[b]; },
      [rest](int32_t a, int32_t b) { std::swap(rest[a], rest[b]); });
}

void HeapSortRowsByInt(int32_t rows, int32_t* values, int32_t rowWords, int32_t keyColumn) {
  SortRows(rows, values, rowWords, keyColumn);
}

void HeapSortRowsByFloat(int32_t rows, float* values, int32_t rowWords, int32_t keyColumn) {
  SortRows(rows, values, rowWords, keyColumn);
}
