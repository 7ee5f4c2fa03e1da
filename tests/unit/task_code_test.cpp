// The measurement task words: the 5119-word limit, the encoding of every word class, the jumps that close
// loops, the composite analog measurements in the main sequence and in a slow sequence, and the listing
// names.
#include "program/task_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/process_exit.h"
#include "program/program_services.h"

namespace {

using Words = std::vector<uint16_t>;

class TaskCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    gCurrentLine = 0;
  }
  void TearDown() override { ResetCompileState(); }

  // The words written since `from`.
  static Words Since(int32_t from) { return Words(TaskMemory() + from, TaskMemory() + gTaskIndex); }
  // Runs `emit` on an empty task memory; checks the count it returns against the words it wrote.
  template <typename F>
  static Words Emitted(F emit) {
    ResetTaskMemory();
    int32_t n = emit();
    EXPECT_EQ(n, gTaskIndex);
    return Since(0);
  }
  // Where the jump at `at` lands.
  static int32_t JumpTarget(int32_t at) {
    uint16_t w = TaskMemory()[at];
    int32_t offset = static_cast<int32_t>(w & 511);
    return (w & 0xFE00) == 0x5600 ? at + 1 - offset : at + 1 + offset;
  }
};

TEST_F(TaskCodeTest, TheLimitDropsEveryWordPastIt) {
  for (int32_t i = 0; i < kTaskMemoryWords - 1; ++i) EmitNop();
  EXPECT_EQ(EmitTaskWord("Delay", 0x2005), kTaskMemoryWords - 1);  // the 5119th word still fits
  EXPECT_EQ(gTaskIndex, kTaskMemoryWords);
  EXPECT_STREQ(gMessageBuffer, "");
  // A two-word delay past the limit: each word is refused on its own, nothing is written.
  EXPECT_EQ(EmitDelay(5000), 2);
  EXPECT_EQ(EmitTaskWord("NOP", 0x0FFF), kTaskMemoryWords);
  EXPECT_EQ(gTaskIndex, kTaskMemoryWords);
  EXPECT_EQ(TaskMemory()[kTaskMemoryWords - 1], 0x2005);
  EXPECT_STREQ(gMessageBuffer,
               "Program too big for task memory\r\nProgram too big for task memory\r\n"
               "Program too big for task memory\r\n");
  EXPECT_EQ(gErrorCount, 3u);
}

TEST_F(TaskCodeTest, SlowRepetitionsStopOnceTheMemoryIsFull) {
  gCurrentSequence = 2;
  for (int32_t i = 0; i < kTaskMemoryWords - 3; ++i) EmitNop();
  // A million repetitions: every word past the memory is reported until the message buffer takes no
  // further line (33 bytes each: 124 lines), and the repetitions stop within the group that found no room.
  EmitMeasurement(1000000, 0, 10, 0, 1, 14, nullptr, nullptr);
  EXPECT_EQ(gTaskIndex, kTaskMemoryWords);
  std::string messages = gMessageBuffer;
  EXPECT_EQ(messages.rfind("Program too big for task memory\r\n", 0), 0u);
  EXPECT_EQ(messages.size(), 124u * 33u);
  EXPECT_NE(gMessagesFull, 0);
  EXPECT_LE(gErrorCount, 124u + 8u);
}

