/*
 * Exercises the bus module helpers: address checking, the module type table, bit-rate and rate
 * codes, big-endian command serialisation, the signature nullifier, receive ring registration, and
 * the time estimates returned by the analog and AC power checks. Each helper's messages go to the
 * fixture's buffer, which TakeMessages reads and clears, so every check compares both the result
 * and the text.
 */
#include "measure/bus_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/checksums.h"
#include "measure/xmd_rules.h"
#include "measure_fixture.h"

namespace {

using BusModulesTest = MeasureTest;

TEST_F(BusModulesTest, BusAddressesLoseTheirBusOffset) {
  struct Case {
    int32_t parameter, address;
    bool error;
  } cases[] = {{1120, 120, false}, {2120, 120, false}, {1001, 1, false}, {57, 57, false},
               {0, 1, true},       {121, 1, true},     {1000, 1, true},  {2000, 1, true}};
  for (const Case& c : cases) {
    // 1120 and 2120 drop their thousand and become 120; 57 is kept as it is. 0, 121, 1000 and 2000
    // give the message and return 1.
    EXPECT_EQ(CheckBusAddress(c.parameter), c.address) << c.parameter;
    EXPECT_EQ(TakeMessages(), c.error ? "KXB Address must be 1..120.\r\n" : "") << c.parameter;
  }
}

TEST_F(BusModulesTest, TypeNamesRatesAndCompatibility) {
  EXPECT_STREQ(ModuleTypeName(224), "TEMP50");
  EXPECT_EQ(ModuleTypeName(5), nullptr);
  EXPECT_EQ(ModuleTypeName(-1), nullptr);
  // The messages show an unknown type as "(null)", the module image's line as "NULL".
  EXPECT_STREQ(ModuleNameText(224), "TEMP50");
  EXPECT_STREQ(ModuleNameText(5), "(null)");
  EXPECT_STREQ(ModuleTypeNameOr(5, "NULL"), "NULL");
  EXPECT_STREQ(ModuleTypeNameOr(222, "NULL"), "VOLT42");
  EXPECT_EQ(ModuleTypeByName("VOLT42"), 222);
  EXPECT_EQ(ModuleTypeByName("volt42"), -1);
  // 221 and 223 are compatible either way round; 220 and 221 are not; a type is compatible with
  // itself.
  EXPECT_TRUE(ModuleTypesCompatible(221, 223));
  EXPECT_TRUE(ModuleTypesCompatible(223, 221));
  EXPECT_FALSE(ModuleTypesCompatible(220, 221));
  EXPECT_TRUE(ModuleTypesCompatible(224, 224));
  EXPECT_EQ(KxbBitRateCode(1000), 1);
  EXPECT_EQ(KxbBitRateCode(250), 3);
  EXPECT_EQ(KxbBitRateCode(50), 5);
  // 300 has no code.
  EXPECT_EQ(KxbBitRateCode(300), -1);
}

TEST_F(BusModulesTest, CommandsSerialiseBigEndian) {
  BusCommandRecord* c = NewBusCommand(4, 3);
  uint32_t* p = BusCommandPayload(c);
  p[0] = 1;
  p[1] = 2;
  p[2] = 3;
  // 4 header bytes plus 3 payload words of 4 bytes: 16.
  EXPECT_EQ(c->serialLength, 16u);
  uint8_t out[16] = {};
  CopyBusCommand(out, c, 16);
  // The command 4 and the count 3 each take two bytes, then each payload word follows most
  // significant byte first.
  const uint8_t expected[16] = {0, 4, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  EXPECT_EQ(std::memcmp(out, expected, 16), 0);
}

TEST_F(BusModulesTest, NullifierMakesTheSignatureZero) {
  EXPECT_EQ(SignatureNullifier(0), 0);
  const uint8_t texts[][6] = {{1, 2, 3, 4, 5, 6}, {0xFF, 0x80, 0x7F, 0, 0xC3, 0x11}, {0, 0, 0, 0, 0, 0}};
  for (const auto& t : texts) {
    uint8_t bytes[8];
    std::memcpy(bytes, t, 6);
    // For any six bytes, appending the nullifier of their signature, high byte first, brings the
    // eight-byte signature to zero.
    uint16_t n = SignatureNullifier(CalcSignature(kSignatureSeed, bytes, bytes + 6));
    bytes[6] = static_cast<uint8_t>(n >> 8);
    bytes[7] = static_cast<uint8_t>(n);
    EXPECT_EQ(CalcSignature(kSignatureSeed, bytes, bytes + 8), 0);
  }
}

TEST_F(BusModulesTest, ReceiveRecordsAreReusedByIdAndGrowOnly) {
  auto* m = static_cast<BusModuleRecord*>(MemAlloc(sizeof(BusModuleRecord)));
  std::memset(m, 0, sizeof *m);
  m->addressWord = 9;
  AddBusModule(reinterpret_cast<uint32_t*>(m));
  BusReceiveRecord* a = AddBusReceiveRecord(9 << 4 | 6, 2, 8, 1, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->state, 255);
  // The ring size is the third argument times the fifth: 8 x 3 = 24.
  EXPECT_EQ(a->ringEnd - a->ringStart, 24u);
  EXPECT_EQ(AddBusReceiveRecord(9 << 4 | 6, 2, 16, 4, 3), a);
  // A larger request on the same id grows the existing ring to 16 x 3 = 48 and raises minBuffers
  // to 4.
  EXPECT_EQ(a->ringEnd - a->ringStart, 48u);
  EXPECT_EQ(a->minBuffers, 4u);
  LoggerAddr ring = a->ringStart;
  EXPECT_EQ(AddBusReceiveRecord(9 << 4 | 6, 2, 4, 1, 3), a);
  // A smaller request keeps the ring where it is.
  EXPECT_EQ(a->ringStart, ring);
  EXPECT_EQ(m->receiveCount, 1);
  // Address 3 has no registered module, so nothing is added.
  EXPECT_EQ(AddBusReceiveRecord(3 << 4 | 6, 2, 4, 1, 3), nullptr);
}

TEST_F(BusModulesTest, RateCodesByNotchBound) {
  // Exactly 3.75 gives 14 and 3.7 gives 15; 22500 gives 0 and 22499 gives 1; NaN gives 0.
  EXPECT_EQ(ModuleRateCode(3.75f), 14);
  EXPECT_EQ(ModuleRateCode(3.7f), 15);
  EXPECT_EQ(ModuleRateCode(0.0f), 15);
  EXPECT_EQ(ModuleRateCode(22500.0f), 0);
  EXPECT_EQ(ModuleRateCode(22499.0f), 1);
  EXPECT_EQ(ModuleRateCode(std::nanf("")), 0);
}

TEST_F(BusModulesTest, CalibrationTimeOfAnUnusedModule) {
  uint8_t use[kRateRangeUseBytes] = {};
  uint32_t reads[kModuleRates] = {};
  int32_t count = 0;
  float t = ModuleCalibrationTime(use, reads, &count);
  // With nothing in use, three calibration reads are counted, each adding the same two terms to
  // the fixed base.
  EXPECT_EQ(count, 3);
  EXPECT_FLOAT_EQ(t, 2403887.0f + 3 * (5278.0210f + 5.078125f));
}

TEST_F(BusModulesTest, AnalogCheckRepairsAndTimes) {
  // XMD_VoltSe, measure offset with AutoRange, 65537 reps on an XMD-AV5: repaired to a fixed range and
  // one repetition. m = 1e6/60 + 210 + 500 + 1.3020834; O = 32.8125 + m; V = m + 32.8125 + 5.078125.
  int32_t b[kAnalogCheckWords] = {65537, 810, 0, 1, 0, 0, 0, 0, 0, 1};
  float notch = 60.0f;
  std::memcpy(&b[kAcNotch], &notch, 4);
  uint8_t use[kRateRangeUseBytes] = {};
  uint32_t reads[kModuleRates] = {};
  float t = CheckAnalogMeasurement(220, 35, b, use, reads);
  EXPECT_EQ(TakeMessages(), "Cannot Autorange with MeasOffset.\r\nReps: 65537, out of range (1 - 65536)\r\n");
  EXPECT_EQ(b[kAcReps], 1);
  EXPECT_EQ(b[kAcRange], 0);
  // The float notch word is replaced by the integer 8.
  EXPECT_EQ(b[kAcNotch], 8);
  EXPECT_EQ(b[kAcFlags], 9);
  EXPECT_EQ(b[kAcSettling], 500);
  float m = 1000000.0f / 60.0f + 210.0f + 500.0f + 1.3020834f;
  float expected = std::ceil((32.8125f + m) + 0.0f + (0.0f + m + 32.8125f + 5.078125f));
  EXPECT_EQ(t, expected);
  EXPECT_EQ(use[8 * 3 + 0], 3);
  EXPECT_EQ(reads[8], 0u);
}

TEST_F(BusModulesTest, AcPowerAtSixtyHertz) {
  int32_t p[12] = {1, 60, 1, 0, 0, 1, 3, 0, 0, 1, 0, 0};
  float t = CheckXmdAcPower(220, p);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(p[10], 100);
  EXPECT_EQ(p[11] & 1, 1);
  float ts = 500.0f + 710.0f + 1.3020834f + 32.8125f + 99.0f * 1000000.0f / 2000.0f + 5.078125f;
  EXPECT_EQ(t, std::ceil(1.0f * (34000.0f + ts + 1.0f * (34000.0f + ts))));
  int32_t q[12] = {1, 45, 3, 0, 0, 3, 3, 0, 0, 1, 0, 0};
  // These parameters produce both messages; the 45 is replaced by 2 and q[10] becomes 1001 instead
  // of 100.
  CheckXmdAcPower(220, q);
  EXPECT_EQ(TakeMessages(),
            "Voltage and current channels overlap!\r\nLine frequency must be 2-20, 50, or 60.\r\n");
  EXPECT_EQ(q[1], 2);
  EXPECT_EQ(q[10], 1001);
}

}  // namespace
