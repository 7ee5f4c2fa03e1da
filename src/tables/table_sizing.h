// Table memory, sizing and signatures: after pass 2 every user table gets its frame geometry, its
// memory ring (fixed sizes first, then the automatic sizes sharing the free memory by their record
// rate) and its frame stamp; the system tables registered at the end are made here too.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "tables/data_table.h"

// The nominal frame size.
constexpr int32_t kNominalFrameBytes = 1024;
// Mode of LayoutTableMemory that skips the DataEvent pre-trigger check.
constexpr int32_t kLayoutNoPreTriggerCheck = 2;

// Extra records a table with lapses needs for the frame headers its lapses cost; 0 without lapses.
int32_t LapseAllowance(const TableRecord& table);
// Frame geometry of the table; with a ring, allocates n records' worth of frames and describes them.
void LayoutTableMemory(int32_t n, TableRing* ring, TableRecord* table, int32_t mode);
// The shared record buffers and the scratch record.
void AllocTableWorkBuffers();
// Gives every variable its initial value.
void InitVariableValues();

// The frame stamp of every table takes this base (the Status start time's seconds XOR the host's tick
// counter, 16 bits); table i of the run gets base, base + 1, base, ... as the rule keeps neighbours apart.
uint32_t NextFrameStamp(uint32_t base, uint32_t previous);

// Set by FinishDataTables.
extern LoggerAddr gTableInfoData;    // DataTableInfo values (its buffer + 12)
extern int32_t gPublicTableIndex;    // -1 when there is no Public table
extern LoggerAddr gScratchRecord;    // the target of records a table does not store
extern uint8_t gCardUsed;            // a table has CardOut
// One byte per present Status field: the number of absent definitions before it.
extern uint8_t gStatusFieldMap[kStatusFieldCount];
extern int32_t gStatusFieldMapCount;

// True when a call's output position lies in the scratch record: the record was processed, not stored.
inline bool InScratchRecord(const TableRecord& t, LoggerAddr position) {
  return position >= gScratchRecord && position - gScratchRecord <= static_cast<uint32_t>(t.recordBytes);
}
