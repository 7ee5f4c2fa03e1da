// Move, MoveBytes and Erase: the executor chosen for each pair of value types, the fill, overlap and
// per-element forms, byte swaps, bounds and clearing.
#include "program/move.h"

#include <cmath>

#include "base/numeric.h"
#include "program_run_fixture.h"

namespace {

class MoveTest : public ProgramRunTest {};

// Source B has only three elements for ten destination slots. The executor copies 1.5, 2.5 and
// 3.5, then writes the last source value, 3.5, into A(4) through A(10). Both arrays are FLOAT, so
// the move compiles to the same-type executor. RunAll reports the one record it ran.
TEST_F(MoveTest, ShortSourceFillsTheRestWithItsLastElement) {
  ASSERT_EQ(CompileBody("Dim A(10), B(3)", "Move (A(1), 10, B(1), 3)"), "");
  Set<float>("B", {1.5f, 2.5f, 3.5f});
  ASSERT_EQ(RunAll(kExecutorMoveSameType), 1u);
  float expected[10] = {1.5f, 2.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Get<float>("A", i), expected[i]) << i;
}

// The first move shifts A(1..4) up one place. A forward copy would read back values it had just
// written and give 1,1,1,1,1, so the expected {1,1,2,3,4} shows this direction copies from the
// high end. The second move shifts B(2..5) down one place, giving {2,3,4,5,5}.
TEST_F(MoveTest, OverlappingMovesNeverReadAnOverwrittenElement) {
  ASSERT_EQ(CompileBody("Dim A(5), B(5)", "Move (A(2), 4, A(1), 4)\r\nMove (B(1), 4, B(2), 4)"), "");
  Set<float>("A", {1, 2, 3, 4, 5});
  Set<float>("B", {1, 2, 3, 4, 5});
  ASSERT_EQ(RunAll(kExecutorMoveSameType), 2u);
  float up[5] = {1, 1, 2, 3, 4};
  float down[5] = {2, 3, 4, 5, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Get<float>("A", i), up[i]) << i;
    EXPECT_EQ(Get<float>("B", i), down[i]) << i;
  }
}

