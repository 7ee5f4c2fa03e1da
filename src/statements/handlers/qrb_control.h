// The handlers and parse hooks of measure/qrb_control.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileQRBSpeed(uint32_t* header);
LoggerAddr CompileQRBTrigger(uint32_t* header);
