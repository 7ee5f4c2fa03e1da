// Covariance and Median. Covariance takes n source values together on every call and outputs the upper
// triangle of their covariance matrix, row by row, as far as the requested number of covariances. Median
// keeps the last SampleCount samples of each source element and outputs their median.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"

struct CovarianceRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr sums;  // the cross sums inside work, after the n triples {x0, sum d, sum d^2}
  LoggerAddr sumsEnd;
  int32_t counter;      // the single sample counter
  LoggerAddr counters;  // one counter per covariance with a per-rep DisableVar, else the address of counter
  int32_t workLength;   // 12 n + 4 CovarianceCount
  int32_t valueCount;   // n
  int32_t tableIndex;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(CovarianceRecord) == 36 * 4);
static_assert(offsetof(CovarianceRecord, sums) == 28 * 4);

struct MedianRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr buffers;  // work: SampleCount 32-bit samples per rep
  LoggerAddr counts;   // one fill count per rep, then one full flag per rep
  int32_t sampleCount;
  int32_t tableIndex;
  int32_t reps;     // the elements, kept when the builder sets the common reps to 1
  LoggerAddr full;  // the full flags
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(MedianRecord) == 35 * 4);
static_assert(offsetof(MedianRecord, buffers) == 28 * 4);

LoggerAddr BuildCovarianceFields(LoggerAddr record);
LoggerAddr BuildMedianFields(LoggerAddr record);
LoggerAddr RunCovariance(LoggerAddr record);
LoggerAddr RunMedian(LoggerAddr record);

// The index of the covariance of source values i and j (0-based, i <= j) among n: the upper triangle
// row by row.
int64_t CovariancePairIndex(int64_t i, int64_t j, int64_t n);
