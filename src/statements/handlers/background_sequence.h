// The handlers and parse hooks of measure/background_sequence.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileBattery(uint32_t* header);
LoggerAddr CompileCalibrate(uint32_t* header);
LoggerAddr CompilePanelTemp(uint32_t* header);
