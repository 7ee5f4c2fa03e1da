#include "measure/terminal_functions.h"

#include <gtest/gtest.h>

#include "general_program_fixture.h"
#include "measure_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "statements/handlers/terminal_functions.h"
#include "statements/instruction_table.h"
#include "measure/terminal_usage.h"
#include "program/program_services.h"

namespace {

constexpr int kTimerInput = 85, kI2COpen = 130, kSPIOpen = 133;

class TerminalFunctionsTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    gOpenScanCount = 1;
  }
  // Appends a text in place: its bytes and terminator padded to words, then one more zero word.
  static void PutText(std::vector<uint32_t>& words, const std::string& text) {
    std::vector<uint32_t> t(TextParamWords(static_cast<int32_t>(text.size())), 0);
    std::memcpy(t.data(), text.data(), text.size());
    words.insert(words.end(), t.begin(), t.end());
  }
  LoggerAddr TimerInput(const std::string& edges, const std::string& digits) {
    std::vector<uint32_t> p = {0, 101};
    PutText(p, edges);
    PutText(p, digits);
    p.push_back(0);
    p.push_back(0);
    gCurrentInstruction = kTimerInput;
    return CompileTimerInput(Statement(kTimerInput, p));
  }
};

TEST_F(TerminalFunctionsTest, TimerInputReadsItsDigitsFromTheRight) {
  LoggerAddr a = TimerInput("00", "31");
  EXPECT_EQ(TakeMessages(), "");
  ASSERT_NE(a, 0u);
  const auto& r = *HostPtr<TimerInputRecord>(a);
  EXPECT_EQ(r.enabled, 2);
  EXPECT_EQ(r.functions[0].code, 1);  // C1 keeps its own function
  EXPECT_EQ(r.functions[0].mode, 1);
  EXPECT_EQ(r.functions[1].code, 3);
  EXPECT_EQ(r.functions[1].mode, 2);
  EXPECT_EQ(PortUsageTable[0].use & kPortUseTimerInput, kPortUseTimerInput);
  EXPECT_EQ(PortUsageTable[1].use & kPortUseTimerInput, kPortUseTimerInput);
}

TEST_F(TerminalFunctionsTest, TimerInputPairsAndBounds) {
  // Function 3 on C2 with nothing on C1: C1 is taken over by its partner.
  const auto& r = *HostPtr<TimerInputRecord>(TimerInput("10", "30"));
  EXPECT_EQ(TakeMessages(), "");
  EXPECT_EQ(r.functions[0].code, kTimerPartnerTaken);
  EXPECT_EQ(r.functions[0].mode, 1);
  EXPECT_EQ(r.functions[1].risingEdge, 1);
  ResetCompileState();
  gOpenScanCount = 1;
  // Nine digits: eight are used and the ninth is refused; an edge text shorter than the digits is an
  // invalid edge, never a read before the text.
  EXPECT_NE(TimerInput("000000000", "000000001"), 0u);
  EXPECT_EQ(TakeMessages(), "Too many function digits specified, maximum is 8.\r\n");
  ResetCompileState();
  gOpenScanCount = 1;
  EXPECT_EQ(TimerInput("", "11"), 0u);
  EXPECT_EQ(TakeMessages(), "Invalid edge specified.\r\n");
  gOpenScanCount = 0;
  EXPECT_EQ(TimerInput("0", "1"), kStopPass2);
  EXPECT_EQ(TakeMessages(), "TimerInput must be used within a Scan...NextScan.\r\n");
}

TEST_F(TerminalFunctionsTest, BusBitTimesAreClampedAndNeverDivideByZero) {
  struct Case {
    int index;
    LoggerAddr (*handler)(uint32_t*);
    int32_t terminal, rate;
    int word;
    uint32_t bitTime;
  };
  const Case cases[] = {
      {kI2COpen, CompileI2COpen, 101, 400000, 0, 10},  {kI2COpen, CompileI2COpen, 103, 500, 0, 1000},
      {kI2COpen, CompileI2COpen, 105, 0, 0, 1000},     {kI2COpen, CompileI2COpen, 107, 20000, 0, 50},
      {kSPIOpen, CompileSPIOpen, 101, 1000000, 4, 2},  {kSPIOpen, CompileSPIOpen, 105, -5, 4, 1000},
  };
  for (const Case& c : cases) {
    ResetCompileState();
    gCurrentInstruction = c.index;
    auto terminal = static_cast<uint32_t>(c.terminal);
    LoggerAddr a = c.handler(Statement(c.index, {terminal, static_cast<uint32_t>(c.rate), 0}));
    EXPECT_EQ(TakeMessages(), "") << c.terminal;
    const auto& r = *HostPtr<BusOpenRecord>(a);
    EXPECT_EQ(r.block[c.word], c.bitTime) << c.terminal << " " << c.rate;
    EXPECT_EQ(OpenBusBlock(r.bus), a + offsetof(BusOpenRecord, block));
  }
  // A refused terminal opens no bus.
  ResetCompileState();
  gCurrentInstruction = kSPIOpen;
  CompileSPIOpen(Statement(kSPIOpen, {99, 1000, 0}));
  EXPECT_EQ(TakeMessages(), "Invalid port 99, use C1..C8.\r\nSPI Port must be C1, U1, U5, or U9.\r\n");
  for (int32_t bus = 0; bus < kBusTableSlots; ++bus) EXPECT_EQ(OpenBusBlock(bus), 0u);
}

}  // namespace

