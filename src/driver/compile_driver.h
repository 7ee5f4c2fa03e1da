// The compile driver: pass 1, the reset between the passes, pass 2 with the statement-placement rules,
// and the report of calls of Subs that were never declared.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "statements/instruction_index.h"

// Runs the compile once; returns the BeginProg record, or 0 when pass 1 or the reset ended with errors.
LoggerAddr CompileDriver();
// Prepares pass 2: closes the counts of pass 1, resets the sequence, scan and structure state, makes the
// table state of pass 2 and compiles the built-in background sequence.
void ResetBetweenPasses();

// The start flag of the compile task; it starts set, so the driver never waits for it.
extern uint8_t gStartFlag;
namespace instr {
// The keyword words of End that close a routine: SUB/FUNCTION and TABLE.
inline constexpr uint32_t kEndWordSub = 3;
inline constexpr uint32_t kEndWordTable = 5;
// The keyword word of Exit that leaves the scan (Exit Scan).
inline constexpr uint32_t kExitWordScan = 6;
}  // namespace instr
