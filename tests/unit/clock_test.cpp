/*
 * Checks conversions between the logger's seconds count and calendar fields in both directions,
 * from 1990-01-01 across the whole valid range and a little beyond it. It also covers the
 * timestamp text styles, turning integer and float intervals into seconds and microseconds,
 * splitting a time into minute of day, and looking up the current scan sequence. Day of week runs
 * 1..7, with the epoch's Monday as 2. Sub-second fields pass through every conversion unchanged.
 */
#include "base/clock.h"

#include "program/program_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Only the calendar fields are set; day of week, day of year and sub-second stay zero from the
// value-initialization.
LoggerTime Civil(int year, int month, int day, int hour, int minute, int second) {
  LoggerTime t{};
  t.year = static_cast<int16_t>(year);
  t.month = static_cast<int16_t>(month);
  t.day = static_cast<int16_t>(day);
  t.hour = static_cast<int16_t>(hour);
  t.minute = static_cast<int16_t>(minute);
  t.second = static_cast<int16_t>(second);
  return t;
}

// 1078056000 is 12477 days plus 43200 s: 12418 days reach 2024-01-01 (34 years with 8 leap days),
// 59 more reach Feb 29, and then noon.
constexpr uint32_t kLeapDayNoon = 1078056000;  // 2024-02-29 12:00:00, a Thursday

TEST(ClockTest, CalendarConversionsBothWays) {
  struct Case {
    int year, month, day, hour, minute, second;
    uint32_t seconds;
    int dayOfWeek, dayOfYear;
  };
  // Each row is tried both ways, and the sub-second values 1234 and 77 must come through
  // untouched. For example, 315532800 is 3652 days (ten years, two of them leap) times 86400.
  const Case cases[] = {
      {1990, 1, 1, 0, 0, 0, 0, 2, 1},                     // the epoch, a Monday
      {1990, 3, 1, 0, 0, 0, 59 * 86400, 5, 60},          // 1990 is not a leap year
      {2000, 1, 1, 0, 0, 0, 315532800, 7, 1},            // 1992 and 1996 are leap years; a Saturday
      {2024, 2, 29, 12, 0, 0, kLeapDayNoon, 5, 60},      // leap day
      {2024, 12, 31, 23, 59, 59, 1104537599, 3, 366},    // last second of a leap year, a Tuesday
      {2038, 1, 19, 3, 14, 7, kLastValidSecond, 3, 19},  // last valid second, a Tuesday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    LoggerTime civil = Civil(c.year, c.month, c.day, c.hour, c.minute, c.second);
    civil.subSecond = 1234;
    LoggerSeconds s = TimeToSeconds(civil);
    EXPECT_EQ(s.seconds, c.seconds);
    EXPECT_EQ(s.subSecond, 1234u);
    LoggerTime t = SecondsToTime({c.seconds, 77});
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.dayOfWeek, c.dayOfWeek);
    EXPECT_EQ(t.dayOfYear, c.dayOfYear);
    EXPECT_EQ(t.subSecond, 77u);
  }
}

TEST(ClockTest, RoundTripOverTheValidRange) {
  int16_t lastDay = 0;
  // A step of three days plus 3607 s shifts the hour, minute and second each time, so the round
  // trip is checked at many times of day and not just at midnight.
  for (uint64_t s = 0; s <= kLastValidSecond; s += 86400 * 3 + 3607) {
    LoggerTime t = SecondsToTime({static_cast<uint32_t>(s), 0});
    ASSERT_EQ(TimeToSeconds(t).seconds, s);
    ASSERT_GE(t.dayOfWeek, 1);
    ASSERT_LE(t.dayOfWeek, 7);
    ASSERT_GE(t.dayOfYear, 1);
    ASSERT_LE(t.dayOfYear, 366);
    lastDay = t.dayOfYear;
  }
  // A nonzero last day of year shows the loop ran at least once.
  EXPECT_GT(lastDay, 0);
}

TEST(ClockTest, OutsideTheValidRangeWrapsWithoutOverflow) {
  // 2^32 - 1 is one second before the epoch once the count to 1970 wraps.
  LoggerTime t = SecondsToTime({0xFFFFFFFFu, 0});
  EXPECT_EQ(t.year, 1989);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.second, 59);
  LoggerTime before = Civil(1989, 12, 31, 23, 59, 59);
  // TimeToSeconds wraps the same way, so the last second before the epoch maps back to 0xFFFFFFFF.
  EXPECT_EQ(TimeToSeconds(before).seconds, 0xFFFFFFFFu);
  // One past the last valid second: the signed count is negative; the fields are meaningless but the
  // computation and the text stay defined and bounded.
  for (uint32_t s : {kLastValidSecond + 1, 0x80000000u, 0xC0000000u}) {
    t = SecondsToTime({s, 0});
    EXPECT_GT(t.second, -60);
    EXPECT_LT(t.second, 60);
    for (int style = 0; style <= 5; ++style) {
      char buf[kTimeStampSize];
      // Every style must return the length of the NUL-terminated text it wrote and stay below the
      // buffer size.
      int len = FormatTimeStamp({s, 5000}, buf, sizeof buf, style, 0);
      EXPECT_LT(len, kTimeStampSize);
      EXPECT_EQ(static_cast<int>(std::string(buf).size()), len);
    }
  }
  // 2040-01-01 is past the last valid second, yet it still gives its plain count: 18262 days (50
  // years with 12 leap days) times 86400.
  EXPECT_EQ(TimeToSeconds(Civil(2040, 1, 1, 0, 0, 0)).seconds, 1577836800u);
}

