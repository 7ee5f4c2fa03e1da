// Scan-time charges (the -t listing, the main-scan estimate, slow-scan slots and the "too short" check at
// its boundary), the calibration ranges that pass 1 marks for the parameters of analog instructions, and
// the analog range conversions.
#include "program/scan_timing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "statements/pass1.h"
#include "base/process_exit.h"
#include "driver/program_reader.h"
#include "driver/statement_parser.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "driver/entry.h"
#include "measure/analog_ranges.h"
#include "program/scan.h"
#include "values/variables.h"
#include "parse_statement.h"
#include "statements/instruction_index.h"

namespace {

constexpr int kVoltSe = instr::kVoltSe;
constexpr int kPanelTemp = instr::kPanelTemp;

// The expression compiler's tables live on the heap that ResetCompileState starts afresh.
void ResetAll() {
  ResetCompileState();
  ResetCodeBlockTable();
  ResetSelectTypes();
}

// One field of the three calibration range records.
template <typename T>
std::vector<int> RangeField(T CalibrationRangeRecord::*field) {
  std::vector<int> v;
  for (int i = 0; i < kCalibrationRangeCount; ++i)
    v.push_back(static_cast<int>(CalibrationRanges()[i].*field));
  return v;
}
std::vector<int> Flags() { return RangeField(&CalibrationRangeRecord::flags); }
std::vector<int> Integration() { return RangeField(&CalibrationRangeRecord::integrationTicks); }
void ClearFlags() {
  for (int i = 0; i < kCalibrationRangeCount; ++i) CalibrationRanges()[i].flags = 0;
}

uint32_t* ScanStatement(int32_t value, int32_t units) {
  auto* w = static_cast<uint32_t*>(MemAlloc(5 * 4));
  w[0] = MakeHeader(instr::kScan, 6);
  w[1] = static_cast<uint32_t>(value);
  w[2] = static_cast<uint32_t>(units);
  w[3] = 3;
  w[4] = 0;
  return w;
}
uint32_t* Bare(int index) {
  auto* w = static_cast<uint32_t*>(MemAlloc(4));
  w[0] = MakeHeader(index, 2);
  return w;
}

class ScanTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    Restart();
  }
  void TearDown() override {
    if (gOutputFile != nullptr) std::fclose(gOutputFile);
    gOutputFile = nullptr;
    gShowTimes = 0;
    ResetAll();
  }
  static void Restart() {
    ResetAll();
    gPass1ScanCounts.sequenceCount = 2;
    gPass1ScanCounts.mainScanCount = 4;
    gPass1ScanCounts.sequenceScanCounts[1] = 4;
    gCurrentLine = 0;
  }
  // Opens the first main scan with the interval.
  static ScanRecord* MainScan(int32_t value, int32_t units) {
    EXPECT_NE(CompileScan(ScanStatement(value, units)), kStopPass2);
    return CurrentScanRecord();
  }
  // Opens user slow sequence 1 and its first scan (1 Sec).
  static SlowScanRecord* SlowScan() {
    EXPECT_NE(CompileSlowSequence(Bare(instr::kSlowSequence)), kStopPass2);
    EXPECT_NE(CompileScan(ScanStatement(1, kUnitSeconds)), kStopPass2);
    return CurrentSlowScanRecord();
  }
  static std::string OutputFile() {
    std::fflush(gOutputFile);
    std::rewind(gOutputFile);
    std::string out;
    for (int c; (c = std::fgetc(gOutputFile)) != EOF;) out += static_cast<char>(c);
    return out;
  }
  static std::vector<int32_t> Slots(const SlowScanRecord* s) {
    const auto* slots = HostPtr<int32_t>(s->slots);
    return std::vector<int32_t>(slots, slots + gSlowTimeSlotCount);
  }
};

// ---- time charged to scans ----

