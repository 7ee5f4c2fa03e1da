// FieldCal and FieldCalStrain: calibration of a running program's measurements in the field. When the
// user sets the shared mode variable, the instruction averages the measured values over a number of
// scans and computes new offsets, new multipliers and offsets from two known points, or, for strain
// gauges, zero readings and shunt-calibrated gauge factors, which it writes into the program's
// multiplier and offset variables.
#pragma once

#include <cstdint>

#include "base/memory.h"

// The function code F: mode = F mod 10 (4 counts as 0), family = F / 10.
constexpr int32_t kFieldCalZero = 0;
constexpr int32_t kFieldCalOffset = 1;
constexpr int32_t kFieldCalTwoPoint = 2;
constexpr int32_t kFieldCalSlopeOnly = 3;
constexpr int32_t kFieldCalZeroBasis = 4;  // the function code that stores the plain average
constexpr int32_t kFieldCalLastFamily = 4;

// Calibration states.
constexpr uint8_t kFieldCalIdle = 0;
constexpr uint8_t kFieldCalStarted = 1;
constexpr uint8_t kFieldCalAveraging = 2;

// ModeVar values the program sees.
constexpr float kModeAveragingFirst = 2;
constexpr float kModeWaitingSecond = 3;
constexpr float kModeAveragingSecond = 5;
constexpr float kModeDone = 6;
constexpr float kModeIndexOutOfRange = -1;
constexpr float kModeFailed = -2;
constexpr float kModeBadReps = -3;
constexpr float kModeStartNotTaken = -6;

// One alias declared on a calibrated variable.
struct FieldCalAlias {
  LoggerAddr next;
  LoggerAddr name;  // a copy
  int32_t count;    // 1 for a scalar alias, else its first dimension
  int32_t start;    // 1-based index of its first element within the variable
};
static_assert(sizeof(FieldCalAlias) == 16);

struct FieldCalStrainBlock {
  LoggerAddr gfRawDescriptor;
  LoggerAddr strainDescriptor;
  LoggerAddr aliases;  // FieldCalAlias list of the strain variable
  uint8_t family;
  uint8_t pad[3];
};
static_assert(sizeof(FieldCalStrainBlock) == 16);

struct FieldCalRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr meas;
  LoggerAddr known;
  LoggerAddr mult;
  LoggerAddr offset;
  LoggerAddr gfRaw;
  LoggerAddr work;  // first sums, then (two-point modes) the first known values and the second sums
  int32_t samplesLeft;
  int32_t samplesPerAverage;
  int32_t lastMode;
  LoggerAddr index;
  LoggerAddr indexCode;
  LoggerAddr avg;
  LoggerAddr avgCode;
  LoggerAddr reps;
  LoggerAddr repsCode;
  LoggerAddr modeVar;
  LoggerAddr multDescriptor;
  LoggerAddr offsetDescriptor;
  LoggerAddr measDescriptor;
  LoggerAddr knownDescriptor;
  LoggerAddr modeDescriptor;
  LoggerAddr aliases;  // FieldCalAlias list of MeasVar
  LoggerAddr strain;   // FieldCalStrainBlock, FieldCalStrain only
  // Elements from each variable's address to the end of its variable (0 for one that is not used).
  int32_t measCount;
  int32_t knownCount;
  int32_t multCount;
  int32_t offsetCount;
  int32_t gfRawCount;
  uint32_t indexClass;
  uint32_t avgClass;
  uint32_t repsClass;
  uint8_t indexConstant;
  uint8_t avgConstant;
  uint8_t repsConstant;
  uint8_t mode;
  uint8_t function;  // the function code's low byte
  uint8_t state;
  uint8_t pad[2];
  LoggerAddr listNext;  // the next FieldCal in statement order
};
static_assert(sizeof(FieldCalRecord) == 148);

// The FieldCal statements of the program in statement order; 0 until the first one is compiled.
struct FieldCalList {
  LoggerAddr first;
  LoggerAddr last;
};
extern LoggerAddr gFieldCalList;

// True when the program has a FieldCal or FieldCalStrain.
bool AnyFieldCal();

LoggerAddr ExecFieldCal(LoggerAddr record);
