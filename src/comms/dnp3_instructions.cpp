// DNP3.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileDNP(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDNPVariable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDNPUpdate(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDnpMaster(uint32_t* header) { return ReportNotSupportedYet(header); }
