// Lookups by data address.
//
// Compile handlers usually hold a parameter as a data address, not a name. These lookups turn an address
// back into the variable or table field that holds it and give the ends of its element, row, field and
// array, so that a handler can check that a number of repetitions fits. Addresses inside the value
// memory of structure variables resolve to the FieldRecord of the structure's table; every other
// address resolves to a variable's descriptor. Every lookup is a linear walk: handlers call them once per
// parameter.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/variables.h"

// The data-table registry (kept by the data tables): table numbers 1 .. gTableCount - 1, each a
// TableRecord (90 words) at gTables[number]. The word indexes below are those of the TableRecord.
extern LoggerAddr* gTables;
extern int32_t gTableCount;
constexpr int kTableFlagsWord = 7;
constexpr int kTableFrameBytesWord = 8;
constexpr int kTableFieldCountWord = 18;
constexpr int kTableRingStartWord = 21;
constexpr int kTableRingEndWord = 22;
constexpr int kTableFieldsWord = 80;
constexpr uint32_t kTableIsStructure = 0x2000000;
// A structure record: an 8-byte time stamp and a 4-byte record number before the values.
constexpr int32_t kStructureRecordHeaderBytes = 12;

// Writes the current time into the record's stamp and marks the structure element changed (kept by the
// structure types).
void StampTableRecord(LoggerAddr table, LoggerAddr record);
// What the lookups call to stamp a record: StampTableRecord, or a test's recorder.
extern void (*gStampRecordService)(LoggerAddr table, LoggerAddr record);

// The structure-variable table (a TableRecord) whose records hold `address`, or 0; nothing is stamped.
LoggerAddr StructureTableHolding(LoggerAddr address);
// The field of a structure-variable table that holds `address`, or 0. Field end: the end of that field;
// run end: the end of the run of following fields of the same type. A hit stamps the record.
LoggerAddr FindTableFieldByAddress(LoggerAddr address, LoggerAddr* fieldEnd, LoggerAddr* runEnd);
// The end of the values of the record of structure table `table` (a TableRecord) that holds `address`:
// the end of its last field; 0 when none of the table's records holds the address.
LoggerAddr StructureRecordEnd(LoggerAddr table, LoggerAddr address);
// The end of the structure variable (or element of a structure array) whose record holds `address`, with
// the variable's name; 0 (the name untouched) when no structure variable holds it.
LoggerAddr StructureEndAddress(LoggerAddr address, const char** name);
// The field (as above) or the variable descriptor that holds the address; 0 for 0 or when none does.
LoggerAddr FindVariableByAddress(LoggerAddr address);
// True when the address lies in a byte (UINT1) variable or field: its element is that one byte, and the
// bytes after it are the next elements.
bool IsByteElementAddress(LoggerAddr address);
// The end of the field or variable that holds the address, 0 when none; its descriptor; the run end of a
// field (0 for variables).
LoggerAddr VariableBoundsByAddress(LoggerAddr address, LoggerAddr* runEnd, LoggerAddr* descriptor);
// The run end when there is one, else the end of the field or variable.
LoggerAddr ArrayEndAddress(LoggerAddr address);
// The end of the field or variable, 0 when none.
LoggerAddr VariableEndAddress(LoggerAddr address);
// Variables only: the end of the variable that holds the address and its record, 0 and 0 when none.
LoggerAddr FindVariableRecordByAddress(LoggerAddr address, LoggerAddr* record);
// The end of the row that holds the address, with the innermost dimension and the bytes left in the
// element; 0 (outputs untouched) when nothing holds it.
LoggerAddr ElementBoundsAtAddress(LoggerAddr address, int32_t* innermost, int32_t* bytesLeft);
// address + bytes left in its element, or 0.
LoggerAddr ElementEndAddress(LoggerAddr address);

// d3 if it is not 1, else d2 if it is not 1, else d1.
int32_t LastDimension(int32_t d1, int32_t d2, int32_t d3);
// LastDimension of the descriptor; for a STRING the string length.
int32_t InnermostDimension(const FieldRecord* descriptor);
// Bytes of one element: the string length for a STRING, else the type's size.
int32_t ElementSize(const FieldRecord* descriptor);
