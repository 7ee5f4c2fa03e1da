// Web pages and HTTP output.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileHttpOut(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWebPageBegin(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWebPageEnd(uint32_t* header) { return ReportNotSupportedYet(header); }
