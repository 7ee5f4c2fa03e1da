/*
 * Tests the sonic anemometer and gas analyser code on the QRB bus, from the option code a device
 * is sent to how its frames are decoded. One group checks pure converters: SONX7 word decoding
 * with range factors and diagnostics, then sound speed or temperature, and the SONX7B, GXA, GX520
 * and GX640-family frame converters, which reject frames whose trailing signature fails. The
 * fixture's OpenScan installs a fresh current scan before compiling. Compiled records then reserve
 * serial result units in order and link into that scan's serial chain. Other tests run that chain,
 * the sequential SONX7 executor and GX520 configuration against these reservations.
 */
#include "measure/qrb_sonic_gas.h"

#include <gtest/gtest.h>

#include "values/variables.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "measure_fixture.h"

#include "statements/instruction_index.h"

#include "base/checksums.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_sonic_gas.h"
#include "statements/param_access.h"
#include "measure/bus_analysers.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

// The word a decoder leaves for a missing value; ConvertSonx7 turns it into NaN.
constexpr uint32_t kNone = 0x80000000u;

// A frame: the data bytes, then their signature least significant byte first.
std::vector<uint8_t> Framed(std::vector<uint8_t> data) {
  uint16_t check = CalcSignature(kSignatureSeed, data.data(), data.data() + data.size());
  data.push_back(static_cast<uint8_t>(check));
  data.push_back(static_cast<uint8_t>(check >> 8));
  return data;
}

