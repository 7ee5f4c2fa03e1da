// The state of the sequence and scan being compiled (or run) that the expressions read besides the
// program-structure instructions that set it: the scan interval, the open scans, the current sequence,
// the angle mode and the repetition numbers.
#pragma once

#include <cstdint>

// The interval of the scan being compiled.
struct ScanInterval {
  int32_t seconds;
  int32_t microseconds;
  int32_t declaredValue;
  int32_t unitsCode;
};
extern ScanInterval gScanInterval;

extern int32_t gOpenScanCount;  // Scan ... NextScan blocks open at the statement being compiled

// The sequence being compiled: 0 main, 1 the built-in background sequence, then user slow sequences.
extern uint8_t gSequenceNumber;
extern uint8_t& gCurrentSequence;  // the same byte under the program-structure name

extern uint8_t gAngleDegrees;
extern int32_t gRepetitionNumber[6];
