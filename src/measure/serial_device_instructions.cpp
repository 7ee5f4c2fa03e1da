// Synchronous serial-device bus: bus control, output and input devices, sensors, CAN, reflectometers and
// serial record capture.
// Not built yet: each handler reports that its instruction is not supported.

#include "statements/instruction_handlers.h"
#include "statements/not_supported.h"

LoggerAddr CompileGXA900(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGXA900Config(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVelox2(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVelox2Configure(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSONX7(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSONX7B(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGXA(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGX520(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGX520Configure(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGX640(uint32_t* header) { return ReportNotSupportedYet(header); }
