// The vibrating-wire module instructions compiled from whole programs: the configuration registered with
// the module, the receive records of the read instructions, RainFlowSample's record, and the executors run
// against a receive ring filled as the module would fill it (big-endian words).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "measure/xmd_vibrating_wire.h"
#include "program/scan_executors.h"
#include "program_run_fixture.h"
#include "tables/data_table.h"

namespace {

// A 2-channel module at address 4 (rainflow sizes 2 x 1 and 1 x 3) with reads in a 10 ms scan.
const char* kDeclarations =
    "Public D1(2), D2(2), S1(2), S2(2), S3(2), H0(2), H1(3), X\r\n"
    "Dim Z(2) = {0,0}, F(2) = {300,300}, G(2) = {3000,3000}\r\n"
    "Dim N1(2) As Long = {2,1}, N2(2) As Long = {1,3}\r\n"
    "XMD_VX520Config (XMD_VX520,4,7,Z,Z,F,G,Z,Z,Z,Z,Z,Z,N1,N2,Z,Z,Z,Z)\r\n";

std::string Program(const std::string& body, const char* mode = "") {
  return std::string(mode) + kDeclarations + "BeginProg\r\n  Scan (10,mSec,3,0)\r\n" + body +
         "\r\n  NextScan\r\nEndProg\r\n";
}

class Vx520Test : public ProgramRunTest {
 protected:
  template <typename Record>
  static Record* OnlyRecord(uint32_t executor) {
    std::vector<LoggerAddr> found = Records(executor);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : HostPtr<Record>(found[0]);
  }
  // Puts the values into the ring at `at` (bytes from its start) as big-endian words.
  static void Fill(BusReceiveRecord* receive, uint32_t at, const std::vector<float>& values) {
    LoggerAddr w = receive->ringStart + at;
    for (float v : values) {
      const uint32_t bits = FloatBits(v);
      uint8_t be[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                       static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
      std::memcpy(HostPtr(w), be, 4);
      w += 4;
      if (w >= receive->ringEnd) w = receive->ringStart;
    }
  }
};

TEST_F(Vx520Test, ConfigurationRegistersTheModuleWithItsImage) {
  EXPECT_EQ(Compile(Program("")), "");
  auto* module = HostPtr<BusModuleRecord>(gBusModules);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->typeCode, 200);
  EXPECT_EQ(module->addressWord, 4u);
  EXPECT_EQ(module->imageLength, 2 * 64 + 8);
  auto* config = HostPtr<Vx520ConfigRecord>(module->vibratingWireConfig);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->channels, 2);
  EXPECT_EQ(config->module, gBusModules);
  // N1 and N2 are LONG arrays: their type class carries the LONG bit.
  EXPECT_NE(config->arrayTypes[10] & 0x8000000u, 0u);
  EXPECT_EQ(config->arrayTypes[2] & 0x8000000u, 0u);
  const uint8_t* block1 = Vx520ChannelBlock(module, 1);
  ASSERT_NE(block1, nullptr);
  EXPECT_EQ(LoadAt<int32_t>(block1 + 40), 1);
  EXPECT_EQ(LoadAt<int32_t>(block1 + 44), 3);
  EXPECT_EQ(Vx520BlockValue(block1, 2), 300.0f);
  EXPECT_EQ(Vx520ChannelBlock(module, 2), nullptr);
}

