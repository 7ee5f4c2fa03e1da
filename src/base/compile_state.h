// Compile state that every floor touches: the registration of the resets that put each file's compile
// state back to the start of a run.
//
// Test and fuzz support: every subsystem registers a function that puts its compile state back to the
// start of a run; ResetCompileState runs them all, clears the diagnostics and starts the heap afresh, so
// that one process can run many compiles. The line counter (gCurrentLine) and the statement being
// compiled (gCurrentInstruction) live with the diagnostics that print them.
#pragma once

using StateReset = void (*)();
struct CompileStateReset {
  explicit CompileStateReset(StateReset reset);
};
void ResetCompileState();
