// The handlers and parse hooks of measure/bus_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileKXBAddModule(uint32_t* header);
LoggerAddr CompileKXBFileSend(uint32_t* header);
LoggerAddr CompileKXBSpeed(uint32_t* header);
LoggerAddr CompileKXBStandby(uint32_t* header);
LoggerAddr CompileXMD_CANOutCfg(uint32_t* header);
