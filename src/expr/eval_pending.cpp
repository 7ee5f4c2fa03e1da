// The operation family whose run-time side is not built yet: voice phrases. Until it lands, an evaluation
// that reaches one stops with no result, and while compiling it reports "Function %s is not supported
// yet." so that a constant that needs one fails loudly instead of taking a made-up value.
#include "core/not_supported.h"
#include "expr/eval_machine.h"

namespace {

void NotBuilt(EvalState& s, const char* what) {
  if (gRunState == kRunStateCompiling) ReportNotSupportedYet(what);
  End(s, 0);
}

}  // namespace

void RunVoicePhraseOp(EvalState& s) { NotBuilt(s, "voice phrase"); }
