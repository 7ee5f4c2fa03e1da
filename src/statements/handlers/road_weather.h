// The handlers and parse hooks of comms/road_weather.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileESSInitialize(uint32_t* header);
