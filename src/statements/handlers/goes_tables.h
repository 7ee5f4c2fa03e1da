// The handlers and parse hooks of comms/goes_tables.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileGoesCommand(uint32_t* header);
LoggerAddr CompileGoesField(uint32_t* header);
LoggerAddr CompileGoesTable(uint32_t* header);
