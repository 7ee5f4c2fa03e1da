// Satellite transmitters and GOES tables.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// Every handler here passes its statement header to ReportNotSupportedYet and returns what that
// call returns as the compiled record address. None of them builds a record or reads a parameter
// itself.
LoggerAddr CompileGOESData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGOESStatus(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGOESSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGOESGPS(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileINSATData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileINSATStatus(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileINSATSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
// The Telmarix handlers allocate no transmit buffers and bind no table.
LoggerAddr CompileTelmarixSTSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTelmarixRandomSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTelmarixData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTelmarixStatus(uint32_t* header) { return ReportNotSupportedYet(header); }
// The Argos handlers neither size nor allocate a message; their statements compile to whatever
// ReportNotSupportedYet yields.
LoggerAddr CompileArgosData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileArgosSetup(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileArgosDataRepeat(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileArgosTransmit(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileArgosError(uint32_t* header) { return ReportNotSupportedYet(header); }
// The GOES table, field and command handlers follow the same form and look up no data table.
LoggerAddr CompileGoesTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGoesField(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGoesCommand(uint32_t* header) { return ReportNotSupportedYet(header); }
