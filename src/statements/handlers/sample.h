// The handlers and parse hooks of tables/sample.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSample(uint32_t* header);
LoggerAddr CompileSampleFieldCal(uint32_t* header);
