// The handlers and parse hooks of comms/record_transfer.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileAcceptDataRecords(uint32_t* header);
LoggerAddr CompileGetDataRecord(uint32_t* header);
