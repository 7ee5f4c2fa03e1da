// Pipeline-mode analysis: decides between pipeline and sequential mode.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/instruction_handlers.h"
#include "core/not_supported.h"

void PipeLineAnalysis(int, uint32_t* header) { ReportNotSupportedYet(header); }
