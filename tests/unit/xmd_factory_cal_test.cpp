// Factory calibration of the bus modules: the value counts and payload blocks of the three families, the
// frame the executor sends, and the executor's reply value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/numeric.h"
#include "measure/xmd_factory_cal.h"
#include "program_run_fixture.h"

namespace {

constexpr uint32_t kFloatValues = 0;
constexpr uint32_t kLongValues = 0x8000000;

std::vector<uint32_t> Floats(std::initializer_list<float> values) {
  std::vector<uint32_t> words;
  for (float v : values) words.push_back(FloatBits(v));
  words.resize(400, 0);
  return words;
}

// The block a payload routine wrote, as 32-bit words after the {type, count} head; empty when none.
struct Block {
  int type = -1, count = -1;
  std::vector<uint32_t> words;
};
template <typename Builder>
Block Build(Builder build, int32_t type, int32_t count, uint32_t valuesType, const std::vector<uint32_t>& values) {
  std::vector<uint8_t> out(4 + 4 * 400, 0xEE);
  uint8_t* end = build(out.data(), type, count, valuesType, values.data());
  Block b;
  if (end == nullptr) return b;
  b.type = LoadAt<uint16_t>(out.data());
  b.count = LoadAt<uint16_t>(out.data() + 2);
  for (uint8_t* p = out.data() + 4; p < end; p += 4) b.words.push_back(LoadAt<uint32_t>(p));
  return b;
}

TEST(FactCalTest, ValueCountsOfTheFamilies) {
  uint8_t status = 0;
  EXPECT_EQ(FactCalValueCount(12, &status, Floats({1, 2, 1}).data(), kFloatValues), 43);  // 3 + 8 x P(2, 1)
  EXPECT_EQ(status, 2);
  EXPECT_EQ(FactCalValueCount(12, &status, Floats({1, 1, 2}).data(), kFloatValues), 43);  // larger first
  EXPECT_EQ(FactCalValueCount(12, &status, Floats({0, 2, 1}).data(), kFloatValues), 313);
  EXPECT_EQ(FactCalValueCount(0, &status, Floats({}).data(), kFloatValues), 6);
  EXPECT_EQ(FactCalValueCount(255, &status, Floats({}).data(), kFloatValues), 0);
  EXPECT_EQ(FactCalValueCount(10, &status, Floats({}).data(), kFloatValues), 1);
  const std::vector<uint32_t> longs = {1, 2, 1};
  EXPECT_EQ(FactCalValueCount(12, &status, longs.data(), kLongValues), 43);
  // TEMP50: 94 + (0 + 1) x 30 + P(3, 3) = 134; mode 2: 4 + 2 x 30 + P(0, 0) = 65; mode 0: 220.
  EXPECT_EQ(Temp50FactCalValueCount(12, &status, Floats({1, 0, 3, 3}).data(), kFloatValues), 134);
  EXPECT_EQ(Temp50FactCalValueCount(11, &status, Floats({2, 1, 0, 0}).data(), kFloatValues), 65);
  EXPECT_EQ(Temp50FactCalValueCount(11, &status, Floats({0, 1, 0, 0}).data(), kFloatValues), 220);
  EXPECT_EQ(Temp50FactCalValueCount(0, &status, Floats({}).data(), kFloatValues), 30);
  EXPECT_EQ(SpectrumFactCalValueCount(13, &status), 181);
  EXPECT_EQ(SpectrumFactCalValueCount(15, &status), 136);
  EXPECT_EQ(SpectrumFactCalValueCount(10, &status), 8);
  EXPECT_EQ(SpectrumFactCalValueCount(0, &status), 1);
  EXPECT_EQ(SpectrumFactCalValueCount(911, &status), 0);
}

TEST(FactCalTest, PayloadBlocks) {
  // Spectrum type 1 with the FLOAT 2.7: the value truncated.
  Block b = Build(BuildSpectrumFactCalPayload, 1, 1, kFloatValues, Floats({2.7f}));
  EXPECT_EQ(b.type, 1);
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.words, (std::vector<uint32_t>{2}));
  // A LONG value stays as it is.
  b = Build(BuildFactCalPayload, 9, 1, kLongValues, {123456789});
  EXPECT_EQ(b.words, (std::vector<uint32_t>{123456789}));
  // General type 0: three pairs, the first of each truncated.
  b = Build(BuildFactCalPayload, 0, 6, kFloatValues, Floats({1.9f, 2.5f, -3.7f, 4, 5.2f, 6}));
  EXPECT_EQ(b.words, (std::vector<uint32_t>{1, FloatBits(2.5f), static_cast<uint32_t>(-3), FloatBits(4.0f), 5,
                                            FloatBits(6.0f)}));
  // Plain values only.
  EXPECT_EQ(Build(BuildFactCalPayload, 0, 6, kLongValues, Floats({1, 2, 3, 4, 5, 6})).type, -1);
  EXPECT_EQ(Build(BuildFactCalPayload, 8, 1, 0x4000000, Floats({1})).type, -1);
  // Types a family does not carry.
  EXPECT_EQ(Build(BuildTemp50FactCalPayload, 6, 1, kFloatValues, Floats({1})).type, -1);
  EXPECT_EQ(Build(BuildFactCalPayload, 10, 1, kFloatValues, Floats({1})).type, -1);
  // The erase needs the value 9999.
  b = Build(BuildFactCalPayload, 255, 0, kFloatValues, Floats({9999}));
  EXPECT_EQ(b.type, 255);
  EXPECT_EQ(b.count, 0);
  EXPECT_TRUE(b.words.empty());
  EXPECT_EQ(Build(BuildTemp50FactCalPayload, 255, 0, kLongValues, {9999}).type, 255);
  EXPECT_EQ(Build(BuildSpectrumFactCalPayload, 255, 0, kFloatValues, Floats({9998})).type, -1);
  EXPECT_EQ(Build(BuildSpectrumFactCalPayload, 911, 0, kFloatValues, Floats({})).type, 911);
  // Spectrum type 15: the word 4, then 135 values.
  std::vector<uint32_t> many = Floats({});
  for (int i = 0; i < 200; ++i) many[i] = FloatBits(static_cast<float>(i));
  b = Build(BuildSpectrumFactCalPayload, 15, 136, kFloatValues, many);
  ASSERT_EQ(b.words.size(), 136u);
  EXPECT_EQ(b.words[0], 4u);
  EXPECT_EQ(b.words[1], FloatBits(0.0f));
  EXPECT_EQ(b.words[135], FloatBits(134.0f));
  // General type 12 carries as many values as its formula gives.
  b = Build(BuildFactCalPayload, 12, 43, kFloatValues, many);
  EXPECT_EQ(b.type, -1);  // mode 0 asks for 313
  many[0] = FloatBits(1.0f), many[1] = FloatBits(2.0f), many[2] = FloatBits(1.0f);
  EXPECT_EQ(Build(BuildFactCalPayload, 12, 43, kFloatValues, many).words.size(), 43u);
}

