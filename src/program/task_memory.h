// The measurement task memory: the 16-bit task words that the sequencer runs, appended by the compile
// handlers while they compile their instructions. Each measurement record and each scan keeps the
// address of its first task word.
#pragma once

#include <cstdint>

#include "base/memory.h"

constexpr int32_t kTaskMemoryWords = 5119;

// The words (in the static segment: their addresses go into records) and the index of the next one.
uint16_t* TaskMemory();
extern int32_t gTaskIndex;
// Address of the task word at `index`.
LoggerAddr TaskWordAddr(int32_t index);

// Below the limit stores the word at gTaskIndex, advances the index and returns the word's index;
// otherwise reports "Program too big for task memory", stores nothing and returns gTaskIndex. The
// mnemonic names the word in listings only.
int32_t EmitTaskWord(const char* mnemonic, uint16_t word);
// True once the task memory is full and the report of a word past the limit found no room in the
// message buffer on the statement being compiled: every further word of that statement would change
// nothing, so emitters stop their repetitions there and compile time stays in proportion to the text.
bool TaskMemoryGivenUp();

// End codes of EmitEndScan.
constexpr int32_t kEndSlowScan = 0;
constexpr int32_t kEndSequence = 0x100;
constexpr int32_t kEndLockStep = 0x200;
constexpr int32_t kEndFastScan = 0x300;
constexpr int32_t kEndMeasChan = 0x400;
constexpr int32_t kEndAbortScan = 0x500;
// Emits 0xF000 + code; code 0 adds the slow-sequence slot ((gCurrentSequence - 1) & 3), code 0x400 adds
// n. Returns 1.
int32_t EmitEndScan(int32_t code, int32_t n);
