// TimedControl: the declaration's stored interval and the messages of both forms.
#include "program/timed_control.h"

#include <gtest/gtest.h>

#include "statements/executors.h"
#include "general_program_fixture.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"

namespace {

// The second argument selects the unit. In these cases 2 scales by 10000, 1 by 10 and 3 by 600000.
TEST(TimedControlInterval, InUnitsOfHundredMicroseconds) {
  EXPECT_EQ(TimedControlInterval(1, 2), 10000u);
  EXPECT_EQ(TimedControlInterval(250, 1), 2500u);
  EXPECT_EQ(TimedControlInterval(2, 3), 1200000u);
}

class TimedControlTest : public GeneralProgramTest {};

// With constant arguments, the declaration is filled in when compiled: 1 Sec becomes 10000 units,
// and the last argument is stored as clockSetMode.
TEST_F(TimedControlTest, DeclarationStoresItsScheduleAndBodyMatchesIt) {
  Compile({"TimedControl (4, 1, Sec, L, M(), M(), 3)"});
  ASSERT_EQ(Messages(), "");
  ASSERT_NE(gTimedControlList, 0u);
  const auto* d = HostPtr<const TimedControlDecl>(gTimedControlList);
  EXPECT_EQ(d->size, 4);
  EXPECT_EQ(d->interval, 10000u);
  EXPECT_EQ(d->clockSetMode, 3);
  EXPECT_EQ(d->scanCountSlot, -1);

  // With gBeginProgRecord set, the compile returns a record that Run executes. The checks then
  // read the new size, interval and resetMode through the same pointer d, with 500 mSec giving
  // 5000 units.
  gBeginProgRecord = 0x10000;
  LoggerAddr head = Compile({"TimedControl (N, I, mSec, L, M(), M(), 2)"});
  ASSERT_EQ(Messages(), "");
  SetLong("N", 6);
  SetLong("I", 500);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(d->size, 6);
  EXPECT_EQ(d->interval, 5000u);
  EXPECT_EQ(d->resetMode, 2);
  // gBeginProgRecord is restored, since other tests read it.
  gBeginProgRecord = 0;
}

// After two declarations are compiled, the pass-1 counts declare one sequence with one main scan.
// Then the scan program is compiled, and its last record is the NextScan record.
TEST_F(TimedControlTest, AnAlignedMainScanStartStartsEveryDeclaration) {
  Compile({"TimedControl (4, 1, Sec, L, M(), M(), 3)", "TimedControl (2, 5, Sec, L, M(), M(), 1)"});
  ASSERT_EQ(Messages(), "");
  gPass1ScanCounts.sequenceCount = 1;
  gPass1ScanCounts.mainScanCount = 1;
  Compile({"BeginProg", "Scan (1, Sec, 3, 0)", "NextScan"});
  ASSERT_EQ(Messages(), "");
  LoggerAddr next = records.back();
  SelectMainScan(HostPtr<NextScanRecord>(next)->scanNumber, 1);
  // A realigned start (the clock is resynchronised) waits for the aligned time and starts both.
  gResyncRequest = 1;
  RunExecutor(next);
  for (LoggerAddr d = gTimedControlList; d != 0; d = HostPtr<TimedControlDecl>(d)->next)
    EXPECT_EQ(HostPtr<TimedControlDecl>(d)->state, 1);
  gBeginProgRecord = 0;
}

TEST_F(TimedControlTest, Messages) {
  // An L where the size belongs and an X where the default belongs each yield their own message.
  // Every message shown for a line is expected in order, with its line number.
  Compile({"TimedControl (L, 1, Sec, L, M(), M(), 1)", "TimedControl (4, 1, Sec, X, M(), M(), 1)"});
  EXPECT_EQ(Messages(),
            "line 1: Size must be a constant.\r\n"
            "line 1: Interval must be a constant.\r\n"
            "line 2: Default value data type differs from source array.\r\n"
            "line 2: Size must be a constant.\r\n"
            "line 2: Interval must be a constant.\r\n");
}

}  // namespace
