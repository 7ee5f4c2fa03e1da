// The handlers and parse hooks of comms/web_pages.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileHttpOut(uint32_t* header);
LoggerAddr CompileWebPageBegin(uint32_t* header);
LoggerAddr CompileWebPageEnd(uint32_t* header);
