#include "measure/qrb_devices.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include "core/diagnostics.h"
#include "core/executors.h"
#include "core/instruction_handlers.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

constexpr int kQrbDq6 = 234;
constexpr int kQrbWkp3 = 235;
constexpr int kQrbHb5n = 239;
constexpr int kQrbY62 = 242;

class QrbDevicesTest : public MeasureTest {
 protected:
  ScanRecord* OpenScan(uint32_t interval) {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    scan->interval = interval;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gQrbChainTail = 0;
    gOpenScanCount = 1;
    return scan;
  }
  static LoggerAddr Compile(int index, LoggerAddr (*handler)(uint32_t*), const std::vector<uint32_t>& p) {
    gCurrentInstruction = index;
    return handler(Statement(index, p));
  }
};

TEST(QrbAnalogOutWordTest, MillivoltsAndModes) {
  struct Case {
    float value;
    int32_t longValue;
    bool longSource;
    uint8_t mode;
    uint32_t index;
    uint16_t word;
  };
  const Case cases[] = {
      {0, 0, false, 0, 0, 2048 * 16 | 0x0C},
      {5000, 0, false, 0, 1, 4079 * 16 | 0x0D},  // 5000 x 0.40625 = 2031.25
      {6000, 0, false, 0, 2, 4095 * 16 | 0x03},
      {-6000, 0, false, 0, 3, 0 * 16 | 0x07},
      {0, 5000, true, 0, 4, 4079 * 16 | 0x0C},
      // Halving: 10000 / 2 - 5000 = 0; a LONG halves as an integer: 10001 / 2 - 5000 = 0.
      {10000, 0, false, 0x83, 0, 2048 * 16 | 0x0C},
      {0, 10001, true, 0x81, 0, 2048 * 16 | 0x0C},
      // Three-channel form without halving: v - 5000.
      {5000, 0, false, 0x82, 0, 2048 * 16 | 0x0C},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QrbAnalogOutWord(c.value, c.longValue, c.longSource, c.mode, c.index), c.word) << c.value;
  EXPECT_EQ(QrbAnalogOutMode(11), 0x83);
  EXPECT_EQ(QrbAnalogOutMode(10), 0x82);
  EXPECT_EQ(QrbAnalogOutMode(1), 0x81);
  EXPECT_EQ(QrbAnalogOutMode(0), 0x80);
}

TEST_F(QrbDevicesTest, AnalogOutputsChainAndJoinTheResetList) {
  ScanRecord* scan = OpenScan(10000);
  LoggerAddr a = Compile(kQrbDq6, CompileQRBDQ6, {0, 5, 2});
  LoggerAddr b = Compile(kQrbWkp3, CompileQRBDQ6, {0, 3, 4, 11});
  EXPECT_EQ(TakeMessages(), "");
  auto* ra = HostPtr<QrbAnalogOutRecord>(a);
  auto* rb = HostPtr<QrbAnalogOutRecord>(b);
  EXPECT_EQ(scan->serialChain, AddrOf(&ra->chain.fn));
  EXPECT_EQ(ra->chain.next, AddrOf(&rb->chain.fn));
  EXPECT_EQ(ra->mode, 0);
  EXPECT_EQ(rb->mode, 0x83);
  EXPECT_EQ(ra->reps, 5);
  EXPECT_EQ(ra->budget, 2000u);
  EXPECT_EQ(gQrbResetList, AddrOf(&rb->reset));
  EXPECT_EQ(rb->reset.next, AddrOf(&ra->reset));
  // The reset converts zeros: every word holds the mid-scale code and its channel nibble.
  RunQrbResetList();
  const auto* words = HostPtr<uint16_t>(ra->words);
  const uint16_t nibbles[5] = {0x0C, 0x0D, 0x03, 0x07, 0x0C};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(words[i], 2048 * 16 | nibbles[i]);
  RunQrbChain(scan->serialChain);
}

TEST_F(QrbDevicesTest, AddressAndPlacementErrors) {
  EXPECT_EQ(Compile(kQrbY62, CompileQRBY62, {3, 2}), static_cast<LoggerAddr>(-1));
  EXPECT_NE(TakeMessages().find("QRB instruction must be in Scan..NextScan"), std::string::npos);
  OpenScan(5000);
  gScanDepth = 1;
  LoggerAddr y = Compile(kQrbY62, CompileQRBY62, {15, 2});
  std::string m = TakeMessages();
  EXPECT_NE(m.find("Invalid QRB Address: 15, must be 0 - 14."), std::string::npos);
  EXPECT_NE(m.find("QRBY62 illegally used inside conditional statement."), std::string::npos);
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(y)->budget, 1000u);
  gScanDepth = 0;
  // The byte output takes no address check, and its command bits keep three bits.
  LoggerAddr h = Compile(kQrbHb5n, CompileQRBHB5N, {0, 20, 8, 13});
  EXPECT_EQ(TakeMessages(), "");
  const auto* rh = HostPtr<QrbByteOutRecord>(h);
  EXPECT_EQ(rh->commandBits, 10);
  EXPECT_EQ(rh->byteCount, 8u);
  // Sequential mode: the selector is not chained and its executor does the transfer itself.
  gSequentialMode = -1;
  LoggerAddr s = Compile(kQrbY62, CompileQRBY62, {1, 4});
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(s)->chain.fn, uint32_t{kExecutorQrbSelectorSend});
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(s)->chain.next, 0u);
  EXPECT_EQ(ExecQrbSelector(s), 0u);
  EXPECT_EQ(ExecQrbByteOut(h), 0u);
  EXPECT_EQ(TakeMessages(), "");
}

}  // namespace
