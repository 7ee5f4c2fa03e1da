// Structure types and the variables declared with them.
//
// A StructureType ... EndStructureType block declares a record type. The type is built as a data table
// of one record (a StructureTypeRecord, the TableRecord layout): its fields are the members and its one
// record holds the members' initial values. Every variable of the type is a StructureInstance carrying
// its own copy of the type's record; at the start of pass 2 each instance becomes a table, so that the
// values of structure variables are table records with time stamps and per-element change flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"
#include "tables/data_table.h"

// A member of a type that is itself of a structure type.
struct NestedMember {
  LoggerAddr next;
  int32_t firstField;  // index of the member's first field in the parent type's field array
  int32_t fieldCount;  // fields of one element of the member's type
  int32_t count;       // elements
  char name[24];
};
static_assert(sizeof(NestedMember) == 40);

// One declared type; the list is kept newest first.
struct StructureTypeNode {
  LoggerAddr next;
  LoggerAddr members;  // NestedMember list, newest first
  uint32_t typeId;
  LoggerAddr record;   // the StructureTypeRecord
};
static_assert(sizeof(StructureTypeNode) == 16);

// One structure variable; the list is kept newest first.
struct StructureInstance {
  LoggerAddr next;
  LoggerAddr owner;     // the SubRecord whose local the variable is, 0 otherwise
  LoggerAddr typeNode;  // StructureTypeNode
  uint16_t tableNumber;  // 0 until the instance is registered as a table
  uint16_t typeId;
  uint8_t kind;          // kKindDim, kKindPublic or kKindLocal
  uint8_t position;      // parameter position given at declaration
  uint8_t pad[2];
  LoggerAddr changed;   // one byte an element: written since the last snapshot
  LoggerAddr snapshot;  // the changed flags as the last snapshot took them
  TableRecord record;   // the type's record; name, size and value memory are the variable's own
};
static_assert(offsetof(StructureInstance, record) == 28);

// Table flag of the hidden tables of Dim and routine-local structure variables.
constexpr uint32_t kStructureHiddenFlag = kTableHidden;

extern LoggerAddr gStructureTypes;      // StructureTypeNode list
extern LoggerAddr gStructureInstances;  // StructureInstance list
extern uint32_t gNextStructureTypeId;
// gCurrentStructureType (the open declaration's StructureTypeRecord) is declared in tables/variables.h.

// Pushes a type node with the next type id for `record`; sets word 13 of the record to 1. Returns the id.
uint32_t NewStructureType(StructureTypeRecord* record);
// Opens a StructureType declaration named `name` (pass 1): a zeroed record of size 1, named by the
// table-name rules, registered with NewStructureType and made gCurrentStructureType.
void OpenStructureType(const char* name);
// Appends a copy of `field` as the record's next field at the current end of the record; its initial
// value is copied from `initial`, or zeroed when it is null. Returns the new field.
FieldRecord* AddStructureField(StructureTypeRecord* record, const FieldRecord* field, const void* initial);
// Type id of the type named `name`, 0 when none. With `create` and no declaration open, also creates a
// StructureInstance of it, completed by the DeclareStructureVariable that follows.
uint32_t FindStructureType(const char* name, int32_t create);
// The instance made by FindStructureType(create) becomes the variable `name` of `count` elements; inside
// a StructureType declaration the member `name` of that type is added to the open type instead.
void DeclareStructureVariable(uint32_t typeId, const char* name, int32_t count, uint8_t kind,
                              int32_t position);
// Gives the instance of that name its element count and its two flag arrays.
void AllocStructureFlags(const char* name, int32_t count);
// The type id of the instance registered as table `tableNumber` (bit 31 ignored), 0 when none.
uint32_t StructureTypeOf(uint32_t tableNumber);
// The type id of the structure variable whose table record is `table`, 0 when it is none.
uint32_t StructureTypeOfRecord(LoggerAddr table);
// 1 when both tables are instances of the same type, else 0.
int32_t SameStructureType(uint32_t tableA, uint32_t tableB);
// (table number << 16) | type id of the owner's instance at `position`, 0 when none. With `value`,
// first copies recordBytes bytes from it into the instance's value memory.
uint32_t StructureInstanceId(LoggerAddr owner, int32_t position, LoggerAddr value);
// The field `name` of the first instance of type `typeId`, null when none.
FieldRecord* FindStructureField(const char* name, uint32_t typeId);
// The open declaration's member `name`, null when none is open or it has no such member.
FieldRecord* FindOpenStructureMember(const char* name);
// Sets the changed flag of element `element` of the instance whose record is `table`.
void MarkStructureElementChanged(const TableRecord* table, int32_t element);
// Registers every structure variable as a table, member tables included (start of pass 2).
void RegisterStructureTables();
// True for the table of a structure variable local to a routine other than the one being compiled: a
// name it shares with a variable of the routine, or of the program, means that one.
bool StructureTableOfOtherRoutine(const TableRecord* table);
// -1 when a structure variable of that name exists, else 0 (answers in pass 1 too).
int32_t IsStructureVariable(const char* name);

// ---- run time ----

// Writes the current time into the stamp of `record` (or of every record when it is 0) and marks the
// elements changed.
void StampTableRecord(LoggerAddr table, LoggerAddr record);
// Copies values of one or more records of a structure table, newest first; out = {stamp seconds, stamp
// sub-second, records back, records used}. Option bit 30: start at the oldest record.
void ReadStructureRecords(uint32_t out[4], const TableRecord* table, uint8_t* destination, int32_t back,
                          uint32_t options, int32_t offset, int32_t length);
// For every instance: snapshot flags := changed flags, changed flags := 0.
void SnapshotChangeFlags();
// The 1-based index of the first element of the first run of set snapshot flags, with the run's length
// and the address of the next set flag after the run (0 when none); 0 when no flag is set.
int32_t NextChangedRun(const TableRecord* table, int32_t* runLength, LoggerAddr* nextRun);
