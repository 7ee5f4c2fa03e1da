// The peer network's run-time services of the network set-up module: a peer's clock-set request (its
// reply bytes, a repeat, a refusal), the link close, the allocation that waits for memory, the task
// priorities, the flags and the settings re-index. The host's services are stand-ins that the tests put
// in and watch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/memory_test_hooks.h"
#include "comms/com_ports.h"
#include "comms/network_setup.h"
#include "comms/peer_exchange.h"
#include "tables/settings.h"
#include "support/host_bench.h"

namespace {

// What the stand-ins saw and answer.
struct HostState {
  LoggerSeconds clock;  // microseconds in the sub-second, as the host keeps it
  int32_t sets;
  int32_t permissionAnswer;
  std::vector<int32_t> permissionCodes;
  uint32_t ticks;
  uint32_t tickStep;
  int32_t yields;
  int32_t heldTries;  // tries still refused after the first
  int32_t beacons;
  std::string link;
  std::vector<std::pair<int32_t, int32_t>> priorities;
};
HostState gHost;

BenchHostHooks StandIns() {
  BenchHostHooks hooks;
  hooks.getTime = [] { return gHost.clock; };
  hooks.setTime = [](LoggerSeconds time) {
    ++gHost.sets;
    gHost.clock = time;
    return 0;
  };
  hooks.clockSetPermission = [](int32_t code) {
    gHost.permissionCodes.push_back(code);
    return gHost.permissionAnswer;
  };
  hooks.getTicks = [] {
    uint32_t now = gHost.ticks;
    gHost.ticks += gHost.tickStep;
    return now;
  };
  // Another task holds the memory for `heldTries` more tries.
  hooks.yield = [] {
    ++gHost.yields;
    if (gHost.heldTries > 0) {
      --gHost.heldTries;
      MemFailAllocationForTests(1);
    }
  };
  hooks.beacon = [] { ++gHost.beacons; };
  hooks.closeLink = [] { gHost.link += "close;"; };
  hooks.sendControl = [](int32_t byte) { gHost.link += "control " + std::to_string(byte) + ";"; };
  hooks.setTaskPriority = [](int32_t task, int32_t priority) {
    gHost.priorities.emplace_back(task, priority);
    return 0;
  };
  return hooks;
}

class PeerNetworkServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCompileState();
    gHost = HostState{};
    BenchBegin();
    BenchSetHostHooks(StandIns());
  }
  void TearDown() override {
    BenchEnd();
    MemFailAllocationForTests(0);
    ResetCompileState();
  }

  // The reply to a clock-set request: the peer network's 4-byte header (0x5A, then three bytes that the
  // close fills in) followed by what the request answered.
  static std::vector<uint8_t> ClockSet(int32_t code, const std::vector<uint8_t>& request) {
    uint8_t bytes[32] = {0x5A, 0, 0, 0};
    PeerReply reply{bytes, sizeof bytes, 4};
    HandleClockSetRequest(&reply, code, request.data(), static_cast<int32_t>(request.size()));
    return {bytes, bytes + reply.length};
  }
};

using Bytes = std::vector<uint8_t>;

