// The handlers and parse hooks of comms/satellite_transmitters.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

// ExecutorIndex has kExecutorArgosData but no constant for ArgosDataRepeat, ArgosError, ArgosSetup
// or ArgosTransmit.
LoggerAddr CompileArgosData(uint32_t* header);
LoggerAddr CompileArgosDataRepeat(uint32_t* header);
LoggerAddr CompileArgosError(uint32_t* header);
LoggerAddr CompileArgosSetup(uint32_t* header);
LoggerAddr CompileArgosTransmit(uint32_t* header);
// For GOES, ExecutorIndex lists Status, Setup and Gps but no Data constant. For INSAT, it lists
// Data and Setup, with kExecutorStatusArray between them.
LoggerAddr CompileGOESData(uint32_t* header);
LoggerAddr CompileGOESGPS(uint32_t* header);
LoggerAddr CompileGOESSetup(uint32_t* header);
LoggerAddr CompileGOESStatus(uint32_t* header);
LoggerAddr CompileINSATData(uint32_t* header);
LoggerAddr CompileINSATSetup(uint32_t* header);
LoggerAddr CompileINSATStatus(uint32_t* header);
// For Telmarix, ExecutorIndex has constants only for Data and RandomSetup, not for STSetup or
// Status.
LoggerAddr CompileTelmarixData(uint32_t* header);
LoggerAddr CompileTelmarixRandomSetup(uint32_t* header);
LoggerAddr CompileTelmarixSTSetup(uint32_t* header);
LoggerAddr CompileTelmarixStatus(uint32_t* header);
