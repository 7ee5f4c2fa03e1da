#include "expr/builtin_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "builtin_call.h"
#include "base/clock.h"
#include "expr/evaluator.h"
#include "expr/expr_services.h"
#include "expr/sequence_state.h"
#include "program/program_services.h"

namespace {

using builtintest::AsF;
using builtintest::CallSlot;
using builtintest::F;
using builtintest::L;
using builtintest::SlotOf;
using builtintest::Text;

constexpr uint32_t kTrue = 0xBF800000;  // -1.0

uint32_t At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  LoggerTime t{};
  t.year = static_cast<int16_t>(year);
  t.month = static_cast<int16_t>(month);
  t.day = static_cast<int16_t>(day);
  t.hour = static_cast<int16_t>(hour);
  t.minute = static_cast<int16_t>(minute);
  t.second = static_cast<int16_t>(second);
  return TimeToSeconds(t).seconds;
}

class BuiltinTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRunState = kRunStateRunning;
    gSequenceIds = SequenceIds{};
    for (ScanClock& c : gScanClocks) c = ScanClock{};
  }
  void TearDown() override {
    gRunState = kRunStateCompiling;
    for (ScanClock& c : gScanClocks) c = ScanClock{};
  }
  // The main scan's clocks at `seconds` and `units` of 100 microseconds.
  static void ScanAt(uint32_t seconds, uint32_t units = 0) {
    ScanClock& c = gScanClocks[0];
    c.hasScan = 1;
    c.second = {seconds, units};
    c.hours = static_cast<int32_t>(seconds / 3600);
    c.withinHour = static_cast<int32_t>((seconds % 3600) * 10000 + units);
  }
};

TEST_F(BuiltinTimeTest, TimersStartStopContinueAndReadInUnits) {
  ASSERT_TRUE(PrepareTimerTable(4));
  uint32_t record[2] = {3, 1};  // timer 3 in milliseconds
  LoggerAddr r = AddrOf(StaticAlloc(8));
  std::memcpy(HostPtr<uint32_t>(r), record, 8);
  ScanAt(100);
  EXPECT_EQ(AsF(CallSlot(12, {r})), 0.0f);  // reset and start
  ScanAt(101, 5000);
  EXPECT_EQ(AsF(CallSlot(14, {r})), 1500.0f);  // read
  ScanAt(102);
  EXPECT_EQ(AsF(CallSlot(11, {r})), 2000.0f);  // stop freezes the reading
  ScanAt(105);
  EXPECT_EQ(AsF(CallSlot(14, {r})), 2000.0f);
  EXPECT_EQ(AsF(CallSlot(10, {r})), 2000.0f);  // start continues from it
  ScanAt(106);
  EXPECT_EQ(AsF(CallSlot(14, {r})), 3000.0f);
  // The same entry read in seconds, and by an expression number below the record (a LONG, as the check
  // converts it).
  uint32_t* words = HostPtr<uint32_t>(r);
  words[0] = 0x80000000u;
  words[1] = 2;
  EXPECT_EQ(AsF(CallSlot(14, {3u, r})), 3.0f);
  EXPECT_EQ(AsF(CallSlot(13, {3u, r})), 0.0f);  // stop and reset
  EXPECT_EQ(AsF(CallSlot(14, {3u, r})), 0.0f);
  // A number outside the table: NaN, nothing changes.
  EXPECT_TRUE(std::isnan(AsF(CallSlot(14, {9u, r}))));
  EXPECT_TRUE(std::isnan(AsF(CallSlot(14, {0xFFFFFFFFu, r}))));
  EXPECT_FALSE(PrepareTimerTable(0));
  EXPECT_FALSE(PrepareTimerTable(kMaxAllocation / static_cast<int32_t>(sizeof(TimerEntry)) + 1));
  EXPECT_EQ(TimerCount(), 4);
}

