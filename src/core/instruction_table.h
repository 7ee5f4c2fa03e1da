// The vocabulary of the language: one InstructionRecord per instruction, indexed 0..392.
#pragma once

#include <cstdint>

#include "core/memory.h"

constexpr int kInstructionCount = 393;
// A compile handler's result: 0 (nothing to run), kStopPass2, or the address of a CompiledRecord.
constexpr LoggerAddr kStopPass2 = 0xFFFFFFFFu;

// Takes the pointer to the statement's header word.
using CompileHandler = LoggerAddr (*)(uint32_t* header);
// Takes the instruction index and the pointer to the header word.
using ParseHook = void (*)(int index, uint32_t* header);

struct InstructionRecord {
  const char* name;  // empty for indexes 0 and 392
  const char* spec;  // comma-separated ParamKind codes, 100 added for an optional parameter
  CompileHandler handler;
  ParseHook hook;    // null when none
};

extern const InstructionRecord InstructionTable[kInstructionCount];

// The index of the instruction named `word` (any case), or -1.
int FindInstruction(const char* word);
