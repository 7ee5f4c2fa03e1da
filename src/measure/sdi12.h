// SDI-12: the logger as a recorder of SDI-12 sensors (SDI12Recorder) and as an SDI-12 sensor answering
// a recorder with program values (SDI12SensorSetup ... SDI12SensorResponse). Both use the odd control
// terminals C1, C3, C5 and C7. The SDI-12 line itself is the logger's; on the host the executors pass
// straight on to the next record.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Bit i set when terminal index i (0 = C1, 1 = C3, 2 = C5, 3 = C7) serves a recorder or a sensor block.
extern uint32_t gSdi12RecorderPorts;
extern uint32_t gSdi12SensorPorts;
// The SDI12SensorSetup record waiting for its SDI12SensorResponse, 0 when none.
extern LoggerAddr gSdi12OpenSetup;

constexpr int32_t kSdi12RepsLimit = 999;
constexpr int32_t kSdi12ResponseTimeLimit = 999;
constexpr int32_t kSdi12CommandLimit = 39;
constexpr int32_t kSdi12VariableCommandLength = 16;
constexpr int32_t kSdi12TableBufferBytes = 1000;

struct Sdi12SensorSetupRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr address;
  LoggerAddr addressCode;
  LoggerAddr responseTime;
  LoggerAddr responseTimeCode;
  LoggerAddr response;      // the SDI12SensorResponse record
  LoggerAddr sourceCode;
  uint32_t sourceClass;
  LoggerAddr values;        // reps x 12 + 20 bytes, or 1000 for a table source
  LoggerAddr fifth;
  LoggerAddr fifthCode;
  int32_t tableIndex;       // 0 = the source is no table
  int32_t tablePosition;
  uint16_t responseTimeValue;  // 1..999
  uint16_t reps;               // 1..999
  uint8_t terminal;
  uint8_t flag;
  uint8_t pad[2];
};
static_assert(sizeof(Sdi12SensorSetupRecord) == 68);

struct Sdi12SensorResponseRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr setup;
};
static_assert(sizeof(Sdi12SensorResponseRecord) == 16);

// Element kinds of a recorder's destination; a STRING destination keeps its string size instead.
constexpr int32_t kSdi12Values = 1;
constexpr int32_t kSdi12DoubleValues = 2;
// Forms of a STRING destination.
constexpr int32_t kSdi12OneString = 1;
constexpr int32_t kSdi12StringArray = 2;

struct Sdi12RecorderRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t destinationClass;
  LoggerAddr address;
  LoggerAddr addressCode;
  LoggerAddr command;
  LoggerAddr commandCode;
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  int32_t multiplierSeveral;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  int32_t offsetSeveral;
  LoggerAddr structureTable;  // the structure-backed table of the destination, 0 otherwise
  int32_t elementKind;        // kSdi12Values, kSdi12DoubleValues or the string size
  int32_t room;               // values (or strings) that fit from the destination on
  int32_t stringForm;         // STRING destinations: kSdi12OneString or kSdi12StringArray
  int32_t nanFill;
  uint32_t eighth;
  uint32_t ninth;             // 0 when omitted
  LoggerAddr sink;            // the record sink of a data-table destination
  LoggerAddr work;            // 2 x commandLength bytes
  LoggerAddr reply;           // commandLength bytes
  int32_t commandLength;
  uint8_t terminal;
  uint8_t sequence;
  uint8_t flag;
  uint8_t pad;
};
static_assert(sizeof(Sdi12RecorderRecord) == 112);

// Terminal index 0..3 of an SDI-12 port (C1, C3, C5, C7); any other value is reported and gives 0. While
// no error has been reported the terminal is booked for SDI-12 in the name of `statement`'s instruction.
int32_t CheckSdi12Port(int32_t port, const uint32_t* statement);
// The end-of-program check of the SDI-12 instructions; nothing is left to check at the end: 0.
int32_t CheckSdi12EndOfProgram();

LoggerAddr ExecSDI12SensorSetup(LoggerAddr record);
LoggerAddr ExecSDI12SensorResponse(LoggerAddr record);
LoggerAddr ExecSDI12Recorder(LoggerAddr record);
