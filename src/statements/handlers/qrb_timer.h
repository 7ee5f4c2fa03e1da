// The handlers and parse hooks of measure/qrb_timer.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileQRBTMZ5(uint32_t* header);
