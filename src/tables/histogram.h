// Histogram and Histogram4D: output instructions that sort every sample of their source into equal-width
// bins between a lower and an upper limit and add a weight to the bin; at output they store the bins as
// sums or as fractions of the samples. Histogram4D bins up to four source values at once.
//
// The form code's digits: units 0 puts a value outside the limits into the nearest bin (else the sample
// is dropped but counted); tens 0 divides the bins by the samples at output; hundreds not 0 keeps
// accumulating across outputs, with a second array for the output values.
//
// The helpers at the end are shared with the other binning and transforming output instructions
// (RainFlow, LevelCrossing, FFT, ETsz).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"

constexpr int32_t kSuffixTextBytes = 64;

struct HistogramRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr weight;
  LoggerAddr low;
  LoggerAddr high;
  int32_t binCount;
  int32_t tableIndex;
  LoggerAddr weightCode;
  LoggerAddr lowCode;
  LoggerAddr highCode;
  float samples;
  int32_t unitsDigit;
  int32_t hundredsDigit;
  int32_t tensDigit10;  // tens digit x 10
  char suffix[kSuffixTextBytes];
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(HistogramRecord) == 57 * 4);
static_assert(offsetof(HistogramRecord, weight) == 28 * 4);
static_assert(offsetof(HistogramRecord, samples) == 36 * 4);
static_assert(offsetof(HistogramRecord, suffix) == 40 * 4);

struct Histogram4DRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr weight;
  LoggerAddr low[4];
  LoggerAddr high[4];
  int32_t binCount[4];
  LoggerAddr weightCode;
  LoggerAddr lowCode[4];
  LoggerAddr highCode[4];
  float samples;
  int32_t unitsDigit;
  int32_t hundredsDigit;
  int32_t tensDigit10;
  int32_t dimensions;  // leading bin counts that are not 0
  int32_t tableIndex;
  char suffix[kSuffixTextBytes];
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(Histogram4DRecord) == 73 * 4);
static_assert(offsetof(Histogram4DRecord, weightCode) == 41 * 4);
static_assert(offsetof(Histogram4DRecord, samples) == 50 * 4);
static_assert(offsetof(Histogram4DRecord, suffix) == 56 * 4);

// The field builders that EndTable runs; each returns the next finaliser entry, or 0 when the fields
// failed.
LoggerAddr BuildHistogramFields(LoggerAddr record);
LoggerAddr BuildHistogram4DFields(LoggerAddr record);

// The run-time executors; each returns the next record of the chain.
LoggerAddr RunHistogram(LoggerAddr record);
LoggerAddr RunHistogram4D(LoggerAddr record);

// ---- shared by the binning and transforming output instructions ----

// A DisableVar of 12345 or -12345 restarts the accumulating instructions.
constexpr float kRestartCode = 12345.0f;

// The decimal digits of a form code.
struct FormDigits {
  int32_t units;
  int32_t tens10;  // the tens digit x 10
  int32_t hundreds;
};
inline FormDigits SplitFormDigits(int32_t form) { return {form % 10, form / 10 % 10 * 10, form / 100 % 10}; }

// The text of a limit in the process suffix: "NaN" when the parameter is not a constant, else its value
// formatted with `format` ("%.4e" or "%.3g").
void FormatHistogramLimit(const uint32_t* word, const char* format, char* out, int32_t size);

// The process-suffix text of a record, printf-style, cut to the buffer's 63 characters.
void FormatSuffixText(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Gives the statement the common layout of the output instructions: the words from the source text
// through `movedWords` further words (the data type, and the DisableVar when there is one) move up by
// one word and the freed word becomes reps 1. The words they move over must have been read already.
void RewriteWithRepsOne(uint32_t* header, int32_t movedWords);

// A FLOAT parameter read at run time: its address, else its code evaluated; NaN when neither gives one.
// A two-byte structure member (UINT2, FP2) is read by its own type, not as a FLOAT word.
float ReadFloatParam(LoggerAddr address, LoggerAddr code);
// The DisableVar's value (its 32 bits as a FLOAT); 0 when there is none.
float DisableValue(const OutputCommon& common);
// Stores `values` (common.reps of them) at the table's output position in the output type and moves the
// position on by outputBytes.
void StoreOutputValues(const OutputCommon& common, int32_t tableIndex, const float* values);

// The output array of a binning instruction: the bins themselves, or the second array that follows them
// (for a cumulative one); each value divided by the samples when asked and there were any.
const float* BinOutputArray(float* bins, int32_t count, bool secondArray, bool divide, float samples);

// The bin of x among `count` equal bins from low to high: -1 below low, count at or above high, and for
// a NaN value -2. The bin is computed in single precision and always lies within the bins otherwise,
// whatever the limits.
int32_t HistogramBin(float x, float low, float high, int32_t count);