TEST_F(ScanTimingTest, ListingGoesToTheOutputFileOnly) {
  gOutputFile = std::tmpfile();
  ASSERT_NE(gOutputFile, nullptr);
  gShowTimes = 1;
  // Without a main scan nothing is charged or listed.
  gCurrentInstruction = kVoltSe;
  AddScanTime(5);
  gCurrentLine = 3;
  ScanRecord* s = MainScan(1, kUnitSeconds);
  ASSERT_NE(s, nullptr);
  gCurrentLine = 4;
  AddScanTime(0);  // charged as 1, listed as 100 microseconds
  gCurrentLine = 5;
  gCurrentInstruction = kPanelTemp;
  AddScanTimeWithOverhead(7);  // the scan's first overhead of 16 is not listed
  AddScanTimeWithOverhead(2);
  gShowTimes = 0;
  AddScanTime(3);
  EXPECT_EQ(OutputFile(),
            "\r\nline 3: Scan: 0\r\nline 4: VoltSe = 100\r\nline 5: PanelTemp = 700\r\n"
            "line 5: PanelTemp = 200\r\n");
  EXPECT_EQ(s->measurementTime, 1u + 16 + 7 + 2 + 3);
  EXPECT_NE(s->runFlags & kRunOverheadCharged, 0);
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(ScanTimingTest, TooShortAtTheBoundaryOfTheInterval) {
  struct Case {
    bool overhead;
    int32_t t;
    const char* messages;
  };
  // A 10 mSec scan holds 100 units. The first measurement's overhead (16) is taken back (15) when the
  // scan keeps under 500 units of spare time, but not once the charge passes the interval.
  for (const Case& c : std::vector<Case>{
           {false, 100, ""},
           {false, 101, "line 9: Scan interval too short for measurement by 1 mSec.\r\n"},
           {false, 121, "line 9: Scan interval too short for measurement by 3 mSec.\r\n"},
           {true, 84, ""},
           {true, 85, "line 9: Scan interval too short for measurement by 1 mSec.\r\n"},
       }) {
    Restart();
    ASSERT_NE(MainScan(10, kUnitMilliseconds), nullptr);
    c.overhead ? AddScanTimeWithOverhead(c.t) : AddScanTime(c.t);
    gCurrentLine = 9;
    CompileNextScan(Bare(instr::kNEXTSCAN));
    EXPECT_STREQ(gMessageBuffer, c.messages) << c.overhead << " " << c.t;
  }
  // Sequential mode never checks.
  Restart();
  gSequentialMode = -1;
  MainScan(10, kUnitMilliseconds);
  AddScanTime(500);
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(ScanTimingTest, MainScanEstimates) {
  // S = 14 x 32 + 5 = 453, M = 10 x 32 + 180 = 500; a charge of T is (T + 80) / 100 + 1.
  ExcitationSpec vx{0x1234, 0, 1};
  struct Case {
    const char* what;
    int32_t reps, range, singleEnded;
    bool excited;
    MeasurementOptions o;
    uint32_t charge;
  };
  auto opts = [](uint32_t flags, uint8_t option, uint8_t mux, uint8_t revIn, uint8_t revEx, uint8_t ref) {
    return MeasurementOptions{flags, option, 1, mux, revIn, revEx, ref, {0, 0}};
  };
  for (const Case& c : std::vector<Case>{
           {"one reading: T 953", 1, 0, 1, false, opts(0, 0, 0, 0, 0, 0), 11},
           {"nothing to measure is still 1", 0, 0, 1, false, opts(0, 0, 0, 0, 0, 0), 1},
           // 953 x 4 + 4 x 453 (AutoRange), x 2, + 953 (reference), x 2, + 4 x 50 (option), x 2 = 49204
           {"every addition", 4, 3, 0, true, opts(kMeasureSecondChannel, 1, 0, 1, 1, 1), 493},
           {"reverse excitation without excitation", 1, 0, 0, false, opts(0, 0, 0, 0, 1, 0), 11},
           {"reverse excitation: T 1906", 1, 0, 0, true, opts(0, 0, 0, 0, 1, 0), 20},
           {"reverse input single-ended", 1, 0, 1, false, opts(0, 0, 0, 1, 0, 0), 11},
           // S' = 533: 3 x 500 + 533 + 10 - 2 x 180 = 1683
           {"multiplexer steps", -3, 0, 0, false, opts(0, 0, 1, 0, 0, 0), 18},
           {"multiplexer steps with reference", -3, 0, 0, false, opts(0, 0, 1, 0, 0, 1), 28},
           // 3 x (1033 + 10) x 2 x 2 = 12516
           {"multiplexer steps reversed", -3, 0, 0, true, opts(0, 0, 1, 1, 1, 0), 126},
       }) {
    Restart();
    ScanRecord* s = MainScan(1, kUnitSeconds);
    ASSERT_NE(s, nullptr);
    EmitTimedMeasurement(c.reps, c.range, 10, 0, c.singleEnded, 14, c.excited ? &vx : nullptr, &c.o);
    EXPECT_EQ(s->measurementTime, 16 + c.charge) << c.what;
  }
  // Without time accounting nothing is charged, not even the overhead.
  Restart();
  ScanRecord* s = MainScan(1, kUnitSeconds);
  MeasurementOptions quiet{};
  EmitTimedMeasurement(1, 0, 10, 0, 1, 14, nullptr, &quiet);
  EXPECT_EQ(s->measurementTime, 0u);
  EXPECT_EQ(s->runFlags & kRunOverheadCharged, 0);
}

TEST_F(ScanTimingTest, SlowScanSlots) {
  SlowScanRecord* s = SlowScan();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SlowTimeSlot(2000), 23);
  // The eleventh slot grows the list from 10 to 20 entries.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(AppendSlowScanTimeSlot(2000));
  EXPECT_EQ(Slots(s), std::vector<int32_t>(11, 23));
  AddToSlowScanTimeSlot(0, 2000);
  AddToSlowScanTimeSlot(11, 2000);  // not appended yet: left alone
  EXPECT_EQ(Slots(s)[0], 46);
  // A measurement: t = 953 with both reversals, four readings per repetition: 8 slots of 1253 / 98.
  ExcitationSpec vx{0x1234, 0, 1};
  MeasurementOptions o{0, 0, 1, 0, 1, 1, 0, {0, 0}};
  EmitTimedMeasurement(2, 0, 10, 0, 0, 14, &vx, &o);
  // AutoRange and the option: t = 953 + 50 + 453 = 1456; a reference slot and two channels per reading.
  MeasurementOptions o2{kMeasureSecondChannel, 1, 1, 0, 0, 0, 1, {0, 0}};
  EmitTimedMeasurement(1, 3, 10, 0, 1, 14, nullptr, &o2);
  std::vector<int32_t> slots = Slots(s);
  ASSERT_EQ(slots.size(), 22u);
  EXPECT_EQ(std::vector<int32_t>(slots.begin() + 11, slots.begin() + 19), std::vector<int32_t>(8, 12));
  EXPECT_EQ(std::vector<int32_t>(slots.begin() + 19, slots.end()), std::vector<int32_t>(3, 17));
  CompileNextScan(Bare(instr::kNEXTSCAN));
  EXPECT_EQ(s->slotCount, 22);
  EXPECT_EQ(s->slotSum, 46u + 10 * 23 + 8 * 12 + 3 * 17);
  // Once the scan is closed there is no slot to add to.
  EXPECT_FALSE(AppendSlowScanTimeSlot(2000));
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(ScanTimingTest, SequentialSlowScansChargeNothing) {
  gSequentialMode = -1;
  SlowScanRecord* s = SlowScan();
  ASSERT_NE(s, nullptr);
  MeasurementOptions o{0, 0, 1, 0, 0, 0, 0, {0, 0}};
  EmitTimedMeasurement(1, 0, 10, 0, 1, 14, nullptr, &o);
  EXPECT_EQ(gSlowTimeSlotCount, 0);
}

// ---- range conversions ----

TEST_F(ScanTimingTest, RangeCodesForExpectedSignals) {
  struct Case {
    float millivolts;
    int32_t code;
    int range;
  };
  for (const Case& c : std::vector<Case>{{5000, 800, 0},
                                         {1000.001f, 800, 0},
                                         {1000, 802, 1},
                                         {200.01f, 802, 1},
                                         {200, 804, 2},
                                         {0, 804, 2},
                                         {-3000, 804, 2}}) {
    ClearFlags();
    EXPECT_EQ(RangeCodeForMillivolts(c.millivolts), c.code) << c.millivolts;
    std::vector<int> expected(3, 0);
    expected[c.range] = kCalRangeUsed;
    EXPECT_EQ(Flags(), expected) << c.millivolts;
  }
}

TEST_F(ScanTimingTest, RangeCodesAndConversions) {
  struct Decode {
    int32_t code, index, open;
  };
  for (const Decode& d : std::vector<Decode>{
           {800, 0, 0}, {802, 1, 0}, {804, 2, 0}, {810, 3, 0}, {820, 0, 1}, {824, 2, 1}, {830, 3, 1}}) {
    uint8_t open = 9;
    EXPECT_EQ(DecodeRangeCode(d.code, &open), d.index) << d.code;
    EXPECT_EQ(open, d.open) << d.code;
  }
  EXPECT_STREQ(gMessageBuffer, "");
  uint8_t open = 9;
  EXPECT_EQ(DecodeRangeCode(801, &open), 0);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(DecodeRangeCode(850, nullptr), 0);
  EXPECT_STREQ(gMessageBuffer,
               "Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.\r\n"
               "Invalid range code, valid options are: mV5000, mV1000, mV200, or AutoRange.\r\n");

  ResetDiagnostics();
  EXPECT_EQ(FnotchToIntegrationTicks(50), 625);
  EXPECT_EQ(FnotchToIntegrationTicks(60), 521);
  EXPECT_EQ(FnotchToIntegrationTicks(15000), 2);
  EXPECT_EQ(FnotchToIntegrationTicks(0), 8);
  EXPECT_EQ(FnotchToIntegrationTicks(100000), 1);
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(FnotchToIntegrationTicks(0.4f), 78125);
  EXPECT_EQ(FnotchToIntegrationTicks(-50), -624);
  EXPECT_EQ(FnotchToIntegrationTicks(std::bit_cast<float>(0x7FC00000u)), INT32_MIN);
  std::string fnotch = "Invalid fnotch, minimum allowed is .5 Hz.\r\n";
  EXPECT_EQ(std::string(gMessageBuffer), fnotch + fnotch + fnotch);

  ResetDiagnostics();
  EXPECT_EQ(CheckSettlingTime(0), 450);
  EXPECT_EQ(CheckSettlingTime(20), 20);
  EXPECT_EQ(CheckSettlingTime(6000000), 6000000);
  EXPECT_STREQ(gMessageBuffer, "");
  EXPECT_EQ(CheckSettlingTime(10), 10);
  EXPECT_EQ(CheckSettlingTime(6000001), 6000001);
  EXPECT_STREQ(gMessageBuffer,
               "Settling time 10 too short, min time is 20.\r\n"
               "Settling time 6000001 too long, max time is 6000000.\r\n");
  EXPECT_EQ(MicrosecondsToSettleTicks(450), 14);
  EXPECT_EQ(MicrosecondsToSettleTicks(900), 28);
  EXPECT_EQ(MicrosecondsToSettleTicks(16), 1);
  EXPECT_EQ(SettleTicksToMicroseconds(14), 453);
  EXPECT_EQ(SettleTicksToMicroseconds(0), 5);

  EXPECT_EQ(RangeIndexForExcitation(1001), 0);
  EXPECT_EQ(RangeIndexForExcitation(1000), 1);
  EXPECT_EQ(RangeIndexForExcitation(201), 1);
  EXPECT_EQ(RangeIndexForExcitation(200), 2);
  EXPECT_EQ(DacCodeForMillivolts(5000), 32767);
  EXPECT_EQ(DacCodeForMillivolts(4096), 32767);
  EXPECT_EQ(DacCodeForMillivolts(2500), 19999);
  EXPECT_EQ(DacCodeForMillivolts(-2500), 0xCE1E);
  EXPECT_EQ(DacCodeForMillivolts(-1), 0x8007);  // -7.998 + 0.5 truncates to -7
  EXPECT_EQ(DacCodeForMillivolts(32768.5f), 32768);
  EXPECT_EQ(DacCodeForMillivolts(0), 0);
}

// ---- calibration ranges ----

TEST_F(ScanTimingTest, CalibrationRecordsStartAndReset) {
  const CalibrationRangeRecord* r = CalibrationRanges();
  struct Start {
    float reference;
    int16_t millivolts;
  };
  const Start start[3] = {{8000, 4000}, {1600, 800}, {320, 160}};
  for (int i = 0; i < kCalibrationRangeCount; ++i) {
    EXPECT_EQ(r[i].referenceBase, start[i].reference);
    EXPECT_EQ(r[i].calibrationMillivolts, start[i].millivolts);
    EXPECT_EQ(r[i].settleTicks, 28);
    EXPECT_EQ(r[i].integrationTicks, 10);
    EXPECT_EQ(r[i].calibrationChannel, 22);
    EXPECT_EQ(r[i].flags, 0x81);
    EXPECT_EQ(r[i].gain, 0.0f);
    EXPECT_EQ(r[i].offset, 0.0);
  }
  EXPECT_TRUE(InRegion(r));
  ResetCalibrationRangeFlags();
  EXPECT_EQ(Flags(), (std::vector<int>{193, 193, 193}));
  MarkCalibrationRangeUsed(3, 0x40);  // no such record
  ClearFlags();
  MarkCalibrationRangeUsed(1, 0x40);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0x41, 0}));
}

