// The module instructions with records of their own: supply voltage, AC power, period averaging,
// thermocouple compensation and offset reading, compiled from whole programs and run against a filled
// receive ring.
#include <gtest/gtest.h>

#include <string>

#include "base/numeric.h"
#include "measure/xmd_outputs.h"
#include "measure/xmd_power_tc.h"
#include "program_run_fixture.h"

namespace {

// Fixture for the module-instruction tests: each test compiles a whole program, then inspects or
// runs the records left for one executor.
class XmdFamiliesTest : public ProgramRunTest {
 protected:
  // Expects exactly one record for the executor. With none it returns null, so the caller's
  // ASSERT_NE stops the test. With several it reports the failure but still hands back the first.
  template <typename Record>
  static Record* OnlyRecord(uint32_t executor) {
    std::vector<LoggerAddr> found = Records(executor);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : HostPtr<Record>(found[0]);
  }
};

// A variable argument of a module output would make the program sequential unless PipeLine mode is asked for.
std::string InScan(const std::string& body, const char* mode = "") {
  // The mode text goes before the declarations, so a mode line such as PipeLineMode heads the
  // program. P(40) leaves room for the 12-place AC power layout and H(400) for the 363 harmonic
  // values. Q is the scalar used for variable arguments and single-value results.
  return std::string(mode) + "Public P(40), Q, H(400)\r\nBeginProg\r\n  Scan (1,Sec,3,0)\r\n" + body +
         "\r\n  NextScan\r\nEndProg\r\n";
}

// Puts `values` into the command's receive ring as the module would have delivered them.
void Deliver(BusCommandRecord* command, const std::vector<float>& values) {
  // The ring must already be allocated and hold the values plus one more 4-byte word. A failed
  // ASSERT returns from this helper only, so the calling test goes on running.
  auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
  ASSERT_NE(receive, nullptr);
  ASSERT_NE(receive->ringStart, 0u);
  ASSERT_GE(receive->ringEnd - receive->ringStart, values.size() * 4 + 4);
  // Setting state to 0 and the read position to the ring start, then placing the write position
  // just past the last value, leaves exactly values.size() x 4 bytes pending. For example, three
  // floats give 12 bytes.
  receive->state = 0;
  receive->readPosition = receive->ringStart;
  LoggerAddr w = receive->ringStart;
  for (float v : values) StoreAt<float>(HostPtr(w), v), w += 4;
  receive->writePosition = w;
}

TEST_F(XmdFamiliesTest, AcPowerCountsAndResultBytes) {
  // Configuration 3: three voltage inputs, one current input: (1 x 4 + 2) x 3 x 4 + 8 = 80 bytes.
  EXPECT_EQ(Compile(InScan("XMD_ACPower (VOLT42,5,P(),3,60,1,1.0,0,5,1.0,0,1)")), "");
  auto* r = OnlyRecord<XmdAcPowerRecord>(kExecutorXmdAcPower);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->payload[kApVoltageCount], 3);
  EXPECT_EQ(r->payload[kApCurrentCount], 1);
  EXPECT_EQ(r->command.resultBytes, 80u);
  EXPECT_EQ(r->command.kind, 8);
  EXPECT_EQ(r->command.serialLength, 52u);
  EXPECT_EQ(r->harmonicsCount, 0u);
  EXPECT_EQ(r->payload[kApFlags] & kApFlagHarmonics, 0);
  // A positive time shows a module time was computed for this command, unlike the offset reading
  // on TEMP50 below, which gets 0.
  EXPECT_GT(r->command.time, 0.0f);

  // 50 Hz: 120 cycles; configuration 1 with two current inputs and harmonics: 121 x 3 x 1 = 363 values
  // after the (2 x 4 + 2) x 1 x 4 + 8 = 48 bytes.
  EXPECT_EQ(Compile(InScan("XMD_ACPower (VOLT42,5,P(),1,50,1,1.0,0,3,1.0,0,2,H())")), "");
  r = OnlyRecord<XmdAcPowerRecord>(kExecutorXmdAcPower);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->payload[kApCycles], 120);
  EXPECT_EQ(r->harmonicsCount, 363u);
  EXPECT_NE(r->payload[kApFlags] & kApFlagHarmonics, 0);
  // Harmonic values extend the result past the 48-byte base block at 4 bytes each: 48 + 363 x 4 =
  // 1500.
  EXPECT_EQ(r->command.resultBytes, 48u + 363u * 4u);
  EXPECT_NE(r->harmonics, 0u);
}

