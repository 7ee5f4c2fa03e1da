// The end-of-program statement (instruction index 0, and the unnamed index 392): the checks that need the
// whole program and the fold of the statement records into the compiled-code signature.
#pragma once

#include <cstdint>

#include "core/memory.h"

LoggerAddr CompileEndOfProgram(uint32_t* header);