TEST_F(ScanTimingTest, ExcitationResultSlots) {
  AllocateExcitationCalResults();
  EXPECT_EQ(gExcitationCalResults, 0u);
  EXPECT_EQ(NextExcitationResultSlot(), 0u);
  AddExcitationCalEntryFixed(2500, 0, 521);
  AddExcitationCalEntryFixed(-150, 0, 8);
  ASSERT_EQ(gExcitationCalCount, 2);
  const ExcitationCalEntry* e = ExcitationCalList();
  EXPECT_EQ(e[0].integrationTicks, 521u);
  EXPECT_EQ(e[0].millivolts, 2500);
  EXPECT_EQ(e[0].reverseExcitation, 1);
  EXPECT_EQ(e[0].rangeIndex, 0);
  EXPECT_EQ(e[0].calibrationRange, 0);
  EXPECT_EQ(e[1].millivolts, -150);
  EXPECT_EQ(e[1].calibrationRange, 2);
  AllocateExcitationCalResults();
  ASSERT_NE(gExcitationCalResults, 0u);
  EXPECT_EQ(MemBlockSize(HostPtr<void>(gExcitationCalResults)), 8);
  EXPECT_EQ(NextExcitationResultSlot(), gExcitationCalResults);
  EXPECT_EQ(NextExcitationResultSlot(), gExcitationCalResults + 4);
  EXPECT_EQ(NextExcitationResultSlot(), 0u);
  ResetExcitationCalList();
  EXPECT_EQ(gExcitationCalCount, 0);
  EXPECT_EQ(ExcitationCalList(), nullptr);
}

