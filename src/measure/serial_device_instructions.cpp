// Synchronous serial-device bus: bus control, output and input devices, sensors, CAN, reflectometers and
// serial record capture.
// Not built yet: each handler reports that its instruction is not supported.

#include "statements/instruction_handlers.h"
#include "statements/not_supported.h"

LoggerAddr CompileQRBTMZ5(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileQRBCAN(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRFL50(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSerialOutBlock(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSerialInRecord(uint32_t* header) { return ReportNotSupportedYet(header); }
