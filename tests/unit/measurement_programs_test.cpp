// Measurement instructions in programs written as field programs are: compiled from program text and run
// through the logger's run loop, with the raw results the measurement hardware would leave in the scan's
// result buffers.
#include <cstring>
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "measure/xmd_analog.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"

namespace {

using MeasurementProgramsTest = ProgramRunTest;

// A raw word of 8 integration ticks: the sum of the readings and, in bits 30-31, the range the converter
// took (((bits XOR 3) AND 3) is the range index).
uint32_t RawWord(uint32_t average, uint32_t rangeIndex) { return ((rangeIndex ^ 3u) << 30) | (average * 8u); }

// The bridges that measure their excitation on a first range: with autorange each reading converts with
// the offset and gain of the range its own raw word names, and the result divides by the gain of the
// first reading's range.
TEST_F(MeasurementProgramsTest, TwoRangeBridgesTakeEachReadingsRangeFromItsWord) {
  struct Case {
    const char* ranges;  // first range, measurement range
    uint32_t firstWordRange, secondWordRange;
    float expected;
  } cases[] = {
      // V1 = 9388000 - 8388000 on +-1000 mV, V = 8400000 - 8389000 on +-200 mV:
      // 11000 x (1000 x 0.0000238 / 0.000119) / 1000000 = 2.2.
      {"AutoRange,mV200", 1, 2, 2.2f},
      // The excitation side on +-5000 mV: V1 = 9388000 - 8388608 = 999392;
      // 11000 x (1000 x 0.0000238 / 0.000596) / 999392.
      {"AutoRange,mV200", 0, 2, 11000.0f * (1000.0f * 0.0000238f / 0.000596f) / 999392.0f},
      // The measurement side autoranged to +-1000 mV, the first range fixed on +-5000 mV:
      // V = 8400000 - 8388000 = 12000; 12000 x (1000 x 0.000119 / 0.000596) / 999392.
      {"mV5000,AutoRange", 0, 1, 12000.0f * (1000.0f * 0.000119f / 0.000596f) / 999392.0f},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ASSERT_EQ(Compile(std::string("Public A\r\nBeginProg\r\n  Scan (1,Sec,3,1)\r\n    BrFull6W (A,1,") + c.ranges +
                      ",1,Vx1,1,2500,False,False,0,0,1,0)\r\n  NextScan\r\nEndProg\r\n"),
              "")
        << c.ranges;
    CalibrationRangeRecord* ranges = CalibrationRanges();
    const double offsets[3] = {8388608.0, 8388000.0, 8389000.0};
    const float gains[3] = {0.000596f, 0.000119f, 0.0000238f};
    for (int i = 0; i < 3; ++i) ranges[i].offset = offsets[i], ranges[i].gain = gains[i];
    std::vector<LoggerAddr> bridges = Records(kExecutorLocalAnalog);
    ASSERT_EQ(bridges.size(), 1u);
    const auto& r = *HostPtr<LocalAnalogRecord>(bridges[0]);
    auto* raw = HostPtr<uint32_t>(LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) + r.resultOffset * 4u);
    StoreAt<uint32_t>(raw, RawWord(9388000, c.firstWordRange));
    StoreAt<uint32_t>(raw + 1, RawWord(8400000, c.secondWordRange));
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_FLOAT_EQ(Get<float>("A"), c.expected) << c.ranges << " " << c.firstWordRange;
  }
}

