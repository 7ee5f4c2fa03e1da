/*
 * Compiles the GXA900, Velox2 and SONX7B statements through their handlers and checks what each
 * writes into logger memory: record sizes, frame words, timeouts, and the bus module and receive
 * ring it registers. The fixture's OpenScan must run first, because the handlers read the current
 * scan's interval, buffer count and flags. The executor test then puts big-endian records into
 * each receive ring with Deliver and checks the floats the executors write to FLOAT arrays from
 * Floats. The Sonx7bCoefficients and Sonx7bFilter tests call those functions directly, with a
 * filter record built by hand.
 */
#include "measure/bus_analysers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "measure_fixture.h"

#include "statements/instruction_index.h"

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/bus_analysers.h"
#include "statements/handlers/qrb_sonic_gas.h"
#include "measure/bus_modules.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "values/variables.h"

namespace {


class BusAnalysersTest : public MeasureTest {
 protected:
  // Allocates a zeroed ScanRecord in logger memory and makes it the one open scan. Each call
  // replaces gCurrentScan, so a test can change the interval or buffer count between compiles.
  ScanRecord* OpenScan(uint32_t interval, uint32_t buffers) {
    auto* scan = static_cast<ScanRecord*>(MemAlloc(sizeof(ScanRecord)));
    std::memset(scan, 0, sizeof *scan);
    scan->interval = interval;
    scan->buffers = buffers;
    scan->serialChain = kEmptySerialChain;
    gCurrentScan = AddrOf(scan);
    gOpenScanCount = 1;
    return scan;
  }
  // Sets the current instruction index before the handler runs, then passes the handler the
  // parameter words from Statement; the tests use the address it returns as that statement's
  // record.
  static LoggerAddr Compile(int index, LoggerAddr (*handler)(uint32_t*), const std::vector<uint32_t>& p) {
    gCurrentInstruction = index;
    return handler(Statement(index, p));
  }
  // A destination of `n` floats.
  // FLOAT array variables of the given sizes, each element -1 (the data areas are laid out once, for all).
  static std::vector<LoggerAddr> Floats(const std::vector<uint32_t>& sizes) {
    // Names are taken in order from this table, so one call can create at most six arrays.
    static constexpr const char* kNames[] = {"Fa", "Fb", "Fc", "Fd", "Fe", "Ff"};
    std::vector<std::string> names;
    for (uint32_t n : sizes) {
      names.emplace_back(kNames[names.size()]);
      // Each variable is a one-dimensional array of n FLOATs.
      uint32_t dims[3] = {n, 1, 1};
      EXPECT_NE(CreateVariable(dims, names.back().c_str(), nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0),
                nullptr);
    }
    // The data areas are allocated only after every variable exists, so addresses are looked up
    // afterwards.
    AllocateDataAreas();
    std::vector<LoggerAddr> at;
    for (size_t k = 0; k < sizes.size(); ++k) {
      at.push_back(VariableValueAddress(*VariableRecordOf(FindVariable(names[k].c_str(), nullptr, nullptr))));
      // Every element starts at -1, so an element an executor did not write can be told apart.
      for (uint32_t i = 0; i < sizes[k]; ++i) StoreAt<float>(HostPtr<float>(at.back() + i * 4), -1.0f);
    }
    return at;
  }
  // Puts one record of big-endian words into the ring.
  static void Deliver(BusReceiveRecord* receive, const std::vector<uint32_t>& words) {
    // Writes at writePosition, most significant byte first, with no wrap check, so a record must
    // fit before ringEnd.
    auto* at = HostPtr<uint8_t>(receive->writePosition);
    for (uint32_t w : words) {
      at[0] = static_cast<uint8_t>(w >> 24);
      at[1] = static_cast<uint8_t>(w >> 16);
      at[2] = static_cast<uint8_t>(w >> 8);
      at[3] = static_cast<uint8_t>(w);
      at += 4;
    }
    receive->writePosition = AddrOf(at);
    // Resets state to 0; a new receive record starts at 255.
    receive->state = 0;
  }
  // Gives the raw bit pattern of f, so Deliver can send floats as words.
  static uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
};

TEST_F(BusAnalysersTest, Gxa900RegistersItsModuleAndStreams) {
  ScanRecord* scan = OpenScan(10000, 3);
  // Parameter 1005 is bus address 5 once the bus offset is dropped, with 12 values requested.
  auto* data = HostPtr<Gxa900Record>(Compile(instr::kGXA900, CompileGXA900, {1005, 0, 0, 12}));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(data->values, 12u);
  EXPECT_EQ(data->recordBytes, 56u);  // 12 x 4 + the 8 bytes of the extra destination
  // The frame word is address x 16 + 6 = 86, and the receive record carries the same id.
  EXPECT_EQ(data->frameWord, 5u * 16 + 6);
  EXPECT_EQ(data->timeout, 2000u);
  EXPECT_NE(scan->runFlags & kRunNoCatchUp, 0);
  const auto* module = HostPtr<BusModuleRecord>(gBusModules);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->typeCode, kModuleTypeGxa900);
  EXPECT_EQ(module->addressWord, 5u);
  EXPECT_EQ(module->imageLength, 8);
  const auto* receive = HostPtr<BusReceiveRecord>(data->receive);
  ASSERT_NE(receive, nullptr);
  EXPECT_EQ(receive->id, 5 * 16 + 6);
  EXPECT_EQ(receive->kind, 2);
  EXPECT_EQ(receive->depth, 4u);
  // The ring holds depth records of recordBytes each: 4 x 56 = 224 bytes.
  EXPECT_EQ(receive->ringEnd - receive->ringStart, 4u * 56);

