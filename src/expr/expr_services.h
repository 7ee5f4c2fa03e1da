// What the compiler core and the program, measurement and communication subsystems use of the
// expressions: the evaluator, the code-block table and the compiled-code signature. Filled by the
// expression code.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"

// Compiled-code signature; low 16 bits the signature. Reset at the start of pass 1, advanced over every
// compiled code block and, at the end of the program, over the statement records.
extern uint32_t gCodeSignature;

// 0 or 3600 seconds.
int32_t UsDaylightSavingOffset(int32_t seconds);
