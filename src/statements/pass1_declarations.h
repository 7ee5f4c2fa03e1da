// The declarations that take effect while pass 1 reads them (Const, Data and DataLong, ConstTable,
// Alias, Units, ReadOnly), the counting of sequences, scans and a few statements that later checks need,
// and the -u report of declarations that were never used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"

// ---- constants ----

// Const name = value, or Const name As type = value: `text` is the statement after the word Const.
void DeclareConst(char* text);

// One constant of the ConstTable block, with where it was declared.
struct ConstTableEntry {
  LoggerAddr next;
  ConstRecord constant;
  char fileName[88];  // the include file's name; empty for the main file
  int32_t line;
  int32_t type;       // 6 LONG, 9 FLOAT, 11 STRING, 18 DOUBLE, 28 BOOLEAN
};
static_assert(sizeof(ConstTableEntry) == 152);
static_assert(offsetof(ConstTableEntry, constant) == 4);
static_assert(offsetof(ConstTableEntry, fileName) == 56);
static_assert(offsetof(ConstTableEntry, line) == 144);
static_assert(offsetof(ConstTableEntry, type) == 148);

// Made by the first ConstTable statement: the entries, and the name text whose first byte is the flag
// (1 when the word after the name begins with "1").
struct ConstTableDescriptor {
  LoggerAddr firstEntry;
  char flagAndName[376];
};
static_assert(sizeof(ConstTableDescriptor) == 380);

extern LoggerAddr gConstTableDescriptor;  // 0 until a ConstTable statement
extern uint8_t gConstTableDepth;          // ConstTable blocks open

// ConstTable [name [flag]] and EndConstTable; both statements go on to the statement parser.
void OpenConstTable(char* text);
void CloseConstTable();
// Appends an entry for the constant when a ConstTable block is open.
void AddConstTableEntry(const ConstRecord& constant, int32_t type);

// ---- Data and DataLong ----

// The values in statement order: FLOAT for Data, LONG for DataLong.
extern uint32_t* gDataValues;
// Beside each value: 1 for a DataLong value, 0 for a Data (FLOAT) value.
extern uint8_t* gDataValueIsLong;
extern int32_t gDataValueCount;
// Where Read takes its next value; pass 1 leaves it at the start.
extern int32_t gDataPosition;
constexpr int32_t kDataValuesStep = 250;
void DeclareData(char* text, bool isLong);

// ---- Alias, Units, ReadOnly ----

void DeclareAlias(char* text);
void DeclareUnits(char* text);
void DeclareReadOnly(char* text);

// The index list at `text` (which starts at "("): up to three values into dims. Returns how many were
// read (1 to 3), or 4 when the list is not one; `*end` receives the position after ")".
int ParseDimList(const char* text, int32_t dims[3], const char** end = nullptr);

struct UnitsRecord {
  int32_t element;      // 0: every element
  int32_t line;
  char name[44];        // at most 43 characters
  char units[40];       // at most 38 characters
  uint16_t inStructure; // declared inside a StructureType
  uint16_t assigned;    // a field or structure member has taken these units
};
static_assert(sizeof(UnitsRecord) == 96);
static_assert(offsetof(UnitsRecord, name) == 8);
static_assert(offsetof(UnitsRecord, units) == 52);
static_assert(offsetof(UnitsRecord, assigned) == 94);
constexpr int32_t kUnitsStep = 32;
constexpr int32_t kUnitsNameLimit = 43;
constexpr int32_t kUnitsTextLimit = 38;
extern UnitsRecord* gUnitsList;
extern int32_t gUnitsCount;

// ---- counting ----

constexpr int kMaxSlowSequences = 4;
// SlowSequence and Scan as pass 1 reads them.
void CountSlowSequence();
void CountScan();
extern int32_t gCalibrateCount;
extern int32_t gAbortScanCount;
extern int32_t gPreserveVariablesCount;

// The pass-1 action of the statements above; false when the statement was refused.
bool Pass1DeclarationAction(int index, char* text);
// Const, Data, DataLong, Alias, Units and ReadOnly.
void DeclareInPass1Statement(int index, char* text);

// ---- -u ----

// Warns "%s declared but not used." for every variable and routine that nothing used.
void WarnUnusedDeclarations();