// A BOOLEAN destination with a constant count compiles like a LONG one, so G joins L under the
// float-to-long executor. With the variable count N, H gets the BOOLEAN conversion. The last
// statement, also with variable counts, gets the BOOLEAN-to-text executor.
TEST_F(MoveTest, ExecutorFollowsTheTypesAndTheBooleanMarkOnlyWithAVariableCount) {
  const char* declarations =
      "Dim F(2), L(2) As Long, G(2) As Boolean, H(2) As Boolean, S(2) As String * 12, T(2) As String * 3\r\n"
      "Dim D(2) As Float, N As Long, U As String * 12";
  std::string body =
      "Move (G(1), 2, F(1), 2)\r\n"   // constant count: BOOLEAN shows as LONG, FLOAT truncated
      "Move (H(1), N, F(1), 2)\r\n"   // variable count: the BOOLEAN conversion
      "Move (L(1), 2, F(1), 2)\r\n"
      "Move (D(1), 2, L(1), 2)\r\n"
      "Move (S(1), 2, L(1), 2)\r\n"
      "Move (T(1), 2, F(1), 2)\r\n"
      "Move (F(1), 2, U, 1)\r\n"
      "Move (S(1), N, H(1), N)";
  ASSERT_EQ(CompileBody(declarations, body), "");
  // Each case gives an executor and the number of compiled records expected to carry it.
  struct Case {
    uint32_t executor;
    size_t count;
  } cases[] = {{kExecutorMoveFloatToLong, 2}, {kExecutorMoveToBoolean, 1}, {kExecutorMoveLongToFloat, 1},
               {kExecutorMoveLongToString, 1}, {kExecutorMoveFloatToString, 1},
               {kExecutorMoveStringToFloat, 1}, {kExecutorMoveBooleanToString, 1}};
  for (const Case& c : cases) EXPECT_EQ(Records(c.executor).size(), c.count) << c.executor;

  // N = 2 makes the variable-count moves cover both elements.
  Set<int32_t>("N", {2});
  Set<float>("F", {2.5f, -0.0f});
  gRunState = kRunStateRunning;
  std::vector<LoggerAddr> toLong = Records(kExecutorMoveFloatToLong);
  // The records come back in compile order, so toLong[0] is the G move, and 2.5 truncates to 2.
  RunExecutor(toLong[0]);
  EXPECT_EQ(Get<int32_t>("G", 0), 2);
  RunAll(kExecutorMoveToBoolean);
  EXPECT_EQ(Get<int32_t>("H", 0), -1);
  EXPECT_EQ(Get<int32_t>("H", 1), -1);  // -0.0 has a non-zero word
  Set<float>("F", {-7.9f, 123456.7f});
  // toLong[1] is the L move. Truncation goes toward zero: -7.9 gives -7, and 123456.7 gives
  // 123456.
  RunExecutor(toLong[1]);
  EXPECT_EQ(Get<int32_t>("L", 0), -7);
  EXPECT_EQ(Get<int32_t>("L", 1), 123456);
  RunAll(kExecutorMoveLongToFloat);
  EXPECT_EQ(Get<float>("D", 1), 123456.0f);
  RunAll(kExecutorMoveLongToString);
  EXPECT_EQ(Text("S", 0, 16), "-7");
  EXPECT_EQ(Text("S", 1, 16), "123456");
  // A text never passes its element: "%.7G" cut to the element size - 1.
  RunAll(kExecutorMoveFloatToString);
  // F now holds -7.9 and 123456.7. Printed, these are "-7.9" and "123456.7", and each is cut to
  // three characters.
  EXPECT_EQ(Text("T", 0, 4), "-7.");
  EXPECT_EQ(Text("T", 1, 4), "123");
  // The parse skips the leading spaces and stops at "xyz", so -1.25e2 reads as -125. U's single
  // element then fills both F elements, the last value repeating.
  std::strcpy(reinterpret_cast<char*>(ValueOf("U")), "  -1.25e2xyz");
  RunAll(kExecutorMoveStringToFloat);
  EXPECT_EQ(Get<float>("F", 0), -125.0f);
  EXPECT_EQ(Get<float>("F", 1), -125.0f);
  // A 0 word prints as FALSE and -1 as TRUE.
  Set<int32_t>("H", {0, -1});
  RunAll(kExecutorMoveBooleanToString);
  EXPECT_EQ(Text("S", 0, 16), "FALSE");
  EXPECT_EQ(Text("S", 1, 16), "TRUE");
}

// S's elements lie 16 bytes apart, so the writes at s, s+16 and s+32 fill S(1), S(2) and S(3). As
// a LONG, " -42abc" reads as -42, while "true" and "x9" read as 0. As a BOOLEAN, only "true" gives
// -1.
TEST_F(MoveTest, TextSourcesReadAsNumbersAndBooleans) {
  ASSERT_EQ(CompileBody("Dim S(3) As String * 12, L(3) As Long, N As Long, B(3) As Boolean",
                        "Move (L(1), 3, S(1), 3)\r\nMove (B(1), N, S(1), 3)\r\nMove (S(1), 3, S(2), 1)"),
            "");
  ASSERT_EQ(Records(kExecutorMoveStringToLong).size(), 1u);
  ASSERT_EQ(Records(kExecutorMoveStringToBoolean).size(), 1u);
  ASSERT_EQ(Records(kExecutorMoveStringToString).size(), 1u);
  Set<int32_t>("N", {3});
  uint8_t* s = ValueOf("S");
  std::strcpy(reinterpret_cast<char*>(s), " -42abc");
  std::strcpy(reinterpret_cast<char*>(s + 16), "true");
  std::strcpy(reinterpret_cast<char*>(s + 32), "x9");
  RunAll(kExecutorMoveStringToLong);
  EXPECT_EQ(Get<int32_t>("L", 0), -42);
  EXPECT_EQ(Get<int32_t>("L", 1), 0);
  EXPECT_EQ(Get<int32_t>("L", 2), 0);
  RunAll(kExecutorMoveStringToBoolean);
  EXPECT_EQ(Get<int32_t>("B", 0), 0);
  EXPECT_EQ(Get<int32_t>("B", 1), -1);
  EXPECT_EQ(Get<int32_t>("B", 2), 0);
  // One source element copied forward into all three (the first is overwritten last by nothing).
  RunAll(kExecutorMoveStringToString);
  // S(2) holds "true", and it is copied over S(1), itself and S(3).
  EXPECT_EQ(Text("S", 0, 16), "true");
  EXPECT_EQ(Text("S", 2, 16), "true");
}

