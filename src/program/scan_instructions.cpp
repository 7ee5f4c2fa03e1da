// SubScans, scan triggers, priority blocks and multiplexer selection.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileSubScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWaitDigTrig(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMuxSelect(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileProcHiPri(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileEndProcHiPri(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileNextSubScan(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileWaitTriggerSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileTriggerSequence(uint32_t* header) { return ReportNotSupportedYet(header); }
