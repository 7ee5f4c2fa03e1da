#include "measure/qrb_devices.h"

#include <gtest/gtest.h>

#include "measure_fixture.h"

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_devices.h"
#include "statements/param_access.h"
#include "measure/qrb_can.h"
#include "measure/qrb_control.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "support/host_bench.h"
#include "values/variables.h"

namespace {

constexpr int kQrbDq6 = 234;
constexpr int kQrbWkp3 = 235;
constexpr int kQrbDq6r = 236;
constexpr int kQrbHb22vt = 237;
constexpr int kQrbHb5n = 239;
constexpr int kQrbY62 = 242;
constexpr int kQrbKc5b = 257;
constexpr int kQrbGeneric = 246;
constexpr int kQrbPlx7 = 225;
constexpr int kQrbGp24 = 243;

class QrbDevicesTest : public MeasureTest {
 protected:
  ScanRecord* OpenScan(uint32_t interval) {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    scan->interval = interval;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gQrbChainTail = 0;
    gOpenScanCount = 1;
    return scan;
  }
  static LoggerAddr Compile(int index, LoggerAddr (*handler)(uint32_t*), const std::vector<uint32_t>& p) {
    gCurrentInstruction = index;
    return handler(Statement(index, p));
  }
};

TEST(QrbAnalogOutWordTest, MillivoltsAndModes) {
  struct Case {
    float value;
    int32_t longValue;
    bool longSource;
    uint8_t mode;
    uint32_t index;
    uint16_t word;
  };
  const Case cases[] = {
      {0, 0, false, 0, 0, 2048 * 16 | 0x0C},
      {5000, 0, false, 0, 1, 4079 * 16 | 0x0D},  // 5000 x 0.40625 = 2031.25
      {6000, 0, false, 0, 2, 4095 * 16 | 0x03},
      {-6000, 0, false, 0, 3, 0 * 16 | 0x07},
      {0, 5000, true, 0, 4, 4079 * 16 | 0x0C},
      // Halving: 10000 / 2 - 5000 = 0; a LONG halves as an integer: 10001 / 2 - 5000 = 0.
      {10000, 0, false, 0x83, 0, 2048 * 16 | 0x0C},
      {0, 10001, true, 0x81, 0, 2048 * 16 | 0x0C},
      // Three-channel form without halving: v - 5000.
      {5000, 0, false, 0x82, 0, 2048 * 16 | 0x0C},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QrbAnalogOutWord(c.value, c.longValue, c.longSource, c.mode, c.index), c.word) << c.value;
  EXPECT_EQ(QrbAnalogOutMode(11), 0x83);
  EXPECT_EQ(QrbAnalogOutMode(10), 0x82);
  EXPECT_EQ(QrbAnalogOutMode(1), 0x81);
  EXPECT_EQ(QrbAnalogOutMode(0), 0x80);
}

TEST_F(QrbDevicesTest, AnalogOutputsChainAndJoinTheResetList) {
  ScanRecord* scan = OpenScan(10000);
  LoggerAddr a = Compile(kQrbDq6, CompileQRBDQ6, {0, 5, 2});
  LoggerAddr b = Compile(kQrbWkp3, CompileQRBDQ6, {0, 3, 4, 11});
  EXPECT_EQ(TakeMessages(), "");
  auto* ra = HostPtr<QrbAnalogOutRecord>(a);
  auto* rb = HostPtr<QrbAnalogOutRecord>(b);
  EXPECT_EQ(scan->serialChain, AddrOf(&ra->chain.fn));
  EXPECT_EQ(ra->chain.next, AddrOf(&rb->chain.fn));
  EXPECT_EQ(ra->mode, 0);
  EXPECT_EQ(rb->mode, 0x83);
  EXPECT_EQ(ra->reps, 5);
  EXPECT_EQ(ra->budget, 2000u);
  EXPECT_EQ(gQrbResetList, AddrOf(&rb->reset));
  EXPECT_EQ(rb->reset.next, AddrOf(&ra->reset));
  // The reset converts zeros: every word holds the mid-scale code and its channel nibble.
  RunQrbResetList();
  const auto* words = HostPtr<uint16_t>(ra->words);
  const uint16_t nibbles[5] = {0x0C, 0x0D, 0x03, 0x07, 0x0C};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(words[i], 2048 * 16 | nibbles[i]);
  RunQrbChain(scan->serialChain);
}

TEST_F(QrbDevicesTest, AddressAndPlacementErrors) {
  EXPECT_EQ(Compile(kQrbY62, CompileQRBY62, {3, 2}), static_cast<LoggerAddr>(-1));
  EXPECT_NE(TakeMessages().find("QRB instruction must be in Scan..NextScan"), std::string::npos);
  OpenScan(5000);
  gScanDepth = 1;
  LoggerAddr y = Compile(kQrbY62, CompileQRBY62, {15, 2});
  std::string m = TakeMessages();
  EXPECT_NE(m.find("Invalid QRB Address: 15, must be 0 - 14."), std::string::npos);
  EXPECT_NE(m.find("QRBY62 illegally used inside conditional statement."), std::string::npos);
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(y)->budget, 1000u);
  gScanDepth = 0;
  // The byte output takes no address check, and its command bits keep three bits.
  LoggerAddr h = Compile(kQrbHb5n, CompileQRBHB5N, {0, 20, 8, 13});
  EXPECT_EQ(TakeMessages(), "");
  const auto* rh = HostPtr<QrbByteOutRecord>(h);
  EXPECT_EQ(rh->commandBits, 10);
  EXPECT_EQ(rh->byteCount, 8u);
  // Sequential mode: the selector is not chained and its executor does the transfer itself.
  gSequentialMode = -1;
  LoggerAddr s = Compile(kQrbY62, CompileQRBY62, {1, 4});
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(s)->chain.fn, uint32_t{kExecutorQrbSelectorSend});
  EXPECT_EQ(HostPtr<QrbSelectorRecord>(s)->chain.next, 0u);
  EXPECT_EQ(ExecQrbSelector(s), 0u);
  EXPECT_EQ(ExecQrbByteOut(h), 0u);
  EXPECT_EQ(TakeMessages(), "");
}

