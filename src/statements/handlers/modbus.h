// The handlers and parse hooks of comms/modbus.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileModBusMaster(uint32_t* header);
LoggerAddr CompileModBusSlave(uint32_t* header);
