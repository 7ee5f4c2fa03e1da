/*
 * Tests that AllocPort records each use of a terminal in PortUsageTable, returns 0 when the use is
 * granted and 1 when it is refused, and writes a message that can be read back through
 * TakeMessages. Terminal indexes start at 0, while messages name them from C1. The tests cover
 * uses that conflict, uses that may repeat, pull options within a terminal pair, serial ports that
 * take a pair, and a device bus that takes a group of four. They also cover the checks on port
 * constants and the host's run-time readers.
 */
#include "measure/terminal_usage.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include <string>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {

using TerminalUsageTest = MeasureTest;

// Output on C1 refuses a pulse count there. The message is prefixed with the name passed as the
// third argument.
TEST_F(TerminalUsageTest, OutputThenPulseCountOnOneTerminalConflicts) {
  EXPECT_EQ(AllocPort(0, kPortUseOutput, "PortSet", 0), 0);
  EXPECT_EQ(AllocPort(0, kPortUsePulseCount, "Pulsecount", 0), 1);
  EXPECT_EQ(TakeMessages(), "Pulsecount: channel C1 already in use or unavailable.\r\n");
  // The refused use is not recorded, but the rule's mark on the partner is.
  EXPECT_EQ(PortUsageTable[0].use, kPortUseOutput);
  // Index 1, the other terminal of the pair C1 C2, gets the shared mark even though the request
  // was refused.
  EXPECT_EQ(PortUsageTable[1].mark & kPortMarkShared, kPortMarkShared);
  // Without a name the conflict is counted silently.
  EXPECT_EQ(AllocPort(0, kPortUsePulseCount, nullptr, 0), 1);
  EXPECT_EQ(TakeMessages(), "");
}

// Output, SDI12 and I2C may each be granted twice on one terminal, and PortGet may follow an
// output.
TEST_F(TerminalUsageTest, UsesThatMayRepeatOrShare) {
  EXPECT_EQ(AllocPort(2, kPortUseOutput, "PortSet", 0), 0);
  EXPECT_EQ(AllocPort(2, kPortUseOutput, "PortSet", 0), 0);
  EXPECT_EQ(AllocPort(2, kPortUsePortGet, "PortGet", 0), 0);
  EXPECT_EQ(AllocPort(2, kPortUsePwm, "PWM", 0), 0);  // PWM checks nothing
  EXPECT_EQ(AllocPort(4, kPortUseSdi12, "SDI12Recorder", 0), 0);
  EXPECT_EQ(AllocPort(4, kPortUseSdi12, "SDI12Recorder", 0), 0);
  EXPECT_TRUE(IsSdi12Terminal(4));
  EXPECT_EQ(AllocPort(6, kPortUseI2c, "I2COpen", 0), 0);
  EXPECT_EQ(AllocPort(6, kPortUseI2c, "I2COpen", 0), 0);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_FALSE(IsSdi12Terminal(2));
}

