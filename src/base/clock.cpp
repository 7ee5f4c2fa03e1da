/*
 * Converts between the logger's second count since 1990 and calendar fields, turns interval values
 * given in unit codes into seconds and microseconds, writes time stamps as text, and maps the
 * running sequence's identifier to the index of its scan clock. TimeToSeconds and SecondsToTime
 * are inverse forms of one civil-day formula that counts years from March, and SecondsToTime calls
 * TimeToSeconds on January 1 of the year it finds to get the day of the year. The six scan clocks
 * are zeroed by a registered compile-state reset, and CurrentScanTimestamp reads whichever clock
 * CurrentSequence picks from gSequenceIds.
 */
#include "base/clock.h"

#include <cstdio>
#include <limits>

#include "base/compile_state.h"
#include "base/numeric.h"

SequenceIds gSequenceIds{};
ScanClock gScanClocks[6] = {};

namespace {

// The calendar is computed in signed 32-bit words as the logger does; the steps that can leave that
// range (the seconds product, the shift to 1970) go through uint32_t and convert back explicitly,
// which wraps instead of being undefined.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Double to single precision; beyond the float range the result is the infinity of that sign, written
// out because such a conversion is not defined in C++.
float NarrowToFloat(double v) {
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* NameAt(const char* const* names, int count, int index1) {
  return (index1 >= 1 && index1 <= count) ? names[index1 - 1] : "???";
}

}  // namespace

LoggerSeconds TimeToSeconds(const LoggerTime& time) {
  // Days from the civil date with a year that starts in March; 16-bit fields keep every product here
  // well inside 32 bits.
  int32_t y = time.year;
  int32_t m = time.month;
  // January and February are months 10 and 11 of the previous March-based year, and March becomes
  // month 0, so the leap day falls at the end of the year.
  if (m < 3) {
    y -= 1;
    m += 9;
  } else {
    m -= 3;
  }
  int32_t c = y / 100;
  int32_t ya = y % 100;
  // Worked for 1990-01-01: y 1989, m 10, c 19, ya 89 give 32507 + 693960 + 306 + 1 - 719469 = 7305
  // days since 1970, and 7305 x 86400 is exactly kEpochFrom1970, so the result is 0.
  int32_t days = (1461 * ya) / 4 + (146097 * c) / 4 + (153 * m + 2) / 5 + time.day - 719469;
  // The sum is taken in uint32_t and the epoch shift is subtracted there, so a date before 1990
  // wraps to a large count instead of becoming negative.
  uint32_t s = static_cast<uint32_t>(days) * 86400u + static_cast<uint32_t>(time.hour) * 3600u +
               static_cast<uint32_t>(time.minute) * 60u + static_cast<uint32_t>(time.second) - kEpochFrom1970;
  return {s, time.subSecond};
}

LoggerTime SecondsToTime(const LoggerSeconds& time) {
  LoggerTime t{};
  t.subSecond = time.subSecond;
  // Adding the epoch back gives seconds since 1970 in a signed word, the form the day arithmetic
  // below divides.
  int32_t u = Wrap(time.seconds + kEpochFrom1970);
  t.second = static_cast<int16_t>(u % 60);
  t.minute = static_cast<int16_t>((u / 60) % 60);
  t.hour = static_cast<int16_t>((u / 3600) % 24);
  int32_t d = u / 86400;
  // Day 0 is 1970-01-01, a Thursday: (0 + 4) % 7 + 1 = 5, where 1 is Sunday.
  t.dayOfWeek = static_cast<int16_t>((d + 4) % 7 + 1);
  d += 719469;
  // Inverse of TimeToSeconds, worked for day 7305: d 726774, c 19, r 32813, ya 89, then r 307, m
  // 10, day 1, year 1989; m 10 is January, so the date is 1990-01-01.
  int32_t c = (4 * d - 1) / 146097;
  int32_t r = ((4 * d - 1) - 146097 * c) / 4;
  int32_t ya = (4 * r + 3) / 1461;
  r = ((4 * r + 3) - 1461 * ya + 4) / 4;
  int32_t m = (5 * r - 3) / 153;
  t.day = static_cast<int16_t>(((5 * r - 3) - 153 * m + 5) / 5);
  int32_t year = 100 * c + ya;
  // Months 10 and 11 of the March-based year are January and February, which belong to the next
  // calendar year.
  if (m >= 10) {
    t.month = static_cast<int16_t>(m - 9);
    year += 1;
  } else {
    t.month = static_cast<int16_t>(m + 3);
  }
  t.year = static_cast<int16_t>(year);
  LoggerTime jan1 = t;
  jan1.month = 1;
  jan1.day = 1;
  // The day of the year is the whole-day distance from January 1 of the same year, plus one.
  uint32_t sinceJan1 = time.seconds - TimeToSeconds(jan1).seconds;
  t.dayOfYear = static_cast<int16_t>(Wrap(sinceJan1) / 86400 + 1);
  return t;
}

SecUsec IntervalToSecUsec(int32_t value, int32_t unit) {
  // The product is taken in uint32_t and converted back, so a large count of minutes, hours or
  // days wraps modulo 2^32.
  auto times = [value](uint32_t factor) { return Wrap(static_cast<uint32_t>(value) * factor); };
  switch (unit) {
    // Division truncates toward zero, so -1500000 microseconds gives {-1, -500000}.
    case kUnitMicroseconds: return {value / 1000000, value % 1000000};
    case kUnitMilliseconds: return {value / 1000, (value % 1000) * 1000};
    case kUnitSeconds: return {value, 0};
    case kUnitMinutes: return {times(60), 0};
    case kUnitHours: return {times(3600), 0};
    case kUnitDays: return {times(86400), 0};
    default: return {0, 0};
  }
}

SecUsec FloatIntervalToSecUsec(float value, int32_t unit) {
  // Microseconds per unit, indexed by the unit code; the code is range-checked before the table is
  // read.
  static constexpr double kFactor[] = {1.0, 1000.0, 1e6, 6e7, 3.6e9, 8.64e10};
  if (unit < 0 || unit > kUnitDays) return {0, 0};
  // Worked for 1.5 minutes: 1.5 x 6e7 = 9e7 microseconds, giving 90 seconds and a remainder of 0.
  float us = NarrowToFloat(static_cast<double>(value) * kFactor[unit]);
  int32_t seconds = FloatToLongSaturated(NarrowToFloat(static_cast<double>(us) / 1e6));
  // The remainder is taken from the single-precision microsecond value, so seconds and remainder
  // add up to that rounded value.
  double rest = static_cast<double>(us) - static_cast<double>(seconds) * 1e6;
  return {seconds, FloatToLongSaturated(NarrowToFloat(rest))};
}

float FloatIntervalToSeconds(float value, int32_t unit) {
  switch (unit) {
    case kUnitMicroseconds: return value / 1e6f;
    case kUnitMilliseconds: return value / 1000.0f;
    case kUnitSeconds: return value;
    case kUnitMinutes: return value * 60.0f;
    case kUnitHours: return value * 3600.0f;
    case kUnitDays: return value * 86400.0f;
    default: return 0.0f;
  }
}

MinuteOfDayResult MinuteOfDay(uint32_t seconds) {
  // Worked for 125 seconds: {50, 2}. The tenths come from whole seconds only, so they are always a
  // multiple of 10, and the minute restarts at 0 each day.
  return {static_cast<int32_t>(seconds % 60 * 10), static_cast<int32_t>(seconds / 60 % 1440)};
}

int FormatTimeStamp(const LoggerSeconds& time, char* buf, int size, int style, int32_t utcOffset) {
  if (buf == nullptr || size <= 0) return 0;
  LoggerSeconds copy = time;
  // The offset is subtracted in uint32_t, so a time before the offset wraps.
  if (style == 1 && utcOffset != -1) copy.seconds -= static_cast<uint32_t>(utcOffset);
  LoggerTime t = SecondsToTime(copy);
  // The fields are passed as unsigned for %2.2u, which prints at least two digits with a leading
  // zero: 5 gives "05".
  auto u = [](int16_t v) { return static_cast<unsigned>(v); };
  auto n = static_cast<size_t>(size);
  int len = 0;
  switch (style) {
    case 1:
      len = std::snprintf(buf, n, "%s, %d %s %d %2.2u:%2.2u:%2.2u%s", NameAt(kDayNames, 7, t.dayOfWeek),
                          t.day, NameAt(kMonthNames, 12, t.month), t.year, u(t.hour), u(t.minute), u(t.second),
                          utcOffset != -1 ? " GMT" : "");
      break;
    case 2:
      len = std::snprintf(buf, n, "%2.2u/%2.2u/%d %2.2u:%2.2u:%2.2u", u(t.day), u(t.month), t.year, u(t.hour),
                          u(t.minute), u(t.second));
      break;
    case 3:
      len = std::snprintf(buf, n, "%2.2u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u", u(t.year), u(t.month), u(t.day),
                          u(t.hour), u(t.minute), u(t.second));
      break;
    case 4:
    case 5:
      len = std::snprintf(buf, n, "%2.2u-%2.2u-%2.2u_%2.2u-%2.2u-%2.2u", u(t.year), u(t.month), u(t.day),
                          u(t.hour), u(t.minute), u(t.second));
      break;
    default:
      len = std::snprintf(buf, n, "%2.2u/%2.2u/%d %2.2u:%2.2u:%2.2u", u(t.month), u(t.day), t.year, u(t.hour),
                          u(t.minute), u(t.second));
      break;
  }
  if (len < 0) len = 0;
  // snprintf returns the length it would have written; when that does not fit, the buffer holds
  // size - 1 characters and that is the length returned.
  if (len >= size) return size - 1;
  if (time.subSecond != 0 || style == 5) {
    // The sub-second is taken in microseconds here: 250000 gives ".250".
    int more = std::snprintf(buf + len, static_cast<size_t>(size - len), ".%3.3u", time.subSecond / 1000);
    // A suffix that was cut counts only as far as the buffer end.
    len = (more < 0) ? len : (len + more >= size ? size - 1 : len + more);
  }
  return len;
}

int32_t CurrentSequenceOrNone() {
  // The main sequence is checked first, then the slots in order; the first match wins.
  if (gSequenceIds.current == gSequenceIds.main) return 0;
  for (int32_t i = 0; i < 5; ++i) {
    if (gSequenceIds.current == gSequenceIds.slots[i]) return i + 1;
  }
  return -1;
}

int32_t CurrentSequence() {
  int32_t s = CurrentSequenceOrNone();
  // An unknown sequence shares the clock of slot 5.
  return s < 0 ? 5 : s;
}

const LoggerSeconds* CurrentScanTimestamp() { return &gScanClocks[CurrentSequence()].second; }

namespace {
void ResetScanClocks() {
  for (ScanClock& c : gScanClocks) c = {};
}
// Registered at static initialisation, so every ResetCompileState zeroes all six scan clocks.
CompileStateReset gScanClocksReset(&ResetScanClocks);
}  // namespace