namespace {

// A bus transfer hands the bus block the data address and the bytes to move: never more than the data
// variable holds from that address (the rest dropped with the once-only warning). A reading puts none
// into a constant's slot or an expression's result; a writing sends their own value's bytes. M is a LONG
// array of 10 (40 bytes), B one UINT1, which byte variables hold in whole words (4 bytes); 7 is a LONG
// constant and X * 1 a FLOAT result, 4 bytes each.
class BusTransferTest : public GeneralProgramTest {
 protected:
  struct Case {
    const char* data;
    int32_t index, count;
    const char* holder;  // the variable the address lies in, with the element; null for none
    int32_t element;
    uint32_t bytes;
    const char* warning;
  };
  void Check(const char* instruction, const Case& c) {
    TearDown();
    SetUp();
    std::string statement = std::string(instruction) + " (C1,&H40," + c.data + ",L,0)";
    LoggerAddr head = Compile({"I2COpen (C1,100000)", statement}, true);
    ASSERT_EQ(Messages(), "") << statement;
    SetLong("I", c.index);
    SetLong("L", c.count);
    uint8_t state = gRunState;
    gRunState = kRunStateRunning;
    ASSERT_EQ(Run(head), 2) << statement;
    gRunState = state;
    const uint32_t* block = HostPtr<const uint32_t>(OpenBusBlock(0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[1], c.bytes) << statement << " " << c.index << " " << c.count;
    if (c.holder != nullptr) {
      EXPECT_EQ(block[2], AddressOf(c.holder) + 4u * static_cast<uint32_t>(c.element)) << statement << " " << c.index;
    }
    std::string warning = c.warning[0] != 0 ? std::string("Warning: ") + c.warning + "\r\n" : "";
    EXPECT_EQ(Messages(), warning) << statement << " " << c.index << " " << c.count;
  }
};

TEST_F(BusTransferTest, ReadsNoMoreBytesThanTheDataVariableHolds) {
  const Case cases[] = {
      {"M(I)", 7, 16, "M", 6, 16, ""},                             // M(7..10): 16 bytes exactly
      {"M(I)", 8, 16, "M", 7, 12, "Variable M out of bounds."},    // M(8..10): 12 of 16
      {"M(I)", 1, -1, "M", 0, 40, "Variable M out of bounds."},    // 0xFFFFFFFF bytes: the 40 of M
      {"M(I)", 10, 0, "M", 9, 0, ""},                              // nothing asked, nothing warned
      {"B", 1, 5, "B", 0, 1, "Variable B out of bounds."},         // a byte holds 1 of 5 (not its padding)
      // No variable: nothing lands, and with no name to give no warning either.
      {"7", 1, 4, nullptr, 0, 0, ""},
      {"X * 1", 1, 4, nullptr, 0, 0, ""},
  };
  for (const Case& c : cases) Check("I2CRead", c);
}

TEST_F(BusTransferTest, WritesNoMoreBytesThanTheDataHolds) {
  const Case cases[] = {
      {"M(I)", 7, 16, "M", 6, 16, ""},                             // M(7..10): 16 bytes exactly
      {"M(I)", 8, 16, "M", 7, 12, "Variable M out of bounds."},    // M(8..10): 12 of 16
      {"B", 1, 5, "B", 0, 1, "Variable B out of bounds."},         // a byte holds 1 of 5
      {"7", 1, 2, nullptr, 0, 2, ""},                              // 2 of the constant's 4 bytes
      {"7", 1, 6, nullptr, 0, 4, ""},                              // its 4 bytes, unwarned: no name
      {"X * 1", 1, 8, nullptr, 0, 4, ""},
      // A text constant: its own bytes with its terminator ("ab" three, "abcdefg" eight), not whole words.
      {"\"ab\"", 1, 2, nullptr, 0, 2, ""},
      {"\"ab\"", 1, 6, nullptr, 0, 3, ""},
      {"\"abcdefg\"", 1, 9, nullptr, 0, 8, ""},
  };
  for (const Case& c : cases) Check("I2CWrite", c);
}

}  // namespace
