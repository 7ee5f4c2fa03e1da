/*
 * Counts out-of-bounds events and warns once per flag, using the given name or the name found for
 * the address; a CompileStateReset registration clears the count.
 */
#include "expr/bounds_warning.h"

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "values/variables.h"

uint32_t gOutOfBoundsCount = 0;

void WarnOutOfBounds(uint8_t* onceFlag, const char* name, LoggerAddr address) {
  if (gRunState == 2) return;
  ++gOutOfBoundsCount;
  // The event is counted even with no flag or a flag already set; only the message is limited.
  if (onceFlag == nullptr || *onceFlag != 0) return;
  if (name == nullptr && address != 0) {
    LoggerAddr descriptor = FindVariableByAddress(address);
    if (descriptor != 0) name = FieldName(HostPtr<const FieldRecord>(descriptor));
  }
  // With no name found the flag stays clear, so a later event that has a name can still warn.
  if (name == nullptr) return;
  *onceFlag = 1;
  ReportWarning("Variable %s out of bounds.", name);
}

namespace {
void ResetOutOfBoundsCount() { gOutOfBoundsCount = 0; }
CompileStateReset gOutOfBoundsReset(&ResetOutOfBoundsCount);
}  // namespace
