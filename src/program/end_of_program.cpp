// The end-of-program statement: the checks that need the whole program and the fold of the statement
// records into the compiled-code signature.
#include "program/end_of_program.h"

#include "core/checksums.h"
#include "core/compile_driver.h"
#include "core/diagnostics.h"
#include "core/executors.h"
#include "core/statement_record.h"
#include "expr/expr_services.h"
#include "program/program_services.h"

uint32_t gCodeSignature = 0;

namespace {
// The record: executor, next, line, then the sequence number.
struct EndOfProgramRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(EndOfProgramRecord) == 16);
}  // namespace

LoggerAddr CompileEndOfProgram(uint32_t*) {
  auto* record = static_cast<EndOfProgramRecord*>(MemAlloc(sizeof(EndOfProgramRecord)));
  record->executor = kExecutorEndOfProgram;
  record->sequence = gSequenceNumber;

  // Structures left open; each reported on its own, and only when the program had no error before.
  if (gErrorCount == 0) {
    bool scanOpen = gOpenScanCount != 0;
    bool noBeginProg = gBeginProgRecord == 0;
    bool forOpen = gOpenFor != 0;
    bool doOpen = gOpenDo != 0;
    bool ifOpen = gOpenIfSelect != 0;
    bool inSub = gInSubBody != 0;
    if (scanOpen) ReportError("Scan without NextScan.");
    if (noBeginProg) ReportError("No BeginProg in Program.");
    if (forOpen) ReportError("FOR without NEXT.");
    if (doOpen) ReportError("DO without LOOP.");
    if (ifOpen) ReportError("IF or SELECT without EndIf or EndSelect.");
    if (inSub) ReportError("Sub ... EndSub not matched.");
  }

  // The statement records, padding included, are part of the compiled code.
  if (gStatementBuffer != nullptr && gStatementCursor > 0) {
    const auto* first = reinterpret_cast<const uint8_t*>(gStatementBuffer);
    gCodeSignature =
        CalcSignature(static_cast<uint16_t>(gCodeSignature), first, first + gStatementCursor) & 0xFFFFu;
  }
  return AddrOf(record);
}

namespace {
void ResetCodeSignature() { gCodeSignature = 0; }
CompileStateReset gCodeSignatureReset(&ResetCodeSignature);
}  // namespace
