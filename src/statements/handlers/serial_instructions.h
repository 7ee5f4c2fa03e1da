// The handlers and parse hooks of comms/serial_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileDialSequence(uint32_t* header);
LoggerAddr CompileEndDialSequence(uint32_t* header);
LoggerAddr CompileEndModemHangup(uint32_t* header);
LoggerAddr CompileModemHangup(uint32_t* header);
LoggerAddr CompilePortBridge(uint32_t* header);
LoggerAddr CompileSerialBrk(uint32_t* header);
LoggerAddr CompileSerialIn(uint32_t* header);
