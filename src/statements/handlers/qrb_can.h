// The handlers and parse hooks of measure/qrb_can.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileQRBCAN(uint32_t* header);
