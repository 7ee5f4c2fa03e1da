// Values read and stored through a parameter by the declared type of what holds them, never past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/compile_state.h"
#include "base/memory.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr_test_setup.h"
#include "statements/param_access.h"
#include "statements/param_constants.h"
#include "statements/run_values.h"
#include "values/data_types.h"
#include "program_run_fixture.h"
#include "values/variables.h"

namespace {

TEST(RunValues, ConstantSlotHoldsOneValueAndTakesNoStore) {
  LoggerAddr slot = AddrOf(MemAlloc(16));
  float five = 5.0f;
  std::memcpy(HostPtr(slot), &five, 4);
  float after = 9.0f;
  std::memcpy(HostPtr(slot + 4), &after, 4);
  uint8_t warned = 0;
  uint8_t saved = gRunState;
  gRunState = kRunStateRunning;
  ValueRun run = ParamValueRun(slot, 0, &warned);
  EXPECT_FALSE(run.variable);
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(ReadRunValue(run, 0), 5.0);
  EXPECT_TRUE(std::isnan(ReadRunValue(run, 1)));
  EXPECT_FALSE(StoreRunValue(run, 0, 7.0));
  EXPECT_FALSE(RunFits(run, 2));
  EXPECT_TRUE(RunFits(run, 1));
  // Not a byte from a device lands in it either, but a device may take its value's 4 bytes, no more.
  EXPECT_EQ(RunBytesHeld(run, 4), 0u);
  EXPECT_EQ(RunBytesReadable(run, 3), 3u);
  EXPECT_EQ(RunBytesReadable(run, 6), 4u);
  gRunState = saved;
  float left;
  std::memcpy(&left, HostPtr(slot), 4);
  EXPECT_EQ(left, 5.0f);
  std::memcpy(&left, HostPtr(slot + 4), 4);
  EXPECT_EQ(left, 9.0f);
  MemFree(HostPtr(slot));
}

TEST(RunValues, TypedRunsConvertByTheirType) {
  LoggerAddr block = AddrOf(MemAlloc(32));
  struct Case {
    DataType type;
    double stored;
    double readBack;
  };
  const Case cases[] = {
      {kTypeUint2, 1234.6, 1234.0}, {kTypeLong, -1600.7, -1600.0}, {kTypeDouble, 0.1, 0.1},
      {kTypeUint1, 200.9, 200.0},   {kTypeBoolean, 0.5, -1.0},     {kTypeBoolean, NAN, -1.0},
      {kTypeBoolean, 0.0, 0.0},     {kTypeFloat, 2.5, 2.5},
  };
  for (const Case& c : cases) {
    std::memset(HostPtr(block), 0xAB, 32);
    ValueRun run = TypedValueRun(block, c.type, 2, true, nullptr);
    ASSERT_TRUE(StoreRunValue(run, 1, c.stored)) << c.type;
    EXPECT_EQ(ReadRunValue(run, 1), c.readBack) << c.type;
    // Nothing but the one value changes: the byte after it keeps its fill.
    EXPECT_EQ(HostPtr<uint8_t>(block)[2 * run.size], 0xAB) << c.type;
    EXPECT_FALSE(StoreRunValue(run, 2, c.stored)) << c.type;
    EXPECT_EQ(HostPtr<uint8_t>(block)[2 * run.size], 0xAB) << c.type;
  }
  MemFree(HostPtr(block));
}

// A code block as the compiler leaves it: two result words, then the code.
LoggerAddr CodeBlock(std::initializer_list<uint32_t> words) {
  auto* block = static_cast<uint32_t*>(MemAlloc(static_cast<int32_t>((kBlockHeaderWords + words.size()) * 4)));
  std::copy(words.begin(), words.end(), block + kBlockHeaderWords);
  return AddrOf(block + kBlockHeaderWords);
}

TEST(RunValues, SteppedCodeNamesTheElementAConversionReads) {
  // A LONG array of 3 read whole and converted to one FLOAT: its load becomes the short form, which
  // names the element; the conversion and the end go. The record's area byte stays.
  const uint32_t record[5] = {0, 3, 3, 1, 1};
  LoggerAddr converted = CodeBlock({0x10000 | kOpLoad0 | kOpLong, record[0], record[1], record[2], record[3],
                                    record[4], kOpLongToFloat, kOpEnd});
  LoggerAddr stepped = SteppedCode(converted);
  ASSERT_NE(stepped, converted);
  const uint32_t* ops = HostPtr<const uint32_t>(stepped);
  EXPECT_EQ(ops[0], 0x10000u | kOpShort0 | kOpLong);
  EXPECT_EQ(MemBlockSize(ops - kBlockHeaderWords), (kBlockHeaderWords + kVarRecordWords) * 4);
  // A record whose count is not the product of its dimensions is no variable's: the code stays.
  LoggerAddr odd = CodeBlock({kOpLoad0 | kOpDouble, 0, 5, 3, 1, 1, kOpDoubleToFloat, kOpEnd});
  EXPECT_EQ(SteppedCode(odd), odd);
  // A code that computes (here a negation before the conversion) stays as it is.
  LoggerAddr computed = CodeBlock({kOpLoad0 | kOpLong, 0, 3, 3, 1, 1, kOpNegate | kOpLong, kOpLongToFloat, kOpEnd});
  EXPECT_EQ(SteppedCode(computed), computed);
}

TEST(RunValues, AConstantIsReadByTheTypeItsCodeGives) {
  // A LONG constant 5 left unconverted: its one value is 5, the next NaN.
  LoggerAddr constant = CodeBlock({kOpConstantFollows | kOpLong, 5});
  ValueRun run = ParamRunNow(constant + 4, constant, 2, nullptr);
  EXPECT_FALSE(run.variable);
  EXPECT_EQ(ReadRunValue(run, 0), 5.0);
  EXPECT_TRUE(std::isnan(ReadRunValue(run, 1)));
}

TEST(RunValues, ARecordsWarnedFlagLastsUntilTheNextCompile) {
  uint8_t* first = RecordWarnedFlag(0x20000);
  EXPECT_EQ(*first, 0);
  *first = 1;
  EXPECT_EQ(RecordWarnedFlag(0x20000), first);
  EXPECT_EQ(*RecordWarnedFlag(0x20004), 0);
  ResetCompileState();
  EXPECT_EQ(*RecordWarnedFlag(0x20000), 0);
}

// A record word that a composed statement stores into takes its one FLOAT, none past it, until the next
// compile; an unmarked word beside it stays no variable.
TEST(RunValues, AComposedDestinationTakesOneFloatUntilTheNextCompile) {
  LoggerAddr word = AddrOf(MemAlloc(16));
  uint8_t warned = 0;
  uint8_t saved = gRunState;
  gRunState = kRunStateRunning;
  MarkComposedDestination(word);
  ValueRun run = ParamValueRun(word, 0, &warned);
  EXPECT_TRUE(StoreRunValue(run, 0, 50.0));
  EXPECT_FALSE(StoreRunValue(run, 1, 60.0));
  EXPECT_EQ(ReadRunValue(run, 0), 50.0);
  EXPECT_FALSE(ParamValueRun(word + 4, 0, &warned).variable);
  float next = 1.0f;
  std::memcpy(&next, HostPtr(word + 4), 4);
  EXPECT_EQ(next, 0.0f);
  MemFree(HostPtr(word));
  // The next compile forgets the mark (it looks the address up, never reads it).
  ResetCompileState();
  EXPECT_FALSE(ParamValueRun(word, 0, &warned).variable);
  gRunState = saved;
}

// A variable's storage is rounded up to whole words, but its values end with its last element: from
// Bytes(3) of Bytes(5) As UINT1 (8 bytes of storage) 3 values are held, and the word padding is no value.
class RunValuesOfVariables : public ProgramRunTest {};

TEST_F(RunValuesOfVariables, AVariableEndsWithItsLastElement) {
  ASSERT_EQ(CompileBody("Public Bytes(5) As UINT1, After As Long", ""), "");
  ValueRun run = ParamValueRun(AddrOf(ValueOf("Bytes") + 2), kParamLong, nullptr);
  EXPECT_TRUE(run.variable);
  EXPECT_EQ(run.type, kTypeUint1);
  EXPECT_EQ(run.count, 3);
  EXPECT_TRUE(RunFits(run, 3));
  EXPECT_FALSE(RunFits(run, 4));
  EXPECT_EQ(RunBytesReadable(run, 5), 3u);
}

// A LONG or DOUBLE array named whole where FLOAT values are taken is compiled as one converted value; the
// executor finds the element itself instead, and reads the array by its own type.
TEST(RunValues, SteppedCodeFindsTheArrayBehindTheConversion) {
  ResetExpressionTestState();
  uint32_t three[3] = {3, 1, 1};
  uint32_t two[3] = {2, 1, 1};
  uint32_t one[3] = {1, 1, 1};
  ASSERT_NE(CreateVariable(three, "LA", nullptr, kKindDim | 1u << 24, 4, 0, kTypeLong, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(two, "DA", nullptr, kKindDim | 1u << 24, 8, 0, kTypeDouble, -1, 0), nullptr);
  ASSERT_NE(CreateVariable(one, "I", nullptr, kKindDim, 4, 0, kTypeLong, -1, 0), nullptr);
  AllocateDataAreas();
  auto addressOf = [](const char* name) {
    return VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr)));
  };
  LoggerAddr la = addressOf("LA");
  LoggerAddr da = addressOf("DA");
  StoreAt<int32_t>(HostPtr<int32_t>(la + 4), -1600);
  StoreAt<int32_t>(HostPtr<int32_t>(addressOf("I")), 3);
  auto codeOf = [](const char* text) {
    uint32_t words[3] = {0, 0, 0};
    EXPECT_EQ(CompileParamExpression(text, words, 0), 0) << text;
    LoggerAddr code = 0;
    EXPECT_EQ(GetParam(&code, words[0]), 0u) << text;
    return code;
  };
  // The element the changed code gives at run time; 0 where the code is kept.
  struct Case {
    const char* text;
    LoggerAddr element;
  };
  const Case cases[] = {
      {"LA()", la}, {"LA(2)", la + 4}, {"DA(2)", da + 8}, {"LA(I)", la + 8}, {"LA(1) * 2", 0}, {"LA(1) + LA(2)", 0},
  };
  for (const Case& c : cases) {
    LoggerAddr code = codeOf(c.text);
    LoggerAddr kept = code;
    code = SteppedCode(code);
    EXPECT_EQ(code != kept, c.element != 0) << c.text;
    if (c.element == 0) {
      EXPECT_EQ(code, kept) << c.text;
    } else {
      EXPECT_EQ(EvaluateExpression(code, 1, 0), c.element) << c.text;
    }
  }
  // An index past the array is no compile error: the changed code is only evaluated at run time.
  LoggerAddr past = codeOf("LA(4)");
  LoggerAddr pastKept = past;
  past = SteppedCode(past);
  EXPECT_NE(past, pastKept);
  EXPECT_EQ(gErrorCount, 0);
  // The array is then read by its type, to its end.
  ValueRun run = ParamValueRun(la, 0, nullptr);
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(ReadRunValue(run, 1), -1600.0);
  ResetVariables();
}

}  // namespace
