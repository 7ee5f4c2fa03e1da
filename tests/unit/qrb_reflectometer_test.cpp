// The reflectometers: probes and selector digits, the sizes an option asks for, the RFL60 ready time,
// its configuration bytes and block requests, and the values stored per probe.
#include "measure/qrb_reflectometer.h"

#include <gtest/gtest.h>

#include <bit>

#include "base/checksums.h"
#include "statements/handlers/qrb_reflectometer.h"
#include "base/numeric.h"
#include "measure_fixture.h"
#include "statements/instruction_index.h"
#include "program/program_services.h"

namespace {

// Fixture whose Compile runs CompileRFL50 on a built statement and returns the host view of the
// RflRecord it laid out, so each test reads the derived fields directly.
class QrbReflectometerTest : public MeasureTest {
 protected:
  // RFL50/RFL60 (destination omitted, address 1, option, probes and selectors, points), other operands
  // omitted; RFL60 with notch 60, filter 10, algorithm 1.
  static RflRecord* Compile(int index, int32_t option, int32_t probes, int32_t points) {
    gCurrentInstruction = index;
    // Thirteen operand words: index 1 is the address, 2 the option, 3 the probe digits, 6 the
    // point count, and the rest stay zero.
    std::vector<uint32_t> p = {0, 1, static_cast<uint32_t>(option), static_cast<uint32_t>(probes), 0, 0,
                               static_cast<uint32_t>(points), 0, 0, 0, 0, 0, 0};
    // Only RFL60 gets three more operands, each a float's bits, which makes sixteen words in all.
    if (index == instr::kRFL60)
      for (float v : {60.0f, 10.0f, 1.0f}) p.push_back(std::bit_cast<uint32_t>(v));
    LoggerAddr r = CompileRFL50(Statement(index, p));
    return HostPtr<RflRecord>(r);
  }
};

TEST_F(QrbReflectometerTest, ProbesSelectorsAndSizes) {
  gSequentialMode = -1;
  // Probe digits 1234 give four probes, and the first three digits become the selectors. With 251
  // points, 1004 bytes are 251 x 4, 502 units are 1004 / 2, and each probe keeps 260 values, which
  // is 251 plus 9.
  RflRecord* r = Compile(instr::kRFL50, 1, 1234, 251);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r->probes, 4);
  EXPECT_EQ(r->selector[0], 1);
  EXPECT_EQ(r->selector[1], 2);
  EXPECT_EQ(r->selector[2], 3);
  EXPECT_EQ(r->command, 7);
  EXPECT_EQ(r->responseBytes, 1004u);
  EXPECT_EQ(r->responseUnits, 502u);
  EXPECT_EQ(r->values, 4u * 260);
  EXPECT_EQ(gSerialResultWordMax[0], 4u * 502);  // outside a scan: the sequence's largest reservation
  EXPECT_EQ(std::bit_cast<float>(r->header[2]), 251.0f);
  // With option 0 and probe operand 0 there is one probe, no selector digits and a single value.
  RflRecord* one = Compile(instr::kRFL50, 0, 0, 100);
  EXPECT_EQ(one->probes, 1);
  EXPECT_EQ(one->selector[0] + one->selector[1] + one->selector[2], 0);
  EXPECT_EQ(one->values, 1u);
  // RFL60 with option 2 keeps 2 x 100 points plus 12 further values, and settings[0] holds the
  // notch operand 60.
  RflRecord* wave = Compile(instr::kRFL60, 2, 1, 100);
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(wave->command, 101);
  EXPECT_EQ(wave->values, 2u * 100 + 12);
  EXPECT_EQ(wave->model, 1);
  EXPECT_EQ(std::bit_cast<float>(wave->settings[0]), 60.0f);
}

TEST(Rfl60Test, ReadyTimeAndBlockRequests) {
  EXPECT_EQ(Rfl60ReadyTimeout(0, 251), 5867u);
  EXPECT_EQ(Rfl60ReadyTimeout(10, 251), 6105u);
  // Sizes count four-byte values: 40448 bytes are 10112 values, 19 requests of 512 cover 9728, and
  // the last takes the remaining 384.
  std::vector<uint32_t> sizes = RflBlockRequestSizes(10112 * 4);
  ASSERT_EQ(sizes.size(), 20u);
  EXPECT_EQ(sizes[0], 512u);
  EXPECT_EQ(sizes[18], 512u);
  EXPECT_EQ(sizes[19], 384u);
  EXPECT_EQ(RflBlockRequestSizes(100 * 4), std::vector<uint32_t>{100});
  uint8_t request[6];
  // The first argument, 512, goes out as 0x02 0x00 and the second, 384, as 0x01 0x80, both most
  // significant byte first. The signature of those four bytes follows, high byte first.
  RflBlockRequest(512, 384, request);
  EXPECT_EQ(request[0], 0x02);
  EXPECT_EQ(request[1], 0x00);
  EXPECT_EQ(request[2], 0x01);
  EXPECT_EQ(request[3], 0x80);
  uint16_t check = CalcSignature(kSignatureSeed, request, request + 4);
  EXPECT_EQ(request[4], check >> 8);
  EXPECT_EQ(request[5], check & 0xFF);
}