TEST(ClockTest, FormatTimeStampStyles) {
  struct Case {
    uint32_t seconds, microseconds;
    int style;
    int32_t utcOffset;
    const char* text;
  };
  // In style 1 a UTC offset other than -1 is subtracted in seconds and GMT is appended, so 3600
  // turns 12:00 into 11:00 GMT. Styles 0 and 2 put the day first, while 7 and 9 put the month
  // first. Microseconds appear as truncated milliseconds (999999 gives .999 and 999 gives .000).
  // They are shown only when nonzero, except in style 5, which always shows them.
  const Case cases[] = {
      {0, 0, 1, -1, "Mon, 1 Jan 1990 00:00:00"},
      {0, 0, 1, 0, "Mon, 1 Jan 1990 00:00:00 GMT"},
      {0, 0, 2, -1, "01/01/1990 00:00:00"},
      {0, 0, 3, -1, "1990-01-01 00:00:00"},
      {0, 0, 4, -1, "1990-01-01_00-00-00"},
      {0, 0, 5, -1, "1990-01-01_00-00-00.000"},
      {0, 0, 0, -1, "01/01/1990 00:00:00"},
      {kLeapDayNoon, 0, 1, 3600, "Thu, 29 Feb 2024 11:00:00 GMT"},
      {kLeapDayNoon, 0, 2, -1, "29/02/2024 12:00:00"},
      {kLeapDayNoon, 0, 3, -1, "2024-02-29 12:00:00"},
      {kLeapDayNoon, 0, 4, -1, "2024-02-29_12-00-00"},
      {kLeapDayNoon, 0, 5, -1, "2024-02-29_12-00-00.000"},
      {kLeapDayNoon, 0, 7, -1, "02/29/2024 12:00:00"},
      {kLeapDayNoon, 123456, 3, -1, "2024-02-29 12:00:00.123"},
      {kLeapDayNoon, 999, 3, -1, "2024-02-29 12:00:00.000"},
      {kLastValidSecond, 999999, 1, -1, "Tue, 19 Jan 2038 03:14:07.999"},
      {kLastValidSecond, 999999, 1, 3600, "Tue, 19 Jan 2038 02:14:07 GMT.999"},
      {kLastValidSecond, 999999, 2, -1, "19/01/2038 03:14:07.999"},
      {kLastValidSecond, 999999, 3, -1, "2038-01-19 03:14:07.999"},
      {kLastValidSecond, 999999, 4, -1, "2038-01-19_03-14-07.999"},
      {kLastValidSecond, 999999, 5, -1, "2038-01-19_03-14-07.999"},
      {kLastValidSecond, 999999, 9, -1, "01/19/2038 03:14:07.999"},
  };
  for (const Case& c : cases) {
    char buf[kTimeStampSize];
    LoggerSeconds time{c.seconds, c.microseconds};
    int len = FormatTimeStamp(time, buf, sizeof buf, c.style, c.utcOffset);
    EXPECT_STREQ(buf, c.text) << c.seconds << " style " << c.style;
    EXPECT_EQ(len, static_cast<int>(std::string(c.text).size()));
    // The input time is checked to be unchanged after the call.
    EXPECT_EQ(time.seconds, c.seconds);
  }
  char small[8];
  // An 8-byte buffer holds 7 characters plus the terminator: the text is cut rather than overrun,
  // and the return is the cut length.
  EXPECT_EQ(FormatTimeStamp({kLeapDayNoon, 5000}, small, sizeof small, 3, -1), 7);
  EXPECT_STREQ(small, "2024-02");
}