TEST_F(TaskCodeTest, SingleWordClasses) {
  struct Case {
    const char* what;
    Words words;
    Words expected;
  };
  for (const Case& c : std::vector<Case>{
           {"delay 4095", Emitted([] { return EmitDelay(4095); }), {0x2FFF}},
           {"delay 4096", Emitted([] { return EmitDelay(4096); }), {0x2000, 0x1000}},
           {"delay 70000 truncated", Emitted([] { return EmitDelay(70000); }), {0x2000, 70000 - 65536}},
           {"long delay 100", Emitted([] { return EmitLongDelay(100); }), {0x2096}},
           {"long delay 43000", Emitted([] { return EmitLongDelay(43000); }), {0x2000, 64500}},
           {"long delay 4 x 43000 + 100",
            Emitted([] { return EmitLongDelay(4 * 43000 + 100); }),
            {0x2000, 64500, 0x2000, 64500, 0x2000, 64500, 0x2000, 64500, 0x2096}},
           {"long delay 5 x 43000",
            Emitted([] { return EmitLongDelay(5 * 43000); }),
            {0x5029, 0x2000, 64500, 0x5201, 0x5604}},
           {"load loop 2, 63", Emitted([] { return EmitLoadLoopCount(2, 63); }), {0x51FA}},
           {"load loop 2, 64", Emitted([] { return EmitLoadLoopCount(2, 64); }), {0x5002, 64}},
           {"dec loop 9", Emitted([] { return EmitDecLoopCount(9); }), {0x5201}},
           {"jump -3", Emitted([] { return EmitJump(-3); }), {0x5603}},
           {"jump 5", Emitted([] { return EmitJump(5); }), {0x5405}},
           {"port high, d 10", Emitted([] { return EmitControlPortSet(3, 1, 10); }), {0x7033, 0x9506}},
           {"port high, d 2", Emitted([] { return EmitControlPortSet(3, 1, 2); }), {0x7033}},
           {"port low, d 3", Emitted([] { return EmitControlPortSet(3, 0, 3); }), {0x7023, 0x0FFF}},
           {"port high, d 21", Emitted([] { return EmitControlPortSet(3, 1, 21); }), {0x7033, 0x9511}},
           {"port high, d 22", Emitted([] { return EmitControlPortSet(3, 1, 22); }), {0x7033, 0x201E}},
           {"port toggle", Emitted([] { return EmitControlPortSet(3, 0x41, 0); }), {0x7063}},
           {"port set form", Emitted([] { return EmitControlPortSet(3, 0x81, 0); }), {0x70A3, 1}},
           {"port read", Emitted([] { return EmitControlPortRead(18); }), {0x7002}},
           {"excitation", Emitted([] { return EmitSetExcitation(2, 1, 1234); }), {0x6002, 1234}},
           {"excitation reversed", Emitted([] { return EmitSetExcitation(2, 0x81, 1234); }), {0x6202, 1234}},
           {"excitation no dac", Emitted([] { return EmitSetExcitation(2, 1, 0); }), {0x6402}},
           {"excitation no dac, high", Emitted([] { return EmitSetExcitation(2, 0x81, 0); }), {0x6602}},
           {"excitation mode 3", Emitted([] { return EmitSetExcitation(2, 3, 500); }), {0x608F, 500}},
           {"excitation mode 3, high",
            Emitted([] { return EmitSetExcitation(2, 0x83, 500); }),
            {0x628F, 500}},
           {"excitation mode 3, no dac", Emitted([] { return EmitSetExcitation(2, 3, 0); }), {0x648F}},
           {"excitation mode 3, no dac, high",
            Emitted([] { return EmitSetExcitation(2, 0x83, 0); }),
            {0x668F}},
           {"sw12 on", Emitted([] { return EmitSw12(1, 1); }), {0x9211}},
           {"sw12 off", Emitted([] { return EmitSw12(9, 0); }), {0x9201}},
           {"sw12 variable", Emitted([] { return EmitSw12(1, 0x80); }), {0x9281, 1}},
           {"swvx on", Emitted([] { return EmitSwVx(2, 1); }), {0x9412}},
           {"swvx variable", Emitted([] { return EmitSwVx(2, 0x81); }), {0x9482, 1}},
           {"pulse port", Emitted([] { return EmitPulsePort(10, 10); }), {0x9602, 9}},
           {"pulse port d 1", Emitted([] { return EmitPulsePort(2, 1); }), {0x9602, 0}},
           {"pulse port d 30",
            Emitted([] { return EmitPulsePort(2, 30); }),
            {0x7062, 0x202A, 0x7062, 0x202A}},
           {"period average", Emitted([] { return EmitPeriodAverage(10, 2049); }), {0xC801, 10}},
           {"ts count", Emitted([] { return EmitTsCount(0x12345678); }), {0x9700, 0x1234, 0x5678}},
           {"read time", Emitted([] { return EmitReadTime(); }), {0x9100}},
           {"inc chan",
            Emitted([] { return EmitIncrementChannel(1) + EmitIncrementChannel(0); }),
            {0x9301, 0x9300}},
           {"for loop delay", Emitted([] { return EmitForLoopDelay(6); }), {0x9506}},
           {"nop", Emitted([] { return EmitNop(); }), {0x0FFF}},
       }) {
    EXPECT_EQ(c.words, c.expected) << c.what;
  }
}

