// The handlers and parse hooks of program/general_instructions.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

// ExecutorIndex has no burst-trigger constant, so neither this handler nor CompileEndBurstTrigger
// shares its name with an executor.
LoggerAddr CompileBeginBurstTrigger(uint32_t* header);
LoggerAddr CompileBreak(uint32_t* header);
LoggerAddr CompileDebug(uint32_t* header);
LoggerAddr CompileDebugBreak(uint32_t* header);
LoggerAddr CompileEndBurstTrigger(uint32_t* header);
LoggerAddr CompileHUD9(uint32_t* header);
LoggerAddr CompileIPRoute(uint32_t* header);
LoggerAddr CompileInstructionTimes(uint32_t* header);
LoggerAddr CompileMatrix(uint32_t* header);
LoggerAddr CompilePreserveVariables(uint32_t* header);
LoggerAddr CompileRandomize(uint32_t* header);
LoggerAddr CompileRestart(uint32_t* header);
// The two semaphore handlers face a single kExecutorSemaphore in ExecutorIndex. ShutdownBegin and
// ShutdownEnd below each have a constant of their own.
LoggerAddr CompileSemaphoreGet(uint32_t* header);
LoggerAddr CompileSemaphoreRelease(uint32_t* header);
LoggerAddr CompileShutdownBegin(uint32_t* header);
LoggerAddr CompileShutdownEnd(uint32_t* header);
LoggerAddr CompileStationName(uint32_t* header);
// ExecutorIndex names its constant kExecutorTcpConnections, without "Active".
LoggerAddr CompileTCPActiveConnections(uint32_t* header);
