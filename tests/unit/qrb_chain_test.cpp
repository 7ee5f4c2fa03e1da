/*
 * Tests for the QRB serial chain. They cover how device records join the current scan's chain, the
 * placement and address checks, the time budget taken from the scan interval, result-word
 * accounting, byte swapping, the bus control values, and compiling the trigger. Each test opens
 * scans through the fixture's OpenScan, and every record is raw MemAlloc memory addressed through
 * AddrOf. A chain link holds the address of the next entry's fn field.
 */
#include "measure/qrb_chain.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <cstring>

#include "statements/executors.h"
#include "statements/handlers/qrb_control.h"
#include "measure/qrb_control.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

// Instruction index set into gCurrentInstruction before CompileQRBTrigger runs.
constexpr int kQrbTrigger = 244;

class QrbChainTest : public MeasureTest {
 protected:
  // Clearing gQrbChainTail makes the next JoinQrbChain start this scan's serialChain instead of
  // linking after an earlier scan's last entry; gOpenScanCount = 1 marks being inside a scan.
  ScanRecord* OpenScan(uint32_t interval) {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    scan->interval = interval;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gQrbChainTail = 0;
    gOpenScanCount = 1;
    return scan;
  }
  // Records as large as the delay records whose chain function the chains run.
  static QrbDelayRecord* Device() { return static_cast<QrbDelayRecord*>(MemAlloc(sizeof(QrbDelayRecord))); }
};

