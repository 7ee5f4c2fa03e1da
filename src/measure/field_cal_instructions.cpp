// Field calibration.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileFieldCal(uint32_t* header) { return ReportNotSupportedYet(header); }
