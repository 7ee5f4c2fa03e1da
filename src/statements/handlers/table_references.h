// The handlers and parse hooks of tables/table_references.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileGetRecord(uint32_t* header);
