// The table instructions as the logger runs them. A table's records form a chain of their own (the
// DataTableNode, the output-processing records, the EndTable record): calling the table jumps into that
// chain, and the EndTable record jumps back to the caller through the table's owner word. The compiler
// builds these records but runs none of them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/memory.h"
#include "tables/data_table.h"

// ---- executors: each takes its record and returns the record to run next ----

LoggerAddr RunCallTable(LoggerAddr record);
LoggerAddr RunEditTable(LoggerAddr record);
// Runs in place of a CallTable or EditTable record when its table's chain has ended.
LoggerAddr EndEditTable(LoggerAddr record);
LoggerAddr RunDataTableNode(LoggerAddr node);
LoggerAddr RunTableNode(LoggerAddr node);
LoggerAddr RunResetTable(LoggerAddr record);
LoggerAddr RunFileMark(LoggerAddr record);
LoggerAddr RunCardOut(LoggerAddr record);
LoggerAddr RunDataEvent(LoggerAddr record);
LoggerAddr RunWorstCase(LoggerAddr record);
LoggerAddr RunMetaData(LoggerAddr record);
LoggerAddr RunDataTableNames(LoggerAddr record);

// Calls the table of a TableCall record from `sequence` (0 main, 1..5 slow): takes the table, sets the
// node's time base and time-stamp source, and returns the table's head record.
LoggerAddr CallTableTimed(LoggerAddr record, int32_t sequence);

// DataEvent states.
enum DataEventState : uint8_t {
  kEventRearm = 0,
  kEventWaitSource = 1,
  kEventPreTrigger = 2,
  kEventRunning = 3,
  kEventPostTrigger = 4,
  kEventStopSeen = 5,
  kEventDone = 6,
};

// ---- ApplyAndRestartSequence ----

// The restart task: forever waits for its event and runs the sequence once.
void RestartTaskMain(uint32_t record);
// One run of the sequence: the chain after the ApplyAndRestartSequence record; then its done flag.
void RestartTaskStep(LoggerAddr record);
// Runs the restart sequence and waits until it is done; `value`, or 1 when there is no restart task.
int32_t WaitApplyAndRestart(int32_t value);

// ---- MetaData lines of data-file headers ----

// The table-level lines (#S, #T, #F); 0 when a write failed, else 1.
int32_t WriteMetaDataHeader(TableRecord* table, std::FILE* stream);
// The record-range lines (#R, #V) that overlap records [first, end); 0 when a write failed, else 1.
int32_t WriteMetaDataRanges(TableRecord* table, std::FILE* stream, uint32_t first, uint32_t end);
// The value of a line, escaped, its closing quote and the line end.
int32_t WriteMetaDataValue(TableRecord* table, int32_t kind, const char* value, std::FILE* stream);
