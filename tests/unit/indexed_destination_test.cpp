// Measurements into an array element named by a variable, V(k): repetition i goes into element k + i,
// as it does into V(). Programs compiled whole and run through the logger's loop, with the raw results
// the measurement hardware would leave.
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "measure/xmd_filters.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"

namespace {

class IndexedDestinationTest : public ProgramRunTest {
 protected:
  // A program whose main scan runs once.
  static std::string OneScan(const std::string& declarations, const std::string& body) {
    return declarations + "\r\nBeginProg\r\n  Scan (1,Sec,0,1)\r\n" + body + "\r\n  NextScan\r\nEndProg\r\n";
  }
  static void ExpectFloats(const char* name, const std::vector<float>& values, float tolerance) {
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(Get<float>(name, static_cast<int>(i)), values[i], tolerance) << name << "(" << i + 1 << ")";
  }
};

// The +-5000 mV range at 0.000596 mV a count around 8388608: +1,000,000 and -1,000,000 counts are +596
// and -596 mV (1e6 x 0.000596). With k = 2 the two repetitions fill V(2) and V(3); with k = 3, V(3) and
// V(4). Per-repetition multipliers and offsets step with them: M() = {1, 2}, O() = {0, 10}.
TEST_F(IndexedDestinationTest, VoltSeFillsConsecutiveElementsFromTheIndex) {
  struct Case {
    int k;
    const char* scaling;
    std::vector<float> expected;
  } cases[] = {
      {2, "1,0", {-1, 596, -596, -1}},
      {3, "1,0", {-1, -1, 596, -596}},
      {1, "M(),O()", {596, -596 * 2 + 10, -1, -1}},  // 596 x 1 + 0; -596 x 2 + 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    TearDown();
    SetUp();
    ASSERT_EQ(Compile(OneScan("Public V(4), k As Long, i As Long, M(2), O(2)",
                              "    For i = 1 To 4\r\n      V(i) = -1\r\n    Next i\r\n"
                              "    M(1) = 1 : M(2) = 2 : O(2) = 10\r\n    k = " +
                                  std::to_string(c.k) + "\r\n    VoltSe (V(k),2,mV5000,1,False,0,0," + c.scaling +
                                  ")")),
              "");
    std::vector<LoggerAddr> records = Records(kExecutorLocalAnalog);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = *HostPtr<LocalAnalogRecord>(records[0]);
    EXPECT_EQ(r.destination, 0u);  // the place is known only when the scan runs
    CalibrationRangeRecord& range = CalibrationRanges()[0];
    range.offset = 8388608.0;
    range.gain = 0.000596f;
    // One word a reading: the sum over the integration of the average.
    auto* raw = HostPtr<uint32_t>(LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) + r.resultOffset * 4u);
    StoreAt<uint32_t>(raw, static_cast<uint32_t>((8388608 + 1000000) * r.integration));
    StoreAt<uint32_t>(raw + 1, static_cast<uint32_t>((8388608 - 1000000) * r.integration));
    RunCompiledProgram(gBeginProgRecord);
    ExpectFloats("V", c.expected, 0.001f);
  }
}

// TCCalc from a loop-filled source into Tc(k): type K against a 0 C junction, 0 mV is 0 C, 1.000 mV
// about 25 C and 4.096 mV 100 C (the reference tables' values, within the conversion's 0.05 C).
TEST_F(IndexedDestinationTest, TcCalcFillsConsecutiveElementsFromTheIndex) {
  ASSERT_EQ(Compile(OneScan("Public Tc(5), Mv(3), k As Long, i As Long",
                            "    For i = 1 To 5\r\n      Tc(i) = -1\r\n    Next i\r\n"
                            "    Mv(1) = 0 : Mv(2) = 1.0 : Mv(3) = 4.096\r\n    k = 2\r\n"
                            "    TCCalc (Tc(k),3,Mv(),TypeK,0,1,0)")),
            "");
  RunCompiledProgram(gBeginProgRecord);
  ExpectFloats("Tc", {-1, 0, 25, 100, -1}, 0.05f);
}

// A spectrum module's filtered input into DOUBLE elements D(k), D(k+1): each value x 2 + 1, eight bytes
// apart.
TEST_F(IndexedDestinationTest, SpectrumValuesFillDoubleElementsFromTheIndex) {
  ASSERT_EQ(Compile("Public k As Long\r\nDim D(4) As Double\r\nBeginProg\r\n  Scan (10,mSec,3,1)\r\n"
                    "    k = 2\r\n    XMD_BridgeFilt (SPECTRUM73,5,D(k),2,mv10000,1,20,0,9,2,1)\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  std::vector<LoggerAddr> records = Records(kExecutorXmdFilt);
  ASSERT_EQ(records.size(), 1u);
  auto& r = *HostPtr<XmdFiltRecord>(records[0]);
  auto* receive = HostPtr<BusReceiveRecord>(r.command.receiveRecord);
  ASSERT_NE(receive, nullptr);
  receive->state = 0;
  receive->readPosition = receive->ringStart;
  StoreAt<double>(HostPtr(receive->ringStart), 1.25);
  StoreAt<double>(HostPtr(receive->ringStart + 8), 1e10);
  receive->writePosition = receive->ringStart + 16;
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(Get<double>("D", 0), 0.0);
  EXPECT_EQ(Get<double>("D", 1), 3.5);  // 1.25 x 2 + 1
  EXPECT_EQ(Get<double>("D", 2), 2e10 + 1);
  EXPECT_EQ(Get<double>("D", 3), 0.0);
}

}  // namespace
