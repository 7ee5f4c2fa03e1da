// Charger status.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

LoggerAddr CompilePQ900Status(uint32_t* header) { return ReportNotSupportedYet(header); }
LoggerAddr CompilePQ900SendOS(uint32_t* header) { return ReportNotSupportedYet(header); }
void BuildPq900StatusTable(int, uint32_t* header) { ReportNotSupportedYet(header); }
