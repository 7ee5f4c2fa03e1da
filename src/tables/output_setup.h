// Output processing inside data tables: what every output instruction shares.
//
// Each output instruction (Sample, Average, Maximum, ...) inside DataTable ... EndTable compiles into one
// process record: the compiled-record head, a finaliser entry that EndTable runs to write the
// instruction's fields, the common part below, then the instruction's own words. SetupOutputInstruction
// fills the common part from the statement, adds the instruction's bytes and fields to the open table and
// counts its fields; the families add only what is their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/data_table.h"

// Words 0-5 of every process record.
struct ProcessHead {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry builder;  // the field builder EndTable runs; its argument is the record itself
};
static_assert(sizeof(ProcessHead) == 24);

// Words 6-27 of every process record.
struct OutputCommon {
  int32_t reps;           // source elements processed; for a whole-record source the total elements
  int32_t dataType;       // output DataType
  int32_t outputBytes;    // bytes added to each table record
  LoggerAddr source;      // first source element; 0 for a table field reached by name or none
  LoggerAddr disable;     // DisableVar value, 0 when none
  LoggerAddr sourceCode;  // evaluated at run time when source is 0
  LoggerAddr disableCode;
  LoggerAddr work;           // workBytes x reps bytes
  LoggerAddr statement;      // the statement's header word; past the source text after setup, so that
                             // word 2 is the data type and word 3 the DisableVar
  int32_t valuesPerElement;  // -n: n values, each with a time of occurrence later in the record
  int32_t workBytes;         // per rep, set by the handler (0: no working storage, no DisableVar)
  int32_t recordOffset;      // of the first output value in the table record
  int32_t firstIndex;        // 1-based index of the first source element; kUnsetIndex until set
  int32_t kind;              // instruction index - 137; selects the field suffix
  LoggerAddr processSuffix;  // text appended to every field's process name, 0 for none
  LoggerAddr sourceField;    // FieldRecord of the source variable or field; a code below 100 for a
                             // table-information name
  LoggerAddr sourceStart;    // the source range that names the fields
  LoggerAddr sourceEnd;
  LoggerAddr fieldNames;  // text of the FieldNames statement that follows, 0 when none
  LoggerAddr fieldNamesEnd;
  LoggerAddr recordSource;  // TableRecord whose whole record is the source, else 0
  uint8_t disablePerRep;    // DisableVar written with empty parentheses
  uint8_t pad[3];
};
static_assert(sizeof(OutputCommon) == 22 * 4);
static_assert(offsetof(OutputCommon, statement) == 8 * 4);
static_assert(offsetof(OutputCommon, kind) == 13 * 4);
static_assert(offsetof(OutputCommon, recordSource) == 20 * 4);

// The head and common part that every process record begins with; the families' records add their own
// words after it.
struct ProcessRecord {
  ProcessHead head;
  OutputCommon common;
};
static_assert(sizeof(ProcessRecord) == 28 * 4);

constexpr int32_t kUnsetIndex = INT32_MIN;
// SetupOutputInstruction's result for a whole table or structure record as the source.
constexpr int32_t kWholeRecordSource = INT32_MIN;
constexpr int32_t kReservedFieldWithoutNames = -3;

// The output instructions by instruction index; kind = index - kFirstOutputInstruction.
constexpr int kFirstOutputInstruction = 137;

constexpr int32_t kKindSample = 7;
constexpr int32_t kKindCovariance = 11;
constexpr int32_t kKindMedian = 15;
constexpr int32_t kKindWindVector = 14;
constexpr int32_t kKindETsz = 17;
constexpr int32_t kKindSampleFieldCal = 19;
constexpr int32_t kKindSampleMaxMin = 4;
// Kind + 18 names the times of occurrence of Maximum and Minimum.
constexpr int32_t kTimeKindOffset = 18;
constexpr int kProcessSuffixCount = 22;

// The field suffixes by kind.
extern const char* const ProcessSuffixTable[kProcessSuffixCount];
// The same texts where a field record can name them; the empty text for a kind outside the table.
LoggerAddr ProcessSuffixText(int32_t kind);

// Fills the record's head: executor, line, and the field builder entry naming the record.
void InitProcessHead(ProcessHead* head, uint32_t executor, uint32_t builder);
// Appends the record's field builder to the open table's finaliser list.
void AppendProcessBuilder(ProcessHead* head);

// Fills the common part from the statement and adds the instruction's bytes and fields to the open
// table. Before the call the handler sets statement, valuesPerElement, workBytes and processSuffix.
// Returns the number of fields, kWholeRecordSource, or a negative number on failure.
int32_t SetupOutputInstruction(OutputCommon* common);
// For a process that steps through several source values although its source was compiled as one value
// (Covariance, FFT, Histogram4D, LevelCrossing; WindVector with Reps 1): a LONG, byte, DOUBLE or text
// variable comes as its load and a conversion to the one FLOAT, which holds no second value. The source's
// code then names the element instead, so that ProcessSource reads each value from the variable by its
// declared type (a text element's number from its text, within the element).
void StepOutputSource(OutputCommon* common);
// Presets the dimensions of the table's next field slot, which the field builder keeps for the fields of
// several values per element; false when the table has no such slot.
bool PresetFieldDimensions(int32_t tableIndex, uint32_t d1, uint32_t d2, uint32_t d3);

// Run time: where the table writes this call's output, or null when it does not output in this call.
uint8_t* OutputPositionOf(int32_t tableIndex);
// Moves the table's output position on past the bytes an instruction wrote there.
void AdvanceOutputPosition(int32_t tableIndex, int64_t bytes);
