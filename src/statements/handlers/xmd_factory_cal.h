// The handlers and parse hooks of measure/xmd_factory_cal.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileXMD_FactCal(uint32_t* header);