// A sequence of requests on one clock that starts at 1000 s and 250000 us. Answers: header 0x5A, 0xF0, the
// count of bytes after the header (9 or 1) high byte first; the result byte; for 0 the clock before the
// change as seconds and microseconds x 1000, most significant byte first; the end byte 0xBD.
TEST_F(PeerNetworkServicesTest, ClockSetRequestsAnswerTheClockBeforeTheChange) {
  gHost.clock = {1000, 250000};
  struct Step {
    int32_t code;
    Bytes request;
    int32_t permission;
    Bytes reply;
    LoggerSeconds clockAfter;
    int32_t sets;
    size_t permissionAsks;
  };
  const Step steps[] = {
      // +5 s +900000000 ns: 250000000 + 900000000 ns carries 1 s, so 1006 s 150000 us. Before: 1000 s
      // (0x3E8) and 250000 us x 1000 = 250000000 (0x0EE6B280).
      {0x1234, {0, 0, 0, 5, 0x35, 0xA4, 0xE9, 0x00}, 0,
       {0x5A, 0xF0, 0, 9, 0, 0, 0, 0x03, 0xE8, 0x0E, 0xE6, 0xB2, 0x80, 0xBD}, {1006, 150000}, 1, 1},
      // -2 s -300000000 ns from 1006 s 150000 us: 150000000 - 300000000 = -150000000 ns borrows a second,
      // leaving 850000000 ns: 1006 - 2 - 1 = 1003 s 850000 us. Before: 1006 (0x3EE), 150000000 (0x08F0D180).
      {0x1234, {0xFF, 0xFF, 0xFF, 0xFE, 0xEE, 0x1E, 0x5D, 0x00}, 0,
       {0x5A, 0xF0, 0, 9, 0, 0, 0, 0x03, 0xEE, 0x08, 0xF0, 0xD1, 0x80, 0xBD}, {1003, 850000}, 2, 2},
      // The same request again: nothing asked, nothing set, answered as before.
      {0x1234, {0xFF, 0xFF, 0xFF, 0xFE, 0xEE, 0x1E, 0x5D, 0x00}, 0,
       {0x5A, 0xF0, 0, 9, 0, 0, 0, 0x03, 0xEE, 0x08, 0xF0, 0xD1, 0x80, 0xBD}, {1003, 850000}, 2, 2},
      // The same adjustment with another code is a new request: 850000000 - 300000000 = 550000000 ns, so
      // 1003 - 2 = 1001 s 550000 us. Before: 1003 (0x3EB), 850000000 (0x32A9F880).
      {0x4321, {0xFF, 0xFF, 0xFF, 0xFE, 0xEE, 0x1E, 0x5D, 0x00}, 0,
       {0x5A, 0xF0, 0, 9, 0, 0, 0, 0x03, 0xEB, 0x32, 0xA9, 0xF8, 0x80, 0xBD}, {1001, 550000}, 3, 3},
      // Refused by the host: the single byte 1, the clock untouched; its repeat is not asked again.
      {0x4321, {0, 0, 0, 1, 0, 0, 0, 0}, 7, {0x5A, 0xF0, 0, 1, 1, 0xBD}, {1001, 550000}, 3, 4},
      {0x4321, {0, 0, 0, 1, 0, 0, 0, 0}, 0, {0x5A, 0xF0, 0, 1, 1, 0xBD}, {1001, 550000}, 3, 4},
      // A request shorter than its adjustment is refused without asking.
      {0x4321, {0, 0, 0, 9, 0, 0, 0}, 0, {0x5A, 0xF0, 0, 1, 1, 0xBD}, {1001, 550000}, 3, 4},
  };
  int n = 0;
  for (const Step& s : steps) {
    gHost.permissionAnswer = s.permission;
    EXPECT_EQ(ClockSet(s.code, s.request), s.reply) << n;
    EXPECT_EQ(gHost.clock.seconds, s.clockAfter.seconds) << n;
    EXPECT_EQ(gHost.clock.subSecond, s.clockAfter.subSecond) << n;
    EXPECT_EQ(gHost.sets, s.sets) << n;
    ASSERT_EQ(gHost.permissionCodes.size(), s.permissionAsks) << n;
    EXPECT_EQ(gHost.permissionCodes.back(), s.code) << n;
    ++n;
  }
}

// A refused first request held as the one before does not block a later, different request.
TEST_F(PeerNetworkServicesTest, AClockSetRequestAfterARefusalIsAskedAgain) {
  gHost.clock = {50, 0};
  gHost.permissionAnswer = 1;
  EXPECT_EQ(ClockSet(9, {0, 0, 0, 10, 0, 0, 0, 0}), (Bytes{0x5A, 0xF0, 0, 1, 1, 0xBD}));
  gHost.permissionAnswer = 0;
  // +10 s from 50 s: 60 s; before: 50 (0x32) and 0.
  EXPECT_EQ(ClockSet(9, {0, 0, 0, 10, 0, 0, 0, 1}),
            (Bytes{0x5A, 0xF0, 0, 9, 0, 0, 0, 0, 0x32, 0, 0, 0, 0, 0xBD}));
  EXPECT_EQ(gHost.clock.seconds, 60u);
  EXPECT_EQ(gHost.clock.subSecond, 0u);  // 1 ns is below the clock's microsecond
  EXPECT_EQ(gHost.permissionCodes.size(), 2u);
}

TEST_F(PeerNetworkServicesTest, ClosingTheLinkTellsThePeerOnlyForArgumentZero) {
  CloseNodixLink(0);
  EXPECT_EQ(gHost.link, "control 15;close;");
  gHost.link.clear();
  CloseNodixLink(1);
  EXPECT_EQ(gHost.link, "close;");
}

