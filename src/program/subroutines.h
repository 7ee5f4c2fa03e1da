// Subroutines and functions: the records of Sub, Function, Call, Return, ExitSub and EndSub, the check
// of a call's arguments against the declaration, the calls that wait for a declaration further down, and
// what the records do on the logger: a call copies its arguments into the parameter variables, runs the
// body in the caller's chain and copies the arguments passed by reference back; the evaluator runs a
// Function through RunUserFunction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"
#include "program/scan.h"

// ---- the records ----

// Sub and Function: the head only; the body's first record follows it.
struct RoutineRecord {
  RecordHead head;
};
static_assert(sizeof(RoutineRecord) == 12);

struct CallRecord {
  RecordHead head;
  LoggerAddr arguments;  // ArgumentEntry array, argumentCount entries
  LoggerAddr sub;        // the called SubRecord; 0 while the call waits for the declaration
  int32_t argumentCount;
  LoggerAddr enclosingSub;  // the routine compiled last when the call was compiled; 0 before any
  uint8_t fromTableTask;    // run time: the call came from the data-table task
  uint8_t insideSub;        // the call stands inside a Sub or Function
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(CallRecord) == 32);
static_assert(offsetof(CallRecord, arguments) == 12);
static_assert(offsetof(CallRecord, fromTableTask) == 28);

// One per argument of a call, zero-filled.
struct ArgumentEntry {
  LoggerAddr value;               // the value's address when known while compiling, else 0
  LoggerAddr code;                // the argument's code; 0: the argument is omitted
  uint32_t parameterType;         // run time: DataType of the parameter variable
  uint32_t parameterElementSize;  // run time
  uint32_t argumentType;          // 11 STRING, 6 LONG, 18 DOUBLE, 9 FLOAT, 1 UINT1, or structure id << 16
  LoggerAddr callerDescriptor;    // the caller's variable (FieldRecord layout), 0 for an expression
  uint32_t elementSize;           // bytes of one argument element (the string length for a STRING)
  uint32_t byReference;           // 1, and at run time 0 when the value lies in no variable or member
  LoggerAddr structureTable;      // TableRecord of a structure-instance argument
  LoggerAddr callerAddress;       // run time: where the call found the argument, and where it goes back
};
static_assert(sizeof(ArgumentEntry) == 40);

// EndSub, EndFunction, ExitSub and ExitFunction.
struct RoutineEndRecord {
  RecordHead head;
  LoggerAddr sub;
};
static_assert(sizeof(RoutineEndRecord) == 16);

struct ReturnRecord {
  RecordHead head;
  LoggerAddr sub;
  LoggerAddr code;   // the value's code
  LoggerAddr value;  // the value's address when known while compiling, else 0
};
static_assert(sizeof(ReturnRecord) == 24);

// A Call of a Sub not declared yet. The list gPendingCalls runs newest first.
struct PendingCallRecord {
  LoggerAddr next;
  LoggerAddr previous;
  LoggerAddr call;  // the CallRecord
  LoggerAddr name;  // the name as written (a Sub name has at most 39 characters; a longer one never matches)
};
static_assert(sizeof(PendingCallRecord) == 16);

// ---- compile state ----

// The slot of gSubTable whose declaration pass 2 compiles next; 0 at the start of every compile (pass 1
// does not move it).
extern int32_t gSubCursor;
extern LoggerAddr gPendingCalls;

// The SubRecord compiled last (the slot before gSubCursor), null before the first.
SubRecord* CurrentSubRecord();

// ---- compile services ----

// Puts a call of `name` at the head of the pending list.
void AddPendingCall(LoggerAddr call, const char* name);
// Checks every pending call of `name` against `sub` and drops it from the list.
void ResolvePendingCalls(const char* name, SubRecord* sub);
// Checks a call's arguments against the Sub it calls and takes over the Sub's flags.
void CheckCallArguments(CallRecord* call, SubRecord* sub);

// ---- run time (the compiler never runs these) ----

LoggerAddr ExecRoutine(LoggerAddr record);  // Sub, Function: goes on with the body
LoggerAddr ExecCall(LoggerAddr record);
LoggerAddr ExecRoutineEnd(LoggerAddr record);  // EndSub, ExitSub, EndFunction, ExitFunction
LoggerAddr ExecReturn(LoggerAddr record);

// Copies the arguments of a call into the parameter variables (in) or the arguments passed by reference
// back to the caller (out).
enum class TransferDirection { kIn, kOut };
void TransferArguments(CallRecord* call, TransferDirection direction);
// Converts one element of type `from` at `source` to type `to` at `destination`; for a STRING the size
// is its length in bytes, terminator included.
void ConvertArgumentElement(uint32_t to, uint32_t toSize, uint8_t* destination, uint32_t from,
                            uint32_t fromSize, const uint8_t* source);
// Value-stack slots that a Function's arguments take: two per DOUBLE parameter, one per other.
int32_t FunctionArgumentSlots(const SubRecord* sub);
// Clears the busy mark of every routine whose running call came from the data-table task.
void ReleaseTableTaskCalls();
