// The handlers and parse hooks of measure/qrb_reflectometer.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileRFL50(uint32_t* header);
