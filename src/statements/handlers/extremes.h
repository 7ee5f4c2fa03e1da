// The handlers and parse hooks of tables/extremes.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileMaxMin(uint32_t* header);
LoggerAddr CompileSampleMaxMin(uint32_t* header);
