// Serial ports and modems.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileSerialIn(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDialSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndDialSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSerialBrk(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileModemHangup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndModemHangup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePortBridge(uint32_t* header) { return ReportNotSupportedYet(header); }
