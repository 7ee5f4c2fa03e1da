// The satellite encoders: pseudo-binary characters, FP2 text, the integer and decimal renderers, the
// fixed-width texts, odd parity, status texts, the time-of-day parser and the bit packer.
#include "comms/satellite_encodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "values/data_types.h"
#include "values/variables.h"

namespace {

// One FLOAT field value rendered with an output end (no translation).
std::string Render(uint32_t mode, float value, char separator = 0) {
  FieldRecord f{};
  f.count = 1;
  f.d1 = f.d2 = f.d3 = 1;
  f.type = kTypeFloat;
  uint8_t source[4];
  memcpy(source, &value, 4);
  char out[64] = {};
  char* end = FormatTransmitRecord(mode, &f, source, out, out + sizeof out, separator);
  return std::string(out, end);
}

TEST(SatelliteEncodings, OddParity) {
  EXPECT_EQ(OddParityTable[0x00], 0x80);
  EXPECT_EQ(OddParityTable[0x01], 0x01);
  EXPECT_EQ(OddParityTable[0x03], 0x83);
  EXPECT_EQ(OddParityTable[0x39], 0xB9);
  EXPECT_EQ(OddParityTable[0x7F], 0x7F);
}

TEST(SatelliteEncodings, PseudoBinaryForms) {
  // FP2 word 0 in three characters; 63 in a six-bit group goes as "?".
  FieldRecord f{};
  f.count = 2;
  f.type = kTypeFp2;
  uint8_t fp2[4] = {0, 0, 0x00, 0x3F};
  char out[16] = {};
  char* end = FormatTransmitRecord(kEncodeFp2Binary, &f, fp2, out, out + sizeof out, 0);
  EXPECT_EQ(std::string(out, end), "@@@@@?");
  EXPECT_EQ(Render(kEncodeInteger18, 63.9f), "@@?");
  EXPECT_EQ(Render(kEncodeInteger18, -1.0f), "???");
  EXPECT_EQ(Render(kEncodeInteger18, NAN), "`@@");
  // Kind 4, two characters, no decimals: clamped to 12 bits, NaN is the marker.
  EXPECT_EQ(Render(0x24, 2047.6f), "_?");
  EXPECT_EQ(Render(0x24, -2048.4f), "`@");
  EXPECT_EQ(Render(0x24, 5.5f), "@F");
  EXPECT_EQ(Render(0x24, -5.5f), "?z");
  EXPECT_EQ(Render(0x24, INFINITY), "`@");
  // One decimal place: 1.25 x 10 rounds half away to 13; five characters are clamped to four.
  EXPECT_EQ(Render(0x124, 1.25f), "@M");
  EXPECT_EQ(Render(0x54, 1.0f), "@@@A");
}

TEST(SatelliteEncodings, TranslationWithoutAnOutputEnd) {
  FieldRecord f{};
  f.count = 1;
  f.type = kTypeFloat;
  float one = 1.0f;
  uint8_t source[4];
  memcpy(source, &one, 4);
  char out[8] = {};
  char* end = FormatTransmitRecord(kEncodeInteger18, &f, source, out, nullptr, 0);
  ASSERT_EQ(end - out, 3);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x40);
  EXPECT_EQ(static_cast<uint8_t>(out[2]), 0xC1);
}

TEST(SatelliteEncodings, Fp2Text) {
  char text[12];
  FormatFp2Ascii((3 << 13) | 1234, text, true);
  EXPECT_STREQ(text, "+1.234,");
  FormatFp2Ascii(12, text, true);
  EXPECT_STREQ(text, "+0012.,");
  FormatFp2Ascii(0x8000 | (1 << 13) | 5, text, false);
  EXPECT_STREQ(text, "-000.5");
}

TEST(SatelliteEncodings, DecimalText) {
  uint32_t w4d2 = 3 | 4 << 4 | 2 << 8;
  EXPECT_EQ(Render(w4d2, 12.345f), "12.3");
  EXPECT_EQ(Render(w4d2, 1234.4f), "1234");
  EXPECT_EQ(Render(w4d2, 123456.0f), "9999");
  EXPECT_EQ(Render(w4d2, 123456.0f, ','), "9999,");
  EXPECT_EQ(Render(w4d2, NAN, ' '), "//// ");
  // Rounding to no decimals gives five digits: the value does not fit.
  EXPECT_EQ(Render(w4d2, 9999.7f), "9999");
  // Huge values and a huge decimals word stay within the buffer.
  EXPECT_EQ(Render(3 | 13 << 4 | 0xFFFF00u, 1e30f), "9999999999999");
  EXPECT_EQ(Render(3 | 15 << 4 | 1 << 8, -2.5f), "         -2.5");
}