// Starting at S(2), five elements pass S's end. Only S(2) and S(3) get L(1) and L(2). The executor
// runs twice, yet the buffer ends up holding a single warning.
TEST_F(MoveTest, TextDestinationPastItsVariableIsCutWithOneWarning) {
  ASSERT_EQ(CompileBody("Dim S(3) As String * 12, L(5) As Long, N As Long",
                        "Move (S(2), N, L(1), 5)"),
            "");
  Set<int32_t>("L", {1, 2, 3, 4, 5});
  Set<int32_t>("N", {5});
  RunAll(kExecutorMoveLongToString);
  RunAll(kExecutorMoveLongToString);
  EXPECT_EQ(Text("S", 1, 16), "1");
  EXPECT_EQ(Text("S", 2, 16), "2");
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable S out of bounds.\r\n");
}

TEST_F(MoveTest, MixedTypesConvertByClassAndDestinationType) {
  ASSERT_EQ(CompileBody("Dim D(3) As Double, L(3) As Long, F(3), S(3) As String * 24",
                        "Move (L(1), 3, D(1), 3)\r\nMove (D(1), 3, F(1), 3)\r\nMove (S(1), 3, D(1), 3)"),
            "");
  // The records follow compile order: L from D, then D from F, then S from D.
  std::vector<LoggerAddr> records = Records(kExecutorMoveMixed);
  ASSERT_EQ(records.size(), 3u);
  Set<double>("D", {-2.75, 1e10, 3.0});
  gRunState = kRunStateRunning;
  RunExecutor(records[0]);
  EXPECT_EQ(Get<int32_t>("L", 0), -2);
  EXPECT_EQ(Get<int32_t>("L", 2), 3);
  RunExecutor(records[2]);
  // -2.75 prints in full, and 1e10 prints as all its digits with no exponent.
  EXPECT_EQ(Text("S", 0, 28), "-2.75");
  EXPECT_EQ(Text("S", 1, 28), "10000000000");
  Set<float>("F", {0.5f, 1.5f, 2.5f});
  RunExecutor(records[1]);
  EXPECT_EQ(Get<double>("D", 2), 2.5);
}

// The expression source is marked per element, and its count of 2 evaluates B()*2 only for B(1)
// and B(2). That gives 2 and 4. The destination's remaining three slots repeat the last value, 4.
TEST_F(MoveTest, PerElementSourceEvaluatesOncePerValueThenRepeatsTheLast) {
  ASSERT_EQ(CompileBody("Dim A(5), B(5)", "Move (A(1), 5, B() * 2, 2)"), "");
  std::vector<LoggerAddr> records = Records(kExecutorMoveSameType);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(HostPtr<MoveRecord>(records[0])->perElement, 1);
  Set<float>("B", {1, 2, 3, 4, 5});
  RunAll(kExecutorMoveSameType);
  float expected[5] = {2, 4, 4, 4, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Get<float>("A", i), expected[i]) << i;
}

