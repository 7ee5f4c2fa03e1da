// Table storage on the logger: how a table's memory ring holds its records in frames, how a call of the
// table decides whether it outputs a record and where the record goes, how the record is closed and
// committed at the end of the table's chain, and how a table is emptied or stopped when full.
//
// A frame is a 12-byte header {time seconds, time sub-second, number of its first record}, the records,
// and a 4-byte footer whose high half is the table's frame stamp. A frame may end early (a minor frame:
// its footer carries kFooterMinor and the minor frame's length); a new minor frame may follow inside the
// same frame. Card files hold the same frames. The compiler lays the rings out but never runs this code.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "tables/data_table.h"

constexpr int32_t kFrameHeaderBytes = 12;
constexpr int32_t kFrameFooterBytes = 4;

// Low half of a footer.
constexpr uint32_t kFooterMinor = 0x8000;      // low 12 bits: bytes from the minor frame's start to here
constexpr uint32_t kFooterEmptyRest = 0x4000;  // low 12 bits: bytes back from the frame's end to the
                                               // end of the previous footer (always with kFooterMinor)
constexpr uint32_t kFooterFileMark = 0x1000;   // the record before it ends a file section
constexpr uint32_t kFooterLengthMask = 0xFFF;
constexpr uint32_t kStampHigh = 0xFFFF0000u;

// The hour clock wraps at kUnitsPerHour (expr/builtin_time.h), in units of 100 microseconds.
// Intervals up to this many seconds are timed by the hour clock in units of 100 microseconds; longer
// ones by the second clock in seconds.
constexpr int32_t kHourTimedSeconds = 3600;

// A time-source word names a {first word, second word} time pair: the address of a pair in the logger
// address space (a call record's own stamp), or, for the scan clocks, which live outside it, one of these
// codes with the sequence slot (0 main, 1..5 slow) in the low bits.
constexpr uint32_t kSecondClockSource = 0x100;
constexpr uint32_t kHourClockSource = 0x200;
constexpr uint32_t SecondClockSource(int32_t slot) {
  return kSecondClockSource + static_cast<uint32_t>(slot);
}
constexpr uint32_t HourClockSource(int32_t slot) { return kHourClockSource + static_cast<uint32_t>(slot); }
// The pair a time-source word names; 0 reads as the main second clock.
LoggerSeconds ReadTimeSource(uint32_t source);

// One frame header, as stored.
struct FrameHeader {
  uint32_t seconds;
  uint32_t subSecond;
  uint32_t firstRecord;
};
static_assert(sizeof(FrameHeader) == kFrameHeaderBytes);
FrameHeader ReadFrameHeader(LoggerAddr at);
uint32_t ReadFooter(LoggerAddr at);

// A table reader of the peer network (record publishing and e-mail): the readers link themselves into
// gTableReaders; a reset of their table restarts them at record 0.
struct TableReaderNode {
  LoggerAddr next;
  int32_t tableNumber;
  uint32_t readPosition;
};
static_assert(sizeof(TableReaderNode) == 12);
extern LoggerAddr gTableReaders;

// The output step of a table call: decides whether the call outputs a record and where it goes, and sets
// the table's outputPosition: -1 (no output), the scratch record (processed, not stored) or the record's
// place in the working ring. With `table` given (the data-file code, outside the normal timing) the
// record is stamped with the current scan time and `node` may be null. Returns the node's next record.
LoggerAddr TableOutputStep(DataTableNode* node, TableRecord* table);
// Executor of the EndTable record: closes and commits the record; returns the table's owner.
LoggerAddr RunEndTable(LoggerAddr record);

// Stores one record of values with its own time stamp after the table's last record, as an event's copy
// of its pre-trigger records does: only the ring's end stops a fill-and-stop table here, and the commit
// of the table's next record finds it past its size. Returns the record's place (-1 when the table is
// stopped).
LoggerAddr AppendTableRecord(TableRecord* table, const LoggerSeconds& time, const uint8_t* values);

// A system table's one record is refreshed: record count + 1 and the record clock into its header.
void StampNewRecord(TableRecord* table);
// destination = {seconds, sub-second, record count}; with increment the count grows by 1 first.
void GetRecordStamp(TableRecord* table, uint32_t* destination, int32_t increment);

// Empties the table: both rings start again, the WorstCase ranking and the DataEvent restart.
void ResetTableStorage(TableRecord* table);
// The same by table number; a CardOut table restarts its card file first.
void ResetTableByNumber(int32_t tableNumber);
// A fill-and-stop table is full: its size becomes its record count and it stops.
void StopFilledTable(TableRecord* table);
// After a table's memory changed at run time: its definitions are announced again and its DataTableInfo
// entry updated (Status excepted).
void NoteTableChanged(TableRecord* table);

// Asks the card task to act and waits for its answer.
void PostCardTaskMessage(uint32_t message);
constexpr uint32_t CardCopyMessage(int32_t tableNumber) {
  return (static_cast<uint32_t>('d') << 24) | (static_cast<uint32_t>(tableNumber) & 0xFFFFFF);
}

// The address of the table node's time-stamp source word, 0 when the table has no node.
LoggerAddr TableStampSource(const TableRecord* table);
// The time of the record being output, as the output-processing executors stamp it.
LoggerSeconds TableRecordTime(const TableRecord* table);
// The DataTableNode of the table's chain, null when none.
DataTableNode* TableNodeOf(const TableRecord* table);
// The table number of a table record, -1 when it is not registered.
int32_t TableNumberOf(const TableRecord* table);
// The table's position among the user tables (its DataTableInfo entry), -1 for a system table.
int32_t UserTablePosition(int32_t tableNumber);

// Stamps the record of the structure-variable table whose memory holds `address`.
void FindStructureTableAt(LoggerAddr address);
