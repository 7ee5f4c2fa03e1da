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
#include "values/variables.h"

// One ring of storage frames, ten words.
struct TableRing {
  LoggerAddr start;
  LoggerAddr end;         // start + bytes
  LoggerAddr write;       // where the next record or frame goes
  LoggerAddr copyPosition;  // card ring: the memory position copied to the card so far
  LoggerAddr frameStart;
  LoggerAddr frameEnd;
  int32_t wrapped;        // non-zero once the ring has been filled
  uint32_t recordNumber;  // number of the next record
  int32_t size;           // records
  int32_t bytes;
};
static_assert(sizeof(TableRing) == 40);

// 90 words.
struct TableRecord {
  LoggerAddr head;            // 0: first record of the call chain; 0 for system tables
  LoggerAddr owner;           // 1: the call record outputting into the table now
  LoggerAddr callbacks;       // 2
  LoggerAddr outputPosition;  // 3: -1 when the table does not output in this call
  uint32_t word4;             // 4
  uint32_t shownRecord;       // 5
  int32_t lapses;             // 6: DataInterval lapse count
  uint32_t flags;             // 7: kTable* below
  int32_t frameBytes;         // 8
  int32_t recordsPerFrame;    // 9
  uint32_t stamp;             // 10: high half the frame stamp
  int32_t intervalSec;        // 11: months for a month interval
  int32_t intervalUsec;       // 12
  int32_t timeIntoSec;        // 13
  int32_t timeIntoUsec;       // 14
  int32_t intervalMs;         // 15
  int32_t declaredInterval;   // 16
  int32_t declaredUnits;      // 17: 0 usec .. 5 day, 6 months
  int32_t fieldCount;         // 18
  int32_t recordBytes;        // 19
  uint32_t word20;            // 20
  TableRing ring;             // 21-30: the memory ring as committed; ring.size is the table's size
  TableRing work;             // 31-40: as being written; work.bytes holds the DataEvent pre-trigger
                              //        count until the memory is laid out
  char name[24];              // 41-46: at most 20 characters
  uint8_t cardMode;           // 47
  uint8_t cardLock;
  uint8_t cardFlag;
  uint8_t pad47;
  uint32_t cardState[9];      // 48-56
  TableRing cardRing;         // 57-66: cardRing.size is the card size in records, .bytes the card bytes
  uint32_t memoryCache[5];    // 67-71
  uint32_t cardCache[5];      // 72-76
  uint32_t definitionSignature;  // 77
  uint32_t secsPerRecord;     // 78: FLOAT bits; all bits set for a table that takes no share of memory
  LoggerAddr fieldCursor;     // 79
  LoggerAddr fields;          // 80
  LoggerAddr lastRecord;      // 81: -1 when none
  uint32_t fileMarks;         // 82
  uint32_t runState[5];       // 83-87
  int32_t declaredSize;       // 88
  uint8_t lockBytes[4];       // 89: the semaphore number in the third byte
};
static_assert(sizeof(TableRecord) == 360);
static_assert(offsetof(TableRecord, flags) == 7 * 4);
static_assert(offsetof(TableRecord, fieldCount) == 18 * 4);
static_assert(offsetof(TableRecord, ring) == 21 * 4);
static_assert(offsetof(TableRecord, work) == 31 * 4);
static_assert(offsetof(TableRecord, name) == 41 * 4);
static_assert(offsetof(TableRecord, cardMode) == 47 * 4);
static_assert(offsetof(TableRecord, cardRing) == 57 * 4);
static_assert(offsetof(TableRecord, definitionSignature) == 77 * 4);
static_assert(offsetof(TableRecord, fields) == 80 * 4);
static_assert(offsetof(TableRecord, declaredSize) == 88 * 4);
static_assert(offsetof(TableRecord, lockBytes) == 89 * 4);
static_assert(offsetof(TableRecord, flags) == kTableFlagsWord * 4);
static_assert(offsetof(TableRecord, frameBytes) == kTableFrameBytesWord * 4);
static_assert(offsetof(TableRecord, fieldCount) == kTableFieldCountWord * 4);
static_assert(offsetof(TableRecord, ring) + offsetof(TableRing, start) == kTableRingStartWord * 4);
static_assert(offsetof(TableRecord, ring) + offsetof(TableRing, end) == kTableRingEndWord * 4);
static_assert(offsetof(TableRecord, fields) == kTableFieldsWord * 4);

constexpr int kTableNameLimit = 20;
inline int32_t TableSize(const TableRecord& t) { return t.ring.size; }
inline uint8_t& TableLock(TableRecord& t) { return t.lockBytes[2]; }
inline int32_t& PreTriggerCount(TableRecord& t) { return t.work.bytes; }

// Table flags (word 7).
constexpr uint32_t kTableFillStop = 0x1;
constexpr uint32_t kTableOpenInterval = 0x2;
constexpr uint32_t kTableCloseFrame = 0x4;
constexpr uint32_t kTableRestartRanking = 0x8;
constexpr uint32_t kTableStopped = 0x10;
constexpr uint32_t kTableLapsed = 0x20;
constexpr uint32_t kTableCardBehind = 0x40;
constexpr uint32_t kTableRestartEvent = 0x80;
constexpr uint32_t kTableEventWaits = 0x100;
constexpr uint32_t kTableFileMark = 0x200;
constexpr uint32_t kTableCardStopRing = 0x400;
constexpr uint32_t kTableCalled = 0x1000;
constexpr uint32_t kTableCardOut = 0x2000;
constexpr uint32_t kTableWorstCaseSource = 0x4000;
constexpr uint32_t kTableEventComplete = 0x8000;
constexpr uint32_t kTableHasDataEvent = 0x20000;
constexpr uint32_t kTableHidden = 0x80000;
constexpr uint32_t kTableScanInterval = 0x100000;
constexpr uint32_t kTableOutsideScan = 0x200000;
constexpr uint32_t kTableCallTime = 0x400000;
constexpr uint32_t kTableFileOutput = 0x800000;
constexpr uint32_t kTableSystem = 0x1000000;
constexpr uint32_t kTableStructure = kTableIsStructure;
constexpr uint32_t kTableStructureMember = 0x20000000;
constexpr uint32_t kTableNewFrame = 0x80000000u;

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

inline TableRecord* TableAt(int32_t number) { return HostPtr<TableRecord>(gTables[number]); }

// Makes sure the registry has room for `slots` slots. The registry never moves.
void GrowTableSlots(int32_t slots);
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
