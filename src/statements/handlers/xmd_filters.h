// The handlers and parse hooks of measure/xmd_filters.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileXMD_BridgeFilt(uint32_t* header);
LoggerAddr CompileXMD_CalRead(uint32_t* header);
LoggerAddr CompileXMD_FFTFilt(uint32_t* header);
