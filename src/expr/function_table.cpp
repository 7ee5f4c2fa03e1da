#include "expr/function_table.h"
#include "expr/function_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/checksums.h"
#include "base/row_checks.h"
#include "base/text_util.h"

CurrentFunction gCurrentFunction;

namespace {

FunctionIndexPair gNameIndex[kFunctionCount];
bool gNameIndexBuilt = false;

// A row that takes the routine or text operation of an earlier row would run that function under its
// own name: it names the row it shares the slot with, or it does not compile. The first row at fault
// (a row sharing a slot unnamed, or naming a row whose slot it does not share), -1 when none is.
constexpr int FirstRowTakingAnothersSlot() {
  for (int i = 0; i < kFunctionCount; ++i) {
    const FunctionTableEntry& f = kFunctionTable[i];
    int holder = -1;
    for (int j = 0; j < i && holder < 0; ++j) {
      const FunctionTableEntry& earlier = kFunctionTable[j];
      if (SlotKindOf(f) != FunctionSlotKind::kNone && SlotKindOf(earlier) == SlotKindOf(f) &&
          earlier.number == f.number)
        holder = j;
    }
    bool named = f.sharesSlotWith != nullptr;
    if (holder < 0 ? named : !named || !SameRowName(f.sharesSlotWith, kFunctionTable[holder].name)) return i;
  }
  return -1;
}
constexpr int kRowTakingAnothersSlot = FirstRowTakingAnothersSlot();

template <RowName Row>
struct FunctionRowTakingAnothersSlot {
  static_assert(Row.Empty(), "this function row takes the slot (routine or text operation) of an earlier row: "
                             "give it a slot of its own, or name that row in its sharesSlotWith");
  static constexpr bool ok = true;
};
static_assert(FunctionRowTakingAnothersSlot<RowName(FunctionRowName(kRowTakingAnothersSlot))>::ok);

}  // namespace

const FunctionIndexPair* FunctionNameIndex() {
  if (!gNameIndexBuilt) {
    for (int32_t i = 0; i < kFunctionCount; ++i) {
      const char* name = kFunctionTable[i].name;
      uint32_t crc = Crc32NoCase(name, static_cast<int32_t>(std::strlen(name)), 0);
      gNameIndex[i] = {static_cast<int32_t>(crc), i};
    }
    std::sort(gNameIndex, gNameIndex + kFunctionCount,
              [](const FunctionIndexPair& a, const FunctionIndexPair& b) { return a.crc < b.crc; });
    gNameIndexBuilt = true;
  }
  return gNameIndex;
}

int32_t FindFunctionIndex(const FunctionIndexPair* index, int32_t first, int32_t last, int32_t key) {
  while (first <= last) {
    int32_t middle = first + (last - first) / 2;
    if (index[middle].crc == key) return index[middle].entry;
    if (index[middle].crc < key) {
      first = middle + 1;
    } else {
      last = middle - 1;
    }
  }
  return -1;
}

int32_t LookupFunction(const char* name, bool textOnTop) {
  if (name == nullptr) return kTokenNotFunction;
  uint32_t crc = Crc32NoCase(name, static_cast<int32_t>(std::strlen(name)), 0);
  int32_t entry = FindFunctionIndex(FunctionNameIndex(), 0, kFunctionCount - 1, static_cast<int32_t>(crc));
  if (entry < 0) return kTokenNotFunction;
  const FunctionTableEntry& function = kFunctionTable[entry];
  // A word whose hash merely collides with a function's name is no call of that function.
  if (StrCmpNoCase(name, function.name) != 0) return kTokenNotFunction;
  if (function.number == kSecsSince1990Number && textOnTop) {
    gCurrentFunction = {static_cast<int32_t>(kDateTextNumber), kDateTextArgumentCode, nullptr, "DATE"};
    return static_cast<int32_t>(kClassText);
  }
  if (function.number == kDateTextNumber) return kTokenNotFunction;
  gCurrentFunction = {static_cast<int32_t>(function.number), function.argumentCode, function.check,
                      function.name};
  return static_cast<int32_t>(function.tokenClass);
}
