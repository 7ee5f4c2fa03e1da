// The handlers and parse hooks of measure/qrb_sonic_gas.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileGX520(uint32_t* header);
LoggerAddr CompileGX520Configure(uint32_t* header);
LoggerAddr CompileGX640(uint32_t* header);
LoggerAddr CompileGXA(uint32_t* header);
LoggerAddr CompileSONX7(uint32_t* header);
LoggerAddr CompileSONX7B(uint32_t* header);
