// The serial-port instructions (SerialIn, SerialBrk, PortBridge) and the modem blocks that the logger
// runs to dial a peer (DialSequence .. EndDialSequence) and to hang up a modem on a port
// (ModemHangup .. EndModemHangup). The reading, the break and the dialling are the run-time
// communication layer's work; the records carry what it needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"

struct SerialInputRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand destination;
  uint32_t destinationOffset;  // the text variable's word offset
  uint32_t destinationSize;    // its size in bytes
  int32_t timeout;             // as written
  LoggerAddr terminator;       // termination character: value address, type flags, code
  uint32_t terminatorType;
  LoggerAddr terminatorCode;
  Operand port;
  Operand maxCharacters;
  uint32_t sequence;
};
static_assert(sizeof(SerialInputRecord) == 64);
static_assert(offsetof(SerialInputRecord, destination) == 12);
static_assert(offsetof(SerialInputRecord, port) == 44);

struct SerialBrkRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand port;
  Operand duration;
};
static_assert(sizeof(SerialBrkRecord) == 28);

// One per Nodix address, listed in program order.
struct DialSequenceRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr nextDialSequence;
  uint16_t address;
  uint16_t pad;
};
static_assert(sizeof(DialSequenceRecord) == 20);

struct EndDialSequenceRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
};
static_assert(sizeof(EndDialSequenceRecord) == 20);

// The ModemHangup record of each port (static, one per port) and EndModemHangup's record.
struct ModemHangupRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
};
static_assert(sizeof(ModemHangupRecord) == 12);

// The LONG value of a constant parameter (one that names no variable and calls no function) whose
// operand was resolved into `operand`: true with the value, false for any other parameter.
bool ConstantLongParam(uint32_t word, const Operand& operand, int32_t* value);
// The address of a text variable or element whose code loads it with constant indices only, evaluated
// now; 0 for any other code. (The parameter access leaves the place of a text to run time.)
LoggerAddr TextVariableAddress(LoggerAddr code);

// The outcome of a dial sequence ends its chain: 0 when the result value is 0, else -1 (NaN is not 0).
constexpr LoggerAddr kDialFailed = 0xFFFFFFFFu;

// The first dial sequence of the program (0 when none).
LoggerAddr FirstDialSequence();
// The ModemHangup record of port index 0..13 (its executor is 0 until the port's ModemHangup).
ModemHangupRecord* ModemHangupRecordOf(int32_t port);

// Run time.
LoggerAddr ExecEndDialSequence(LoggerAddr record);
