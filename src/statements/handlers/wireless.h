// The handlers and parse hooks of comms/wireless.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileNewFieldNames(uint32_t* header);
LoggerAddr CompileWBX20(uint32_t* header);
LoggerAddr CompileWBX20Diagnostics(uint32_t* header);
LoggerAddr CompileWBX20RSSI(uint32_t* header);
LoggerAddr CompileWBX20Routes(uint32_t* header);
