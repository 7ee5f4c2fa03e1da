/*
 * Keeps every Sub and Function as a SubRecord allocated on its own, whose address is appended to
 * gSubTable; the table grows by one entry for each routine. Lookup by name uses gSubByName, which
 * NameNewestSub fills, so it must run after the newest record's name is written. IsFunctionRecord
 * instead scans the table by address.
 */
#include "values/sub_table.h"

#include "base/compile_state.h"
#include "base/name_index.h"

LoggerAddr* gSubTable = nullptr;
int32_t gSubCount = 0;

namespace {

// Sub names without regard to case: the first routine of a name.
NameIndex gSubByName;

void ResetSubTable() {
  gSubTable = nullptr;
  gSubCount = 0;
  gSubByName.Clear();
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
  // gSubCount - 1 is the newest routine, so a NewSub must come first.
  const auto* sub = HostPtr<SubRecord>(gSubTable[gSubCount - 1]);
  gSubByName.Add(sub->name, gSubCount - 1);
}

SubRecord* FindSub(const char* name) {
  int32_t found = gSubByName.Find(name);
  return found < 0 ? nullptr : HostPtr<SubRecord>(gSubTable[found]);
}

bool IsFunctionRecord(LoggerAddr address) {
  if (address == 0) return false;
  for (int32_t i = 0; i < gSubCount; ++i)
    if (gSubTable[i] == address) return HostPtr<SubRecord>(address)->returnType != 0;
  return false;
}
