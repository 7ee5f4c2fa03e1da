// How local measurements and TCCalc turn their readings into values, in programs compiled whole and run
// through the logger's loop: the three-wire half bridge under autorange, and the thermocouple reference
// junction outside the span its conversion is trusted in.
#include <cmath>
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"

namespace {

using AnalogConversionTest = ProgramRunTest;

// A raw word of a reading: the sum of the average over the integration and, in bits 30-31, the range the
// converter took (((bits XOR 3) AND 3) is the range index).
uint32_t RawWord(uint32_t average, uint32_t rangeIndex, int32_t integration) {
  return ((rangeIndex ^ 3u) << 30) | (average * static_cast<uint32_t>(integration));
}

// BrHalf3W under AutoRange with an excitation result of 0.0004: F = 0.0004 x the gain of a reading's own
// range, W = V1 x F1 and the value (2 V F - W) / (1 - W). The gains are 0.000596 (+-5000 mV), 0.000119
// (+-1000 mV) and 0.0000238 (+-200 mV) mV a count; V1 and V are counts above the range's offset.
TEST_F(AnalogConversionTest, ThreeWireHalfBridgeScalesEachReadingWithItsOwnRange) {
  struct Case {
    uint32_t v1Range, v1, vRange, v;
    float expected;
  } cases[] = {
      // W = 1e6 x 0.0004 x 0.000596 = 0.2384; 2 V F = 2 x 1e5 x 0.0004 x 0.000119 = 0.00952;
      // (0.00952 - 0.2384) / (1 - 0.2384) = -0.22888 / 0.7616 = -0.300525.
      {0, 1000000, 1, 100000, -0.300525f},
      // W = 1e6 x 0.0004 x 0.000119 = 0.0476; 2 V F = 2 x 2e5 x 0.0004 x 0.000596 = 0.09536;
      // (0.09536 - 0.0476) / (1 - 0.0476) = 0.04776 / 0.9524 = 0.050147.
      {1, 1000000, 0, 200000, 0.050147f},
      // Both on +-1000 mV: W = 0.0476, 2 V F = 0.00952; -0.03808 / 0.9524 = -0.039983.
      {1, 1000000, 1, 100000, -0.039983f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v1Range * 10 + c.vRange);
    TearDown();
    SetUp();
    ASSERT_EQ(Compile("Public A(1)\r\nBeginProg\r\n  Scan (1,Sec,0,1)\r\n"
                      "    BrHalf3W (A(),1,AutoRange,1,Vx1,1,2500,False,0,0,1,0)\r\n  NextScan\r\nEndProg\r\n"),
              "");
    std::vector<LoggerAddr> bridges = Records(kExecutorLocalAnalog);
    ASSERT_EQ(bridges.size(), 1u);
    const auto& r = *HostPtr<LocalAnalogRecord>(bridges[0]);
    ASSERT_NE(r.excitationResult, 0u);
    ASSERT_LE(r.integration, 65);  // one word a reading
    StoreAt<float>(HostPtr(r.excitationResult), 0.0004f);
    CalibrationRangeRecord* ranges = CalibrationRanges();
    const float gains[3] = {0.000596f, 0.000119f, 0.0000238f};
    for (int i = 0; i < 3; ++i) ranges[i].offset = 8388608.0, ranges[i].gain = gains[i];
    auto* raw = HostPtr<uint32_t>(LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) + r.resultOffset * 4u);
    StoreAt<uint32_t>(raw, RawWord(8388608 + c.v1, c.v1Range, r.integration));
    StoreAt<uint32_t>(raw + 1, RawWord(8388608 + c.v, c.vRange, r.integration));
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_NEAR(Get<float>("A"), c.expected, 2e-6f);
  }
}

// A reference temperature is converted only inside the span where the type's conversion keeps within
// 0.1 C of the reference functions (type K -95..209 C, type T -219..434 C, type B -55..777 C, below 0 C
// as it always was); outside it the repetition is not-a-number. With 0 mV over the junction the value is
// the reference temperature itself, within the conversions' 0.1 C.
TEST_F(AnalogConversionTest, ThermocoupleReferenceOutsideItsSpanIsNotANumber) {
  ASSERT_EQ(Compile("Public TcK(4), MvK(4), RefK(4), TcT(2), MvT(2), RefT(2), TcB(2), MvB(2), RefB(2)\r\n"
                    "BeginProg\r\n  Scan (1,Sec,0,1)\r\n"
                    "    RefK(1) = 85 : RefK(2) = 300 : RefK(3) = -55 : RefK(4) = -100 : MvK(2) = -0.2\r\n"
                    "    TCCalc (TcK(),4,MvK(),TypeK,RefK(),1,273.15)\r\n"
                    "    RefT(1) = -200 : RefT(2) = 450\r\n"
                    "    TCCalc (TcT(),2,MvT(),TypeT,RefT(),1,0)\r\n"
                    "    RefB(1) = -40 : RefB(2) = -60 : MvB(1) = 1.2226 : MvB(2) = 1.2226\r\n"
                    "    TCCalc (TcB(),2,MvB(),TypeB,RefB(),1,0)\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  RunCompiledProgram(gBeginProgRecord);
  // In kelvin: 85 + 273.15, and -55 + 273.15; 300 C (where the conversion is 17.6 C off) and -100 C lie
  // outside.
  EXPECT_NEAR(Get<float>("TcK", 0), 358.15f, 0.1f);
  EXPECT_TRUE(std::isnan(Get<float>("TcK", 1)));
  EXPECT_NEAR(Get<float>("TcK", 2), 218.15f, 0.1f);
  EXPECT_TRUE(std::isnan(Get<float>("TcK", 3)));
  EXPECT_NEAR(Get<float>("TcT", 0), -200.0f, 0.1f);
  EXPECT_TRUE(std::isnan(Get<float>("TcT", 1)));
  // Type B at -40 C: -0.00024650818 x -40 + 5.9040421e-6 x 1600 - 1.3257931e-9 x -64000 + ... = 0.0194 mV;
  // with 1.2226 mV over the junction, 1.2420 mV: 500 C (1.242 mV in the reference table, 5.5 uV a degree).
  EXPECT_NEAR(Get<float>("TcB", 0), 500.0f, 0.2f);
  EXPECT_TRUE(std::isnan(Get<float>("TcB", 1)));
}

}  // namespace
