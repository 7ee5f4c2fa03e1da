// The handlers and parse hooks of measure/xmd_outputs.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileXMD_Delay(uint32_t* header);
LoggerAddr CompileXMD_ExciteI(uint32_t* header);
LoggerAddr CompileXMD_MuxSelect(uint32_t* header);
LoggerAddr CompileXMD_PulsePort(uint32_t* header);
LoggerAddr CompileXMD_SW12(uint32_t* header);
LoggerAddr CompileXMD_SW5(uint32_t* header);
LoggerAddr CompileXMD_SWPower(uint32_t* header);
