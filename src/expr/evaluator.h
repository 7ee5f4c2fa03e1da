// The evaluator: runs a compiled expression block on a small value stack and returns the address of its
// result. The compiler runs it for constant values, folding, Select Case tests and the addresses of
// variable elements; the logger's executors run it for every expression parameter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// How an element index out of bounds is treated: 0 while compiling (the error "Variable %s out of
// bounds."), 1 at run time (a once-only warning), 2 clamp silently.
extern uint8_t gRunState;
constexpr uint8_t kRunStateCompiling = 0;
constexpr uint8_t kRunStateRunning = 1;
constexpr uint8_t kRunStateClamp = 2;

// Runs the block whose entry (the address of its word 2) is `code`.
//   reps: for a block that ends in an element, the number of consecutive elements the caller uses from
//         the result (0 for one value); for the Select Case tests the address of the select value.
//   timeStampDestination: null, or the address of a {DataType, destination} pair that a table-field read
//         hands the record's time to.
// Returns the address of the result (the block's result words, a constant's value word, a variable
// element, a text, or the address a store wrote), or 0 when the evaluation stopped.
LoggerAddr EvaluateExpression(LoggerAddr code, int32_t reps, LoggerAddr timeStampDestination);

// Whether an evaluation of `code` has ended on a text operation, its result the address of a text (a
// text constant, a text function's or Function's result, a concatenation) rather than a number: a
// code's result type is fixed when it is compiled, so one such evaluation answers for all of them.
bool CodeGaveText(LoggerAddr code);

// Copies the source until its terminator or n characters, whichever comes first, then always writes a
// terminator: at most n + 1 bytes. Returns the destination.
char* CopyStringBounded(char* destination, const char* source, int32_t n);

// The text that the conversion of a number to text (231, 487, 743) writes for the number whose first
// slot is at `slots`, by the type flags of the number (0 FLOAT, kOpLong, kOpDouble): a FLOAT "%.7g", a
// LONG "%d" and a DOUBLE "%.15Lg", the LONG and DOUBLE no-values "NAN". Returns `text`.
const char* NumberText(uint32_t typeFlags, const uint32_t* slots, char* text, size_t size);
