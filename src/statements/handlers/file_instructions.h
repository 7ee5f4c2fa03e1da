// The handlers and parse hooks of program/file_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileCalFile(uint32_t* header);
LoggerAddr CompileCardFlush(uint32_t* header);
LoggerAddr CompileNewFile(uint32_t* header);
LoggerAddr CompileRunProgram(uint32_t* header);
