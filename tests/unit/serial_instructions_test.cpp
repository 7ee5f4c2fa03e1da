// The serial-port and modem instructions: what their records carry, the refused ports, the dial list,
// the static hang-up records and the outcome of a dial sequence.
#include "comms/serial_instructions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comms/com_ports.h"
#include "comms_fixture.h"
#include "statements/executors.h"
#include "measure/terminal_usage.h"

namespace {

using SerialInstructionsTest = CommsTest;

// ComC3 is stored as the constant 10 and the terminator 13 as a LONG constant. The port's
// terminals are booked at PortUsageTable index 2, the C3 entry.
TEST_F(SerialInstructionsTest, SerialInRecord) {
  auto* r = One<SerialInputRecord>("SerialIn(S, ComC3, 150, 13, 20)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNextRecord);
  EXPECT_EQ(r->timeout, 150);
  EXPECT_EQ(r->destinationSize, 20u);
  EXPECT_NE(r->destination.code, 0u);
  ASSERT_NE(r->port.value, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(r->port.value)), 10);
  ASSERT_NE(r->terminator, 0u);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(r->terminator)), 13);
  EXPECT_EQ(r->terminatorType & kParamTypeClassMask, kParamLong);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(r->maxCharacters.value)), 20);
  EXPECT_EQ(r->sequence, 0u);
  // The port's terminals are booked under SerialIn.
  EXPECT_EQ(PortUsageTable[2].use, kPortUseCom);

  // A variable port is left to run time; a network port given negative needs no check.
  EXPECT_NE(One<SerialInputRecord>("SerialIn(S, L, 150, 13, 20)"), nullptr);
  EXPECT_NE(One<SerialInputRecord>("SerialIn(S, -33, 150, 13, 20)"), nullptr);
  EXPECT_EQ(Messages(), "");
}

// A negative port is taken by its magnitude, so -12 means ComC7. That is refused here because
// PortSet has already booked terminal index 6 for output, while 16 has no port record at all.
TEST_F(SerialInstructionsTest, SerialInRefusesAPortWithoutARecord) {
  EXPECT_EQ(One<SerialInputRecord>("SerialIn(S, 16, 150, 13, 20)"), nullptr);
  EXPECT_EQ(Messages(), "line 1: ComPort 16 illegal.\r\n");
  AllocPort(6, kPortUseOutput, "PortSet", 0);
  EXPECT_EQ(One<SerialInputRecord>("SerialIn(S, -12, 150, 13, 20)"), nullptr);  // ComC7 by magnitude
  EXPECT_EQ(Messages(),
            "line 1: ComPort 16 illegal.\r\n"
            "line 1: SerialIn: channel C7 already in use or unavailable.\r\n");
}

// SerialBrk accepts only the odd C-terminal ports or a variable. Each refused port (RS232, RF or
// the number 40) adds one message of its own.
TEST_F(SerialInstructionsTest, SerialBrkPorts) {
  for (const char* port : {"ComC1", "ComC3", "ComC5", "ComC7", "L"}) {
    auto* r = One<SerialBrkRecord>(std::string("SerialBrk(") + port + ", 5)");
    ASSERT_NE(r, nullptr) << port;
    EXPECT_EQ(r->executor, kExecutorNextRecord);
  }
  EXPECT_EQ(Messages(), "");
  for (const char* port : {"ComRS232", "ComRF", "40"})
    One<SerialBrkRecord>(std::string("SerialBrk(") + port + ", 5)");
  EXPECT_EQ(Messages(),
            "line 1: Invalid COM port, must use COMC1, COMC3..COMC7\r\n"
            "line 1: Invalid COM port, must use COMC1, COMC3..COMC7\r\n"
            "line 1: Invalid COM port, must use COMC1, COMC3..COMC7\r\n");
}

