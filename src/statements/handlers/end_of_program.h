// The handlers and parse hooks of program/end_of_program.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileEndOfProgram(uint32_t* header);
