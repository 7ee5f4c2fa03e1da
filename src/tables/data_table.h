// Data-table records and the table registry.
//
// Every data table, declared by the program or made by the system, is one TableRecord reached through
// gTables by its table number. Slot 0 is always the Status table. The registry array and every table
// record stay where they are once made: their addresses go into the words of compiled records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/address_lookup.h"
#include "values/table_record.h"
#include "values/variables.h"

// TableRing, TableRecord, the table flags and TableAt are in values/table_record.h.

// A finaliser entry: EndTable calls each routine with its argument; the routine returns the next entry.
struct FinaliserEntry {
  uint32_t routine;  // index into FinaliserTable
  LoggerAddr next;
  LoggerAddr argument;
};
static_assert(sizeof(FinaliserEntry) == 12);

using FinaliserRoutine = LoggerAddr (*)(LoggerAddr argument);
// The finaliser routines. Index 0 is invalid and 1 reserved; the field builders of the output
// instructions join this table.
enum FinaliserIndex : uint32_t {
  kFinaliserInvalid = 0,
  kFinaliserReserved = 1,
  kFinishDataTableNode = 2,
  kFinishTableFields = 3,
  kFinishDataEvent = 4,
  // Field builders of the output instructions.
  kBuildHistogramFields,
  kBuildHistogram4DFields,
  kBuildRainFlowFields,
  kBuildLevelCrossingFields,
  kBuildFFTFields,
  kBuildETszFields,
  kBuildSampleFields,
  kBuildSampleFieldCalFields,
  kBuildAverageFields,
  kBuildMaxMinFields,
  kBuildSampleMaxMinFields,
  kBuildCovarianceFields,
  kBuildMedianFields,
  kBuildWindVectorFields,
  kBuildRainFlowSampleFields,
  // GOES table messages.
  kFinishGoesTable,
  kFinishGoesField,
  kFinaliserCount
};
extern const FinaliserRoutine FinaliserTable[kFinaliserCount];

// The record a DataTable statement compiles into; the table's TableRecord is part of it.
struct DataTableNode {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry finaliser;  // words 3-5
  LoggerAddr triggerCode;
  LoggerAddr triggerValue;   // evaluated at run time when 0
  TableRecord table;         // words 8-97
  LoggerAddr timeBase;       // the clock pair the table is timed by
  LoggerAddr stampSource;    // the time stamp used for the record
  uint32_t firstTimeBase[2];
  uint32_t nextOutput[2];
  int32_t tableNumber;
  int32_t intervalUnits;     // 100-microsecond units
  int32_t timeIntoUnits;
};
static_assert(sizeof(DataTableNode) == 107 * 4);
static_assert(offsetof(DataTableNode, finaliser) == 12);
static_assert(offsetof(DataTableNode, table) == 32);

// A copy of `text` in the static segment, for texts a field record names for the whole run.
LoggerAddr StaticText(const char* text);
// A 64-bit size or time figure held in a 32-bit word: saturated instead of wrapped.
inline int32_t ClampToInt(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// ---- the registry ----

// At most this many slots: Status and 255 tables besides it.
constexpr int32_t kMaxTableSlots = 256;
constexpr int32_t kMaxTablesReported = 255;

// gTables (the registry, by table number) and gTableCount (slots in use) are declared in
// tables/address_lookup.h.
extern uint8_t gOpenTableDepth;
extern int32_t gUserTableLimit;  // table numbers below it are the user tables
extern int32_t gOpenRecordBytes;
extern int32_t gOpenFieldCount;
// The newExtreme byte of the most recent Maximum or Minimum, the trigger of a SampleMaxMin; 0 when there
// is none. A new DataTable clears it.
extern LoggerAddr gLastExtremeFlag;
extern int32_t gMaxTableBytes;
extern int32_t gMaxRecordBytes;
extern int32_t gCardOutCount;
extern LoggerAddr gFinaliserHead;
extern LoggerAddr gFinaliserTail;

// Makes sure the registry has room for `slots` slots. The registry never moves.
void GrowTableSlots(int32_t slots);
// The table being declared holds the slot after the last one, and the records of its statements already
// carry that number: a statement that would add table slots while a declaration is open is refused with
// an error naming its instruction. True when refused.
bool RefuseNewTableSlots();
// Appends a finaliser entry to the open table's list.
void AppendFinaliser(FinaliserEntry* entry);
// Runs the finaliser list from gFinaliserHead.
void RunFinalisers();

// Registers a table made by the system: n records of b bytes in `buffer`.
void RegisterTable(int32_t n, TableRecord* table, int32_t fieldCount, LoggerAddr buffer, int32_t b,
                   const char* name, LoggerAddr fieldArray, int32_t track);
// Checks a table name and writes it (or its replacement) into `destination` (21 bytes).
void CheckTableName(char* destination, const char* text);
// 1 after "Duplicate table name %s." when the name is reserved or already used, else 0.
int32_t CheckReservedTableName(const char* name);
// Makes n numbered copies of a table (Name001, Name002, ...), all marked called.
void CreateTableArray(TableRecord* source, int32_t n);
// The field whose name equals `name`, else null.
FieldRecord* FindTableField(TableRecord* table, const char* name);
// Table number of the structure variable of that name, 0 when none (or not registered yet); `typeId`,
// when given, receives its structure type.
int32_t FindStructureVariable(const char* name, uint32_t* typeId = nullptr);
// Writes the table number into word 3 of `record`, into the node that word 6 of `record` points to,
// and into word 6 of `parameterBlock`.
void SetTableIndex(uint32_t* record, uint32_t* parameterBlock, int32_t tableNumber);
// The number of slots not marked system, over 0 .. gTableCount - 1.
int32_t CountUserTables();
// First table among slots 1 .. gTableCount - 1 whose name matches (StrCmpNoCase), else 0.
int32_t FindTableByName(const char* name);

// ---- system tables ----

// The Status table's record: 1592 bytes, 1576 of values.
constexpr int32_t kStatusRecordBytes = 1592;
constexpr int32_t kStatusFieldCount = 59;
constexpr int32_t kTableInfoFieldCount = 6;
// The Status and DataTableInfo records and field arrays (in the static segment).
TableRecord* StatusTable();
FieldRecord* StatusFields();
TableRecord* TableInfoTable();
FieldRecord* TableInfoFields();
// Lays out the DataTableInfo fields for u user tables.
void LayOutTableInfoFields(int32_t u);
