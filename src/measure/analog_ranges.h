// The conversions that the local analog measurements share: range codes to range indexes, notch
// frequencies to integration ticks, settling times to ticks and back, and excitation voltages to their
// calibration range and to the code of the excitation output.
#pragma once

#include <cstdint>

// Range codes of the logger's own analog inputs (predefined constants); a code plus 20 is the same range
// with the open-input check before the measurement.
inline constexpr int32_t kRangeCodeMv5000 = 800;
inline constexpr int32_t kRangeCodeMv1000 = 802;
inline constexpr int32_t kRangeCodeMv200 = 804;
inline constexpr int32_t kRangeCodeAuto = 810;
inline constexpr int32_t kRangeCodeOpenCheck = 20;

// Range indexes, also the indexes of the calibration range records.
inline constexpr int32_t kRangeIndex5000 = 0;
inline constexpr int32_t kRangeIndex1000 = 1;
inline constexpr int32_t kRangeIndex200 = 2;
inline constexpr int32_t kRangeIndexAuto = 3;

// Ticks of 32 microseconds.
inline constexpr int32_t kMicrosecondsPerTick = 32;

// The working settling value (ticks) of the analog instruction being compiled.
extern int32_t gSettleTicks;

// Range index 0..3 of a range code; `openCheck` (may be null) receives 1 for the open-input codes, else 0.
// Any other code reports "Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange."
// and gives index 0.
int32_t DecodeRangeCode(int32_t code, uint8_t* openCheck);
// The range code for an expected signal in mV: above 1000 mV5000, above 200 mV1000, else mV200. Marks the
// chosen range's calibration record as used. (Declared for the parser in measure/measure_services.h.)
int32_t RangeCodeForMillivolts(float millivolts);
// Integration ticks of a notch frequency in Hz: 0 Hz gives 8; otherwise 31250 / fnotch rounded. A result
// outside 0..65535 reports "Invalid fnotch, minimum allowed is .5 Hz." and is returned as it is; 0 becomes 1.
int32_t FnotchToIntegrationTicks(float fnotch);
// A settling time in microseconds: 0 gives the default 450; below 20 and above 6000000 are reported, and
// the value is returned in every case.
int32_t CheckSettlingTime(int32_t microseconds);
int32_t MicrosecondsToSettleTicks(int32_t microseconds);
// ticks x 32 + 5: the settling part of a measurement's time estimate.
int32_t SettleTicksToMicroseconds(int32_t ticks);
// The calibration range of an excitation voltage (callers pass its magnitude): above 1000 mV range 0,
// above 200 mV range 1, else range 2.
int32_t RangeIndexForExcitation(int32_t millivolts);
// The 16-bit code of the excitation output for a voltage: clamped to +-4096 mV, scaled to 32767, the
// polarity in bit 15 and the magnitude below it. A value that truncates to 32768 is returned as 32768.
uint16_t DacCodeForMillivolts(float millivolts);
