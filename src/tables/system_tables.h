// The tables the system makes itself besides Status and DataTableInfo (whose records live with the
// registry): the peripheral-bus status table, the ConstTable and the Public table, and the routines that
// keep the DataTableInfo values current. BuildConstTable, BuildPublicTable and CreateBusStatusTable are
// declared with the table services.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "tables/data_table.h"

// The ConstTable's fields, record and table number (-1 until it is registered).
extern int32_t gConstTableIndex;
TableRecord* ConstTableRecord();
// The ConstTable's name, or null when the program declares none (or it was refused).
const char* ConstTableName();
// Its fields (the constants, then ApplyAndRestart) and their count, 0 when there is no ConstTable.
FieldRecord* ConstTableFields();
int32_t ConstTableFieldCount();
// The value text of ConstTable entry i (at most 80 characters) and its changed flag.
const char* ConstTableEntryText(int32_t i);
int32_t ConstTableEntryChanged(int32_t i);
constexpr int32_t kConstTableTextSize = 80;

// The bus status table's number (-1 when the program declares no bus module) and its values.
extern int32_t gBusStatusIndex;
constexpr int32_t kBusStatusFieldCount = 8;
constexpr int32_t kBusPorts = 4;
// The status block of a bus port: its table and the address of the values of its one record.
struct BusStatusBlock {
  TableRecord table;
  LoggerAddr values;
};
BusStatusBlock* BusStatusBlockOf(int32_t busPort);

// 1 when a DataTableInfo value of user table `number` changed, else 0 (0 for a system table).
int32_t UpdateTableInfoEntry(int32_t number);
// UpdateTableInfoEntry for every user table; stamps DataTableInfo when any changed.
void RefreshTableInfo();
// A new record of DataTableInfo: record number + 1 and the current time.
void StampTableInfo();
// The DataFilled texts of every user table: memory and card, 32 characters each.
void FormatFilledTexts();
// Rewrites every ConstTable entry's value text from the ConstTable record and marks it changed.
void RefreshConstTableText();
// The end of FinishDataTables: the table definitions, then the DataTableInfo values.
void AnnounceTables();
