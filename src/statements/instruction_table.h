// The vocabulary of the language: one InstructionRecord per instruction, indexed as the lists of
// statements/instruction_index.h and statements/instruction_count.h (which gives the count).
#pragma once

#include <cstdint>

#include "base/memory.h"

// A compile handler's result: 0 (nothing to run), kStopPass2, or the address of a CompiledRecord.
constexpr LoggerAddr kStopPass2 = 0xFFFFFFFFu;

// Takes the pointer to the statement's header word.
using CompileHandler = LoggerAddr (*)(uint32_t* header);
// Called by pass 1 once a statement has been parsed without error; takes the instruction index and the
// pointer to the header word.
using ParseHook = void (*)(int index, uint32_t* header);

struct InstructionRecord {
  const char* name;  // empty for index 0 and instr::kEndOfProgram
  const char* spec;  // ParamSpec, written as Params<"..."> (statements/param_letters.h)
  CompileHandler handler;
  ParseHook hook;    // null when none
};

// kInstructionCount entries (statements/instruction_count.h).
extern const InstructionRecord InstructionTable[];

// {CRC-32 of the upper-cased name, instruction index}, one pair per named instruction, sorted by the
// CRC taken as a signed 32-bit number.
struct InstructionHashPair {
  uint32_t crc;
  int32_t index;
};
// kInstructionHashCount pairs (statements/instruction_count.h), worked out from the names at compile time.
extern const InstructionHashPair* const InstructionHashTable;

// Binary search of `table[first..last]` for `key` (compared as signed numbers): the pair's index, or 0.
int FindInstructionIndex(const InstructionHashPair* table, int first, int last, uint32_t key);
// The index of the instruction named `word` (any case), or 0 when the word is no instruction. A word
// whose CRC merely equals an instruction's is not taken for it: the names are compared too.
int FindInstruction(const char* word);
