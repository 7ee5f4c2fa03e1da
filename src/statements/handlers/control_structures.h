// The handlers and parse hooks of program/control_structures.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileCASE(uint32_t* header);
LoggerAddr CompileDo(uint32_t* header);
LoggerAddr CompileElse(uint32_t* header);
LoggerAddr CompileElseIf(uint32_t* header);
LoggerAddr CompileEnd(uint32_t* header);
LoggerAddr CompileEndIf(uint32_t* header);
LoggerAddr CompileExit(uint32_t* header);
LoggerAddr CompileExitDo(uint32_t* header);
LoggerAddr CompileExitFor(uint32_t* header);
// ExecutorIndex lists For and Next executors for Long, Float and Double, against the single
// CompileFOR and CompileNEXT declared here.
LoggerAddr CompileFOR(uint32_t* header);
LoggerAddr CompileIf(uint32_t* header);
LoggerAddr CompileLoop(uint32_t* header);
LoggerAddr CompileNEXT(uint32_t* header);
LoggerAddr CompileSELECT(uint32_t* header);
// ExecutorIndex has no While or Wend constant; its loop executors are Do, Loop, the three For and
// Next pairs, ExitDo and ExitFor.
LoggerAddr CompileWEND(uint32_t* header);
LoggerAddr CompileWHILE(uint32_t* header);
