// The program-structure state that the core, the tables and the expressions read or set, and the list
// of calls of Subs that were not declared when the Call was compiled.
#include <cstring>

#include "core/diagnostics.h"
#include "core/compile_driver.h"
#include "program/program_services.h"

int32_t gSequentialMode = 0;
int32_t gPipeLineAnalysisOff = 0;
ScanInterval gScanInterval = {};
int32_t gOpenScanCount = 0;
uint8_t gInSubBody = 0;
uint8_t& gInSub = gInSubBody;
LoggerAddr gCurrentSubRecord = 0;
LoggerAddr gBeginProgRecord = 0;
uint8_t gSequenceNumber = 0;
uint8_t& gCurrentSequence = gSequenceNumber;
uint8_t gSequenceTotal = 0;
LoggerAddr gCurrentMainScan = 0;
LoggerAddr gCurrentSlowScan = 0;
LoggerAddr& gCurrentScan = gCurrentMainScan;
ScanClock gScanClocks[6] = {};
Pass1ScanCounts gPass1ScanCounts = {};
LoggerAddr gOpenIfSelect = 0;
LoggerAddr gOpenDo = 0;
LoggerAddr gOpenFor = 0;
int32_t gOpenConditionalCount = 0;
uint8_t gAngleDegrees = 0;
int32_t gRepetitionNumber[6] = {};
LoggerAddr gSequenceFirstRecord[6] = {};
uint32_t gResultWordMax = 0;
uint32_t gShortResultWordMax = 0;
uint32_t gSerialResultWordMax[6] = {};
LoggerAddr gPendingCalls = 0;

namespace {
LoggerAddr* gPendingCallsTail = &gPendingCalls;  // the link word that the next call goes into
}  // namespace

void AddPendingCall(const char* name) {
  int32_t n = static_cast<int32_t>(std::strlen(name));
  auto* call = static_cast<PendingCall*>(MemAlloc(sizeof(PendingCall)));
  char* text = static_cast<char*>(MemAlloc(n + 1));
  std::memcpy(text, name, static_cast<size_t>(n) + 1);
  call->name = AddrOf(text);
  // Appended at the end, so the report follows the order of the calls.
  *gPendingCallsTail = AddrOf(call);
  gPendingCallsTail = &call->next;
}

void ReportUnresolvedCalls() {
  for (LoggerAddr c = gPendingCalls; c != 0; c = HostPtr<PendingCall>(c)->next)
    ReportError("%s is not declared as a Subroutine.", HostPtr<const char>(HostPtr<PendingCall>(c)->name));
}

namespace {
void ResetProgramState() {
  gSequentialMode = gPipeLineAnalysisOff = 0;
  gScanInterval = {};
  gOpenScanCount = 0;
  gInSubBody = 0;
  gCurrentSubRecord = 0;
  gBeginProgRecord = 0;
  gSequenceNumber = gSequenceTotal = 0;
  gCurrentMainScan = gCurrentSlowScan = 0;
  for (ScanClock& c : gScanClocks) c = {};
  gPass1ScanCounts = {};
  gOpenIfSelect = gOpenDo = gOpenFor = 0;
  gOpenConditionalCount = 0;
  gAngleDegrees = 0;
  for (int32_t& r : gRepetitionNumber) r = 0;
  for (LoggerAddr& r : gSequenceFirstRecord) r = 0;
  gResultWordMax = gShortResultWordMax = 0;
  for (uint32_t& m : gSerialResultWordMax) m = 0;
  gPendingCalls = 0;
  gPendingCallsTail = &gPendingCalls;
}
CompileStateReset gProgramReset(&ResetProgramState);
}  // namespace