TEST_F(XmdFamiliesTest, AcPowerConfigurationOutOfRange) {
  // Configuration 4 is one past the legal 1..3. Only the message text is checked, found anywhere
  // in the compile output.
  const std::string m = Compile(InScan("XMD_ACPower (VOLT42,5,P(),4,60,1,1.0,0,5,1.0,0,1)"));
  EXPECT_NE(m.find("Legal XMD_ACPower configuration is 1..3"), std::string::npos) << m;
}

TEST_F(XmdFamiliesTest, ModulesThatDoNotServeTheInstruction) {
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"XMD_TCComp (VOLT64V1,5,P(),1,1,0,60.0,0)",
       "XMD_TCComp instruction not supported by module VOLT64V1."},
      {"XMD_OffsetRd (TEMP50,6,P())", "XMD_OffsetRd instruction not supported by module TEMP50."},
      {"XMD_Battery (SPECTRUM73,7,P())", "XMD_Battery instruction not supported by module SPECTRUM73."},
      {"XMD_PeriodAvg (TEMP50,8,P(),1,0,1,0,0,10,100,1,0)",
       "XMD_PeriodAvg instruction not supported by module TEMP50."},
      {"XMD_ACPower (TEMP50,9,P(),3,60,1,1.0,0,5,1.0,0,1)",
       "XMD_ACPower instruction not supported by module TEMP50."},
  };
  // Each statement compiles as a whole program of its own. On failure the statement and the full
  // compile output are printed.
  for (const Case& c : cases) {
    const std::string m = Compile(InScan(c.statement));
    EXPECT_NE(m.find(c.message), std::string::npos) << c.statement << "\n" << m;
  }
  // The offset reading on a module that cannot give it needs no module time.
  Compile(InScan("XMD_OffsetRd (TEMP50,6,P())"));
  auto* r = OnlyRecord<XmdOffsetRdRecord>(kExecutorXmdOffsetRd);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->command.time, 0.0f);
  EXPECT_EQ(r->command.kind, 22);
  EXPECT_EQ(r->command.resultBytes, 8u);
}

TEST_F(XmdFamiliesTest, BatteryAndTcCompCommands) {
  // Both statements share one program, and each record is found by its own executor. Battery's
  // payload shows one repetition on channel 3, with range and notch words 0.
  EXPECT_EQ(Compile(InScan("XMD_Battery (XMD_AV5,5,Q)\r\nXMD_TCComp (VOLT42,6,P(),3,2,1,60.0,0)")), "");
  auto* b = OnlyRecord<XmdBatteryRecord>(kExecutorXmdBattery);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->command.kind, 10);
  EXPECT_EQ(b->command.count, 10);
  EXPECT_EQ(b->command.resultBytes, 4u);
  EXPECT_EQ(b->payload[kAcReps], 1);
  EXPECT_EQ(b->payload[kAcChannel], 3);
  EXPECT_EQ(b->payload[kAcRange], 0);
  EXPECT_EQ(b->payload[kAcNotch], 0);
  EXPECT_GT(b->command.time, 0.0f);
  auto* t = OnlyRecord<XmdTcCompRecord>(kExecutorXmdTcComp);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->command.kind, 39);
  // The 12 result bytes match the three 4-byte values delivered below, which land in P(0..2).
  EXPECT_EQ(t->command.serialLength, 24u);
  EXPECT_EQ(t->command.resultBytes, 12u);
  EXPECT_EQ(t->payload[kTcChannel], 2);

  // The battery ring is run with nothing delivered, so Q ends as all-ones bits.
  RunAll(kExecutorXmdBattery);
  EXPECT_EQ(FloatBits(Get<float>("Q")), 0xFFFFFFFFu);  // no module answered
  // The delivered values reach P unchanged and in order.
  Deliver(&t->command, {10.5f, 11.5f, 12.5f});
  RunAll(kExecutorXmdTcComp);
  EXPECT_EQ(Get<float>("P", 0), 10.5f);
  EXPECT_EQ(Get<float>("P", 2), 12.5f);
}

