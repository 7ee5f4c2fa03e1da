// The handlers and parse hooks of comms/peer_exchange.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileBroadCast(uint32_t* header);
LoggerAddr CompileClockReport(uint32_t* header);
LoggerAddr CompileGetFile(uint32_t* header);
LoggerAddr CompileGetVariables(uint32_t* header);
LoggerAddr CompileSendData(uint32_t* header);
LoggerAddr CompileSendFile(uint32_t* header);
LoggerAddr CompileSendGetVariables(uint32_t* header);
LoggerAddr CompileSendTableDef(uint32_t* header);
LoggerAddr CompileSendVariables(uint32_t* header);
LoggerAddr CompileVWR40(uint32_t* header);
