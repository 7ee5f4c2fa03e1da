#include "program/task_memory.h"

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "program/program_services.h"

int32_t gTaskIndex = 0;

uint16_t* TaskMemory() {
  static auto* words = static_cast<uint16_t*>(StaticAlloc(kTaskMemoryWords * sizeof(uint16_t)));
  return words;
}

LoggerAddr TaskWordAddr(int32_t index) { return AddrOf(TaskMemory() + index); }

int32_t EmitTaskWord(const char*, uint16_t word) {
  if (gTaskIndex >= kTaskMemoryWords) {
    ReportError("Program too big for task memory");
    return gTaskIndex;
  }
  TaskMemory()[gTaskIndex] = word;
  return gTaskIndex++;
}

int32_t EmitEndScan(int32_t code, int32_t n) {
  uint32_t word = 0xF000u + static_cast<uint32_t>(code);
  if (code == kEndSlowScan) word += (static_cast<uint32_t>(gCurrentSequence) - 1u) & 3u;
  if (code == kEndMeasChan) word += static_cast<uint32_t>(n);
  EmitTaskWord("End Scan", static_cast<uint16_t>(word));
  return 1;
}

void ResetTaskMemory() { gTaskIndex = 0; }

namespace {
void ResetTaskMemoryState() {
  gTaskIndex = 0;
  for (int32_t i = 0; i < kTaskMemoryWords; ++i) TaskMemory()[i] = 0;
}
CompileStateReset gTaskMemoryReset(&ResetTaskMemoryState);
}  // namespace