  // The status groups: 500 is 31 values; group 0 is 88 values, 352 bytes a record.
  auto* status = HostPtr<Gxa900Record>(Compile(instr::kGXA900Status, CompileGXA900, {5, 0, 500}));
  EXPECT_EQ(status->values, 31u);
  EXPECT_EQ(status->recordBytes, 124u);
  EXPECT_EQ(status->frameWord, 5u * 16 + 7);
  EXPECT_EQ(HostPtr<BusReceiveRecord>(status->receive)->depth, 3u);
  EXPECT_EQ(HostPtr<BusReceiveRecord>(status->receive)->kind, 0);
  auto* all = HostPtr<Gxa900Record>(Compile(instr::kGXA900Status, CompileGXA900, {5, 0, 0}));
  // Group 0 is all 88 values: 88 x 4 = 352 bytes.
  EXPECT_EQ(all->recordBytes, 352u);
  EXPECT_EQ(TakeMessages(), "");
}

TEST_F(BusAnalysersTest, Velox2TimeoutFollowsTheMainScan) {
  struct Case {
    uint32_t interval;
    uint32_t buffers;
    int sequence;
    uint32_t timeout;
  };
  // buffers x interval / 40, at least 20; 200 in a slow sequence.
  const Case cases[] = {{10000, 3, 0, 750}, {100, 2, 0, 20}, {10000, 3, 2, 200}};
  for (const Case& c : cases) {
    OpenScan(c.interval, c.buffers);
    gCurrentSequence = c.sequence;
    // Worked cases: 3 x 10000 / 40 = 750; 2 x 100 / 40 = 5, raised to the minimum of 20; a slow
    // sequence gets 200.
    auto* r = HostPtr<Velox2Record>(Compile(instr::kVelox2, CompileVelox2, {7, 0, 1}));
    EXPECT_EQ(r->timeout, c.timeout) << c.interval;
    EXPECT_EQ(r->values, 14u);
    // 14 values of 4 bytes each are 56 bytes.
    EXPECT_EQ(r->recordBytes, 56);
  }
  gCurrentSequence = 0;
  // With 3 as the last parameter instead of 1, the record reads no values.
  EXPECT_EQ(HostPtr<Velox2Record>(Compile(instr::kVelox2, CompileVelox2, {7, 0, 3}))->values, 0u);
  EXPECT_EQ(TakeMessages(), "");
  // The bus needs at least one scan buffer (this host's answer) to stream into.
  OpenScan(10000, 0);
  Compile(instr::kVelox2, CompileVelox2, {7, 0, 1});
  EXPECT_EQ(TakeMessages(), "Insufficient Scan buffers to read KXB data, minimum is 1.\r\n");
  // The monitor is read on request: not in a PipeLine main scan, but in a slow sequence.
  Compile(instr::kVelox2Monitor, CompileVelox2, {8, 0});
  EXPECT_EQ(TakeMessages(), "Velox2Monitor not allowed in the main scan in PipelineMode.\r\n");
  gCurrentSequence = 2;
  auto* m = HostPtr<Velox2Record>(Compile(instr::kVelox2Monitor, CompileVelox2, {8, 0}));
  EXPECT_EQ(TakeMessages(), "");
  // The monitor record has mode 7, reads 4 values and uses frame word 8 x 16 + 7 = 135.
  EXPECT_EQ(m->mode, 7);
  EXPECT_EQ(m->values, 4u);
  EXPECT_EQ(m->frameWord, 8u * 16 + 7);
}

