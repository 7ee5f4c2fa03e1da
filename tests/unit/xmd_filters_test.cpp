// The spectrum module instructions compiled from whole programs: payloads, value counts, time-outs and
// the module's output interval, and the executors run against a filled receive ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/numeric.h"
#include "measure/xmd_filters.h"
#include "program_run_fixture.h"

namespace {

// The scan text is passed whole, so tests can vary the scan period that sets the output interval
// and the time-outs. F(2300) holds the 2104 values of two FFT repetitions, C(207) the largest
// calibration read, and D is the Double destination.
std::string InScan(const std::string& body, const char* scan = "1,Sec,3,0", const char* mode = "") {
  return std::string(mode) + "Public V(4), F(2300), C(207)\r\nDim D(4) As Double\r\nBeginProg\r\n  Scan (" + scan +
         ")\r\n" + body + "\r\n  NextScan\r\nEndProg\r\n";
}

class SpectrumTest : public ProgramRunTest {
 protected:
  // Expects one record for the executor and returns null when there is none, so the following
  // ASSERT_NE ends the test.
  template <typename Record>
  static Record* OnlyRecord(uint32_t executor) {
    std::vector<LoggerAddr> found = Records(executor);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : HostPtr<Record>(found[0]);
  }
  // Puts raw values (4 or 8 bytes each, host order) into the command's ring.
  template <typename T>
  static void Deliver(BusCommandRecord* command, const std::vector<T>& values) {
    auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
    ASSERT_NE(receive, nullptr);
    // The ring must hold the values plus one spare value of the same size. The write position ends
    // just past the last value, so exactly values.size() x sizeof(T) bytes are pending; for
    // example, two doubles give 16.
    ASSERT_GE(receive->ringEnd - receive->ringStart, values.size() * sizeof(T) + sizeof(T));
    receive->state = 0;
    receive->readPosition = receive->ringStart;
    LoggerAddr w = receive->ringStart;
    for (T v : values) StoreAt<T>(HostPtr(w), v), w += sizeof(T);
    receive->writePosition = w;
  }
};

TEST_F(SpectrumTest, FilteredInputPayloadTimeoutAndScaling) {
  // Arguments 2.0 and 1.5 act as multiplier and offset: 10 x 2 + 1.5 = 21.5 and 4 x 2 + 1.5 = 9.5.
  // The 8 result bytes are the two 4-byte values.
  EXPECT_EQ(Compile(InScan("XMD_VoltFilt (SPECTRUM79,5,V(),2,mv200,3,4,2,2.0,1.5)")), "");
  auto* r = OnlyRecord<XmdFiltRecord>(kExecutorXmdFilt);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->command.kind, 37);
  EXPECT_EQ(r->command.count, 6);
  EXPECT_EQ(r->command.serialLength, 28u);
  EXPECT_EQ(r->command.resultBytes, 8u);
  // The range word keeps the range code in its low bits and has bit 16 set.
  EXPECT_EQ(r->payload[kFiRange], 3 | 1 << 16);
  EXPECT_EQ(r->payload[kFiFilter], 0);
  EXPECT_EQ(r->payload[kFiBridge], 0);
  // A 1-second scan: output interval 10000 units, time-out 10000 x 30 / 10.
  EXPECT_EQ(r->readTimeout, 30000u);
  // The module record's vibratingWireConfig field holds the output interval derived from the
  // 1-second scan.
  EXPECT_EQ(HostPtr<BusModuleRecord>(gBusModules)->vibratingWireConfig, 10000u);
  gRunState = kRunStateRunning;
  Deliver<float>(&r->command, {10.0f, 4.0f});
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<float>("V", 0), 21.5f);
  EXPECT_EQ(Get<float>("V", 1), 9.5f);
}

TEST_F(SpectrumTest, DoubleDestinationTakesEightByteValues) {
  // A 10 ms scan gives a time-out of 5000, against 30000 for the 1-second scan above.
  EXPECT_EQ(Compile(InScan("XMD_BridgeFilt (SPECTRUM73,5,D(),2,mv10000,1,20,0,9,2,1)", "10,mSec,3,0")), "");
  auto* r = OnlyRecord<XmdFiltRecord>(kExecutorXmdFilt);
  ASSERT_NE(r, nullptr);
  // The Double destination sets wide and doubles the per-value size: 2 values x 8 = 16 bytes. The
  // bridge word also gains kSpectrumDoubleFlag.
  EXPECT_EQ(r->wide, 1);
  EXPECT_EQ(r->command.resultBytes, 16u);
  EXPECT_EQ(r->payload[kFiRange], 0 | 1 << 16);
  EXPECT_EQ(r->payload[kFiBridge], 9 | kSpectrumDoubleFlag);
  EXPECT_EQ(r->readTimeout, 5000u);
  gRunState = kRunStateRunning;
  Deliver<double>(&r->command, {1.25, 1e10});
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<double>("D", 0), 3.5);
  // 2e10 + 1 needs more than a float's 24-bit significand, so this exact result shows 1e10 x 2 + 1
  // is computed in double.
  EXPECT_EQ(Get<double>("D", 1), 2e10 + 1);
}

