// Road-weather and SNMP variables. ESSVariables declares the fixed road-weather station objects as
// program variables of the objects' names; SnmpVariable binds one variable to an object identifier of
// the program's choosing, with its type, write access and allowed values. Both work in pass 1 and leave
// the two tables that the logger's SNMP agent reads at run time: the variable list and the object
// records. ESSInitialize (pass 2) gives the agent its community names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "base/clock.h"

// Types of a variable-list entry.
constexpr uint8_t kEssLong = 6;
constexpr uint8_t kEssString = 11;
constexpr uint8_t kEssOid = 255;  // object identifiers, 16 LONGs each

struct EssVariableEntry {
  uint8_t type;
  uint8_t dimension;  // elements; 0: not declared as a variable
  uint8_t area;
  uint8_t unused;
  LoggerAddr name;
  int32_t dataOffset;  // byte offset in the area; for the block objects a negative block code
  uint32_t constant;   // the object's error value; for SnmpVariable 0x80000000 | string length
};
static_assert(sizeof(EssVariableEntry) == 16);

constexpr int kSnmpOidComponents = 20;
constexpr int kSnmpChecks = 24;
constexpr uint16_t kSnmpReadOnly = 0x20;
constexpr uint16_t kSnmpReadWrite = kSnmpReadOnly | 0x10;

struct SnmpOidRecord {
  uint16_t oid[kSnmpOidComponents];
  uint8_t length;
  uint8_t type;
  uint16_t access;
  uint32_t valueKind;   // 2 integer, 3 octet string
  uint32_t checkMode;   // 0 none, 1 ranges, 2 values
  uint32_t checkCount;  // ranges or values
  int32_t checks[kSnmpChecks];
};
static_assert(sizeof(SnmpOidRecord) == 152);
static_assert(offsetof(SnmpOidRecord, valueKind) == 44);

// The fixed list of the road-weather station objects.
constexpr int kEssObjectCount = 217;
struct EssObject {
  uint8_t type;
  uint8_t dimension;
  const char* name;
  int32_t blockCode;
  uint32_t errorValue;
};
extern const EssObject EssObjectList[kEssObjectCount];

// Pass 1: ESSVariables with the declaring kind (9 Dim, 10 Public), and the rest of an SnmpVariable
// statement.
void CheckEssVariables(int32_t declaringKind);
void ParseSnmpVariable(const char* text);

// The tables as built: the variable list of ESSVariables, the object records and their variable entries.
const EssVariableEntry* EssVariables(int32_t* count);
const SnmpOidRecord* SnmpRecords(int32_t* count);
const EssVariableEntry* SnmpRecordEntries();

// -1, 0 or 1: component by component over the shorter length, then the shorter is smaller.
int CompareOid(const uint16_t* a, int countA, const uint16_t* b, int countB);
// The index of the first global variable of that name (any case), -1 when none.
int32_t FindGlobalVariableByName(const char* name);

// Run time: the record that answers a request (its trailing instance ignored), or for a get-next the one
// after it; -1 when none. The instance must lie within the variable's elements.
int32_t FindSnmpObject(const uint16_t* oid, int length, bool next);
// 0 when a set of `value` passes the record's ranges or values, else 10 (wrong value).
int32_t SnmpSetCheck(const SnmpOidRecord& record, int32_t value);

// ---- the agent's callbacks ----
constexpr int32_t kSnmpNoSuchInstance = 241;
constexpr int32_t kSnmpWrongValue = 10;
constexpr int32_t kSnmpAccessReadOnly = 1;
constexpr int32_t kSnmpAccessReadWrite = 3;
constexpr int32_t kSnmpTextBytes = 256;

// One value as the agent reads or writes it: an integer, or a text for the octet-string objects.
struct SnmpValue {
  int32_t access;  // kSnmpAccessReadOnly or kSnmpAccessReadWrite
  uint8_t type;    // the record's SNMP type
  int32_t integer;
  char text[kSnmpTextBytes];
};

// Makes record `index` current and gives its identifier; false when there is no such record.
bool SelectSnmpObject(int32_t index, const uint16_t** oid, int* length);
// The current record of the agent, -1 when none.
int32_t SelectedSnmpObject();
// Finds and selects the record that answers a request (get) or the one after it (get-next); -1 when
// none.
int32_t FindAndSelectSnmpObject(const uint16_t* oid, int length, bool next);
// The current object's value at `instance` (1-based in a table object, 0 for a scalar): 0, or
// kSnmpNoSuchInstance for an index outside the table.
int32_t SnmpGet(int32_t instance, SnmpValue* value);
// Checks and stores a value into the current object's variable at `instance`: 0, kSnmpWrongValue when
// the value is outside every range or not among the values, kSnmpNoSuchInstance outside the table.
int32_t SnmpSet(int32_t instance, const SnmpValue& value);
// The string length of a STRING entry's elements.
uint32_t EntryStringLength(const EssVariableEntry& entry);
// Stores a value into an ESS object's variable (its element 0-based); globalTime also sets the clock.
int32_t SetEssObject(const EssVariableEntry& entry, int32_t element, const SnmpValue& value);
// The logger clock for a globalTime value (seconds since 1970): 1990-based, moved by the local time
// differential and, when daylight saving is in mode 3, by one hour more.
LoggerSeconds GlobalTimeToClock(int32_t globalTime, int32_t differential, int32_t daylightSaving);

struct EssInitializeRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr names;  // the community names' value address, or the empty area
  LoggerAddr namesCode;
};
static_assert(sizeof(EssInitializeRecord) == 20);
LoggerAddr ExecEssInitialize(LoggerAddr record);
