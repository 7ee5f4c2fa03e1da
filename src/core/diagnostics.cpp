#include "core/diagnostics.h"

#include <cstring>

#include "core/format.h"
#include "core/memory.h"

uint32_t gErrorCount = 0;
uint32_t gWarningCount = 0;
char gMessageBuffer[kMessageBufferSize];
uint8_t gMessagesFull = 0;
int32_t gCurrentLine = 0;
int32_t gCurrentInstruction = 0;
const char* gIncludeName = nullptr;

namespace {
char gMessageWork[kMessageWorkSize];
char gLinePrefix[kLinePrefixSize];
constexpr int kMaxWarnings = 1000;
}  // namespace

int ReportMessage(int kind, const char* format, va_list args) {
  int prefixLen = 0;
  gLinePrefix[0] = 0;
  if (gCurrentLine != 0) {
    // The include name is the whole relative path as written: the prefix is cut to its 64 bytes.
    if (gIncludeName != nullptr)
      prefixLen = FormatBounded(gLinePrefix, kLinePrefixSize, "<%s> line %d: ", gIncludeName, gCurrentLine);
    else
      prefixLen = FormatBounded(gLinePrefix, kLinePrefixSize, "line %d: ", gCurrentLine);
  }
  int pos = (gErrorCount == 0 && gWarningCount == 0) ? 0 : static_cast<int>(std::strlen(gMessageBuffer));

  int len = 0;
  if (kind == 1) {
    ++gErrorCount;
  } else {
    if (gCurrentLine != 0 && gWarningCount > kMaxWarnings) return static_cast<int>(gErrorCount);
    ++gWarningCount;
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

// ---- memory log (-m) ----
namespace {
bool gMemLogOn = false;
char* gMemLogText = nullptr;
int32_t gMemLogCapacity = 0;
int64_t gMemLogTotal = 0;
}  // namespace

void EnableMemoryLog() {
  if (gMemLogOn) return;
  gMemLogCapacity = 1024;
  gMemLogText = static_cast<char*>(MemAlloc(gMemLogCapacity));
  gMemLogOn = true;
}
bool MemoryLogEnabled() { return gMemLogOn; }
const char* MemoryLogText() { return gMemLogText != nullptr ? gMemLogText : ""; }
int64_t MemoryLogTotal() { return gMemLogTotal; }

void MemoryLogAllocation(int32_t size) {
  if (!gMemLogOn) return;
  char line[160];
  int n = FormatBounded(line, sizeof line, "line %d: %d\r\n", gCurrentLine, size);
  gMemLogTotal += size;
  int32_t used = static_cast<int32_t>(std::strlen(gMemLogText));
  // Grow until the line fits (a single 1024-byte step could be too little for a long line).
  while (used + n + 1 > gMemLogCapacity) {
    char* grown = static_cast<char*>(MemGrow(gMemLogText, gMemLogCapacity + 1024));
    gMemLogText = grown;
    gMemLogCapacity += 1024;
  }
  std::memcpy(gMemLogText + used, line, static_cast<size_t>(n) + 1);
}
