// The handlers and parse hooks of measure/qrb_devices.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileQRBDQ6(uint32_t* header);
LoggerAddr CompileQRBDQ6R(uint32_t* header);
LoggerAddr CompileQRBGP24(uint32_t* header);
LoggerAddr CompileQRBGeneric(uint32_t* header);
LoggerAddr CompileQRBHB22VT(uint32_t* header);
LoggerAddr CompileQRBHB5N(uint32_t* header);
LoggerAddr CompileQRBKC5B(uint32_t* header);
LoggerAddr CompileQRBPLX7(uint32_t* header);
LoggerAddr CompileQRBY62(uint32_t* header);
