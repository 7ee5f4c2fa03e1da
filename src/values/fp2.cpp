// All arithmetic stays in single precision, and decoding multiplies by 0.1f, 0.01f or 0.001f rather than
// dividing: the logger's values are reproduced bit for bit only that way.
#include "values/fp2.h"

#include <cstring>

#include "base/numeric.h"

namespace {

constexpr uint16_t kSignBit = 0x8000;

// Bit 15 is the sign, bits 13 and 14 the number of decimal places, and the low 13 bits the
// magnitude; callers keep the magnitude below 8192.
uint16_t MakeWord(uint16_t sign, uint32_t exponent, uint32_t magnitude) {
  return static_cast<uint16_t>(sign | (exponent << 13) | magnitude);
}

// High byte first, the FP2 byte order.
void PutWord(uint8_t* destination, uint16_t word) {
  destination[0] = static_cast<uint8_t>(word >> 8);
  destination[1] = static_cast<uint8_t>(word & 0xFF);
}

}  // namespace

float FP2ToFloat(const uint8_t* bytes) {
  // The word is assembled high byte first, and the three special words are tested before any
  // decoding.
  uint16_t word = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  if (word == kFp2PlusInf) return BitsToFloat(0x7F800000u);
  if (word == kFp2NaN) return BitsToFloat(kNanBits);
  if (word == kFp2MinusInf) return BitsToFloat(0xFF800000u);
  float value = static_cast<float>(word & 0x1FFF);
  // Bits 5 and 6 of the first byte are the word's bits 13 and 14: bytes 0x61 0xF4 give magnitude
  // 500 with three places, so 0.5.
  switch ((bytes[0] >> 5) & 3) {
    case 1: value = value * 0.1f; break;
    case 2: value = value * 0.01f; break;
    case 3: value = value * 0.001f; break;
    default: break;
  }
  return (word & kSignBit) != 0 ? -value : value;
}

uint16_t FloatToFP2Word(float value) {
  uint32_t bits = FloatBits(value);
  if (IsNanOrInf(bits)) {
    if (IsNan(bits)) return kFp2NaN;
    return (bits & 0x80000000u) != 0 ? kFp2MinusInf : kFp2PlusInf;
  }
  uint16_t sign = 0;
  float a = value;
  if (value < 0.0f) {
    sign = kSignBit;
    a = -value;
  }
  // Each range's bound keeps the product + 0.5 within 8000.5, so the truncation always fits.
  if (a < 8.0f) {
    // 2.5, for example, becomes 2500 with three places.
    auto m = static_cast<uint32_t>(a * 1000.0f + 0.5f);
    // A value that rounds to zero loses its sign.
    if (m == 0) return kFp2Zero;
    return MakeWord(sign, 3, m);
  }
  if (a < 80.0f) return MakeWord(sign, 2, static_cast<uint32_t>(a * 100.0f + 0.5f));
  if (a < 800.0f) return MakeWord(sign, 1, static_cast<uint32_t>(a * 10.0f + 0.5f));
  // From 7999 up, the largest magnitude is stored instead of a wrapped value.
  if (a < 7999.0f) return MakeWord(sign, 0, static_cast<uint32_t>(a + 0.5f));
  return MakeWord(sign, 0, kFp2MaxMagnitude);
}

uint16_t LongToFP2Word(int32_t value) {
  // INT32_MIN is handled first because negating it would overflow.
  if (value == INT32_MIN) return MakeWord(kSignBit, 0, kFp2MaxMagnitude);
  uint16_t sign = 0;
  uint32_t a = static_cast<uint32_t>(value);
  if (value < 0) {
    sign = kSignBit;
    a = static_cast<uint32_t>(-value);
  }
  // Integers keep as many places as fit: 5 becomes 5000 with three places, 500 becomes 5000 with
  // one.
  if (a < 8) return a == 0 ? kFp2Zero : MakeWord(sign, 3, a * 1000);
  if (a < 80) return MakeWord(sign, 2, a * 100);
  if (a < 800) return MakeWord(sign, 1, a * 10);
  if (a < 7999) return MakeWord(sign, 0, a);
  return MakeWord(sign, 0, kFp2MaxMagnitude);
}

void FloatsToFP2(const float* source, uint8_t* destination, int32_t byteCount) {
  // byteCount counts destination bytes, two per value, so an odd count leaves the last byte
  // untouched.
  for (int32_t i = 0; i < byteCount / 2; ++i) {
    float v;
    std::memcpy(&v, source + i, sizeof v);
    PutWord(destination + 2 * i, FloatToFP2Word(v));
  }
}

void LongsToFP2(const int32_t* source, uint8_t* destination, int32_t byteCount) {
  for (int32_t i = 0; i < byteCount / 2; ++i) {
    int32_t v;
    std::memcpy(&v, source + i, sizeof v);
    PutWord(destination + 2 * i, LongToFP2Word(v));
  }
}
