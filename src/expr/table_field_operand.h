// The words of a table-field operand (Table.Field, Public.x, Settings.x, DataTableInfo.x, the
// ConstTable's fields, the bus status fields and the table-information names) that the expression
// compiler, the evaluator and the parameter readers read without resolving the name: the selector
// values, the field-word codes, the copy word and the modes of FindRecordParam. The resolving and the
// reading are the data tables' (tables/qualified_names.h), reached through gFamilyServices.
#pragma once

#include <cstdint>

struct FieldRecord;
struct TableRecord;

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

// The fields after `f` in the list of `table` (a data table, not a structure's) that continue its name:
// a name split over several output instructions (T(1..3) in one, T(4) in the next) is one run of
// elements. Each is a field of the same name whose first index follows on from the one before it and
// whose bytes follow that one's in the record, a numeric field after a numeric one and an NSEC field
// after an NSEC one (a time is no number, nor a number a time); the count of them (0 when none, or when
// `f` holds neither numbers nor times or is not the table's).
int32_t ContinuingFields(const TableRecord* table, const FieldRecord* f);

// What the last read of a table-field record left in its value buffer (a read copies on to the end of
// the record, across the fields after it): the elements of the name from the one named, in the field's
// own type to its end and on through the `fields` - 1 fields that continue its name, each in its own
// type, as far as the buffer holds them. The reader notes the bytes of those elements in the buffer,
// 0 when it found no record, and the element named, as its place in the field (`first`, from 0); an
// executor that steps the buffer's values reads no further.
void NoteFieldBufferElements(const uint32_t* record, uint32_t bytes, uint32_t first = 0, int32_t fields = 1);
// Element `index` of that run (0 the one named): the field it belongs to and its place in the buffer;
// null for an element the buffer does not hold. A record that no read has noted holds the buffer's
// whole size in the field's own type.
const FieldRecord* FieldBufferElement(const uint32_t* record, int64_t index, uint32_t* offset);
// The bytes of the run's first elements that are of the named field's own type, from the one named on
// (through the fields that continue its name as long as they are of that type too).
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
