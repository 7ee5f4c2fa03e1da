// Other instructions of the logger itself.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileFactCal(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRTCData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMinionsTest(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileLEDOff(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileQRBBeginPort(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileAbortScan(uint32_t* header) { return ReportNotSupportedYet(header); }
void CheckQrbBeginPort(int, uint32_t* header) { ReportNotSupportedYet(header); }
