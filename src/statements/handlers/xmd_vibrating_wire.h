// The handlers and parse hooks of measure/xmd_vibrating_wire.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileRainFlowSample(uint32_t* header);
LoggerAddr CompileXMD_VX520Config(uint32_t* header);
LoggerAddr CompileXMD_VX520Dynamic(uint32_t* header);
LoggerAddr CompileXMD_VX520RainFlow(uint32_t* header);
