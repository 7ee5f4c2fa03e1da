// Field naming of the output instructions: the FieldRecords an instruction adds to its table, named
// after the source variable, its aliases or the entries of a FieldNames statement, with the process
// suffix, units, types, offsets, counts and dimensions.
//
// CreateProcessFields runs twice for an instruction: while the instruction is compiled, without a slot,
// to count the fields; and when EndTable runs the instruction's field builder, to write them. Both runs
// must cut the source range alike.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "tables/output_setup.h"
#include "values/variables.h"

// Bit 31 of the kind word gives the fields the access word 0 (writable) instead of 1.
constexpr uint32_t kKindWritableFields = 0x80000000u;
constexpr int32_t kFieldNameLimit = 39;

struct ProcessFieldRequest {
  LoggerAddr sourceField;  // the variable or field the source lies in; 0, or a table-information code
  LoggerAddr sourceStart;  // the range of source values the fields cover
  LoggerAddr sourceEnd;
  int32_t outputType;    // DataType of the fields; a negative type names the fields while counting
  int32_t recordOffset;  // of the first field in the record
  int32_t firstIndex;
  uint32_t kindWord;  // kind, with kKindWritableFields
  int32_t valuesPerElement;
  LoggerAddr fieldNames;  // FieldNames text and its end, 0 for none
  LoggerAddr fieldNamesEnd;
  LoggerAddr processSuffix;  // appended to every field's process name, 0 for none
};

// Makes the fields from `slot` on (at most `slotLimit` of them), or only counts them when `slot` is null.
// Returns the number of field slots taken, or -1 when a FieldNames entry fails.
int32_t CreateProcessFields(FieldRecord* slot, const ProcessFieldRequest& request,
                            int32_t slotLimit = INT32_MAX);
// The request for an instruction's common part.
ProcessFieldRequest ProcessFieldRequestOf(const OutputCommon& common, uint32_t kindWord);

// For a whole-record source, copies the source table's fields into the output table (at its field
// cursor, which moves on) once per rep; then reps becomes the element count. 0 when there is no
// whole-record source, else 1.
int32_t CopyRecordSourceFields(OutputCommon* common, TableRecord* output);

// What every field builder does first: the fields of a whole-record source, else CreateProcessFields at
// the table's field cursor, which moves on by the fields made. -1 when the fields failed.
int32_t BuildProcessFields(OutputCommon* common, int32_t tableIndex, uint32_t kindWord);

// True when the descriptor is one of gVariables' (table fields and settings have no alias chain).
bool IsVariableDescriptor(const FieldRecord* field);

// A table-information name of the source (OUTPUT, RECORD, TIMESTAMP, ...): field words below 100.
inline bool IsTableInfoCode(LoggerAddr field) { return field != 0 && field < 100; }
// The table-information code of the record's time stamp.
constexpr LoggerAddr kTableInfoTimeStamp = 3;
