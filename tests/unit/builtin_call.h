// Calling one built-in slot on a value stack built from a list of words, with the check that the routine
// took exactly its own arguments off.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/memory.h"
#include "expr/builtin_run_tables.h"
#include "expr/function_table.h"
#include "expr/function_rows.h"

namespace builtintest {

inline uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
inline float AsF(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t L(int32_t v) { return static_cast<uint32_t>(v); }

// A text in the logger address space (a literal outside the variables).
inline uint32_t Text(const char* text) {
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(std::strlen(text)) + 1));
  std::strcpy(copy, text);
  return AddrOf(copy);
}

// The run-time slot of a numeric or LONG built-in, found by its name in the function table.
inline int32_t SlotOf(const char* name) {
  for (int i = 0; i < kFunctionCount; ++i)
    if (std::strcmp(kFunctionTable[i].name, name) == 0) return static_cast<int32_t>(kFunctionTable[i].number);
  ADD_FAILURE() << name << " is no built-in function";
  return -1;
}

// Runs the slot on the words (the first deepest); expects the stack back at its start.
inline uint32_t CallSlot(int32_t slot, std::initializer_list<uint32_t> words) {
  uint32_t stack[40] = {};
  uint32_t* base = stack + 4;
  uint32_t* stk = base;
  for (uint32_t w : words) *++stk = w;
  uint32_t result = CallBuiltin(slot, stk);
  EXPECT_EQ(stk, base) << "slot " << slot << " left " << (stk - base) << " words";
  return result;
}

// Runs a double-table slot on DOUBLE arguments (and 32-bit words after them).
inline double CallDoubleSlot(int32_t slot, std::initializer_list<double> values,
                             std::initializer_list<uint32_t> words = {}) {
  uint32_t stack[40] = {};
  uint32_t* base = stack + 4;
  uint32_t* stk = base;
  for (double v : values) {
    StoreAt<double>(stk + 1, v);
    stk += 2;
  }
  for (uint32_t w : words) *++stk = w;
  if (words.size() == 0 && values.size() != 0) --stk;  // at the first slot of the last DOUBLE
  double result = CallBuiltinDouble(slot, stk);
  // The top ends below the first DOUBLE's first slot, where the DOUBLE before it would begin.
  EXPECT_EQ(stk, values.size() != 0 ? base - 1 : base) << "double slot " << slot;
  return result;
}

}  // namespace builtintest