TEST(QrbAckAnalogOutCodeTest, BipolarAndUnipolar) {
  EXPECT_EQ(QrbAckAnalogOutCode(10000, 0x70), 0xFFFF);
  EXPECT_EQ(QrbAckAnalogOutCode(0, 0x70), 0);
  EXPECT_EQ(QrbAckAnalogOutCode(-10, 0x70), 0);
  EXPECT_EQ(QrbAckAnalogOutCode(0, 0x00), 0x8000);
  EXPECT_EQ(QrbAckAnalogOutCode(-5000, 0x00), 0);
  EXPECT_EQ(QrbAckAnalogOutCode(5000, 0x00), 0xFFFF);
  EXPECT_EQ(QrbAckAnalogOutCode(1000, 0x10), 0x8000 + 6553);
}

TEST_F(QrbDevicesTest, AckAnalogOutGroupsChannelsIntoFrames) {
  OpenScan(10000);
  // Address 2, first channel 3, three values, option 3.
  LoggerAddr a = Compile(kQrbDq6r, CompileQRBDQ6R, {0, 0, 2, 3, 3, 3});
  EXPECT_EQ(TakeMessages(), "");
  auto* r = HostPtr<QrbAckAnalogOutRecord>(a);
  ASSERT_EQ(r->groups, 2);
  const auto* table = HostPtr<uint8_t>(r->groupTable);
  EXPECT_EQ(table[0], 2);
  EXPECT_EQ(table[1], 0x0C);
  EXPECT_EQ(table[2], 8);
  EXPECT_EQ(table[4], 1);
  EXPECT_EQ(table[5], 0x01);
  EXPECT_EQ(table[6], 6);
  EXPECT_EQ(gSerialResultWordCount, 2u);
  auto* values = static_cast<float*>(MemAlloc(12));
  values[0] = 10000;
  values[1] = 0;
  values[2] = 5000;  // 32768 counts, unipolar
  ValueRun run = TypedValueRun(AddrOf(values), kTypeFloat, 3, true, nullptr);
  BuildQrbAckAnalogOutFrames(r, &run);
  const auto* f = HostPtr<uint8_t>(r->frames);
  const uint8_t first[6] = {0x23, 0x7C, 0xFF, 0xFF, 0x00, 0x00};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], first[i]) << i;
  uint16_t check = CalcSignature(kSignatureSeed, f + 1, f + 6);
  EXPECT_EQ(f[6], check & 0xFF);
  EXPECT_EQ(f[7], check >> 8);
  const uint8_t second[4] = {0x33, 0x71, 0x00, 0x80};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f[8 + i], second[i]) << i;
  check = CalcSignature(kSignatureSeed, f + 9, f + 12);
  EXPECT_EQ(f[12], check & 0xFF);
  EXPECT_EQ(f[13], check >> 8);
}

