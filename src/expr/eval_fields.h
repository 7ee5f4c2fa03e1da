// The evaluator's table-field operations (RunFieldOp, declared with the evaluator's families) and the
// store into a table field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/data_types.h"

// Stores the value at `value` (the operation's type: LONG, DOUBLE, text address, else FLOAT) into the
// field that the 8-word record names, at the element and record of the (index, records-back) pair.
// Table-information words, device settings (a setting is the logger's, never changed by the program)
// and the bus status table are never stored; the result is always null.
void StoreTableFieldOperand(uint32_t* record, uint32_t op, const uint32_t* pair, const uint32_t* value);

// ---- the fields that pointers designate ----

// What a field pointer designates: the field's element read into its record's value buffer.
struct FieldValue {
  DataType type = kTypeFloat;  // an FP2 field is decoded: FLOAT
  LoggerAddr address = 0;      // the value buffer
  int32_t textLength = 0;
  int64_t elements = 0;
};
// Reads the element of the (index, records-back) pair of the field that the 8-word record names into
// the record's value buffer; false when there is no buffer.
bool ReadFieldForPointer(uint32_t* field, const uint32_t pair[2], FieldValue* out);
// Resolves the name "Table.Field" into the field record that follows a 349 record (its name buffer in
// word 5, the buffer's size in word 7) and gives it a value buffer; false when it names no field.
bool ResolveNamedFieldPointer(uint32_t* field, const char* name);
// The name of a field pointer: "%s.%s", or "%s.%s(%d,%d)" unless index and records-back are both 1.
void FieldPointerName(const uint32_t* field, int32_t index, int32_t back, char* out, size_t size);