TEST_F(BusAnalysersTest, Sonx7bOnTheModuleBusFilters) {
  ScanRecord* scan = OpenScan(100, 2);
  // With these parameters a filter is built; its 74 taps match coefficient set 2.
  auto* r = HostPtr<Sonx7bRecord>(Compile(instr::kSONX7B, CompileSONX7B, {0, 1, 2, 110}));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r->executor, uint32_t{kExecutorSonx7bKxb});
  EXPECT_EQ(r->option, 0);
  // 20 bytes are five words: four values and a diagnostic word.
  EXPECT_EQ(r->frameBytes, 20u);
  EXPECT_EQ(scan->serialChain, kEmptySerialChain);  // not a serial device
  const auto* f = HostPtr<Sonx7bFilter>(r->filter);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->taps, 74u);
  // Bit 4 (0x10) is held from the start, its counter set to the tap count.
  EXPECT_EQ(f->heldFlags, 0x10);
  EXPECT_EQ(f->holdCounters[4], 74);
  // The last parameter, 110, goes into the first byte of the module's image.
  EXPECT_EQ(HostPtr<uint8_t>(HostPtr<BusModuleRecord>(r->module)->image)[0], 110);
  // Without a filter option the record reads plain values.
  auto* plain = HostPtr<Sonx7bRecord>(Compile(instr::kSONX7B, CompileSONX7B, {0, 1, 3, 20}));
  EXPECT_EQ(plain->filter, 0u);
  // With these parameters there is no filter, and the last parameter, 20, becomes the option.
  EXPECT_EQ(plain->option, 20);
  EXPECT_EQ(TakeMessages(), "");
}

TEST(Sonx7bCoefficientsTest, SymmetricSetsSummingToOne) {
  struct Case {
    uint32_t set;
    uint32_t taps;
    float first[3];
    float middle;
  };
  const Case cases[] = {{1, 154, {-6.874207e-06f, -0.0001446053f, -0.0002961424f}, 0.104246f},
                        {2, 74, {-0.0008323149f, -0.001087088f, -0.0008393016f}, 0.205391f},
                        {3, 26, {3.77872e-03f, 1.69059e-04f, -9.20156e-03f}, 0.4636952f}};
  for (const Case& c : cases) {
    uint32_t taps = 0;
    const float* k = Sonx7bCoefficients(c.set, &taps);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(taps, c.taps);
    double sum = 0;
    for (uint32_t j = 0; j < taps; ++j) {
      sum += k[j];
      // Each set is symmetric: element j equals element taps - 1 - j.
      EXPECT_EQ(k[j], k[taps - 1 - j]) << c.set << " " << j;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(k[j], c.first[j]);
    // All three tap counts are even, so k[taps / 2 - 1] is the first of the two equal middle taps.
    EXPECT_EQ(k[taps / 2 - 1], c.middle);
  }
  uint32_t taps = 0;
  // Set 0 has no coefficients.
  EXPECT_EQ(Sonx7bCoefficients(0, &taps), nullptr);
}

TEST(Sonx7bFilterTest, NaNUntilFilledAndFlagsHeld) {
  auto* f = static_cast<Sonx7bFilter*>(MemAlloc(sizeof(Sonx7bFilter)));
  std::memset(f, 0, sizeof *f);
  f->coefficientSet = 3;
  f->taps = 26;
  auto* history = static_cast<uint8_t*>(MemAlloc(4 * 26 * 4));
  // Four channels x 26 taps x 4 bytes. All-ones bytes are a NaN in every float, so the output
  // stays NaN until each tap holds a real sample.
  std::memset(history, 0xFF, 4 * 26 * 4);
  f->history = AddrOf(history);
  // Sets the same start hold on bit 4 that the compiled filter in Sonx7bOnTheModuleBusFilters has.
  f->holdCounters[4] = 26;
  f->heldFlags = 0x10;
  // Four values of 2.0 and a diagnostic word, big-endian.
  auto record = [](uint32_t diagnostic) {
    // 0x40000000 is 2.0f.
    std::vector<uint8_t> b = {0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0};
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(diagnostic >> s));
    return b;
  };
  float out[5];
  std::vector<uint8_t> quiet = record(0);
  for (int n = 1; n <= 25; ++n) {
    FilterSonx7bRecord(f, quiet.data(), 20, out);
    EXPECT_TRUE(std::isnan(out[0])) << n;
    // While its counter runs, the held bit 4 shows as 16 in the diagnostic output.
    EXPECT_EQ(out[4], 16.0f) << n;
  }
  // The 26th sample fills the history; the start flag's counter runs out on it.
  FilterSonx7bRecord(f, quiet.data(), 20, out);
  for (int v = 0; v < 4; ++v) EXPECT_NEAR(out[v], 2.0f, 1e-5f);
  EXPECT_EQ(out[4], 0.0f);
  // A flag is held for as many samples as the filter has taps.
  std::vector<uint8_t> flagged = record(0x101);
  FilterSonx7bRecord(f, flagged.data(), 20, out);
  // 0x101 is 257: a new flag word is output in full on the sample that brings it.
  EXPECT_EQ(out[4], 257.0f);
  for (int n = 1; n <= 25; ++n) {
    FilterSonx7bRecord(f, quiet.data(), 20, out);
    // Afterwards only bit 0 stays held, reading 1; bit 8 (0x100) does not.
    EXPECT_EQ(out[4], 1.0f) << n;
  }
  FilterSonx7bRecord(f, quiet.data(), 20, out);
  EXPECT_EQ(out[4], 0.0f);
  // 26 + 1 + 26 = 53 samples have advanced the position, and 53 mod 26 = 1.
  EXPECT_EQ(f->position, (26u + 1 + 26) % 26);
}

