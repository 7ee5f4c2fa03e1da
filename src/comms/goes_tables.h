// GoesTable, GoesField and GoesCommand: a data table as the source of a GOES transmit message. The
// handlers chain finalisers into the table's declaration, which EndTable runs in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/data_table.h"
#include "tables/table_instructions.h"

struct GoesTableRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry finaliser;
  LoggerAddr fieldArray;      // the GoesField records, made by the finaliser
  int32_t tableIndex;
  LoggerAddr callbackLink;    // run time
  Operand result;
  Operand selector;           // configuration: 0 self-timed, else random
  Operand grouping;
  Operand kind;
  Operand port;
  Operand order;
  Operand format;
  LoggerAddr resultEnd;       // run time
  int32_t resultLength;
  int32_t fieldCount;
  int32_t placed;             // GoesFields put into the array by their finalisers
  LoggerAddr recordBuffer;
  LoggerAddr messageStart;    // run time
  LoggerAddr messageEnd;
  uint8_t kindByte;
  uint8_t formatByte;
  uint8_t status;
  uint8_t pad;
};
static_assert(sizeof(GoesTableRecord) == 31 * 4);
static_assert(offsetof(GoesTableRecord, finaliser) == 12);

struct GoesFieldRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  FinaliserEntry finaliser;
  int32_t dataField;          // the index of the data field that follows
  Operand decimals;
  Operand width;
  Operand count;
  Operand step;
  Operand label;
  int32_t decimalsNow;        // run-time copies
  int32_t widthNow;
  int32_t countNow;
  int32_t stepNow;
  LoggerAddr labelText;
  int32_t stepCounter;
  int32_t tableIndex;
  LoggerAddr goesTable;       // the GoesTable that was current when the field was compiled
};
static_assert(sizeof(GoesFieldRecord) == 25 * 4);

struct GoesCommandRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand port;
  Operand value;
  Operand command;
  Operand text;
  LoggerAddr elementEnd;
  LoggerAddr variableEnd;
  LoggerAddr descriptor;
};
static_assert(sizeof(GoesCommandRecord) == 14 * 4);

constexpr int32_t kGoesMaxWidth = 13;
constexpr int32_t kGoesMessageOffset = 64;
constexpr int32_t kQxPortValue = 65;

// Finalisers run by EndTable.
LoggerAddr FinishGoesTable(LoggerAddr record);
LoggerAddr FinishGoesField(LoggerAddr record);

// Executors.
LoggerAddr RunGoesTable(LoggerAddr record);
LoggerAddr RunGoesField(LoggerAddr record);
LoggerAddr RunGoesCommand(LoggerAddr record);
// The table's callback after each stored record: builds and hands on the message.
void RunGoesTableRecordAdded(LoggerAddr record);

// Builds the message of the table into its block's transmit buffer and hands it to the transmitter
// layer; the length of the message built.
int32_t BuildGoesMessage(GoesTableRecord* record);
// The transmitter layer: takes the message, sends nothing here, and reports success.
int32_t SendGoesMessage(const char* message, int32_t length);