// A PulseCountReset restarts every PulseCount of the scan: before them, in the pass it runs in; after
// them, in the next pass. A restarted PulseCount takes its counts and stores nothing, so the -1 that the
// program writes first stays; otherwise it stores count difference (0) x 1 + 5.
TEST_F(MeasurementProgramsTest, PulseCountResetRestartsEveryPulseCount) {
  struct Case {
    const char* mode;
    bool before;
    float expected[4];  // per pass, the same for all three counts
  } cases[] = {
      {"", true, {-1, -1, 5, 5}},
      {"", false, {-1, 5, -1, 5}},
      {"SequentialMode\r\n", true, {-1, -1, 5, 5}},
      {"SequentialMode\r\n", false, {-1, 5, -1, 5}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const std::string reset = "    If (Pass = 2) Then PulseCountReset\r\n";
    const std::string program = std::string(c.mode) +
                                "Public Pass As Long, I As Long, Count(3), Seen(4,3)\r\n"
                                "BeginProg\r\n"
                                "  Scan (1,Sec,3,4)\r\n"
                                "    Pass = Pass + 1\r\n"
                                "    For I = 1 To 3\r\n"
                                "      Count(I) = -1\r\n"
                                "    Next I\r\n" +
                                (c.before ? reset : "") +
                                "    PulseCount (Count(1),1,P1,1,0,1,5)\r\n"
                                "    PulseCount (Count(2),1,P2,1,0,1,5)\r\n"
                                "    PulseCount (Count(3),1,C1,1,0,1,5)\r\n" +
                                (c.before ? "" : reset) +
                                "    For I = 1 To 3\r\n"
                                "      Seen(Pass,I) = Count(I)\r\n"
                                "    Next I\r\n"
                                "  NextScan\r\n"
                                "EndProg\r\n";
    ASSERT_EQ(Compile(program), "") << c.mode;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(Get<int32_t>("Pass"), 4);
    for (int pass = 0; pass < 4; ++pass)
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Get<float>("Seen", pass * 3 + i), c.expected[pass])
            << c.mode << (c.before ? "before" : "after") << ": pass " << pass + 1 << ", count " << i + 1;
  }
}

// XMD_Resistance with the extra value reads one value more than its repetitions, into the element after
// the last. Only the repetitions are checked while compiling: a destination of only the repetitions
// compiles, and the extra value, which has no element there, is dropped at run time. The values stored are
// 100 x 2 + 1, 200 x 3 + 2 and 300 x 4 + 3; nothing past the arrays changes.
TEST_F(MeasurementProgramsTest, ResistanceExtraValueStaysInsideItsArrays) {
  const auto program = [](const char* size) {
    return std::string("Public Rz(") + size +
           "), Guard1, Mz(3), Guard2, Oz(3), Guard3, I As Long\r\n"
           "BeginProg\r\n"
           "  Guard1 = -1\r\n"
           "  Guard2 = -2\r\n"
           "  Guard3 = -3\r\n"
           "  For I = 1 To 3\r\n"
           "    Mz(I) = I + 1\r\n"
           "    Oz(I) = I\r\n"
           "  Next I\r\n"
           "  Scan (1,Sec,3,1)\r\n"
           "    XMD_Resistance (XMD_AV5,5,Rz(),2,mv5000,1,1,2,2500,0,0,0,60,Mz(),Oz(),1)\r\n"
           "  NextScan\r\n"
           "EndProg\r\n";
  };
  for (int size : {2, 3}) {
    if (size == 3) {
      TearDown();
      SetUp();
    }
    ASSERT_EQ(Compile(program(std::to_string(size).c_str())), "") << size;
    std::vector<LoggerAddr> records = Records(kExecutorXmdAnalog);
    ASSERT_EQ(records.size(), 1u);
    auto* receive =
        HostPtr<BusReceiveRecord>(HostPtr<AnalogMeasurementRecord>(records[0])->command.receiveRecord);
    ASSERT_NE(receive, nullptr);
    ASSERT_GE(receive->ringEnd - receive->ringStart, 12u);
    const float readings[3] = {100, 200, 300};
    std::memcpy(HostPtr(receive->writePosition), readings, sizeof readings);
    receive->writePosition += sizeof readings;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(Get<float>("Rz", 0), 201.0f) << size;
    EXPECT_EQ(Get<float>("Rz", 1), 602.0f) << size;
    if (size == 3) {
      EXPECT_EQ(Get<float>("Rz", 2), 1203.0f);
    }
    EXPECT_EQ(Get<float>("Guard1"), -1.0f) << size;
    EXPECT_EQ(Get<float>("Guard2"), -2.0f) << size;
    EXPECT_EQ(Get<float>("Guard3"), -3.0f) << size;
  }
}

}  // namespace
