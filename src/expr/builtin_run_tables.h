// The built-in function library at run time: two static tables of routines indexed by the run-time slot
// that the compiler put after a call operation, BuiltinRunTable for FLOAT and LONG calls and
// BuiltinDoubleRunTable for DOUBLE calls.
//
// Calling convention of a slot:
// - A routine receives the evaluator's stack-top position by reference. Its arguments lie on the value
//   stack in call order, the last one on top: a 32-bit value (FLOAT, LONG, a text or data address, an
//   inline word of the argument check) takes one slot, a DOUBLE two (low half first).
// - A single-table routine is called with the top at its last argument word; a double-table routine
//   with the top at the first (low) slot of its last DOUBLE argument. Either takes exactly its own
//   argument words off (moving the top down by their size) and returns its result; the call operation
//   pushes it.
// - Numeric-class routines return a FLOAT (as its bits), general-class routines a LONG, double-table
//   routines a DOUBLE.
// - A routine may set the expression error code (first one wins); while the compiler evaluates a
//   constant that becomes the compile error of that code.
//
// What each argument check leaves on the stack (the inline words last, in the order listed):
//   AVE        x (FLOAT), n, work-area address          5
//   TIMER      [number (FLOAT) when an expression], record {number or 0x80000000, units}   10 + option
//   IFTIME     [time into, interval, units (LONG) when computed at run time], ten-word record   33
//   CHECKSUM   buffer, type, length, then -1, or address 4, address 5 or -2, length 6 or -2   50
//   SPRINTF    destination size or -1, destination, format, up to 10 values, type word   90
//   ARRAYLENGTH, TYPEOF   address, compile-time answer or -1   86, 95
//   SIGNATURE, LINENUM    the inline word   78, 92
//   ABS        x   6 (FLOAT or DOUBLE)   ABSLONG x (LONG)   96
// The other slots take the arguments that their function's ArgumentCode lists (expr/function_table.cpp).
#pragma once

#include <bit>
#include <cstdint>

#include "base/memory.h"

using BuiltinRoutine = uint32_t (*)(uint32_t*& stk);
using BuiltinDoubleRoutine = double (*)(uint32_t*& stk);

// A null entry has no implementation (no call reaches it).
extern const BuiltinRoutine BuiltinRunTable[];
extern const BuiltinDoubleRoutine BuiltinDoubleRunTable[];

// The double-precision routine of a function number: the table entry for numbers below 31, null for
// all others (CEILING, ROUND and TANH always run in single precision).
BuiltinDoubleRoutine GetDoubleFunctionSlot(int32_t number);

// Runs a slot of either table. A slot outside the table or without a routine takes nothing off the
// stack and answers 0 (0.0 for the double table).
uint32_t CallBuiltin(int32_t slot, uint32_t*& stk);
double CallBuiltinDouble(int32_t slot, uint32_t*& stk);

// Argument words of the value stack as routines read them.
inline float PopFloat(uint32_t*& stk) { return std::bit_cast<float>(*stk--); }
inline int32_t PopLong(uint32_t*& stk) { return static_cast<int32_t>(*stk--); }
inline uint32_t PopWord(uint32_t*& stk) { return *stk--; }
// The DOUBLE whose first slot is at the top; the top moves two slots down, to the first slot of the
// DOUBLE argument before it.
inline double PopDouble(uint32_t*& stk) {
  double v = LoadAt<double>(stk);
  stk -= 2;
  return v;
}
// A text address on the stack as host text; a null address reads as an empty text (the evaluator's).
const char* TextAt(LoggerAddr addr);

inline uint32_t FloatResult(float f) { return std::bit_cast<uint32_t>(f); }
inline uint32_t LongResult(int32_t v) { return static_cast<uint32_t>(v); }

// The evaluator's built-in call operations: 3 (FLOAT result), 259 (LONG), 82 (LONG result as FLOAT),
// 515 (DOUBLE table), 594 (FLOAT result as DOUBLE), 610 (LONG result as DOUBLE), each followed by its
// slot word, and 87, the file-size and file-time call. Runs s.op with s.pc past the operation word.
struct EvalState;
void RunBuiltinCallOp(EvalState& s);
