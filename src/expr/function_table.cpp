#include "expr/function_table.h"
#include "expr/function_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/checksums.h"
#include "base/text_util.h"

CurrentFunction gCurrentFunction;

namespace {

FunctionIndexPair gNameIndex[kFunctionCount];
bool gNameIndexBuilt = false;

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
