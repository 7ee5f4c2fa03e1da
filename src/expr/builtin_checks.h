// The argument checks of the built-in functions that compile their own arguments (the Check*Args
// handlers declared with the function table), and the compile-time records they hand to the run-time
// implementations: the timer table of TIMER, the IFTIME record, the host records of the optional host
// group and the work areas of the communication built-ins.
#pragma once

#include <cstdint>

#include "base/memory.h"

// One stopwatch timer of TIMER; the table is sized by the TIMER argument check and used by the timer
// slots at run time.
struct TimerEntry {
  uint32_t ticks;            // accumulated raw ticks
  uint32_t tickBase;         // tick count at the last update
  int32_t milliseconds;      // accumulated milliseconds
  uint32_t millisecondBase;  // the millisecond clock at the last update
  uint8_t running;           // 1 while the timer runs
  uint8_t unused[3];
};
static_assert(sizeof(TimerEntry) == 20);

extern TimerEntry* gTimerTable;
extern int32_t gTimerCount;
// Creates the table with `count` entries, or grows it to that many when smaller, and clears its first
// `count` entries. False (table unchanged) for a count below 1 or beyond what memory can hold.
bool PrepareTimerTable(int32_t count);
// An expression for the timer number sizes the table as timer number 16 would.
constexpr int32_t kExpressionTimerNumber = 16;

// The IFTIME record (ten words) that the check computes for constant arguments. Word 0 is
// kIfTimeRunTimeArguments when the arguments are left on the stack, kIfTimeMonths for month units.
enum IfTimeWord : int {
  kIfTimeIntoSeconds = 0,
  kIfTimeIntoMicroseconds = 1,
  kIfTimeIntervalSeconds = 2,
  kIfTimeIntervalMicroseconds = 3,
  kIfTimeNextDue = 4,      // words 4 and 5
  kIfTimeLastTested = 6,   // words 6 and 7
  kIfTimeIntervalUnits = 8,
  kIfTimeIntoUnits = 9,
};
constexpr int kIfTimeRecordWords = 10;
constexpr uint32_t kIfTimeRunTimeArguments = 0x80000000u;
constexpr uint32_t kIfTimeMonths = 0x80000001u;
constexpr int32_t kIfTimeUnitsMonths = 6;
// Intervals above this many seconds are tested in seconds, shorter ones in 100-microsecond units.
constexpr int32_t kIfTimeSecondsThreshold = 3600;

// Builds the IFTIME record for constant arguments; reports the interval faults. Returns the record.
LoggerAddr BuildIfTimeRecord(int32_t timeInto, int32_t interval, int32_t units);

// Host records of the optional host group (88 bytes, 22 words), newest first.
constexpr int32_t kHostRecordBytes = 88;
enum HostRecordWord : int {
  kHostNext = 0,       // the next (older) host record
  kHostText = 6,       // the host name text
  kHostEmptyName = 21,  // 1 when the host was given as an empty literal
};
constexpr int32_t kEmptyHostTextBytes = 64;
extern LoggerAddr gHostList;

// The record pair of DIALMODEM and DIALVOICE: a 204-byte record whose sub-record of 212 bytes it
// names; both hold the 0-based port.
constexpr int32_t kDialRecordBytes = 204;
constexpr int32_t kDialSubRecordBytes = 212;
enum DialRecordWord : int { kDialPort = 0, kDialSubRecord = 1 };

// The client of UDPDATAGRAM: its state byte marks a broadcast socket.
constexpr int32_t kDatagramBufferBytes = 52;
constexpr uint8_t kClientStateNormal = 255;
constexpr uint8_t kClientStateBroadcast = 254;

constexpr int32_t kGZipBufferBytes = 16384;
constexpr int32_t kDefaultTimeout = 75000;
constexpr int32_t kMaxSprintfValues = 10;

// The shared argument compiler of EMAILSEND (pattern kEmailSendPattern) and EMAILRECV
// (kEmailRecvPattern); returns slot 69.
constexpr int32_t kEmailSendPattern = 141;
constexpr int32_t kEmailRecvPattern = 14;
int32_t CompileEmailArguments(int32_t pattern);

// Test support: no timers, no host records.
void ResetBuiltinCheckState();
