// The satellite transmitter instructions: the random set-up and its checks, the frame limits, the status
// option table and the Argos command images.
#include "comms/satellite_transmitters.h"

#include <gtest/gtest.h>

#include "comms_fixture.h"
#include "statements/executors.h"

namespace {

using SatelliteTest = CommsTest;

// Channel 200 is rejected at 100 baud with -13, and the state of the shared gRandomConfig stays 0,
// not ready. The config still holds the interval "1_0_0" parsed as 3600 seconds, and a window of
// 60.
TEST_F(SatelliteTest, RandomSetupChecksTheChannelForItsRate) {
  auto* r = One<TelmarixRandomSetupRecord>("TelmarixRandomSetup(L,2,200,100,\"1_0_0\",1)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  SetLong("L", 99);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(LongOf("L"), -13);
  EXPECT_EQ(gRandomConfig.state, 0);
  EXPECT_EQ(gRandomConfig.intervalTime, 3600);
  EXPECT_EQ(gRandomConfig.messageWindow, 60);

  // With a FLOAT result the success code 0 is stored as 0.0. Channel 202 at 100 baud passes,
  // readies gRandomConfig and gives rate code 1.
  r = One<TelmarixRandomSetupRecord>("TelmarixRandomSetup(X,2,202,100,\"1_0_0\",1)");
  ASSERT_NE(r, nullptr);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(FloatOf("X"), 0.0f);
  EXPECT_EQ(gRandomConfig.state, kTransmitterReady);
  EXPECT_EQ(gRandomConfig.rateCode, 1);
  EXPECT_EQ(gRandomConfig.channel, 202);

  // An odd platform identifier is the first failure; a bad interval text the next.
  r = One<TelmarixRandomSetupRecord>("TelmarixRandomSetup(L,3,0,7,\"x\",9)");
  ASSERT_NE(r, nullptr);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(LongOf("L"), -21);
  // An interval past 24:00:00 fails the time-of-day parse and gives -18.
  r = One<TelmarixRandomSetupRecord>("TelmarixRandomSetup(L,2,202,100,\"24_0_1\",1)");
  ASSERT_NE(r, nullptr);
  RunExecutor(AddrOf(r));
  EXPECT_EQ(LongOf("L"), -18);
}

// Each case changes one field of a passing set-up, so each row exercises one check. Windows 4 and
// 121 fail, channel 0 fails, 566 is the last at 300 baud, 199 at 100 baud and 289 at 101 and 1201
// baud. Counts 0 and 4 fail, and 9600 baud fails. The rate code is read only on success.
TEST(SatelliteChecks, ValidateRandomSetupInOrder) {
  struct Case {
    int32_t platform, window, baud, channel, count, code, rate;
  } cases[] = {
      {2, 60, 300, 566, 3, 0, 2},  {2, 4, 300, 10, 1, -12, 0},   {2, 121, 300, 10, 1, -12, 0},
      {2, 60, 300, 0, 1, -13, 0},  {2, 60, 300, 567, 1, -13, 0}, {2, 60, 300, 10, 0, -15, 0},
      {2, 60, 300, 10, 4, -15, 0}, {2, 60, 100, 199, 1, 0, 0},   {2, 60, 100, 201, 1, -13, 0},
      {2, 60, 101, 289, 1, 0, 6},  {2, 60, 101, 290, 1, -13, 0}, {2, 60, 1200, 500, 1, 0, 4},
      {2, 60, 1201, 289, 1, 0, 8}, {2, 60, 1201, 290, 1, -13, 0}, {2, 60, 9600, 10, 1, -14, 0},
  };
  for (const Case& c : cases) {
    TransmitterConfig b{};
    b.platformId = c.platform;
    b.messageWindow = c.window;
    b.baudRate = c.baud;
    b.channel = static_cast<int16_t>(c.channel);
    b.randomCount = c.count;
    EXPECT_EQ(ValidateRandomSetup(&b), c.code) << c.baud << " " << c.channel;
    if (c.code == 0) {
      EXPECT_EQ(b.rateCode, c.rate) << c.baud;
    }
  }
  // With every other field zero, the interval and offset give -19 rather than the window's -12, so
  // that check runs before the others.
  TransmitterConfig b{};
  b.platformId = 2;
  b.intervalTime = 0;
  b.offset = -1;
  EXPECT_EQ(ValidateRandomSetup(&b), -19);
}

// A configuration of its own is sized from its window: 60 s × 1200 baud / 2 = 36000, less 523,
// over 4, and 300 baud gives 9000 less 212. gRandomConfig gets fixed limits of 172 and 79 by baud,
// and its baudRate stays changed after this test.
TEST(SatelliteChecks, FrameLimits) {
  TransmitterConfig self{};
  self.messageWindow = 60;
  self.baudRate = 1200;
  EXPECT_EQ(TransmitFrameLimit(&self), (36000 - 523) / 4);
  self.baudRate = 300;
  EXPECT_EQ(TransmitFrameLimit(&self), (9000 - 212) / 4);
  gRandomConfig.baudRate = 1200;
  EXPECT_EQ(TransmitFrameLimit(&gRandomConfig), 172);
  gRandomConfig.baudRate = 100;
  EXPECT_EQ(TransmitFrameLimit(&gRandomConfig), 79);
}

// Option 3 allocates a status buffer for one value, with a reply time of 80; option 7 needs no
// buffer.
TEST_F(SatelliteTest, StatusOptionsSizeTheirBuffers) {
  auto* r = One<GoesStatusRecord>("GOESStatus(X,3)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 1);
  EXPECT_EQ(r->bufferSize, 1);
  EXPECT_EQ(r->replyTime, 80);
  EXPECT_EQ(r->result.value, AddressOf("X"));
  EXPECT_NE(r->statusBuffer, 0u);
  r = One<GoesStatusRecord>("GOESStatus(X,7)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 0);
  EXPECT_EQ(r->statusBuffer, 0u);
  EXPECT_EQ(Messages(), "");
  // Past the table: reported, and read as the option without a buffer.
  r = One<GoesStatusRecord>("GOESStatus(X,8)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->option, 7);
  EXPECT_EQ(r->statusBuffer, 0u);
  EXPECT_EQ(Messages(), "line 1: Illegal parameter 8, range is 0..7\r\n");
  // The executor of the out-of-range statement returns its next record.
  EXPECT_EQ(RunExecutor(AddrOf(r)), r->next);
}

// The setup image is command byte 1, then the second argument as one byte. 258, -1 and 401678000
// (0x17F11EB0) follow, each as four big-endian bytes.
TEST_F(SatelliteTest, ArgosCommandImages) {
  auto* r = One<ArgosCommandRecord>("ArgosSetup(L,3,258,-1,401678000)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  const uint8_t setup[14] = {1, 3, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0xF1, 0x1E, 0xB0};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(r->image[i], setup[i]) << i;
  // ArgosDataRepeat stores command 4, a fixed byte 1, -1 as the single byte 0xFF, and 7, and keeps
  // the address of array R.
  r = One<ArgosCommandRecord>("ArgosDataRepeat(L,-1,7,R())");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->image[0], 4);
  EXPECT_EQ(r->image[1], 1);
  EXPECT_EQ(r->image[2], 0xFF);
  EXPECT_EQ(r->image[3], 7);
  EXPECT_EQ(r->array.value, AddressOf("R"));
  // ArgosTransmit stores command 3 and its argument 5.
  r = One<ArgosCommandRecord>("ArgosTransmit(L,5)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->image[0], 3);
  EXPECT_EQ(r->image[1], 5);
  EXPECT_EQ(Messages(), "");
}

}  // namespace
