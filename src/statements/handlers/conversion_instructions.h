// The handlers and parse hooks of program/conversion_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDewPoint(uint32_t* header);
LoggerAddr CompilePRT(uint32_t* header);
LoggerAddr CompilePeakValley(uint32_t* header);
LoggerAddr CompileRectPolar(uint32_t* header);
LoggerAddr CompileSatVP(uint32_t* header);
LoggerAddr CompileStrainCalc(uint32_t* header);
LoggerAddr CompileVaporPressure(uint32_t* header);
LoggerAddr CompileWetDryBulb(uint32_t* header);
