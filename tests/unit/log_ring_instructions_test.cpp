// MessagesEnable: the log stays off while compiling; the executor switches it with the parameter's value,
// read from its address or evaluated when it is an expression.
#include "program/log_ring_instructions.h"

#include <gtest/gtest.h>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/log_ring_instructions.h"
#include "base/process_exit.h"
#include "statements/param_constants.h"
#include "base/text_util.h"
#include "expr/expr_compiler.h"
#include "values/variables.h"

namespace {

class MessagesEnableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal error throws ProcessExit instead of ending the run.
    SetEndProcessThrows(true);
    ResetDiagnostics();
    ResetVariables();
    InitConstTable();
    gVariableMemoryPending = false;
    uint32_t one[3] = {1, 1, 1};
    // One LONG variable L with all dimensions 1. AllocateDataAreas then gives it storage, which
    // the tests write through its value address.
    ASSERT_NE(CreateVariable(one, "L", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
    AllocateDataAreas();
  }
  void TearDown() override {
    ResetVariables();
    // Clears the log flag so the next test starts with it off.
    gLogEnable = 0;
  }
  // The statement's header word and its one parameter word, compiled as the parser does for kind 27.
  static MessagesEnableRecord* Compile(const char* parameter) {
    static uint32_t words[2];
    uint32_t param[3] = {0, 0, 0};
    EXPECT_EQ(CompileParamExpression(parameter, param, kModeLongOrDoubleOk), 0) << parameter;
    words[0] = 283;
    words[1] = param[0];
    // Set to 7 first, so the check after compiling shows the compiler turns the log off whatever
    // its state was.
    gLogEnable = 7;
    LoggerAddr record = CompileMessagesEnable(words);
    EXPECT_EQ(gLogEnable, 0u);
    return HostPtr<MessagesEnableRecord>(record);
  }
};

TEST_F(MessagesEnableTest, ConstantsAndVariablesAreReadFromTheirAddress) {
  MessagesEnableRecord* r = Compile("1");
  EXPECT_EQ(r->executor, kExecutorMessagesEnable);
  EXPECT_NE(r->value, 0u);
  r->next = 0x1234;
  // The executor returns the record's next address, marked here with 0x1234, so the statement
  // hands control on.
  EXPECT_EQ(RunExecutor(AddrOf(r)), 0x1234u);
  EXPECT_EQ(gLogEnable, 1u);

  MessagesEnableRecord* v = Compile("L");
  FieldRecord* l = FindVariable("L", nullptr, nullptr);
  // For a variable the record keeps L's address, so the executor reads L's value at the time it
  // runs: storing 0 there turns the log off.
  EXPECT_EQ(v->value, VariableValueAddress(*VariableRecordOf(l)));
  StoreAt<int32_t>(HostPtr<void>(v->value), 0);
  RunMessagesEnable(AddrOf(v));
  EXPECT_EQ(gLogEnable, 0u);
}

TEST_F(MessagesEnableTest, AnExpressionIsEvaluatedWhenTheStatementRuns) {
  MessagesEnableRecord* r = Compile("L + 2");
  // A value of 0 means there is no address to read, so the executor evaluates the expression when
  // it runs: L = 3 gives 3 + 2 = 5.
  EXPECT_EQ(r->value, 0u);
  FieldRecord* l = FindVariable("L", nullptr, nullptr);
  StoreAt<int32_t>(HostPtr<void>(VariableValueAddress(*VariableRecordOf(l))), 3);
  RunMessagesEnable(AddrOf(r));
  EXPECT_EQ(gLogEnable, 5u);
}

}  // namespace