TEST_F(QrbDevicesTest, AckAnalogOutRefusals) {
  OpenScan(10000);
  Compile(kQrbDq6r, CompileQRBDQ6R, {0, 0, 2, 5, 1, 5});
  std::string m = TakeMessages();
  EXPECT_NE(m.find("StartChan must be 1..4."), std::string::npos);
  EXPECT_NE(m.find("Option must be 0..4."), std::string::npos);
  // Sixty values need fifteen frames, one more than the bus takes: nothing is built or sent.
  LoggerAddr a = Compile(kQrbDq6r, CompileQRBDQ6R, {0, 0, 2, 1, 60, 0});
  EXPECT_NE(TakeMessages().find("Invalid reps."), std::string::npos);
  EXPECT_EQ(HostPtr<QrbAckAnalogOutRecord>(a)->frames, 0u);
  EXPECT_EQ(ExecQrbAckAnalogOut(a), 0u);
  QrbAckAnalogOutSend(a);
}

TEST_F(QrbDevicesTest, ControlOutputWordsAndMask) {
  OpenScan(10000);
  LoggerAddr a = Compile(kQrbHb22vt, CompileQRBHB22VT, {0, 2, 4});
  EXPECT_EQ(TakeMessages(), "");
  auto* r = HostPtr<QrbControlOutRecord>(a);
  EXPECT_EQ(r->form, -1);
  EXPECT_EQ(gQrbResetList, AddrOf(&r->reset));
  // Sixteen values per device: bit k set for a value whose pattern is not 0.
  uint32_t thirtyTwo[3] = {32, 1, 1};
  ASSERT_NE(CreateVariable(thirtyTwo, "Bits", nullptr, kKindDim | 1u << 24, 4, 0, kTypeLong, -1, 0), nullptr);
  AllocateDataAreas();
  auto* values = HostPtr<uint32_t>(VariableValueAddress(*VariableRecordOf(FindVariable("Bits", nullptr, nullptr))));
  values[0] = 1;
  values[3] = 0x80000000u;  // -0.0 is not zero as a pattern
  values[16 + 15] = 7;
  r->form = 0;
  r->source = AddrOf(values);
  gSequentialMode = -1;
  EXPECT_EQ(ExecQrbControlOut(a), 0u);
  const auto* words = HostPtr<uint16_t>(r->words);
  EXPECT_EQ(words[0], 0x0009);
  EXPECT_EQ(words[1], 0x8000);
  // One LONG per device: its low 16 bits.
  values[0] = 0x12345678u;
  values[1] = 0xFFFF0001u;
  r->form = 1;
  ExecQrbControlOut(a);
  EXPECT_EQ(words[0], 0x5678);
  EXPECT_EQ(words[1], 0x0001);
  // A mask merges the new bits into the address's last state: 0xFFFF, mask 0x00F0, source 0x1234.
  r->reps = 1;
  r->hasMask = 1;
  r->maskValue = 0x00F0;
  gQrbAddressWord[4] = 0xFFFF;
  StoreAt<uint16_t>(HostPtr<uint16_t>(r->words), 0x1234);
  QrbControlOutSend(a);
  EXPECT_EQ(gQrbAddressWord[4], 0xFF3F);
  EXPECT_EQ(words[0], 0xFF3F);
  // The reset drops the mask for good and sends zeros.
  QrbControlOutReset(a);
  EXPECT_EQ(r->hasMask, 0);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(gQrbAddressWord[4], 0xFF3F);
}

TEST(QrbSwitchDevicesTest, DevicesFollowChannelsAndFunction) {
  EXPECT_EQ(QrbSwitchDevices(1, 6, 4), 2);   // channels 7, 8 then 1, 2
  EXPECT_EQ(QrbSwitchDevices(0, 2, 6), 1);   // channels 3..8
  EXPECT_EQ(QrbSwitchDevices(2, 0, 17), 3);  // 8 + 8 + 1
  EXPECT_EQ(QrbSwitchDevices(3, 0, 5), 5);
  EXPECT_EQ(QrbSwitchDevices(4, 0, 5), 0);
}

