// Data-file records: a run of a data table's records as the bytes of a data file or data message (the
// format's header when asked, each record with its time stamp, record number and values, the closing
// text), the values of one record, and the time-stamp text.
//
// Logger run time: the compiler writes no data file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/clock.h"
#include "base/memory.h"

struct TableRecord;
struct FieldRecord;

// The formats, chosen by the bits of the TableFile option value O.
enum RecordFormat : uint8_t {
  kRecordXml,
  kRecordJson,
  kRecordGeoJson,
  kRecordLyn2,
  kRecordLym4,
  kRecordLym7,
  kRecordNamesOnly
};
RecordFormat RecordFormatOf(uint32_t options);

// Start modes of FormatTableRecords.
constexpr int32_t kStartWithHeader = INT32_MIN;
constexpr int32_t kStartWithoutHeader = -2;
// Record count that asks for every record up to the time limit.
constexpr int32_t kRecordsUntilTime = INT32_MIN;
// Table-number bit: locate the first record from the work buffer's position.
constexpr uint32_t kLocateFromWorkBuffer = 0x40000000;

// A run of consecutive stored records, as the record finder hands it over.
struct RecordRun {
  LoggerAddr data;           // the first record's values
  LoggerSeconds firstStamp;  // sub-second in 100-microsecond units
  uint32_t firstRecord;
  int32_t count;
};
// Finds the records from `wanted` on (the oldest held instead with `oldest`): answers false when none is
// available. The records are copied into the work buffer, or a buffer of the formatter's own without one.
using RecordRunLocator = bool (*)(TableRecord* table, uint32_t wanted, int32_t searchBytes,
                                  LoggerAddr workBuffer, bool oldest, RecordRun* run);
// The stored-record finder's answer (LocateTableRecord over searchBytes bytes): the one in use unless a
// test puts another in its place.
bool LocateStoredRecords(TableRecord* table, uint32_t wanted, int32_t searchBytes, LoggerAddr workBuffer,
                         bool oldest, RecordRun* run);
extern RecordRunLocator gRecordRunLocator;

// Writes `count` records (or those up to `timeLimit` with kRecordsUntilTime) of table `tableNumber`
// from `firstRecord` on. Answers 0, -1 when writing failed, -2 when a first call on the TableFile work
// buffer found no record. `notOptions` is NOT O.
int32_t FormatTableRecords(uint32_t* lastTime, int32_t startMode, uint32_t knownSignature,
                           LoggerAddr workBuffer, const char* filter, uint32_t* recordNumber,
                           uint32_t tableNumber, std::FILE* stream, uint32_t notOptions, uint32_t firstRecord,
                           int32_t count, LoggerSeconds timeLimit);

// Writes the values of one record: every non-empty field (selector 0), the whole of `field` (selector
// -1), or only element k of it (selector k > 0). Answers the result of the last write, negative on a
// failure.
int32_t WriteRecordValues(int32_t selector, FieldRecord* field, std::FILE* stream, TableRecord* table,
                          const uint8_t* record, uint32_t notOptions);

// Writes (time: seconds and microseconds) prefix, "yyyy-mm-dd", the separator, "hh:mm:ss", ".ffffff" without
// trailing zeros when the microseconds are not zero, and the suffix, in one write. Answers the bytes written
// (0 on a failure).
int32_t WriteTimeStamp(std::FILE* stream, LoggerSeconds time, const char* prefix, char separator,
                       const char* suffix);