TEST_F(QrbChainTest, DevicesOfAScanChainInStatementOrder) {
  ScanRecord* first = OpenScan(10000);
  QrbDelayRecord* a = Device();
  QrbDelayRecord* b = Device();
  ASSERT_TRUE(JoinQrbChain(AddrOf(a), &a->chain, kExecutorQrbDelayStep));
  ASSERT_TRUE(JoinQrbChain(AddrOf(b), &b->chain, kExecutorQrbDelayStep));
  EXPECT_EQ(first->serialChain, AddrOf(&a->chain.fn));
  EXPECT_EQ(a->chain.next, AddrOf(&b->chain.fn));
  EXPECT_EQ(a->chain.arg, AddrOf(a));
  EXPECT_EQ(b->chain.next, 0u);
  // The tail points at the last entry's next field, so the next join links there.
  EXPECT_EQ(gQrbChainTail, AddrOf(&b->chain.next));
  // A second scan starts a chain of its own.
  ScanRecord* second = OpenScan(10000);
  QrbDelayRecord* c = Device();
  ASSERT_TRUE(JoinQrbChain(AddrOf(c), &c->chain, kExecutorQrbDelayStep));
  EXPECT_EQ(second->serialChain, AddrOf(&c->chain.fn));
  // Opening the second scan left the first chain ending at b.
  EXPECT_EQ(b->chain.next, 0u);
  // Running the first chain visits both records and ends.
  RunQrbChain(first->serialChain);
  // The end marker runs nothing, so no message appears.
  RunQrbChain(kQrbChainEnd);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(QrbChainTest, OutsideAScanOnlyPipeLineMainStops) {
  QrbDelayRecord* a = Device();
  EXPECT_FALSE(JoinQrbChain(AddrOf(a), &a->chain, kExecutorQrbDelayStep));
  EXPECT_NE(TakeMessages().find("QRB instruction must be in Scan..NextScan, unless SequentialMode is used."),
            std::string::npos);
  // -1 selects Sequential mode: the join succeeds but links nothing, so arg stays 0.
  gSequentialMode = -1;
  EXPECT_TRUE(JoinQrbChain(AddrOf(a), &a->chain, kExecutorQrbDelayStep));
  EXPECT_EQ(a->chain.fn, uint32_t{kExecutorQrbDelayStep});
  EXPECT_EQ(a->chain.arg, 0u);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(QrbChainTest, PlacementRules) {
  CheckQrbPlacement("QRBDQ6", 0);
  EXPECT_NE(TakeMessages().find("QRBDQ6 must be used within a Scan."), std::string::npos);
  OpenScan(10000);
  gInSubScan = 1;
  gScanDepth = 1;
  // Only the SubScan error is reported, though gScanDepth is also 1.
  CheckQrbPlacement("QRBDQ6", 0);
  std::string m = TakeMessages();
  EXPECT_NE(m.find("QRBDQ6 cannot be used within a SubScan."), std::string::npos);
  EXPECT_EQ(m.find("conditional"), std::string::npos);
  gInSubScan = 0;
  // gScanDepth is still 1, so the conditional error now appears.
  CheckQrbPlacement("QRBDQ6", 0);
  EXPECT_NE(TakeMessages().find("QRBDQ6 illegally used inside conditional statement."), std::string::npos);
  gSequentialMode = -1;
  // Sequential mode lifts every placement check.
  CheckQrbPlacement("QRBDQ6", 0);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(QrbChainTest, AddressesOutsideTheBusAreRefused) {
  EXPECT_EQ(CheckQrbAddress(14, "QRBY62"), 0);
  EXPECT_EQ(TakeMessages(), "");
  // Both lie outside 0..14, so each call returns 1 with the range message.
  for (int32_t bad : {15, -1}) {
    EXPECT_EQ(CheckQrbAddress(bad, "QRBY62"), 1);
    EXPECT_NE(TakeMessages().find("Invalid QRB Address: " + std::to_string(bad) + ", must be 0 - 14."),
              std::string::npos);
  }
}

TEST_F(QrbChainTest, TimeBudgetFollowsTheScanInterval) {
  EXPECT_EQ(QrbTimeBudget(), 10u);  // no scan yet
  const struct {
    uint32_t interval;
    uint32_t budget;
  } cases[] = {{10000, 2000}, {5000, 1000}, {1000, 200}, {100, 20}, {10, 10}, {600000, 5000},
               {864000000, 5000}};
  for (const auto& c : cases) {
    OpenScan(c.interval);
    EXPECT_EQ(QrbTimeBudget(), c.budget) << c.interval;
  }
}

TEST_F(QrbChainTest, SerialResultsAreAccountedPerScanAndPerSequence) {
  OpenScan(10000);
  uint32_t first = 99;
  uint32_t second = 99;
  LoggerAddr base = 0;
  // Inside a scan the first request gets offset 0 and a base, the next follows at 10, and the
  // count sums to 16.
  QrbBufferAccount(10, &base, &first);
  QrbBufferAccount(6, nullptr, &second);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 10u);
  EXPECT_NE(base, 0u);
  EXPECT_EQ(gSerialResultWordCount, 16u);
  // Outside any scan both start at 0 and the sequence keeps the largest.
  gOpenScanCount = 0;
  gSerialResultWordCount = 0;
  QrbBufferAccount(10, nullptr, &first);
  QrbBufferAccount(6, nullptr, &second);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(gSerialResultWordMax[0], 10u);
  EXPECT_EQ(gSerialResultWordCount, 0u);
}

TEST_F(QrbChainTest, SwapBytesReversesWholeGroupsOnly) {
  const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
  uint8_t out[6] = {};
  // Six bytes hold one whole 4-byte group, which is reversed; the two left over stay 0 in out.
  SwapBytes32(out, source, 6);
  const uint8_t expected[6] = {4, 3, 2, 1, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

TEST_F(QrbChainTest, BusControlValues) {
  // 10000 and -3 give 2200, 5 and 0 give 8, and 100 passes through unchanged.
  EXPECT_EQ(QrbBitPeriod(10000.0f), 2200);
  EXPECT_EQ(QrbBitPeriod(5.0f), 8);
  EXPECT_EQ(QrbBitPeriod(0.0f), 8);
  EXPECT_EQ(QrbBitPeriod(-3.0f), 2200);  // 0xFFFD
  EXPECT_EQ(QrbBitPeriod(100.0f), 100);
  // Form 0 negates delays of 500 and 1000, but 2000 gives 3; form 1 with 0 gives 1001.
  EXPECT_EQ(QrbDelayField(0, 500), -500);
  EXPECT_EQ(QrbDelayField(0, 1000), -1000);
  EXPECT_EQ(QrbDelayField(0, 2000), 3);
  EXPECT_EQ(QrbDelayField(1, 0), 1001);
}

TEST_F(QrbChainTest, TriggerJoinsTheChainInEitherMode) {
  gCurrentInstruction = kQrbTrigger;
  // Outside a scan in PipeLine mode the compile returns all ones.
  EXPECT_EQ(CompileQRBTrigger(Statement(kQrbTrigger, {})), static_cast<LoggerAddr>(-1));
  EXPECT_NE(TakeMessages().find("QRB instruction must be in Scan"), std::string::npos);
  gSequentialMode = -1;
  ScanRecord* scan = OpenScan(10000);
  gInSubScan = 1;
  // The SubScan error is reported, yet the trigger still joins the chain with the 2000 budget for
  // a 10000 interval.
  EXPECT_EQ(CompileQRBTrigger(Statement(kQrbTrigger, {})), 0u);
  EXPECT_NE(TakeMessages().find("QRBTrigger cannot be used within a SubScan."), std::string::npos);
  EXPECT_EQ(gSequentialMode, -1);
  ASSERT_NE(scan->serialChain, kEmptySerialChain);
  const auto* entry = HostPtr<QrbChainEntry>(scan->serialChain);
  EXPECT_EQ(entry->fn, uint32_t{kExecutorQrbTriggerFrame});
  EXPECT_EQ(HostPtr<QrbTriggerRecord>(entry->arg)->budget, 2000u);
}

}  // namespace
