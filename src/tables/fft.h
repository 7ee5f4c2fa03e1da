// FFT and FFTSpa: the Fourier spectrum of N samples (N a power of 2). FFT is an output instruction that
// transforms its source when its table outputs and stores the spectrum in the record; FFTSpa runs the
// same transform in the program body on every execution and writes a destination array, and may fill a
// frequency array at compile time. Options 0 to 4 give the complex spectrum, amplitudes, amplitudes and
// phases, power and power spectral density; option 5 runs the inverse transform. FFT with Option 100 or
// more stores its source values without a transform.
//
// The transform is a real-input FFT: a complex radix-2 transform of N/2 points with bit reversal and a
// trigonometric recurrence, then the step that untangles the real spectrum from it, with the rotation
// constants precomputed per record. Arithmetic is in single precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/histogram.h"
#include "tables/output_setup.h"

struct FFTRecord {
  ProcessHead head;
  OutputCommon common;  // FFTSpa uses source, sourceCode and valuesPerElement; its outputBytes is 0
  float scale;
  int32_t n;
  int32_t half;       // N / 2
  int32_t option;     // the units digit of Option mod 100
  int32_t direction;  // 1, or -1 for the inverse transform
  int32_t tableIndex;
  LoggerAddr work;  // N FLOATs and 8 bytes; 0 when no transform is made
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr rotations;  // log2(N) pairs {wpr, wpi}
  float span;            // N x the sample spacing in seconds
  char suffix[kSuffixTextBytes];
};
static_assert(sizeof(FFTRecord) == 55 * 4);
static_assert(offsetof(FFTRecord, scale) == 28 * 4);
static_assert(offsetof(FFTRecord, suffix) == 39 * 4);


// Fills the rotation table for a transform of 2 x half real values: first the pair of the untangling step
// (angle pi / half, negated for the inverse), then one pair per butterfly stage of the complex transform,
// angle 2 pi / (direction x m) for m = 2, 4, ... below 2 x half. Each pair is {-2 sin^2(a/2), -sin a}.
void MakeFFTRotations(float* table, int32_t half, int32_t direction);
// The real transform of data[0 .. 2 x half - 1] in place. Forward: data[0] = X_0, data[1] = X_(N/2), then
// Re, Im of X_1 .. X_(N/2-1). The inverse takes that layout and gives the N samples times N/2.
void RealFFT(float* data, int32_t half, int32_t direction, const float* rotations);
// The complex transform of `points` complex values in place (Re, Im pairs), with the rotations of its
// stages (the table from its second pair on).
void ComplexFFT(float* data, int32_t points, const float* stageRotations);

// The field builder that EndTable runs; returns the next finaliser entry, or 0 when the fields failed.
LoggerAddr BuildFFTFields(LoggerAddr record);

// The run-time executor of both instructions; returns the next record of the chain.
LoggerAddr RunFFT(LoggerAddr record);
