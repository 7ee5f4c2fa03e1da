// The handlers and parse hooks of program/log_ring_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileMessagesEnable(uint32_t* header);
