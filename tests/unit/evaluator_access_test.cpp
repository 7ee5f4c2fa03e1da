// Variable access: element addressing and bounds, loads, element results, stores, text variables,
// compound assignment and the repetition index.
#include <cmath>

#include "base/numeric.h"
#include "evaluator_fixture.h"

namespace evaltest {
namespace {

class AccessTest : public EvaluatorTest {
 protected:
  // A FLOAT array A(5) at word offset 10 of area 0.
  static constexpr uint32_t kA = 10;
  void SetUp() override {
    EvaluatorTest::SetUp();
    // The variable's record gives the name in bounds messages.
    gDataAreaNext[0] = kA + 4;
    uint32_t dims[3] = {5, 1, 1};
    ASSERT_NE(CreateVariable(dims, "A", nullptr, kKindDim | 1u << 24, 4, 0, kTypeFloat, -1, 0), nullptr);
    for (int i = 0; i < 5; ++i) area[kA + i] = F(static_cast<float>(i + 1) * 10.0f);
  }
  static Code LoadA(int32_t index) {
    Code c;
    c.Long(index).Var(kOpLoad1, 0, kA, 5, 5).Op(kOpEnd);
    return c;
  }
};

TEST_F(AccessTest, ElementOutOfBoundsWhileCompilingIsAnError) {
  EXPECT_EQ(FloatAt(Run(LoadA(5))), 50.0f);
  EXPECT_EQ(gErrorCount, 0u);
  for (int32_t index : {0, 6, -2147483647 - 1}) {
    ResetDiagnostics();
    EXPECT_EQ(Run(LoadA(index)), 0u) << index;
    EXPECT_EQ(gErrorCount, 1u);
    EXPECT_NE(Messages().find("Variable A out of bounds."), std::string::npos) << Messages();
  }
}

TEST_F(AccessTest, ClampModeMovesTheIndexIntoRange) {
  gRunState = kRunStateClamp;
  EXPECT_EQ(FloatAt(Run(LoadA(0))), 10.0f);
  EXPECT_EQ(FloatAt(Run(LoadA(9))), 50.0f);
  EXPECT_EQ(gErrorCount + gWarningCount, 0u);
  // B(3,4) at word offset 40: B(2,3) is element 6; clamped B(2,9) is element 7.
  auto element = [](int32_t i, int32_t j) {
    Code c;
    c.Long(i).Long(j).Var(kOpShort2, 0, 40, 12, 3, 4);
    return (EvaluateExpression(c.Block(), 0, 0) - gDataAreaBase[0]) / 4 - 40;
  };
  EXPECT_EQ(element(2, 3), 6u);
  EXPECT_EQ(element(2, 9), 7u);
  EXPECT_EQ(element(-5, 1), 0u);
}

TEST_F(AccessTest, RunTimeBoundsFailuresAreCountedAndWarnedOnce) {
  gRunState = kRunStateRunning;
  EXPECT_EQ(Run(LoadA(7)), 0u);
  EXPECT_EQ(Run(LoadA(0)), 0u);
  EXPECT_EQ(gOutOfBoundsCount, 2u);
  EXPECT_LE(gWarningCount, 1u);
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(AccessTest, ElementResultsCheckTheRepetitions) {
  Code scalar;
  scalar.Var(kOpShort0, 0, kA, 5);
  EXPECT_EQ(Run(scalar, 5), gDataAreaBase[0] + 4 * kA);
  EXPECT_EQ(Run(scalar, 6), 0u);
  EXPECT_EQ(Run(scalar, -1), 0u);
  Code second;
  second.Long(2).Var(kOpShort1 | kOpDouble, 0, kA, 4, 4);
  EXPECT_EQ(Run(second, 3), gDataAreaBase[0] + 4 * kA + 8);
  EXPECT_EQ(Run(second, 4), 0u);
  // The address form pushes the element's address for a by-reference argument.
  Code address;
  address.Long(3).Var(84, 0, kA, 5, 5).Op(kOpEnd | kOpLong);
  EXPECT_EQ(Word(Run(address)), gDataAreaBase[0] + 4 * (kA + 2));
}

TEST_F(AccessTest, LoadsAndStoresOfEveryWidth) {
  // LONG store into L(2) of L(3) at offset 60, then read back with a conversion to FLOAT.
  Code store;
  store.Long(2).Long(-9).Var(kOpStore1 | kOpLong, 0, 60, 3, 3);
  EXPECT_EQ(Run(store), gDataAreaBase[0] + 4 * 61);
  EXPECT_EQ(static_cast<int32_t>(area[61]), -9);
  Code asFloat;
  asFloat.Long(2).Var(kOpLoadLongAsFloat0 + 1, 0, 60, 3, 3).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(asFloat)), -9.0f);
  // 0x80000000 is NaN through 71-74 and -2147483648.0 through 595-598.
  area[62] = 0x80000000u;
  Code nanLoad;
  nanLoad.Long(3).Var(kOpLoadLongAsFloat0 + 1, 0, 60, 3, 3).Op(kOpEnd);
  EXPECT_EQ(Word(Run(nanLoad)), kNanBits);
  Code exact;
  exact.Long(3).Var(kOpLoadLongAsDouble0 + 1, 0, 60, 3, 3).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(exact)), -2147483648.0);
  // DOUBLE D(2) at offset 80: store D(2), add the scalar load of D(1).
  StoreAt<double>(area + 80, 1.25);
  Code dstore;
  dstore.Long(2).Double(2.5).Var(kOpStore1 | kOpDouble, 0, 80, 2, 2);
  EXPECT_EQ(Run(dstore), gDataAreaBase[0] + 4 * 82);
  Code dsum;
  dsum.Var(kOpLoad0 | kOpDouble, 0, 80, 2, 2).Long(2).Var(kOpLoad1 | kOpDouble, 0, 80, 2, 2);
  dsum.Op(kOpAdd | kOpDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(dsum)), 3.75);
  // BOOLEAN store: any non-zero LONG becomes -1.
  Code boolean;
  boolean.Long(5).Var(kOpBooleanStore0, 0, 90, 1);
  Run(boolean);
  EXPECT_EQ(area[90], 0xFFFFFFFFu);
}