TEST_F(BusAnalysersTest, ExecutorsReverseTheRecordAndFillNaNOnTimeOut) {
  OpenScan(10000, 3);
  const std::vector<LoggerAddr> floats = Floats({2, 2, 8, 5});
  // Two values, plus the two floats of the extra destination: 16 bytes a record.
  LoggerAddr g = Compile(instr::kGXA900, CompileGXA900, {5, 0, 0, 2});
  auto* gr = HostPtr<Gxa900Record>(g);
  gr->destination = floats[0];
  gr->extra = floats[1];
  auto* ring = HostPtr<BusReceiveRecord>(gr->receive);
  Deliver(ring, {Bits(1.5f), Bits(-2.0f), Bits(3.0f), Bits(4.0f)});
  // The executor returns the next statement's address.
  EXPECT_EQ(ExecGxa900(g), gr->next);
  const float* d = HostPtr<float>(gr->destination);
  const float* e = HostPtr<float>(gr->extra);
  EXPECT_EQ(d[0], 1.5f);
  EXPECT_EQ(d[1], -2.0f);
  EXPECT_EQ(e[0], 3.0f);
  EXPECT_EQ(e[1], 4.0f);
  // One 16-byte record was consumed.
  EXPECT_EQ(ring->readPosition, ring->ringStart + 16);
  // Nothing more comes: a running sequence gets NaN everywhere, a stopping one keeps its values.
  gWakeFlags[0] = 2;
  ExecGxa900(g);
  EXPECT_EQ(d[0], 1.5f);
  gWakeFlags[0] = 0;
  ExecGxa900(g);
  EXPECT_TRUE(std::isnan(d[0]) && std::isnan(d[1]) && std::isnan(e[0]) && std::isnan(e[1]));

  // Velox2 mode 0: values 4 and 7 come as integers.
  LoggerAddr v = Compile(instr::kVelox2, CompileVelox2, {6, 0, 0});
  auto* vr = HostPtr<Velox2Record>(v);
  vr->destination = floats[2];
  // Words 4 and 7 are plain integers; the -7 is sent as its two's-complement word.
  Deliver(HostPtr<BusReceiveRecord>(vr->receive), {Bits(0.5f), 0, 0, 0, 42, 0, 0, static_cast<uint32_t>(-7)});
  ExecVelox2(v);
  const float* vd = HostPtr<float>(vr->destination);
  EXPECT_EQ(vd[0], 0.5f);
  EXPECT_EQ(vd[4], 42.0f);
  EXPECT_EQ(vd[7], -7.0f);

  // SONX7B without a filter: the diagnostic (value 4) comes as an integer.
  LoggerAddr s = Compile(instr::kSONX7B, CompileSONX7B, {0, 1, 9, 0});
  auto* sr = HostPtr<Sonx7bRecord>(s);
  sr->destination = floats[3];
  Deliver(HostPtr<BusReceiveRecord>(sr->receive), {Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(340.0f), 16});
  ExecSonx7bKxb(s);
  const float* sd = HostPtr<float>(sr->destination);
  EXPECT_EQ(sd[3], 340.0f);
  // The diagnostic word 16 arrives as an integer and is stored as 16.0.
  EXPECT_EQ(sd[4], 16.0f);
  EXPECT_EQ(TakeMessages(), "");
}

}  // namespace
