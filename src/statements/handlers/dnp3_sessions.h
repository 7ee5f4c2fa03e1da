// The handlers and parse hooks of comms/dnp3_sessions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDNP(uint32_t* header);
LoggerAddr CompileDNPUpdate(uint32_t* header);
LoggerAddr CompileDnpMaster(uint32_t* header);
