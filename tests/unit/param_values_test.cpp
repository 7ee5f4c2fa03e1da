// Values read and stored through an operand by the port, output and device executors: a variable by its
// declared type, whatever the class word says (a UINT1 element where a LONG is accepted carries the LONG
// class without the byte mark).
#include "measure/param_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "expr_test_setup.h"
#include "statements/param_access.h"
#include "values/data_types.h"
#include "values/variables.h"

namespace {

TEST(ParamValues, ByteElementsAreOneByteWhateverTheClass) {
  ResetExpressionTestState();
  uint32_t four[3] = {4, 1, 1};
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(four, "U", nullptr, kKindDim | 1u << 24, 1, 0, kTypeUint1, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(one, "D", nullptr, kKindDim, 8, 0, kTypeDouble, -1, 0), nullptr);
  AllocateDataAreas();
  auto addressOf = [](const char* name) {
    return VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr)));
  };
  LoggerAddr u = addressOf("U");
  const uint8_t initial[4] = {10, 20, 30, 40};
  std::memcpy(HostPtr(u), initial, sizeof initial);
  // U(2) named with the LONG class alone: 20, not the four bytes from there on.
  EXPECT_EQ(OperandIntValue(u + 1, 0, kParamLong), 20);
  // 300.7 into U(2): the low byte of 300 (44); U(3) and U(4) keep 30 and 40.
  StoreNumber(u + 1, kParamLong, 300.7);
  uint8_t after[4];
  std::memcpy(after, HostPtr(u), sizeof after);
  EXPECT_EQ(after[1], 44);
  EXPECT_EQ(after[2], 30);
  EXPECT_EQ(after[3], 40);
  // A DOUBLE variable given an integer class still takes the whole double.
  StoreNumber(addressOf("D"), IntegerClass(0), 0.1);
  EXPECT_EQ(LoadAt<double>(HostPtr(addressOf("D"))), 0.1);
  ResetVariables();
}

}  // namespace
