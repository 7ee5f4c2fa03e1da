// The handlers and parse hooks of tables/covariance_median.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileCovariance(uint32_t* header);
LoggerAddr CompileMedian(uint32_t* header);
