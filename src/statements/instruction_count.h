// The instructions added after the end-of-program entry, and the counts of the whole instruction list.
// A new instruction takes one line at the end of ORLC_ADDED_INSTRUCTIONS (its index is its place after
// instr::kEndOfProgram) and one row at the end of the instruction table; its CRC and every count follow.
// Only the files that size or walk the whole list include this header, so a new instruction rebuilds
// them, its family and the two tables, not every reader of an instruction constant.
#pragma once

#include "statements/instruction_index.h"

#define ORLC_ADDED_INSTRUCTIONS(X)

namespace instr {
namespace added {
enum : int {
  kFirstAdded = kEndOfProgram,
#define ORLC_ADDED_PLACE(name) p##name,
  ORLC_ADDED_INSTRUCTIONS(ORLC_ADDED_PLACE)
#undef ORLC_ADDED_PLACE
  pEnd
};
}  // namespace added
#define ORLC_ADDED_INDEX(name) inline constexpr int k##name = added::p##name;
ORLC_ADDED_INSTRUCTIONS(ORLC_ADDED_INDEX)
#undef ORLC_ADDED_INDEX
}  // namespace instr

// Every entry of the instruction table: index 0, the named instructions and the end-of-program entry.
constexpr int kInstructionCount = instr::added::pEnd;
// The highest index that carries a name: the last added instruction, else the one before the
// end-of-program entry. Walks over 1..kLastNamedInstruction skip instr::kEndOfProgram.
constexpr int kLastNamedInstruction =
    kInstructionCount - 1 > instr::kEndOfProgram ? kInstructionCount - 1 : instr::kEndOfProgram - 1;
// The instructions that carry a name (all but 0 and the end-of-program entry).
constexpr int kNamedInstructionCount = kInstructionCount - 2;
constexpr int kInstructionHashCount = kNamedInstructionCount;
