#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/process_exit.h"

namespace {

class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
  }
  void TearDown() override { ResetCompileState(); }
};

TEST_F(DiagnosticsTest, PrefixesWarningsAndLineZero) {
  gCurrentLine = 12;
  ReportError("Bad %s.", "thing");
  gIncludeName = "inc.ORL";
  gCurrentLine = 3;
  ReportWarning("Odd.");
  gIncludeName = nullptr;
  gCurrentLine = 0;
  ReportError("Whole program.");
  EXPECT_STREQ(gMessageBuffer,
               "line 12: Bad thing.\r\n<inc.ORL> line 3: Warning: Odd.\r\nWhole program.\r\n");
  EXPECT_EQ(gErrorCount, 2u);
  EXPECT_EQ(gWarningCount, 1u);
}

TEST_F(DiagnosticsTest, LongestIncludeNameKeepsItsWholePrefix) {
  // The longest name a program line can carry, with the largest line number.
  std::string name(511, 'i');
  gIncludeName = name.c_str();
  gCurrentLine = 2147483647;
  ReportError("E.");
  gIncludeName = nullptr;
  std::string expected = "<" + name + "> line 2147483647: E.\r\n";
  EXPECT_EQ(std::string(gMessageBuffer), expected);
}

TEST_F(DiagnosticsTest, LongTextIsCutAndStillEndsTheLine) {
  std::string text(2000, 'x');
  ReportWarning("%s", text.c_str());
  // 509 characters, "Warning: " included, then the line end.
  EXPECT_EQ(std::strlen(gMessageBuffer), 511u);
  EXPECT_EQ(std::string(gMessageBuffer).substr(0, 9), "Warning: ");
  EXPECT_EQ(std::string(gMessageBuffer + 509), "\r\n");
}

// Fills the buffer with line-0 errors up to 4085 bytes: eight lines of 502 bytes and one of 69.
void FillTo4085() {
  for (int i = 0; i < 8; ++i) ReportError("%s", std::string(500, 'f').c_str());
  ReportError("%s", std::string(67, 'g').c_str());
  ASSERT_EQ(std::strlen(gMessageBuffer), 4085u);
}

TEST_F(DiagnosticsTest, LineThatEndsAtTheLastByteIsStored) {
  FillTo4085();
  ReportError("12345678");  // 10 bytes: the terminator lands on byte 4095
  EXPECT_EQ(std::strlen(gMessageBuffer), 4095u);
  EXPECT_EQ(gMessagesFull, 0);
}

TEST_F(DiagnosticsTest, LineOneByteTooLongIsCountedNotStored) {
  FillTo4085();
  ReportError("123456789");  // 11 bytes: no room for the terminator
  EXPECT_EQ(std::strlen(gMessageBuffer), 4085u);
  EXPECT_EQ(gErrorCount, 10u);
  EXPECT_EQ(gMessagesFull, 1);
}

TEST_F(DiagnosticsTest, DroppedWarningWithoutErrorsLeavesTheFullFlagClear) {
  std::string text(500, 'w');
  for (int i = 0; i < 20; ++i) ReportWarning("%s", text.c_str());
  EXPECT_EQ(gWarningCount, 20u);
  EXPECT_EQ(gMessagesFull, 0);
}

TEST_F(DiagnosticsTest, WarningsWithALineStopAfterAThousand) {
  gCurrentLine = 1;
  for (int i = 0; i < 1001; ++i) ReportWarning("w");
  EXPECT_EQ(gWarningCount, 1001u);
  ReportWarning("dropped");
  EXPECT_EQ(gWarningCount, 1001u);
  gCurrentLine = 0;
  ReportWarning("kept");
  EXPECT_EQ(gWarningCount, 1002u);
}

TEST_F(DiagnosticsTest, StatusLineModes) {
  SetStatusMessage(0, "");
  EXPECT_STREQ(StatusLineText(), "Card OK.");  // the host always has a card
  SetStatusMessage(1, "A");
  EXPECT_STREQ(StatusLineText(), "A\r\n");     // "OK." is replaced
  EXPECT_TRUE(StatusMessageFlag());
  SetStatusMessage(1, "B");
  EXPECT_STREQ(StatusLineText(), "A\r\nB\r\n");  // mode 1 after mode 1 appends
  SetStatusMessage(3, "C");
  EXPECT_STREQ(StatusLineText(), "C\r\n");
  SetStatusMessage(1, "D");
  EXPECT_STREQ(StatusLineText(), "D\r\n");     // anything after mode 3 replaces it
  SetStatusMessage(1, "%s", std::string(80, 'z').c_str());
  EXPECT_STREQ(StatusLineText(), "D\r\n");     // does not fit: left out
  ClearStatusMessageFlag();
  SetStatusMessage(2, "E");
  EXPECT_STREQ(StatusLineText(), "E\r\n");
  EXPECT_FALSE(StatusMessageFlag());
}

TEST_F(DiagnosticsTest, MemoryLogNamesTheLineAndGrowsPastOneStep) {
  EnableMemoryLog();
  gCurrentLine = 5;
  gCurrentInstruction = 0;
  MemAlloc(24);
  EXPECT_STREQ(MemoryLogText(), "line 5: 24\r\n");
  for (int i = 0; i < 200; ++i) MemAlloc(8);
  EXPECT_EQ(MemoryLogTotal(), 24 + 200 * 8);
  EXPECT_EQ(std::strlen(MemoryLogText()), 12u + 200u * 11u);
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(MemoryLogTotal(), 24 + 200 * 8);  // nothing logged for 0 bytes
}

}  // namespace
