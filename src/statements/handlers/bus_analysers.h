// The handlers and parse hooks of measure/bus_analysers.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileGXA900(uint32_t* header);
LoggerAddr CompileGXA900Config(uint32_t* header);
LoggerAddr CompileVelox2(uint32_t* header);
LoggerAddr CompileVelox2Configure(uint32_t* header);