TEST(SatelliteEncodings, FixedWidth) {
  struct Case {
    uint32_t mode;
    float value;
    const char* text;
  } cases[] = {
      {5, 12.34f, "12.34"}, {5, 100.0f, "99.99"}, {5, -10.0f, "-9.99"}, {5, -9.5f, "-9.50"},
      {4, 12.5f, "012.5"},  {4, -99.5f, "-99.5"}, {6, 3.14159f, "3.141"}, {7, 42.0f, "042"},
      {8, 123.0f, "00123"}, {8, 1e6f, "99999"},   {8, NAN, "99999"},
  };
  for (const Case& c : cases) {
    char text[16];
    FormatFixedWidth(c.value, text, c.mode, 0);
    EXPECT_STREQ(text, c.text) << c.mode << " " << c.value;
  }
  char text[16];
  FormatFixedWidth(1e38f, text, 5, ',');
  EXPECT_STREQ(text, "99.99,");
  EXPECT_EQ(Render(5, 12.34f, ' '), "12.34 ");
}

// A separator follows each value of the 18-bit form and each text of a STRING field (two texts of 4).
TEST(SatelliteEncodings, TextsAndEighteenBitValuesTakeTheSeparator) {
  EXPECT_EQ(Render(kEncodeInteger18, 63.9f, ' '), "@@? ");
  FieldRecord f{};
  f.type = kTypeString;
  f.count = 8;
  f.d1 = 2;
  f.d2 = 4;
  f.d3 = 1;
  const uint8_t texts[8] = {'a', 'b', 0, 0, 'c', 'd', 'e', 'f'};
  char out[16] = {};
  char* end = FormatTransmitRecord(kEncodeInteger18, &f, texts, out, out + sizeof out, ',');
  EXPECT_EQ(std::string(out, end), "ab,cdef,");
  end = FormatTransmitRecord(kEncodeInteger18, &f, texts, out, out + sizeof out, 0);
  EXPECT_EQ(std::string(out, end), "abcdef");
}

TEST(SatelliteEncodings, StatusTexts) {
  EXPECT_STREQ(TransmitterStatusTextOf(-1), "No Output");
  EXPECT_STREQ(TransmitterStatusTextOf(0), "Success");
  EXPECT_STREQ(TransmitterStatusTextOf(-2), "Write error");
  EXPECT_STREQ(TransmitterStatusTextOf(-13), "Channel error.");
  EXPECT_STREQ(TransmitterStatusTextOf(-21), "Platform ID error");
  EXPECT_STREQ(TransmitterStatusTextOf(22), "Datasize too large");
  // Outside the table: no output rather than a read past it.
  EXPECT_STREQ(TransmitterStatusTextOf(23), "No Output");
  EXPECT_STREQ(TransmitterStatusTextOf(INT32_MIN), "No Output");
  char small[6];
  TransmitterStatusText(-2, small, small + sizeof small);
  EXPECT_STREQ(small, "Write");
}

TEST(SatelliteEncodings, TimeOfDay) {
  uint8_t hms[3] = {};
  EXPECT_EQ(ParseTimeOfDay("24_0_0", hms, "%d_%d_%d"), 86400);
  EXPECT_EQ(hms[0], 24);
  EXPECT_EQ(ParseTimeOfDay("1_2_3", hms, "%d_%d_%d"), 3723);
  EXPECT_EQ(hms[2], 3);
  for (const char* bad : {"24_0_1", "1_60_0", "1_0_60", "25_0_0", "1_0", "", "-1_0_0"})
    EXPECT_EQ(ParseTimeOfDay(bad, hms, "%d_%d_%d"), -1) << bad;
}

TEST(SatelliteEncodings, PackBits) {
  uint32_t words[3] = {};
  uint32_t* cursor = words;
  int32_t used = 0;
  PackBits(&used, &cursor, 0xFF, 8);
  PackBits(&used, &cursor, 0x12345678, 32);
  EXPECT_EQ(words[0], 0xFF123456u);
  EXPECT_EQ(cursor, words + 1);
  EXPECT_EQ(words[1], 0x78u);
  EXPECT_EQ(used, 8);
  PackBits(&used, &cursor, 0xABCDEF, 24);
  EXPECT_EQ(words[1], 0x78ABCDEFu);
  EXPECT_EQ(used, 32);
  // A full word moves on; 32 bits at the start of a word are the word itself.
  PackBits(&used, &cursor, 0xDEADBEEF, 32);
  EXPECT_EQ(cursor, words + 2);
  EXPECT_EQ(words[2], 0xDEADBEEFu);
  uint8_t be[2] = {0x12, 0x34};
  const uint8_t* at = be;
  uint16_t v = 0;
  ReadBigEndianWord(&at, &v);
  EXPECT_EQ(v, 0x1234);
  EXPECT_EQ(at, be + 2);
}

}  // namespace
