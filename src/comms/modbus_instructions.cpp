// Modbus.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileModBusMaster(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileModBusSlave(uint32_t* header) { return ReportNotSupportedYet(header); }
