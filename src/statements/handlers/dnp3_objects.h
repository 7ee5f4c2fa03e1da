// The handlers and parse hooks of comms/dnp3_objects.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDNPVariable(uint32_t* header);
