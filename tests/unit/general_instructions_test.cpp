// The small general instructions: semaphores, the shutdown block, IPRoute, StationName,
// InstructionTimes and the declaration-area test.
#include "program/general_instructions.h"

#include <gtest/gtest.h>

#include "general_program_fixture.h"

namespace {

class GeneralInstructionsTest : public GeneralProgramTest {
 protected:
  void SetUp() override {
    GeneralProgramTest::SetUp();
    ResetDiagnostics();
  }
  // Starts each program from empty records and diagnostics, so the returned text holds only this
  // program's messages.
  std::string MessagesOf(const std::vector<std::string>& program) {
    records.clear();
    ResetDiagnostics();
    Compile(program);
    return Messages();
  }
};

TEST_F(GeneralInstructionsTest, SemaphoresShutdownAndRoutes) {
  EXPECT_EQ(MessagesOf({"SemaphoreGet (4)"}), "line 1: Illegal Semaphore, 1..3 are legal\r\n");
  EXPECT_EQ(MessagesOf({"SemaphoreRelease (3)"}), "");
  EXPECT_EQ(MessagesOf({"ShutdownBegin", "ShutdownEnd", "ShutdownBegin", "ShutdownEnd", "ShutdownEnd"}),
            "line 3: Duplicate ShutdownBegin.\r\nline 5: Missing ShutdownBegin.\r\n");
  EXPECT_EQ(MessagesOf({"IPRoute (\"10.0.0.1\", 6)"}), "line 1: 6 is illegal network\r\n");
  EXPECT_EQ(MessagesOf({"IPRoute (\"10.0.0.1\", 1, 2)"}), "line 1: 2 is illegal option\r\n");
  EXPECT_EQ(MessagesOf({"IPRoute (\"10.0.0.1\", L, 2)"}), "") << "a variable defers the checks";
  EXPECT_EQ(IpAddressOf("192.168.1.20"), 0xC0A80114u);
  EXPECT_EQ(IpAddressOf("1.2.3"), 0u);
}

TEST_F(GeneralInstructionsTest, StationNameLimit) {
  std::string name64(64, 'n');
  EXPECT_EQ(MessagesOf({"StationName (" + name64 + ")"}), "");
  EXPECT_EQ(MessagesOf({"StationName (" + name64 + "x)"}), "line 1: Limit StationName to 64 characters.\r\n");
}

TEST_F(GeneralInstructionsTest, InstructionTimesAndTheDeclarationArea) {
  EXPECT_EQ(MessagesOf({"InstructionTimes (R)"}), "line 1: Destination variable must be type LONG\r\n");
  EXPECT_EQ(MessagesOf({"InstructionTimes (M(2))"}), "line 1: Destination variable cannot be indexed\r\n");
  EXPECT_EQ(MessagesOf({"InstructionTimes (M)"}), "");
  EXPECT_EQ(gInstructionTimes.address, AddressOf("M"));
  EXPECT_EQ(gInstructionTimes.count, 10);
  // A nonzero gBeginProgRecord marks compiling as past BeginProg. That rejects InstructionTimes,
  // which must come before BeginProg, and makes InExecutableBlock report 1. It is reset to 0
  // before the later programs.
  gBeginProgRecord = 0x10000;
  EXPECT_EQ(MessagesOf({"InstructionTimes (M)"}),
            "line 1: TimesOfInstructions() must be declared before BeginProg.\r\n");
  EXPECT_EQ(InExecutableBlock(), 1);
  gBeginProgRecord = 0;
  EXPECT_EQ(InExecutableBlock(), 0);
  EXPECT_EQ(MessagesOf({"PreserveVariables"}), "");
  // PreserveVariables placed inside a shutdown block counts as outside the declaration area, even
  // though no BeginProg has been seen.
  EXPECT_EQ(MessagesOf({"ShutdownBegin", "PreserveVariables", "ShutdownEnd"}),
            "line 2: PreserveVariables must occur in declaration area of program.\r\n");
}

}  // namespace
