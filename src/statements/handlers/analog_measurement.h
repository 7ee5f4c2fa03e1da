// The handlers and parse hooks of measure/analog_measurement.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileBrFull(uint32_t* header);
LoggerAddr CompileBrHalf(uint32_t* header);
LoggerAddr CompileBrHalf3W(uint32_t* header);
LoggerAddr CompileBrHalf4W(uint32_t* header);
LoggerAddr CompileTCDiff(uint32_t* header);
LoggerAddr CompileTCSe(uint32_t* header);
LoggerAddr CompileVoltDiff(uint32_t* header);
LoggerAddr CompileVoltSe(uint32_t* header);
