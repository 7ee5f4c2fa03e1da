// The handlers and parse hooks of measure/charger.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompilePQ900SendOS(uint32_t* header);
LoggerAddr CompilePQ900Status(uint32_t* header);
void BuildPq900StatusTable(int index, uint32_t* header);