// ---- what pass 1 marks while it parses ----

class CalibrationParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetAll();
    ResetVariables();
    ResetStatementBuffer();
    InitConstTable();
    gVariableMemoryPending = true;
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, "X", nullptr, kKindDim, 4, 0, kTypeFloat, -1, 0), nullptr);
    ASSERT_NE(CreateVariable(dims, "L", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
    gCurrentLine = 7;
    for (int i = 0; i < kCalibrationRangeCount; ++i) CalibrationRanges()[i].flags = 0;
  }
  void TearDown() override {
    gVariableMemoryPending = false;
    ResetVariables();
    ResetAll();
  }
  // Parses one statement as the splitter hands it over; returns its parameter words.
  std::vector<uint32_t> Parse(const std::string& statement) {
    ResetDiagnostics();
    int32_t start = ParseStatementText(text_, statement);  // the buffer may move while parsing
    const uint32_t* record = gStatementBuffer + start / 4;
    EXPECT_NE(HeaderIndex(record[1]), 6) << "no instruction: " << statement;
    return std::vector<uint32_t>(record + 2, record + HeaderLength(record[1]));
  }
  // No message of the calibration bookkeeping (the instruction's own hook may still report).
  static void ExpectNoCalibrationMessage() {
    std::string m = gMessageBuffer;
    for (const char* text : {"Excitation", "range code", "fnotch", "Invalid", "Too "})
      EXPECT_EQ(m.find(text), std::string::npos) << m;
  }

  std::vector<char> text_;
};

