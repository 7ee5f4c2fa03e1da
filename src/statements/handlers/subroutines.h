// The handlers and parse hooks of program/subroutines.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileCall(uint32_t* header);
LoggerAddr CompileEndSub(uint32_t* header);
LoggerAddr CompileExitSub(uint32_t* header);
LoggerAddr CompileReturn(uint32_t* header);
LoggerAddr CompileSub(uint32_t* header);
