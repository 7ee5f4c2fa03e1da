// The peripheral-bus module instructions whose families are not built yet: each handler reports that
// its instruction is not supported.

#include "statements/instruction_handlers.h"
#include "statements/not_supported.h"

LoggerAddr CompileXMD_VX520RainFlow(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_VX520Dynamic(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_VX520Config(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_BridgeFilt(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_CalRead(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_FactCal(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileXMD_FFTFilt(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRainFlowSample(uint32_t* header) { return ReportNotSupportedYet(header); }
