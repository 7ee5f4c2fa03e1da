// Compile diagnostics: every check reports through ReportError or ReportWarning, which count the
// message and add one line to gMessageBuffer; the entry function prints that buffer at the end.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int kMessageBufferSize = 4096;
constexpr int kMessageWorkSize = 512;
// "<%s> line %d: " for an include name as long as a whole program line (511 characters) and any line
// number: the prefix is never cut.
constexpr int kLinePrefixSize = 512 + 24;

extern uint32_t gErrorCount;
extern uint32_t gWarningCount;
extern char gMessageBuffer[kMessageBufferSize];
extern uint8_t gMessagesFull;

// The statement being read or compiled (0 when none) and its instruction index.
extern int32_t gCurrentLine;
extern int32_t gCurrentInstruction;
// The name of instruction `index` for the memory log, null for an index outside the instruction table.
// The instruction table lies above this floor: the compile driver installs its lookup
// (InstallFamilyServices); until then the log names no instruction.
extern const char* (*gInstructionName)(int32_t index);
// The include file being read, null while the main file is read.
extern const char* gIncludeName;

// Both return the error count after the message.
int ReportError(const char* format, ...);
int ReportWarning(const char* format, ...);
// kind 1 error, 0 warning.
int ReportMessage(int kind, const char* format, va_list args);

// Withdraws everything reported so far (a tentative resolution that failed).
void ResetDiagnostics();

// The logger's status line (80 bytes), mode 0..3.
void SetStatusMessage(int mode, const char* format, ...);
const char* StatusLineText();
bool StatusMessageFlag();
void ClearStatusMessageFlag();

// Hands a line to the logger's time-stamped log ring. The compiler never calls it.
void LogLine(const char* format, ...);

// The memory log of -m.
void EnableMemoryLog();
bool MemoryLogEnabled();
const char* MemoryLogText();
int64_t MemoryLogTotal();
// Called by MemAlloc for every block it hands out.
void MemoryLogAllocation(int32_t size);

// Ends the compile as failed: the failure line, every message, exit code 1. Defined by the entry function.
[[noreturn]] void CompileFailedExit();
