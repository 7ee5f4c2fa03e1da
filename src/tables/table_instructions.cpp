// Data-table declarations, table references and the card and table-file outputs.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileDataTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTableFile(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCardOut(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileFillStop(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDataTime(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileOpenInterval(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDataInterval(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWorstCase(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileFileMark(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCallTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEditTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileResetTable(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileGetRecord(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDataEvent(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTableHide(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileApplyAndRestartSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndApplyAndRestartSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDataTableNames(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMetaData(uint32_t* header) { return ReportNotSupportedYet(header); }
