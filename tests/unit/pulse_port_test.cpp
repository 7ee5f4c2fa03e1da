/*
 * Tests the PulseCount compile handler inside a one-scan setup: each test compiles statements
 * through the MeasureTest fixture and checks the returned record, the scan's pulse channel list
 * and the messages. SetUp opens a scan and sets the current instruction, which the handler reads,
 * so it must run before any PulseCount call.
 */
#include "measure/pulse_port.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <string>

#include "statements/handlers/pulse_port.h"
#include "statements/instruction_table.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

constexpr int kPulseCount = 20;

class PulsePortTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    gOpenScanCount = 1;
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    scan->interval = 10000;  // 1 s
    gCurrentScan = AddrOf(scan);
    gCurrentInstruction = kPulseCount;
  }
  // PulseCount (destination, reps, channel, configuration, averaging ms, multiplier, offset).
  LoggerAddr PulseCount(int32_t reps, int32_t channel, int32_t averaging) {
    return CompilePulsecount(Statement(
        kPulseCount, {0, static_cast<uint32_t>(reps), static_cast<uint32_t>(channel), 0,
                      static_cast<uint32_t>(averaging), 0, 0}));
  }
};

TEST_F(PulsePortTest, TheScanListHoldsEachChannelOnce) {
  const auto& first = *HostPtr<PulseCountRecord>(PulseCount(2, 301, 0));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(first.firstSlot, 1u);  // slot 0 is the timestamp
  // One timestamp slot plus the two reps.
  EXPECT_EQ(gPulseResultWordCount, 3u);
  auto* list = HostPtr<uint32_t>(CurrentScanRecord()->pulseSetup);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[1], 0x80000000u);  // P1
  EXPECT_EQ(list[2], 0x80000001u);  // P2
  // Repeated duplicates are reported every time and never written past the list's 11 words.
  for (int i = 0; i < 20; ++i) PulseCount(1, 302, 0);
  std::string m = TakeMessages();
  EXPECT_NE(m.find("P2 already used as PulseCount in this scan."), std::string::npos);
  EXPECT_EQ(list[3], 0u);
  // The eight counter channels fill words 3 to 10, the last of the list's 11 words.
  for (int32_t c = 101; c <= 108; ++c) PulseCount(1, c, 0);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(list[10], 7u);  // C8
}

TEST_F(PulsePortTest, AveragingIsCountedInScans) {
  const auto& r = *HostPtr<PulseCountRecord>(PulseCount(2, 101, 3000));
  // 3000 ms over the 1 s scan interval gives 3 scans.
  EXPECT_EQ(r.averaging, 3);
  EXPECT_NE(r.window, 0u);
  // The window holds 3 scans times 2 reps of 4 bytes: 24 bytes.
  EXPECT_EQ(MemBlockSize(HostPtr<void>(r.window)), 3 * 2 * 4);
  const auto& one = *HostPtr<PulseCountRecord>(PulseCount(1, 103, 1000));
  EXPECT_EQ(one.averaging, 1);
  // Averaging over a single scan needs no window.
  EXPECT_EQ(one.window, 0u);
  // A scan whose interval was refused has none to divide by.
  CurrentScanRecord()->interval = 0;
  const auto& none = *HostPtr<PulseCountRecord>(PulseCount(1, 104, 1000));
  EXPECT_EQ(none.averaging, 0);
  gOpenScanCount = 0;
  // With no Scan open, the handler stops pass 2 instead of building a record.
  EXPECT_EQ(PulseCount(1, 105, 0), kStopPass2);
  EXPECT_EQ(TakeMessages(), "PulseCount must be used within a Scan...NextScan.\r\n");
}

}  // namespace