TEST(FactCalTest, FrameLayoutAndSignature) {
  uint8_t selector = 0;
  const std::vector<uint32_t> seven(400, 7);
  // 18 + 4 x 1 bytes, rounded up to 24: the headers and the closing pair most significant byte first,
  // the guard and the value in host order, two zero bytes, then the nullifier of the signature over the
  // first 22 bytes (worked out by hand: CC 9E).
  std::vector<uint8_t> frame = BuildFactCalFrame(220, 1, kLongValues, seven.data(), &selector);
  const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x01, 0x42, 0x4c, 0x43, 0x46, 0x00, 0x01, 0x00, 0x01,
                                         0x07, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xcc, 0x9e};
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(selector, 2);
  EXPECT_EQ(CalcSignature(kSignatureSeed, frame.data(), frame.data() + frame.size()), 0);
  // An erase block of no values: 18 bytes, rounded up to 24.
  frame = BuildFactCalFrame(261, 255, kLongValues, std::vector<uint32_t>(400, 9999).data(), &selector);
  ASSERT_EQ(frame.size(), 24u);
  EXPECT_EQ(frame[8], 0x00);
  EXPECT_EQ(frame[9], 0xFF);
  EXPECT_EQ(CalcSignature(kSignatureSeed, frame.data(), frame.data() + frame.size()), 0);
  // No family, or a block the rules refuse: nothing to send.
  EXPECT_TRUE(BuildFactCalFrame(200, 1, kLongValues, seven.data(), &selector).empty());
  EXPECT_TRUE(BuildFactCalFrame(224, 6, kFloatValues, seven.data(), &selector).empty());
}

