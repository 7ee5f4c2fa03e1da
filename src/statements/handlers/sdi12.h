// The handlers and parse hooks of measure/sdi12.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSDI12Recorder(uint32_t* header);
LoggerAddr CompileSDI12SensorResponse(uint32_t* header);
LoggerAddr CompileSDI12SensorSetup(uint32_t* header);
