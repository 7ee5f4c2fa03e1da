#include "driver/install_family_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "expr/family_services.h"
#include "statements/instruction_index.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"

namespace {

// An entry left as its stand-in would make the expressions and statements answer "nothing found"
// without a word: every entry must be the family's own function once the services are installed.
TEST(InstallFamilyServicesTest, ReplacesEveryStandIn) {
  InstallFamilyServices();
  using Entry = void (*)();
  constexpr size_t kEntries = sizeof(FamilyServices) / sizeof(Entry);
  static_assert(kEntries * sizeof(Entry) == sizeof(FamilyServices));
  const FamilyServices standIns = StandInFamilyServices();
  Entry installed[kEntries];
  Entry initial[kEntries];
  std::memcpy(installed, &gFamilyServices, sizeof installed);
  std::memcpy(initial, &standIns, sizeof initial);
  for (size_t i = 0; i < kEntries; ++i) {
    EXPECT_NE(installed[i], nullptr) << "entry " << i;
    EXPECT_NE(installed[i], initial[i]) << "entry " << i;
  }
}

// The memory log names the instruction of the statement being compiled; outside the table, the line
// alone.
TEST(InstallFamilyServicesTest, MemoryLogNamesTheInstruction) {
  ResetCompileState();
  InstallFamilyServices();
  EnableMemoryLog();
  gCurrentLine = 7;
  gCurrentInstruction = instr::kScan;
  MemAlloc(16);
  gCurrentInstruction = kInstructionCount;
  MemAlloc(8);
  EXPECT_STREQ(MemoryLogText(), "line 7: Scan = 16\r\nline 7: 8\r\n");
  ResetCompileState();
}

}  // namespace
