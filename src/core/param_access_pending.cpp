// Parameter access until its own code lands: the words that need no compiled code are answered as the
// full access answers them; any other word fails loudly instead of compiling silently.
#include "core/diagnostics.h"
#include "core/param_access.h"
#include "core/statement_record.h"

LoggerAddr GetParam(LoggerAddr* code, uint32_t word) {
  *code = 0;
  if (word == 0 || word == kOmittedParam) return 0;
  ReportError("Parameter access is not supported yet.");
  return 0;
}
