// The handlers and parse hooks of program/scan.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileBeginProg(uint32_t* header);
LoggerAddr CompileContinueScan(uint32_t* header);
LoggerAddr CompileEndSequence(uint32_t* header);
LoggerAddr CompileExitScan(uint32_t* header);
LoggerAddr CompileNextScan(uint32_t* header);
LoggerAddr CompileScan(uint32_t* header);
LoggerAddr CompileSequentialMode(uint32_t* header);
LoggerAddr CompileSlowSequence(uint32_t* header);
