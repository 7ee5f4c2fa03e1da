// Spatial and running statistics.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

// The statement's header is passed on unread, and whatever ReportNotSupportedYet returns becomes
// this handler's result, so what compiling one of these statements leaves behind is decided there
// alone; the handler builds nothing of its own.
LoggerAddr CompileRMSSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileStdDevSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMaxSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMinSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileAvgSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCovSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
// The Run handlers take the same path, and each line stands on its own, so one handler can change
// without touching the others.
LoggerAddr CompileAvgRun(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTotalRun(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMaxRun(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMinRun(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSortSpa(uint32_t* header) { return ReportNotSupportedYet(header); }
