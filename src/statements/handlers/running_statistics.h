// The handlers and parse hooks of program/running_statistics.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileAvgRun(uint32_t* header);
LoggerAddr CompileMaxRun(uint32_t* header);
LoggerAddr CompileMinRun(uint32_t* header);
LoggerAddr CompileTotalRun(uint32_t* header);
