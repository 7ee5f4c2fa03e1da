// The words of a table-field operand (Table.Field, Public.x, Settings.x, DataTableInfo.x, the
// ConstTable's fields, the bus status fields and the table-information names) that the expression
// compiler, the evaluator and the parameter readers read without resolving the name: the selector
// values, the field-word codes, the copy word and the modes of FindRecordParam. The resolving and the
// reading are the data tables' (tables/qualified_names.h), reached through gFamilyServices.
#pragma once

#include <cstdint>

// TableSelector values. A table index carries bit 31; the plain (positive) number is DataTableInfo's.
constexpr int32_t kSelectorPublic = -1;
constexpr int32_t kSelectorSettings = -2;
constexpr int32_t kSelectorConstTable = -3;
constexpr int32_t kSelectorBusStatus = -4;
constexpr uint32_t kSelectorTableBit = 0x80000000u;

// Field words below this are codes, not field records.
constexpr uint32_t kFieldCodeLimit = 100;
// The table-information codes.
enum TableInfoCode : uint32_t {
  kInfoOutput = 1,
  kInfoRecord = 2,
  kInfoTimeStamp = 3,
  kInfoEventEnd = 4,
  kInfoTableSize = 5,
  kInfoEventCount = 6,
  kInfoTableFull = 7,
  kInfoTableBytes = 8,
};
// A bus status field named before the bus status table exists.
constexpr uint32_t kBusStatusFieldCode = 10;

// "No element index was written".
constexpr int32_t kNoElementIndex = static_cast<int32_t>(0x80000000u);
// FindRecordParam's answer for a bare table name.
constexpr int32_t kBareTableName = static_cast<int32_t>(0x80000000u);

// What the copy word's bit 31 asks: an FP2 value decoded to a float, a time stamp as text. Bit 30: a
// structure's element read in the middle of an expression is wanted where it lies (the destination that
// a function writes into), as a read that ends the expression always is.
constexpr uint32_t kCopyDecodeFlag = 0x80000000u;
constexpr uint32_t kCopyInPlaceFlag = 0x40000000u;
constexpr uint32_t kCopyBytesMask = 0x3FFFFFFFu;

// The modes of FindRecordParam.
constexpr int32_t kFindCheck = 0;      // found or not; no type wanted
constexpr int32_t kFindCompile = 1;    // while an expression is compiled
constexpr int32_t kFindFieldOnly = 3;  // the selector is set; the name is the field name alone

// What the last read of a table-field record left in its value buffer: the bytes of the field's own
// elements there, from the element named to the field's end (a read copies on to the end of the record,
// across the fields after it), within the buffer; 0 when it found no record. The reader notes it;
// an executor that steps the buffer's values reads no further (`FieldBufferElementBytes` gives the
// buffer's whole size for a record that no read has noted).
void NoteFieldBufferElements(const uint32_t* record, uint32_t bytes);
uint32_t FieldBufferElementBytes(const uint32_t* record);

// 0 for a real field record, 2 for TIMESTAMP, 1 for the other codes.
int32_t TableInfoFieldWords(uint32_t fieldWord);
// The name of a table-information code, null outside 1..8.
const char* TableInfoFieldName(uint32_t code);
// The code of a table-information name (case ignored), 0 when none.
uint32_t TableInfoFieldCode(const char* name);

// Whether a table-field record (its operation word first) reads a field that holds numbers as text: a
// FLOAT or FP2 field made text, whose read writes the number's text as a conversion would. Such a read
// is no text field: it gives no field result and takes no value buffer.
bool ReadsNumberAsText(const uint32_t* record);
