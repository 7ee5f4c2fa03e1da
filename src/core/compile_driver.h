// The compile driver: pass 1, the reset between the passes, pass 2 with the statement-placement rules,
// and the report of calls of Subs that were never declared.
#pragma once

#include <cstdint>

#include "core/memory.h"

// Runs the compile once; returns the BeginProg record, or 0 when pass 1 or the reset ended with errors.
LoggerAddr CompileDriver();
// Prepares pass 2: closes the counts of pass 1, resets the sequence, scan and structure state, makes the
// table state of pass 2 and compiles the built-in background sequence.
void ResetBetweenPasses();

// The start flag of the compile task; it starts set, so the driver never waits for it.
extern uint8_t gStartFlag;
// A 16384-byte block allocated before pass 1 and released before the free memory is measured.
extern void* gMemoryReserve;

// Instruction indexes that the placement rules name.
namespace instr {
inline constexpr int kSlowSequence = 1;
inline constexpr int kScan = 2;
inline constexpr int kSequentialMode = 82;
inline constexpr int kPQ900Status = 123;
inline constexpr int kEnd = 186;
inline constexpr int kDataTable = 191;
inline constexpr int kNextScan = 204;
inline constexpr int kEndTable = 206;
inline constexpr int kSub = 212;
inline constexpr int kEndSub = 213;
inline constexpr int kExitScan = 214;
inline constexpr int kStationName = 220;
inline constexpr int kPreserveVariables = 279;
inline constexpr int kShutdownBegin = 284;
inline constexpr int kShutdownEnd = 285;
inline constexpr int kEndSequence = 288;
inline constexpr int kFunction = 290;
inline constexpr int kEndFunction = 292;
inline constexpr int kDialSequence = 309;
inline constexpr int kEndDialSequence = 310;
inline constexpr int kModemHangup = 319;
inline constexpr int kEndModemHangup = 320;
inline constexpr int kVoiceBeg = 323;
inline constexpr int kEndVoice = 324;
inline constexpr int kWebPageBegin = 354;
inline constexpr int kWebPageEnd = 355;
inline constexpr int kApplyAndRestartSequence = 370;
inline constexpr int kEndApplyAndRestartSequence = 371;
inline constexpr int kMQTTPublishConstTable = 389;
// The keyword words of End that close a routine: SUB/FUNCTION and TABLE.
inline constexpr uint32_t kEndWordSub = 3;
inline constexpr uint32_t kEndWordTable = 5;
}  // namespace instr

// Test and fuzz support: every subsystem registers a function that puts its compile state back to the
// start of a run; ResetCompileState runs them all, clears the diagnostics and starts the heap afresh, so
// that one process can run many compiles.
using StateReset = void (*)();
struct CompileStateReset {
  explicit CompileStateReset(StateReset reset);
};
void ResetCompileState();