// In these cases a pull option of 2 is stored as kPortMarkPullB and 1 as kPortMarkPullA, ORed into
// the use.
TEST_F(TerminalUsageTest, PullOptionsMustAgreeWithinAPair) {
  EXPECT_EQ(AllocPort(1, kPortUsePulseCount, "Pulsecount", 2), 0);
  EXPECT_EQ(PortUsageTable[1].use, kPortUsePulseCount | kPortMarkPullB);
  EXPECT_EQ(AllocPort(0, kPortUsePulseCount, "Pulsecount", 1), 0);  // reported, yet granted
  EXPECT_EQ(TakeMessages(), "Pullup/PullDown Conflict on channel pair C1 C2.\r\n");
  EXPECT_EQ(PortUsageTable[0].use, kPortUsePulseCount | kPortMarkPullA);
  // The same options agree.
  EXPECT_EQ(AllocPort(7, kPortUsePulseCount, "Pulsecount", 4), 0);
  EXPECT_EQ(AllocPort(6, kPortUsePulseCount, "Pulsecount", 2), 0);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(TerminalUsageTest, SerialPortsTakeTheirTerminalPair) {
  EXPECT_EQ(AllocPort(9, kPortUseCom, "SerialOpen", 0), 0);  // ComC3: C3 and C4
  EXPECT_EQ(PortUsageTable[2].use, kPortUseCom);
  EXPECT_EQ(PortUsageTable[3].use, kPortUseCom);
  // C4 belongs to the open serial port, so SDI12 there is refused.
  EXPECT_EQ(AllocPort(3, kPortUseSdi12, "SDI12Recorder", 0), 1);
  EXPECT_EQ(TakeMessages(), "SDI12Recorder: channel C4 already in use or unavailable.\r\n");
  EXPECT_EQ(AllocPort(9, kPortUseCom, "SerialOpen", 0), 0);  // the same port again

  // Ports below ComC1 are not on the terminals: nothing is recorded.
  EXPECT_EQ(AllocPort(3, kPortUseCom, "SerialOpen", 0), 0);
  // Port numbers below 8, including negatives, return 0 without touching the table.
  EXPECT_EQ(AllocPort(-1, kPortUseCom, "SerialOpen", 0), 0);
  EXPECT_EQ(PortUsageTable[0].use, 0u);
  // COM ports 12 and 13 are refused, and their message carries no caller name.
  EXPECT_EQ(AllocPort(12, kPortUseCom, "SerialOpen", 0), 1);
  EXPECT_EQ(AllocPort(13, kPortUseCom, "SerialOpen", 0), 1);
  EXPECT_EQ(TakeMessages(),
            "Invalid COM port, must be COMC1..COMC7.\r\nInvalid COM port, must be COMC1..COMC7.\r\n");
  // Index 8 lies past C8, so it is refused with a range message rather than an in-use message.
  EXPECT_EQ(AllocPort(8, kPortUseOutput, "PortSet", 0), 1);
  EXPECT_EQ(TakeMessages(), "Invalid port, must be C1..C8.\r\n");
}

// A timer input on C1 blocks pulse count and SDI12 on its partner C2, but SDI12 on C4, in another
// pair, is granted. In the same way a digital trigger on C5 blocks a timer input on C6.
TEST_F(TerminalUsageTest, EdgeUsesExcludeEachOtherAcrossThePair) {
  EXPECT_EQ(AllocPort(0, kPortUseTimerInput, "TimerInput", 0), 0);
  EXPECT_EQ(AllocPort(1, kPortUsePulseCount, "Pulsecount", 0), 1);
  EXPECT_EQ(AllocPort(1, kPortUseSdi12, "SDI12Recorder", 0), 1);
  EXPECT_EQ(AllocPort(3, kPortUseSdi12, "SDI12Recorder", 0), 0);
  EXPECT_EQ(AllocPort(4, kPortUseDigTrig, "WaitDigTrig", 0), 0);
  EXPECT_EQ(AllocPort(5, kPortUseTimerInput, "TimerInput", 0), 1);
  EXPECT_EQ(TakeMessages(),
            "Pulsecount: channel C2 already in use or unavailable.\r\n"
            "SDI12Recorder: channel C2 already in use or unavailable.\r\n"
            "TimerInput: channel C6 already in use or unavailable.\r\n");
}

// QRB at index 4 sets terminals 5 and 6 to kPortUseQrb and gives terminal 7 only the shared mark.
TEST_F(TerminalUsageTest, DeviceBusTakesAGroupOfFour) {
  EXPECT_EQ(AllocPort(4, kPortUseQrb, "QRBBeginPort", 0), 0);
  EXPECT_EQ(PortUsageTable[5].use, kPortUseQrb);
  EXPECT_EQ(PortUsageTable[6].use, kPortUseQrb);
  EXPECT_EQ(PortUsageTable[7].mark, kPortMarkShared);
  EXPECT_EQ(AllocPort(4, kPortUseQrb, "QRBTMZ5", 0), 0);  // more devices on the same port
  EXPECT_EQ(AllocPort(5, kPortUseOutput, "PortSet", 0), 1);
  EXPECT_EQ(AllocPort(2, kPortUseSpi, "SPIOpen", 0), 1);  // its group C3..C6 meets the device bus
  EXPECT_EQ(TakeMessages(),
            "PortSet: channel C6 already in use or unavailable.\r\n"
            "SPIOpen: channel C3 already in use or unavailable.\r\n");
}

TEST_F(TerminalUsageTest, PortConstantChecks) {
  EXPECT_EQ(CheckPortC(101, "PortSet", kPortUseOutput, 1), 0);
  EXPECT_EQ(PortUsageTable[0].use, kPortUseOutput);
  EXPECT_EQ(CheckPortC(108, "PortGet", kPortUsePortGet, 0), 7);
  EXPECT_EQ(PortUsageTable[7].use, 0u);
  EXPECT_EQ(CheckPortC(109, "PortSet", kPortUseOutput, 1), -1);
  EXPECT_EQ(CheckPortC(100, "PortSet", kPortUseOutput, 1), -1);
  EXPECT_EQ(TakeMessages(), "Invalid port 109, use C1..C8.\r\nInvalid port 100, use C1..C8.\r\n");
  // RequirePortC returns its argument either way. A port constant passes silently, while a bare 5
  // is reported.
  EXPECT_EQ(RequirePortC(105), 105);
  EXPECT_EQ(RequirePortC(5), 5);
  EXPECT_EQ(TakeMessages(), "Port must be C1..C8.\r\n");
  EXPECT_EQ(ComPortToTerminal(8), 0);
  EXPECT_EQ(ComPortToTerminal(11), 6);
}

// On the host, ReadPortStates overwrites all eight states and both sw12 words with 0, and
// PortIsHigh gives 0 for every number tried, even those beyond C8.
TEST_F(TerminalUsageTest, RunTimeReadersSeeTheHostAsLow) {
  int32_t status[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t sw12[2] = {1, 1};
  ReadPortStates(status, sw12);
  for (int32_t s : status) EXPECT_EQ(s, 0);
  EXPECT_EQ(sw12[0], 0);
  EXPECT_EQ(sw12[1], 0);
  for (int32_t n : {0, 7, 8, 10, 11, 12}) EXPECT_EQ(PortIsHigh(n), 0) << n;
}

}  // namespace