TEST_F(AccessTest, ByteElements) {
  auto* bytes = reinterpret_cast<uint8_t*>(area + 100);
  bytes[0] = 7;
  bytes[2] = 200;
  Code load;
  load.Long(3).Var(kOpLoad1 | kOpLong | kOpByte, 0, 100, 4, 4).Long(1).Op(kOpAdd | kOpLong);
  load.Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(load)), 201);
  // Before an end the byte's address is the result.
  Code whole;
  whole.Long(3).Var(kOpLoad1 | kOpLong | kOpByte, 0, 100, 4, 4).Op(kOpEnd | kOpLong | kOpByte);
  EXPECT_EQ(Run(whole), gDataAreaBase[0] + 400 + 2);
  Code store;
  store.Long(2).Long(0x1234).Var(kOpStore1 | kOpLong | kOpByte, 0, 100, 4, 4);
  EXPECT_EQ(Run(store), gDataAreaBase[0] + 401);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 200);
  Code outside;
  outside.Long(5).Var(kOpShort1 | kOpLong | kOpByte, 0, 100, 4, 4);
  EXPECT_EQ(Run(outside), 0u);
}

TEST_F(AccessTest, TextStoresAreBoundedByTheText) {
  // S As String * 8 at offset 120 (two words): 20 characters keep 7 and a terminator.
  auto* text = reinterpret_cast<char*>(area + 120);
  std::memset(area + 120, 'x', 12);
  Code store;
  store.Text("abcdefghijklmnopqrst").Var(kOpTextStore0, 0, 120, 8, 8).Word(0);
  EXPECT_EQ(Run(store), gDataAreaBase[0] + 480);
  EXPECT_STREQ(text, "abcdefg");
  EXPECT_EQ(text[8], 'x');
  // The one-character marker repeats the operation.
  Code one;
  one.Text("QRS").Var(kOpTextStore0, 0, 120, 8, 8).Word(kOpTextStore0);
  Run(one);
  EXPECT_STREQ(text, "Q");
  // Reading writes a terminator into the last byte even when the text filled it.
  std::memset(text, 'y', 8);
  Code load;
  load.Var(kOpLoad0 | kOpText, 0, 120, 8, 8).Op(kOpEnd);
  EXPECT_EQ(Run(load), gDataAreaBase[0] + 480);
  EXPECT_EQ(std::string(text), "yyyyyyy");
}

TEST_F(AccessTest, TextArrayElements) {
  // T(3) As String * 8 at offset 130: six words.
  Code store;
  store.Long(2).Text("hello world").Var(kOpTextStore0 + 1, 0, 130, 24, 3, 8).Word(0);
  EXPECT_EQ(Run(store), gDataAreaBase[0] + 4 * 130 + 8);
  Code load;
  load.Long(2).Var(kOpLoad1 | kOpText, 0, 130, 24, 3, 8).Op(kOpEnd);
  LoggerAddr result = Run(load);
  EXPECT_EQ(result, gDataAreaBase[0] + 4 * 130 + 8);
  EXPECT_EQ(TextAtResult(result), "hello w");
  Code outside;
  outside.Long(4).Var(kOpLoad1 | kOpText, 0, 130, 24, 3, 8).Op(kOpEnd);
  EXPECT_EQ(Run(outside), 0u);
  EXPECT_EQ(gErrorCount, 1u);
  // Under clamp a text outside the variable is an empty text and is never written.
  gRunState = kRunStateClamp;
  EXPECT_EQ(TextAtResult(Run(outside)), "");
  Code storeOutside;
  storeOutside.Long(9).Text("zz").Var(kOpTextStore0 + 1, 0, 130, 24, 3, 8).Word(0);
  EXPECT_EQ(Run(storeOutside), 0u);
}

