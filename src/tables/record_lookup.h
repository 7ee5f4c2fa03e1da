// Reading table storage on the logger: the newest record of a table, a record found by its number (in
// the memory ring or the card file) with the records after it, and the text listings of records for
// monitoring, printing and GetRecord's text destinations.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/clock.h"
#include "base/memory.h"
#include "tables/data_table.h"
#include "tables/tables_services.h"

// The address of the newest record's values, 0 when the table is empty; its time into *time when given.
LoggerAddr FindNewestRecord(int32_t tableNumber, LoggerSeconds* time);

// The start of the frame (or minor frame) of the committed memory ring that holds record `number`, 0 when
// the ring does not hold it.
LoggerAddr FindRecordFrame(const TableRecord& table, uint32_t number);

// The table argument of LocateTableRecord: the table number in the low 30 bits.
constexpr uint32_t kLocateOldest = 0x40000000;        // the oldest record held instead of the number
constexpr uint32_t kLocateWorkingRing = 0x80000000u;  // the working ring (a DataEvent's pre-trigger ring)
constexpr uint32_t kLocateTableMask = 0x3FFFFFFF;
// Result words.
constexpr int kLocateSeconds = 0;
constexpr int kLocateSubSecond = 1;
constexpr int kLocateFirstNumber = 2;
constexpr int kLocateCount = 3;  // 0 nothing found, -2 the card file could not be positioned

// LocateTableRecord (declared with the table services) finds a record by its number, counting every
// record the table took from 0, and copies it and the records after it: at most byteCount bytes from
// `startOffset` into the first record. With a byte count of 0 nothing is copied; with the working ring the
// first destination word then receives the record's place (its values begin 12 bytes after it). Without
// lapses consecutive records are copied with the footer and header between them (frameBytes apart).

// A run-time buffer in the logger's region for records found, grown to the largest request. A file-level
// one registers Forget as its compile-state reset (the heap starts afresh, so nothing is freed).
struct RecordBuffer {
  LoggerAddr at = 0;
  int32_t bytes = 0;
  // The buffer of at least n bytes; 0 when the region has no room (the run goes on without the record).
  LoggerAddr Reserve(int32_t n);
  void Forget() { at = 0, bytes = 0; }
};

// Lists the records that user tables stored since the last call (at most 21); *last is the table whose
// header line was printed last.
void MonitorNewRecords(std::FILE* stream, int32_t* last);
// Every field element of the table's newest committed record, one per line.
void PrintTableRecord(TableRecord* table, std::FILE* stream);
// One record's values as text after the record's time, or, with `floats`, as FLOAT values (an NSEC value
// gives nine); returns the values written to `floats`.
int32_t WriteRecordText(std::FILE* stream, const TableRecord* table, const uint8_t* values, float* floats);

// ---- text helpers ----

// 1 for a field of one element.
int32_t IsScalarField(const FieldRecord* field);
// The field's name with the subscripts of its 0-based element i (none for a scalar field).
int32_t FieldElementName(char* buffer, int32_t size, const FieldRecord* field, int32_t i);
// The same appended at `output`, bounded by `end`; returns the characters written.
int32_t TableElementName(char* output, char* end, const FieldRecord* field, int32_t i);
// Formats at `output` (bounded by `end`, always terminated); returns the characters written.
int32_t AppendFormatted(char* output, char* end, const char* format, ...);

// The values of fields [first, end) of one record as one line ending in "\r\n": for every element the
// separator, with nameFlag the element name (after namePrefix) and with unitsFlag its units, then the
// value. tableNumber -1 lists the settings (fields are settings, values read at their storage); a setting
// that holds a password or a key is shown masked. Returns the characters written.
int32_t RecordToText(std::FILE* stream, int32_t tableNumber, const FieldRecord* first, const FieldRecord* end,
                     const uint8_t* values, char* output, char* outputEnd, const char* separator,
                     int32_t nameFlag, const char* namePrefix, int32_t unitsFlag, int32_t hostArgument);
