// The handlers and parse hooks of tables/rainflow.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileLevelCrossing(uint32_t* header);
LoggerAddr CompileRainFlow(uint32_t* header);
