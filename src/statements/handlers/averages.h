// The handlers and parse hooks of tables/averages.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileAverage(uint32_t* header);
LoggerAddr CompileMoment(uint32_t* header);
LoggerAddr CompileStdDev(uint32_t* header);
LoggerAddr CompileTotalize(uint32_t* header);
