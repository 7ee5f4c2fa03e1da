/*
 * Computes CRC-32 over a byte run, optionally folding ASCII a-z to A-Z first, and the logger's
 * 16-bit rolling signature. Crc32 and Crc32NoCase share one template that differs only in the
 * fold, and both use a 256-entry table built at compile time. CalcSignature feeds each byte from
 * `first` up to `end` through CalcSignatureByte, starting from a seed.
 */
#include "core/checksums.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

template <bool Fold>
uint32_t Crc32Impl(const void* data, int32_t length, uint32_t previous) {
  if (data == nullptr) return 0;
  if (length <= 0) return previous;
  auto* p = static_cast<const uint8_t*>(data);
  // Inverting on entry and exit lets a call carry on from an earlier result, and `previous` 0
  // starts from all ones.
  uint32_t r = ~previous;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = p[i];
    if (Fold && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    r = (r >> 8) ^ kCrc32Table[(r ^ b) & 0xFF];
  }
  return ~r;
}

}  // namespace

uint32_t Crc32(const void* data, int32_t length, uint32_t previous) {
  return Crc32Impl<false>(data, length, previous);
}

uint32_t Crc32NoCase(const void* data, int32_t length, uint32_t previous) {
  return Crc32Impl<true>(data, length, previous);
}

// The low byte moves up, and the new low byte is the old high byte plus the rotated low byte plus
// `byte`, modulo 256; for example 0x0102 with byte 0x10 gives 0x0215.
uint16_t CalcSignatureByte(uint16_t signature, uint8_t byte) {
  uint8_t h = static_cast<uint8_t>(signature >> 8);
  uint8_t l = static_cast<uint8_t>(signature);
  uint8_t rot = static_cast<uint8_t>((l << 1) | (l >> 7));
  uint8_t nl = static_cast<uint8_t>(h + rot + byte);
  return static_cast<uint16_t>((l << 8) | nl);
}

// An empty range, or `end` before `first`, returns `seed` unchanged.
uint16_t CalcSignature(uint16_t seed, const void* first, const void* end) {
  auto* p = static_cast<const uint8_t*>(first);
  auto* e = static_cast<const uint8_t*>(end);
  uint16_t s = seed;
  for (; p < e; ++p) s = CalcSignatureByte(s, *p);
  return s;
}
