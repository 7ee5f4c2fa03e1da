// Two pieces of bookkeeping beside the task code. The time that each measurement adds to its scan: a
// main-sequence scan sums it in its ScanRecord (NextScan compares the sum with the interval, and -t lists
// every charge); a slow-sequence scan keeps one time slot per measurement. And the calibration ranges:
// which analog ranges, offsets and excitation voltages the program uses, and the longest integration
// each range needs, recorded while pass 1 reads the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/task_code.h"

// ---- time charged to scans (100-microsecond units) ----

// Adds t (0 counts as 1) to the current main scan's measurement time and, with -t, writes
// "line %d: %s = %d\r\n" (line, instruction, microseconds) to the output file. Nothing without a main scan.
void AddScanTime(int32_t t);
// As AddScanTime, after charging the scan's one-time overhead of 16 on its first measurement.
void AddScanTimeWithOverhead(int32_t t);
// The slot of an estimate of `microseconds`: (t + 300) / 98.
int32_t SlowTimeSlot(int32_t microseconds);
// Appends one time slot for an estimate of `microseconds` to the open slow scan; false when no slow scan
// is open or its slot list could not grow.
bool AppendSlowScanTimeSlot(int32_t microseconds);
// Adds an estimate to slot `slot` of the open slow scan (slots not appended yet are left alone).
void AddToSlowScanTimeSlot(int32_t slot, int32_t microseconds);
// Charges the estimated time of a measurement emitted by EmitMeasurement with these arguments; `excited`
// tells whether it had an excitation.
void ChargeMeasurementTime(int32_t reps, int32_t range, int32_t integration, int32_t singleEnded,
                           int32_t settle, bool excited, const MeasurementOptions& options);

// ---- calibration ranges ----

// One of the three analog input ranges that the logger calibrates (index 0 the 5000 mV range, 1 the
// 1000 mV range, 2 the 200 mV range). The first five fields belong to the run time.
struct CalibrationRangeRecord {
  float referenceBase;
  float referenceSlope;
  float referenceOffset;
  float gain;
  double offset;  // raw counts
  int16_t calibrationMillivolts;
  uint16_t settleTicks;
  uint16_t integrationTicks;  // raised to the longest integration a measurement on the range uses
  uint8_t calibrationChannel;
  uint8_t flags;  // kCal* below
};
static_assert(sizeof(CalibrationRangeRecord) == 32);
static_assert(offsetof(CalibrationRangeRecord, offset) == 16);
static_assert(offsetof(CalibrationRangeRecord, calibrationMillivolts) == 24);
static_assert(offsetof(CalibrationRangeRecord, flags) == 31);

inline constexpr int kCalibrationRangeCount = 3;
inline constexpr uint8_t kCalRangeUsed = 0x01;
inline constexpr uint8_t kCalSingleEndedOffset = 0x40;
inline constexpr uint8_t kCalDifferentialOffset = 0x80;
inline constexpr uint16_t kMaxIntegrationTicks = 65535;

// The three records (in the static segment: executors keep their addresses).
CalibrationRangeRecord* CalibrationRanges();
// Flags of all three = 193 (used, single-ended and differential offsets).
void ResetCalibrationRangeFlags();
// flags |= bits | used.
void MarkCalibrationRangeUsed(int32_t range, uint32_t bits);

// One excitation voltage that needs calibrating.
struct ExcitationCalEntry {
  uint32_t integrationTicks;
  int32_t millivolts;         // the sign is the polarity
  uint8_t reverseExcitation;  // non-zero: both polarities are calibrated
  uint8_t rangeIndex;         // range of the measurement
  uint8_t calibrationRange;   // RangeIndexForExcitation(|mV|)
  uint8_t pad;
};
static_assert(sizeof(ExcitationCalEntry) == 12);

inline constexpr int32_t kMaxExcitationMillivolts = 4096;
inline constexpr int32_t kMinExcitationMillivolts = 20;

extern int32_t gExcitationCalCount;
// The entries in the order they were made (null while there is none).
const ExcitationCalEntry* ExcitationCalList();
// Empties the list (start of pass 1).
void ResetExcitationCalList();
// One more entry, zeroed; null (reported as "Out of memory.") when the list could not grow.
ExcitationCalEntry* GrowExcitationCalList();
// For the reverse-excitation parameter at `cursor` (a word of the statement record): the voltage is the
// word before it and the range code the word five before it.
void AddExcitationCalEntry(const uint32_t* cursor);
// An entry for a fixed excitation; the second argument has no effect.
void AddExcitationCalEntryFixed(int32_t millivolts, int32_t unused, uint32_t ticks);
// For the integration parameter at `cursor` (a notch frequency as a float word) of instruction `index`:
// marks the ranges, offsets and integration that the statement's measurement needs. `entryMade`: the
// statement's reverse-excitation parameter appended an entry. Returns 1.
int32_t MarkCalibrationRangesForRangeCode(int index, const uint32_t* cursor, bool entryMade);

// The excitation calibration results: one 4-byte slot per entry, allocated at the end of pass 1 (0 when
// there is no entry). Measurement records with an excitation take the next slot in order.
extern LoggerAddr gExcitationCalResults;
void AllocateExcitationCalResults();
// The next result slot, or 0 when every slot is taken.
LoggerAddr NextExcitationResultSlot();
