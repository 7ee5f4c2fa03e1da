// The handlers and parse hooks of tables/fft.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileFFT(uint32_t* header);