// PortBridge compiles to no record at all, and a bridge parameter that is not a LONG Array(2,3) is
// refused.
TEST_F(SerialInstructionsTest, PortBridgeMakesNoRecord) {
  EXPECT_EQ(One<ModemHangupRecord>("PortBridge(En, Br)"), nullptr);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(Messages(), "");
  One<ModemHangupRecord>("PortBridge(Coil, R)");  // an array of booleans is still a variable of the type
  EXPECT_EQ(Messages(), "line 1: Bridge parameter must be an Array(2,3) of type long.\r\n");
}

// Each DialSequence record links to the next through nextDialSequence, starting at
// FirstDialSequence. The records sit at positions 0 and 2 with their End records at 1 and 3, and
// the last link is 0.
TEST_F(SerialInstructionsTest, DialSequencesFormAList) {
  Compile({"DialSequence(7)", "EndDialSequence(X)", "DialSequence(9)", "EndDialSequence(L)"});
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(records.size(), 4u);
  auto* first = HostPtr<DialSequenceRecord>(FirstDialSequence());
  ASSERT_EQ(AddrOf(first), records[0]);
  EXPECT_EQ(first->address, 7);
  EXPECT_EQ(first->nextDialSequence, records[2]);
  EXPECT_EQ(HostPtr<DialSequenceRecord>(records[2])->address, 9);
  EXPECT_EQ(HostPtr<DialSequenceRecord>(records[2])->nextDialSequence, 0u);
}

// The EndDialSequence executor returns 0 when its result variable is zero and kDialFailed
// otherwise. For a FLOAT, -0.0 counts as zero and NaN counts as failure.
TEST_F(SerialInstructionsTest, TheOutcomeOfADialSequence) {
  Compile({"DialSequence(7)", "EndDialSequence(X)", "DialSequence(8)", "EndDialSequence(L)"});
  LoggerAddr end = records[1];
  struct Case {
    float value;
    LoggerAddr outcome;
  } cases[] = {
      {0.0f, 0}, {-0.0f, 0}, {1.0f, kDialFailed}, {std::numeric_limits<float>::quiet_NaN(), kDialFailed}};
  for (const Case& c : cases) {
    SetFloat("X", c.value);
    EXPECT_EQ(RunExecutor(end), c.outcome) << c.value;
  }
  // A LONG result counts by its integer value: 0x80000000 (the bits of -0.0) is not 0.
  end = records[3];
  for (int32_t value : {0, INT32_MIN, 1}) {
    SetLong("L", value);
    EXPECT_EQ(RunExecutor(end), value == 0 ? 0u : kDialFailed) << value;
  }
}

// Hang-up records are static, one per port number and not allocated in the record stream: ComC1 is
// entry 8, ComRF is entry 13, and 14 is past the table. An entry never compiled, such as 0, keeps
// executor 0, and EndModemHangup closes its chain.
TEST_F(SerialInstructionsTest, HangupRecordsAreThePortsOwn) {
  Compile({"ModemHangup(ComC1)", "EndModemHangup", "ModemHangup(ComRF)", "EndModemHangup"});
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], AddrOf(ModemHangupRecordOf(8)));
  EXPECT_EQ(records[2], AddrOf(ModemHangupRecordOf(13)));
  EXPECT_EQ(ModemHangupRecordOf(8)->executor, kExecutorNextRecord);
  EXPECT_EQ(HostPtr<ModemHangupRecord>(records[1])->executor, kExecutorEndChain);
  EXPECT_EQ(ModemHangupRecordOf(0)->executor, 0u);
  EXPECT_EQ(ModemHangupRecordOf(14), nullptr);
  // ComC1's hang-up books its terminals.
  EXPECT_EQ(PortUsageTable[0].use, kPortUseCom);
}

TEST_F(SerialInstructionsTest, HangupAfterBeginProg) {
  Compile({"BeginProg", "ModemHangup(ComRS232)", "EndModemHangup"});
  EXPECT_EQ(Messages(),
            "line 2: ModemHangup() declared after BeginProg.\r\n"
            "line 3: BeginProg within a ModemHangup sequence.\r\n");
}

}  // namespace
