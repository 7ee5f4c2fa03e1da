// WindVector: mean wind statistics over each output interval from samples of speed and direction, or of
// two orthogonal components: mean speed, the mean direction of the unit vector or of the speed-weighted
// vector, the resultant speed, and the standard deviation of the direction. Directions are degrees
// clockwise from north, 0 to 360.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"

struct WindVectorRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr sums;       // inside work, after the output values: sumsPerRep FLOATs per rep
  LoggerAddr subCounts;  // per rep, samples of the current sub-interval
  LoggerAddr source2;    // the direction or north component
  LoggerAddr source2Code;
  int32_t tableIndex;
  int32_t sumsPerRep;
  LoggerAddr counts;  // per rep, samples of the output interval
  int32_t subInterval;
  int32_t reps;
  uint8_t option;
  uint8_t sensorKind;  // 0 speed and direction, else orthogonal components
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
};
static_assert(sizeof(WindVectorRecord) == 38 * 4);
static_assert(offsetof(WindVectorRecord, sums) == 28 * 4);
static_assert(offsetof(WindVectorRecord, option) == 37 * 4);

LoggerAddr BuildWindVectorFields(LoggerAddr record);
LoggerAddr RunWindVector(LoggerAddr record);

// Radians to compass degrees in single precision: below 0 adds 360, exactly 360 is 0.
float WindDegrees(float radians);
// The direction of (y, x) in radians: NaN when x is exactly 0.
float WindDirection(float y, float x);
