// The handlers and parse hooks of program/spatial_statistics.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileAvgSpa(uint32_t* header);
LoggerAddr CompileCovSpa(uint32_t* header);
LoggerAddr CompileMaxSpa(uint32_t* header);
LoggerAddr CompileMinSpa(uint32_t* header);
LoggerAddr CompileRMSSpa(uint32_t* header);
LoggerAddr CompileSortSpa(uint32_t* header);
LoggerAddr CompileStdDevSpa(uint32_t* header);
