// The handlers and parse hooks of program/solar_position.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSolarPosition(uint32_t* header);
