// The handlers and parse hooks of measure/other_logger.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileAbortScan(uint32_t* header);
LoggerAddr CompileFactCal(uint32_t* header);
LoggerAddr CompileLEDOff(uint32_t* header);
LoggerAddr CompileMinionsTest(uint32_t* header);
LoggerAddr CompileQRBBeginPort(uint32_t* header);
LoggerAddr CompileRTCData(uint32_t* header);
void CheckQrbBeginPort(int index, uint32_t* header);
