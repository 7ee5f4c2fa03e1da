// Range codes and settling: the conversions that every analog instruction on the logger's own inputs
// shares. Range code to range index, notch frequency to integration ticks, settling time to ticks and
// back, excitation voltage to calibration range and to the 16-bit code of the excitation output.
// Integration and settling times are counted in ticks of 32 microseconds.
#pragma once

#include <cstdint>

// Range codes of the language (a code + 20 adds the open-input check before the measurement).
inline constexpr int32_t kRangeCodeMv5000 = 800;
inline constexpr int32_t kRangeCodeMv1000 = 802;
inline constexpr int32_t kRangeCodeMv200 = 804;
inline constexpr int32_t kRangeCodeAuto = 810;
inline constexpr int32_t kRangeCodeOpenCheck = 20;

// Range indexes carried by records and task words (also the calibration range records' indexes).
inline constexpr int32_t kRangeIndex5000 = 0;
inline constexpr int32_t kRangeIndex1000 = 1;
inline constexpr int32_t kRangeIndex200 = 2;
inline constexpr int32_t kRangeIndexAuto = 3;

// The settling ticks of the analog instruction being compiled, set before it emits its task words.
extern int32_t gSettleTicks;

// Range index 0..3 of a local range code; `openCheck` (may be null) receives 1 for the +20 codes. Any
// other code is reported and gives index 0 with no open check, so that checking goes on.
int32_t DecodeRangeCode(int32_t code, uint8_t* openCheck);
// Integration ticks for a notch frequency in Hz: 0 Hz gives 8; otherwise 31250 / fnotch rounded. A
// result outside 0..65535 is reported and returned as it is; 0 becomes 1.
int32_t FnotchToIntegrationTicks(float fnotch);
// The settling time in microseconds, 0 standing for the default 450; limits 20..6000000 are reported.
int32_t CheckSettlingTime(int32_t microseconds);
int32_t MicrosecondsToSettleTicks(int32_t microseconds);
// The time of `ticks` settling ticks in microseconds, with the 5 microseconds the sequencer adds.
int32_t SettleTicksToMicroseconds(int32_t ticks);
// Calibration range index for an excitation of `millivolts` (its magnitude).
int32_t RangeIndexForExcitation(int32_t millivolts);
// The 16-bit excitation output code: bit 15 the sign, the magnitude in bits 0-14, 4096 mV full scale.
uint16_t DacCodeForMillivolts(float millivolts);
