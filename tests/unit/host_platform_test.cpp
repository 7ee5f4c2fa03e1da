/*
 * Tests the host platform layer: the fixed answers its hardware and OS calls give so that compile
 * checks can rely on them, integer clamping and truncation, scan clock alignment, the growing
 * memory trace, and how program file names are checked and joined to the program's or compiler's
 * directory. Tests that set globals (gScanClocks, gProgramPath, gCompilerPath, the compile state)
 * reset them before ending, so later tests start from zeros and empty texts.
 */
#include "base/host_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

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
  // Even with a time-out of 100 the wait reports 0, so a caller never takes the time-out path.
  EXPECT_EQ(OsWaitEvent(3, 100), 0);  // never the time-out result
  EXPECT_EQ(HwPulsePortChannel() & 0xFF, 255);
  EXPECT_EQ(OsMapAddress(2, 0x1234), 0x1234u);
}

TEST(HostPlatformTest, MinMaxAndTruncation) {
  EXPECT_EQ(MaxInt(3, -5), 3);
  EXPECT_EQ(MinInt(3, -5), -5);
  // Float truncates toward zero (-2.9 gives -2); doubles beyond the int32 range clamp to its
  // limits, and NaN gives 0.
  EXPECT_EQ(FloatToInt(-2.9f), -2);
  EXPECT_EQ(DoubleToInt(1e20), INT32_MAX);
  EXPECT_EQ(DoubleToInt(-1e20), INT32_MIN);
  EXPECT_EQ(FloatToInt(std::nanf("")), 0);
  // Both 32-bit halves all ones read as the signed 64-bit value -1.
  EXPECT_EQ(Int64ToDouble(0xFFFFFFFFu, 0xFFFFFFFFu), -1.0);
}

TEST(HostPlatformTest, DnpSessionIdStaysAtMinusOne) {
  EXPECT_EQ(OsNextDnpSessionId(), -1);
  EXPECT_EQ(OsNextDnpSessionId(), -1);
}

// Intervals count 100 µs ticks (10000 is 1 s): 12.5 s moves to 13 s, and withinHour is 13 x 10000
// = 130000 ticks.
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
  // 3599 s with a 2 s interval lands on 3600 s, which rolls into hour 1 with 0 ticks into it.
  AlignScanClock(20000);
  EXPECT_EQ(gScanClocks[0].second.seconds, 3600u);
  EXPECT_EQ(gScanClocks[0].hours, 1);
  EXPECT_EQ(gScanClocks[0].withinHour, 0);
  gScanClocks[0] = {};
}

// The 3000-character text follows "a" whole, and ResetCompileState empties the trace again.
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
  // A nonzero handle is written when there is a place for it; without one the call still reports
  // 1.
  EXPECT_EQ(OsCreateClient(0, &handle), 1);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(OsCreateClient(0, nullptr), 1);
}

TEST(HostPlatformTest, ProgramFileExtensions) {
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"a.ORL", 0},     {"a.orlx", 0},     {"a.dld", 0},      {"A.Ql24", 0},    {"a.QL2", 1},
      {"a.or", 1},      {"noext", 1},      {"a.orl.gz", 0},   {"a.txt.GZ", 1},  {"x.gz", 1},
      {"Web.Obj.gz", 0}, {"myweb.obj.gz", 0}, {"a.gzip", 1},  {"a.orl.txt", 1},
  };
  // 0 accepts a name and 1 refuses it: the program extensions match in any case, and ".gz" is
  // accepted here only after ".orl" or ".obj".
  for (const Case& c : cases) EXPECT_EQ(CheckProgramFileExtension(c.name), c.expected) << c.name;
}

TEST(HostPlatformTest, NamesJoinTheProgramOrCompilerDirectory) {
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s", "work/a\\b/prog.ORL");
  std::snprintf(gCompilerPath, sizeof gCompilerPath, "%s", "CPU:orlc");
  struct Case {
    const char* name;
    int base;
    const char* joined;
  } cases[] = {
      {"inc.orl", 0, "work/a\\"},  // a backslash wins over a later slash
      {"VOICE.TXT", 1, "CPU:"},      // the compiler's directory ends at its colon
      {"USR:data.txt", 0, ""},       // a name with a drive is taken as given
      {"inc.orl", 2, ""},            // and so is any other base
  };
  for (const Case& c : cases) {
    std::string joined;
    EXPECT_TRUE(JoinBesideProgram(c.name, c.base, joined)) << c.name;
    EXPECT_EQ(joined, std::string(c.joined) + c.name) << c.name;
  }
  // With no program path, a name must fit in kPathSize - 1 characters; one more makes the join
  // fail and the open return nullptr.
  gProgramPath[0] = 0;
  std::string joined;
  EXPECT_TRUE(JoinBesideProgram(std::string(kPathSize - 1, 'n').c_str(), 0, joined));
  EXPECT_FALSE(JoinBesideProgram(std::string(kPathSize, 'n').c_str(), 0, joined));
  EXPECT_EQ(OpenBesideProgram(std::string(kPathSize, 'n').c_str(), "r", 0), nullptr);
  ResetCompileState();
  EXPECT_STREQ(gCompilerPath, "");
}

}  // namespace
