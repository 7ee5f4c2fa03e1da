// Wireless sensor network and field renaming.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileNewFieldNames(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWBX20(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWBX20RSSI(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWBX20Routes(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWBX20Diagnostics(uint32_t* header) { return ReportNotSupportedYet(header); }
