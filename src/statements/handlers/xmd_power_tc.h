// The handlers and parse hooks of measure/xmd_power_tc.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileXMD_ACPower(uint32_t* header);
LoggerAddr CompileXMD_Battery(uint32_t* header);
LoggerAddr CompileXMD_OffsetRd(uint32_t* header);
LoggerAddr CompileXMD_PeriodAvg(uint32_t* header);
LoggerAddr CompileXMD_TCComp(uint32_t* header);
