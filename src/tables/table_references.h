// GetRecord: copies a stored record of a data table (the newest, one some records back, or the one at a
// given time) into a variable. The compile handler checks the table and the destination; the executor
// reads the record at run time. The references of CallTable and the peer network are ResolveCallTable
// and ResolveTableReference (tables/table_instructions.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "tables/data_table.h"
#include "values/variables.h"

// The GetRecord record.
struct GetRecordCall {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;      // 3: 0 when it must be evaluated
  LoggerAddr recsBack;         // 4: 0 when it must be evaluated
  LoggerAddr destinationCode;  // 5
  LoggerAddr recsBackCode;     // 6
  uint32_t word7;              // 7
  int32_t nameOffset;          // 8: word offset of the STRING variable naming the table, -1 for a fixed name
  LoggerAddr descriptor;       // 9: the destination's descriptor
  LoggerAddr buffer;           // 10: the record read
  uint32_t recordNumber;       // 11
  int32_t tableNumber;         // 12
  uint32_t word13;             // 13
  int32_t bytes;               // 14: the table's recordBytes
  int32_t valuesPerRecord;     // 15: a STRING field counts one value per string
  uint32_t recsBackClass;      // 16
  uint8_t nameArea;            // 17: data area of the name variable
  uint8_t messageGiven;        //     the run-time messages are given once
  uint8_t systemTable;         //     a system table that is not a structure table
  uint8_t pad17;
  uint8_t singleString;        // 18: the destination is one string
  uint8_t pad18[3];
};
static_assert(sizeof(GetRecordCall) == 19 * 4);
static_assert(offsetof(GetRecordCall, nameOffset) == 8 * 4);
static_assert(offsetof(GetRecordCall, recsBackClass) == 16 * 4);
static_assert(offsetof(GetRecordCall, nameArea) == 17 * 4);

LoggerAddr CompileGetRecord(uint32_t* header);
// The record when the table `name` is found and the destination fits, else 0.
GetRecordCall* CheckGetRecordTable(GetRecordCall* record, const char* name);
// The executor.
LoggerAddr RunGetRecord(LoggerAddr record);

// Copies the values of `record` (the record's values, laid out by the table's fields; null for none)
// into the destination, converting each to the destination's type. Returns 1 when the destination ends
// before the record does, else 0.
int32_t RecordToValues(const TableRecord& table, const uint8_t* record, LoggerAddr destination,
                       const FieldRecord& descriptor);

// What FindRecordsByTime probes: the table, a record buffer and the record number read last.
struct RecordReference {
  int32_t tableNumber;
  LoggerAddr buffer;
  uint32_t recordNumber;
};
// times: {start seconds, start nanoseconds, end seconds, end nanoseconds}. Returns the number of the
// record at or after the time searched for; *found is 1 when there is one, else 0.
uint32_t FindRecordsByTime(int32_t systemTable, const uint32_t times[4], RecordReference* reference,
                           uint32_t* firstFound, uint32_t* found);

// The record that GetRecord reads for a records-back value: back > 0 counts back from the table's next
// record (1 the newest), back < 0 takes the first record at or after -back seconds since 1990 (0 none),
// found through LocateTableRecord in the memory ring or on the card. Its `bytes` of values go to `buffer`,
// its time to *stamp and its number to *number (which holds the number read last on entry). False when
// the table holds none.
bool ReadRecordBack(int32_t tableNumber, int32_t systemTable, int32_t back, LoggerAddr buffer, int32_t bytes,
                    LoggerSeconds* stamp, uint32_t* number);
