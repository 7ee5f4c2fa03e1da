// The handlers and parse hooks of comms/network_setup.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDataGram(uint32_t* header);
LoggerAddr CompileGPS(uint32_t* header);
LoggerAddr CompileModemCallback(uint32_t* header);
LoggerAddr CompileNetwork(uint32_t* header);
LoggerAddr CompileNodixClock(uint32_t* header);
LoggerAddr CompileRoutersNeighbors(uint32_t* header);
LoggerAddr CompileRoutes(uint32_t* header);
LoggerAddr CompileStaticRoute(uint32_t* header);
