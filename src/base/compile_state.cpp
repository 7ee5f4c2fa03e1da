#include "base/compile_state.h"

#include <vector>

#include "base/diagnostics.h"
#include "base/memory.h"

namespace {
// Built on first use, so that registrations from the static initialisers of any file find it ready;
// there is no limit to how many files register.
std::vector<StateReset>& StateResets() {
  static std::vector<StateReset> resets;
  return resets;
}
}  // namespace

CompileStateReset::CompileStateReset(StateReset reset) { StateResets().push_back(reset); }

void ResetCompileState() {
  for (StateReset reset : StateResets()) reset();
  ResetDiagnostics();
  gMessageBuffer[0] = 0;
  gCurrentLine = 0;
  gCurrentInstruction = 0;
  gIncludeName = nullptr;
  gMemoryReserve = nullptr;
  MemResetHeapForTests();
}
