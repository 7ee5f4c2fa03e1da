// Road-weather and SNMP variables. ESSVariables declares the fixed road-weather station objects as
// program variables of the objects' names; SnmpVariable binds one variable to an object identifier of
// the program's choosing, with its type, write access and allowed values. Both work in pass 1 and leave
// the two tables that the logger's SNMP agent reads at run time: the variable list and the object
// records. ESSInitialize (pass 2) gives the agent its community names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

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

struct EssInitializeRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr names;  // the community names' value address, or the empty area
  LoggerAddr namesCode;
};
static_assert(sizeof(EssInitializeRecord) == 20);
LoggerAddr ExecEssInitialize(LoggerAddr record);
