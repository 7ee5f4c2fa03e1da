// The handlers and parse hooks of comms/serial_record_capture.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileSerialInRecord(uint32_t* header);
LoggerAddr CompileSerialOutBlock(uint32_t* header);
