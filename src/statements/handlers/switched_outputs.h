// The handlers and parse hooks of measure/switched_outputs.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileExciteV(uint32_t* header);
LoggerAddr CompilePortSet(uint32_t* header);
LoggerAddr CompileSetDac(uint32_t* header);
LoggerAddr CompileSw12(uint32_t* header);
LoggerAddr CompileSwVx(uint32_t* header);
