// The handlers and parse hooks of program/ac_power.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileACPower(uint32_t* header);
