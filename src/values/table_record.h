// The layout of a data table's record, which the expressions, the parameter readers and the address
// lookups read as well as the data tables themselves: the ring of storage frames, the 90-word
// TableRecord, the table flags, and the record of a table number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/address_lookup.h"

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

inline TableRecord* TableAt(int32_t number) { return HostPtr<TableRecord>(gTables[number]); }

// The Status table is table number 0.
inline bool IsStatusTable(const TableRecord* t) {
  return t != nullptr && gTables != nullptr && gTableCount > 0 && t == TableAt(0);
}
// The end of the values of a record of the table that start at `values`: the record's byte count,
// except for Status, which keeps each field at the offset it has when all are present while its
// record's byte count counts only the bytes present (its slow-sequence fields shrink to the program's
// sequences): its values reach to the end of its buffer. Reads and stores by name bound a field by it.
inline LoggerAddr RecordValuesEnd(const TableRecord& t, LoggerAddr values) {
  if (IsStatusTable(&t)) return t.ring.end;
  return values + static_cast<LoggerAddr>(t.recordBytes > 0 ? t.recordBytes : 0);
}

// A structure type is built as a data table of one record.
using StructureTypeRecord = TableRecord;
