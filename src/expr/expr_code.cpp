/*
 * Keeps a growable table that maps a 1-based index to a code block's entry address.
 * RegisterCodeBlock appends entries, CodeBlockEntry and SetCodeBlockEntry act only on indices
 * already given, and ResetCodeBlockTable, run through the compile-state reset, empties it.
 */
#include "expr/expr_code.h"

#include "base/compile_state.h"

int32_t gExprError = 0;

namespace {

// The table lives in the region: its entries are addresses that other records copy.
LoggerAddr* codeBlockTable = nullptr;
int32_t codeBlockCount = 0;
int32_t codeBlockCapacity = 0;

}  // namespace

int32_t RegisterCodeBlock(LoggerAddr entry) {
  // Counting before storing leaves slot 0 unused, so the first registration returns 1.
  ++codeBlockCount;
  if (codeBlockTable == nullptr || codeBlockCount >= codeBlockCapacity) {
    // The check is >= because slot count itself must fit: with count 100 and capacity 100,
    // capacity grows to 200.
    int32_t capacity = codeBlockCapacity + kCodeBlockTableGrowth;
    while (codeBlockCount >= capacity) capacity += kCodeBlockTableGrowth;
    codeBlockTable = static_cast<LoggerAddr*>(
        MemGrow(codeBlockTable, capacity * static_cast<int32_t>(sizeof(LoggerAddr))));
    codeBlockCapacity = capacity;
  }
  codeBlockTable[codeBlockCount] = entry;
  return codeBlockCount;
}

LoggerAddr CodeBlockEntry(int32_t index) {
  // Index 0, negative indices and indices past the count all give 0.
  if (index <= 0 || index > codeBlockCount) return 0;
  return codeBlockTable[index];
}

int32_t CodeBlockCount() { return codeBlockCount; }

void SetCodeBlockEntry(int32_t index, LoggerAddr entry) {
  if (index > 0 && index <= codeBlockCount) codeBlockTable[index] = entry;
}

void ResetCodeBlockTable() {
  codeBlockTable = nullptr;
  codeBlockCount = 0;
  codeBlockCapacity = 0;
}

namespace {
CompileStateReset gCodeBlockTableReset(&ResetCodeBlockTable);
}  // namespace
