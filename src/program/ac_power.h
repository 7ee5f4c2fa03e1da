// ACPower: an AC power line measured with the logger's own analog inputs. The handler composes the
// period-average and single-ended voltage measurements that the instruction needs (the line frequency,
// then bursts of samples over whole line cycles for each voltage and current) and compiles them with the
// local measurement routines into a chain behind its record; the executor runs the chain and reduces the
// samples to RMS values, real powers, phase angles and, at 50 or 60 Hz, harmonic distortions.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct ACPowerRecord {
  RecordHead head;
  LoggerAddr chain;      // first record of the measurement chain
  float unitMultiplier;  // 1.0: the multiplier operand of every composed measurement
  float zeroOffset;      // 0.0: their offset operand
  float frequency;       // destination of the composed measurements: the last line frequency
  LoggerAddr destination, destinationEnd;
  float voltageMultiplier, currentMultiplier;
  LoggerAddr destinationCode;
  LoggerAddr sineTable;  // N sines then N cosines, or 0
  int32_t configuration;
  int32_t currentSets;
  LoggerAddr rawOutput, rawOutputCode;
  int32_t lineFrequency;  // as written; negative: the frequency is not measured
  int32_t samples;        // N per burst
  int32_t tableSamples;   // N at 50/60 Hz, else 0
  int32_t integrationTicks;
  LoggerAddr preliminary;  // the single-ended measurement run first
  float reciprocal, reciprocalSquared;
};
static_assert(sizeof(ACPowerRecord) == 96);

// table[i] = sin(i x step), table[n + i] = cos(i x step).
void FillSineTable(float* table, int32_t n, double step);
// One raw measurement word (two above 65 ticks) converted with the run-time calibration of its range;
// advances the cursor. NaN outside the converter's valid counts.
float ConvertRawCount(const uint32_t** cursor, int32_t ticks);
float ConvertRawAt(const uint32_t* buffer, int32_t index, int32_t ticks);
// sqrt(|rms^2 - F| / F) with F = (a^2 + b^2) x 2.
float HarmonicDistortion(float a, float b, float rms);

LoggerAddr ExecACPower(LoggerAddr record);
