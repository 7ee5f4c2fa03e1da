#include "base/host_platform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/compile_state.h"
#include "program/program_services.h"

namespace {

TEST(HostPlatformTest, FixedAnswersThatCompileChecksRelyOn) {
  EXPECT_EQ(HwKxbMinScanBuffers(10000, 1), 1);
  EXPECT_EQ(OsMqttTopicSize(0), 0);
  EXPECT_EQ(OsMqttRecordSize(0, 400), 0);
  EXPECT_EQ(HwCardPresent(), 1);
  EXPECT_EQ(OsHasExtendedMemory(), 1);
  EXPECT_EQ(OsRecordOutputEnabled(), 1);
  EXPECT_EQ(OsFileOpen("CPU:anything.dat", "r+b"), 1);
  LoggerSeconds t = OsGetTime();
  EXPECT_EQ(t.seconds, 0u);
  EXPECT_EQ(t.subSecond, 0u);
  EXPECT_EQ(OsWaitEvent(3, 100), 0);  // never the time-out result
  EXPECT_EQ(HwPulsePortChannel() & 0xFF, 255);
  EXPECT_EQ(OsMapAddress(2, 0x1234), 0x1234u);
}

TEST(HostPlatformTest, MinMaxAndTruncation) {
  EXPECT_EQ(MaxInt(3, -5), 3);
  EXPECT_EQ(MinInt(3, -5), -5);
  EXPECT_EQ(FloatToInt(-2.9f), -2);
  EXPECT_EQ(DoubleToInt(1e20), INT32_MAX);
  EXPECT_EQ(DoubleToInt(-1e20), INT32_MIN);
  EXPECT_EQ(FloatToInt(std::nanf("")), 0);
  EXPECT_EQ(Int64ToDouble(0xFFFFFFFFu, 0xFFFFFFFFu), -1.0);
}

TEST(HostPlatformTest, DnpSessionIdStaysAtMinusOne) {
  EXPECT_EQ(OsNextDnpSessionId(), -1);
  EXPECT_EQ(OsNextDnpSessionId(), -1);
}

TEST(HostPlatformTest, ScanClockMovesToTheNextMultiple) {
  gScanClocks[0] = {};
  gScanClocks[0].second.seconds = 12;
  gScanClocks[0].second.subSecond = 500000;  // microseconds
  AlignScanClock(10000);              // 1 s
  EXPECT_EQ(gScanClocks[0].second.seconds, 13u);
  EXPECT_EQ(gScanClocks[0].second.subSecond, 0u);
  EXPECT_EQ(gScanClocks[0].withinHour, 130000);
  // Already on the grid: a whole interval.
  AlignScanClock(10000);
  EXPECT_EQ(gScanClocks[0].second.seconds, 14u);
  // Across the hour.
  gScanClocks[0] = {};
  gScanClocks[0].second.seconds = 3599;
  AlignScanClock(20000);
  EXPECT_EQ(gScanClocks[0].second.seconds, 3600u);
  EXPECT_EQ(gScanClocks[0].hours, 1);
  EXPECT_EQ(gScanClocks[0].withinHour, 0);
  gScanClocks[0] = {};
}

TEST(HostPlatformTest, MemTraceGrowsUntilALongTextFits) {
  ResetCompileState();
  std::string text(3000, 't');
  AppendMemTrace("a");
  AppendMemTrace(text.c_str());
  EXPECT_EQ(std::string(MemTraceText()), "a" + text);
  ResetCompileState();
  EXPECT_STREQ(MemTraceText(), "");
}

TEST(HostPlatformTest, CreateClientStoresAHandleBlock) {
  LoggerAddr handle = 0;
  EXPECT_EQ(OsCreateClient(0, &handle), 1);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(OsCreateClient(0, nullptr), 1);
}

}  // namespace
