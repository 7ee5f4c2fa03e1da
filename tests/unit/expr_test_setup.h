// The state an expression test starts from: no variables, no open Select, constants loaded, variable
// memory available, no repetitions, fatal errors thrown instead of ending the process.
#pragma once

#include "core/constants.h"
#include "core/diagnostics.h"
#include "core/process_exit.h"
#include "expr/expr_compiler.h"
#include "tables/variables.h"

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
