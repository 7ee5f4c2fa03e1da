// The state an expression test starts from: no variables, no open Select, constants loaded, variable
// memory available, no repetitions, fatal errors thrown instead of ending the process.
#pragma once

#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "expr/expr_compiler.h"
#include "values/variables.h"

inline void ResetExpressionTestState() {
  SetEndProcessThrows(true);
  ResetDiagnostics();
  ResetVariables();
  gCurrentSub = nullptr;
  InitConstTable();
  ResetSelectTypes();
  gVariableMemoryPending = false;
  gRepsCompile = 0;
  gMultiElementAllowed = false;
}
