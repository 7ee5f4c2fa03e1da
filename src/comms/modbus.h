// The Modbus instructions: ModBusMaster (also named ModBusClient) makes the logger poll a slave;
// ModBusSlave (also named ModBusServer) makes it answer requests for a block of its variables. Both are
// checked by CheckModBusParameters into a ModbusRecord; the communication task sends and answers the
// frames. The master's executor refreshes the request fields from their variables before each poll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"

// Value kinds of the register variable.
constexpr uint8_t kModbusFloat = 0;
constexpr uint8_t kModbusLongLowFirst = 1;  // the slave's LONG; the master's LONG for a negative start
constexpr uint8_t kModbusLong = 2;
constexpr uint8_t kModbusString = 3;
// Flags of the slave.
constexpr uint8_t kModbusVariableReadOnly = 0x40;
constexpr uint8_t kModbusCoilsReadOnly = 0x80;
// The 16-bit word of a network port's ComPortRecord that the Modbus instructions make.
constexpr uint16_t kModbusNetworkPortWord = 256;

struct ModbusRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint32_t resultType;     // type flags of the result code
  LoggerAddr option;       // the option's value address, or the static zero
  LoggerAddr optionCode;
  int32_t timeout;         // the time-out parameter x 10
  Operand start;           // start register
  Operand length;
  Operand function;
  Operand port;
  Operand address;         // Modbus address
  Operand result;          // result code
  Operand variable;        // the registers
  Operand coils;
  uint32_t baud;           // the baud-rate parameter word, unchanged
  int32_t startIndex;      // run time: |start| - 1
  int32_t addressThousands;  // slave: address / 1000
  int32_t addressProper;     // slave: address mod 1000; master: the address
  uint16_t registerCount;  // run time
  uint8_t tries[2];
  uint8_t functionCode;    // run time
  uint8_t valueKind;
  uint8_t flags;
  uint8_t pad;
};
static_assert(sizeof(ModbusRecord) == 116);
static_assert(offsetof(ModbusRecord, start) == 28);
static_assert(offsetof(ModbusRecord, baud) == 92);
static_assert(offsetof(ModbusRecord, registerCount) == 108);
static_assert(offsetof(ModbusRecord, functionCode) == 112);

// The parameter words of either instruction; the master alone has a result code, a function, a start
// register, a length, tries and a time-out, the slave alone a coils variable.
struct ModbusParams {
  bool master = false;
  uint32_t result = 0, port = 0, baud = 0, address = 0, function = 0, variable = 0, start = 0, length = 0,
           tries = 0, timeout = 0, coils = 0, option = 0;
};


// The shared check of both instructions. Returns the record, or 0 when the port is refused.
LoggerAddr CheckModBusParameters(const ModbusParams& p, const char* name);

// Run time: the master's request fields from their variables; continues with the next record.
LoggerAddr RunModBusMaster(LoggerAddr record);
