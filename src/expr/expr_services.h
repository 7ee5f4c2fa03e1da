// What the compiler core and the program, measurement and communication subsystems use of the
// expressions: the evaluator, the code-block table and the compiled-code signature. Filled by the
// expression code.
#pragma once

#include <cstdint>

#include "core/memory.h"

// Compiled-code signature; low 16 bits the signature. Reset at the start of pass 1, advanced over every
// compiled code block and, at the end of the program, over the statement records.
extern uint32_t gCodeSignature;

// Runs a compiled block: the address of the result (for a variable or element code the element's
// address), or 0 after an error.
LoggerAddr EvaluateExpression(uint32_t code, int32_t repsOrSelectValue, LoggerAddr stringDestination);
// Index of a new code-block table entry for `block`.
int32_t RegisterCodeBlock(LoggerAddr block);
// Copies at most n characters and always writes the terminator.
void CopyStringBounded(char* destination, const char* source, int32_t n);
// 0 or 3600 seconds.
int32_t UsDaylightSavingOffset(int32_t seconds);
