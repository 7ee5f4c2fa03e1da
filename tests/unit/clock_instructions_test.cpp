// Delay pauses, the ClockSet text and array forms, RealTime after ClockSet, and Read and Restore over the
// Data list.
#include "program/clock_instructions.h"

#include <gtest/gtest.h>

#include "statements/pass1_declarations.h"
#include "general_program_fixture.h"
#include "program/program_services.h"

namespace {

// Per the table's own notes, an interval below 11 ms becomes a busy-wait pause counted in
// microseconds, and a longer one becomes a sleep in milliseconds plus one. So 119 s plus 999000 us
// gives 119999 + 1 = 120000, and 86399 s gives 86399001. The 25-hour case fails with a pause of 0.
TEST(DelayPause, ByIntervalLength) {
  struct Case {
    int32_t seconds, microseconds;
    uint32_t pause;
    uint8_t busyWait;
    bool ok;
  } cases[] = {
      {0, 5000, 5000, 1, true},  // below 11 ms: busy-wait, in microseconds
      {0, 11000, 12, 0, true},   // sleeping: milliseconds + 1
      {119, 999000, 119999 + 1, 0, true},
      {120, 0, 120001, 0, true},  // two minutes
      {86399, 0, 86399001, 0, true},
      {90000, 0, 0, 0, false},  // 25 hours
  };
  for (const Case& c : cases) {
    DelayPause p = DelayPauseFor(c.seconds, c.microseconds);
    EXPECT_EQ(p.pause, c.pause) << c.seconds << " " << c.microseconds;
    EXPECT_EQ(p.busyWait, c.busyWait) << c.seconds;
    EXPECT_EQ(p.ok, c.ok) << c.seconds;
  }
}

// Both slash and dash date separators are read. The fraction after the seconds is scaled to six
// digits, so .5 gives 500000, .05 gives 50000 and .123 gives 123000.
TEST(ClockSetText, FractionsAndForms) {
  ClockSetTime a = ParseClockSetText("2021/03/04 05:06:07.5");
  EXPECT_EQ(a.time.year, 2021);
  EXPECT_EQ(a.time.month, 3);
  EXPECT_EQ(a.time.day, 4);
  EXPECT_EQ(a.time.second, 7);
  EXPECT_EQ(a.microseconds, 500000);
  ClockSetTime b = ParseClockSetText("2021-03-04 05:06:07.05");
  EXPECT_EQ(b.time.hour, 5);
  EXPECT_EQ(b.time.minute, 6);
  EXPECT_EQ(b.microseconds, 50000);
  EXPECT_EQ(ParseClockSetText("1990-01-01 00:00:00.123").microseconds, 123000);
  // Digits past the sixth are not microseconds any more.
  EXPECT_EQ(ParseClockSetText("1990-01-01 00:00:00.12345678").microseconds, 123456);
  EXPECT_EQ(ParseClockSetText("1990-01-01 00:00:09").microseconds, 0);
}

// Microseconds are folded into whole seconds, and the rest is kept in 100-us units: 10 s plus
// 1500000 us is 11 s and 5000. A negative fraction borrows a second, so 10 s minus 1 us is 9 s and
// 9999.
TEST(ClockSetText, MicrosecondsCarryIntoSeconds) {
  ClockSetTime t{};
  t.time.year = 1990;
  t.time.month = 1;
  t.time.day = 1;
  t.time.second = 10;
  t.microseconds = 1500000;
  LoggerSeconds s = ClockSetSeconds(t);
  EXPECT_EQ(s.seconds, 11u);
  EXPECT_EQ(s.subSecond, 5000u);  // 500000 us in 100-us units
  t.microseconds = -1;
  s = ClockSetSeconds(t);
  EXPECT_EQ(s.seconds, 9u);
  EXPECT_EQ(s.subSecond, 9999u);
}

class ClockInstructionsTest : public GeneralProgramTest {};

TEST_F(ClockInstructionsTest, RealTimeReadsTheTimeThatClockSetSet) {
  LoggerAddr head = Compile({"ClockSet (M())", "RealTime (M())"});
  ASSERT_EQ(Messages(), "");
  // M holds year, month, day, hour, minute, second and microseconds in that order. A main-scan
  // buffer is set and scan clock 0 is marked as having a scan before the run.
  const int32_t set[7] = {2000, 2, 29, 13, 14, 15, 250000};
  for (int i = 0; i < 7; ++i) StoreAt<int32_t>(HostPtr(AddressOf("M") + i * 4u), set[i]);
  gCurrentMainScan = AddrOf(MemAlloc(64));
  gScanClocks[0].hasScan = 1;
  ASSERT_GT(Run(head), 0);
  // The set values come back unchanged, followed by day of week and day of year; 2000-02-29 is day
  // 31 + 29 = 60.
  const int32_t expected[9] = {2000, 2, 29, 13, 14, 15, 250000, 3, 60};  // a Tuesday, day 60
  for (int i = 0; i < 9; ++i) EXPECT_EQ(LongElementOf("M", i), expected[i]) << i;
}

TEST_F(ClockInstructionsTest, RestoreThenReadGivesTheDataValuesAgain) {
  LoggerAddr head = Compile({"Read X", "Read Y", "Restore", "Read F"});
  ASSERT_EQ(Messages(), "");
  float values[2] = {1.5f, 2.5f};
  uint32_t* saved = gDataValues;
  int32_t savedCount = gDataValueCount;
  // The Data list is swapped for two floats with the position at 0. Restore sets the position
  // back, so Read F gets the first value again. The original list is put back at the end of the
  // test.
  gDataValues = reinterpret_cast<uint32_t*>(values);
  gDataValueCount = 2;
  gDataPosition = 0;
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(FloatOf("X"), 1.5f);
  EXPECT_EQ(FloatOf("Y"), 2.5f);
  EXPECT_EQ(FloatOf("F"), 1.5f);
  // Past the last value a Read leaves its variable.
  SetFloat("X", 9.0f);
  // A position of 2 equals the value count, so rerunning the first Read record finds no value.
  gDataPosition = 2;
  ASSERT_GT(Run(records[0]), 0);
  EXPECT_EQ(FloatOf("X"), 9.0f);
  gDataValues = saved;
  gDataValueCount = savedCount;
}

TEST_F(ClockInstructionsTest, DelayMessages) {
  Compile({"Delay (3, 1, Sec)", "Delay (1, 25, Hr)", "Delay (1, X, Sec)", "Delay (1, S, Sec)"}, true);
  EXPECT_EQ(Messages(),
            "line 1: Illegal option 3\r\nline 2: Max Delay is 24 Hours\r\n"
            "line 4: Delay interval cannot be of type String.\r\n");
  // A constant zero delay makes no record; a variable one is evaluated when it runs.
  ResetDiagnostics();
  records.clear();
  Compile({"Delay (1, 0, Sec)", "Delay (1, X, Sec)"});
  ASSERT_EQ(records.size(), 1u);
  // The only record belongs to the variable Delay, and its pause is still 0 after compiling.
  EXPECT_EQ(HostPtr<DelayRecord>(records[0])->pause, 0u);
}

}  // namespace
