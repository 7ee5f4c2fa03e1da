// What the compiler core, the data tables and the expressions use of the program-structure subsystem
// (sequences, scans, control structures, subroutines, general instructions, task code, pipeline-mode
// analysis). The state words are defined in program_state.cpp; the functions are filled by the
// program-structure code as its families land.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "expr/sequence_state.h"
#include "statements/pass1_counts.h"

// ---- compile handlers and hooks ----

// Handler of the end-of-program statement (instruction index 0; the unnamed index 392 has it too).
LoggerAddr CompileEndOfProgram(uint32_t* header);
// Reports "%s is not declared as a Subroutine." for every Call still pending; the driver calls it after
// pass 2 with gCurrentLine 0.
void ReportUnresolvedCalls();
// Sets the write index of the measurement task memory back to 0 (start of pass 1).
void ResetTaskMemory();
// Parse hook of the measurement and structure instructions: may force sequential mode.
void PipeLineAnalysis(int index, uint32_t* header);
// Handler of SlowSequence: advances gSequenceNumber and opens a new slow sequence.
LoggerAddr CompileSlowSequence(uint32_t* header);
// Resolves a Settings or Status field named by SetSetting or a setting assignment.
LoggerAddr CompileStatusSettingAssign(uint32_t* header);
// Parameter kinds 19 and 20 and Calibrate in pass 1: program/scan_timing.h.
// Angle conversions of the built-in library while AngleDegrees is in force.
float ToDegreesIfEnabled(float radians);
float FromDegreesIfEnabled(float degrees);

// ---- run time (the compiler never runs these) ----

// A user Function called by the evaluator: stores the arguments from the value stack into the parameter
// variables (the arguments end just before `argumentsEnd`; nothing below `stackFloor` is read), runs the
// body and returns the address of the result. The stack itself is left as it is. While compiling it runs
// nothing and answers the static zero result word.
LoggerAddr RunUserFunction(uint32_t* argumentsEnd, const uint32_t* stackFloor, LoggerAddr subRecord);
// Runs the record chain of slow-sequence slot `slot` from gSequenceFirstRecord[slot + 1].
void RunRecordList(int slot);
// Where the host runs tasks (a test bench, through HostHooks::startTask), starts every slow sequence's
// record list as a task of its own when the run starts, as the logger runs them beside the main
// sequence; elsewhere nothing.
void StartSlowSequenceTasks();

// ---- state ----

// 0 pipeline mode (start value), -1 sequential mode.
extern int32_t gSequentialMode;
// -1 after PipeLineMode: PipeLineAnalysis then never forces sequential mode.
extern int32_t gPipeLineAnalysisOff;

extern uint8_t gInSubBody;      // set while the body of a Sub or Function is compiled
extern uint8_t& gInSub;         // the same flag under the program-structure name
// The SubRecord whose body is being compiled (set by the Sub and Function handlers; 0 outside).
extern LoggerAddr gCurrentSubRecord;
extern LoggerAddr gBeginProgRecord;  // the BeginProg record; 0 until then and between the passes

extern uint8_t gSequenceTotal;  // sequences, the background one counted

// gSequenceIds (the running sequence and the slot identifiers) is in base/clock.h.

// The current main scan record and slow-sequence scan record (0 when none). Word 3 of a scan record is
// its count; 0 means the scan runs forever.
extern LoggerAddr gCurrentMainScan;
extern LoggerAddr gCurrentSlowScan;
extern LoggerAddr& gCurrentScan;  // gCurrentMainScan under the program-structure name
constexpr int kScanCountWord = 3;

// ScanClock and gScanClocks (the clocks of the running scans) are in base/clock.h; the scan interval,
// the open scan count, the current sequence, the angle mode and the repetition numbers, which the
// expressions read, in expr/sequence_state.h; the pass-1 scan counts in statements/pass1_counts.h.

// Open structures, innermost first (0 when none), and the count of open conditional structures.
extern LoggerAddr gOpenIfSelect;
extern LoggerAddr gOpenDo;
extern LoggerAddr gOpenFor;
extern int32_t gOpenConditionalCount;

// The largest result-word counts of measurements outside any scan: 4-byte and 2-byte results (kept by the
// result-word counting), and 2-byte serial-device results per sequence (0 main, then gCurrentSequence of
// each slow sequence). The result buffers are sized from them at the end of the program.
extern uint32_t gResultWordMax;
extern uint32_t gShortResultWordMax;
extern uint32_t gSerialResultWordMax[6];

// Puts the sequence and scan compile state back to the start of a sequence list: the result-word
// counters, the structure depth, the scans of the current sequence and the record arrays of the main
// sequence and of the user slow sequences (slot 0, the background sequence, is kept). Run by the compile
// driver before and after the background sequence is compiled.
void ResetScanCompileState();

// The first compiled record of each slow sequence (slot 0, the main sequence, is not set).
extern LoggerAddr gSequenceFirstRecord[6];
