// The handlers and parse hooks of measure/period_mux.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileMX32T(uint32_t* header);
LoggerAddr CompilePeriodAvg(uint32_t* header);
LoggerAddr CompileWR830(uint32_t* header);
