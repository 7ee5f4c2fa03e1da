// SolarPosition: the sun's azimuth, refraction-corrected elevation, hour angle, declination and
// pressure-corrected air mass for a place and a time (a nine-value time array, or the logger's clock when
// the time parameter is a constant). Almanac method, days counted from 1949, single precision.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/clock_instructions.h"
#include "program/scan.h"

struct SolarPositionRecord {
  RecordHead head;
  LoggerAddr destinationCode, timeCode, pressureCode, airTemperatureCode;
  LoggerAddr altitudeCode, latitudeCode, longitudeCode, utcOffsetCode;
  LoggerAddr destination, time, pressure, airTemperature;
  LoggerAddr longitude, latitude, altitude, utcOffset;
  LoggerAddr clock;  // SolarClock, when the time is the logger's clock
  uint8_t useClock;
  uint8_t warned;  // the once-only bounds warning
  uint8_t pad[2];
  uint32_t timeClass;  // the time array's type class (kParamLong, kParamDouble, kParamByteElement; 0 FLOAT)
};
static_assert(sizeof(SolarPositionRecord) == 88);

// The nine FLOAT values that RealTime gives from the logger's clock for a position at the clock's time.
struct SolarClock {
  float values[9];
};
static_assert(sizeof(SolarClock) == 36);

// out: azimuth (degrees from north), elevation corrected for refraction (degrees), hour angle and
// declination (radians), air mass x pressure / 1013.25. time: the RealTime order.
void SunPosition(float* out, const float* time, float extraSeconds, float utcOffset, float latitude,
                 float longitude, float altitude, float pressure, float airTemperature);

LoggerAddr ExecSolarPosition(LoggerAddr record);