TEST(ClockTest, IntervalUnits) {
  struct Case {
    int32_t value, unit, seconds, microseconds;
  };
  // The unit numbers are 0 microseconds, 1 milliseconds, 2 seconds, 3 minutes, 4 hours and 5 days;
  // any other unit gives 0. A negative value keeps its sign in both parts, so -1500 ms is -1 s and
  // -500000 us. INT32_MIN minutes is 2^31 times 60, a multiple of 2^32, so it wraps to 0.
  const Case cases[] = {
      {2500000, 0, 2, 500000}, {-7, 0, 0, -7},     {1500, 1, 1, 500000},
      {-1500, 1, -1, -500000}, {5, 2, 5, 0},       {90, 3, 5400, 0},
      {2, 4, 7200, 0},         {3, 5, 259200, 0},  {7, 9, 0, 0},
      {7, -1, 0, 0},
      // Products wrap modulo 2^32: 30000 days is 2592000000 s.
      {30000, 5, static_cast<int32_t>(2592000000u - 4294967296u), 0},
      {INT32_MIN, 3, 0, 0},
      {INT32_MAX, 4, static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) * 3600u), 0},
  };
  for (const Case& c : cases) {
    SecUsec r = IntervalToSecUsec(c.value, c.unit);
    EXPECT_EQ(r.seconds, c.seconds) << c.value << " unit " << c.unit;
    EXPECT_EQ(r.microseconds, c.microseconds) << c.value << " unit " << c.unit;
  }
}

TEST(ClockTest, FloatIntervalUnits) {
  struct Case {
    float value;
    int32_t unit, seconds, microseconds;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The float form uses the same unit numbers and drops any fraction of a microsecond, so 0.5 us
  // gives 0.
  const Case cases[] = {
      {1.5f, 2, 1, 500000}, {-1.5f, 2, -1, -500000}, {250.0f, 1, 0, 250000}, {0.5f, 0, 0, 0},
      {2.0f, 3, 120, 0},    {1.0f, 4, 3600, 0},      {1.0f, 5, 86400, 0},     {1.5f, 9, 0, 0},
      // Beyond the 32-bit range the conversions saturate instead of being undefined.
      {1e30f, 2, INT32_MIN, INT32_MIN}, {1e30f, 5, INT32_MAX, INT32_MAX}, {-1e30f, 5, INT32_MIN, INT32_MIN},
      {inf, 3, INT32_MAX, INT32_MAX},   {nan, 2, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    SecUsec r = FloatIntervalToSecUsec(c.value, c.unit);
    EXPECT_EQ(r.seconds, c.seconds) << c.value << " unit " << c.unit;
    EXPECT_EQ(r.microseconds, c.microseconds) << c.value << " unit " << c.unit;
  }
  // FloatIntervalToSeconds returns the interval in float seconds, and 0 for an unknown unit such
  // as 6.
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(1500.0f, 0), 0.0015f);
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(1500.0f, 1), 1.5f);
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(2.0f, 2), 2.0f);
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(2.0f, 3), 120.0f);
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(1.0f, 4), 3600.0f);
  EXPECT_FLOAT_EQ(FloatIntervalToSeconds(1.0f, 5), 86400.0f);
  EXPECT_EQ(FloatIntervalToSeconds(1.0f, 6), 0.0f);
}

TEST(ClockTest, MinuteOfDay) {
  // The result is the minute of the day plus the leftover seconds in tenths: 3725 s is minute 62
  // with 5 s left, which is 50 tenths. A whole day is dropped first, so 86461 s gives minute 1 and
  // 10 tenths.
  MinuteOfDayResult r = MinuteOfDay(3725);  // 01:02:05
  EXPECT_EQ(r.tenths, 50);
  EXPECT_EQ(r.minute, 62);
  r = MinuteOfDay(86400 + 61);
  EXPECT_EQ(r.tenths, 10);
  EXPECT_EQ(r.minute, 1);
}

// With current set to 7, the sequence is 0. Current 13 matches the third listed id and gives 3, so
// the list is counted from 1. A current of 99 matches none, and then CurrentSequence gives 5 while
// CurrentSequenceOrNone gives -1. Each result selects gScanClocks[n].second as the scan timestamp.
// The saved ids are put back at the end.
TEST(ClockTest, CurrentSequence) {
  SequenceIds saved = gSequenceIds;
  gSequenceIds = {7, 7, {11, 12, 13, 0, 0}};
  EXPECT_EQ(CurrentSequence(), 0);
  EXPECT_EQ(CurrentScanTimestamp(), &gScanClocks[0].second);
  gSequenceIds.current = 13;
  EXPECT_EQ(CurrentSequence(), 3);
  EXPECT_EQ(CurrentSequenceOrNone(), 3);
  EXPECT_EQ(CurrentScanTimestamp(), &gScanClocks[3].second);
  gSequenceIds.current = 99;
  EXPECT_EQ(CurrentSequence(), 5);
  EXPECT_EQ(CurrentSequenceOrNone(), -1);
  EXPECT_EQ(CurrentScanTimestamp(), &gScanClocks[5].second);
  gSequenceIds = saved;
}

}  // namespace