// A ten-word constant record of a 10-second interval, time into 0, tested in 100-microsecond units.
TEST_F(BuiltinTimeTest, IfTimeConstantIntervalFollowsTheScansAndAClockSetBack) {
  auto* w = static_cast<uint32_t*>(StaticAlloc(40));
  w[2] = 10;
  w[8] = 100000;
  LoggerAddr r = AddrOf(w);
  std::vector<int> due;
  for (uint32_t t = 0; t <= 23; ++t) {
    ScanAt(t);
    if (CallSlot(SlotOf("IFTIME"), {r}) == kTrue) due.push_back(static_cast<int>(t));
  }
  EXPECT_EQ(due, (std::vector<int>{0, 10, 20}));
  due.clear();
  for (uint32_t t = 18; t <= 31; ++t) {  // the clock set back by 5 s
    ScanAt(t);
    if (CallSlot(SlotOf("IFTIME"), {r}) == kTrue) due.push_back(static_cast<int>(t));
  }
  EXPECT_EQ(due, (std::vector<int>{20, 30}));
}

TEST_F(BuiltinTimeTest, IfTimeRecordIsReadInTheUnitOfItsCheck) {
  // 3600500 mSec: 3600 whole seconds, so the check writes the record in 100-microsecond units (word 8 =
  // 36005000), and the test counts the interval from the start of the first hour: due at 00:00:00.0,
  // then 3600.5 s later at 01:00:00.5 and at 02:00:01.0.
  gScanInterval = ScanInterval{0, 500000, 500, 1};  // a half-second scan divides it
  LoggerAddr r = BuildIfTimeRecord(0, 3600500, 1);
  gScanInterval = ScanInterval{};
  ASSERT_EQ(HostPtr<uint32_t>(r)[8], 36005000u);
  const uint32_t hour0 = At(2001, 1, 1);
  struct Case {
    uint32_t seconds, units, expected;
  } cases[] = {
      {hour0, 0, kTrue},           {hour0, 5000, 0},           {hour0 + 3600, 0, 0},
      {hour0 + 3600, 5000, kTrue}, {hour0 + 7200, 5000, 0},    {hour0 + 7201, 0, kTrue},
  };
  for (const Case& c : cases) {
    ScanAt(c.seconds, c.units);
    EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), c.expected) << c.seconds - hour0 << " s " << c.units;
  }
}

TEST_F(BuiltinTimeTest, IfTimeWithRunTimeArgumentsAndWhileCompiling) {
  auto* w = static_cast<uint32_t*>(StaticAlloc(40));
  w[0] = 0x80000000u;
  LoggerAddr r = AddrOf(w);
  ScanAt(7200 + 300);
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {L(0), L(5), L(3), r}), kTrue);   // 5 minutes, into 0
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {L(60), L(5), L(3), r}), 0u);     // into 60 s: 1 minute off
  // an interval of nothing is always due
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {L(0), L(0), L(2), r}), kTrue);
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {L(0), L(0), L(6), r}), kTrue);   // so is a month interval of 0
  gRunState = kRunStateCompiling;
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {L(0), L(5), L(3), r}), 0u);
  w[0] = 0;
  w[2] = 10;
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), 0u);
}

TEST_F(BuiltinTimeTest, MonthIntervals) {
  auto* w = static_cast<uint32_t*>(StaticAlloc(40));
  w[0] = 0x80000001u;
  w[2] = 1;  // every month
  LoggerAddr r = AddrOf(w);
  ScanAt(At(1990, 2, 1));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), kTrue);
  ScanAt(At(1990, 2, 1, 0, 0, 1));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), 0u);
  ScanAt(At(1990, 2, 1), 1);  // a sub-second part is never due
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), 0u);
  // One day before the next month: February 28 of a common year, December 31 wraps to January.
  w[3] = static_cast<uint32_t>(-86400);
  ScanAt(At(1990, 2, 28));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), kTrue);
  ScanAt(At(1990, 12, 31));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), kTrue);
  // Every third month from January: April qualifies, February does not.
  w[2] = 3;
  w[3] = 0;
  ScanAt(At(1991, 4, 1));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), kTrue);
  ScanAt(At(1991, 2, 1));
  EXPECT_EQ(CallSlot(SlotOf("IFTIME"), {r}), 0u);
}

