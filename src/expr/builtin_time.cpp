/*
 * Implements the timer, interval-test, daylight-saving and clock built-ins of the expression
 * evaluator. Timer slots share TimerOption, which takes a TIMER record off the stack and moves a
 * TimerEntry's counts forward from bases read off the scan clock and the OS ticks. The interval
 * tests get the time from CurrentScanTime, either as an hour and its 100-microsecond units or as
 * seconds, and compare it with due points from TimeToIntervalPoint. The daylight-saving slots keep
 * their last offset in file-level state, cleared by the compile reset hook, and move the clock and
 * the UTC offset setting only outside a compile.
 */
#include "expr/builtin_time.h"

#include <cstring>

#include "base/checksums.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/numeric.h"
#include "base/string_scanner.h"
#include "base/text_util.h"
#include "expr/builtin_run_tables.h"
#include "expr/evaluator.h"
#include "expr/expr_services.h"
#include "base/host_platform.h"

// The settings pointer and the callback are checked for null before use; BuiltinClockChange points
// gClockChangeTarget at its accumulator.
int32_t* gUtcOffsetSetting = nullptr;
void (*gMarkSettingsChanged)() = nullptr;
float* gClockChangeTarget = nullptr;

namespace {

// All bits set, returned when no timer exists.
constexpr uint32_t kFloatNanBits = 0xFFFFFFFF;
constexpr uint32_t kFloatTrueBits = 0xBF800000;  // -1.0
// The status word and bit that switch the high-resolution tick source on.
constexpr int32_t kTickSourceStatusWord = 0;
constexpr uint32_t kTickSourceBit = 0x1;
// One day in milliseconds: the re-arm period that keeps every timer update within a day.
constexpr int32_t kOneDayMs = 86400000;
// The settings' own semaphore, below the table semaphores (7 and up).
constexpr int32_t kSettingsSemaphore = 6;

// lastOffset of -1 means no offset has been seen yet; lastChange holds the clock seconds of the
// last applied change.
struct DstState {
  int32_t lastOffset = -1;
  uint32_t lastChange = 0;
  bool changed = false;  // a change has been applied since start
};
DstState dst;

// Taken and cleared by BuiltinClockChange inside a critical section.
float clockChangeAccumulator = 0.0f;
// -1 until BuiltinTimeUntilTransmit picks its slot once with RandomBelow.
int32_t transmitSlotOffset = -1;

// Registered through gReset, so each compile starts with no DST history, no accumulated change and
// no transmit slot.
void ResetTimeState() {
  dst = DstState{};
  clockChangeAccumulator = 0.0f;
  gClockChangeTarget = nullptr;
  transmitSlotOffset = -1;
}
CompileStateReset gReset(&ResetTimeState);

bool Compiling() { return gRunState == kRunStateCompiling; }

// Moves a running timer's counts on to now.
void UpdateTimer(TimerEntry& t) {
  uint32_t ms = MillisecondClock();
  uint32_t ticks = OsGetTicks();
  // Deltas are taken in unsigned arithmetic, so a counter wrap between updates still gives the
  // right difference while less than a full wrap has passed.
  t.milliseconds = static_cast<int32_t>(static_cast<uint32_t>(t.milliseconds) + (ms - t.millisecondBase));
  t.ticks += ticks - t.tickBase;
  // New bases make the next update add only the time from now on.
  t.millisecondBase = ms;
  t.tickBase = ticks;
}

// Sets the bases only, so a timer restarted after a stop continues from its stopped counts.
void StartBases(TimerEntry& t) {
  t.millisecondBase = MillisecondClock();
  t.tickBase = OsGetTicks();
}

// The one-day re-arm: no update may span more than a day of the millisecond clock.
void TimerDayCallback(uint32_t number) {
  TimerEntry* t = TimerAt(static_cast<int32_t>(number));
  if (t == nullptr) return;
  if (t->running != 0) UpdateTimer(*t);
  OsStartTimer(&TimerDayCallback, number, kOneDayMs, 0);
}

// Takes the TIMER record (and the number below it when it is an expression) off the stack. The check
// converts a computed number to a LONG, so it is read as one.
TimerEntry* TimerOfRecord(uint32_t*& stk, int32_t* number, int32_t* units) {
  const uint32_t* record = HostPtr<const uint32_t>(PopWord(stk));
  if (record == nullptr) return nullptr;
  *number = static_cast<int32_t>(record[0]);
  *units = static_cast<int32_t>(record[1]);
  // 0x80000000 in word 0 marks a computed timer number, popped from below the record.
  if (record[0] == 0x80000000u) *number = PopLong(stk);
  return TimerAt(*number);
}

uint32_t TimerOption(uint32_t*& stk, int option) {
  int32_t number = 0;
  int32_t units = 0;
  TimerEntry* t = TimerOfRecord(stk, &number, &units);
  if (t == nullptr) return kFloatNanBits;
  switch (option) {
    // Start: a stopped timer resumes from its counts, and a running one is only brought up to
    // date.
    case 0:
      if (t->running == 0) {
        t->running = 1;
        StartBases(*t);
        // Units 0 read ticks, so the status bit that switches on the high-resolution tick source
        // is set.
        if (units == 0) OsSetStatusBits(kTickSourceStatusWord, kTickSourceBit);
      } else {
        UpdateTimer(*t);
      }
      return FloatResult(TimerReadInUnits(units, *t));
    case 1:
      if (t->running != 0) {
        UpdateTimer(*t);
        t->running = 0;
        if (units == 0) OsClearStatusBits(kTickSourceStatusWord, kTickSourceBit);
      }
      return FloatResult(TimerReadInUnits(units, *t));
    // Reset zeroes the counts and runs; units 2 and up also arm the daily callback.
    case 2:
      t->running = 1;
      StartBases(*t);
      t->ticks = 0;
      t->milliseconds = 0;
      if (units == 0) OsSetStatusBits(kTickSourceStatusWord, kTickSourceBit);
      if (units >= 2) OsStartTimer(&TimerDayCallback, static_cast<uint32_t>(number), kOneDayMs, 0);
      return 0;
    case 3:
      t->ticks = 0;
      t->milliseconds = 0;
      t->running = 0;
      return 0;
    // Read: a running timer is updated first.
    default:
      if (t->running != 0) UpdateTimer(*t);
      return FloatResult(TimerReadInUnits(units, *t));
  }
}

// Pairs compare first word first.
int Compare(const ScanTimePair& a, const ScanTimePair& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  return 0;
}

// A modulus of 0 gives 0 instead of dividing by zero.
int64_t Mod(int64_t a, int64_t b) { return b == 0 ? 0 : a % b; }

// The test unit of an interval: seconds above 3600 s, else 100-microsecond units.
ScanTimeMode ModeOfInterval(const SecUsec& interval) {
  // Example: 2 hours is above 3600 s and so tests in seconds; 30 minutes tests in 100-microsecond
  // units.
  int64_t usec = int64_t{interval.seconds} * 1000000 + interval.microseconds;
  return usec > int64_t{3600} * 1000000 ? kScanTimeSeconds : kScanTimeUnits;
}

int64_t InUnits(const SecUsec& v, ScanTimeMode mode) {
  if (mode == kScanTimeSeconds) return v.seconds;
  // Example: 1.5 s in units mode is 15000.
  return int64_t{v.seconds} * 10000 + v.microseconds / 100;
}

uint32_t IfTimeRecord(uint32_t* r) {
  SecUsec interval{static_cast<int32_t>(r[kIfTimeIntervalSeconds]), static_cast<int32_t>(r[kIfTimeIntervalMicroseconds])};
  // An interval of 0 is always due.
  if (interval.seconds == 0 && interval.microseconds == 0) return kFloatTrueBits;
  // Words 8 and 9 are in the unit that the argument check chose by the interval's whole seconds.
  ScanTimeMode mode = interval.seconds > kIfTimeSecondsThreshold ? kScanTimeSeconds : kScanTimeUnits;
  ScanTimePair now = CurrentScanTime(mode);
  ScanTimePair next{static_cast<int32_t>(r[kIfTimeNextDue]), static_cast<int32_t>(r[kIfTimeNextDue + 1])};
  ScanTimePair last{static_cast<int32_t>(r[kIfTimeLastTested]), static_cast<int32_t>(r[kIfTimeLastTested + 1])};
  auto store = [](uint32_t* w, const ScanTimePair& p) {
    w[0] = static_cast<uint32_t>(p.high);
    w[1] = static_cast<uint32_t>(p.low);
  };
  // Between the last test and the stored due point the stored point still holds; otherwise the
  // clock jumped back or a due point was missed.
  if (Compare(now, next) <= 0 && Compare(now, last) > 0) {
    // Before the due point: not due yet.
    if (Compare(now, next) < 0) return 0;
    store(r + kIfTimeLastTested, now);
    // At the due point: advance by one interval in the record's unit, carrying whole hours out of
    // the units.
    int64_t step = static_cast<int32_t>(r[kIfTimeIntervalUnits]);
    if (mode == kScanTimeSeconds) {
      next.high += step;
    } else {
      next.low += step;
      next.high += next.low / kUnitsPerHour;
      next.low %= kUnitsPerHour;
    }
    store(r + kIfTimeNextDue, next);
    return kFloatTrueBits;
  }
  // After a jump the due point is recomputed, and the test is due only when now lies exactly on an
  // interval point.
  store(r + kIfTimeLastTested, now);
  ScanTimePair due{};
  int64_t d = TimeToIntervalPoint(static_cast<int32_t>(r[kIfTimeIntoUnits]), static_cast<int32_t>(r[kIfTimeIntervalUnits]),
                                  &due, mode);
  store(r + kIfTimeNextDue, due);
  return d == 0 ? kFloatTrueBits : 0;
}

// The day after which the last week of February starts.
int32_t FebruaryLastWeekAfter(int32_t year) { return year % 4 == 0 ? 22 : 21; }

// The start of a month in seconds since 1990.
int64_t MonthStart(int32_t year, int32_t month) {
  LoggerTime t{};
  t.year = static_cast<int16_t>(year);
  t.month = static_cast<int16_t>(month);
  t.day = 1;
  return TimeToSeconds(t).seconds;
}

// Step 1 of both daylight-saving functions: right after the clock was set back, no new change.
bool JustSetBack(int32_t set, uint32_t now) {
  // Example: a change applied at 10:00 with the clock now at 09:30 gives 1800 s, at most 3600, so
  // no new change is made during the repeated hour.
  return set == -1 && dst.changed && now <= dst.lastChange && dst.lastChange - now <= 3600;
}

uint32_t FinishDaylightSaving(int32_t set, int32_t offset, LoggerSeconds now) {
  // Moving the clock and the settings belongs to the running logger, never to a compile.
  if (set == -1 && !Compiling()) ApplyDstOffset(offset, now);
  return LongResult(offset);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

int32_t TimerCount() { return gTimerCount; }

TimerEntry* TimerAt(int32_t number) {
  // Numbers run from 0 to TimerCount() - 1; any other number gives null.
  if (number < 0 || number >= TimerCount()) return nullptr;
  return &gTimerTable[number];
}

float TimerReadInUnits(int32_t units, const TimerEntry& entry) {
  switch (units) {
    case 0: return static_cast<float>(entry.ticks) * 0.6666667f;
    case 1: return static_cast<float>(entry.milliseconds);
    // Units 2 to 5 use integer division, so reads are whole seconds, minutes, hours or days,
    // truncated.
    case 2: return static_cast<float>(entry.milliseconds / 1000);
    case 3: return static_cast<float>(entry.milliseconds / 60000);
    case 4: return static_cast<float>(entry.milliseconds / 3600000);
    case 5: return static_cast<float>(entry.milliseconds / 86400000);
    default: return 0.0f;
  }
}

uint32_t MillisecondClock() {
  // One time per scan: the scan clock in milliseconds, wrapping as a 32-bit millisecond counter does.
  ScanTimePair now = CurrentScanTime(kScanTimeUnits);
  // Example: 2 hours and 12345 units give 7200000 + 1234 = 7201234 ms.
  return static_cast<uint32_t>(now.high) * 3600000u + static_cast<uint32_t>(now.low / 10);
}

ScanTimePair CurrentScanTime(ScanTimeMode mode) {
  int32_t sequence = CurrentSequenceOrNone();
  const ScanClock* clock = nullptr;
  // A sequence's own clock wins once its timing has started; otherwise the main clock once it has
  // scanned; otherwise the OS time.
  if (sequence >= 1 && gScanClocks[sequence].timingStarted != 0) clock = &gScanClocks[sequence];
  else if (gScanClocks[0].hasScan != 0) clock = &gScanClocks[0];
  if (clock != nullptr) {
    if (mode == kScanTimeUnits) return {clock->hours, clock->withinHour};
    return {clock->second.seconds, clock->second.subSecond};
  }
  LoggerSeconds now = OsGetTime();
  if (mode == kScanTimeUnits)
    return {now.seconds / 3600, int64_t{now.seconds % 3600} * 10000 + now.subSecond / 100};
  return {now.seconds, now.subSecond};
}

int64_t TimeToIntervalPoint(int64_t timeInto, int64_t interval, ScanTimePair* out, ScanTimeMode mode) {
  ScanTimePair now = CurrentScanTime(mode);
  // With interval 0, now itself is due.
  if (interval == 0) {
    *out = now;
    return 0;
  }
  if (mode == kScanTimeSeconds) {
    // d is the signed distance to timeInto within the current interval; when negative, the next
    // interval's point is stored. Example: interval 60, timeInto 10: at 125 d is 5 and the due
    // point 130; at 135 d is -5 and the due point 190.
    int64_t d = timeInto - Mod(now.high, interval);
    *out = {now.high + d + (d < 0 ? interval : 0), 0};
    return d;
  }
  int64_t d = timeInto - Mod(now.low, interval);
  int64_t next = now.low + d + (d < 0 ? interval : 0);
  *out = {now.high + next / kUnitsPerHour, next % kUnitsPerHour};
  return d;
}

bool IsTimeIntoMonthInterval(int32_t timeInto, int32_t months) {
  ScanTimePair now = CurrentScanTime(kScanTimeSeconds);
  // Only on a whole second.
  if (now.low != 0) return false;
  // An interval of no months cannot be divided into; it is always due, as an interval of 0 s is.
  if (months == 0) return true;
  LoggerTime tm = SecondsToTime({static_cast<uint32_t>(now.high), 0});
  // A timeInto of 0 or more counts from the start of a month where m is 1; a negative one counts
  // back from the next month's start in a month where m is 0. Example: months 3 with timeInto 0
  // fires in January, April, July and October.
  int32_t m = tm.month % months;
  bool qualifies = months == 1 || (timeInto >= 0 && m == 1) || (timeInto < 0 && m == 0);
  if (!qualifies) return false;
  if (timeInto == 0) return tm.day == 1 && tm.hour == 0 && tm.minute == 0 && tm.second == 0;
  int64_t start;
  if (timeInto > 0) start = MonthStart(tm.year, tm.month);
  else if (tm.month == 12) start = MonthStart(tm.year + 1, 1);
  else start = MonthStart(tm.year, tm.month + 1);
  // Compared as 32-bit values, as the clock's seconds are unsigned.
  return static_cast<uint32_t>(start + timeInto) == static_cast<uint32_t>(now.high);
}

// Gives 3600 once the n-th weekday of the month at hour has passed, n 5 meaning the last one, else
// 0; later months give 3600 and earlier ones 0.
int32_t IsPastDstTransition(const LoggerTime& tm, int32_t n, int32_t weekday, int32_t month, int32_t hour) {
  if (tm.month < month) return 0;
  if (tm.month > month) return 3600;
  // d is the number of days since the last such weekday, and last is its date; example: three days
  // after it on the 10th gives d 3 and last 7.
  int32_t d = ((tm.dayOfWeek - weekday) % 7 + 7) % 7;
  int32_t last = tm.day - d;
  if (last < 1) return 0;
  if (n == 5) {
    int32_t after;
    if (month == 2) after = FebruaryLastWeekAfter(tm.year);
    else if (month == 4 || month == 6 || month == 9 || month == 11) after = 23;
    else after = 24;
    if (last <= after) return 0;
  } else {
    // nth moves last back to the first week: 1 to 7 makes last the n-th such weekday, and above 7
    // the n-th one is already past.
    int32_t nth = last - 7 * (n - 1);
    if (nth < 1) return 0;
    if (nth > 7) return 3600;
  }
  // On a later day than the transition day it has passed; on the day itself the hour decides.
  if (d != 0) return 3600;
  return tm.hour >= hour ? 3600 : 0;
}

int32_t UsDaylightSavingOffset(int32_t seconds) {
  LoggerTime tm = SecondsToTime({static_cast<uint32_t>(seconds), 0});
  int32_t start, stop;
  if (tm.year < 2007) {
    start = IsPastDstTransition(tm, 1, 1, 4, 2);
    stop = IsPastDstTransition(tm, 5, 1, 10, 2);
  } else {
    start = IsPastDstTransition(tm, 2, 1, 3, 2);
    stop = IsPastDstTransition(tm, 1, 1, 11, 2);
  }
  // The start's 3600 holds until the stop has passed, then 0.
  return stop != 0 ? 0 : start;
}

void ApplyDstOffset(int32_t offset, LoggerSeconds now) {
  // The first offset seen is only recorded; the clock and the setting stay as they are.
  if (dst.lastOffset == -1) {
    dst.lastOffset = offset;
    return;
  }
  if (offset == dst.lastOffset) return;
  dst.lastChange = now.seconds;
  dst.changed = true;
  // Example: going from 0 to 3600 gives +3600, and from 3600 to 0 gives -3600.
  int32_t change = dst.lastOffset == 0 ? offset : -dst.lastOffset;
  // A setting of -1 is left unchanged.
  if (gUtcOffsetSetting != nullptr && *gUtcOffsetSetting != -1) {
    OsTakeSemaphore(kSettingsSemaphore, 0);
    *gUtcOffsetSetting += change;
    if (gMarkSettingsChanged != nullptr) gMarkSettingsChanged();
  }
  OsSetTime(now);
  dst.lastOffset = offset;
}

int32_t DateTextToSeconds(const char* text, int32_t layout) {
  if (text == nullptr) return 0;
  int16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Fields that do not scan stay 0.
  switch (layout) {
    case 1:
      ScanString(text, "%hd/%hd/%hd %hd:%hd:%hd", month, day, year, hour, minute, second);
      break;
    case 2: {
      const char* p = text;
      while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
      if (*p == '\0') break;
      ScanString(p, "%hd", day);
      const char* blank = std::strchr(p, ' ');
      if (blank == nullptr) break;
      static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
      const char* name = blank + 1;
      // 13 marks a month name that matches none.
      month = 13;
      for (int16_t i = 0; i < 12; ++i) {
        // Requires three characters, so a shorter name cannot match.
        if (StrNCmpNoCase(name, kMonths[i], 3) == 0 && std::strlen(name) >= 3) {
          month = static_cast<int16_t>(i + 1);
          break;
        }
      }
      // Four characters after the start of the month name, never past the end of the text.
      const char* rest = name;
      for (int i = 0; i < 4 && *rest != '\0'; ++i) ++rest;
      ScanString(rest, "%hd %hd:%hd:%hd", year, hour, minute, second);
      break;
    }
    case 3:
      ScanString(text, "%hd/%hd/%hd %hd:%hd:%hd", day, month, year, hour, minute, second);
      break;
    case 4:
      ScanString(text, "%hd-%hd-%hd %hd:%hd:%hd", year, month, day, hour, minute, second);
      break;
    case 5:
    case 6:
      ScanString(text, "%hd-%hd-%hd_%hd-%hd-%hd", year, month, day, hour, minute, second);
      break;
    default:
      return 0;
  }
  LoggerTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  // The seconds are narrowed to 32 bits.
  return static_cast<int32_t>(TimeToSeconds(t).seconds);
}

// ---------------------------------------------------------------------------------------------------
// Slots.

uint32_t BuiltinTimerStart(uint32_t*& stk) { return TimerOption(stk, 0); }
uint32_t BuiltinTimerStop(uint32_t*& stk) { return TimerOption(stk, 1); }
uint32_t BuiltinTimerReset(uint32_t*& stk) { return TimerOption(stk, 2); }
uint32_t BuiltinTimerStopReset(uint32_t*& stk) { return TimerOption(stk, 3); }
uint32_t BuiltinTimerRead(uint32_t*& stk) { return TimerOption(stk, 4); }

uint32_t BuiltinIfTime(uint32_t*& stk) {
  uint32_t* record = HostPtr<uint32_t>(PopWord(stk));
  if (record == nullptr) return 0;
  // Run-time arguments: time-into, interval and units are popped from below the record on each
  // call.
  if (record[0] == kIfTimeRunTimeArguments) {
    int32_t units = PopLong(stk);
    int32_t interval = PopLong(stk);
    int32_t timeInto = PopLong(stk);
    if (Compiling()) return 0;
    // Units 6 means months.
    if (units == 6) return IsTimeIntoMonthInterval(timeInto, interval) ? kFloatTrueBits : 0;
    SecUsec i = IntervalToSecUsec(interval, units);
    SecUsec t = IntervalToSecUsec(timeInto, units);
    ScanTimeMode mode = ModeOfInterval(i);
    ScanTimePair due{};
    // An interval that comes to nothing in its test unit is always due, as the constant form is.
    return TimeToIntervalPoint(InUnits(t, mode), InUnits(i, mode), &due, mode) == 0 ? kFloatTrueBits : 0;
  }
  if (Compiling()) return 0;
  // Month record: word 2 holds the months, word 3 the time into them.
  if (record[0] == kIfTimeMonths) {
    return IsTimeIntoMonthInterval(static_cast<int32_t>(record[3]), static_cast<int32_t>(record[2]))
               ? kFloatTrueBits
               : 0;
  }
  return IfTimeRecord(record);
}

uint32_t BuiltinTimeIsBetween(uint32_t*& stk) {
  int32_t units = PopLong(stk);
  int32_t interval = PopLong(stk);
  int32_t stop = PopLong(stk);
  int32_t start = PopLong(stk);
  if (Compiling()) return 0;
  SecUsec i = IntervalToSecUsec(interval, units);
  ScanTimeMode mode = ModeOfInterval(i);
  int64_t period = InUnits(i, mode);
  // No position can be taken within an interval of nothing.
  if (period == 0) return 0;
  int64_t a = InUnits(IntervalToSecUsec(start, units), mode);
  int64_t b = InUnits(IntervalToSecUsec(stop, units), mode);
  ScanTimePair now = CurrentScanTime(mode);
  // p is now's place in the period; example in a period of 60: a 10 and b 20 are inside for p 10
  // to 19, and a 50 with b 10 wraps to p 50 to 59 and 0 to 9.
  int64_t p = Mod(mode == kScanTimeSeconds ? now.high : now.low, period);
  bool inside;
  // An equal start and stop is never inside.
  if (b > a) inside = a <= p && p < b;
  else if (b < a) inside = !(b <= p && p < a);
  else inside = false;
  return LongResult(inside ? -1 : 0);
}

uint32_t BuiltinDaylightSaving(uint32_t*& stk) {
  int32_t hour = PopLong(stk);
  int32_t monthStop = PopLong(stk);
  int32_t weekdayStop = PopLong(stk);
  int32_t nStop = PopLong(stk);
  int32_t monthStart = PopLong(stk);
  int32_t weekdayStart = PopLong(stk);
  int32_t nStart = PopLong(stk);
  int32_t set = PopLong(stk);
  LoggerSeconds now = OsGetTime();
  if (JustSetBack(set, now.seconds)) return 0;
  uint32_t local = now.seconds;
  // Hour 24 is tested as 23:00 against a clock one hour back, so the transition falls at the next
  // midnight.
  if (hour == 24) {
    local -= 3600;
    hour = 23;
  }
  LoggerTime tm = SecondsToTime({local, 0});
  int32_t offset;
  bool stopPast = IsPastDstTransition(tm, nStop, weekdayStop, monthStop, hour) != 0;
  // A stop month not after the start month keeps the offset from January until the stop and again
  // after the start; otherwise the offset holds only between start and stop.
  if (monthStop <= monthStart) {
    offset = stopPast ? IsPastDstTransition(tm, nStart, weekdayStart, monthStart, hour) : 3600;
  } else {
    offset = stopPast ? 0 : IsPastDstTransition(tm, nStart, weekdayStart, monthStart, hour);
  }
  return FinishDaylightSaving(set, offset, now);
}

uint32_t BuiltinDaylightSavingUS(uint32_t*& stk) {
  int32_t set = PopLong(stk);
  LoggerSeconds now = OsGetTime();
  if (JustSetBack(set, now.seconds)) return 0;
  return FinishDaylightSaving(set, UsDaylightSavingOffset(static_cast<int32_t>(now.seconds)), now);
}

uint32_t BuiltinSecsSince1990(uint32_t*& stk) {
  int32_t layout = PopLong(stk);
  const char* text = HostPtr<const char>(PopWord(stk));
  return LongResult(DateTextToSeconds(text, layout));
}

uint32_t BuiltinClockChange(uint32_t*&) {
  // Points the target at the accumulator on each call, then reads and clears it in one critical
  // section so that no addition is lost in between.
  gClockChangeTarget = &clockChangeAccumulator;
  OsEnterCritical();
  float taken = clockChangeAccumulator;
  clockChangeAccumulator = 0.0f;
  OsExitCritical();
  return FloatResult(taken);
}

uint32_t BuiltinTimeUntilTransmit(uint32_t*&) {
  constexpr int64_t kPeriod = 60;
  if (transmitSlotOffset < 0) transmitSlotOffset = RandomBelow(kPeriod);
  ScanTimePair now = CurrentScanTime(kScanTimeSeconds);
  // Seconds until the minute reaches the slot second; example: slot 15 at second 50 gives -35,
  // plus 60 = 25.
  int64_t d = (transmitSlotOffset - now.high % kPeriod) % kPeriod;
  if (d < 0) d += kPeriod;
  return LongResult(static_cast<int32_t>(d));
}
