// The task words of the measurement sequencer: every word class with its exact encoding, the emitters
// that append them to the task memory (program/task_memory.h) and return the number of words they wrote,
// the conversion of microsecond delays into delay words, and the composite emitters that build a whole
// analog measurement.
#pragma once

#include <cstdint>

#include "program/task_memory.h"

// How a measurement excites its sensor.
struct ExcitationSpec {
  uint16_t dacCode;  // code of the excitation output; bit 15 is the polarity (XOR 0x8000 reverses it)
  uint8_t output;    // Vx index
  uint8_t flags;     // 0: no excitation word; see EmitSetExcitation
};

// What a measurement handler asks of the composite emitters beyond its channel and range (all zero unless
// set).
struct MeasurementOptions {
  uint32_t flags;       // bits 0-7 a second range index, kMeasure* bits below
  uint8_t option;       // bits 0 and 1 go into the Meas Chan and Word2 words
  uint8_t accountTime;  // the measurement charges its time to its scan
  uint8_t muxLoop;      // the channel steps through an external multiplexer clocked by gMuxClockPort
  uint8_t reverseInput;
  uint8_t reverseExcitation;
  uint8_t referenceFirst;  // an internal reference measurement on channel 20 comes first
  uint8_t pad[2];
};
static_assert(sizeof(MeasurementOptions) == 12);

inline constexpr uint32_t kMeasureSecondRangeMask = 0xFF;
inline constexpr uint32_t kMeasureSecondChannel = 1u << 24;  // a second single-ended channel follows each
inline constexpr uint32_t kMeasureKeepBit3Clear = 1u << 25;  // no bit 3 in the Meas Chan word
inline constexpr uint32_t kMeasureDualRange = 1u << 26;      // first range in bits 0-7, second the argument

// The internal channel of the reference measurement.
inline constexpr int32_t kReferenceChannel = 20;

// The control port that clocks an external multiplexer (set by the multiplexer instruction).
extern int32_t gMuxClockPort;

// ---- single words ----
int32_t EmitNop();
int32_t EmitSetAnalog(int32_t range, int32_t channel, int32_t mode, int32_t flag);
int32_t EmitSetExcitation(int32_t output, int32_t flags, uint16_t dac);
// One delay of n counts of 2/3 microsecond: below 4096 one word, else the word and a 16-bit count word.
int32_t EmitDelay(uint32_t counts);
// A delay of `microseconds`: pieces of 43000 microseconds (64500 counts), looped on loop register 1 from
// five pieces on, then the rest.
int32_t EmitLongDelay(uint32_t microseconds);
int32_t EmitLoadLoopCount(int32_t loop, int32_t count);
int32_t EmitDecLoopCount(int32_t loop);
// Offsets count words from the word after the jump; -n returns to the word n words before that one.
int32_t EmitJump(int32_t offset);
int32_t EmitReadTime();
int32_t EmitIncrementChannel(int32_t b);
int32_t EmitForLoopDelay(int32_t n);
int32_t EmitControlPortRead(int32_t port);
// State bit 6 toggles, bit 7 takes the state from a following word (state & 1), else high or low; then a
// settling delay of d.
int32_t EmitControlPortSet(int32_t port, int32_t state, int32_t d);
int32_t EmitControlPortPulse(int32_t port, int32_t unused, int32_t both);
int32_t EmitPortPulseLoop(int32_t port, int32_t count, int32_t d);
int32_t EmitPulsePort(int32_t port, int32_t d);
// State bit 7: the state is a variable, and the executor rewrites the state word before every run.
int32_t EmitSw12(int32_t output, int32_t state);
int32_t EmitSwVx(int32_t output, int32_t state);
int32_t EmitPeriodAverage(int32_t cycles, int32_t n);
int32_t EmitTsCount(uint32_t address);
// Returns the number of words written plus one: callers count the jump that closes a loop with it.
int32_t EmitMeasureChannel(int32_t reps, int32_t integration, int32_t range, int32_t settle,
                           int32_t reverseInput, int32_t reverseExcitation, uint32_t flags, int32_t option);

// ---- composite measurements ----
// One channel: Set Analog, Meas Chan (looped through the multiplexer when the options ask for it) and, in
// a slow sequence in pipeline mode, the End Slow Scan word that closes it. `options` may be null.
int32_t EmitChannelMeasurement(int32_t reps, int32_t integration, int32_t range, int32_t mode,
                               int32_t channel, int32_t settle, int32_t option,
                               const MeasurementOptions* options);
// A complete analog measurement. `excitation` and `options` may be null.
int32_t EmitMeasurement(int32_t reps, int32_t range, int32_t integration, int32_t channel,
                        int32_t singleEnded, int32_t settle, const ExcitationSpec* excitation,
                        const MeasurementOptions* options);
// EmitMeasurement, then the measurement's estimated time charged to its scan when the options ask for it.
int32_t EmitTimedMeasurement(int32_t reps, int32_t range, int32_t integration, int32_t channel,
                             int32_t singleEnded, int32_t settle, const ExcitationSpec* excitation,
                             const MeasurementOptions* options);

// The listing name of a task word written into `text` (`size` bytes); returns the number of operand words
// that follow the word.
int32_t WriteTaskWordMnemonic(uint16_t word, char* text, int32_t size);