// Copies the float's bytes in host order, unlike PutBigEndian, which writes the most significant
// byte first.
void PutFloat(std::vector<uint8_t>& b, float f) {
  uint8_t x[4];
  std::memcpy(x, &f, 4);
  b.insert(b.end(), x, x + 4);
}
void PutBigEndian(std::vector<uint8_t>& b, uint32_t w) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
}
// Reads the i-th four-byte slot through memcpy, so the buffer needs no float alignment.
float At(const std::vector<uint8_t>& out, uint32_t i) {
  float f;
  std::memcpy(&f, out.data() + i * 4, 4);
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class QrbSonicGasTest : public MeasureTest {
 protected:
  // Zeroes the record, empties its serial chain and resets the chain tail, so records compiled
  // next start the chain and reservations of this scan.
  ScanRecord* OpenScan(uint32_t interval) {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    std::memset(scan, 0, sizeof *scan);
    scan->interval = interval;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gQrbChainTail = 0;
    gOpenScanCount = 1;
    return scan;
  }
  // Sets the current instruction to the index being compiled, then hands the handler the built
  // statement.
  static LoggerAddr Compile(int index, LoggerAddr (*handler)(uint32_t*), const std::vector<uint32_t>& p) {
    gCurrentInstruction = index;
    return handler(Statement(index, p));
  }
};

TEST(Sonx7OptionCodeTest, LastPositionOrDirectCode) {
  const std::pair<int32_t, uint8_t> cases[] = {{60, 14}, {0, 4}, {1, 2},   {2, 5},  {10, 9},
                                               {30, 13}, {61, 30}, {62, 46}, {72, 15}, {7, 0}};
  // Maps each option operand to the code byte the frame carries; option 7 maps to 0.
  for (auto [option, code] : cases) EXPECT_EQ(Sonx7OptionCode(option), code) << option;
}

TEST(Sonx7ResultsTest, DiagnosticsAndRanges) {
  // Six little-endian words and the device's option code byte; w5 is the signature of bytes 0..9 unless
  // the case breaks it.
  auto frame = [](std::vector<uint16_t> w, uint8_t code, bool goodCheck) {
    std::vector<uint8_t> data;
    for (uint16_t x : w) {
      data.push_back(static_cast<uint8_t>(x));
      data.push_back(static_cast<uint8_t>(x >> 8));
    }
    std::vector<uint8_t> f = Framed(data);
    // Byte 10 is the signature's low byte, so flipping one of its bits makes the check fail.
    if (!goodCheck) f[10] ^= 1;
    // The code byte goes after the signature, outside the checked bytes.
    f.push_back(code);
    return f;
  };
  struct Case {
    std::vector<uint16_t> words;  // w0..w4
    uint8_t code;
    bool goodCheck;
    uint32_t out[5];
    uint8_t reconfigure;
  };
  // Rows in order: zero values report nothing at all, even the diagnostic. A bad signature reports
  // 0xF001, and code bytes 0 or 255 report 0xF002. Code 7 against 9 reports 0xF03F and asks for
  // reconfiguration, as does device diagnostic 0xF000 with every value at 0x8000.
  const Case cases[] = {
      {{0, 0, 0, 0, 0x1234}, 9, true, {kNone, kNone, kNone, kNone, kNone}, 0},
      {{1, 2, 3, 4, 0}, 9, false, {kNone, kNone, kNone, kNone, 0xF001}, 0},
      {{0x8000, 0x8000, 0x8000, 0x8000, 0xF000}, 9, true, {kNone, kNone, kNone, kNone, 0xF000}, 1},
      {{1, 2, 3, 4, 0}, 0, true, {kNone, kNone, kNone, kNone, 0xF002}, 0},
      {{1, 2, 3, 4, 0}, 255, true, {kNone, kNone, kNone, kNone, 0xF002}, 0},
      {{1, 2, 3, 4, 0}, 7, true, {kNone, kNone, kNone, kNone, 0xF03F}, 1},
      {{0x8000, 0x8000, 0x8000, 0x8000, 0xF03F}, 9, true, {kNone, kNone, kNone, kNone, 0xF03F}, 0},
      // Range bits of 0x1400: (>> 10) & 3 = 1 gives x 4, the others 0 give x 8; with range bits 0 the word
      // 0x8000 is no value. The diagnostic keeps 0x1400 & 0xF03F.
      {{100, 0xFFFD, 0x8000, 5, 0x1400},
       9,
       true,
       {400, static_cast<uint32_t>(-24), kNone, 40, 0x1000},
       0},
      // Range bits 3, 2, 1: x 1, x 2, x 4; with range bits not 0 the word 0x8000 is -32768 x the factor.
      {{0x8000, 10, 10, 10, (3u << 10) | (2u << 8) | (1u << 6) | 5},
       9,
       true,
       {static_cast<uint32_t>(-32768), 20, 40, 80, 5},
       0},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> w = c.words;
    std::vector<uint8_t> f = frame(w, c.code, c.goodCheck);
    // Reset for each case, so the flag shows only what this frame set.
    uint8_t reconfigure = 0;
    uint32_t out[5] = {};
    // Frames whose trailing code is 9 count as matching in these cases.
    Sonx7Results(f.data(), 9, &reconfigure, out);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(out[k], c.out[k]) << "word " << k << " diag " << c.out[4];
    EXPECT_EQ(reconfigure, c.reconfigure) << c.out[4];
  }
}

TEST(Sonx7ConvertTest, CommandsChooseSoundOrTemperature) {
  const uint32_t words[5] = {4000, static_cast<uint32_t>(-8000), kNone, 8000, 0x1000};
  struct Case {
    uint8_t command;
    float fourth;
  };
  // 8000 x 0.000125 = 1; speed of sound 341; sonic temperature 341 x 341 x 0.0024884536 - 273.15.
  const float c = 8000 * 0.000125f + 340.0f;
  // Commands 0, 90 and 99 give the speed of sound, 92 and 97 the scaled value 1.0, and 98 and 1
  // the sonic temperature.
  const Case cases[] = {{0, 341.0f}, {90, 341.0f}, {99, 341.0f}, {92, 1.0f}, {97, 1.0f},
                        {98, c * c * 0.0024884536f - 273.15f}, {1, c * c * 0.0024884536f - 273.15f}};
  for (const Case& k : cases) {
    float out[5];
    ConvertSonx7(words, k.command, out);
    // The first two words scale by 1/4000: 4000 gives 1 and -8000 gives -2. The diagnostic 0x1000
    // comes out as 4096.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_FLOAT_EQ(out[3], k.fourth) << int{k.command};
    EXPECT_EQ(out[4], 4096.0f);
  }
  // 341 x 341 = 116281, and x 0.0024884536 that is 289.36; minus 273.15 gives 16.21.
  EXPECT_NEAR(cases[5].fourth, 16.21f, 0.01f);
  const uint32_t missing[5] = {kNone, kNone, kNone, kNone, kNone};
  float out[5];
  ConvertSonx7(missing, 0, out);
  for (float v : out) EXPECT_TRUE(std::isnan(v));
}

TEST(QrbSonicGasFramesTest, EmptyDamagedAndGoodReadings) {
  // SONX7B (serial): big-endian values, the diagnostic an integer; the monitor's four stay as they are.
  std::vector<uint8_t> data;
  for (float f : {1.0f, -2.0f, 3.0f, 340.5f}) PutBigEndian(data, BitsOf(f));
  PutBigEndian(data, 17);
  std::vector<uint8_t> good = Framed(data);
  std::vector<uint8_t> out(20);
  // Twenty data bytes and a two-byte signature; the four floats are copied as decoded and the
  // integer 17 becomes 17.0.
  ConvertSonx7bFrame(good.data(), 5, false, out.data());
  EXPECT_EQ(At(out, 0), 1.0f);
  EXPECT_EQ(At(out, 3), 340.5f);
  EXPECT_EQ(At(out, 4), 17.0f);
  std::vector<uint8_t> bad = good;
  // Breaking a data byte fails the signature, and every value becomes NaN with no -99999 marker.
  bad[3] ^= 0x10;
  ConvertSonx7bFrame(bad.data(), 5, false, out.data());
  for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(std::isnan(At(out, i)));
  std::vector<uint8_t> empty(22, 0);
  // The good frame is converted first, so the NaN seen after it comes from the all-zero frame and
  // not from leftover output.
  ConvertSonx7bFrame(good.data(), 5, false, out.data());
  ConvertSonx7bFrame(empty.data(), 5, false, out.data());
  EXPECT_TRUE(std::isnan(At(out, 0)));

  // GXA: floats as stored; a damaged frame marks value 0 with -99999.
  std::vector<uint8_t> gxa;
  for (float f : {400.0f, 12.5f}) PutFloat(gxa, f);
  std::vector<uint8_t> gxaFrame = Framed(gxa);
  std::vector<uint8_t> g(8);
  ConvertGxaFrame(gxaFrame.data(), 2, g.data());
  EXPECT_EQ(At(g, 0), 400.0f);
  EXPECT_EQ(At(g, 1), 12.5f);
  // Eight data bytes put the signature at bytes 8 and 9, so this breaks its high byte.
  gxaFrame[9] ^= 1;
  ConvertGxaFrame(gxaFrame.data(), 2, g.data());
  EXPECT_EQ(At(g, 0), -99999.0f);
  EXPECT_TRUE(std::isnan(At(g, 1)));

  // GX520: big-endian words, values 4 and 7 integers; a damaged frame marks values 0 and 5.
  std::vector<uint8_t> gx520;
  // Slots 4 and 7 hold the integers 400 and 700; the others hold the floats i + 0.5.
  for (uint32_t i = 0; i < 8; ++i) PutBigEndian(gx520, i == 4 || i == 7 ? i * 100 : BitsOf(i + 0.5f));
  std::vector<uint8_t> gx520Frame = Framed(gx520);
  std::vector<uint8_t> h(32);
  ConvertGx520Frame(gx520Frame.data(), 8, h.data());
  EXPECT_EQ(At(h, 0), 0.5f);
  EXPECT_EQ(At(h, 4), 400.0f);
  EXPECT_EQ(At(h, 6), 6.5f);
  EXPECT_EQ(At(h, 7), 700.0f);
  // Byte 33 is the signature's high byte after 32 data bytes.
  gx520Frame[33] ^= 1;
  ConvertGx520Frame(gx520Frame.data(), 8, h.data());
  for (uint32_t i = 0; i < 8; ++i) {
    if (i == 0 || i == 5)
      EXPECT_EQ(At(h, i), -99999.0f);
    else
      EXPECT_TRUE(std::isnan(At(h, i))) << i;
  }
}

TEST_F(QrbSonicGasTest, GasAnalyserLayouts) {
  OpenScan(10000);
  struct Case {
    int index;
    LoggerAddr (*handler)(uint32_t*);
    uint32_t mode;
    uint8_t values;
    uint8_t bytes;
  };
  // The instruction and mode set the values and frame bytes per rep. Units are bytes rounded up to
  // 16-bit words: 37 gives 19, 15 gives 8, 40 gives 20, 4 gives 2 and 54 gives 27.
  const Case cases[] = {{instr::kGX640, CompileGX640, 4, 11, 37},
                        {instr::kGX640, CompileGX640, 6, 4, 15},
                        {instr::kLI7200, CompileGX640, 4, 10, 40},
                        {instr::kLI7200, CompileGX640, 6, 1, 4},
                        {instr::kLI7700, CompileGX640, 3, 13, 54}};
  std::vector<const Gx640Record*> records;
  for (const Case& c : cases) {
    const auto* r = HostPtr<Gx640Record>(Compile(c.index, c.handler, {0, 2, 1, c.mode}));
    EXPECT_EQ(r->valuesPerRep, c.values) << c.index << " " << c.mode;
    EXPECT_EQ(r->bytesPerRep, c.bytes);
    EXPECT_EQ(r->unitsPerRep, (c.bytes + 1) / 2);
    records.push_back(r);
  }
  EXPECT_EQ(TakeMessages(), "");
  // Two reps of 19 units each, then 8, 20, 2 and 27 x 2.
  EXPECT_EQ(gSerialResultWordCount, 2u * (19 + 8 + 20 + 2 + 27));

  // GX640 mode 4: eight floats, then three bytes.
  std::vector<uint8_t> d;
  for (int i = 0; i < 8; ++i) PutFloat(d, i * 1.5f);
  // 35 data bytes plus the signature make the 37-byte frame. Each trailing byte becomes one value.
  d.insert(d.end(), {7, 200, 0});
  std::vector<uint8_t> f = Framed(d);
  std::vector<uint8_t> out(80);
  ConvertGx640Frame(records[0], f.data(), out.data());
  EXPECT_EQ(At(out, 7), 10.5f);
  EXPECT_EQ(At(out, 8), 7.0f);
  EXPECT_EQ(At(out, 9), 200.0f);
  EXPECT_EQ(At(out, 10), 0.0f);
  // Byte 36 is the signature's high byte; a damaged frame gives -99999 at value 0 and NaN for the
  // other ten.
  f[36] ^= 1;
  ConvertGx640Frame(records[0], f.data(), out.data());
  EXPECT_EQ(At(out, 0), -99999.0f);
  for (uint32_t i = 1; i < 11; ++i) EXPECT_TRUE(std::isnan(At(out, i)));

  // LI7200 mode 4: nine floats and a 16-bit count from a 40-byte frame; mode 6 only the count.
  std::vector<uint8_t> li;
  for (int i = 0; i < 9; ++i) PutFloat(li, 0.25f * i);
  // A little-endian count: 0x1234 is 4660.
  li.insert(li.end(), {0x34, 0x12});
  std::vector<uint8_t> liFrame = Framed(li);
  ASSERT_EQ(liFrame.size(), 40u);
  ConvertGx640Frame(records[2], liFrame.data(), out.data());
  EXPECT_EQ(At(out, 8), 2.0f);
  EXPECT_EQ(At(out, 9), 4660.0f);
  std::vector<uint8_t> count = Framed({0xFF, 0xFF});
  ConvertGx640Frame(records[3], count.data(), out.data());
  // The count is unsigned: 0xFFFF gives 65535.
  EXPECT_EQ(At(out, 0), 65535.0f);

  // LI7700 mode 3: 13 values, value 4 an integer.
  std::vector<uint8_t> l7;
  for (int i = 0; i < 13; ++i) {
    if (i == 4) {
      int32_t n = -12;
      uint8_t x[4];
      std::memcpy(x, &n, 4);
      l7.insert(l7.end(), x, x + 4);
    } else {
      PutFloat(l7, static_cast<float>(i));
    }
  }
  std::vector<uint8_t> l7Frame = Framed(l7);
  ConvertGx640Frame(records[4], l7Frame.data(), out.data());
  EXPECT_EQ(At(out, 3), 3.0f);
  EXPECT_EQ(At(out, 4), -12.0f);
  EXPECT_EQ(At(out, 12), 12.0f);
  // An all-zero 54-byte frame yields NaN rather than the decoded zeros.
  std::vector<uint8_t> none(54, 0);
  ConvertGx640Frame(records[4], none.data(), out.data());
  EXPECT_TRUE(std::isnan(At(out, 0)));
}

TEST_F(QrbSonicGasTest, ChoicesOutOfRangeAreReported) {
  OpenScan(10000);
  const auto* gxa = HostPtr<QrbFrameRecord>(Compile(instr::kGXA, CompileGXA, {0, 3, 4, 3}));
  // GXA with operands 4 and 3 keeps 31 values in 126 frame bytes, that is 63 units.
  EXPECT_EQ(gxa->values, 31u);
  EXPECT_EQ(gxa->frameBytes, 126);
  EXPECT_EQ(gxa->units, 63);
  const auto* all = HostPtr<QrbFrameRecord>(Compile(instr::kGX520, CompileGX520, {0, 3, kGx520AllValuesCode}));
  EXPECT_EQ(all->values, 36u);
  EXPECT_EQ(all->dataList, 4);
  EXPECT_EQ(TakeMessages(), "");
  // Operands out of range still compile and report a message. GXA falls back to 2 values, GX520
  // with option 4 to 8 values, and LI7700 mode 8 to 3 values per rep.
  const auto* badGxa = HostPtr<QrbFrameRecord>(Compile(instr::kGXA, CompileGXA, {0, 3, 6, 0}));
  EXPECT_EQ(badGxa->values, 2u);
  const auto* badGx520 = HostPtr<QrbFrameRecord>(Compile(instr::kGX520, CompileGX520, {0, 3, 4}));
  EXPECT_EQ(badGx520->values, 8u);
  const auto* badMode = HostPtr<Gx640Record>(Compile(instr::kLI7700, CompileGX640, {0, 1, 3, 8}));
  EXPECT_EQ(badMode->valuesPerRep, 3);
  EXPECT_EQ(TakeMessages(),
            "GXA Invalid data list; range 1..5.\r\n"
            "GXA Invalid scan mode; range 1..3.\r\n"
            "Invalid output option; range 0..3.\r\n"
            "LI7700 Invalid mode.\r\n");
}

TEST_F(QrbSonicGasTest, SonicsReserveTheirFramesAndChain) {
  ScanRecord* scan = OpenScan(10000);
  // Option 60 gives code 14 as in the code table, and this first record becomes the head of the
  // scan's serial chain.
  const auto* s = HostPtr<Sonx7Record>(Compile(instr::kSONX7, CompileSONX7, {0, 2, 4, 98, 60}));
  EXPECT_EQ(s->values, 10u);
  EXPECT_EQ(s->optionCode, 14);
  EXPECT_EQ(s->alternate, 1);
  EXPECT_EQ(s->budget, 2000u);
  EXPECT_EQ(scan->serialChain, AddrOf(&s->chain.fn));
  // 22 frame bytes are 20 data bytes and the signature, 11 units. The new record is linked after
  // the SONX7 one.
  const auto* b = HostPtr<Sonx7bRecord>(Compile(instr::kSONX7B, CompileSONX7B, {0, 0, 5, 20}));
  EXPECT_EQ(b->frameBytes, 22u);
  EXPECT_EQ(b->units, 11);
  EXPECT_EQ(b->option, 0);  // the serial form asks for the standard output
  EXPECT_EQ(s->chain.next, AddrOf(&b->chain.fn));
  const auto* m = HostPtr<Sonx7bRecord>(Compile(instr::kSONX7BMonitor, CompileSONX7B, {0, 0, 6}));
  EXPECT_EQ(m->values, 4u);
  EXPECT_EQ(m->units, 9);
  EXPECT_EQ(m->option, 7);
  // The area offset counts the units reserved before it: SONX7's 2 x 10 and SONX7B's 11.
  EXPECT_EQ(m->areaOffset, 20u + 11);
  EXPECT_EQ(TakeMessages(), "");
  Compile(instr::kSONX7B, CompileSONX7B, {0, 2, 15, 0});
  EXPECT_EQ(TakeMessages(), "Invalid QRB Address: 15, must be 0 - 14.\r\n");
}

TEST_F(QrbSonicGasTest, ChainFunctionsWriteExactlyWhatTheyReserved) {
  // Each chain function moves the write pointer past what its record reserved, so the next device's
  // data lands at that device's offset.
  ScanRecord* scan = OpenScan(10000);
  Compile(instr::kGX640, CompileGX640, {0, 2, 1, 4});    // 2 x 19 units
  Compile(instr::kGXA, CompileGXA, {0, 3, 4, 3});        // 63
  Compile(instr::kSONX7B, CompileSONX7B, {0, 0, 5, 0});  // 11
  Compile(instr::kSONX7, CompileSONX7, {0, 2, 6, 0, 5});   // 2 x 10
  Compile(instr::kGX520, CompileGX520, {0, 8, 0});       // 17
  EXPECT_EQ(TakeMessages(), "");
  // 38 + 63 + 11 + 20 + 17 = 149 units, which is 298 bytes inside the 400 allocated.
  EXPECT_EQ(gSerialResultWordCount, 38u + 63 + 11 + 20 + 17);
  auto* area = static_cast<uint8_t*>(MemAlloc(400));
  gQrbWritePointer = AddrOf(area);
  RunQrbChain(scan->serialChain);
  EXPECT_EQ(gQrbWritePointer, AddrOf(area) + 2 * gSerialResultWordCount);
}

TEST_F(QrbSonicGasTest, Sonx7ReconfigurationRunsThroughItsArea) {
  // Sequential mode: the executor runs the transfer itself into the record's serial area. A rep whose
  // device must be reconfigured is sent its option and reports no values with diagnostic 0xF03F.
  gSequentialMode = -1;
  OpenScan(10000);
  LoggerAddr record = Compile(instr::kSONX7, CompileSONX7, {0, 1, 2, 0, 10});
  auto* r = HostPtr<Sonx7Record>(record);
  // In sequential mode the chain slot holds the executor's transfer code rather than a bus chain
  // function.
  EXPECT_EQ(r->chain.fn, uint32_t{kExecutorSonx7Transfer});
  auto* area = static_cast<uint8_t*>(MemAlloc(20));
  ResultBufferState().serial.current = AddrOf(area);
  uint32_t five[3] = {5, 1, 1};
  ASSERT_NE(CreateVariable(five, "Wind", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
  AllocateDataAreas();
  // The destination is set only after AllocateDataAreas has placed the variable's values.
  r->destination = VariableValueAddress(*VariableRecordOf(FindVariable("Wind", nullptr, nullptr)));
  auto* destination = HostPtr<float>(r->destination);
  // Setting the flag makes this rep take the reconfiguration path.
  HostPtr<uint8_t>(r->reconfigure)[0] = 1;
  EXPECT_EQ(ExecSonx7(record), r->next);
  // The flag is cleared once the option has been sent.
  EXPECT_EQ(HostPtr<uint8_t>(r->reconfigure)[0], 0);
  EXPECT_EQ(LoadAt<uint32_t>(area), kNone);
  EXPECT_EQ(LoadAt<uint32_t>(area + 16), 0xF03Fu);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(destination[k]));
  // The diagnostic 0xF03F is stored as the float 61503.
  EXPECT_EQ(destination[4], 61503.0f);
}

TEST_F(QrbSonicGasTest, Gx520SetFrameAndConfigureResult) {
  // 1.0 is 3F 80 00 00 most significant byte first, then the signature of those four bytes.
  uint8_t frame[6];
  Gx520SetFrame(1.0f, frame);
  const uint8_t head[4] = {0x3F, 0x80, 0, 0};
  uint16_t check = CalcSignature(kSignatureSeed, head, head + 4);
  const uint8_t expected[6] = {0x3F, 0x80, 0, 0, static_cast<uint8_t>(check),
                               static_cast<uint8_t>(check >> 8)};
  EXPECT_EQ(std::memcmp(frame, expected, 6), 0);
  // 0xAA reads as 1, 0x55 as 0, and any other byte gives 0xFFFF.
  EXPECT_EQ(Gx520SetStatus(0xAA), 1);
  EXPECT_EQ(Gx520SetStatus(0x55), 0);
  EXPECT_EQ(Gx520SetStatus(0x00), 0xFFFF);

  // A query (command 150) of a constant value sends nothing: no result.
  auto* words = static_cast<uint32_t*>(MemAlloc(16));
  words[0] = 3;    // address
  words[1] = 150;  // command
  std::memcpy(&words[2], &head, 4);
  auto* r = static_cast<Gx520ConfigRecord*>(MemAlloc(sizeof(Gx520ConfigRecord)));
  std::memset(r, 0, sizeof *r);
  r->addressAt = AddrOf(&words[0]);
  r->commandAt = AddrOf(&words[1]);
  r->valueAt = AddrOf(&words[2]);
  r->valueConstant = 1;
  // The result goes into a LONG variable, then into a FLOAT one.
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(one, "ResL", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(one, "ResF", nullptr, kKindDim, 4, 0, kTypeFloat, -1, 0), nullptr);
  AllocateDataAreas();
  const LoggerAddr resL = VariableValueAddress(*VariableRecordOf(FindVariable("ResL", nullptr, nullptr)));
  const LoggerAddr resF = VariableValueAddress(*VariableRecordOf(FindVariable("ResF", nullptr, nullptr)));
  r->result = resL;
  gSequentialMode = -1;
  r->resultClass = kParamLong;
  words[1] = 150;
  // The address and command words are read as floats unless their class says LONG: store them so.
  float address = 3.0f;
  float command = 150.0f;
  std::memcpy(&words[0], &address, 4);
  std::memcpy(&words[1], &command, 4);
  ExecGx520Config(AddrOf(r));
  // A LONG result holds kNone, while a FLOAT result holds the all-ones bit pattern.
  EXPECT_EQ(LoadAt<uint32_t>(HostPtr(resL)), kNone);
  r->result = resF;
  r->resultClass = 0;
  ExecGx520Config(AddrOf(r));
  EXPECT_EQ(LoadAt<uint32_t>(HostPtr(resF)), 0xFFFFFFFFu);
  // A set command is sent; this host's bus answers nothing, which is no status either.
  command = 1.0f;
  std::memcpy(&words[1], &command, 4);
  // Cleared first, so the check shows the set command wrote the no-status pattern itself.
  StoreAt<float>(HostPtr(resF), 0.0f);
  ExecGx520Config(AddrOf(r));
  EXPECT_EQ(LoadAt<uint32_t>(HostPtr(resF)), 0xFFFFFFFFu);
  // The float command and address words end up as the integers 1 and 3 in the record.
  EXPECT_EQ(r->command, 1);
  EXPECT_EQ(r->address, 3);
}

}  // namespace
