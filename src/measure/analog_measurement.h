// Local analog measurement: VoltSe, VoltDiff, the resistive bridges BrHalf, BrHalf3W, BrHalf4W, BrFull,
// BrFull6W and the thermocouples TCSe and TCDiff, all compiled by one routine into a LocalAnalogRecord
// whose task words measure on the logger's own analog inputs. The executor turns the raw results of
// the scan into scaled values; it never runs in the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/memory.h"
#include "statements/run_values.h"

// The thermocouple of a TCSe or TCDiff record.
struct ThermocoupleBlock {
  LoggerAddr referenceAddress;  // 0 when only the code gives the reference temperature
  LoggerAddr referenceCode;
  int32_t type;                 // TypeT 0 .. TypeN 7, taken as written
  uint8_t referencePerRepetition;
  uint8_t pad[3];
};
static_assert(sizeof(ThermocoupleBlock) == 16);

// Offset sources: the executor subtracts the range's calibration offset.
constexpr uint8_t kOffsetSourceSingleEnded = 0x40;
constexpr uint8_t kOffsetSourceDifferential = 0x80;

struct LocalAnalogRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr firstTaskWord;  // sequential mode: the record's own task program
  LoggerAddr resultPointer;  // address of the sequence's 4-byte result pointer
  LoggerAddr destination;    // addresses: 0 when only the code gives the value
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr excitationResult;  // slot of the excitation calibration results, or 0
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr thermocouple;   // ThermocoupleBlock, or 0
  float resultScale;
  uint32_t resultOffset;     // first raw result within the scan's 4-byte results
  int32_t reps;
  int32_t range;             // measurement range index
  int32_t firstRange;        // first range of a two-range bridge, else the same
  int32_t integration;       // ticks
  uint8_t offsetMeasurement;
  uint8_t offsetSource;      // kOffsetSource*
  uint8_t threeWire;
  uint8_t singleReading;
  uint8_t excitationMode;    // 0 none, 1 one channel per excitation, 2 two channels per excitation
  uint8_t reverseExcitation;
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t sequence;
  uint8_t autorange;         // on the measurement range
  uint8_t autorangeOther;    // on the other range of a two-channel bridge
  uint8_t singleEnded;
};
static_assert(sizeof(LocalAnalogRecord) == 88);
static_assert(offsetof(LocalAnalogRecord, resultScale) == 52);
static_assert(offsetof(LocalAnalogRecord, offsetMeasurement) == 76);

// Compiles one local analog measurement. `excitationMode` 0 none, 1 or 2; `singleEnded` 1 or 0;
// `thermocouple` the block of TCSe/TCDiff (0 for none). Returns the record, whatever was reported.
LoggerAddr CompileLocalAnalogMeasurement(uint32_t* header, int32_t excitationMode, int32_t singleEnded,
                                         LoggerAddr thermocouple);
// TCSe and TCDiff: takes the type and the reference temperature into a block, moves the remaining five
// parameters down two places in the statement and compiles as VoltSe or VoltDiff.
LoggerAddr CompileThermocouple(uint32_t* header, int32_t singleEnded);

// Run time.
LoggerAddr ExecLocalAnalogMeasurement(LoggerAddr record);
// The raw average of a reading starting at `raw` (two words when the integration exceeds 65 ticks), or
// NaN when it lies outside the converter's valid span; `range` receives the autorange result's range.
float RawReading(const uint32_t* raw, int32_t integration, int32_t* range);
// Sequential mode: runs a record's own task program on the measurement sequencer.
void RunOwnTaskProgram(LoggerAddr firstTaskWord, LoggerAddr resultPointer, int32_t sequence);
// What every measurement executor does first: in sequential mode it runs its own task program; then its raw
// results are the sequence's current results at its offset (null when no results exist), or those a test
// bench holds for the statement's source `line`, encoded for `integration` ticks a reading, or, for a
// statement whose readings differ in their integration (Calibrate), for `readings`: each one's ticks in
// the order they lie.
const uint32_t* MeasuredRawResults(uint32_t line, int32_t integration, LoggerAddr firstTaskWord,
                                   LoggerAddr resultPointer, uint32_t resultOffset, int32_t sequence,
                                   std::span<const int32_t> readings = {});
// A destination or operand pair is placed once for a run of its executor: the address known at compile
// time, or its code evaluated for the number of consecutive values the run takes from there
// (`OperandAt`, program/general_operands.h). Value i of the run lies i elements after that place, so a
// destination written V(k) takes its repetitions in V(k), V(k + 1), ... as V() does in V(1), V(2), ...

// Stores value `index` of a destination whose first value lies at `at` (nothing when `at` is 0) by the
// declared type of the variable holding it and never past its end; nothing into what is no variable. The
// once-only bounds warning is kept for the executor's `record`.
void StoreMeasuredValue(LoggerAddr at, int32_t index, float value, LoggerAddr record);
// The not-a-number of a value that could not be measured.
float MissingValue();
// A multiplier, offset, source or reference temperature placed for a run: one value for every repetition,
// or one per repetition stepping with the destination.
struct MeasuredOperand {
  LoggerAddr at;    // its first value; 0 when it has no place
  bool perRep;
  float unplaced;   // the value without a place: an omitted parameter's, or not-a-number for a code that
                    // found none
  ValueRun run;     // the values from `at` by the declared type of the variable or member holding them
  float Value(int32_t rep) const;
};
// Places an operand pair for a run of `reps` repetitions; `fallback` stands for an omitted parameter.
MeasuredOperand PlaceOperand(LoggerAddr address, LoggerAddr code, bool perRep, int32_t reps, float fallback);
// The multiplier and offset parameters of a measurement, placed for a run.
struct MeasuredScaling {
  MeasuredOperand multiplier, offset;
  // value x multiplier + offset of repetition `rep`.
  float Apply(float value, int32_t rep) const { return value * multiplier.Value(rep) + offset.Value(rep); }
};
// Places the multiplier (1 when omitted) and offset (0) of a record with the fields multiplier,
// multiplierCode, multiplierPerRep, offset, offsetCode and offsetPerRep, for a run of `reps` repetitions.
template <typename Record>
MeasuredScaling PlaceScaling(const Record& r, int32_t reps) {
  return {PlaceOperand(r.multiplier, r.multiplierCode, r.multiplierPerRep != 0, reps, 1.0f),
          PlaceOperand(r.offset, r.offsetCode, r.offsetPerRep != 0, reps, 0.0f)};
}
// The raw words per reading at an integration of `ticks`.
inline int32_t WordsPerReading(int32_t ticks) { return ticks > 65 ? 2 : 1; }