TEST_F(CalibrationParseTest, IntegrationRaisesTheLongestOfItsRange) {
  Parse("VoltSe (X,1,mV1000,1,0,0,60,1,0)");
  ExpectNoCalibrationMessage();
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0x41, 0}));  // no offset measurement: single-ended offset
  EXPECT_EQ(Integration(), (std::vector<int>{10, 521, 10}));
  Parse("VoltSe (X,1,mV1000,1,1,0,50,1,0)");
  EXPECT_EQ(Integration(), (std::vector<int>{10, 625, 10}));
  Parse("VoltSe (X,1,mV1000,1,1,0,60,1,0)");
  EXPECT_EQ(Integration(), (std::vector<int>{10, 625, 10}));
  // A differential AutoRange measurement marks all three ranges and counts as the 5000 mV range.
  Parse("VoltDiff (X,1,AutoRange,1,0,0,15000,1,0)");
  Parse("VoltDiff (X,1,mV200,1,0,0,0.4,1,0)");
  EXPECT_STREQ(gMessageBuffer, "line 7: Invalid fnotch, minimum allowed is .5 Hz.\r\n");
  EXPECT_EQ(Flags(), (std::vector<int>{0x81, 0xC1, 0x81}));
  EXPECT_EQ(Integration(), (std::vector<int>{10, 625, 65535}));
  // The notch stays in the record as a float.
  std::vector<uint32_t> w = Parse("PanelTemp (X,60)");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[1], std::bit_cast<uint32_t>(60.0f));
  EXPECT_EQ(Flags(), (std::vector<int>{0xC1, 0xC1, 0x81}));
  EXPECT_EQ(Integration(), (std::vector<int>{521, 625, 65535}));
}

