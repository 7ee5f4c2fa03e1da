// TableFile output on the logger: after each record of its table a TableFile decides whether records
// are due for its files (by time, by count, on demand or at the end of a data event) and hands them to
// the file task, which writes them, and flushes and removes files on request. The compiler sets the
// intervals up when it compiles a TableFile and runs nothing else of this.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "tables/card_files.h"

// The file task's mailbox and the kernel status word of its handshake.
constexpr int32_t kFileTaskMailbox = 25;
constexpr int32_t kFileStatusWord = 2;
constexpr uint32_t kFlushPosted = 0x80000000u;   // bit 31: a flush was posted
constexpr uint32_t kFlushPending = 0x40000000u;  // bit 30: the flush is not done yet
constexpr int32_t kWritePriority = 200;
constexpr int32_t kFlushPriority = 210;

// A file-task message: kind and argument.
constexpr uint32_t kFileMessageWrite = 0;  // argument: the address of the TableFile's list link
constexpr uint32_t kFileMessageFlush = 1;  // argument: the drive code, bit 7 for a flagged flush
constexpr uint32_t kFlushFlagged = 0x80;

// The interval (I) and count-or-offset (N) of the TableFile whose callback part is given.
void SetTableFileInterval(LoggerAddr callbackPart, int32_t interval, int32_t value);
// Executor: the first run sets the timing and takes the record out of its table's chain.
LoggerAddr TableFileExecute(LoggerAddr record);
// The table callback, after each stored record.
void TableFileRecordAdded(LoggerAddr callbackPart);
// Gives the program the outcome of the last write and the name of the file (number n).
void ReportTableFileOutcome(TableFileRecord* record, uint32_t typeClass, LoggerAddr outcome,
                            LoggerAddr nameVariable, int32_t n);
// The file task: serves mailbox 25 for ever.
void TableFileTask();
// One message of the file task.
void ServeTableFileMessage(LoggerAddr message);
// Asks the file task to flush a drive; with wait, returns when it is done.
void PostDriveRequest(uint32_t drive, int32_t wait, int32_t flagged);
// A flush message, freed by the file task.
LoggerAddr NewDriveRequest(uint32_t drive, int32_t flagged);
// Makes room for the next numbered file: 0, or -2 when the output keeps no numbered files.
int32_t RemoveOldTableFile(TableFileRecord* record, TableRecord* table);
// Closes the card files of every card table.
void CloseCardFiles();
// Writes `handedRecords` due records of the output, from the table's written mark on, in its format: to a
// new numbered file with its header, or appended to the newest file while an output on demand keeps it
// open. 0 when written; nonzero when the file could not be opened or written, or no record was found.
int32_t WriteTableFileRecords(TableFileRecord* record);
// The name of file number n of the output ("<name><n>.dat") into `destination` of `size` bytes.
void NumberedFileName(char* destination, int32_t size, const TableFileRecord& record, int32_t n);
