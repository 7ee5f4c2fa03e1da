#include "values/sub_table.h"

#include <string>
#include <unordered_map>

#include "base/compile_state.h"
#include "base/text_util.h"

LoggerAddr* gSubTable = nullptr;
int32_t gSubCount = 0;

namespace {

// Sub names by their upper-case form: the first routine of a name.
std::unordered_map<std::string, int32_t> gSubByName;

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = ToUpper(c);
  return u;
}

void ResetSubTable() {
  gSubTable = nullptr;
  gSubCount = 0;
  gSubByName.clear();
}
CompileStateReset gSubTableReset(&ResetSubTable);

}  // namespace

SubRecord* NewSub() {
  gSubTable = static_cast<LoggerAddr*>(
      MemGrow(gSubTable, (gSubCount + 1) * static_cast<int32_t>(sizeof(LoggerAddr))));
  auto* sub = static_cast<SubRecord*>(MemAlloc(sizeof(SubRecord)));
  gSubTable[gSubCount++] = AddrOf(sub);
  return sub;
}

void NameNewestSub() {
  const auto* sub = HostPtr<SubRecord>(gSubTable[gSubCount - 1]);
  gSubByName.try_emplace(Upper(sub->name), gSubCount - 1);
}

SubRecord* FindSub(const char* name) {
  auto found = gSubByName.find(Upper(name));
  return found == gSubByName.end() ? nullptr : HostPtr<SubRecord>(gSubTable[found->second]);
}

bool IsFunctionRecord(LoggerAddr address) {
  if (address == 0) return false;
  for (int32_t i = 0; i < gSubCount; ++i)
    if (gSubTable[i] == address) return HostPtr<SubRecord>(address)->returnType != 0;
  return false;
}