TEST_F(CalibrationParseTest, ReverseExcitationMakesAnExcitationEntry) {
  std::vector<uint32_t> w = Parse("BrHalf (X,1,mV200,1,Vx1,1,2500,1,0,250,1,0)");
  ExpectNoCalibrationMessage();
  ASSERT_EQ(w.size(), 12u);
  EXPECT_EQ(w[6], 2500u);
  EXPECT_EQ(w[7], 1u);
  ASSERT_EQ(gExcitationCalCount, 1);
  const ExcitationCalEntry* e = ExcitationCalList();
  EXPECT_EQ(e[0].millivolts, 2500);
  EXPECT_EQ(e[0].reverseExcitation, 1);
  EXPECT_EQ(e[0].rangeIndex, 2);
  EXPECT_EQ(e[0].calibrationRange, 0);
  EXPECT_EQ(e[0].integrationTicks, 125u);
  // The excitation's range is used; reversed, it needs no offset. The measurement's range takes the
  // integration.
  EXPECT_EQ(Flags(), (std::vector<int>{0x01, 0, 0x01}));
  EXPECT_EQ(Integration(), (std::vector<int>{10, 10, 125}));

  // Not reversed: single-ended offsets for the excitation's range and the measurement's.
  Parse("BrHalf (X,1,mV1000,1,Vx1,1,-500,0,0,50,1,0)");
  ExpectNoCalibrationMessage();
  ASSERT_EQ(gExcitationCalCount, 2);
  e = ExcitationCalList();
  EXPECT_EQ(e[1].millivolts, -500);
  EXPECT_EQ(e[1].calibrationRange, 1);
  EXPECT_EQ(e[1].rangeIndex, 1);
  EXPECT_EQ(e[1].integrationTicks, 625u);
  EXPECT_EQ(Flags(), (std::vector<int>{0x01, 0x41, 0x01}));

  // A full bridge without either reversal: differential offset for the measurement.
  ClearFlags();
  Parse("BrFull (X,1,mV200,1,Vx1,1,2500,0,0,0,60,1,0)");
  EXPECT_EQ(Flags(), (std::vector<int>{0x41, 0, 0x81}));
  // A variable is no constant: no entry, and the integration marks only the measurement's range.
  ClearFlags();
  w = Parse("BrHalf (X,1,mV200,1,Vx1,1,2500,L,0,250,1,0)");
  EXPECT_EQ(w[7], 0u);
  EXPECT_EQ(gExcitationCalCount, 3);
  // Without a reversal it still gives the single-ended offset to the last entry's range.
  EXPECT_EQ(Flags(), (std::vector<int>{0x41, 0, 0x41}));
}

