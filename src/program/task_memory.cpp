/*
 * Keeps all task words in one statically allocated array, with gTaskIndex as the next free slot.
 * EmitTaskWord appends to it, and past the limit it records where its overflow report found the
 * message buffer full, which TaskMemoryGivenUp checks. On each compile-state reset the index and
 * every word go back to zero.
 */
#include "program/task_memory.h"

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "program/program_services.h"

int32_t gTaskIndex = 0;

namespace {
// Where the report of a word past the limit last found no room in the message buffer: the same
// report from the same line never finds room again.
bool gReportRefused = false;
int32_t gRefusedLine = 0;
const char* gRefusedInclude = nullptr;
}  // namespace

uint16_t* TaskMemory() {
  static auto* words = static_cast<uint16_t*>(StaticAlloc(kTaskMemoryWords * sizeof(uint16_t)));
  return words;
}

LoggerAddr TaskWordAddr(int32_t index) { return AddrOf(TaskMemory() + index); }

int32_t EmitTaskWord(const char*, uint16_t word) {
  if (gTaskIndex >= kTaskMemoryWords) {
    // gMessagesFull is cleared so that it shows whether this one report found room, then ORed back
    // so that an earlier full state is kept.
    const uint8_t fullBefore = gMessagesFull;
    gMessagesFull = 0;
    ReportError("Program too big for task memory");
    if (gMessagesFull != 0) {
      gReportRefused = true;
      gRefusedLine = gCurrentLine;
      gRefusedInclude = gIncludeName;
    }
    gMessagesFull |= fullBefore;
    return gTaskIndex;
  }
  TaskMemory()[gTaskIndex] = word;
  return gTaskIndex++;
}

int32_t EmitEndScan(int32_t code, int32_t n) {
  uint32_t word = 0xF000u + static_cast<uint32_t>(code);
  // The slot is the low two bits of gCurrentSequence - 1, so sequences 1 and 5 both add 0 and
  // sequence 2 adds 1.
  if (code == kEndSlowScan) word += (static_cast<uint32_t>(gCurrentSequence) - 1u) & 3u;
  if (code == kEndMeasChan) word += static_cast<uint32_t>(n);
  EmitTaskWord("End Scan", static_cast<uint16_t>(word));
  return 1;
}

bool TaskMemoryGivenUp() {
  return gTaskIndex >= kTaskMemoryWords && gReportRefused && gRefusedLine == gCurrentLine &&
         gRefusedInclude == gIncludeName;
}

void ResetTaskMemory() {
  gTaskIndex = 0;
  // Clearing the flag alone is enough, because TaskMemoryGivenUp needs it set before it looks at
  // the stored line and include.
  gReportRefused = false;
}

namespace {
void ResetTaskMemoryState() {
  ResetTaskMemory();
  for (int32_t i = 0; i < kTaskMemoryWords; ++i) TaskMemory()[i] = 0;
}
CompileStateReset gTaskMemoryReset(&ResetTaskMemoryState);
}  // namespace
