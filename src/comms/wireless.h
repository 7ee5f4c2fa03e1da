// The wireless sensor network (WBX20 base radio on an SDI-12 terminal: WBX20, WBX20RSSI, WBX20Routes,
// WBX20Diagnostics) and NewFieldNames, which renames at run time the table fields stored from an
// array. Both keep name lists that the ArrayIndex function searches. The radio protocol is the host's;
// the compile side checks the parameters, builds the configuration string with its check value and
// registers each network instance by terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"

constexpr int32_t kWirelessSlots = 4;  // C1, C3, C5, C7
constexpr int32_t kNameListCount = 5;  // the four networks, then NewFieldNames
constexpr int32_t kResponseBytesPerSensor = 49;
constexpr int32_t kFieldNameSlotSize = 45;

struct WirelessNetworkRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr intervalPair;    // the sequence's {seconds, microseconds}
  LoggerAddr configuration;   // the configuration string and its length
  uint32_t configurationLength;
  LoggerAddr response;        // 4 bytes into its block
  uint32_t work;
  int32_t sensorCount;
  LoggerAddr destination;
  LoggerAddr destinationName;
  LoggerAddr destinationName2;  // 0 when the destination is aliased
  int32_t responseSize;         // sensor count x 49 + 6
  int32_t scanSeconds;
  uint16_t check;
  uint16_t seed;
  uint16_t check2;
  uint16_t checkComplement;
  uint8_t slot;
  uint8_t cleared;
  uint8_t pad[2];
};
static_assert(sizeof(WirelessNetworkRecord) == 68);
static_assert(offsetof(WirelessNetworkRecord, check) == 56);

struct WirelessSlotRecord {  // WBX20RSSI
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint8_t slot;
  uint8_t pad[3];
};
static_assert(sizeof(WirelessSlotRecord) == 16);

struct WirelessRoutesRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand destination;
  uint32_t further[2];
  int32_t entries;  // the destination's bytes / further[1]
  LoggerAddr work;  // a buffer of the destination's size
  LoggerAddr destinationEnd;
  uint8_t slot;
  uint8_t pad[3];
};
static_assert(sizeof(WirelessRoutesRecord) == 44);

struct WirelessDiagnosticsRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;  // 5 values
  uint32_t typeClass;
  uint8_t slot;
  uint8_t pad[3];
};
static_assert(sizeof(WirelessDiagnosticsRecord) == 28);

// One field that comes from the generic array: its table and its place in the table's field list.
struct RenamedField {
  int32_t table;
  int32_t field;
};
static_assert(sizeof(RenamedField) == 8);

struct NewFieldNamesRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand names;
  LoggerAddr array;
  LoggerAddr arrayName;
  LoggerAddr arrayName2;  // 0 when the array is aliased
  int32_t elementCount;
  LoggerAddr fields;      // RenamedField list
  int32_t fieldCount;
  LoggerAddr tableCounts;  // int32 per table: matched elements
  LoggerAddr poolStart;    // 45-byte name slots
  LoggerAddr poolNext;
  LoggerAddr poolEnd;
};
static_assert(sizeof(NewFieldNamesRecord) == 60);

// One name list: a comma-separated text.
struct NameListEntry {
  LoggerAddr names;
  uint16_t length;
  uint16_t count;
  uint32_t cleared;
};
static_assert(sizeof(NameListEntry) == 12);


// The network of a terminal slot (0 when none) and the NewFieldNames record (slot 4).
LoggerAddr WirelessInstance(int32_t slot);
// The name lists that ArrayIndex searches.
NameListEntry* NameLists();
// Fills the network entries of the name lists from the instances' configuration strings.
void BuildWirelessNameLists();
// The 1-based position of `name` in the first name list that holds it, 0 when none holds it.
int32_t WirelessArrayIndex(const char* name);

// Run time.
LoggerAddr ExecWBX20(LoggerAddr record);
LoggerAddr ExecNewFieldNames(LoggerAddr record);
