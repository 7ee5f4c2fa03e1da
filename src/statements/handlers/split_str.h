// The handlers and parse hooks of program/split_str.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSplitStr(uint32_t* header);