TEST_F(AccessTest, CompoundAssignmentConvertsToTheDestination) {
  // x += 1.7 with x a LONG holding 3 gives 4.
  area[140] = 3;
  Code c;
  c.Var(kOpLoad0 | kOpLong, 0, 140, 1).Op(kOpCompoundSave).Op(kOpLongToFloat).Float(1.7f).Op(kOpAdd);
  c.Op(kOpCompoundStore);
  EXPECT_EQ(Run(c), gDataAreaBase[0] + 560);
  EXPECT_EQ(area[140], 4u);
  // A(3) *= 2 on the FLOAT array.
  Code m;
  m.Long(3).Var(kOpLoad1, 0, kA, 5, 5).Op(kOpCompoundSave).Float(2.0f).Op(kOpMultiply).Op(kOpCompoundStore);
  EXPECT_EQ(Run(m), gDataAreaBase[0] + 4 * (kA + 2));
  EXPECT_EQ(AsF(area[kA + 2]), 60.0f);
  // A FLOAT variable read as DOUBLE stays a FLOAT destination: 4 bytes, rounded.
  area[141] = F(0.5f);
  area[142] = 0xDEADBEEF;
  Code d;
  d.Var(kOpLoadFloatAsDouble0, 0, 141, 1).Op(kOpCompoundSave).Double(0.25);
  d.Op(kOpAdd | kOpDouble).Op(kOpCompoundStore | kOpDouble);
  Run(d);
  EXPECT_EQ(AsF(area[141]), 0.75f);
  EXPECT_EQ(area[142], 0xDEADBEEFu);
  // Text: s &= "def".
  auto* s = reinterpret_cast<char*>(area + 150);
  std::strcpy(s, "abc");
  Code t;
  t.Var(kOpLoad0 | kOpText, 0, 150, 8, 8).Op(kOpCompoundSave | kOpText).Text("defgh");
  t.Temp(kOpTextConcat, 9).Op(kOpCompoundStore);
  EXPECT_EQ(Run(t), gDataAreaBase[0] + 600);
  EXPECT_STREQ(s, "abcdefg");
  // U(2,2) As String * 8 (U(2,2) at word offset 160, its last text at byte 24) holding "ab", and a word
  // after it: U(2,2,2) &= "XYZWVU" joins "b" and "XYZWVU" and keeps to the 7 bytes from the second
  // character to the end of the text (6 characters and the terminator).
  auto* u = reinterpret_cast<char*>(area + 160);
  std::memset(u, 0, 32);
  std::strcpy(u + 24, "ab");
  area[168] = 0x7A7A7A7A;
  Code inside;
  inside.Long(2).Long(2).Long(2).Var(kOpLoad3 | kOpText, 0, 160, 32, 2, 2, 8).Op(kOpCompoundSave | kOpText);
  inside.Text("XYZWVU").Temp(kOpTextConcat, 9).Op(kOpCompoundStore);
  EXPECT_EQ(Run(inside), gDataAreaBase[0] + 640 + 25);
  EXPECT_STREQ(u + 24, "abXYZWV");
  EXPECT_EQ(area[168], 0x7A7A7A7Au);
}

TEST_F(AccessTest, RepetitionIndex) {
  gRepetitionNumber[0] = 3;
  // A() in a repeated expression: the third element.
  Code c;
  c.Op(kOpRepetitionIndex).Var(kOpLoad1, 0, kA, 5, 5).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(c)), 30.0f);
  // A(2) moved on by the repetition: element 2 + 3 - 1.
  Code k;
  k.Long(2).Op(kOpRepetitionAdjust).Word(0).Var(kOpLoad1, 0, kA, 5, 5).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(k)), 40.0f);
  // A marked index further down: B(-1, 1) with r = 3 gives row 3 - 1 - (-1) = 3.
  Code marked;
  marked.Long(-1).Long(1).Op(kOpRepetitionAdjust).Word(L(-1)).Var(kOpShort2, 0, 40, 12, 3, 4);
  EXPECT_EQ(Run(marked), gDataAreaBase[0] + 4 * (40 + 8));
}

TEST_F(AccessTest, NoVariableAccessBeforeTheAreasExist) {
  gDataAreaEnd[0] = 0x7FFFFFFF;
  EXPECT_EQ(Run(LoadA(1)), 0u);
  EXPECT_EQ(gErrorCount, 0u);
  Code otherArea;
  otherArea.Var(kOpShort0, 5, 0, 1);
  EXPECT_EQ(Run(otherArea), 0u);
}

}  // namespace
}  // namespace evaltest