class FactCalRunTest : public ProgramRunTest {};

// The logger's own calibration (FactCal) and a module's (XMD_FactCal) are guarded by the same two access
// codes of the logger: the write code for any mode, the erase code for mode 255.
TEST_F(FactCalRunTest, LoggerAndModuleCalibrationShareTheAccessCodes) {
  struct Case {
    const char* statement;
    const char* messages;
  } cases[] = {
      {"FactCal (T,1,T,2718281)", ""},
      {"XMD_FactCal (XMD_AV5,5,R,12,V(),2718281)", ""},
      {"FactCal (T,255,T,3141592)",
       "line 4: Warning: This program will erase factory stored Calibration values.\r\n"},
      {"XMD_FactCal (XMD_AV5,5,R,255,V(),3141592)",
       "line 4: Warning: This program will erase factory stored Calibration values from the module at KXB "
       "address 5\r\n"},
      {"FactCal (T,1,T,3141592)", "line 4: FactCal Incorrect Security Code\r\n"},
      {"FactCal (T,255,T,2718281)", "line 4: FactCal Incorrect Security Code\r\n"},
  };
  const std::string head = "Public T, R, V(3)\r\nBeginProg\r\n  Scan (1,Sec,3,0)\r\n    ";
  for (const Case& c : cases)
    EXPECT_EQ(Compile(head + c.statement + "\r\n  NextScan\r\nEndProg\r\n"), c.messages) << c.statement;
}

TEST_F(FactCalRunTest, ResultTellsASentBlockFromOneNeverBuilt) {
  EXPECT_EQ(Compile("Public R, V(3)\r\nBeginProg\r\n  Scan (1,Sec,3,0)\r\n"
                    "    XMD_FactCal (XMD_AV5,5,R,12,V(),2718281)\r\n  NextScan\r\nEndProg\r\n"),
            "");
  std::vector<LoggerAddr> found = Records(kExecutorXmdFactCal);
  ASSERT_EQ(found.size(), 1u);
  auto* r = HostPtr<XmdFactCalRecord>(found[0]);
  EXPECT_EQ(r->moduleType, 220);
  EXPECT_EQ(r->address, 5);
  EXPECT_EQ(r->calibrationType, 12);
  EXPECT_EQ(r->valuesType & 0x8000000u, 0u);
  Set<float>("R", {5.0f});
  // Mode 1 asks for 43 values; V holds 3: nothing is sent.
  Set<float>("V", {1.0f, 2.0f, 1.0f});
  RunAll(kExecutorXmdFactCal);
  EXPECT_EQ(LoadAt<uint32_t>(ValueOf("R")), 0xFFFFFFFFu);
  // A block that fits is handed to the bus, whose transfer answers 0 for a block taken: the result 0.
  Set<float>("R", {5.0f});
  Set<float>("V", {0.0f, 0.0f, 0.0f});
  r->calibrationType = 911;
  RunAll(kExecutorXmdFactCal);
  EXPECT_EQ(LoadAt<uint32_t>(ValueOf("R")), 0u);
}

}  // namespace
