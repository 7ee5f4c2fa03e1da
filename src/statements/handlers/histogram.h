// The handlers and parse hooks of tables/histogram.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileHistogram(uint32_t* header);
LoggerAddr CompileHistogram4D(uint32_t* header);
