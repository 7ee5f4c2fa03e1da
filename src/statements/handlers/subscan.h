// The handlers and parse hooks of program/subscan.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileNextSubScan(uint32_t* header);
LoggerAddr CompileSubScan(uint32_t* header);