TEST_F(CalibrationParseTest, ExcitationLimits) {
  struct Case {
    const char* millivolts;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"4096", nullptr},
           {"-4096", nullptr},
           {"20", nullptr},
           {"-2500", nullptr},
           {"4097", "line 7: Excitation exceeds 4096.\r\n"},
           {"-5000", "line 7: Excitation exceeds 4096.\r\n"},
           {"19", "line 7: Minimum Excitation is 20mV.\r\n"},
           {"0", "line 7: Minimum Excitation is 20mV.\r\n"},
       }) {
    int32_t before = gExcitationCalCount;
    Parse(std::string("BrHalf (X,1,mV200,1,Vx1,1,") + c.millivolts + ",1,0,60,1,0)");
    if (c.message != nullptr)
      EXPECT_STREQ(gMessageBuffer, c.message) << c.millivolts;
    else
      ExpectNoCalibrationMessage();
    EXPECT_EQ(gExcitationCalCount, before + 1) << c.millivolts;  // the entry stays in the list
  }
}

TEST_F(CalibrationParseTest, InstructionsThatMarkMore) {
  struct Case {
    const char* statement;
    std::vector<int> flags;
    std::vector<int> integration;
    int32_t entries;
  };
  for (const Case& c : std::vector<Case>{
           // Single-ended with an offset measurement: the range only.
           {"TCSe (X,1,mV200,1,TypeT,X,1,0,60,1,0)", {0, 0, 0x01}, {10, 10, 521}, 0},
           {"TCSe (X,1,mV200,1,TypeT,X,0,0,60,1,0)", {0, 0, 0x41}, {10, 10, 521}, 0},
           {"TCDiff (X,1,mV200,1,TypeT,X,0,0,60,1,0)", {0, 0, 0x81}, {10, 10, 521}, 0},
           {"VoltDiff (X,1,mV5000,1,1,0,60,1,0)", {0x01, 0, 0}, {521, 10, 10}, 0},
           // Thermistors: a fixed excitation of 2500 mV (range 0) measured on the 200 mV range.
           {"Therm41 (X,1,1,Vx1,0,60,1,0)", {0, 0, 0x01}, {10, 10, 521}, 1},
           {"Therm43 (X,1,1,Vx1,0,50,1,0)", {0x01, 0, 0}, {625, 10, 10}, 1},
           // Four-wire bridge, no reversal, bridge range AutoRange: every range gets a differential offset.
           {"BrHalf4W (X,1,mV200,AutoRange,1,Vx1,1,2500,0,0,0,60,1,0)", {0x81, 0x81, 0x81}, {10, 10, 521}, 0},
           {"BrFull6W (X,1,mV200,mV1000,1,Vx1,1,2500,1,0,0,60,1,0)", {0, 0x01, 0x01}, {10, 10, 521}, 0},
           // Multiplexer with repetitions and a reference: ranges 2 and 0, differential offsets.
           {"MX32T (X,1,mV200,1,1,1,X,1,1,1,0,1,60,1,0)", {0x81, 0, 0x81}, {10, 10, 521}, 0},
           {"MX32T (X,0,mV200,1,1,1,X,1,1,0,1,1,60,1,0)", {0x01, 0, 0}, {521, 10, 10}, 0},
       }) {
    ClearFlags();
    for (int i = 0; i < kCalibrationRangeCount; ++i) CalibrationRanges()[i].integrationTicks = 10;
    ResetExcitationCalList();
    Parse(c.statement);
    ExpectNoCalibrationMessage();
    EXPECT_EQ(Flags(), c.flags) << c.statement;
    EXPECT_EQ(Integration(), c.integration) << c.statement;
    EXPECT_EQ(gExcitationCalCount, c.entries) << c.statement;
  }
}