TEST_F(QrbDevicesTest, SwitchInputsCompileAndConvert) {
  OpenScan(10000);
  LoggerAddr a = Compile(kQrbKc5b, CompileQRBKC5B, {0, 6, 1, 0, 3, 0, 0});
  EXPECT_EQ(TakeMessages(), "");
  auto* r = HostPtr<QrbSwitchRecord>(a);
  EXPECT_EQ(r->devices, 1);
  EXPECT_EQ(r->firstChannel, 2);
  EXPECT_EQ(gSerialResultWordCount, 1u);  // function 0: one word per device
  auto* area = static_cast<uint16_t*>(MemAlloc(8));
  auto* out = static_cast<float*>(MemAlloc(6 * 4));
  const ValueRun to = TypedValueRun(AddrOf(out), kTypeFloat, 6, true, nullptr);
  area[0] = 0xA4;  // channels 2, 5 and 7 closed
  ConvertQrbSwitch(r, AddrOf(area), to, ValueRun{}, ValueRun{});
  const float closed[6] = {1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], closed[i]) << i;
  // A device that gave no status: NaN for all its channels.
  area[0] = 0xFFFF;
  ConvertQrbSwitch(r, AddrOf(area), to, ValueRun{}, ValueRun{});
  for (int i = 0; i < 6; ++i) EXPECT_EQ(LoadAt<uint32_t>(reinterpret_cast<uint32_t*>(out + i)), kQrbFloatNaN);
  // Duty cycle with a multiplier and an offset: (4095 x 100 / 4095 + 1) x 2.
  r->function = 1;
  r->reps = 2;
  area[0] = 4095;
  area[1] = 0xFFFF;
  auto* m = static_cast<float*>(MemAlloc(8));
  m[0] = 2;
  m[1] = 1;
  ConvertQrbSwitch(r, AddrOf(area), to, TypedValueRun(AddrOf(m), kTypeFloat, 1, true, nullptr),
                   TypedValueRun(AddrOf(m + 1), kTypeFloat, 1, true, nullptr));
  EXPECT_NEAR(out[0], 202.0f, 1e-3);
  EXPECT_EQ(LoadAt<uint32_t>(reinterpret_cast<uint32_t*>(out + 1)), kQrbFloatNaN);
  Compile(kQrbKc5b, CompileQRBKC5B, {0, 4, 1, 5, 9, 0, 0});
  std::string msg = TakeMessages();
  EXPECT_NE(msg.find("Invalid Start Channel: 9, must be 1-8."), std::string::npos);
  EXPECT_NE(msg.find("Invalid function option in QRBKC5B."), std::string::npos);
}

TEST_F(QrbDevicesTest, RawDeviceChecksAndReceivedValues) {
  OpenScan(10000);
  LoggerAddr a = Compile(kQrbGeneric, CompileQRBGeneric, {0, 1, 2, 0, 0, 3, 3, 0, 50});
  std::string m = TakeMessages();
  EXPECT_NE(m.find("Legal bytes per value are 1,2 or 4"), std::string::npos);
  EXPECT_NE(m.find("Source for QRBGeneric must be determined at compile time"), std::string::npos);
  auto* r = HostPtr<QrbRawRecord>(a);
  // Two-byte values 0x01, 0x80: first byte low without swap (0x8001), high with swap (0x0180).
  r->bytesPerValue = 2;
  r->receiveCount = 2;
  r->receiveBytes = 4;
  auto* in = static_cast<uint8_t*>(MemAlloc(4));
  in[0] = 0x01;
  in[1] = 0x80;
  in[2] = 0x7F;
  in[3] = 0x00;
  auto* out = static_cast<int32_t*>(MemAlloc(8));
  ValueRun to = TypedValueRun(AddrOf(out), kTypeLong, 2, true, nullptr);
  ConvertQrbRaw(r, AddrOf(in), to);
  EXPECT_EQ(out[0], -32767);
  EXPECT_EQ(out[1], 0x007F);
  r->swap = 1;
  ConvertQrbRaw(r, AddrOf(in), to);
  EXPECT_EQ(out[0], 384);
  EXPECT_EQ(out[1], 0x7F00);
  // One byte per value is zero-extended.
  r->bytesPerValue = 1;
  ConvertQrbRaw(r, AddrOf(in), to);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0x80);
}

