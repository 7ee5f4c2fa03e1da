// What the compiler core and the program, measurement and communication subsystems use of the variables
// and data tables. The records' layouts and the functions are filled by the data-table code.
#pragma once

#include <cstdint>

#include "base/memory.h"

struct FieldRecord;
struct VariableRecord;
struct TableRecord;

// ---- called by the entry function and the compile driver ----

// Indexes the device settings table once, before the compile.
void IndexSettingsTable();
// The table state of pass 2 (called between the passes).
void InitDataTables();
// Sizes, stamps and hands over every table after pass 2; writes the table definitions (-z).
void FinishDataTables();

// ---- declarations and tables ----

// 1 after reporting that the instruction is outside a table declaration or inside a conditional.
int32_t CheckInTableDeclaration(const char* instructionName);
// The common part of every output-processing instruction; negative on failure.
int32_t SetupOutputInstruction(uint32_t* outputBlock);
LoggerAddr CompileEndTable(uint32_t* header);
void AddTableCallback(int32_t tableIndex, LoggerAddr routine, LoggerAddr node);
// Removes the first record after the table's node whose executor is `executor` from the table's chain;
// returns its predecessor, or 0 when nothing was removed.
LoggerAddr UnlinkTableInstruction(int32_t tableIndex, uint32_t executor);
// Table position of the named table (0 when none), its record and flags.
int32_t ResolveTableReference(const char* name, LoggerAddr* record, uint32_t* flags);
void CreateTableArray(TableRecord* table, int32_t copies);
void CreateBusStatusTable(int32_t busPort, const char* tableName);

// ---- system tables ----

// The ConstTable: phase 0 builds its fields at the start of pass 2, phase 1 registers it at the end.
void BuildConstTable(int32_t phase);
// The fields of the Public table into gPublicFieldArray; their count, 0 when there are none.
int32_t BuildPublicTable();
extern LoggerAddr gPublicFieldArray;

// ---- variables and addresses ----

// Descriptor (FieldRecord layout) of the variable or table field holding `address`, or 0.
LoggerAddr FindVariableByAddress(LoggerAddr address);
LoggerAddr VariableEndAddress(LoggerAddr address);
LoggerAddr ArrayEndAddress(LoggerAddr address);
LoggerAddr ElementEndAddress(LoggerAddr address);
// The last dimension that is not 1 (for strings the string length).
int32_t InnermostDimension(const FieldRecord* descriptor);
int32_t LastDimension(int32_t d1, int32_t d2, int32_t d3);

// ---- run time ----

// Finds record `number` of the table in the low 30 bits of `tableArgument` (bit 30: the oldest record
// held instead; bit 31: the working ring) and copies `bytes` bytes from `startOffset` of it and of the
// records after it into `destination`. result = {seconds, sub-second, number of the first record given,
// records given (0 none found, -2 card positioning failed)}.
void LocateTableRecord(int32_t result[4], uint8_t* destination, uint32_t number, uint32_t tableArgument,
                       int32_t startOffset, int32_t bytes, int32_t systemFlag);
void FlushTablesToCard(int32_t force);
// CardFlush's part for the TableFile outputs: when the program has any, the file task writes what waits
// for a flush on the USB stick and then on the card (the outputs that write only when flushed too), and
// the call returns when each drive is done.
void FlushTableFileDrives();
// A reset CardOut table starts its card file afresh (card files).
void RestartCardFile(TableRecord* table);