TEST_F(CalibrationParseTest, CalibrateAndExpectedSignals) {
  Parse("Calibrate (X,0)");
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0}));
  Parse("Calibrate (X,1)");
  EXPECT_EQ(Flags(), (std::vector<int>{193, 193, 193}));
  // ACPower: 1.5554 x 300 / 2 = 233.3 mV takes the 1000 mV range, 1.5554 x 100 / 1 the 200 mV range.
  ClearFlags();
  std::vector<uint32_t> w = Parse("ACPower (X,1,60,1,2,300,3,1,100,0)");
  ExpectNoCalibrationMessage();
  ASSERT_GE(w.size(), 9u);
  EXPECT_EQ(w[4], std::bit_cast<uint32_t>(2.0f));
  EXPECT_EQ(w[5], 802u);
  EXPECT_EQ(w[8], 804u);
  EXPECT_EQ(Flags(), (std::vector<int>{0, 0x01, 0x01}));
  w = Parse("ACPower (X,1,60,1,0.5,1000,3,1,100,0)");
  EXPECT_EQ(w[5], 800u);
}

// ---- pass 1 ----

TEST(ScanTimingPass1Test, PassOneResetsTheTaskMemoryAndAllocatesTheExcitationResults) {
  SetEndProcessThrows(true);
  ResetAll();
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orlc_scan_timing_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "PROG.ORL";
  {
    std::ofstream out(file, std::ios::binary);
    out << "BrHalf (X,1,mV200,1,Vx1,1,2500,1,0,250,1,0)\r\n"
           "BrHalf (X,1,mV200,1,Vx1,1,-5000,0,0,60,1,0)\r\n";
  }
  // The end of pass 1 compiles the start-up Calibrate, PanelTemp and Battery, whose words follow the
  // reset: whatever the task memory held before, the same program leaves the same count.
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s", file.string().c_str());
  gTaskIndex = 0;
  CompilePass1();
  int32_t fromEmpty = gTaskIndex;
  ResetAll();
  std::snprintf(gProgramPath, sizeof gProgramPath, "%s", file.string().c_str());
  gTaskIndex = 77;
  CompilePass1();
  EXPECT_EQ(gTaskIndex, fromEmpty);
  EXPECT_NE(std::string(gMessageBuffer).find("line 2: Excitation exceeds 4096.\r\n"), std::string::npos)
      << gMessageBuffer;
  EXPECT_EQ(gExcitationCalCount, 2);
  ASSERT_NE(gExcitationCalResults, 0u);
  EXPECT_EQ(MemBlockSize(HostPtr<void>(gExcitationCalResults)), 8);
  gProgramPath[0] = 0;
  fs::remove_all(dir);
  ResetAll();
}

}  // namespace
