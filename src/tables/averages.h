// Totalize, Average, StdDev and Moment: the output instructions that accumulate each source element over
// the table's output interval and write the total, the mean, the standard deviation or a central moment
// when the table outputs. The four share one record, one field builder and one executor; a sub-kind
// byte selects the statistic.
//
// Also the run-time pieces that every accumulating output executor shares: where the values go, the
// DisableVar, stepping through the source, and storing the results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "statements/run_values.h"
#include "tables/output_setup.h"

// Sub-kinds of the average family; Moment is kSubKindMoment + Order.
constexpr uint8_t kSubKindStdDev = 0;
constexpr uint8_t kSubKindAverage = 1;
constexpr uint8_t kSubKindTotalize = 2;
constexpr uint8_t kSubKindMoment = 3;

struct AverageRecord {
  ProcessHead head;
  OutputCommon common;
  LoggerAddr sums;    // the double-precision sums inside work, after the reference values
  int32_t sumCount;   // sums per rep while compiling; sums per rep x reps after the field builder
  LoggerAddr counts;  // one counter per rep with a per-rep DisableVar, else the address of count
  int32_t count;      // the single sample counter
  int32_t tableIndex;
  uint8_t subKind;
  uint8_t order;  // Moment's order, else 0
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(AverageRecord) == 34 * 4);
static_assert(offsetof(AverageRecord, sums) == 28 * 4);
static_assert(offsetof(AverageRecord, subKind) == 33 * 4);

// The handlers' common part: sub-kind 0 StdDev, 1 Average, 2 Totalize, 3 + Order Moment.
LoggerAddr CompileAverageFamily(uint32_t* header, int32_t subKind);
LoggerAddr BuildAverageFields(LoggerAddr record);
LoggerAddr RunAverageFamily(LoggerAddr record);

// The parameter words that follow the source text of an output instruction's statement (reps, the text,
// then these), null when the statement holds fewer than `count` of them.
uint32_t* WordsAfterSource(uint32_t* header, int32_t count);
// Removes word `index` of those `count` words; the words after it move down.
void RemoveWordAfterSource(uint32_t* after, int32_t index, int32_t count);

// ---- run time, shared by the output executors ----

// The DisableVar as a 32-bit word (0 enables): rep 0 for the whole call; with a per-rep DisableVar the
// rep's own element (1-based), through the repetition index of the current sequence. A DOUBLE that its
// code leaves in its result slot is read as DisableWordAt reads a DOUBLE variable.
int32_t ProcessDisableValue(const OutputCommon& c, int32_t rep);

// The DisableVar's word at `at`: the 32 bits of a FLOAT, LONG or BOOLEAN variable (or of an expression's
// result) as they are; a variable of another type by its declared type (a UINT1 element is one byte, not
// the four from it; a DOUBLE is eight), as the whole number it holds, else -1 (any other non-zero value
// disables).
int32_t DisableWordAt(LoggerAddr at);

// The source elements in order: a variable's elements, a table field's, or, for a whole-record source,
// field by field through the record and on into the record before it. A source that lies in a variable
// ends with it: past its last element the source is no longer valid.
class ProcessSource {
 public:
  explicit ProcessSource(const OutputCommon& c) : ProcessSource(c, c.reps) {}
  // The source code evaluated for `values` values: a process whose record counts its output values in
  // its reps by run time (Covariance, WindVector) gives the count of source values it reads.
  ProcessSource(const OutputCommon& c, int32_t values);
  // False once the source gives no more values; a plain source stepped past the end of its variable
  // (a byte or text element from a run-time index, which the evaluation does not check) then gives the
  // once-only bounds warning, kept for the process's record.
  bool Valid();
  DataType Type() const { return type_; }
  const uint8_t* At() const { return at_; }
  int32_t TextLength() const { return textLength_; }
  int32_t Size() const { return size_; }
  // The element as a number: FLOAT, DOUBLE and integers exactly (a UINT4's no-value word a NaN), the
  // others as ReadValueAsFloat reads them; 0 without a source.
  double Read() const;
  // The element as the FLOAT its conversion gives, for a process that takes FLOATs from a source
  // compiled as one FLOAT: as Read, but a LONG's no-value word is a NaN.
  float ReadFloat() const;
  // True for a field of a table read for several values: its elements, each in its own field's type
  // (those of the fields that continue the field's name may be of another type than the field's).
  bool FromFieldBuffer() const { return buffer_.at != 0; }
  void Next();

 private:
  void EnterField();

  const uint8_t* at_ = nullptr;
  // The end of the variable or field run a plain source lies in: no element at or past it is read.
  const uint8_t* end_ = nullptr;
  // Set when a step went past end_; the first element of a source placed at run time names the
  // variable in the warning (0 for a fixed place).
  bool pastEnd_ = false;
  LoggerAddr first_ = 0;
  LoggerAddr record_ = 0;
  DataType type_ = 0;
  int32_t size_ = 4;
  int32_t textLength_ = 0;
  // A field read's value buffer, stepped element by element (element_ counts them).
  ValueRun buffer_;
  // A whole-record source.
  const TableRecord* table_ = nullptr;
  int32_t field_ = 0;
  int64_t element_ = 0;
  int64_t elements_ = 0;
  const uint8_t* recordStart_ = nullptr;
};

// The first `count` source values as FLOATs (FFT, Histogram, Histogram4D, LevelCrossing, RainFlow and
// the others that take FLOATs from their source), read through ProcessSource with its code evaluated for
// `values` values: each by the type it is held in, a text element as its number; a value the source does
// not hold is a NaN. False when the source gave no value at all.
bool ReadSourceFloats(const OutputCommon& c, int32_t values, int32_t count, float* out);

// The DataType of the source field (LONG for a table-information name, 0 without a field).
DataType ProcessSourceType(const OutputCommon& c);

// The sample a process that takes one sample a rep takes for a value its source does not hold (past the
// end of its variable, or none where its evaluation stopped): a byte's 0, else NaN.
double NotHeldSample(const OutputCommon& c);

// The field of each of the first `count` elements of a whole record of `table`: its fields in order, and
// again from the first for the record before (null for a table without elements).
std::vector<const FieldRecord*> RecordElementFields(const TableRecord* table, int32_t count);

// The kinds of result values the executors store.
enum class ResultKind { kFloats, kDoubles, kLongs };
// Stores `count` results at `out`, `bytes` bytes at most: in the instruction's DataType, or for a
// whole-record source each in the type of the field it belongs to.
void StoreProcessResults(const OutputCommon& c, const void* values, ResultKind kind, int32_t count,
                         int32_t bytes, uint8_t* out);
// The same for a whole-record source whose results differ in kind: result i, of kind kinds[i], in an
// 8-byte slot of its own.
void StoreRecordResults(const OutputCommon& c, const void* values, const ResultKind* kinds, int32_t count,
                        int32_t bytes, uint8_t* out);