TEST_F(Vx520Test, ReadInstructionsAndTheirReceiveRecords) {
  EXPECT_EQ(Compile(Program("XMD_VX520Dynamic (4,D1,D2)\r\nIf X Then\r\nXMD_VX520Static (4,S1,S2,S3)\r\nEndIf\r\n"
                            "XMD_VX520RainFlow (4,H0,H1)")),
            "");
  std::vector<LoggerAddr> reads = Records(kExecutorXmdVx520Read);
  ASSERT_EQ(reads.size(), 2u);
  auto* dynamic = HostPtr<Vx520ReadRecord>(reads[0]);
  auto* statics = HostPtr<Vx520ReadRecord>(reads[1]);
  EXPECT_EQ(dynamic->dynamic, 1);
  EXPECT_EQ(dynamic->valueBytes, 8);
  // 3 buffers x 100 units / 40.
  EXPECT_EQ(dynamic->timeout, 7u);
  auto* ring = HostPtr<BusReceiveRecord>(dynamic->receive);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->id, 4 * 16 + 8);
  EXPECT_EQ(ring->kind, 2);
  EXPECT_EQ(ring->blockBytes, 16u);
  EXPECT_EQ(ring->depth, 4u);
  EXPECT_EQ(statics->dynamic, 0);
  EXPECT_EQ(statics->timeout, 2000u);
  auto* staticRing = HostPtr<BusReceiveRecord>(statics->receive);
  ASSERT_NE(staticRing, nullptr);
  EXPECT_EQ(staticRing->id, 4 * 16 + 6);
  EXPECT_EQ(staticRing->blockBytes, 24u);
  EXPECT_EQ(staticRing->depth, 3u);

  auto* rf = OnlyRecord<Vx520RainFlowRecord>(kExecutorXmdVx520RainFlow);
  ASSERT_NE(rf, nullptr);
  EXPECT_EQ(rf->channels, 2);
  EXPECT_EQ(rf->valueCount[0], 2u);
  EXPECT_EQ(rf->valueCount[1], 3u);
  EXPECT_EQ(rf->streamId, 4u * 16 + 7);
  EXPECT_EQ(rf->timeout, 40000u);
  auto* rfRing = HostPtr<BusReceiveRecord>(rf->receive);
  ASSERT_NE(rfRing, nullptr);
  EXPECT_EQ(rfRing->kind, 1);
  EXPECT_EQ(rfRing->blockBytes, 20u);
}

TEST_F(Vx520Test, ReadPlacementMessages) {
  EXPECT_NE(Compile(Program("XMD_VX520Dynamic (4,D1,D2)", "SequentialMode\r\n"))
                .find("line 8: XMD_VX520Dynamic not allowed in Sequential Mode."),
            std::string::npos);
  EXPECT_NE(Compile(Program("XMD_VX520Dynamic (5,D1,D2)")).find("No Configure instruction for KXB Address: 5."),
            std::string::npos);
  // A module of another family at the address has no vibrating-wire configuration.
  EXPECT_NE(Compile(Program("XMD_VoltSe (XMD_AV5,6,X,1,mv5000,1,0,0,60,1,0)\r\nXMD_VX520RainFlow (6,H0,H1)"))
                .find("No Configure instruction for KXB Address: 6."),
            std::string::npos);
}

TEST_F(Vx520Test, DynamicReadTakesTwoSetsAndWraps) {
  EXPECT_EQ(Compile(Program("XMD_VX520Dynamic (4,D1,D2)")), "");
  auto* r = OnlyRecord<Vx520ReadRecord>(kExecutorXmdVx520Read);
  ASSERT_NE(r, nullptr);
  auto* ring = HostPtr<BusReceiveRecord>(r->receive);
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->ringEnd - ring->ringStart, 64u);
  gRunState = kRunStateRunning;
  // The last block of the ring: the read position wraps to the start afterwards.
  ring->state = 0;
  ring->readPosition = ring->ringStart + 48;
  ring->writePosition = ring->ringStart;
  Fill(ring, 48, {1.5f, -2.0f, 3.25f, 1e6f});
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<float>("D1", 0), 1.5f);
  EXPECT_EQ(Get<float>("D1", 1), -2.0f);
  EXPECT_EQ(Get<float>("D2", 0), 3.25f);
  EXPECT_EQ(Get<float>("D2", 1), 1e6f);
  EXPECT_EQ(ring->readPosition, ring->ringStart);

  // Nothing delivered: the destinations become all ones (NaN) while the sequence runs ...
  RunExecutor(AddrOf(r));
  EXPECT_EQ(FloatBits(Get<float>("D1", 1)), 0xFFFFFFFFu);
  EXPECT_EQ(FloatBits(Get<float>("D2", 0)), 0xFFFFFFFFu);
  // ... and keep their values when it is stopping.
  Set<float>("D1", {5.0f, 6.0f});
  gWakeFlags[0] = 2;
  RunExecutor(AddrOf(r));
  gWakeFlags[0] = 0;
  EXPECT_EQ(Get<float>("D1", 1), 6.0f);
}

