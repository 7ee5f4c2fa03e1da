/*
 * Reports instructions and built-in functions that are not implemented yet, and returns 0 so that
 * a compile handler or function check can return the result directly.
 */
#include "statements/not_supported.h"

#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "values/statement_record.h"

LoggerAddr ReportNotSupportedYet(uint32_t* header) {
  int index = header == nullptr ? 0 : HeaderIndex(*header);
  // A null header or an out-of-range index falls back to entry 0.
  if (index >= kInstructionCount) index = 0;
  const char* name = InstructionTable[index].name;
  // An empty name, as index 0 has, is reported as "EndProg".
  ReportError("%s is not supported yet.", name[0] != '\0' ? name : "EndProg");
  return 0;
}

int ReportNotSupportedYet(const char* functionName) {
  ReportError("Function %s is not supported yet.", functionName == nullptr ? "" : functionName);
  return 0;
}
