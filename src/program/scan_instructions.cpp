// Sequences, scans, subscans, scan triggers and priority blocks.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileSlowSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSubScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileBeginProg(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWaitDigTrig(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileSequentialMode(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMuxSelect(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileProcHiPri(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndProcHiPri(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNextScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNextSubScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileExitScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileContinueScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWaitTriggerSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTriggerSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
