// The CAN interface: the fields the handler derives, the configuration frame, block groups and their
// layout after NextScan, value checks and conversions, and the words sent.
#include "measure/qrb_can.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "base/checksums.h"
#include "statements/handlers/qrb_can.h"
#include "measure/measure_services.h"
#include "measure_fixture.h"
#include "statements/instruction_index.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

class QrbCanTest : public MeasureTest {
 protected:
  ScanRecord* OpenScan() {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    scan->interval = 10000;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gOpenScanCount = 1;
    return scan;
  }
  // QRBCAN (destination omitted, address, timings 0, identifier, type, start bit, bits, values).
  static QrbCanRecord* Compile(int32_t address, int32_t identifier, int32_t type, int32_t bits, int32_t values) {
    gCurrentInstruction = instr::kQRBCAN;
    const std::vector<uint32_t> p = {0, static_cast<uint32_t>(address), 0, 0, 0, static_cast<uint32_t>(identifier),
                                     static_cast<uint32_t>(type), 0, static_cast<uint32_t>(bits),
                                     static_cast<uint32_t>(values), 0, 0};
    LoggerAddr r = CompileQRBCAN(Statement(instr::kQRBCAN, p));
    return r == 0 || r == static_cast<LoggerAddr>(-1) ? nullptr : HostPtr<QrbCanRecord>(r);
  }
};

TEST_F(QrbCanTest, FieldsAndConfigurationFrame) {
  gSequentialMode = -1;
  OpenScan();
  QrbCanRecord* r = Compile(2, -100, 27, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->identifier, 0x80000064u);
  EXPECT_EQ(r->values, 4);  // type 27: four values of 8 bits
  EXPECT_EQ(r->bits, 8);
  EXPECT_EQ(r->frameBytes, 12u);  // 4 x 1 + 4 x 2
  EXPECT_EQ(r->reservedUnits, 6u);
  EXPECT_EQ(gSerialResultWordCount, 6u);
  EXPECT_EQ(r->dataType, 1);
  EXPECT_EQ(r->valueMask, 0xFFFFFF00u);
  EXPECT_EQ(r->instance, 1);
  uint8_t frame[15];
  CanConfigFrame(r, frame);
  const uint8_t expected[13] = {0x23, 1, 0x80, 0x00, 0x00, 0x64, 27, 0, 8, 0, 0, 0, 4};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(frame[i], expected[i]) << i;
  uint16_t check = CalcSignature(kSignatureSeed, frame + 1, frame + 13);
  EXPECT_EQ(frame[13], check >> 8);
  EXPECT_EQ(frame[14], check & 0xFF);
  // The next instruction of the address counts on; float type 5 has 32 bits and no used-bit mask.
  QrbCanRecord* f = Compile(2, -3000, 5, 0, 3);
  EXPECT_EQ(f->instance, 2);
  EXPECT_EQ(f->identifier, 0x80000000u);
  EXPECT_EQ(f->values, 3);
  EXPECT_EQ(f->valueMask, 0u);
  // Type -1: bit 7 kept in the type byte, not sent; -65 is block mode with the transfer flag.
  QrbCanRecord* n = Compile(3, 1, -1, 16, 1);
  EXPECT_EQ(n->typeByte, 0x81);
  EXPECT_EQ(n->dataType, 1);
  CanConfigFrame(n, frame);
  EXPECT_EQ(frame[6], 0x01);
  QrbCanRecord* b = Compile(4, 1, -65, 16, 1);
  EXPECT_EQ(b->typeByte, 0xC1);
  CanConfigFrame(b, frame);
  EXPECT_EQ(frame[6], 0x41);
  EXPECT_EQ(TakeMessages(), "");
  // An invalid address keeps no instance counter.
  QrbCanRecord* bad = Compile(20, 1, 1, 8, 1);
  EXPECT_EQ(bad->instance, 0);
  EXPECT_NE(TakeMessages().find("Invalid QRB Address: 20, must be 0 - 14."), std::string::npos);
}

TEST_F(QrbCanTest, BlockGroupLayout) {
  gSequentialMode = -1;
  ScanRecord* scan = OpenScan();
  QrbCanRecord* first = Compile(5, 10, -65, 16, 3);  // three values of 16 bits, the owner
  QrbCanRecord* second = Compile(5, 11, 65, 8, 2);   // two values of 8 bits
  EXPECT_EQ(TakeMessages(), "");
  ASSERT_NE(first->block, 0u);
  EXPECT_EQ(first->block, second->block);
  const auto* s1 = HostPtr<CanBlockSlot>(first->slot);
  const auto* s2 = HostPtr<CanBlockSlot>(second->slot);
  EXPECT_EQ(s1->owner, 1);
  EXPECT_EQ(s1->nextMember, AddrOf(second));
  EXPECT_EQ(s2->dataOffset, s1->dataOffset + 6);
  EXPECT_EQ(s2->bitmapBit, 3);
  EXPECT_EQ(gSerialResultWordCount, 6u);  // 2 + 3 + 1
  FinishCanBlock(scan->deferredItems);
  const auto* block = HostPtr<CanBlock>(first->block);
  EXPECT_EQ(block->bytes, 11);  // 8 data bytes, one bitmap byte, the check
  EXPECT_EQ(block->dataOffset, 0);
  EXPECT_EQ(block->bitAccumulator, 8);  // the bitmap follows the data
}