TEST_F(XmdFamiliesTest, PeriodAverageScalesEachValue) {
  // The statement's last two arguments act as multiplier 2 and offset 1 on each value: 3 x 2 + 1 =
  // 7 and 4 x 2 + 1 = 9. The 8 result bytes are the two 4-byte values.
  EXPECT_EQ(Compile(InScan("XMD_PeriodAvg (VOLT42,5,P(),2,0,1,0,0,10,100,2,1)")), "");
  auto* r = OnlyRecord<XmdPeriodAvgRecord>(kExecutorXmdPeriodAvg);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->command.kind, 24);
  EXPECT_EQ(r->command.count, 7);
  EXPECT_EQ(r->command.resultBytes, 8u);
  Deliver(&r->command, {3.0f, 4.0f});
  RunAll(kExecutorXmdPeriodAvg);
  EXPECT_EQ(Get<float>("P", 0), 7.0f);
  EXPECT_EQ(Get<float>("P", 1), 9.0f);
}

TEST_F(XmdFamiliesTest, AcPowerPlacesValuesAndDropsThoseBeyondTheDestination) {
  // Configuration 2: one group of two currents; D = lead, P1[2], P2, P3[1], P4[2], P5[2], P6[1], P7[2]
  // (12 places). Received: P3, P6, then per current P4, P7, P1, P5, then the lead and P2.
  EXPECT_EQ(Compile(InScan("XMD_ACPower (VOLT42,5,P(),2,60,1,1.0,0,5,1.0,0,1)")), "");
  auto* r = OnlyRecord<XmdAcPowerRecord>(kExecutorXmdAcPower);
  ASSERT_NE(r, nullptr);
  // The result size is fixed first so the 12 delivered floats exactly fill it: (2 x 4 + 2) x 1 x 4
  // + 8 = 48 bytes.
  ASSERT_EQ(r->command.resultBytes, ((2u * 4u + 2u) * 1u * 4u) + 8u);
  std::vector<float> v;
  // Value 100 + k marks arrival position k, so each destination shows which received word it took.
  for (int k = 0; k < 12; ++k) v.push_back(100.0f + static_cast<float>(k));
  Deliver(&r->command, v);
  RunAll(kExecutorXmdAcPower);
  // Traced: P3 is k 0 and P6 is k 1. The first current's P4, P7, P1, P5 are k 2..5 and the second
  // current's are k 6..9. The lead is k 10 and P2 is k 11. Placed as lead, P1[2], P2, P3, P4[2],
  // P5[2], P6, P7[2], this gives 110, 104, 108, 111, 100, 102, 106, 105, 109, 101, 103, 107.
  const float expected[12] = {110, 104, 108, 111, 100, 102, 106, 105, 109, 101, 103, 107};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Get<float>("P", i), expected[i]) << i;

  // A destination shorter than the layout keeps only its own places.
  EXPECT_EQ(Compile("Public S(3), Q\r\nBeginProg\r\n  Scan (1,Sec,3,0)\r\n"
                    "XMD_ACPower (VOLT42,6,S(),2,60,1,1.0,0,5,1.0,0,1)\r\n  NextScan\r\nEndProg\r\n"),
            "");
  r = OnlyRecord<XmdAcPowerRecord>(kExecutorXmdAcPower);
  ASSERT_NE(r, nullptr);
  // Q, declared after S, is preset to -1 and must keep it, which shows places 4 to 12 are dropped
  // rather than written.
  Set<float>("Q", {-1.0f});
  Deliver(&r->command, v);
  RunAll(kExecutorXmdAcPower);
  // S takes the first three layout places: the lead (110), then P1 for both currents (104 and
  // 108).
  EXPECT_EQ(Get<float>("S", 0), 110.0f);
  EXPECT_EQ(Get<float>("S", 2), 108.0f);
  EXPECT_EQ(Get<float>("Q"), -1.0f);
}

}  // namespace

