// SDI-12.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileSDI12SensorSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSDI12SensorResponse(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSDI12Recorder(uint32_t* header) { return ReportNotSupportedYet(header); }