TEST_F(TaskCodeTest, SetAnalogChannelFieldsAndGain) {
  struct Case {
    int32_t range, channel, mode, flag;
    uint16_t word;
  };
  for (const Case& c : std::vector<Case>{
           {0, 4, 0, 0, 0x11C4},   // differential: channel 4 halved to 2; gain 7
           {1, 5, 3, 1, 0x18AB},   // single-ended odd, flag: bit 0, c 5, bit 5, gain 2, 0x1800
           {2, 10, 2, 0, 0x1460},  // c = 10: no channel bits, bit 10; gain 1
           {4, 13, 2, 0, 0x1424},  // c > 10: c - 11 in bits 1-4, bits 5 and 10; gain 0
           {3, 21, 1, 0, 0x15C1},  // c = 10 from 21 / 2 in mode 1: bits 0 and 10; AutoRange gain 7
           {static_cast<int32_t>(0x80000003u), 0, 2, 0, 0x10E0},  // a negative range: gain 3
           {7, 1, 2, 0, 0x1022},                                  // an unknown range: gain 0
       }) {
    ResetTaskMemory();
    EXPECT_EQ(EmitSetAnalog(c.range, c.channel, c.mode, c.flag), 1);
    EXPECT_EQ(Since(0), Words{c.word}) << c.range << " " << c.channel << " " << c.mode;
  }
}

TEST_F(TaskCodeTest, MeasureChannelCountsItsWordsPlusOne) {
  ResetTaskMemory();
  EXPECT_EQ(EmitMeasureChannel(1, 10, 0, 14, 0, 0, 0, 0), 4);
  EXPECT_EQ(Since(0), (Words{0x4000, 9, 14}));
  // Repetitions, both reversals, dual range with the second range 2 in the flags, both option bits and
  // AutoRange: Word2 = gain 1 x 16 + 128 + gain(AutoRange) 4 + 8.
  ResetTaskMemory();
  EXPECT_EQ(EmitMeasureChannel(4, 10, 3, 14, 1, 1, kMeasureDualRange | 2, 3), 6);
  EXPECT_EQ(Since(0), (Words{0x4C6F, 9, 14, 16 + 128 + 4 + 8, 4}));
  // Bit 25 keeps bit 3 clear; a negative repetition count measures |reps| without bit 0.
  ResetTaskMemory();
  EXPECT_EQ(EmitMeasureChannel(-3, 1, 1, 5, 0, 1, kMeasureKeepBit3Clear, 0), 5);
  EXPECT_EQ(Since(0), (Words{0x4044, 0, 5, 3}));
  // A second single-ended channel: Word2 with the second range index from the flags.
  ResetTaskMemory();
  EXPECT_EQ(EmitMeasureChannel(1, 2, 2, 5, 0, 0, kMeasureSecondChannel | 0, 0), 5);
  EXPECT_EQ(Since(0), (Words{0x4020, 1, 5, 7 * 16 + 1}));
}