TEST(CanConversionTest, ValuesBySignAndType) {
  EXPECT_EQ(CanValueToFloat(3, 12, 0xFFF), -1.0f);  // signed 12-bit all ones
  EXPECT_EQ(CanValueToFloat(3, 12, 0x7FF), 2047.0f);
  EXPECT_EQ(CanValueToFloat(1, 16, 0xFFFF), 65535.0f);
  EXPECT_EQ(CanValueToFloat(5, 32, 0x3F800000), 1.0f);
  EXPECT_TRUE(std::isnan(CanValueToFloat(0, 8, 1)));
  EXPECT_EQ(CanSendWord(7, 0xFFFFFF00, -3), 0u);     // unsigned: below 0 sends 0
  EXPECT_EQ(CanSendWord(7, 0xFFFFFF00, 300), 44u);   // 300 AND 0xFF
  EXPECT_EQ(CanSendWord(9, 0xFFFFFF00, -1), 0xFFu);  // signed: the low bits of -1
  EXPECT_EQ(CanSendWord(11, 0, 1.5f), std::bit_cast<uint32_t>(1.5f));
}

TEST_F(QrbCanTest, FrameValuesAreChecked) {
  QrbCanRecord r{};
  r.instance = 5;
  r.values = 2;
  r.bytesPerValue = 2;
  r.bits = 16;
  r.valueMask = 0xFFFF0000;
  r.dataType = 1;
  auto* area = static_cast<uint8_t*>(MemAlloc(8));
  area[0] = 0x34;
  area[1] = 0x12;
  // The first value's check starts from the instance folded into the start value.
  uint16_t check = CalcSignature(CalcSignatureByte(kSignatureSeed, 5), area, area + 2);
  area[2] = static_cast<uint8_t>(check);
  area[3] = static_cast<uint8_t>(check >> 8);
  area[4] = 0x01;
  area[5] = 0x00;
  area[6] = 0x00;  // a wrong check
  area[7] = 0x00;
  auto* out = static_cast<float*>(MemAlloc(8));
  auto* scale = static_cast<float*>(MemAlloc(8));
  scale[0] = 0.5f;
  scale[1] = -1.0f;
  CanOperands to{TypedValueRun(AddrOf(out), kTypeFloat, 2, true, nullptr),
                 TypedValueRun(AddrOf(scale), kTypeFloat, 1, true, nullptr),
                 TypedValueRun(AddrOf(scale + 1), kTypeFloat, 1, true, nullptr)};
  ConvertQrbCanFrame(&r, AddrOf(area), to);
  EXPECT_EQ(out[0], 0x1234 * 0.5f - 1.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(out[1]), kQrbFloatNaN);
}

TEST_F(QrbCanTest, BlockCheckAndBitmap) {
  auto& block = *static_cast<CanBlock*>(MemAlloc(sizeof(CanBlock)));
  block.bytes = 11;
  block.dataOffset = 0;
  block.bitAccumulator = 8;
  block.values = 5;
  auto* data = static_cast<uint8_t*>(MemAlloc(12));
  const uint8_t values[8] = {0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 7, 9};
  std::copy(values, values + 8, data);
  data[8] = 0x02;  // member 1's second value is invalid
  uint16_t check = CalcSignature(kSignatureSeed, data, data + 9);
  data[9] = static_cast<uint8_t>(check);
  data[10] = static_cast<uint8_t>(check >> 8);
  EXPECT_TRUE(CheckCanBlock(&block, data));
  // Member 1: three 16-bit values from offset 0, bitmap bits 0..2; invalid values take no data bytes.
  QrbCanRecord m1{};
  auto* slot1 = static_cast<CanBlockSlot*>(MemAlloc(sizeof(CanBlockSlot)));
  m1.values = 3;
  m1.bytesPerValue = 2;
  m1.bits = 16;
  m1.valueMask = 0xFFFF0000;
  m1.dataType = 1;
  m1.block = AddrOf(&block);
  m1.slot = AddrOf(slot1);
  auto* out = static_cast<float*>(MemAlloc(12));
  CanOperands to{TypedValueRun(AddrOf(out), kTypeFloat, 3, true, nullptr), {}, {}};
  ConvertQrbCanBlock(&m1, AddrOf(data), to);
  EXPECT_EQ(out[0], 16.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(out[1]), kQrbFloatNaN);
  EXPECT_EQ(out[2], 32.0f);
  // A damaged check marks every value of the group invalid.
  data[9] ^= 1;
  EXPECT_FALSE(CheckCanBlock(&block, data));
  EXPECT_EQ(data[8], 0xFF);
  ConvertQrbCanBlock(&m1, AddrOf(data), to);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(out[i]), kQrbFloatNaN) << i;
}

}  // namespace
