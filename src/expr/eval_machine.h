// The evaluator's machine state and the helpers that its operation families share. Only the
// evaluator's own files include this header.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/bounds_warning.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "values/value_conversions.h"
#include "values/variables.h"

// ---------------------------------------------------------------------------------------------------
// Services of the neighbouring subsystems that the evaluator uses.

// ---------------------------------------------------------------------------------------------------
// Machine state of one evaluation.

constexpr int kStackSlots = 20;  // slot 0 is never written; 19 hold values
// Guard slots below and above the stack: an operation reads or writes at most this far beyond a
// valid top before the top is checked.
constexpr int kStackGuard = 4;

struct EvalState {
  uint32_t* stk;        // top slot
  uint32_t* stackBase;  // slot 0
  uint32_t* pc;         // the operation word being run, then the word after its record
  uint32_t* entry;      // the block's word 2
  int32_t reps;
  LoggerAddr timeStampDestination;
  uint32_t op;
  uint32_t previousOp;
  uint32_t* element;  // record of the most recent variable access
  int32_t array;      // element offset of the most recent element access
  LoggerAddr f;       // result address of the most recent store or call
  LoggerAddr fp;      // SubRecord of the most recent user Function operation
  LoggerAddr strptr;  // text address of the most recent text element access
  uint32_t* elementOpeq;
  int32_t arrayOpeq;
  LoggerAddr strptrOpeq;
  bool ended;
  bool text;  // the evaluation ended on a text: its result is the text's address
  LoggerAddr result;
};

// An operation either goes on (returns normally with s.pc at the next operation word) or ends the
// evaluation through End.
inline void End(EvalState& s, LoggerAddr result) {
  s.ended = true;
  s.result = result;
}

inline float AsFloat(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t FloatWord(float f) { return std::bit_cast<uint32_t>(f); }
inline double LoadDouble(const uint32_t* p) { return LoadAt<double>(p); }
inline void StoreDouble(uint32_t* p, double v) { StoreAt<double>(p, v); }

constexpr uint32_t kFloatTrue = 0xBF800000;  // -1.0
constexpr uint32_t kLongTrue = 0xFFFFFFFF;   // -1
constexpr uint32_t kLongNan = 0x80000000;
constexpr double kDoubleTrue = -1.0;
// The evaluator's own NaN: every bit set.
inline double DoubleNan() { return std::bit_cast<double>(~uint64_t{0}); }

inline uint32_t FloatTruth(bool b) { return b ? kFloatTrue : 0; }
inline uint32_t LongTruth(bool b) { return b ? kLongTrue : 0; }

// Truncation toward zero into 32 bits as the logger's processor does it: NaN, the infinities and every
// value outside the 32-bit range give 0x80000000.
int32_t TruncateToLong(double value);

// The operation word at pc (its low 16 bits).
inline uint32_t NextOp(const EvalState& s) { return OpOf(*s.pc); }
// After an operation that left a DOUBLE with stk at its first slot: stk moves to its second slot unless
// the next operation is a DOUBLE one.
inline void FinishDouble(EvalState& s) {
  if ((NextOp(s) & kOpDouble) == 0) ++s.stk;
}
// Whether the operation before this DOUBLE one left a DOUBLE with stk at its first slot. The DOUBLE to
// text conversion (743) carries the DOUBLE flag beside the text one but leaves a text, one slot: a
// DOUBLE pushed after it goes in the slot above that text, not one further.
inline bool DoubleBelowAtFirstSlot(const EvalState& s) {
  return (s.previousOp & (kOpDouble | kOpText)) == kOpDouble;
}
// After a text operation: an end operation next ends the evaluation with the text address on top.
inline void TextEnd(EvalState& s) {
  uint32_t next = NextOp(s) & ~kOpByte;
  if (next == kOpEnd || next == (kOpEnd | kOpLong)) {
    End(s, *s.stk);
    s.text = true;
  }
}
// A text address on the stack as host text; a null address reads as an empty text.
const char* TextAt(LoggerAddr addr);
// The address of the static zero word (the result of a range test without a select value and of a
// failed concatenation growth).
LoggerAddr StaticZeroWord();
// Ends with null after the out-of-bounds message for the record in s.element.
void BoundsFailure(EvalState& s);

// ---------------------------------------------------------------------------------------------------
// Operation families. Each runs the operation s.op with s.pc already past the operation word.

void RunArithmeticOp(EvalState& s);  // arithmetic, logic, comparisons, Select Case tests
void RunAccessOp(EvalState& s);      // loads, element addresses, stores, compound assignment, repetition
void RunByteAccessOp(EvalState& s);  // the byte-element forms of the access operations
void RunConversionOp(EvalState& s);  // numeric and text conversions, text operations
void RunPointerOp(EvalState& s);     // address-of, pointer name texts, loads and stores through pointers
// The LONG dereference of the element that the pointer value on top designates (a LONG Function called
// under !): the value replaces the top; a value that designates nothing ends the evaluation with null.
void DereferenceTopAsLong(EvalState& s);
// Whether `address` is the SubRecord of a declared Function: what a Function pointer may hold.
bool IsDeclaredFunction(LoggerAddr address);

// Built-in and user Function calls, IIF, FINDSPA and the file built-ins (eval_calls.cpp).
void RunCallOp(EvalState& s);
// Table fields: reads, the field destination and the stores (eval_fields.cpp).
void RunFieldOp(EvalState& s);
// Number to voice phrases, 240 FLOAT and 497 LONG (with the voice modem's phrase codes).
void RunVoicePhraseOp(EvalState& s);
// The store into a user Function's result that a compound assignment reaches.
void RunFunctionResultStore(EvalState& s, uint32_t* record);