TEST_F(BuiltinTimeTest, TimeIsBetweenOverMidnight) {
  struct Case {
    uint32_t at;
    uint32_t expected;
  } cases[] = {
      {At(2001, 5, 6, 22, 0, 0), 0xFFFFFFFF}, {At(2001, 5, 6, 23, 59, 59), 0xFFFFFFFF},
      {At(2001, 5, 7, 1, 59, 59), 0xFFFFFFFF}, {At(2001, 5, 7, 2, 0, 0), 0},
      {At(2001, 5, 7, 21, 59, 59), 0},          {At(2001, 5, 7, 12, 0, 0), 0},
  };
  for (const Case& c : cases) {
    ScanAt(c.at);
    EXPECT_EQ(CallSlot(91, {L(22), L(2), L(24), L(4)}), c.expected) << c.at;
  }
  // Short intervals count in 100-microsecond units within the hour: minute 5 to 10 of every 15.
  ScanAt(At(2001, 5, 7, 3, 20, 0), 0);
  EXPECT_EQ(CallSlot(91, {L(5), L(10), L(15), L(3)}), 0xFFFFFFFF);
  ScanAt(At(2001, 5, 7, 3, 25, 0), 0);
  EXPECT_EQ(CallSlot(91, {L(5), L(10), L(15), L(3)}), 0u);
  EXPECT_EQ(CallSlot(91, {L(5), L(5), L(15), L(3)}), 0u);  // start = stop
  EXPECT_EQ(CallSlot(91, {L(0), L(1), L(0), L(3)}), 0u);   // an interval of nothing
  gRunState = kRunStateCompiling;
  ScanAt(At(2001, 5, 6, 23, 0, 0));
  EXPECT_EQ(CallSlot(91, {L(22), L(2), L(24), L(4)}), 0u);
}

TEST_F(BuiltinTimeTest, UsDaylightSavingRulesBeforeAndFrom2007) {
  struct Case {
    uint32_t at;
    int32_t expected;
  } cases[] = {
      {At(2006, 4, 2, 3, 0, 0), 3600},  {At(2006, 4, 2, 1, 59, 59), 0}, {At(2006, 10, 29, 1, 0, 0), 3600},
      {At(2006, 10, 29, 2, 0, 0), 0},   {At(2007, 3, 11, 1, 59, 0), 0}, {At(2007, 3, 11, 2, 0, 0), 3600},
      {At(2007, 7, 1), 3600},           {At(2007, 11, 4, 2, 0, 0), 0},  {At(2007, 11, 4, 1, 0, 0), 3600},
      {At(1990, 1, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UsDaylightSavingOffset(static_cast<int32_t>(c.at)), c.expected) << c.at;
}

TEST_F(BuiltinTimeTest, LastWeekdayOfFebruaryInLeapAndCommonYears) {
  // 1992 is a leap year whose February ends on Saturday the 29th: its last Sunday is the 23rd.
  LoggerTime leap = SecondsToTime({At(1992, 2, 23, 5), 0});
  EXPECT_EQ(IsPastDstTransition(leap, 5, 1, 2, 2), 3600);
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1992, 2, 23, 1), 0}), 5, 1, 2, 2), 0);
  // 1990's February ends on Wednesday the 28th: its last Sunday is the 25th.
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1990, 2, 25, 2), 0}), 5, 1, 2, 2), 3600);
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1990, 2, 18, 2), 0}), 5, 1, 2, 2), 0);
  // The second Monday of January 1990 is the 8th.
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1990, 1, 7), 0}), 2, 2, 1, 0), 0);
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1990, 1, 8), 0}), 2, 2, 1, 0), 3600);
  EXPECT_EQ(IsPastDstTransition(SecondsToTime({At(1990, 1, 9), 0}), 2, 2, 1, 0), 3600);
}