// Memory held by another task for some tries: the allocation yields after each failed try and, from the
// moment 180000 ticks have passed since it began, signals the host before each further try.
TEST_F(PeerNetworkServicesTest, TheAllocationWaitsForMemoryAndSignalsTheHostAfter180000Ticks) {
  struct Case {
    uint32_t tickStep;
    int32_t beacons;
  };
  // Three failed tries, the ticks read at 0 (start), then 1, 2 and 3 steps after each yield.
  const Case cases[] = {
      {90000, 2},  // 90000 no, 180000 yes, 270000 yes
      {60000, 1},  // 60000, 120000 no; 180000 yes
      {59999, 0},  // 59999, 119998, 179997: never 180000
  };
  for (const Case& c : cases) {
    gHost = HostState{};
    gHost.tickStep = c.tickStep;
    gHost.heldTries = 2;
    MemFailAllocationForTests(1);
    int64_t before = MemAllocationCount();
    auto* block = static_cast<uint8_t*>(NodixAlloc(24));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MemAllocationCount() - before, 4) << c.tickStep;
    EXPECT_EQ(gHost.yields, 3) << c.tickStep;
    EXPECT_EQ(gHost.beacons, c.beacons) << c.tickStep;
    EXPECT_EQ(MemBlockSize(block), 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0) << i;
    NodixFree(block);
  }
  // Sizes that no wait can meet answer null at once.
  gHost = HostState{};
  EXPECT_EQ(NodixAlloc(0), nullptr);
  EXPECT_EQ(NodixAlloc(-8), nullptr);
  EXPECT_EQ(NodixAlloc(kMaxAllocation + 1), nullptr);
  EXPECT_EQ(gHost.yields, 0);
}

TEST_F(PeerNetworkServicesTest, ReallocationCopiesWhatFitsAndReleasesTheOldBlock) {
  auto* first = static_cast<uint8_t*>(NodixAlloc(8));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 8; ++i) first[i] = static_cast<uint8_t>(i + 1);
  auto* grown = static_cast<uint8_t*>(NodixRealloc(first, 16));
  ASSERT_NE(grown, nullptr);
  ASSERT_NE(grown, first);
  EXPECT_EQ(Bytes(grown, grown + 16), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The old block was released: the next block of its size is that one.
  void* again = NodixAlloc(8);
  EXPECT_EQ(again, first);
  NodixFree(again);
  // Shrinking keeps the bytes that fit.
  auto* shrunk = static_cast<uint8_t*>(NodixRealloc(grown, 3));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(MemBlockSize(shrunk), 3);
  EXPECT_EQ(Bytes(shrunk, shrunk + 3), (Bytes{1, 2, 3}));
  // From no block: a fresh one.
  auto* fresh = static_cast<uint8_t*>(NodixRealloc(nullptr, 4));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Bytes(fresh, fresh + 4), (Bytes{0, 0, 0, 0}));
  NodixFree(shrunk);
  NodixFree(fresh);
  NodixFree(nullptr);
}

// The current task (0 on the host), the service task that runs and each port's task once: ports 1..7 share
// the task set through port 3.
TEST_F(PeerNetworkServicesTest, RaisingPrioritiesReachesEveryRunningTaskOnce) {
  SetPortTaskId(0, 30);
  SetPortTaskId(3, 31);
  SetPortTaskId(9, 32);
  SetNodixServiceTask(1, 41);
  SetNodixServiceTask(2, 99);  // no such slot
  RaiseNodixTaskPriorities();
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 215}, {41, 215}, {30, 215}, {31, 215}, {32, 215}};
  EXPECT_EQ(gHost.priorities, expected);
}

TEST_F(PeerNetworkServicesTest, FlagsModuleWordAndSettingsIndex) {
  MarkNodixFlag(3);
  MarkNodixFlag(3);
  MarkNodixFlag(15);
  MarkNodixFlag(16);
  MarkNodixFlag(-1);
  for (int32_t i = 0; i < kNodixFlagCount; ++i) EXPECT_EQ(NodixFlag(i), i == 3 || i == 15 ? 1 : 0) << i;
  EXPECT_EQ(NodixModuleWord(), 0);

  // The settings table indexed afresh: its end row and a group's bounds come back.
  gSettingsEndRow = 0;
  gSettingGroups[kSettingGroupNodix] = {0, 0};
  EXPECT_EQ(ReindexSettingsTable(), 0);
  EXPECT_EQ(gSettingsEndRow, 249);
  EXPECT_EQ(gSettingGroups[kSettingGroupNodix].first, FindSettingRow("Baudrate"));
  EXPECT_EQ(gSettingGroups[kSettingGroupNodix].end, FindSettingRow("Neighbors") + 1);
}

}  // namespace
