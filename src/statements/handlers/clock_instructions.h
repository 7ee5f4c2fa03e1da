// The handlers and parse hooks of program/clock_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileClockSet(uint32_t* header);
LoggerAddr CompileDelay(uint32_t* header);
LoggerAddr CompileRead(uint32_t* header);
LoggerAddr CompileRealTime(uint32_t* header);
LoggerAddr CompileRestore(uint32_t* header);
