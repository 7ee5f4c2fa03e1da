// General instructions: timing, files, status and settings, timed control, text splitting and the rest.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileDelay(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRead(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRestore(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRealTime(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCardFlush(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileClockSet(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileHUD9(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileStationName(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRunProgram(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileCalFile(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRandomize(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBeginBurstTrigger(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndBurstTrigger(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBreak(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSetStatus(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSetSetting(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSplitStr(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileInstructionTimes(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePreserveVariables(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTimedControl(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileShutdownBegin(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileShutdownEnd(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSemaphoreGet(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSemaphoreRelease(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNewFile(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileIPRoute(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDebug(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileDebugBreak(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTCPActiveConnections(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileRestart(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMatrix(uint32_t* header) { return ReportNotSupportedYet(header); }
