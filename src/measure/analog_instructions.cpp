// Current, thermistor and thermocouple calculation, period averaging and multiplexers.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileCurrentSe(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWR830(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMX32T(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTCCalc(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTherm41(uint32_t* header) { return ReportNotSupportedYet(header); }
