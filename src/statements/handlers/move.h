// The handlers and parse hooks of program/move.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileErase(uint32_t* header);
LoggerAddr CompileMove(uint32_t* header);
LoggerAddr CompileMoveBytes(uint32_t* header);