// A byte array named where a LONG is accepted carries the LONG class without the byte mark: the data is
// found as bytes by the variable's declared type. Nothing is received: each of U's 3 bytes becomes all
// ones, the 3 values past U are dropped (once-only warning), and After keeps its value.
TEST_F(QrbDevicesTest, SerialInterfaceByteDataByDeclaredType) {
  LoggerAddr a = Compile(kQrbPlx7, CompileQRBPLX7, {0, 2, 3, 1, 0x0C0, 7, 9, 3, 0, 0});
  EXPECT_EQ(TakeMessages(), "");
  auto* r = HostPtr<QrbSerialIoRecord>(a);
  uint32_t three[3] = {3, 1, 1};
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(three, "U", nullptr, kKindDim | 1u << 24, 1, 0, kTypeUint1, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(one, "After", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
  AllocateDataAreas();
  r->data = VariableValueAddress(*VariableRecordOf(FindVariable("U", nullptr, nullptr)));
  r->dataClass = kParamLong;
  const LoggerAddr after = VariableValueAddress(*VariableRecordOf(FindVariable("After", nullptr, nullptr)));
  StoreAt<int32_t>(HostPtr(after), 77);
  ExecQrbSerialIo(a);
  uint8_t u[3];
  std::memcpy(u, HostPtr(r->data), 3);
  for (uint8_t b : u) EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(LoadAt<int32_t>(HostPtr(after)), 77);
  EXPECT_EQ(r->warned, 1);
}

TEST_F(QrbDevicesTest, SerialInterfaceFieldsAndReceivePath) {
  // Data, count 2, address 3, port 1, mode 0x1C0 (send, integer data), options 7 and 9, 3 per item.
  LoggerAddr a = Compile(kQrbPlx7, CompileQRBPLX7, {0, 2, 3, 1, 0x1C0, 7, 9, 3, 0, 0});
  EXPECT_EQ(TakeMessages(), "");
  auto* r = HostPtr<QrbSerialIoRecord>(a);
  EXPECT_EQ(r->addressByte, 0x33);
  EXPECT_EQ(r->values, 6u);
  EXPECT_EQ(r->integerData, 3);
  EXPECT_EQ(r->sendDirection, 1);
  EXPECT_EQ(r->options, 0x00070009u);
  EXPECT_EQ(r->semaphoreTimeout, 200u);
  // Receive: the values received (integers here) are scaled, 5 x 2 + 1 = 11; those not received are
  // all-ones words.
  r->sendDirection = 0;
  uint32_t six[3] = {6, 1, 1};
  ASSERT_NE(CreateVariable(six, "Items", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
  AllocateDataAreas();
  r->data = VariableValueAddress(*VariableRecordOf(FindVariable("Items", nullptr, nullptr)));
  auto* data = HostPtr<float>(r->data);
  auto* buffer = HostPtr<int32_t>(r->buffer);
  buffer[0] = 5;
  auto* m = static_cast<float*>(MemAlloc(8));
  m[0] = 2;
  m[1] = 1;
  ConvertPlx7Buffer(r, ParamValueRun(r->data, 0, nullptr), TypedValueRun(AddrOf(m), kTypeFloat, 1, false, nullptr),
                    TypedValueRun(AddrOf(m + 1), kTypeFloat, 1, false, nullptr), 1);
  EXPECT_EQ(data[0], 11.0f);
  EXPECT_EQ(LoadAt<uint32_t>(reinterpret_cast<uint32_t*>(data + 1)), 0xFFFFFFFFu);
  // The transfer receives nothing, and fails while the capture port is held: all-ones words either way.
  data[0] = 0;
  EXPECT_EQ(Plx7Transfer(r), 0);
  ExecQrbSerialIo(a);
  EXPECT_EQ(LoadAt<uint32_t>(reinterpret_cast<uint32_t*>(data)), 0xFFFFFFFFu);
  gReservedCapturePort = 14;
  data[0] = 0;
  EXPECT_EQ(Plx7Transfer(r), -1);
  ExecQrbSerialIo(a);
  EXPECT_EQ(LoadAt<uint32_t>(reinterpret_cast<uint32_t*>(data)), 0xFFFFFFFFu);
  gReservedCapturePort = kNoReservedPort;
}

TEST(Gp24LayoutTest, StatusSelectsLayout) {
  Gp24Layout a = Gp24LayoutFor(0x13);
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(a.bytes, 4);
  EXPECT_EQ(a.direction, 1);
  Gp24Layout b = Gp24LayoutFor(0x66);
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.bytes, 2);
  EXPECT_EQ(b.direction, 0);
  Gp24Layout c = Gp24LayoutFor(0x8E);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.direction, 0);
  EXPECT_EQ(Gp24LayoutFor(0x1E).count, 0);
}

TEST_F(QrbDevicesTest, GeneralIoCountsInstancesAndFailures) {
  LoggerAddr a = Compile(kQrbGp24, CompileQRBGP24, {0, 0, 5, 9, 1, 2, 3, 4, 0, 0});
  LoggerAddr b = Compile(kQrbGp24, CompileQRBGP24, {0, 0, 5, 9, 1, 2, 3, 4, 0, 0});
  Compile(kQrbGp24, CompileQRBGP24, {0, 0, 15, 9, 1, 2, 3, 4, 0, 0});
  EXPECT_NE(TakeMessages().find("Invalid QRB Address: 15, must be 0 - 14."), std::string::npos);
  auto* ra = HostPtr<QrbGeneralIoRecord>(a);
  EXPECT_EQ(ra->instance, 1);
  EXPECT_EQ(HostPtr<QrbGeneralIoRecord>(b)->instance, 2);
  EXPECT_EQ(ra->semaphoreTimeout, 200u);
  EXPECT_EQ(ra->modeWords[3], 4);
  // No device answers here: the configuration reply's check never matches, so every run counts a failure
  // in the status variable.
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(one, "Fails", nullptr, kKindDim, 4, 0, kTypeFloat, -1, 0), nullptr);
  AllocateDataAreas();
  ra->status = VariableValueAddress(*VariableRecordOf(FindVariable("Fails", nullptr, nullptr)));
  ExecQrbGeneralIo(a);
  ExecQrbGeneralIo(a);
  EXPECT_EQ(LoadAt<float>(HostPtr(ra->status)), 2.0f);
  EXPECT_EQ(ra->configured, 0);
}

// Routines no program reaches: nothing calls the stop-time reset list, the trigger's record is kept
// only on the chain, and a CAN block member's pass-on entry is never on a chain that runs. Each is run
// on a made record with the test bench's bus.
TEST_F(QrbDevicesTest, StopTimeResetsTriggerAndCanPassOnRecords) {
  OpenScan(10000);
  BenchBegin();
  // QRBHB5N at address 11, two bytes, command 0; QRBDQ6R at address 2, channel 1, one value, option 0.
  Compile(kQrbHb5n, CompileQRBHB5N, {0, 11, 2, 0});
  Compile(kQrbDq6r, CompileQRBDQ6R, {0, 0, 2, 1, 1, 0});
  EXPECT_EQ(TakeMessages(), "");
  BenchQueueInput("qrb", {0x06});
  BenchTakeSent("qrb");
  RunQrbResetList();
  // Newest first. QRBDQ6R: 2 x 16 + 3 = 23 hex, option 0 with channel mask 01, the code of 0 mV
  // (bipolar mid-scale 8000 hex, low byte first), then the signature of 01 00 80 (seed 5A3C), E31A,
  // low byte first. QRBHB5N: 11 x 16 + 0 + 1 = B1 hex and two zero bytes.
  EXPECT_EQ(BenchTakeSent("qrb"), (std::vector<uint8_t>{0x23, 0x01, 0x00, 0x80, 0x1A, 0xE3, 0xB1, 0x00, 0x00}));
  EXPECT_FALSE(BenchInputWaiting("qrb"));
  // The trigger outside PipeLine main sends its frame, the byte FF, itself.
  gSequentialMode = -1;
  auto* trigger = static_cast<QrbTriggerRecord*>(MemAlloc(sizeof(QrbTriggerRecord)));
  trigger->next = 0x4444;
  EXPECT_EQ(ExecQrbTrigger(AddrOf(trigger)), 0x4444u);
  EXPECT_EQ(BenchTakeSent("qrb"), std::vector<uint8_t>{0xFF});
  // The pass-on entry sends nothing and goes on along the chain.
  auto* can = static_cast<QrbCanRecord*>(MemAlloc(sizeof(QrbCanRecord)));
  can->chain.next = 0x5554;
  EXPECT_EQ(QrbCanPass(AddrOf(can)), 0x5554u);
  EXPECT_TRUE(BenchTakeSent("qrb").empty());
  BenchEnd();
}

}  // namespace
