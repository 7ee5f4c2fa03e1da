// The bench's slow-sequence tasks: which task runs when the main scan waits for its next pass, what a
// task reads as its sequence, what ends a task, and that BenchEnd leaves nothing behind; and which
// channels record the bytes the logger sends.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/host_platform.h"
#include "support/host_bench.h"

namespace {

std::vector<std::string> gLog;

// A slow scan of `interval` seconds: each pass notes the sequence it reads and its clock, moves its
// clock on and waits for the next pass. A pass at 200 s fails.
void SlowScan(int32_t interval) {
  int32_t sequence = CurrentSequence();
  for (;;) {
    uint32_t& seconds = gScanClocks[sequence].second.seconds;
    if (seconds == 200) throw std::runtime_error("failed pass");
    gLog.push_back(std::to_string(sequence) + "@" + std::to_string(seconds));
    seconds += static_cast<uint32_t>(interval);
    OsWaitEvent(kMainScanEvent + sequence, -1);
  }
}

void LogPass(uint32_t passes) { gLog.push_back("main " + std::to_string(passes)); }

// The main scan's pass that ends at `seconds`: its clock shows the next start when it waits.
void MainPassUntil(uint32_t seconds) {
  gScanClocks[0].second.seconds = seconds;
  OsWaitEvent(kMainScanEvent, -1);
}

class BenchTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    BenchBegin();
    BenchSetPassHook(&LogPass);
    BenchStartClock({100, 0});
  }
  void TearDown() override {
    BenchEnd();
    for (ScanClock& c : gScanClocks) c = ScanClock{};
  }
};

// Sequence 1 every 3 s, sequence 2 every 2 s, both from 100 s. A task runs when it is due before the
// main scan's next start (not at it: the main sequence goes first at the same instant), earliest first
// and the lower sequence first at the same time, all before the pass hook.
TEST_F(BenchTasksTest, DueTasksRunInTimeOrderBeforeThePassHook) {
  BenchStartTask(1, &SlowScan, 3);
  BenchStartTask(2, &SlowScan, 2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"1@100", "2@100"}));  // each runs at once to its first wait
  EXPECT_EQ(CurrentSequence(), 0);
  gLog.clear();
  for (uint32_t t : {102u, 103u, 104u, 105u, 107u}) MainPassUntil(t);
  // Due: 1 at 103, 106, 109; 2 at 102, 104, 106, 108.
  EXPECT_EQ(gLog, (std::vector<std::string>{"main 1", "2@102", "main 2", "1@103", "main 3", "2@104", "main 4",
                                            "1@106", "2@106", "main 5"}));
  EXPECT_EQ(BenchSequencePasses(0), 5u);
  EXPECT_EQ(BenchSequencePasses(1), 3u);  // passes 100, 103 and 106 have ended
  EXPECT_EQ(BenchSequencePasses(2), 4u);
}

// What ends a task is thrown in the main sequence where the task was given its turn; BenchEnd stops the
// tasks still waiting and every sequence reads as the main one again.
TEST_F(BenchTasksTest, AFailingTaskFailsTheMainSequenceAndBenchEndStopsTheRest) {
  BenchStartTask(1, &SlowScan, 100);  // next pass at 200 s: it fails
  BenchStartTask(2, &SlowScan, 1000);
  EXPECT_THROW(MainPassUntil(201), std::runtime_error);
  BenchEnd();
  EXPECT_FALSE(BenchHasTasks());
  EXPECT_EQ(CurrentSequence(), 0);
  EXPECT_EQ(gSequenceIds.slots[0], 0u);
  // An empty bench: the event waits and sleeps return at once and count nothing.
  OsWaitEvent(kMainScanEvent + 1, -1);
  OsSleep(0, 1, 1000);
  EXPECT_EQ(BenchSequencePasses(1), 0u);
}

// Only the channels of kBenchSentChannels record what is sent: a stand-in writing to another would record
// bytes that no run script could read.
TEST(BenchSentChannels, OnlyTheListedChannelsRecord) {
  BenchBegin();
  const uint8_t bytes[] = {1, 2};
  BenchRecordSent("xmd", bytes, 2);
  EXPECT_EQ(BenchTakeSent("xmd"), (std::vector<uint8_t>{1, 2}));
  EXPECT_THROW(BenchRecordSent("com1", bytes, 2), std::logic_error);
  BenchEnd();
}

}  // namespace
