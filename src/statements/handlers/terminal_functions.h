// The handlers and parse hooks of measure/terminal_functions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileI2COpen(uint32_t* header);
LoggerAddr CompileI2CRead(uint32_t* header);
LoggerAddr CompileI2CWrite(uint32_t* header);
LoggerAddr CompilePWM(uint32_t* header);
LoggerAddr CompilePortPairConfig(uint32_t* header);
LoggerAddr CompileQuadrature(uint32_t* header);
LoggerAddr CompileSPIOpen(uint32_t* header);
LoggerAddr CompileSPIRead(uint32_t* header);
LoggerAddr CompileSPIWrite(uint32_t* header);
LoggerAddr CompileTimerInput(uint32_t* header);
