// Sensor conversions in the scan: PRT resistance ratios to temperature (PRT, PRTCalc), vapour pressures and
// dew point (SatVP, VaporPressure, DewPoint, WetDryBulb), bridge readings to microstrain (StrainCalc),
// rectangular to polar coordinates (RectPolar) and the peaks and valleys of a signal (PeakValley). The
// handlers resolve the parameters and check the few constants; the executors hold the formulas, in single
// precision unless a step says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct PrtRecord {
  RecordHead head;
  LoggerAddr destination, source, multiplier, offset;
  LoggerAddr destinationCode, sourceCode, multiplierCode, offsetCode;
  int32_t reps;
  uint8_t type;  // 0 the PRT polynomials, 1..6 the PrtCoefficients rows
  uint8_t multiplierPerRep, offsetPerRep;
  uint8_t sequence;
};
static_assert(sizeof(PrtRecord) == 52);

struct VaporRecord {
  RecordHead head;
  LoggerAddr destination, destinationCode;
  LoggerAddr second, secondCode;  // relative humidity, or the wet-bulb temperature
  LoggerAddr temperature, temperatureCode;
  LoggerAddr pressure, pressureCode;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(VaporRecord) == 48);

struct StrainRecord {
  RecordHead head;
  LoggerAddr source, zero, destination, poisson, gaugeFactor;
  LoggerAddr sourceCode, zeroCode, destinationCode, poissonCode, gaugeFactorCode;
  float signFactor;  // +0.001 or -0.001
  int32_t reps;
  int32_t configuration;  // made positive
  uint8_t sourcePerRep, zeroPerRep, gaugeFactorPerRep;
  uint8_t sequence;
};
static_assert(sizeof(StrainRecord) == 68);

struct RectPolarRecord {
  RecordHead head;
  LoggerAddr source, destination;
  LoggerAddr sourceCode, destinationCode;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(RectPolarRecord) == 32);

struct PeakValleyRecord {
  RecordHead head;
  LoggerAddr source, change, destination, hysteresis;
  LoggerAddr sourceCode, changeCode, destinationCode, hysteresisCode;
  int32_t reps;
  int32_t changeCount;  // reps below 2, else reps + 1
  LoggerAddr state;     // per repetition {state, high, low}
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(PeakValleyRecord) == 60);

// The quartic below r = 1 and the inverse Callendar-Van Dusen terms above it, per PRT type 1..6.
extern const float PrtCoefficients[6][9];

// The temperature of one resistance ratio r (R/R0) by PRT type 0..6; NaN for any other type.
float PrtTemperature(int32_t type, float r);
// The saturation vapour pressure in kPa at t degrees Celsius.
float SaturationVaporPressure(float t);

LoggerAddr ExecPrt(LoggerAddr record);
LoggerAddr ExecSatVP(LoggerAddr record);
LoggerAddr ExecVaporPressure(LoggerAddr record);
LoggerAddr ExecDewPoint(LoggerAddr record);
LoggerAddr ExecWetDryBulb(LoggerAddr record);
LoggerAddr ExecStrainCalc(LoggerAddr record);
LoggerAddr ExecRectPolar(LoggerAddr record);
LoggerAddr ExecPeakValley(LoggerAddr record);
