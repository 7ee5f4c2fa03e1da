// ETsz and ETClearSky: the standardized reference evapotranspiration of each output interval, by the
// hourly form of the standardized Penman-Monteith equation for the short (clipped grass) or tall (alfalfa)
// reference surface, from air temperature, relative humidity, wind speed and solar radiation sampled
// over the interval and the site's longitude, latitude, altitude and wind-measurement height. The clear-
// sky solar radiation Rso of the same hour is the second output. Both instructions compile alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "tables/output_setup.h"

// The parameters read on every call, in the record's order.
enum ETszParam : int {
  kEtHumidity,
  kEtWindSpeed,
  kEtRadiation,
  kEtLatitude,
  kEtLongitude,
  kEtAltitude,
  kEtWindHeight,
  kEtDisable,
  kEtParamCount
};

// The five sums of the interval: temperature, saturation vapour pressure, actual vapour pressure, wind
// speed and radiation.
enum ETszSum : int { kSumT, kSumEs, kSumEa, kSumU, kSumRs, kSumCount };

struct ETszRecord {
  ProcessHead head;
  OutputCommon et;   // the reference evapotranspiration, kind 17
  OutputCommon rso;  // the clear-sky radiation, kind 18
  LoggerAddr codes[kEtParamCount];
  LoggerAddr addresses[kEtParamCount];
  LoggerAddr sums;  // kSumCount FLOATs
  int32_t samples;
  uint32_t start;  // seconds of the interval's start, 0 before the first sample
  float ratio;     // the saved Rs / Rso of the evening
  int32_t tableIndex;
  uint8_t reference;  // 0 short reference, else tall
  uint8_t pad[3];
};
static_assert(sizeof(ETszRecord) == 72 * 4);
static_assert(offsetof(ETszRecord, rso) == 28 * 4);
static_assert(offsetof(ETszRecord, codes) == 50 * 4);
static_assert(offsetof(ETszRecord, sums) == 66 * 4);

// The hour of the day with its fraction, and the day of the year.
float DecimalHourOfDay(uint32_t seconds, int32_t* dayOfYear);

// The site and the interval's means for one hourly step of the equation.
struct ETszInputs {
  int32_t dayOfYear;   // J
  float longitude;     // Lm, degrees west of Greenwich as 0 .. 360
  float latitude;      // degrees
  float hour;          // t, the middle of the interval
  float altitude;      // z, m
  float windHeight;    // zw, m
  bool tall;           // tall reference
  float windSpeed;     // u, m/s
  float temperature;   // T, degrees Celsius
  float es;            // saturation vapour pressure, kPa
  float ea;            // actual vapour pressure, kPa
  float radiation;     // Rs, MJ/m2 over the interval
};
// ET of the hour, mm; *rso receives the clear-sky radiation. *savedRatio is the cloudiness ratio kept
// from two to three hours before sunset, which the night hours use; the evening hours renew it.
float ETszHourly(const ETszInputs& in, float* savedRatio, float* rso);

// The field builder that EndTable runs; returns the next finaliser entry, or 0 when the fields failed.
LoggerAddr BuildETszFields(LoggerAddr record);

// The run-time executor; returns the next record of the chain.
LoggerAddr RunETsz(LoggerAddr record);
