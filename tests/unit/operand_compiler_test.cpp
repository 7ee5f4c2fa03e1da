// Calls compiled from program text and run as the logger runs them: an argument passed by reference keeps
// its type, and the arguments of a call leave the caller's left operand alone.
#include "program_run_fixture.h"

namespace {

class OperandRunTest : public ProgramRunTest {};

TEST_F(OperandRunTest, FindSpaSearchesItsSourcesType) {
  ASSERT_EQ(CompileBody("Public Codes(4) As Long, Values(4), InCodes As Long, InValues As Long, Low As Long",
                        "InCodes = FindSpa(Low,Low + 4,1,Codes)\r\nInValues = FindSpa(2.5,2.5,1,Values)"),
            "");
  Set<int32_t>("Codes", {1, 9, 7, 3});
  Set<float>("Values", {1.5f, 9.0f, 2.5f, 2.5f});
  Set<int32_t>("Low", {5});
  ASSERT_EQ(RunAll(kExecutorExpression), 2u);
  // 9 is the first LONG between 5 and 9; 2.5 the third FLOAT.
  EXPECT_EQ(Get<int32_t>("InCodes"), 2);
  EXPECT_EQ(Get<int32_t>("InValues"), 3);
}

TEST_F(OperandRunTest, TextArgumentsLeaveTheLeftOperandANumber) {
  ASSERT_EQ(CompileBody("Public Reading As String * 8, Level, Flag, Hits As Long",
                        "Flag = Level <= 0 OR StrComp(Reading,\"NAN\") = 0\r\n"
                        "Hits = 2 + InStr(1,Reading,\"A\",2)"),
            "");
  std::strcpy(reinterpret_cast<char*>(ValueOf("Reading")), "xxA");
  Set<float>("Level", {5.0f});
  ASSERT_EQ(RunAll(kExecutorExpression), 2u);
  EXPECT_EQ(Get<float>("Flag"), 0.0f);  // neither 5 <= 0 nor "xxA" equal to "NAN"
  EXPECT_EQ(Get<int32_t>("Hits"), 5);   // 2 + position 3
}

// A name that does not resolve ends its expression with its own message: the instruction's own checks of
// the parameter left without a value may follow (they are not pinned here), but no "Incomplete expression".
TEST_F(OperandRunTest, UnresolvedNameEndsDelayAndCallArguments) {
  std::string messages = Compile(
      "Public X\r\nDataTable (T1,True,-1)\r\n  Sample (1,X,FLOAT)\r\nEndTable\r\n"
      "Sub S(P)\r\nEndSub\r\nBeginProg\r\n  Scan (1,Sec,0,0)\r\n"
      "    Delay (0,T1.Nope,mSec)\r\n    Call S(T1.Nope)\r\n  NextScan\r\nEndProg\r\n");
  EXPECT_NE(messages.find("line 9: Could not find T1.Nope.\r\n"), std::string::npos) << messages;
  EXPECT_NE(messages.find("line 10: Could not find T1.Nope.\r\n"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Incomplete expression"), std::string::npos) << messages;
}

}  // namespace
