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

}  // namespace
