/*
 * Checks the analog range helpers: decoding a range code into a range index and an open-input
 * flag, turning a notch frequency into integration ticks, limiting settling time and converting it
 * to and from ticks, picking a range for an excitation, and coding millivolts for the DAC. Errors
 * are captured by the fixture, and consecutive TakeMessages calls each see only the messages
 * reported since the previous call.
 */
#include "measure/analog_ranges.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <limits>
#include <string>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {

using AnalogRangesTest = MeasureTest;

// The exact text DecodeRangeCode reports for any code outside its table, carriage return and
// newline included.
constexpr const char* kRangeError =
    "Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.\r\n";

TEST_F(AnalogRangesTest, DecodeRangeCodeKnowsTheLocalRangesAndTheirOpenInputForms) {
  struct Case {
    int32_t code, index;
    uint8_t open;
    bool error;
  };
  // The open-input forms are the local codes plus 20 (800 gives 820); any other code, including
  // odd neighbours, returns index 0 with open cleared.
  for (const Case& c : {Case{800, 0, 0, false}, {802, 1, 0, false}, {804, 2, 0, false}, {810, 3, 0, false},
                        {820, 0, 1, false}, {822, 1, 1, false}, {824, 2, 1, false}, {830, 3, 1, false},
                        {801, 0, 0, true}, {821, 0, 0, true}, {850, 0, 0, true}, {0, 0, 0, true}}) {
    // Seeded with 7 so each case shows open is written, with 0 even when the code is refused.
    uint8_t open = 7;
    EXPECT_EQ(DecodeRangeCode(c.code, &open), c.index) << c.code;
    EXPECT_EQ(open, c.open) << c.code;
    EXPECT_EQ(TakeMessages(), c.error ? kRangeError : "") << c.code;
  }
  // A null out pointer is accepted, and the index still comes back.
  EXPECT_EQ(DecodeRangeCode(824, nullptr), 2);
}

