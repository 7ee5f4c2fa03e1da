// Network set-up and routing.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileGPS(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileModemCallback(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNetwork(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNodixClock(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRoutes(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDataGram(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileStaticRoute(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRoutersNeighbors(uint32_t* header) { return ReportNotSupportedYet(header); }
