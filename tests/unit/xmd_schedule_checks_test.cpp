// The module family's burst, decimation and sync-source checks: no instruction of this system compiles a
// command that carries them, so they are tried here on made payloads. Each reports, repairs the word
// and goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "measure/xmd_rules.h"
#include "measure_fixture.h"

namespace {

using XmdScheduleChecksTest = MeasureTest;

struct BurstCase {
  int32_t interval, units, count;
  const char* messages;
  int32_t interval2, units2, count2;  // after the check
};

TEST_F(XmdScheduleChecksTest, BurstIntervalRepairsEachWord) {
  const BurstCase cases[] = {
      {0, 0, 1, "", 0, 0, 1},
      {65535, 3, 65535, "", 65535, 3, 65535},
      {65536, 1, 10, "Interval: 65536, out of range (0 - 65535)\r\n", 0, 1, 10},
      {-1, 2, 10, "Interval: -1, out of range (0 - 65535)\r\n", 0, 2, 10},
      {5, 1, 0, "Count: 0, out of range (1 - 65535)\r\n", 5, 1, 1},
      {5, 1, 65536, "Count: 65536, out of range (1 - 65535)\r\n", 5, 1, 1},
      // A unit beyond minutes takes the interval with it.
      {5, 4, 10, "Unrecognized time unit.\r\n", 0, 0, 10},
      {70000, -1, 0,
       "Interval: 70000, out of range (0 - 65535)\r\nCount: 0, out of range (1 - 65535)\r\n"
       "Unrecognized time unit.\r\n",
       0, 0, 1},
  };
  for (const BurstCase& c : cases) {
    for (auto check : {CheckXmdBurstInterval, CheckTemp50BurstInterval}) {
      int32_t p[3] = {c.interval, c.units, c.count};
      check(p);
      EXPECT_EQ(TakeMessages(), c.messages) << c.interval << " " << c.units << " " << c.count;
      EXPECT_EQ(p[0], c.interval2);
      EXPECT_EQ(p[1], c.units2);
      EXPECT_EQ(p[2], c.count2);
    }
  }
}

TEST_F(XmdScheduleChecksTest, DecimationAndSyncSource) {
  for (auto check : {CheckXmdDecimation, CheckTemp50Decimation}) {
    int32_t v = 65535;
    check(&v);
    EXPECT_EQ(TakeMessages(), "");
    EXPECT_EQ(v, 65535);
    v = 0;
    check(&v);
    EXPECT_EQ(TakeMessages(), "Decimation: 0, out of range (1 - 65535)\r\n");
    EXPECT_EQ(v, 1);
    v = 65536;
    check(&v);
    EXPECT_EQ(TakeMessages(), "Decimation: 65536, out of range (1 - 65535)\r\n");
    EXPECT_EQ(v, 1);
  }
  for (int32_t source : {0, 1, 2}) {
    int32_t v = source;
    CheckTemp50SyncSource(&v);
    EXPECT_EQ(TakeMessages(), "");
    EXPECT_EQ(v, source);
  }
  for (int32_t source : {3, -1}) {
    int32_t v = source;
    CheckTemp50SyncSource(&v);
    EXPECT_EQ(TakeMessages(), "Unsupported sync source.\r\n");
    EXPECT_EQ(v, 0);
  }
}

}  // namespace