TEST_F(AnalogRangesTest, NotchFrequencyGivesRoundedIntegrationTicks) {
  // A zero notch gives 8 ticks instead of dividing by zero, with no message.
  EXPECT_EQ(FnotchToIntegrationTicks(0.0f), 8);
  // Each expected tick count is 31250 / fnotch plus 0.5, truncated: 31250 / 50 = 625.
  EXPECT_EQ(FnotchToIntegrationTicks(50.0f), 625);
  EXPECT_EQ(FnotchToIntegrationTicks(60.0f), 521);    // 520.83 rounds up
  EXPECT_EQ(FnotchToIntegrationTicks(15000.0f), 2);   // 2.083
  EXPECT_EQ(FnotchToIntegrationTicks(100000.0f), 1);  // 0.3125 rounds to 0, which becomes 1
  EXPECT_EQ(FnotchToIntegrationTicks(0.5f), 62500);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(AnalogRangesTest, NotchBelowHalfAHertzIsReportedAndItsTicksReturned) {
  const std::string error = "Invalid fnotch, minimum allowed is .5 Hz.\r\n";
  // Below the 0.5 Hz floor the value is reported but still converted: 31250 / 0.4 = 78125.
  EXPECT_EQ(FnotchToIntegrationTicks(0.4f), 78125);
  EXPECT_EQ(TakeMessages(), error);
  EXPECT_EQ(FnotchToIntegrationTicks(-50.0f), -624);  // -625 + 0.5 truncated toward zero
  EXPECT_EQ(TakeMessages(), error);
  // Quotients beyond 32 bits and not-a-number are refused without converting them.
  EXPECT_EQ(FnotchToIntegrationTicks(1e-30f), INT32_MIN);
  EXPECT_EQ(TakeMessages(), error);
  EXPECT_EQ(FnotchToIntegrationTicks(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(TakeMessages(), error);
}

TEST_F(AnalogRangesTest, SettlingTimeLimitsAndTicks) {
  // Zero selects the 450 default, and 20 and 6000000 are inclusive limits.
  EXPECT_EQ(CheckSettlingTime(0), 450);
  EXPECT_EQ(CheckSettlingTime(20), 20);
  EXPECT_EQ(CheckSettlingTime(6000000), 6000000);
  EXPECT_EQ(TakeMessages(), "");
  // A time outside the limits is reported but returned unchanged.
  EXPECT_EQ(CheckSettlingTime(10), 10);
  EXPECT_EQ(TakeMessages(), "Settling time 10 too short, min time is 20.\r\n");
  EXPECT_EQ(CheckSettlingTime(6000001), 6000001);
  EXPECT_EQ(TakeMessages(), "Settling time 6000001 too long, max time is 6000000.\r\n");

  // Microseconds to ticks is us / 32 plus 0.5, truncated: 450 / 32 = 14.06 gives 14.
  EXPECT_EQ(MicrosecondsToSettleTicks(450), 14);  // 14.06 + 0.5
  EXPECT_EQ(MicrosecondsToSettleTicks(200), 6);   // 6.25 + 0.5
  EXPECT_EQ(MicrosecondsToSettleTicks(900), 28);  // 28.125 + 0.5
  EXPECT_EQ(MicrosecondsToSettleTicks(16), 1);    // 0.5 + 0.5
  // Ticks back to microseconds is ticks x 32 + 5, so 450 round-trips to 453, and zero ticks still
  // give 5.
  EXPECT_EQ(SettleTicksToMicroseconds(14), 453);
  EXPECT_EQ(SettleTicksToMicroseconds(0), 5);
}

TEST_F(AnalogRangesTest, ExcitationRangeIsStrictlyAboveEachLimit) {
  // Each limit belongs to the next smaller range: above 1000 gives 0, above 200 gives 1, and
  // anything else gives 2.
  EXPECT_EQ(RangeIndexForExcitation(2500), 0);
  EXPECT_EQ(RangeIndexForExcitation(1001), 0);
  EXPECT_EQ(RangeIndexForExcitation(1000), 1);
  EXPECT_EQ(RangeIndexForExcitation(201), 1);
  EXPECT_EQ(RangeIndexForExcitation(200), 2);
  EXPECT_EQ(RangeIndexForExcitation(20), 2);
}

TEST_F(AnalogRangesTest, DacCodeIsSignAndMagnitudeOfFullScale4096) {
  // Millivolts scale by 32767 / 4096, so 4096 reaches the 32767 ceiling.
  EXPECT_EQ(DacCodeForMillivolts(4096.0f), 32767);
  EXPECT_EQ(DacCodeForMillivolts(5000.0f), 32767);  // clamped
  EXPECT_EQ(DacCodeForMillivolts(2500.0f), 19999);  // 19999.39 + 0.5
  // A negative value sets 0x8000 above its magnitude, and adding 0.5 before truncating toward zero
  // leaves it one count below the positive case.
  EXPECT_EQ(DacCodeForMillivolts(-2500.0f), 0xCE1E);  // -19998 as 0x8000 + 19998
  EXPECT_EQ(DacCodeForMillivolts(-0.25f), 0x8001);    // -1.9999 + 0.5 truncates to -1
  // A magnitude that truncates to zero gives plain 0, not 0x8000.
  EXPECT_EQ(DacCodeForMillivolts(-0.125f), 0);        // -0.99997 + 0.5 truncates to 0
  // -5000 clamps to -32767, and -32767 + 0.5 truncates to -32766.
  EXPECT_EQ(DacCodeForMillivolts(-5000.0f), 0x8000 + 32766);
  EXPECT_EQ(DacCodeForMillivolts(1000.0f), 8000);     // 7999.76 + 0.5
  EXPECT_EQ(DacCodeForMillivolts(32768.0f), 32768);   // the value that passes unchanged
  EXPECT_EQ(DacCodeForMillivolts(0.0f), 0);
}

}  // namespace
