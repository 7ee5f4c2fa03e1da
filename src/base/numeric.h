// Small numeric services: NaN and infinity tests on single-precision bit patterns, the saturating
// float-to-integer conversion, polynomials, the FP2 text form, the device-bus (QRB) float, byte-order
// swaps and the in-place heap sorts.
#pragma once

#include <cstdint>

// The all-ones pattern: the evaluator's own NaN and the "no value" of stored floats.
constexpr uint32_t kNanBits = 0xFFFFFFFF;

// 1 when all exponent bits are set (infinity or NaN).
int IsNanOrInf(uint32_t bits);
// 1 when all exponent bits are set and the fraction is not zero.
int IsNan(uint32_t bits);
uint32_t FloatBits(float f);
float BitsToFloat(uint32_t bits);
// Sets every element to the all-ones NaN.
void FillNan(float* values, int32_t count);

// NaN and -infinity give 0x80000000, +infinity 0x7FFFFFFF; a finite value is truncated toward zero, and
// one outside the int32 range gives 0x80000000.
int32_t FloatToLongSaturated(float value);

// c0 + c1 x + ... + cn x^n by Horner's rule in single precision for degrees 2 to 6; any other degree 0.
float EvalPolynomial(int32_t degree, const float* coefficients, float x);

// The text of the two FP2 bytes (most significant first). Mode 0 plain; any other mode writes the special
// values "+INF", "-INF" and "NAN" between double quotes; bit 0x400 (JSON) writes each of them as null.
// Numbers are never quoted. The text is at most 7 characters: text must hold kFp2TextSize bytes.
constexpr int kFp2TextSize = 8;
constexpr int32_t kFp2TextJson = 0x400;
void Fp2ToText(char* text, const uint8_t* fp2, int32_t mode);

// The device-bus float: bit 31 sign, bits 24-30 an excess-64 exponent, bits 0-23 a fraction with an
// explicit leading one; the words 0 and 0x40000000 both mean zero. Exponents beyond 7 bits wrap.
uint32_t QrbFloatToFloat(uint32_t word);
uint32_t FloatToQrbFloat(uint32_t bits);

void ReverseBytes4(void* destination, const void* source);
// A 32-bit word in four bytes, most significant first (the table-definition stream, the peer network's
// and the transmitters' messages).
inline uint32_t LoadBigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
inline void StoreBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}
void SwapBytes2(void* destination, const void* source);
// Mantissa in [0.5, 1) and binary exponent, in single precision.
float FrexpFloat(float value, int32_t* exponent);

// In-place heap sorts, ascending. The float sort puts every NaN first (rewritten as the all-ones NaN)
// and sorts the rest, infinities as the extremes. The row sorts order rows of rowWords words by the key
// column and move rows whole.
void HeapSortInts(int32_t count, int32_t* values);
void HeapSortFloats(int32_t count, float* values);
void HeapSortRowsByInt(int32_t rows, int32_t* values, int32_t rowWords, int32_t keyColumn);
void HeapSortRowsByFloat(int32_t rows, float* values, int32_t rowWords, int32_t keyColumn);
