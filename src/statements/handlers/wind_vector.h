// The handlers and parse hooks of tables/wind_vector.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileWindVector(uint32_t* header);
