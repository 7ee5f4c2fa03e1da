// The handlers and parse hooks of tables/card_files.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileTableFile(uint32_t* header);
