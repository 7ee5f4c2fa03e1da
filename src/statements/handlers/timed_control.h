// The handlers and parse hooks of program/timed_control.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileTimedControl(uint32_t* header);
