// Device-settings instructions.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileFactoryDefaultSettings(uint32_t* header) { return ReportNotSupportedYet(header); }
