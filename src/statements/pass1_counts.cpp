/*
 * Defines the pass 1 counters and registers a reset that sets them all back to zero through
 * CompileStateReset.
 */
#include "statements/pass1_counts.h"

#include "base/compile_state.h"

Pass1ScanCounts gPass1ScanCounts = {};
int32_t gCalibrateStatementCount = 0;
uint8_t gAllowSpecialComms = 0;

namespace {
void ResetPass1Counts() {
  gPass1ScanCounts = {};
  gCalibrateStatementCount = 0;
  gAllowSpecialComms = 0;
}
CompileStateReset gPass1CountsReset(&ResetPass1Counts);
}  // namespace
