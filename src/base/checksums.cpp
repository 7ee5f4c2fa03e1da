#include "base/checksums.h"

#include <array>
#include <bit>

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

uint16_t CalcSignatureByte(uint16_t signature, uint8_t byte) {
  uint8_t h = static_cast<uint8_t>(signature >> 8);
  uint8_t l = static_cast<uint8_t>(signature);
  uint8_t rot = static_cast<uint8_t>((l << 1) | (l >> 7));
  uint8_t nl = static_cast<uint8_t>(h + rot + byte);
  return static_cast<uint16_t>((l << 8) | nl);
}

uint16_t CalcSignature(uint16_t seed, const void* first, const void* end) {
  auto* p = static_cast<const uint8_t*>(first);
  auto* e = static_cast<const uint8_t*>(end);
  // CalcSignatureByte with the two halves in byte registers of their own, so that the rotation is one
  // instruction and the halves trade places without a move; four bytes a turn. Each step waits for the
  // one before, so the length of that chain is the whole cost: the signature covers the program text
  // and every compiled block.
  uint8_t h = static_cast<uint8_t>(seed >> 8);
  uint8_t l = static_cast<uint8_t>(seed);
  for (; e - p >= 4; p += 4) {
    h = static_cast<uint8_t>(static_cast<uint8_t>(h + p[0]) + std::rotl(l, 1));
    l = static_cast<uint8_t>(static_cast<uint8_t>(l + p[1]) + std::rotl(h, 1));
    h = static_cast<uint8_t>(static_cast<uint8_t>(h + p[2]) + std::rotl(l, 1));
    l = static_cast<uint8_t>(static_cast<uint8_t>(l + p[3]) + std::rotl(h, 1));
  }
  for (; p < e; ++p) {
    uint8_t next = static_cast<uint8_t>(static_cast<uint8_t>(h + *p) + std::rotl(l, 1));
    h = l;
    l = next;
  }
  return static_cast<uint16_t>((h << 8) | l);
}

namespace {

// The two 256-byte tables of the table-driven Modbus CRC, split from the reflected 0xA001 table:
// the byte that updates the first-sent register, and the byte that becomes the second register.
struct ModbusTables {
  std::array<uint8_t, 256> hi{};
  std::array<uint8_t, 256> lo{};
};

constexpr ModbusTables MakeModbusTables() {
  ModbusTables t;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xA001u ^ (c >> 1) : c >> 1;
    t.hi[i] = static_cast<uint8_t>(c);
    t.lo[i] = static_cast<uint8_t>(c >> 8);
  }
  return t;
}
constexpr ModbusTables kModbusTables = MakeModbusTables();
static_assert(kModbusTables.hi[1] == 0xC1 && kModbusTables.lo[1] == 0xC0);
static_assert(kModbusTables.hi[255] == 0x40 && kModbusTables.lo[255] == 0x40);

uint16_t ModbusRun(uint8_t hi, uint8_t lo, const void* first, const void* end) {
  auto* p = static_cast<const uint8_t*>(first);
  auto* e = static_cast<const uint8_t*>(end);
  for (; p < e; ++p) {
    uint8_t i = hi ^ *p;
    hi = lo ^ kModbusTables.hi[i];
    lo = kModbusTables.lo[i];
  }
  return static_cast<uint16_t>((hi << 8) | lo);
}

void StorePair(uint8_t out[2], uint16_t pair) {
  out[0] = static_cast<uint8_t>(pair >> 8);
  out[1] = static_cast<uint8_t>(pair);
}

uint16_t sRandomState = 0;

}  // namespace

uint16_t ModbusCrc16(uint16_t initial, const void* first, const void* end) {
  return ModbusRun(static_cast<uint8_t>(initial >> 8), static_cast<uint8_t>(initial), first, end);
}

void ModbusCrc16Init(uint8_t out[2], const void* first, const void* end) {
  StorePair(out, ModbusCrc16(0xFFFF, first, end));
}

void ModbusCrc16Zero(uint8_t out[2], const void* first, const void* end) {
  StorePair(out, ModbusCrc16(0, first, end));
}

void ModbusCrc16Step(uint8_t reg[2], uint8_t byte) {
  StorePair(reg, ModbusRun(reg[0], reg[1], &byte, &byte + 1));
}

int32_t RandomBelow(uint16_t n) {
  sRandomState = CalcSignatureByte(sRandomState, 0);
  uint32_t r = sRandomState & 0xFF;
  return static_cast<int32_t>((static_cast<uint32_t>(n) * r) >> 8);
}

void RandomSeed(uint16_t value) { sRandomState = value; }

uint16_t gLineSignature = kSignatureSeed;
uint8_t gLineSignatureOn = 0;
