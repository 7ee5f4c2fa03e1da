// The handlers and parse hooks of measure/pulse_port.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompilePortGet(uint32_t* header);
LoggerAddr CompilePortsConfig(uint32_t* header);
LoggerAddr CompilePulseCountReset(uint32_t* header);
LoggerAddr CompilePulsePort(uint32_t* header);
LoggerAddr CompilePulsecount(uint32_t* header);
LoggerAddr CompileReadIO(uint32_t* header);
LoggerAddr CompileWriteIO(uint32_t* header);