// The operands are destination, destination offset, source, source offset, byte count and option.
// Option 4 reverses each 4-byte group: B(1) sits in memory as 44 33 22 11 and is copied as 11 22
// 33 44, which reads back as 0x44332211.
TEST_F(MoveTest, MoveBytesCopiesOrSwapsInsideBothVariables) {
  ASSERT_EQ(CompileBody("Dim A(2) As Long, B(2) As Long, C(2) As Long, E(2) As Long",
                        "MoveBytes (A(1), 0, B(1), 0, 8, 4)\r\nMoveBytes (C(1), 0, B(1), 0, 8, 1)\r\n"
                        "MoveBytes (E(1), 4, B(1), 0, 8)\r\nMoveBytes (C(1), 0, B(1), 2, 4, 3)"),
            "");
  Set<uint32_t>("B", {0x11223344u, 0x55667788u});
  std::vector<LoggerAddr> records = Records(kExecutorMoveBytesFirst);
  ASSERT_EQ(records.size(), 4u);
  gRunState = kRunStateRunning;
  for (LoggerAddr r : records) RunExecutor(r);
  EXPECT_EQ(Get<uint32_t>("A", 0), 0x44332211u);
  EXPECT_EQ(Get<uint32_t>("A", 1), 0x88776655u);
  // Offset 4 plus 8 bytes passes E's end: nothing is copied and one warning is given.
  EXPECT_EQ(Get<uint32_t>("E", 0), 0u);
  EXPECT_EQ(Get<uint32_t>("E", 1), 0u);
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable E out of bounds.\r\n");
  // Running the E record again still leaves a single warning in the buffer.
  RunExecutor(records[2]);
  EXPECT_EQ(std::string(gMessageBuffer), "Warning: Variable E out of bounds.\r\n");
  // Bytes 2..5 of B (22 11 88 77 in memory) swapped in 16-bit groups over the plain copy of option 1.
  EXPECT_EQ(Get<uint32_t>("C", 0), 0x88772211u);
  // Only four bytes were written from offset 0, so C(2) keeps the plain copy made by option 1.
  EXPECT_EQ(Get<uint32_t>("C", 1), 0x55667788u);
  // The records were found under the first-run executor. After running, record 0's head names the
  // plain MoveBytes executor.
  EXPECT_EQ(HostPtr<MoveBytesRecord>(records[0])->head.executor, kExecutorMoveBytes);
}

// The option is checked at compile time, and 5 is the first value refused.
TEST_F(MoveTest, MoveBytesOptionAboveFourIsRefused) {
  EXPECT_EQ(CompileBody("Dim A(2) As Long, B(2) As Long", "MoveBytes (A(1), 0, B(1), 0, 8, 5)"),
            "line 3: Invalid transfer option 5, must be 0..4.\r\n");
}

// Seven bytes hold one 4-byte group and three leftover bytes, or three 2-byte groups and one
// leftover. A leftover byte is copied unchanged. The eighth byte, 0xEE, shows nothing is written
// past the length.
TEST_F(MoveTest, SwapsLeaveAPartialGroupAsItIs) {
  uint8_t source[7] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t out[8] = {0, 0, 0, 0, 0, 0, 0, 0xEE};
  SwapBytes32(out, source, 7);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{4, 3, 2, 1, 5, 6, 7, 0xEE}));
  SwapBytes16(out, source, 7);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 7, 0xEE}));
}

// Erase (L(3)) zeroes L(3) through L(5). With I = 2, Erase (M(I)) clears only M(2), the last
// element.
TEST_F(MoveTest, EraseClearsFromTheElementToTheEnd) {
  ASSERT_EQ(CompileBody("Dim L(5) As Long, M(2) As Long, I As Long", "Erase (L(3))\r\nErase (M(I))"), "");
  Set<int32_t>("L", {1, 2, 3, 4, 5});
  Set<int32_t>("M", {7, 8});
  Set<int32_t>("I", {2});
  EXPECT_EQ(RunAll(kExecutorErase), 2u);
  int32_t expected[5] = {1, 2, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Get<int32_t>("L", i), expected[i]) << i;
  EXPECT_EQ(Get<int32_t>("M", 0), 7);
  EXPECT_EQ(Get<int32_t>("M", 1), 0);
}

}  // namespace
