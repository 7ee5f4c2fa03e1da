/*
 * Collects compile messages into one buffer with their counts, keeps the logger's 80-byte status
 * line, and records the memory log of allocations. ReportError and ReportWarning pass their
 * arguments to ReportMessage, which builds a line prefix from gCurrentLine and gIncludeName,
 * formats the text into a work area with a closing CR LF, and appends prefix and text to
 * gMessageBuffer when both fit. The counts and the buffer are cleared by ResetDiagnostics; the
 * status line and the memory-log state are cleared by a registered compile-state reset.
 */
#include "base/diagnostics.h"
#include "base/compile_state.h"

#include <cstring>

#include "base/format.h"
#include "base/memory.h"
#include "base/host_platform.h"

uint32_t gErrorCount = 0;
uint32_t gWarningCount = 0;
char gMessageBuffer[kMessageBufferSize];
uint8_t gMessagesFull = 0;
int32_t gCurrentLine = 0;
int32_t gCurrentInstruction = 0;
const char* (*gInstructionName)(int32_t index) = nullptr;
const char* gIncludeName = nullptr;

namespace {
char gMessageWork[kMessageWorkSize];
char gLinePrefix[kLinePrefixSize];
constexpr int kMaxWarnings = 1000;
constexpr int32_t kCardIndicator = 1;
}  // namespace

int ReportMessage(int kind, const char* format, va_list args) {
  int prefixLen = 0;
  gLinePrefix[0] = 0;
  if (gCurrentLine != 0) {
    // The include name is the whole relative path as written; the prefix area holds the longest one.
    if (gIncludeName != nullptr)
      prefixLen = FormatBounded(gLinePrefix, kLinePrefixSize, "<%s> line %d: ", gIncludeName, gCurrentLine);
    else
      prefixLen = FormatBounded(gLinePrefix, kLinePrefixSize, "line %d: ", gCurrentLine);
  }
  // While nothing has been counted the buffer is written from its start, so text left from before
  // a ResetDiagnostics is overwritten; otherwise the message is appended after the current text.
  int pos = (gErrorCount == 0 && gWarningCount == 0) ? 0 : static_cast<int>(std::strlen(gMessageBuffer));

  int len = 0;
  if (kind == 1) {
    ++gErrorCount;
  } else {
    // Once more than 1000 warnings have been counted, warnings raised on a statement are dropped
    // without being counted; the return is still the error count.
    if (gCurrentLine != 0 && gWarningCount > kMaxWarnings) return static_cast<int>(gErrorCount);
    ++gWarningCount;
    // Copies the nine characters without a terminator; len then places the message text right
    // after them.
    std::memcpy(gMessageWork, "Warning: ", 9);
    len = 9;
  }
  // Room for the text, "\r\n" and the terminating zero within the work area.
  len += FormatBoundedV(gMessageWork + len, kMessageWorkSize - 2 - len, format, args);
  gMessageWork[len++] = '\r';
  gMessageWork[len++] = '\n';
  gMessageWork[len] = 0;

  // The line is stored only when it fits with its terminating zero.
  if (pos + prefixLen + len + 1 <= kMessageBufferSize) {
    std::memcpy(gMessageBuffer + pos, gLinePrefix, static_cast<size_t>(prefixLen));
    std::memcpy(gMessageBuffer + pos + prefixLen, gMessageWork, static_cast<size_t>(len) + 1);
  } else if (gErrorCount != 0) {
    gMessagesFull = 1;
  }
  return static_cast<int>(gErrorCount);
}

int ReportError(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ReportMessage(1, format, ap);
  va_end(ap);
  return r;
}

int ReportWarning(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = ReportMessage(0, format, ap);
  va_end(ap);
  return r;
}

void ResetDiagnostics() {
  gErrorCount = 0;
  gWarningCount = 0;
  gMessageBuffer[0] = 0;
  gMessagesFull = 0;
}

// ---- the logger's status line ----
namespace {
constexpr int kStatusLineSize = 80;
char gStatusLine[kStatusLineSize];
bool gStatusReplaceNext = false;
bool gStatusMessageFlag = false;
}  // namespace

void SetStatusMessage(int mode, const char* format, ...) {
  // Mode 0 replaces the whole line with the card status and clears the message flag.
  if (mode == 0) {
    if (HwCardPresent() != 0) {
      // Nine bytes include the terminating zero, as do the 17 below.
      std::memcpy(gStatusLine, "Card OK.", 9);
      HwSetIndicator(kCardIndicator, 1);
    } else {
      std::memcpy(gStatusLine, "No Card Present.", 17);
    }
    gStatusMessageFlag = false;
    return;
  }
  // Modes 2 and 3 always start the line over, and mode 1 does when the line holds a card "OK."
  // status; mode 3 also makes the next call start over.
  bool startOver = mode == 2 || mode == 3 || gStatusReplaceNext ||
                   (mode == 1 && std::strstr(gStatusLine, "OK.") != nullptr);
  if (startOver) {
    gStatusLine[0] = 0;
    gStatusReplaceNext = mode == 3;
  }
  char text[kMessageWorkSize];
  va_list ap;
  va_start(ap, format);
  int n = FormatBoundedV(text, kMessageWorkSize - 2, format, ap);
  va_end(ap);
  text[n++] = '\r';
  text[n++] = '\n';
  text[n] = 0;
  int used = static_cast<int>(std::strlen(gStatusLine));
  // A message that would not fit in the 80 bytes with what is already there is dropped whole, and
  // the line keeps its old text.
  if (used + n < kStatusLineSize) std::memcpy(gStatusLine + used, text, static_cast<size_t>(n) + 1);
  if (mode == 1) gStatusMessageFlag = true;
}

const char* StatusLineText() { return gStatusLine; }
bool StatusMessageFlag() { return gStatusMessageFlag; }
void ClearStatusMessageFlag() { gStatusMessageFlag = false; }

// ---- memory log (-m) ----
namespace {
bool gMemLogOn = false;
int64_t gMemLogTotal = 0;
}  // namespace

void EnableMemoryLog() {
  // A second call keeps the log already collected.
  if (gMemLogOn) return;
  AppendMemTrace("");  // the first 1024-byte step of the text, zeroed
  gMemLogOn = true;
}
bool MemoryLogEnabled() { return gMemLogOn; }
const char* MemoryLogText() { return MemTraceText(); }
int64_t MemoryLogTotal() { return gMemLogTotal; }

void MemoryLogAllocation(int32_t size) {
  if (!gMemLogOn) return;
  char line[kMessageWorkSize];
  // Until a lookup is installed, or for an index it does not know, the line carries only the size.
  const char* name = gInstructionName != nullptr ? gInstructionName(gCurrentInstruction) : nullptr;
  if (name != nullptr)
    FormatBounded(line, sizeof line, "line %d: %s = %d\r\n", gCurrentLine, name, size);
  else
    FormatBounded(line, sizeof line, "line %d: %d\r\n", gCurrentLine, size);
  // The total adds every allocation logged, whatever the trace text keeps.
  gMemLogTotal += size;
  AppendMemTrace(line);
}

namespace {
void ResetStatusAndMemoryLog() {
  gStatusLine[0] = 0;
  gStatusReplaceNext = gStatusMessageFlag = false;
  gMemLogOn = false;
  gMemLogTotal = 0;
}
// Registered at static initialisation, so each ResetCompileState clears the status line, its flags
// and the memory log.
CompileStateReset gDiagnosticsReset(&ResetStatusAndMemoryLog);
}  // namespace