TEST(Rfl60Test, ConfigurationOrder) {
  RflRecord r{};
  const float header[7] = {5, 6, 251, 8, 9, 10, 11};  // parameters 5, 6, points, per-probe, 9, 10, 11
  for (int i = 0; i < 7; ++i) r.header[i] = std::bit_cast<uint32_t>(header[i]);
  r.settings[0] = std::bit_cast<uint32_t>(50.0f);
  uint8_t out[42];
  // Fills 42 bytes: ten bus floats in bytes 0..39, then a two-byte signature.
  Rfl60ConfigBytes(&r, out);
  // Points first, then parameters 5 and 6; each a bus float most significant byte first.
  const float order[4] = {251, 5, 6, 8};
  for (int i = 0; i < 4; ++i) {
    uint32_t q = FloatToQrbFloat(std::bit_cast<uint32_t>(order[i]));
    EXPECT_EQ(out[i * 4], q >> 24) << i;
    EXPECT_EQ(out[i * 4 + 3], q & 0xFF) << i;
  }
  // settings[0] starts at byte 28, so it is the eighth float after the header values.
  EXPECT_EQ(out[28], FloatToQrbFloat(std::bit_cast<uint32_t>(50.0f)) >> 24);
  uint16_t check = CalcSignature(kSignatureSeed, out, out + 40);
  EXPECT_EQ(out[40], check >> 8);
  EXPECT_EQ(out[41], check & 0xFF);
}

TEST_F(QrbReflectometerTest, ValuesPerProbe) {
  auto* r = static_cast<RflRecord*>(MemAlloc(sizeof(RflRecord)));
  r->option = 0;
  r->probes = 2;
  r->values = 2;
  // Two bus words: 2.0 most significant byte first, then a word of all 0xFF bytes.
  auto* area = static_cast<uint8_t*>(MemAlloc(8));
  uint32_t two = FloatToQrbFloat(std::bit_cast<uint32_t>(2.0f));
  for (int k = 0; k < 4; ++k) area[k] = static_cast<uint8_t>(two >> (24 - 8 * k));
  for (int k = 4; k < 8; ++k) area[k] = 0xFF;
  auto* scale = static_cast<float*>(MemAlloc(8));
  scale[0] = 3;
  scale[1] = 1;
  auto* out = static_cast<uint32_t*>(MemAlloc(8));
  auto floats = [](const void* at, int32_t count) {
    return TypedValueRun(AddrOf(at), kTypeFloat, count, true, nullptr);
  };
  // The fields are destination, multiplier (3), offset (1) and an empty per-probe value.
  RflOperands to{floats(out, 2), floats(scale, 1), floats(scale + 1, 1), ValueRun{}};
  ConvertRflArea(r, AddrOf(area), to);
  EXPECT_EQ(std::bit_cast<float>(out[0]), 7.0f);  // 2 x 3 + 1
  // The all-0xFF word comes out as kQrbFloatNaN and is not scaled.
  EXPECT_EQ(out[1], kQrbFloatNaN);
  // A waveform: seven header words, multiplier, offset, then the points.
  r->option = 1;
  r->probes = 1;
  r->points = 1;
  // Ten values: seven header words, multiplier, offset and one point.
  r->values = 10;
  r->header[2] = std::bit_cast<uint32_t>(1.0f);
  auto* probe = static_cast<float*>(MemAlloc(4));
  *probe = 42;
  auto* wave = static_cast<uint32_t*>(MemAlloc(40));
  to.destination = floats(wave, 10);
  to.probeValue = floats(probe, 1);
  ConvertRflArea(r, AddrOf(area), to);
  // wave[0] gets header[2], wave[3] the probe value, wave[7] and wave[8] the multiplier and
  // offset, and wave[9] the point, 2 x 3 + 1 = 7.
  EXPECT_EQ(std::bit_cast<float>(wave[0]), 1.0f);   // the points
  EXPECT_EQ(std::bit_cast<float>(wave[3]), 42.0f);  // the per-probe value
  EXPECT_EQ(std::bit_cast<float>(wave[7]), 3.0f);
  EXPECT_EQ(std::bit_cast<float>(wave[8]), 1.0f);
  EXPECT_EQ(std::bit_cast<float>(wave[9]), 7.0f);
}

}  // namespace
