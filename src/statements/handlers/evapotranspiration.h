// The handlers and parse hooks of tables/evapotranspiration.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileETsz(uint32_t* header);
