// Parameter access: how compile handlers read a ParameterWord. GetParam finds the parameter's compiled
// code, compiles a deferred expression on its first use, and evaluates at once what can be known while
// compiling (a constant, a variable or element with constant indices, a field of a structure-backed
// table), so that the handler can check the value now. For anything else the handler receives the code
// and arranges its evaluation at run time.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"

// The parameter word at `position` after the header, as a signed number: the value of a parameter
// that the parser stores in its word (a number, a port or option code), read without GetParam.
inline int32_t Param(const uint32_t* header, int position) { return static_cast<int32_t>(header[position]); }

// The type class of the last parameter fetched: the parameter word (after a deferred one was compiled),
// or for a table field the class of the field's type.
extern uint32_t ParamTypeFlags;
// The field record, and the structure-backed table record, that the last parameter named; 0 otherwise.
extern LoggerAddr gParamField;
extern LoggerAddr gParamTable;

// Type classes of a table field's value beyond the single bits of values/statement_record.h (kParamLong,
// kParamString, kParamDouble): a byte (UINT1) field and a BOOLEAN field are of the LONG class.
constexpr uint32_t kFieldClassByte = kParamLong | kParamByteElement;
constexpr uint32_t kFieldClassBoolean = kParamLong | kParamBoolean;

// A byte (UINT1) element, with or without the LONG class that a LONG-accepting parameter adds: one byte
// an element, holding an integer 0..255.
inline bool IsByteElementClass(uint32_t typeClass) {
  return (typeClass & kParamByteElement) != 0 && (typeClass & (kParamString | kParamDouble)) == 0;
}
// The bytes from one element to the next for a destination or source of a LONG or FLOAT class: 1 for a
// byte element, 4 for the word-sized types.
inline uint32_t WordOrByteStep(uint32_t typeClass) { return IsByteElementClass(typeClass) ? 1u : 4u; }

// The class of the values at `address` as an executor steps, reads and stores them: `typeClass`, with
// the byte mark added when the address lies in a UINT1 variable or field (text and DOUBLE classes stay).
uint32_t HeldClass(uint32_t typeClass, LoggerAddr address);

// The address of the parameter's value when it can be known now, else 0. `code` receives the entry of
// the parameter's code (0 for the word 0). `reps` consecutive values are wanted from the address.
LoggerAddr GetParamReps(LoggerAddr* code, uint32_t word, int32_t reps);
LoggerAddr GetParam(LoggerAddr* code, uint32_t word);
// GetParam with the repetition state of the compile set to `size`: 1 for several elements, 2 or more for
// the value buffer of a deferred text expression.
LoggerAddr GetParamSized(LoggerAddr* code, uint32_t word, int32_t size);
// As GetParamReps and GetParam; `typeClass` receives the type class (with the not-yet-compiled mark for
// GetParamType).
LoggerAddr GetParamRepsType(LoggerAddr* code, uint32_t word, int32_t reps, uint32_t* typeClass);
LoggerAddr GetParamType(LoggerAddr* code, uint32_t word, uint32_t* typeClass);
// The structure-backed table of the structure variable or element that the last parameter named whole:
// gParamTable when its index is constant, and also when the element is found only at run time by a
// variable index; 0 for any other parameter.
LoggerAddr ParamStructureTable();
// GetParam for a parameter that may be written as a whole array with empty parentheses: `*several`
// becomes 1 for such a parameter, which must then be a plain variable or element ("Reps syntax ()
// illegal within an expression." otherwise), else 0. `reps` is the number of elements the executor steps
// through such a parameter when the statement fixes it: a variable with fewer is out of bounds (0 when the
// count is known only at run time).
LoggerAddr GetParamCheckReps(LoggerAddr* code, uint32_t word, int32_t* several, int32_t reps = 0);
// The element a text code names when it is a lone text variable or an element with constant indices,
// evaluated now; 0 for any other code. GetParam leaves texts to run time; this serves the handler that
// must know which element was written.
LoggerAddr TextElementAddress(LoggerAddr code);
// True when a code has the form whose place GetParam finds while compiling (a lone variable, an element
// with constant indices, a structure member's element): for a code that SteppedCode made, whose element
// GetParam could not give through the conversion that followed it. Nothing is evaluated: an index out of
// bounds stays the run time's.
bool ElementFormKnownNow(LoggerAddr code);
// The first element of the variable, or structure array, whose element a code names with indices known
// only at run time (GetParam gives 0 for it): the same operand with every index 1, evaluated now; 0 for
// any other code.
LoggerAddr FirstElementAddress(LoggerAddr code);
// 1 when the parameter's code is a constant; 0 otherwise and always once an error has been counted.
int IsConstParam(const uint32_t* word);

// Releases the code block of a parameter word that nothing will read again (the constant helpers): its
// table entry is cleared first, so the block can never be reached after it is freed.
void ReleaseParamCode(uint32_t word);
