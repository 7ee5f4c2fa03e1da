// Qualified names: Table.Field, Public.x, Settings.x, DataTableInfo.x, the ConstTable's fields, the
// peripheral-bus status fields and the eight table-information names (Table.TimeStamp and the like).
// FindRecordParam resolves such a name while an expression is compiled; ReadTableFieldOperand reads the
// named value when the expression runs and stores it in the form the expression wants.
//
// Both work on the 8-word table-field record of the expression code (kFieldOp .. kFieldSpare):
//   word 0 the operation (type flags 0x80 text, 0x100 LONG, 0x200 DOUBLE, else FLOAT);
//   word 1 the TableSelector; word 2 the field word;
//   word 3 the raw destination (the value buffer, 0 for none); word 4 the copy word (bits 0-30 the
//   bytes a raw destination takes, bit 31 the decode flag);
//   word 5 the qualified name while compiling, then a text buffer; word 6 a second 20-byte text buffer.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "expr/table_field_operand.h"

struct FieldRecord;
struct TableRecord;

// Resolves the qualified name held in operand word 5 and writes the selector and field word. `index` is
// the element index, or kNoElementIndex when none was written. Returns the field's DataType (0 in mode
// kFindCheck), kBareTableName for a table name with nothing after the ".", 6 (LONG) for a
// table-information name or a bus status field, and on failure -1 (EventCount without DataEvent), -2
// (no such field, or the index outside every field of that name) or -3 (no such table), after reporting.
int32_t FindRecordParam(uint32_t* operand, int32_t index, int32_t mode);

// Reads the named value when the expression runs. destination[0] is the element index (its absolute
// value; for an NSEC field or TIMESTAMP its sign or size also chooses the form), destination[1] the
// records-back number; the value replaces them (a DOUBLE takes both words), or goes to the raw
// destination of word 3. An element of a structure is read where it lies (word 3 takes its address)
// unless `structureValue` asks for its value, as an operand inside arithmetic does.
void ReadTableFieldOperand(uint32_t* operand, uint32_t* destination, bool structureValue = false);

// One value into the form the operation wants (text into word 5's buffer, whose address the destination
// word then receives).
void StoreIntResult(uint32_t* operand, uint32_t* destination, int32_t value);
void StoreUnsignedResult(uint32_t* operand, uint32_t* destination, uint32_t value);
void StoreDoubleResult(uint32_t* operand, uint32_t* destination, double value);
void StoreFloatResult(uint32_t* operand, uint32_t* destination, float value);
void StoreFp2Result(uint32_t* operand, uint32_t* destination, const uint8_t* fp2);
void StoreTextResult(uint32_t* operand, uint32_t* destination, const char* text);
// The missing value of the field's type: FP2 NaN, NaN, "NAN", or 0x80000000.
void StoreMissingResult(uint32_t* operand, uint32_t* destination);

// The table a selector names with the field word beside it (a table index with bit 31 or 0, -1 the
// Public table, -3 the ConstTable), or null when it names none (yet). A plain positive number is ambiguous
// on its own: with field word 0 it is the table of a structure variable named whole, with any other field
// word the table-information table, whatever table that number's slot holds.
TableRecord* SelectedTable(int32_t selector, uint32_t fieldWord);
// The address of the values of the record `recordsBack` places before the newest one, with its time, or
// 0 when the table holds no such record. System tables hold one record; a structure table's records are
// its instances, 1 .. its size.
LoggerAddr TableRecordValues(TableRecord* table, int32_t recordsBack, uint32_t time[2]);
