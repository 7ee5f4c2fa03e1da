// The operation families whose run-time side is not built yet: IIF, FINDSPA and user Function calls, table
// fields and voice phrases. Until each lands, an evaluation that reaches one stops with no
// result, and while compiling it reports "Function %s is not supported yet." so that a constant that
// needs one fails loudly instead of taking a made-up value.
#include "core/not_supported.h"
#include "expr/builtin_run_tables.h"
#include "expr/eval_machine.h"

namespace {

void NotBuilt(EvalState& s, const char* what) {
  if (gRunState == kRunStateCompiling) ReportNotSupportedYet(what);
  End(s, 0);
}

}  // namespace

void RunCallOp(EvalState& s) {
  switch (s.op & ~kOpByte) {
    case kOpIif:
    case kOpIif | kOpText:
      return NotBuilt(s, "IIF");
    case kOpFindSpa:
    case kOpFindSpa + 1:
    case kOpFindSpa + 2:
      return NotBuilt(s, "FINDSPA");
    case kOpFileCall:
    case kOpCall:
    case kOpCall | kOpLong:
    case kOpCall | kOpDouble:
    case kOpCallIntegerAsFloat:
    case kOpCallFloatAsDouble:
    case kOpCallIntegerAsDouble:
      return RunBuiltinCallOp(s);
    default:
      return NotBuilt(s, "user Function");
  }
}

void RunFunctionResultStore(EvalState& s, uint32_t*) { NotBuilt(s, "user Function"); }

void RunFieldOp(EvalState& s) { NotBuilt(s, "Table.Field"); }

void RunVoicePhraseOp(EvalState& s) { NotBuilt(s, "voice phrase"); }