// Each reading lands by its destination's declared type: a LONG element and a byte element with a
// variable index that leaves room for one of the two; on a time-out each takes the all-ones NaN.
TEST_F(Vx520Test, DynamicReadStoresEachReadingByItsDestinationsType) {
  EXPECT_EQ(Compile("Public K As Long, L(3) As Long, B(4) As UINT1, Guard As Long\r\n"
                    "Dim Z(2) = {0,0}, F(2) = {300,300}, G(2) = {3000,3000}\r\n"
                    "Dim N1(2) As Long = {2,1}, N2(2) As Long = {1,3}\r\n"
                    "XMD_VX520Config (XMD_VX520,4,7,Z,Z,F,G,Z,Z,Z,Z,Z,Z,N1,N2,Z,Z,Z,Z)\r\n"
                    "BeginProg\r\n  Scan (10,mSec,3,0)\r\n"
                    "    XMD_VX520Dynamic (4,L(2),B(K))\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  auto* r = OnlyRecord<Vx520ReadRecord>(kExecutorXmdVx520Read);
  ASSERT_NE(r, nullptr);
  auto* ring = HostPtr<BusReceiveRecord>(r->receive);
  ASSERT_NE(ring, nullptr);
  Set<int32_t>("K", {4});
  Set<int32_t>("L", {5, 5, 5});
  Set<uint8_t>("B", {7, 7, 7, 7});
  Set<int32_t>("Guard", {9});
  gRunState = kRunStateRunning;
  ring->state = 0;
  ring->readPosition = ring->ringStart;
  ring->writePosition = ring->ringStart + 16;
  Fill(ring, 0, {3.7f, -4.7f, 300.0f, 8.9f});
  RunExecutor(AddrOf(r));
  // LONG truncated toward zero in L(2..3); 300 = 0x12C into B(4) as its low byte 0x2C = 44, 8.9 dropped
  // with the once-only warning; Guard, after B, keeps 9.
  EXPECT_EQ(Get<int32_t>("L", 0), 5);
  EXPECT_EQ(Get<int32_t>("L", 1), 3);
  EXPECT_EQ(Get<int32_t>("L", 2), -4);
  EXPECT_EQ(Get<uint8_t>("B", 2), 7);
  EXPECT_EQ(Get<uint8_t>("B", 3), 44);
  EXPECT_EQ(Get<int32_t>("Guard", 0), 9);
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable B out of bounds.\r\n");
  EXPECT_EQ(ring->readPosition, ring->ringStart + 16);
  // Nothing delivered: each element takes all-ones bytes, a LONG -1 and a byte 255.
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<int32_t>("L", 1), -1);
  EXPECT_EQ(Get<int32_t>("L", 2), -1);
  EXPECT_EQ(Get<uint8_t>("B", 3), 255);
  EXPECT_EQ(Get<int32_t>("Guard", 0), 9);
}

TEST_F(Vx520Test, RainFlowReadCopiesEachChannelsHistogram) {
  EXPECT_EQ(Compile(Program("XMD_VX520RainFlow (4,H0,H1)")), "");
  auto* r = OnlyRecord<Vx520RainFlowRecord>(kExecutorXmdVx520RainFlow);
  ASSERT_NE(r, nullptr);
  auto* ring = HostPtr<BusReceiveRecord>(r->receive);
  ASSERT_NE(ring, nullptr);
  gRunState = kRunStateRunning;
  Fill(ring, 0, {7.0f, 8.0f, 1.0f, 2.0f, 3.0f});
  ring->writePosition = ring->ringStart + 20;
  ring->readPosition = ring->ringStart + 12;  // the executor reads from the start
  RunExecutor(AddrOf(r));
  EXPECT_EQ(Get<float>("H0", 0), 7.0f);
  EXPECT_EQ(Get<float>("H0", 1), 8.0f);
  EXPECT_EQ(Get<float>("H1", 0), 1.0f);
  EXPECT_EQ(Get<float>("H1", 2), 3.0f);
  // No data: every destination all ones.
  ring->writePosition = ring->ringStart;
  RunExecutor(AddrOf(r));
  EXPECT_EQ(FloatBits(Get<float>("H0", 1)), 0xFFFFFFFFu);
  EXPECT_EQ(FloatBits(Get<float>("H1", 2)), 0xFFFFFFFFu);
}

// The optional destinations of an 8-channel module hold the histograms by their declared type: a LONG
// element, a whole DOUBLE array, a byte element with a variable index that leaves room for two of three.
TEST_F(Vx520Test, RainFlowStoresEachHistogramByItsDestinationsType) {
  EXPECT_EQ(Compile("Public R(2), Q(3), K As Long, L(4) As Long, D(3) As Double, B(4) As UINT1\r\n"
                    "Dim Z(8) = {0,0,0,0,0,0,0,0}, F(8) = {300,300,300,300,300,300,300,300}\r\n"
                    "Dim G(8) = {3000,3000,3000,3000,3000,3000,3000,3000}\r\n"
                    "Dim N1(8) As Long = {1,1,3,2,3,1,1,1}, N2(8) As Long = {1,1,1,1,1,1,1,1}\r\n"
                    "XMD_VX520Config (XMD_VX525,3,0,Z,Z,F,G,Z,Z,Z,Z,Z,Z,N1,N2,Z,Z,Z,Z)\r\n"
                    "BeginProg\r\n  Scan (10,mSec,3,0)\r\n"
                    "    XMD_VX520RainFlow (3,R(1),R(2),L(2),D(),B(K),Q(1),Q(2),Q(3))\r\n"
                    "  NextScan\r\nEndProg\r\n"),
            "");
  auto* r = OnlyRecord<Vx520RainFlowRecord>(kExecutorXmdVx520RainFlow);
  ASSERT_NE(r, nullptr);
  auto* ring = HostPtr<BusReceiveRecord>(r->receive);
  ASSERT_NE(ring, nullptr);
  Set<int32_t>("K", {3});
  Set<int32_t>("L", {5, 5, 5, 5});
  Set<double>("D", {9, 9, 9});
  Set<uint8_t>("B", {7, 7, 7, 7});
  gRunState = kRunStateRunning;
  // Cells 1, 1, 3, 2, 3, 1, 1, 1: 13 values in channel order.
  Fill(ring, 0, {1.0f, 2.0f, 3.7f, -4.7f, 5.0f, 6.25f, 7.5f, 8.9f, 300.0f, 10.0f, 11.0f, 12.0f, 13.0f});
  ring->writePosition = ring->ringStart + 52;
  RunExecutor(AddrOf(r));
  // LONG truncated toward zero in L(2..4), L(1) kept; DOUBLE exactly in D(1..2), D(3) kept; bytes in
  // B(3..4), 8.9 truncated to 8 and 300 = 0x12C to its low byte 0x2C = 44, the third (10) dropped with
  // the once-only warning.
  EXPECT_EQ(Get<int32_t>("L", 0), 5);
  EXPECT_EQ(Get<int32_t>("L", 1), 3);
  EXPECT_EQ(Get<int32_t>("L", 2), -4);
  EXPECT_EQ(Get<int32_t>("L", 3), 5);
  EXPECT_EQ(Get<double>("D", 0), 6.25);
  EXPECT_EQ(Get<double>("D", 1), 7.5);
  EXPECT_EQ(Get<double>("D", 2), 9.0);
  EXPECT_EQ(Get<uint8_t>("B", 1), 7);
  EXPECT_EQ(Get<uint8_t>("B", 2), 8);
  EXPECT_EQ(Get<uint8_t>("B", 3), 44);
  EXPECT_EQ(Get<float>("Q", 0), 11.0f);
  EXPECT_EQ(Get<float>("Q", 2), 13.0f);
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable B out of bounds.\r\n");
}

TEST_F(Vx520Test, RainFlowSampleDescribesTheChannelAndStoresItsHistogram) {
  const std::string program =
      "Public R(8), Q0, Q1, Q2(6), Q3, Q4, Q5, Q6, Q7\r\n"
      "Dim Z(8) = {0,0,0,0,0,0,0,0}, F(8) = {300,300,300,300,300,300,300,300}\r\n"
      "Dim G(8) = {3000,3000,3000,3000,3000,3000,3000,3000}\r\n"
      "Dim A(8) As Long = {1,1,3,1,1,1,1,1}, B(8) As Long = {1,1,2,1,1,1,1,1}\r\n"
      "Dim P(8) = {0,0,1.5,0,0,0,0,0}, Q(8) = {0,0,-20,0,0,0,0,0}, W(8) = {0,0,12345.678,0,0,0,0,0}\r\n"
      "XMD_VX520Config (XMD_VX525,3,0,Z,Z,F,G,Z,Z,Z,Z,Z,Z,A,B,P,Q,W,Z)\r\n"
      "DataTable (Cycles,1,100)\r\n  RainFlowSample (Q2,IEEE4)\r\nEndTable\r\n"
      "BeginProg\r\n  Scan (10,mSec,3,0)\r\n"
      "    XMD_VX520RainFlow (3,R(1),R(2),R(3),R(4),R(5),R(6),R(7),R(8))\r\n"
      "    XMD_VX520RainFlow (3,Q0,Q1,Q2(),Q3,Q4,Q5,Q6,Q7)\r\n"
      "    CallTable Cycles\r\n  NextScan\r\nEndProg\r\n";
  EXPECT_EQ(Compile(program), "");
  const int32_t table = FindTableByName("Cycles");
  ASSERT_GT(table, 0);
  RainFlowSampleRecord* r = nullptr;
  for (LoggerAddr a = TableAt(table)->head; a != 0 && r == nullptr; a = HostPtr<RecordHead>(a)->next)
    if (HostPtr<RecordHead>(a)->executor == kExecutorRainFlowSample) r = HostPtr<RainFlowSampleRecord>(a);
  ASSERT_NE(r, nullptr);
  // Channel 2 of the second XMD_VX520RainFlow: sizes 3 and 2, values 12 to 14 in %.4e.
  EXPECT_EQ(r->sizes[0], 3);
  EXPECT_EQ(r->sizes[1], 2);
  EXPECT_STREQ(r->description, ",3,2,1.5000e+00,-2.0000e+01,1.2346e+04");
  EXPECT_EQ(r->common.valuesPerElement, 6);
  EXPECT_EQ(r->common.outputBytes, 24);
  EXPECT_EQ(r->common.reps, 6);  // after the fields were built

  Set<float>("Q2", {1, 2, 3, 4, 5, 6});
  auto* out = static_cast<uint8_t*>(MemAlloc(32));
  TableAt(r->tableIndex)->outputPosition = AddrOf(out);
  gRunState = kRunStateRunning;
  RunExecutor(AddrOf(r));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(LoadAt<float>(out + 4 * i), static_cast<float>(i + 1)) << i;
  EXPECT_EQ(TableAt(r->tableIndex)->outputPosition, AddrOf(out) + 24);
}

}  // namespace
