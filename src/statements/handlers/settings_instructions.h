// The handlers and parse hooks of tables/settings_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileFactoryDefaultSettings(uint32_t* header);
