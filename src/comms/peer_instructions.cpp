// Peer value exchange and data-record transfer.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// Twelve compile handlers, one per line, that all work the same way. Each hands the statement's
// header words unchanged to ReportNotSupportedYet and returns the logger address it gives back.
// None reads the header or builds a statement record of its own.
LoggerAddr CompileGetVariables(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSendVariables(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGetDataRecord(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileAcceptDataRecords(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSendFile(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGetFile(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileClockReport(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBroadCast(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSendGetVariables(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSendData(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSendTableDef(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileVWR40(uint32_t* header) { return ReportNotSupportedYet(header); }
