// Subroutines and functions.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileCall(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSub(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndSub(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExitSub(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileReturn(uint32_t* header) { return ReportNotSupportedYet(header); }
