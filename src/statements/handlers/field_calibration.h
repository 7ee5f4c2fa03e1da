// The handlers and parse hooks of measure/field_calibration.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileFieldCal(uint32_t* header);