TEST_F(SpectrumTest, FftValueCounts) {
  // ILow 0, IHigh 99, SpectOption 0 (doubled), 2 repetitions: 400 values.
  EXPECT_EQ(Compile(InScan("XMD_FFTFilt (SPECTRUM79,5,F(),2,mv200,1,20,0,0.5,2000,1024,7,0,0,0,0,99)")), "");
  auto* r = OnlyRecord<XmdFftRecord>(kExecutorXmdFftFilt);
  ASSERT_NE(r, nullptr);
  // 400 = (99 - 0 + 1) bins x 2 for the doubled option x 2 repetitions, and 1600 bytes at 4 each.
  EXPECT_EQ(r->valueCount, 400u);
  EXPECT_EQ(r->command.resultBytes, 1600u);
  EXPECT_EQ(r->command.serialLength, 68u);
  EXPECT_EQ(r->payload[kFftFlags], 0);
  // The float argument 0.5 is kept as its bit pattern in an int32 word.
  EXPECT_EQ(r->payload[kFftFloat], static_cast<int32_t>(FloatBits(0.5f)));
  EXPECT_EQ(r->payload[kFftWord], 7);
  EXPECT_EQ(r->payload[kFftInterval], 10000);
  EXPECT_EQ(r->readTimeout, 20000u);
  // SpectOption 103: 28 + 1024 values, option 3 and flag bit 0; reference 2.7 Hz is kept as 2, and with
  // 3 bins per octave the highest index is floor(3 x log10(2000 / 2 / 2) / 0.30103 + 0.5) = 27.
  EXPECT_EQ(Compile(InScan("XMD_FFTFilt (SPECTRUM79,6,F(),2,mv200,1,20,0,0,2000,1024,0,103,2.7,3,0,27)",
                           "8,Sec,3,0")),
            "");
  r = OnlyRecord<XmdFftRecord>(kExecutorXmdFftFilt);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 2u * (28 + 1024));
  EXPECT_EQ(r->payload[kFftSpectOption], 3);
  EXPECT_EQ(r->payload[kFftFlags], 1);
  EXPECT_EQ(r->payload[kFftReference], 2);
  // An 8-second scan: 80000 units / 4.
  EXPECT_EQ(r->readTimeout, 20000u);
  // A 100-second scan gives 1000000 units, and 1000000 / 4 = 250000.
  EXPECT_EQ(Compile(InScan("XMD_FFTFilt (SPECTRUM79,7,F(),1,mv200,1,20,0,0,2000,1024,0,1,0,0,0,99)", "100,Sec,3,0")),
            "");
  r = OnlyRecord<XmdFftRecord>(kExecutorXmdFftFilt);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->readTimeout, 250000u);
}

TEST_F(SpectrumTest, CalReadCountsAndTimeouts) {
  // SequentialMode with a 30-second scan: option 1 on SPECTRUM73 gives 207 values and a time-out
  // of 100000.
  EXPECT_EQ(Compile(InScan("XMD_CalRead (SPECTRUM73,5,C(),1)", "30,Sec,3,0", "SequentialMode\r\n")), "");
  auto* r = OnlyRecord<XmdCalReadRecord>(kExecutorXmdCalRead);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 207u);
  EXPECT_EQ(r->command.time, 20000000.0f);
  EXPECT_EQ(r->command.kind, 43);
  EXPECT_EQ(r->command.serialLength, 8u);
  EXPECT_EQ(r->readTimeout, 100000u);
  // Option 100 on SPECTRUM79 gives 18 values, or 72 bytes at 4 each. Option 99 gives a single
  // value, which the run below copies into C(0).
  EXPECT_EQ(Compile(InScan("XMD_CalRead (SPECTRUM79,6,C(),100)", "3,Sec,3,0")), "");
  r = OnlyRecord<XmdCalReadRecord>(kExecutorXmdCalRead);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 18u);
  EXPECT_EQ(r->command.resultBytes, 72u);
  EXPECT_EQ(Compile(InScan("XMD_CalRead (SPECTRUM79,7,C(),99)", "3,Sec,3,0")), "");
  r = OnlyRecord<XmdCalReadRecord>(kExecutorXmdCalRead);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valueCount, 1u);
  gRunState = kRunStateRunning;
  Deliver<float>(&r->command, {42.0f});
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<float>("C", 0), 42.0f);
}

}  // namespace