TEST_F(TaskCodeTest, PortPulseLoopJumpsBackToThePortHighWord) {
  for (int32_t count : {3, 100}) {
    ResetTaskMemory();
    int32_t n = EmitPortPulseLoop(2, count, 10);
    EXPECT_EQ(n, gTaskIndex);
    Words expected = count < 64 ? Words{static_cast<uint16_t>(0x5000 + count * 8)} : Words{0x5000, 100};
    int32_t high = static_cast<int32_t>(expected.size());
    for (uint16_t w : {0x7032, 0x9506, 0x7022, 0x9506, 0x5200, 0x5606}) expected.push_back(w);
    EXPECT_EQ(Since(0), expected);
    EXPECT_EQ(JumpTarget(gTaskIndex - 1), high);
  }
}

TEST_F(TaskCodeTest, MainSequenceMeasurements) {
  MeasurementOptions none{};
  // Single-ended channel index 0 (even: mode 2) and 3 (odd: mode 3, pair 1).
  EXPECT_EQ(Emitted([&] { return EmitMeasurement(1, 0, 10, 0, 1, 14, nullptr, &none); }),
            (Words{0x11E0, 0x4000, 9, 14}));
  EXPECT_EQ(Emitted([&] { return EmitMeasurement(1, 0, 10, 3, 1, 14, nullptr, nullptr); }),
            (Words{0x11E3, 0x4000, 9, 14}));
  // Differential channel index 2 with excitation reversed in the Meas Chan word, after a reference
  // measurement on channel 20 (halved to 10: bit 10).
  ExcitationSpec vx{0x1234, 1, 1};
  MeasurementOptions o{};
  o.reverseExcitation = 1;
  o.referenceFirst = 1;
  EXPECT_EQ(Emitted([&] { return EmitMeasurement(2, 1, 10, 2, 0, 14, &vx, &o); }),
            (Words{0x1480, 0x4000, 9, 14, 0x6001, 0x1234, 0x1082, 0x404D, 9, 14, 2}));
  // Reverse excitation without an excitation is dropped.
  EXPECT_EQ(Emitted([&] { return EmitMeasurement(1, 1, 10, 2, 0, 14, nullptr, &o); }),
            (Words{0x1480, 0x4000, 9, 14, 0x1082, 0x4000, 9, 14}));
  // Dual range: first range 2 from the flags, second range 1 replaces the flags' low bits; the option's
  // bit 1 becomes bit 0 of the first and its bit 0 becomes bit 1.
  MeasurementOptions dual{};
  dual.flags = kMeasureDualRange | 2;
  dual.option = 3;
  EXPECT_EQ(Emitted([&] { return EmitMeasurement(1, 1, 10, 0, 0, 14, nullptr, &dual); }),
            (Words{0x1040, 0x4820, 9, 14, 2 * 16 + 128 + 1 + 8}));
}

TEST_F(TaskCodeTest, MultiplexerLoopReturnsToTheMeasChanWord) {
  gMuxClockPort = 5;
  MeasurementOptions mux{};
  mux.muxLoop = 1;
  Words w = Emitted([&] { return EmitMeasurement(3, 0, 10, 0, 0, 14, nullptr, &mux); });
  // Set Analog, Load Loop 0 with 3, Meas Chan once, two pulses of the clock port (settling 100 = 147
  // counts; the second ends low without it), decrement and the jump.
  EXPECT_EQ(w, (Words{0x11C0, 0x5018, 0x4000, 9, 14, 0x7035, 0x2093, 0x7025, 0x2093, 0x7035, 0x2093, 0x7025,
                      0x5200, 0x560C}));
  EXPECT_EQ(JumpTarget(gTaskIndex - 1), 2);
  // With reverse input the loop runs twice as often with one pulse per pass.
  mux.reverseInput = 1;
  w = Emitted([&] { return EmitMeasurement(1, 0, 10, 0, 0, 14, nullptr, &mux); });
  EXPECT_EQ(w, (Words{0x11C0, 0x5010, 0x4000, 9, 14, 0x7035, 0x2093, 0x7025, 0x5200, 0x5608}));
  EXPECT_EQ(JumpTarget(gTaskIndex - 1), 2);
}

