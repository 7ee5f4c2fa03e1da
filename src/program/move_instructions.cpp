// Move, MoveBytes and Erase.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompileMove(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileMoveBytes(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompileErase(uint32_t* header) { return ReportNotSupportedYet(header); }
