// Table-field operands compiled and run: reads with their index constants, the field assignment and the
// compound assignment, the text comparison of a number with a text field, and value buffers.
#include "expr/eval_fields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "tables/qualified_names.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr_test_setup.h"
#include "field_test_support.h"

using namespace table_test;
using namespace field_test;

namespace {

class EvalFieldsTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    ResetExpressionTestState();
    uint32_t dims[3] = {1, 1, 1};
    ASSERT_NE(CreateVariable(dims, "X", nullptr, kKindDim, 4, 0, kTypeFloat, -1, 0), nullptr);
    AllocateDataAreas();
    test = MakeTable("Test", {{"V", kTypeFloat, 1}, {"N", kTypeLong, 2}, {"Label", kTypeString, 8, 1, 8}});
    uint8_t values[20] = {};
    StoreAt<float>(values, 1.5f);
    StoreAt<int32_t>(values + 4, 7);
    AppendRecord(test, 100, values);
  }
  void TearDown() override {
    ResetVariables();
    TablesTest::TearDown();
  }
  // The code block of `text` (from its word 2), empty when it did not compile.
  uint32_t* Compile(const char* text, ExprMode mode) {
    uint32_t result[3] = {0, 0, 0};
    if (CompileExpression(text, result, mode, nullptr) != 0 || HandleIndex(result[0]) == 0) return nullptr;
    return HostPtr<uint32_t>(HandleEntry(result[0]));
  }
  float RunFloat(const char* text) {
    uint32_t* code = Compile(text, 0);
    if (code == nullptr) return -999.0f;
    return LoadAt<float>(HostPtr<uint8_t>(EvaluateExpression(AddrOf(code), 0, 0)));
  }
  const uint8_t* Values() { return HostPtr<uint8_t>(test->ring.frameStart) + 12; }

  TableRecord* test = nullptr;
};

TEST_F(EvalFieldsTest, ReadsCarryTheirIndexConstants) {
  uint32_t* code = Compile("Test.V + 1", 0);
  ASSERT_NE(code, nullptr);
  // The element index and records-back number, 1 and 1 when none is written, before the record.
  EXPECT_EQ(code[0], 291u);
  EXPECT_EQ(code[1], 1u);
  EXPECT_EQ(code[2], 291u);
  EXPECT_EQ(code[3], 1u);
  EXPECT_EQ(code[4] & 0xFFFF, static_cast<uint32_t>(kOpFieldRead));
  EXPECT_EQ(static_cast<int32_t>(code[5]), static_cast<int32_t>(kSelectorTableBit | 1u));
  EXPECT_EQ(RunFloat("Test.V + 1"), 2.5f);
  // A LONG field in a FLOAT context, an element index, and records-back beyond the stored records.
  EXPECT_EQ(RunFloat("Test.N(1) * 2.0"), 14.0f);
  EXPECT_EQ(RunFloat("Test.N(2,1)"), 0.0f);
  EXPECT_TRUE(std::isnan(RunFloat("Test.N(1,2)")));
  EXPECT_EQ(RunFloat("Test.Record"), 0.0f);
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(EvalFieldsTest, AssignmentsStoreIntoTheRecord) {
  uint32_t* code = Compile("Test.V = 2 * 3", kKindStatement);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code[4] & 0xFFFF, static_cast<uint32_t>(kOpFieldDestination));
  EXPECT_EQ(EvaluateExpression(AddrOf(code), 0, 0), 0u);
  EXPECT_EQ(LoadAt<float>(Values()), 6.0f);
  code = Compile("Test.V += 1.5", kKindStatement);
  ASSERT_NE(code, nullptr);
  EvaluateExpression(AddrOf(code), 0, 0);
  EXPECT_EQ(LoadAt<float>(Values()), 7.5f);
  // A FLOAT into a LONG element truncates; a number into a text field is its text.
  EvaluateExpression(AddrOf(Compile("Test.N(2) = -3.7", kKindStatement)), 0, 0);
  EXPECT_EQ(LoadAt<int32_t>(Values() + 8), -3);
  EvaluateExpression(AddrOf(Compile("Test.Label = \"overlong text\"", kKindStatement)), 0, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(Values() + 12), "overlon");
  // Table information is never stored.
  EvaluateExpression(AddrOf(Compile("Test.Record = 5", kKindStatement)), 0, 0);
  EXPECT_EQ(test->ring.recordNumber, 1u);
  EXPECT_STREQ(gMessageBuffer, "");
}

TEST_F(EvalFieldsTest, NumberComparedWithATextFieldComparesTexts) {
  std::memcpy(const_cast<uint8_t*>(Values()) + 12, "2.5", 4);
  HostPtr<float>(gDataAreaBase[0])[0] = 2.5f;
  uint32_t* code = Compile("X = Test.Label", 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code[10] & 0xFFFF, 185u);
  EXPECT_EQ(RunFloat("X = Test.Label"), -1.0f);
  HostPtr<float>(gDataAreaBase[0])[0] = 2.0f;
  EXPECT_EQ(RunFloat("X = Test.Label"), 0.0f);
}

TEST_F(EvalFieldsTest, RepetitionsAndValueBuffers) {
  gRepsCompile = 1;
  gRepsCount = 3;
  Compile("Test.N", kModeLongAccepted);
  EXPECT_NE(std::string(gMessageBuffer).find("3 reps is larger than size of Test.N"), std::string::npos);
  gRepsCompile = 0;
  gRepsCount = 0;
  ResetDiagnostics();
  // A destination field gets its value buffer: the field's bytes, at least 30.
  uint32_t* code = Compile("Test.V", kKindDestination);
  ASSERT_NE(code, nullptr);
  const uint32_t* record = HostPtr<const uint32_t>(gExprFieldRecord);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, code + 4);
  EXPECT_NE(record[kFieldBuffer], 0u);
  EXPECT_EQ(record[kFieldBufferSize], 30u);
  EXPECT_STREQ(gMessageBuffer, "");
  // With a value buffer the evaluation ends with the buffer, which holds the field's bytes.
  LoggerAddr at = EvaluateExpression(AddrOf(code), 0, 0);
  EXPECT_EQ(at, record[kFieldBuffer]);
  EXPECT_EQ(LoadAt<float>(HostPtr<uint8_t>(at)), 1.5f);
}

}  // namespace
