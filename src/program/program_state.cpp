// The program-structure state that the core, the tables and the expressions read or set.
#include "base/diagnostics.h"
#include "base/compile_state.h"
#include "program/program_services.h"

// gInSub and gCurrentScan are references, not words of their own, so writing either one changes
// gInSubBody or gCurrentMainScan.
int32_t gSequentialMode = 0;
int32_t gPipeLineAnalysisOff = 0;
uint8_t gInSubBody = 0;
uint8_t& gInSub = gInSubBody;
LoggerAddr gCurrentSubRecord = 0;
LoggerAddr gBeginProgRecord = 0;
uint8_t gSequenceTotal = 0;
LoggerAddr gCurrentMainScan = 0;
LoggerAddr gCurrentSlowScan = 0;
LoggerAddr& gCurrentScan = gCurrentMainScan;
LoggerAddr gOpenIfSelect = 0;
LoggerAddr gOpenDo = 0;
LoggerAddr gOpenFor = 0;
int32_t gOpenConditionalCount = 0;
LoggerAddr gSequenceFirstRecord[6] = {};
uint32_t gResultWordMax = 0;
uint32_t gShortResultWordMax = 0;
uint32_t gSerialResultWordMax[6] = {};

namespace {
// Puts every word defined above back to its start value and is handed to the CompileStateReset
// object gProgramReset. The two references need no step of their own, because they follow the
// words they alias.
void ResetProgramState() {
  gSequentialMode = gPipeLineAnalysisOff = 0;
  gInSubBody = 0;
  gCurrentSubRecord = 0;
  gBeginProgRecord = 0;
  gSequenceTotal = 0;
  gCurrentMainScan = gCurrentSlowScan = 0;
  gOpenIfSelect = gOpenDo = gOpenFor = 0;
  gOpenConditionalCount = 0;
  for (LoggerAddr& r : gSequenceFirstRecord) r = 0;
  gResultWordMax = gShortResultWordMax = 0;
  for (uint32_t& m : gSerialResultWordMax) m = 0;
}
CompileStateReset gProgramReset(&ResetProgramState);
}  // namespace
