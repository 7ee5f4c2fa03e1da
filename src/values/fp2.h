// FP2: the logger's two-byte decimal float.
//
// A 16-bit word held most significant byte first: bit 15 the sign, bits 14-13 a decimal exponent e
// (the value is the magnitude divided by 10^e), bits 12-0 the magnitude 0..8191. Three words are
// reserved and tested before the general rule: +INF, -INF and NaN.
#pragma once

#include <cstdint>

constexpr uint16_t kFp2PlusInf = 0x1FFF;
constexpr uint16_t kFp2MinusInf = 0x9FFF;
constexpr uint16_t kFp2NaN = 0x9FFE;
// Zero, with exponent 3 and no sign.
constexpr uint16_t kFp2Zero = 0x6000;
// The largest magnitude an encoder gives outside rounding at the top of a range.
constexpr uint16_t kFp2MaxMagnitude = 7999;

// The two bytes at `bytes` (high byte first) as a FLOAT. The NaN word gives the NaN with all 32 bits set.
float FP2ToFloat(const uint8_t* bytes);

// Encodes count / 2 values, two bytes each, high byte first. Sources may sit at any 4-byte offset.
void FloatsToFP2(const float* source, uint8_t* destination, int32_t byteCount);
void LongsToFP2(const int32_t* source, uint8_t* destination, int32_t byteCount);

// One value each, as the 16-bit word.
uint16_t FloatToFP2Word(float value);
uint16_t LongToFP2Word(int32_t value);
