// RainFlow and LevelCrossing: output instructions that look at the sequence of a signal's values over
// the output interval. RainFlow finds the signal's reversals, pairs them into cycles by the rainflow rule
// and counts the cycles by mean and amplitude bin; LevelCrossing counts how often the signal crosses each
// of a list of levels, optionally split by the bin of a second value. Both output counts or fractions of
// the total.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/histogram.h"
#include "tables/output_setup.h"

struct RainFlowRecord {
  ProcessHead head;
  OutputCommon common;
  int32_t tableIndex;
  LoggerAddr lowCode;
  LoggerAddr highCode;
  LoggerAddr minRangeCode;
  LoggerAddr low;
  LoggerAddr high;
  LoggerAddr minRange;
  int32_t meanBinCount;
  int32_t rangeBinCount;
  LoggerAddr stackBase;   // the reversal stack, 2 x rangeBinCount + 2 FLOATs
  LoggerAddr counts;      // meanBinCount x rangeBinCount FLOATs, at work
  int32_t workLength;     // FLOATs
  LoggerAddr stackTop;    // the next free point; 0 until the signal is followed
  LoggerAddr residueEnd;  // the points below it are the residue
  float extreme;          // the turning point candidate
  float cycles;
  int32_t falling;  // 1 when the candidate is a peak
  int32_t firstDirection;
  uint8_t tensDigit10;
  uint8_t hundredsDigit;
  uint8_t unitsDigit;
  uint8_t started;  // 1 after the first movement of MinRange
  char suffix[kSuffixTextBytes];
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(RainFlowRecord) == 64 * 4);
static_assert(offsetof(RainFlowRecord, stackBase) == 37 * 4);
static_assert(offsetof(RainFlowRecord, tensDigit10) == 46 * 4);

struct LevelCrossingRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr levelsCode;
  LoggerAddr secondLimitsCode;
  LoggerAddr hysteresisCode;
  LoggerAddr levels;
  LoggerAddr secondLimits;
  LoggerAddr hysteresis;
  float crossings;
  float peak;
  float valley;
  int32_t levelCount;      // at least 1
  int32_t secondBinCount;  // at least 1
  int32_t levelIndex;
  int32_t secondIndex;
  int32_t tableIndex;
  char suffix[kSuffixTextBytes];
  uint8_t tensDigit10;
  uint8_t unitsDigit;
  uint8_t hundredsDigit;
  uint8_t modeTwo;  // hundreds digit 2: the direction follows the signal's sign
  uint8_t state;    // kCrossing* below
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(LevelCrossingRecord) == 60 * 4);
static_assert(offsetof(LevelCrossingRecord, suffix) == 42 * 4);

constexpr uint8_t kCrossingStart = 0;
constexpr uint8_t kCrossingSearching = 1;
constexpr uint8_t kCrossingRising = 2;
constexpr uint8_t kCrossingFalling = 3;

// The field builders that EndTable runs; each returns the next finaliser entry, or 0 when the fields
// failed.
LoggerAddr BuildRainFlowFields(LoggerAddr record);
LoggerAddr BuildLevelCrossingFields(LoggerAddr record);

// The run-time executors; each returns the next record of the chain.
LoggerAddr RunRainFlow(LoggerAddr record);
LoggerAddr RunLevelCrossing(LoggerAddr record);

// Points the reversal stack holds.
inline int32_t RainFlowStackCapacity(int32_t rangeBinCount) { return 2 * rangeBinCount + 2; }
