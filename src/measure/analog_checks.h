// Checks shared by the analog and port measurement instructions (repetitions, input channels, the
// channels a repeated measurement steps through, the excitation outputs Vx1..Vx4) and the result
// accounting that tells each measurement record where its raw results lie in its scan's results.
#pragma once

#include <cstdint>

#include "base/memory.h"

constexpr int32_t kSingleEndedChannels = 16;
constexpr int32_t kDifferentialChannels = 8;
constexpr int32_t kVx1 = 601;
constexpr int32_t kExcitationOutputs = 4;

// Per excitation output Vx1..Vx4: 0 free, 1 used for excitation, 2 claimed by SwVx as a switched output.
constexpr uint8_t kVxUsedForExcitation = 1;
constexpr uint8_t kVxSwitched = 2;
extern uint8_t VxUseTable[kExcitationOutputs];

// Returns reps; reports values below 1.
int32_t CheckReps(int32_t reps);
// The single-ended channel number of a channel parameter (a differential channel n is single-ended
// 2|n| - 1 with the full check); a negative channel keeps its sign. 0 after an error.
int32_t CheckAnalogChannel(int32_t channel, int32_t singleEnded, const char* instructionName, int32_t full);
// Checks the further channels and excitation outputs of a repeated measurement. `firstIndex` is the
// 0-based index of the first single-ended channel, `vxIndex` the 0-based first excitation output,
// `excitationMode` 0 none, 1 one channel per excitation, 2 two channels per excitation.
void CheckChannelRange(int32_t reps, int32_t vxIndex, int32_t firstIndex, int32_t excitationMode,
                       int32_t measPerExcitation, int32_t singleEnded, const char* instructionName);
// Excitation output index 0..3 of Vx1..Vx4 (marked as used for excitation), 0 after an error.
int32_t CheckVxChannel(int32_t vx, const char* instructionName);

// Counts raw result words of 4 and 2 bytes: inside a scan into the scan's counter, outside any scan into
// the largest single request (the counter is then 0).
void AddResultWords(int32_t words);
void AddShortResultWords(int32_t words);
// Address of the pointer to the current scan's 4-byte (2-byte) raw results of a sequence; the main
// sequence's slot also marks the current main scan as having 4-byte results.
LoggerAddr ResultBufferSlot(int32_t sequence);
LoggerAddr ShortResultBufferSlot(int32_t sequence);
