// Move, MoveBytes and Erase: copying runs of array elements with conversion between the value types,
// raw byte copies with optional byte-order reversal, and clearing a variable from an element to its end.
// The compile handlers choose the executor that fits the pair of value types once; the executors are the
// logger's run-time side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"
#include "values/statement_record.h"

// One side of a Move, resolved at compile time and completed by the executors on first need.
struct MoveOperand {
  LoggerAddr code;         // the variable or expression
  LoggerAddr address;      // its value address when fixed at compile time, else 0
  LoggerAddr repsCode;     // the repetition count
  LoggerAddr repsAddress;  // its address when fixed, else 0
  LoggerAddr descriptor;   // the variable or field descriptor holding the address (found on first need)
  int32_t elementSize;     // bytes per element (0 until known)
  uint32_t refers;         // destination: always set; source: the parameter refers to a variable
  uint32_t repsDynamic;    // the count refers to a variable: the address is evaluated on every run
};
static_assert(sizeof(MoveOperand) == 32);

struct MoveRecord {
  RecordHead head;
  MoveOperand source;
  MoveOperand destination;
  uint8_t warned;      // the out-of-bounds warning has been given
  uint8_t perElement;  // the source was written in the array form with empty parentheses
  uint8_t pad[2];
  uint32_t sourceClass;       // the type class of each side
  uint32_t destinationClass;
};
static_assert(sizeof(MoveRecord) == 88);
static_assert(offsetof(MoveRecord, source) == 12);
static_assert(offsetof(MoveRecord, destination) == 44);
static_assert(offsetof(MoveRecord, sourceClass) == 80);

// The type class bits of a parameter word, shifted down to fit one byte of a record.
constexpr int kSourceClassShift = 22;
static_assert((kParamTypeClassMask >> kSourceClassShift) <= 0xFF);

struct MoveBytesRecord {
  RecordHead head;
  LoggerAddr destination, source, destinationOffset, sourceOffset, count;  // value addresses or 0
  LoggerAddr destinationCode, sourceCode, destinationOffsetCode, sourceOffsetCode, countCode;
  LoggerAddr destinationEnd;  // 0 until the first run
  uint8_t mode;               // 0 copy, 2 swap 16-bit groups, 4 swap 32-bit groups
  uint8_t warned;
  uint8_t wholeSource;        // 1: the source names a structure variable (or element) whole
  uint8_t sourceClass;        // the source's type class >> kSourceClassShift (a value no variable holds)
};
static_assert(sizeof(MoveBytesRecord) == 60);

struct EraseRecord {
  RecordHead head;
  LoggerAddr code;
  LoggerAddr address;
  LoggerAddr end;  // 0 until known
};
static_assert(sizeof(EraseRecord) == 24);

// Resolves one side of a Move: the repetition count, the variable (with the count checked against a
// table field when it is known) and the element size. `typeClass` receives the side's type class; the
// BOOLEAN mark shows only when the count is a variable.
void SetupMoveOperand(MoveOperand* operand, uint32_t variableWord, uint32_t repsWord, uint32_t refers,
                      uint32_t* typeClass);

LoggerAddr CompileMove(uint32_t* header);
LoggerAddr CompileMoveBytes(uint32_t* header);
LoggerAddr CompileErase(uint32_t* header);

// The run-time range of a text operand: its first element and its last one inside its variable; a range
// that passes the variable's end warns once and is cut. False when the operand could not be evaluated.
bool ResolveStringRange(uint8_t* warned, MoveOperand* operand, LoggerAddr* start, LoggerAddr* last);
// Byte-order reversal of each whole 2- or 4-byte group of `count` bytes; the bytes of a last partial
// group are copied unchanged. Source and destination are distinct.
void SwapBytes16(uint8_t* destination, const uint8_t* source, int32_t count);
void SwapBytes32(uint8_t* destination, const uint8_t* source, int32_t count);

// Executors.
LoggerAddr ExecMoveMixed(LoggerAddr record);
LoggerAddr ExecMoveStringToString(LoggerAddr record);
LoggerAddr ExecMoveLongToString(LoggerAddr record);
LoggerAddr ExecMoveBooleanToString(LoggerAddr record);
LoggerAddr ExecMoveFloatToString(LoggerAddr record);
LoggerAddr ExecMoveSameType(LoggerAddr record);
LoggerAddr ExecMoveToBoolean(LoggerAddr record);
LoggerAddr ExecMoveStringToBoolean(LoggerAddr record);
LoggerAddr ExecMoveLongToFloat(LoggerAddr record);
LoggerAddr ExecMoveStringToFloat(LoggerAddr record);
LoggerAddr ExecMoveFloatToLong(LoggerAddr record);
LoggerAddr ExecMoveStringToLong(LoggerAddr record);
LoggerAddr ExecMoveBytesFirst(LoggerAddr record);
LoggerAddr ExecMoveBytes(LoggerAddr record);
LoggerAddr ExecErase(LoggerAddr record);