TEST_F(BuiltinTimeTest, DaylightSavingWhileCompilingChangesNothing) {
  gRunState = kRunStateCompiling;
  int32_t utcOffset = 3600;
  gUtcOffsetSetting = &utcOffset;
  // The clock reads 1990-01-01: no European summer time, but a southern one.
  EXPECT_EQ(CallSlot(83, {L(-1), L(5), L(1), L(3), L(5), L(1), L(10), L(1)}), 0u);
  EXPECT_EQ(CallSlot(83, {L(-1), L(1), L(1), L(10), L(1), L(1), L(4), L(2)}), 3600u);
  EXPECT_EQ(CallSlot(84, {L(-1)}), 0u);
  EXPECT_EQ(utcOffset, 3600);
  gUtcOffsetSetting = nullptr;
}

TEST_F(BuiltinTimeTest, ApplyDstOffsetMovesTheUtcOffsetSettingOnChanges) {
  int32_t utcOffset = -18000;
  gUtcOffsetSetting = &utcOffset;
  ApplyDstOffset(0, {100, 0});  // the first call only records
  EXPECT_EQ(utcOffset, -18000);
  ApplyDstOffset(3600, {200, 0});
  EXPECT_EQ(utcOffset, -14400);
  ApplyDstOffset(3600, {300, 0});
  EXPECT_EQ(utcOffset, -14400);
  ApplyDstOffset(0, {400, 0});
  EXPECT_EQ(utcOffset, -18000);
  gUtcOffsetSetting = nullptr;
}

TEST_F(BuiltinTimeTest, SecsSince1990Layouts) {
  struct Case {
    const char* text;
    int32_t layout;
    uint32_t expected;
  } cases[] = {
      {"01/01/1990 00:00:00", 1, 0},
      {"02/01/1990 00:00:01", 1, At(1990, 2, 1, 0, 0, 1)},
      {"02/01/1990 00:00:01", 3, At(1990, 1, 2, 0, 0, 1)},
      {"2037-12-31 23:59:59", 4, At(2037, 12, 31, 23, 59, 59)},
      {"2038-01-19_03-14-07", 5, kLastValidSecond},
      {"2000-02-29_12-00-00", 6, At(2000, 2, 29, 12)},
      {"day 29 fEb 2000 12:30:05", 2, At(2000, 2, 29, 12, 30, 5)},
      {"1/1/1990", 1, 0},  // fields not given stay 0
      {"01/01/1990 00:00:00", 7, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallSlot(80, {Text(c.text), L(c.layout)}), c.expected) << c.text << " layout " << c.layout;
  // Layout 2 never reads past the end: a short month name is month 13, the year is not there.
  LoggerTime t{};
  t.day = 5;
  t.month = 13;
  EXPECT_EQ(CallSlot(80, {Text("5 Ja"), L(2)}), TimeToSeconds(t).seconds);
}

TEST_F(BuiltinTimeTest, ClockChangeTakesTheAccumulatedChange) {
  EXPECT_EQ(AsF(CallSlot(81, {})), 0.0f);
  ASSERT_NE(gClockChangeTarget, nullptr);
  *gClockChangeTarget += 2.5f;
  EXPECT_EQ(AsF(CallSlot(81, {})), 2.5f);
  EXPECT_EQ(AsF(CallSlot(81, {})), 0.0f);
}

TEST_F(BuiltinTimeTest, TimeUntilTransmitCountsDownToItsSlot) {
  ScanAt(1000);
  auto first = static_cast<int32_t>(CallSlot(44, {}));
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 60);
  ScanAt(1001);
  EXPECT_EQ(static_cast<int32_t>(CallSlot(44, {})), (first + 59) % 60);
}

}  // namespace
