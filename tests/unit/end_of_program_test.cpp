#include <gtest/gtest.h>

#include <string>

#include "core/checksums.h"
#include "core/compile_driver.h"
#include "core/diagnostics.h"
#include "core/process_exit.h"
#include "core/statement_record.h"
#include "expr/expr_services.h"
#include "program/program_services.h"

namespace {

class EndOfProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    saved_ = {gStatementBuffer, gStatementCursor, gStatementCount};
    // One end-of-program statement: line word, header word (index 0, two words).
    words_ = static_cast<uint32_t*>(MemAlloc(16));
    words_[0] = 9;
    words_[1] = 2u << 10;
    gStatementBuffer = words_;
    gStatementCursor = 8;
    gStatementCount = 1;
  }
  void TearDown() override {
    gStatementBuffer = saved_.buffer;
    gStatementCursor = saved_.cursor;
    gStatementCount = saved_.count;
    ResetCompileState();
  }
  struct Saved {
    uint32_t* buffer;
    int32_t cursor;
    int32_t count;
  } saved_{};
  uint32_t* words_ = nullptr;
};

TEST_F(EndOfProgramTest, OpenStructuresAreReportedInOrder) {
  gBeginProgRecord = 0;
  gOpenIfSelect = 0x20000;
  gOpenScanCount = 1;
  LoggerAddr r = CompileEndOfProgram(words_ + 1);
  EXPECT_NE(r, 0u);
  EXPECT_STREQ(gMessageBuffer,
               "Scan without NextScan.\r\nNo BeginProg in Program.\r\n"
               "IF or SELECT without EndIf or EndSelect.\r\n");
}

TEST_F(EndOfProgramTest, NothingReportedAfterAnEarlierError) {
  ReportError("earlier.");
  CompileEndOfProgram(words_ + 1);
  EXPECT_STREQ(gMessageBuffer, "earlier.\r\n");
}

TEST_F(EndOfProgramTest, SignatureFoldsTheUsedStatementBuffer) {
  gBeginProgRecord = 0x20000;
  gCodeSignature = 0x12345;  // only the low 16 bits take part
  CompileEndOfProgram(words_ + 1);
  uint16_t expected = CalcSignature(0x2345, words_, reinterpret_cast<uint8_t*>(words_) + 8);
  EXPECT_EQ(gCodeSignature, expected);
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(EndOfProgramTest, UnresolvedCallsAreReportedInCallOrder) {
  AddPendingCall("Alpha");
  AddPendingCall("Beta");
  ReportUnresolvedCalls();
  EXPECT_STREQ(gMessageBuffer,
               "Alpha is not declared as a Subroutine.\r\nBeta is not declared as a Subroutine.\r\n");
}

}  // namespace
