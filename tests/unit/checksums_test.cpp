#include "base/checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint32_t Crc(const std::string& s, bool fold = false) {
  auto len = static_cast<int32_t>(s.size());
  return fold ? Crc32NoCase(s.data(), len, 0) : Crc32(s.data(), len, 0);
}

TEST(ChecksumsTest, SignatureStepAndChaining) {
  // H=5A, L=3C: L' = 5A + rotl(3C)=78 + 00 = D2, H' = 3C.
  EXPECT_EQ(CalcSignatureByte(kSignatureSeed, 0), 0x3CD2);
  // The rotation carries bit 7 round to bit 0 and the sum wraps: H=FF, L=81 -> rotl 03, FF+03+01 = 03.
  EXPECT_EQ(CalcSignatureByte(0xFF81, 1), 0x8103);
  const char text[] = "Public Temp, Batt\r\nBeginProg\r\n  Scan(1,Sec,0,0)\r\n";
  const char* end = text + std::strlen(text);
  EXPECT_EQ(CalcSignature(kSignatureSeed, text, text), kSignatureSeed);
  uint16_t whole = CalcSignature(kSignatureSeed, text, end);
  for (const char* cut = text; cut <= end; ++cut) {
    EXPECT_EQ(CalcSignature(CalcSignature(kSignatureSeed, text, cut), cut, end), whole);
  }
  // A range signs as its bytes one step at a time, for odd and even lengths and bytes with bit 7 set.
  const uint8_t bytes[] = {0xFF, 0x80, 0x01, 0x7F, 0xFE, 0x00, 0xC3, 0x3C, 0x81};
  for (size_t n = 0; n <= sizeof bytes; ++n) {
    uint16_t stepped = 0xFF81;
    for (size_t i = 0; i < n; ++i) stepped = CalcSignatureByte(stepped, bytes[i]);
    EXPECT_EQ(CalcSignature(0xFF81, bytes, bytes + n), stepped) << n;
  }
}

TEST(ChecksumsTest, Crc32KnownValuesAndEdges) {
  EXPECT_EQ(Crc(""), 0u);
  EXPECT_EQ(Crc("abc"), 0x352441C2u);
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 5, 0x1234), 0u);
  EXPECT_EQ(Crc32("abc", 0, 0x1234), 0x1234u);
  EXPECT_EQ(Crc32("abc", -1, 0x1234), 0x1234u);
  // Continuing from a previous value equals one pass over the whole text.
  EXPECT_EQ(Crc32("bc", 2, Crc32("a", 1, 0)), 0x352441C2u);
}

TEST(ChecksumsTest, Crc32NoCaseFoldsAsciiLettersOnly) {
  uint32_t upper = Crc("PUBLIC");
  for (const char* s : {"PUBLIC", "public", "Public", "pUbLiC", "PUBLIc"}) {
    EXPECT_EQ(Crc(s, true), upper) << s;
  }
  EXPECT_NE(Crc("public"), upper);
  EXPECT_EQ(Crc("abc", true), Crc("ABC"));
  // Bytes outside a-z are hashed as they are.
  EXPECT_EQ(Crc("\xE4_1", true), Crc("\xE4_1"));
}

TEST(ChecksumsTest, ModbusCrc16) {
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  EXPECT_EQ(ModbusCrc16(0xFFFF, frame, frame + 6), 0xC5CD);
  EXPECT_EQ(ModbusCrc16(0x1234, frame, frame), 0x1234);
  // CRC-16/MODBUS check value of "123456789" is 0x4B37; the pair holds it byte-swapped.
  const char* digits = "123456789";
  EXPECT_EQ(ModbusCrc16(0xFFFF, digits, digits + 9), 0x374B);
  uint8_t out[2];
  ModbusCrc16Init(out, frame, frame + 6);
  EXPECT_EQ(out[0], 0xC5);
  EXPECT_EQ(out[1], 0xCD);
  ModbusCrc16Zero(out, frame, frame + 6);
  EXPECT_EQ((out[0] << 8) | out[1], ModbusCrc16(0, frame, frame + 6));
  uint8_t reg[2] = {0xFF, 0xFF};
  for (uint8_t b : frame) ModbusCrc16Step(reg, b);
  EXPECT_EQ(reg[0], 0xC5);
  EXPECT_EQ(reg[1], 0xCD);
}

TEST(ChecksumsTest, RandomBelow) {
  RandomSeed(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomBelow(60), 0);
  // State 0102: R = 01 + rotl(02) = 05, state 0205; (256 * 5) >> 8 = 5.
  RandomSeed(0x0102);
  EXPECT_EQ(RandomBelow(256), 5);
  // Next: R = 02 + rotl(05) = 0C; (60 * 12) >> 8 = 2.
  EXPECT_EQ(RandomBelow(60), 2);
  for (int i = 0; i < 1000; ++i) {
    int32_t r = RandomBelow(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
  EXPECT_EQ(RandomBelow(0), 0);
  RandomSeed(0);
}

}  // namespace
