// The interval timer: channels from the function digits, the configuration block, the word stream of a
// read pass and how the area spreads over the destination rows.
#include "measure/qrb_timer.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "base/numeric.h"
#include "measure_fixture.h"

namespace {

using QrbTimerTest = MeasureTest;

TEST(QrbTimerChannelsTest, DigitsAndOptions) {
  EXPECT_EQ(QrbTimerChannels(0, 1111, 0), 4u);
  EXPECT_EQ(QrbTimerChannels(6600, 0, 0), 0x80000002u);  // only function 6: 16-bit values
  EXPECT_EQ(QrbTimerChannels(16, 0, 0), 2u);             // a 1 among them: 32-bit values
  EXPECT_EQ(QrbTimerChannels(0, 0, 0), 0x80000000u);     // nothing to read
  EXPECT_EQ(QrbTimerChannels(0, 11111111, -9999), 1u);   // the command-1 readout
  EXPECT_TRUE(QrbTimerCaptureMode(0x8005));              // the seventh parameter -5
  EXPECT_FALSE(QrbTimerCaptureMode(kTimerReadoutOption));
  EXPECT_FALSE(QrbTimerCaptureMode(32768));
  EXPECT_FALSE(QrbTimerCaptureMode(250));
}

TEST(QrbTimerBusFloatTest, SixteenBitCounts) {
  EXPECT_EQ(QrbTimerCountAsBusFloat(1), 0x41800800u);
  EXPECT_EQ(QrbTimerCountAsBusFloat(0), 0u);
}

TEST(QrbTimerConfigTest, BlockIsMostSignificantByteFirst) {
  QrbTimerRecord r{};
  r.configWord = 0x00010002;
  r.functionWord = 1111;  // 0 << 16 | 1111
  r.option = 0x8005;
  r.multiplierBits = FloatToQrbFloat(std::bit_cast<uint32_t>(1.0f));  // 0x41800000
  r.offsetBits = 0;
  uint8_t block[18];
  QrbTimerConfigBlock(&r, block);
  const uint8_t expected[18] = {0, 1, 0, 2, 0, 0, 0x04, 0x57, 0x80, 0x05, 0x41, 0x80, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(block[i], expected[i]) << i;
}

TEST_F(QrbTimerTest, ReadPassWordStream) {
  auto* area = static_cast<uint32_t*>(MemAlloc(64));
  LoggerAddr areaEnd = AddrOf(area) + 64;
  QrbTimerRecord r{};
  r.valuesPerRow = 1;
  auto run = [&](uint32_t channels, std::vector<int32_t> words) {
    r.channels = channels;
    gQrbWritePointer = AddrOf(area);
    LoggerAddr rowLimit = AddrOf(area) + 16;
    size_t next = 0;
    return QrbTimerReadPass(&r, areaEnd, &rowLimit, [&]() { return next < words.size() ? words[next++] : -1; });
  };
  // 32-bit values: the bus float 0x41800000 is 1.0; "no value" takes its second word along.
  EXPECT_FALSE(run(2, {0x4180, 0x0000, 0xFFFF, 0x1234}));
  EXPECT_EQ(area[0], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(area[1], kTimerNoValue);
  EXPECT_EQ(gQrbWritePointer, AddrOf(area) + 8);
  // 16-bit values: a count of 1 and a missing value, which reads as 0.
  EXPECT_FALSE(run(0x80000002u, {1, 0xFFFF}));
  EXPECT_EQ(area[0], QrbFloatToFloat(0x41800800u));
  EXPECT_EQ(area[1], 0u);
  // The end-of-block marker ends the pass; a ready time-out leaves NaN for the values still expected.
  EXPECT_TRUE(run(3, {0xFFFD}));
  EXPECT_FALSE(run(2, {}));
  EXPECT_EQ(area[0], kQrbFloatNaN);
  EXPECT_EQ(area[1], kQrbFloatNaN);
}

TEST_F(QrbTimerTest, AreaSpreadsOverRows) {
  QrbTimerRecord r{};
  r.rows = 2;
  r.valuesPerRow = 3;
  r.areaUnits = 16;
  auto* area = static_cast<uint32_t*>(MemAlloc(32));
  const uint32_t words[7] = {11, kTimerEndOfChannel, 21, 22, kTimerNoValue, 23, kTimerEndOfArea};
  std::copy(words, words + 7, area);
  auto* out = static_cast<uint32_t*>(MemAlloc(6 * 4));
  ConvertQrbTimerArea(&r, AddrOf(area), AddrOf(out));
  // Row 0 ends early and is filled with NaN; in row 1 the missing value keeps its place.
  const uint32_t expected[6] = {11, kQrbFloatNaN, kQrbFloatNaN, 21, 22, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
