// The handlers and parse hooks of program/scan_triggers.cpp, named by the instruction table.
#pragma once

#include <cstdint>

#include "base/memory.h"

LoggerAddr CompileEndProcHiPri(uint32_t* header);
LoggerAddr CompileMuxSelect(uint32_t* header);
LoggerAddr CompileProcHiPri(uint32_t* header);
LoggerAddr CompileTriggerSequence(uint32_t* header);
LoggerAddr CompileWaitDigTrig(uint32_t* header);
LoggerAddr CompileWaitTriggerSequence(uint32_t* header);
