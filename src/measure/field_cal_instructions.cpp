// Field calibration.
// Not built yet: each handler reports that its instruction is not supported.

#include "core/diagnostics.h"
#include "core/instruction_handlers.h"
#include "core/not_supported.h"
#include "measure/measure_services.h"

LoggerAddr CompileFieldCal(uint32_t* header) { return ReportNotSupportedYet(header); }

int ReportUnresolvedVariable(const char* parameterName, const char* instructionName, int32_t line,
                             int32_t isPublic) {
  int32_t current = gCurrentLine;
  if (line > 0) gCurrentLine = line;
  int result = ReportError("%s %s must be a declared %svariable that can be resolved during compilation.",
                           instructionName, parameterName, isPublic != 0 ? "public " : "");
  gCurrentLine = current;
  return result;
}
