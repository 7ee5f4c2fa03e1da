// The spatial statistics (MaxSpa, MinSpa, AvgSpa, StdDevSpa, RMSSpa, CovSpa), which reduce a run of
// consecutive array elements to one or a few values in the same scan, and SortSpa, which copies a run of
// elements or of array rows and sorts it ascending. FLOAT sources are reduced with NaN handling and
// double-precision sums, LONG sources with 64-bit integer sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

enum SpatialOption : uint8_t {
  kSpatialMax = 0,
  kSpatialMin = 1,
  kSpatialAvg = 2,
  kSpatialStdDev = 3,
  kSpatialRms = 4,
  kSpatialCov = 5,
};

struct SpatialStatRecord {
  RecordHead head;
  LoggerAddr source, secondSource, destination;  // value addresses fixed at compile time, else 0
  LoggerAddr sourceCode, secondSourceCode, destinationCode;
  float reciprocal;         // 1 / swath (CovSpa with a constant swath)
  float reciprocalSquared;  // (1 / swath)^2
  LoggerAddr swathCode, swath;
  uint32_t swathDynamic;  // the source is evaluated again on every run and the reciprocals formed then
  int32_t resultCount;    // values written per destination
  uint8_t option;         // SpatialOption
  uint8_t longDestination;  // a LONG or byte destination: integer results
  uint8_t warned;           // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(SpatialStatRecord) == 64);
static_assert(offsetof(SpatialStatRecord, reciprocal) == 36);
static_assert(offsetof(SpatialStatRecord, option) == 60);

struct SortSpaRecord {
  RecordHead head;
  LoggerAddr destinationCode, sourceCode;
  LoggerAddr destination, source;  // the source is moved to the start of the key row for row sorts
  uint32_t destinationClass;
  int32_t count;      // elements, or rows for a row sort
  int32_t dimension;  // 0 for a plain sort
  int32_t rowLength;  // elements of a row; 0 until the shape is known
  int32_t keyColumn;  // within a row
};
static_assert(sizeof(SortSpaRecord) == 48);

// The failure value of CheckSortShape.
constexpr int32_t kSortShapeFailed = static_cast<int32_t>(0x80000000u);

LoggerAddr CompileSpatialStat(uint32_t* header, int option);
LoggerAddr CompileSortSpa(uint32_t* header);
// The number of rows of a row sort, 0 when a descriptor is missing (row length 0), kSortShapeFailed when
// the shapes do not fit. `source` moves to the start of the row that holds it. The rows are counted in
// elements of the source's width on both sides, to the ends of the variables, as the checks count them.
int32_t CheckSortShape(const SortSpaRecord* record, int32_t* rowLength, int32_t* keyColumn,
                       LoggerAddr destination, LoggerAddr* source);
// The same shape as the run copies it, when `ownValues`: each side's rows in elements of its own type
// (a two-byte member destination holds twice the rows of FLOAT words), up to its last element (never the
// bytes that round a byte array up to whole words); otherwise as CheckSortShape.
int32_t SortShape(const SortSpaRecord* record, int32_t* rowLength, int32_t* keyColumn, LoggerAddr destination,
                  LoggerAddr* source, bool ownValues);
// The population covariance of n pairs from x and y, pairs with a NaN or infinite value skipped; a and b
// are 1/n and its square.
float CovarianceOfSets(int32_t n, const float* x, const float* y, float a, float b);

LoggerAddr ExecSpatialStatFloat(LoggerAddr record);
LoggerAddr ExecSpatialStatLong(LoggerAddr record);
LoggerAddr ExecSortSpa(LoggerAddr record);
