// The handlers and parse hooks of program/setting_assign.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSetSetting(uint32_t* header);
LoggerAddr CompileSetStatus(uint32_t* header);
