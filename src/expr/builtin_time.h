// The time built-ins at run time: the stopwatch timers of TIMER, the interval tests IFTIME and
// TIMEISBETWEEN, the daylight-saving functions, SECSSINCE1990, CLOCKCHANGE and TIMEUNTILTRANSMIT. All of
// them measure against the scan time of the sequence that runs them, so every call inside one scan sees
// the same time. While compiling, IFTIME and TIMEISBETWEEN answer 0 and nothing changes the clock or the
// settings.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "expr/builtin_checks.h"

// ---- timers (the table itself, gTimerTable, is sized by the TIMER argument check) ----
int32_t TimerCount();
TimerEntry* TimerAt(int32_t number);  // null outside the table
// The reading of a timer in a unit code: 0 raw ticks x 0.6666667, 1 ms, 2 s, 3 min, 4 h, 5 days.
float TimerReadInUnits(int32_t units, const TimerEntry& entry);

// The millisecond clock of the timers: the scan time in milliseconds (the tick counter is OsGetTicks).
uint32_t MillisecondClock();

// ---- scan time and intervals ----
enum ScanTimeMode : int32_t { kScanTimeSeconds = 0, kScanTimeUnits = 1 };
// {seconds since 1990, sub-second} in seconds mode; {whole hours, 100-microsecond units within the hour}
// in units mode.
struct ScanTimePair {
  int64_t high;
  int64_t low;
};
constexpr int64_t kUnitsPerHour = 36000000;
ScanTimePair CurrentScanTime(ScanTimeMode mode);
// The distance from the scan time to the next point `timeInto` into interval `interval` (seconds mode:
// seconds from 1990-01-01 00:00:00; units mode: 100-microsecond units from the start of the hour); the
// next due time goes to `out`. 0 means that the scan is at a due point; an interval of 0 always is.
int64_t TimeToIntervalPoint(int64_t timeInto, int64_t interval, ScanTimePair* out, ScanTimeMode mode);
bool IsTimeIntoMonthInterval(int32_t timeInto, int32_t months);

// ---- daylight saving ----
// 3600 when the transition of the n-th (5: the last) `weekday` (1 Sunday .. 7) of `month` at `hour` is
// past at `tm`, else 0.
int32_t IsPastDstTransition(const LoggerTime& tm, int32_t n, int32_t weekday, int32_t month, int32_t hour);
// UsDaylightSavingOffset (seconds since 1990) is in expr_services.h.
// Records the offset; when it changes, moves the UTCOffset setting and sets the clock.
void ApplyDstOffset(int32_t offset, LoggerSeconds now);

// The storage of the UTCOffset setting (seconds, -1 unknown) and what marks the settings changed: set by
// the device settings when they lay out their storage; null means no setting in use.
extern int32_t* gUtcOffsetSetting;
extern void (*gMarkSettingsChanged)();

// The clock-change accumulator that CLOCKCHANGE publishes: the host's clock-setting services add each
// change of the clock to the FLOAT this pointer names.
extern float* gClockChangeTarget;

// ---- slots ----
uint32_t BuiltinTimerStart(uint32_t*& stk);       // 10
uint32_t BuiltinTimerStop(uint32_t*& stk);        // 11
uint32_t BuiltinTimerReset(uint32_t*& stk);       // 12
uint32_t BuiltinTimerStopReset(uint32_t*& stk);   // 13
uint32_t BuiltinTimerRead(uint32_t*& stk);        // 14
uint32_t BuiltinIfTime(uint32_t*& stk);           // 33
uint32_t BuiltinTimeUntilTransmit(uint32_t*& stk);  // 44
uint32_t BuiltinSecsSince1990(uint32_t*& stk);    // 80
uint32_t BuiltinClockChange(uint32_t*& stk);      // 81
uint32_t BuiltinDaylightSaving(uint32_t*& stk);   // 83
uint32_t BuiltinDaylightSavingUS(uint32_t*& stk);  // 84
uint32_t BuiltinTimeIsBetween(uint32_t*& stk);    // 91

// SECSSINCE1990's date text in a layout 1 to 6 as seconds since 1990; 0 for any other layout.
int32_t DateTextToSeconds(const char* text, int32_t layout);
