// The logger's clock: seconds since 1990-01-01 00:00:00 with a sub-second part, the broken-down
// calendar time, interval unit codes and the text forms of a time stamp. Valid from 1990-01-01 00:00:00
// (0) to 2038-01-19 03:14:07 (1516331647); past that the count since 1970 no longer fits a signed word
// and the calendar fields are meaningless (but always computed without overflow).
#pragma once

#include <cstdint>

// The sub-second unit depends on the source: 100 microseconds in record and scan time stamps,
// microseconds for FormatTimeStamp.
struct LoggerSeconds {
  uint32_t seconds;
  uint32_t subSecond;
};
static_assert(sizeof(LoggerSeconds) == 8);

struct LoggerTime {
  uint32_t subSecond;  // copied unchanged
  int16_t second;      // 0-59
  int16_t minute;      // 0-59
  int16_t hour;        // 0-23
  int16_t day;         // 1-31
  int16_t month;       // 1-12
  int16_t year;        // full year
  int16_t dayOfWeek;   // 1-7, 1 = Sunday
  int16_t dayOfYear;   // 1-366
};
static_assert(sizeof(LoggerTime) == 20);

constexpr uint32_t kLastValidSecond = 1516331647;  // 2038-01-19 03:14:07
// Seconds from 1970-01-01 to the logger's epoch 1990-01-01.
constexpr uint32_t kEpochFrom1970 = 631152000;

enum IntervalUnit : int32_t {
  kUnitMicroseconds = 0,
  kUnitMilliseconds = 1,
  kUnitSeconds = 2,
  kUnitMinutes = 3,
  kUnitHours = 4,
  kUnitDays = 5,
};

struct SecUsec {
  int32_t seconds;
  int32_t microseconds;
};

// Uses year, month, day, hour, minute, second and the sub-second; ignores day of week and day of year.
// Exact for the years 1990 to 2037; the seconds wrap modulo 2^32 outside them.
LoggerSeconds TimeToSeconds(const LoggerTime& time);
// Fills every field of the broken-down time.
LoggerTime SecondsToTime(const LoggerSeconds& time);

// Interval in a unit code to {seconds, microseconds}: signed, a negative value gives a negative
// remainder, products wrap modulo 2^32; an unknown unit gives {0, 0}.
SecUsec IntervalToSecUsec(int32_t value, int32_t unit);
// The same from a float: microseconds computed in double, held in single precision, then split.
// Values beyond the 32-bit range saturate as FloatToLongSaturated does.
SecUsec FloatIntervalToSecUsec(float value, int32_t unit);
// The interval in seconds, in single precision; an unknown unit gives 0.
float FloatIntervalToSeconds(float value, int32_t unit);

// {tenths of a second within the minute, minute of the day}.
struct MinuteOfDayResult {
  int32_t tenths;
  int32_t minute;
};
MinuteOfDayResult MinuteOfDay(uint32_t seconds);

// Longest text FormatTimeStamp writes, with its terminator: "Wed, 31 Dec 2037 23:59:59 GMT.999".
constexpr int kTimeStampSize = 48;

// Writes the time stamp (sub-second in microseconds) in the given style into buf (size bytes, always
// terminated) and returns its length:
//   1 "Mon, 1 Jan 1990 00:00:00 GMT" (utcOffset seconds subtracted first; with utcOffset -1, unknown,
//     the time is taken as it is and " GMT" left off)
//   2 "dd/mm/yyyy hh:mm:ss"   3 "yyyy-mm-dd hh:mm:ss"   4, 5 "yyyy-mm-dd_hh-mm-ss"
//   other "mm/dd/yyyy hh:mm:ss"
// ".mmm" milliseconds follow when the sub-second is not zero, and always for style 5.
int FormatTimeStamp(const LoggerSeconds& time, char* buf, int size, int style, int32_t utcOffset);

// Which sequence is running: the identifier of the sequence being compiled or run, the main sequence's
// and the five slow-sequence slots' (0 = free slot). Set by the compile driver and the sequence
// bookkeeping.
struct SequenceIds {
  uint32_t current;
  uint32_t main;
  uint32_t slots[5];
};
extern SequenceIds gSequenceIds;

// 0 for the main sequence, 1-5 for a slow-sequence slot, 5 when the current sequence is neither.
int32_t CurrentSequence();
// The same with -1 when the current sequence is neither.
int32_t CurrentSequenceOrNone();

// Per sequence (main, then the five slow slots): the second clock and the hour clock of the running scan.
struct ScanClock {
  LoggerSeconds second;  // seconds since 1990, units of 100 microseconds within the second
  int32_t hours;
  int32_t withinHour;   // units of 100 microseconds within the hour, below 36000000
  uint8_t hasScan;
  uint8_t timingStarted;
  uint8_t pad[2];
};
static_assert(sizeof(ScanClock) == 20);
extern ScanClock gScanClocks[6];

// The {seconds, sub-second} time of the running scan of the current sequence (slot 5 when the sequence
// is unknown); the table nodes and the time functions take it as their time base.
const LoggerSeconds* CurrentScanTimestamp();