namespace {

TEST_F(XmdFamiliesTest, ModuleDelayLivesOnlyInTheSchedule) {
  // With option 0 the compile succeeds and leaves no delay executor record.
  EXPECT_EQ(Compile(InScan("XMD_Delay (VOLT42,5,0,500,mSec)")), "");
  EXPECT_TRUE(Records(kExecutorXmdDelay).empty());
  // The handler and the module check both report 61 minutes.
  const std::string m = Compile(InScan("XMD_Delay (VOLT42,6,0,61,Min)"));
  const std::string message = "Measurement Delay Exceeds 60 min.";
  const size_t first = m.find(message);
  ASSERT_NE(first, std::string::npos) << m;
  // A second search starting one character past the first hit requires another occurrence of the
  // message.
  EXPECT_NE(m.find(message, first + 1), std::string::npos) << m;
  // With option 0 the interval must be a constant, so Q is refused. Option 2 is outside the
  // accepted values.
  const std::string variable = Compile(InScan("XMD_Delay (VOLT42,7,0,Q,Sec)"));
  EXPECT_NE(variable.find("Measurement delay must have constant interval."), std::string::npos) << variable;
  EXPECT_NE(Compile(InScan("XMD_Delay (VOLT42,8,2,1,Sec)")).find("Illegal option 2"), std::string::npos);
}

TEST_F(XmdFamiliesTest, LoggerDelays) {
  // Each case gives the interval text, how many delay records the compile leaves, and the delay
  // and option bytes stored in that record.
  struct Case {
    const char* interval;
    size_t records;
    uint32_t loggerDelay;
    uint8_t option;
    const char* message;
  } cases[] = {
      {"2,mSec", 1, 2000, 0x81, ""},  // under 3 ms: busy-wait in microseconds
      {"5,mSec", 1, 6, 0x01, ""},
      {"0,Sec", 0, 0, 0, ""},
      {"25,Hr", 1, 0, 0x01, "Max Delay is 24 Hours."},
      {"Q,Sec", 1, 0, 0x01, ""},  // a run-time interval
  };
  // All cases use option 1. A 5 ms interval is stored as 6, while 2 ms switches to 0x81 and 2000.
  // An out-of-range or run-time interval still makes a record with delay 0, and a zero interval
  // makes none.
  for (const Case& c : cases) {
    const std::string m = Compile(InScan(std::string("XMD_Delay (VOLT42,5,1,") + c.interval + ")"));
    // An empty expected message means the compile must report nothing at all. Otherwise its text
    // need only contain the message.
    if (c.message[0] == 0) {
      EXPECT_EQ(m, "") << c.interval;
    } else {
      EXPECT_NE(m.find(c.message), std::string::npos) << c.interval << "\n" << m;
    }
    std::vector<LoggerAddr> found = Records(kExecutorXmdDelay);
    ASSERT_EQ(found.size(), c.records) << c.interval;
    // The zero-interval case expects no record, so there is nothing left to inspect.
    if (found.empty()) continue;
    auto* r = HostPtr<XmdDelayRecord>(found[0]);
    EXPECT_EQ(r->loggerDelay, c.loggerDelay) << c.interval;
    EXPECT_EQ(r->option, c.option) << c.interval;
  }
}

TEST_F(XmdFamiliesTest, SwitchStatesAndPorts) {
  // PipeLineMode heads the program. Two of the three switch statements take a variable state (Q
  // and P(1)).
  EXPECT_EQ(Compile(InScan("XMD_SW12 (VOLT46,5,1,Q)\r\nXMD_SW12 (VOLT46,5,2,P(1))\r\nXMD_SW12 (VOLT46,5,1,1)",
                           "PipeLineMode\r\n")),
            "");
  std::vector<LoggerAddr> found = Records(kExecutorXmdSwitch);
  ASSERT_EQ(found.size(), 2u);  // the constant state is carried by the schedule alone
  for (int i = 0; i < 2; ++i) {
    auto* r = HostPtr<XmdSwitchRecord>(found[i]);
    // The state word reads 0 for the first record and 1 for the second. The port is 1200 plus the
    // switch argument: 1 gives 1201 and 2 gives 1202.
    EXPECT_EQ(r->payload[kSwState], i);
    EXPECT_EQ(r->payload[kSwFlags] & kSwFlagVariable, kSwFlagVariable);
    EXPECT_EQ(r->payload[kSwPort], 1201 + i);
    EXPECT_EQ(r->command.kind, 28);
  }
  // XMD_AV5 reports the port as unrecognized yet still gets a record with port 501. Switched power
  // on VOLT64V60 maps to port 1202.
  const std::string m =
      Compile(InScan("XMD_SW12 (XMD_AV5,6,2,Q)\r\nXMD_SWPower (VOLT64V60,7,Q)", "PipeLineMode\r\n"));
  EXPECT_NE(m.find("Unrecognized port!"), std::string::npos) << m;
  found = Records(kExecutorXmdSwitch);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(HostPtr<XmdSwitchRecord>(found[0])->payload[kSwPort], 501);
  EXPECT_EQ(HostPtr<XmdSwitchRecord>(found[1])->payload[kSwPort], 1202);
  const std::string power = Compile(InScan("XMD_SWPower (VOLT42,8,Q)"));
  EXPECT_NE(power.find("XMD_SWPower instruction not supported by module VOLT42."), std::string::npos)
      << power;
}

TEST_F(XmdFamiliesTest, ExcitationMultiplexerAndPulseRecords) {
  // PipeLine mode: constant arguments make no record, variable ones do, with the module's next index.
  EXPECT_EQ(Compile(InScan("XMD_ExciteV (VOLT42,5,1,2500,0)\r\nXMD_ExciteI (VOLT42,5,2,Q,0)\r\n"
                           "XMD_MuxSelect (VOLT42,5,1,2,10,Q,0)\r\nXMD_PulsePort (VOLT42,5,1,10)",
                           "PipeLineMode\r\n")),
            "");
  std::vector<LoggerAddr> excite = Records(kExecutorXmdExcite);
  ASSERT_EQ(excite.size(), 1u);
  auto* e = HostPtr<XmdExciteRecord>(excite[0]);
  // Only the variable-current excitation makes a record: kind 17, with magnitude word 0 because
  // its magnitude is the variable Q.
  EXPECT_EQ(e->command.kind, 17);
  EXPECT_EQ(e->payload[kExMagnitude], 0);
  EXPECT_EQ(e->payload[kExFlags], kExFlagVariable);
  std::vector<LoggerAddr> mux = Records(kExecutorXmdMuxSelect);
  ASSERT_EQ(mux.size(), 1u);
  // Mux select made a record because one argument is Q. The all-constant pulse-port statement made
  // none.
  auto* x = HostPtr<XmdMuxSelectRecord>(mux[0]);
  EXPECT_EQ(x->payload[kMuxChannel], 1);
  EXPECT_EQ(x->payload[kMuxFlags] & kMuxFlagVariable, kMuxFlagVariable);
  EXPECT_TRUE(Records(kExecutorXmdPulsePort).empty());

  // Sequential mode keeps every record; the constant magnitude is checked and limited.
  const std::string m = Compile("SequentialMode\r\n" +
                                InScan("XMD_ExciteV (VOLT42,5,1,6000,0)\r\nXMD_PulsePort (VOLT42,5,1,10)"));
  // 6000 is reported, then stored as the 5000 ceiling. This constant excitation is kind 18 rather
  // than 17.
  EXPECT_NE(m.find("Excitation magnitude: 6000 exceeds 5000."), std::string::npos) << m;
  excite = Records(kExecutorXmdExcite);
  ASSERT_EQ(excite.size(), 1u);
  e = HostPtr<XmdExciteRecord>(excite[0]);
  EXPECT_EQ(e->command.kind, 18);
  EXPECT_EQ(e->payload[kExMagnitude], 5000);
  EXPECT_EQ(Records(kExecutorXmdPulsePort).size(), 1u);
  EXPECT_NE(Compile(InScan("XMD_PulsePort (TEMP50,9,1,10)"))
                .find("XMD_PulsePort instruction not supported by module TEMP50."),
            std::string::npos);
}

}  // namespace
