// The analog front ends that rebuild or shift their statement before the shared compile: the command
// each leaves for the module, after the module check, on an XMD-AV9 (large class).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "measure/xmd_analog.h"
#include "program_run_fixture.h"

namespace {

using XmdFrontEndsTest = ProgramRunTest;

using Payload = std::array<int32_t, kAnalogCheckWords>;

Payload PayloadOf(const AnalogMeasurementRecord* r) {
  Payload p{};
  for (int i = 0; i < kAnalogCheckWords; ++i) p[static_cast<size_t>(i)] = r->payload[i];
  return p;
}

TEST_F(XmdFrontEndsTest, RebuiltAndShiftedStatementsReachTheModule) {
  ASSERT_EQ(Compile("PipeLineMode\r\n"
                    "Public PTemp(2), Load(2), Level(3), Pot(2), Soil(4), Air(2), Bead\r\n"
                    "Dim Span(2) = {1.25, 0.8}\r\n"
                    "BeginProg\r\n"
                    "  Scan (1,Sec,3,0)\r\n"
                    "    XMD_PanelTemp (XMD_AV9,3,PTemp(),2,1,60)\r\n"
                    "    XMD_BrFull6W (XMD_AV9,3,Load(),2,mv200,mv5000,1,1,2,2500,True,True,0,60,Span(),0)\r\n"
                    "    XMD_BrHalf (XMD_AV9,3,Level(),3,mv5000,5,2,3,2500,False,0,60,1,0)\r\n"
                    "    XMD_BrHalf3W (XMD_AV9,3,Pot(),2,mv5000,9,3,2,2500,True,0,60,100,0)\r\n"
                    "    XMD_TCDiff (XMD_AV9,3,Soil(),4,mv200,7,TypeT,PTemp(1),True,0,60,1,0)\r\n"
                    "    XMD_TCSe (XMD_AV9,3,Air(),2,mv200,23,TypeE,PTemp(2),True,250,60,1.8,32)\r\n"
                    "    XMD_Therm41 (XMD_AV9,3,Bead,1,26,4,0,60,1,0)\r\n"
                    "  NextScan\r\n"
                    "EndProg\r\n"),
            "");
  std::vector<LoggerAddr> records = Records(kExecutorXmdAnalog);
  ASSERT_EQ(records.size(), 7u);
  auto at = [&](size_t i) { return HostPtr<AnalogMeasurementRecord>(records[i]); };
  // Words: reps, range code, second range code, channel, excitation channel, MeasPEx, excitation,
  // settling, rate code, flags. Ranges mv5000 -> 0, mv200 -> 2; a notch of 60 lies in [55, 80): rate
  // code 8; a settling of 0 becomes 500.
  struct Expected {
    uint16_t kind;
    Payload payload;
    uint8_t scaled;
  };
  const Expected expected[] = {
      // Panel temperature: range 800 fixed, excitation channel 1, MeasPEx = reps, 5000 mV, 500 us, flags
      // 0x10 (reverse excitation); no multiplier or offset.
      {23, {2, 0, 0, 1, 1, 2, 5000, 500, 8, 0x10}, 0},
      // Six-wire bridge: both ranges from the statement; reverse differential and excitation (0x11) kept,
      // 0x8E set: 0x9F.
      {12, {2, 2, 0, 1, 1, 2, 2500, 500, 8, 0x9F}, 1},
      // Half bridge: second range = range; no reversal kept, 0x88 set.
      {13, {3, 0, 0, 5, 2, 3, 2500, 500, 8, 0x88}, 1},
      // Three-wire half bridge: reverse excitation kept (0x10), 0x8A set: 0x9A.
      {14, {2, 0, 0, 9, 3, 2, 2500, 500, 8, 0x9A}, 1},
      // Thermocouples: the reference and type taken out, the rest moved up. Differential: reverse (1)
      // kept, 0x0C set; single-ended: measure offset (1) kept, 0x08 set; settling 250 stays.
      {29, {4, 2, 2, 7, 1, 4, 0, 500, 8, 0x0D}, 1},
      {30, {2, 2, 2, 23, 1, 2, 0, 250, 8, 0x09}, 1},
      // Thermistor: range 804 (code 2) fixed, excitation channel 4, MeasPEx = reps, 5000 mV, flags 0x98.
      {31, {1, 2, 2, 26, 4, 1, 5000, 500, 8, 0x98}, 1},
  };
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i)->command.kind, expected[i].kind);
    EXPECT_EQ(at(i)->command.count, 10);
    EXPECT_EQ(PayloadOf(at(i)), expected[i].payload);
    EXPECT_EQ(at(i)->scaled, expected[i].scaled);
    EXPECT_EQ(at(i)->command.resultBytes, static_cast<uint32_t>(expected[i].payload[0]) * 4u);
  }
  // The span array steps per repetition of the bridge.
  EXPECT_EQ(at(1)->multiplierPerRep, 1);
  EXPECT_EQ(at(2)->multiplierPerRep, 0);
  // The thermocouple blocks: type T (0) and E (1), the references the panel temperatures.
  const auto* tcDiff = HostPtr<ThermocoupleBlock>(at(4)->thermocouple);
  const auto* tcSe = HostPtr<ThermocoupleBlock>(at(5)->thermocouple);
  ASSERT_NE(tcDiff, nullptr);
  ASSERT_NE(tcSe, nullptr);
  EXPECT_EQ(tcDiff->type, 0);
  EXPECT_EQ(tcSe->type, 1);
  EXPECT_EQ(tcDiff->referenceAddress, AddrOf(ValueOf("PTemp")));
  EXPECT_EQ(tcSe->referenceAddress, AddrOf(ValueOf("PTemp")) + 4u);
  EXPECT_EQ(at(0)->thermocouple, 0u);
  // The panel temperature's time, single-ended without autorange, two conversions each reversed:
  // m = 1000000 / 60 + 210 + 500 + 1.3020834 = 17377.969; W = 2 x m x 2 = 69511.875;
  // V = (2 - 1) x 1000000 x 18 / 7680000 + W + 32.8125 + 5.078125 = 69552.109, up to 69553.
  EXPECT_EQ(at(0)->command.time, 69553.0f);
}

}  // namespace