TEST_F(TaskCodeTest, SlowPipeLineMeasuresEveryReadingOnItsOwn) {
  gCurrentSequence = 2;  // user slow sequence 1: End Slow Scan 0xF001
  ExcitationSpec vx{0x1234, 1, 1};
  MeasurementOptions o{};
  o.reverseExcitation = 1;
  o.reverseInput = 1;
  Words w = Emitted([&] { return EmitMeasurement(2, 1, 10, 0, 0, 14, &vx, &o); });
  // Each reading: its excitation, Set Analog, a plain Meas Chan, End Slow Scan.
  auto reading = [](uint16_t dac, uint16_t analog) {
    return Words{0x6001, dac, analog, 0x4000, 9, 14, 0xF001};
  };
  Words expected;
  for (uint16_t pair : {0, 1}) {  // the second repetition measures differential channel index 2
    uint16_t analog = static_cast<uint16_t>(0x1080 | pair << 1);
    for (const Words& r : {reading(0x1234, analog), reading(0x9234, analog), reading(0x1234, analog | 1),
                           reading(0x9234, analog | 1)})
      expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(w, expected);
  // Single-ended with a second channel: index 3 (odd: pair 1, mode 3), then index 4 on the range argument,
  // then the next repetition on 5 and 6.
  MeasurementOptions second{};
  second.flags = kMeasureSecondChannel;
  w = Emitted([&] { return EmitMeasurement(2, 2, 10, 3, 1, 14, nullptr, &second); });
  expected.clear();
  for (uint16_t analog : {0x1063, 0x1064, 0x1065, 0x1066})
    for (uint16_t word : {analog, uint16_t{0x4000}, uint16_t{9}, uint16_t{14}, uint16_t{0xF001}})
      expected.push_back(word);
  EXPECT_EQ(w, expected);
}

TEST_F(TaskCodeTest, ListingNamesAndOperandCounts) {
  struct Case {
    uint16_t word;
    std::string name;
    int32_t operands;
  };
  for (const Case& c : std::vector<Case>{
           {0x0FFF, "NOP", 0},
           {0x11C4, "Set Analog channel", 0},
           {0x2000, "Delay", 1},
           {0x2096, "Delay", 0},
           {0x4000, "Meas Chan", 2},
           {0x4060, "Meas Chan", 4},
           {0x5002, "Load Loop Count2", 1},
           {0x51FA, "Load Loop Count2", 0},
           {0x5201, "Dec. Loop Count1", 0},
           {0x5405, "Jump forward", 0},
           {0x5603, "Jump Back", 0},
           {0x6002, "Set excitation", 1},
           {0x6402, "Set excitation", 0},
           {0x7033, "Control Port", 0},
           {0x70A3, "Control Port", 1},
           {0x9100, "Read Time.", 0},
           {0x9211, "SW12 Control", 0},
           {0x9481, "SWVx Control", 1},
           {0x9301, "Inc Chan.", 0},
           {0x9506, "For Loop Delay", 0},
           {0x9602, "Pulse Port", 1},
           {0x9700, "HighPri", 2},
           {0xB000, "Clock MX32T", 0},
           {0xC801, "Period Average", 1},
           {0xF001, "--------------- End Slow Scan", 0},
           {0xF100, "******* End Sequence", 0},
           {0xF200, "####### End Lock_Step", 0},
           {0xF300, "+++++++++++++++ End Fast Scan", 0},
           {0xF403, std::string(15, '@') + " End Meas Chan", 0},
           {0xF500, "$$$$$$$$$$$$$$$ ABORT Scan", 0},
       }) {
    char text[64];
    EXPECT_EQ(WriteTaskWordMnemonic(c.word, text, sizeof text), c.operands) << std::hex << c.word;
    EXPECT_EQ(text, c.name) << std::hex << c.word;
  }
  char small[6];
  WriteTaskWordMnemonic(0xF300, small, sizeof small);
  EXPECT_STREQ(small, "+++++");
}

}  // namespace
