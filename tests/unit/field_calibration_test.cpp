/*
 * Exercises FieldCal and FieldCalStrain through a fixture that wraps statements in a one-second
 * scan, returns the compile messages, and steps the first compiled calibration record by its
 * executor. A test writes the Mode variable to start a calibration, runs the record, and reads
 * back the new mode, the offsets or multipliers it wrote, and the record's state; the finishing
 * and refusing runs in these tests leave the record idle.
 */
#include "measure/field_calibration.h"

#include <gtest/gtest.h>

#include <string>

#include "statements/executors.h"
#include "base/numeric.h"
#include "output_test_support.h"
#include "values/variables.h"

using namespace output_test;

namespace {

class FieldCalTest : public ProgramTest {
 protected:
  std::string Compile(const std::string& declarations, const std::string& statements) {
    return CompileProgram(declarations + "\r\nBeginProg\r\nScan (1,Sec,3,0)\r\n" + statements +
                          "NextScan\r\nEndProg\r\n");
  }
  static float* Var(const char* name) {
    return HostPtr<float>(VariableValueAddress(*VariableRecordOf(FindVariable(name, nullptr, nullptr))));
  }
  // The head of the compiled calibration list, or null when none compiled.
  static FieldCalRecord* First() {
    const auto* list = HostPtr<const FieldCalList>(gFieldCalList);
    return list != nullptr ? HostPtr<FieldCalRecord>(list->first) : nullptr;
  }
  // Each run must hand back the address of the statement after the record.
  static void Run(FieldCalRecord* r) { EXPECT_EQ(RunExecutor(AddrOf(r)), r->next); }
};

TEST_F(FieldCalTest, CompileChecks) {
  const std::string declarations = "Public M(8), Mult(8), Off(8), Mode, Mode2, K(8), K3(3), G(8), SV(8)\r\nDim DM(8)";
  struct Case {
    const char* statements;
    const char* messages;
  } cases[] = {
      {"FieldCal (2,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n", ""},
      {"FieldCal (4,M(),1,0,Off(),Mode,0,1,10)\r\n", ""},
      {"FieldCalStrain (32,M(),8,Mult(),Off(),Mode,K(),1,10,G(),SV())\r\n", ""},
      {"FieldCalStrain (40,M(),8,Mult(),Off(),Mode,K(),1,10,G(),SV())\r\n", ""},
      {"FieldCal (14,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n", "line 5: Invalid function option.\r\n"},
      {"FieldCal (7,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n", "line 5: Invalid function option.\r\n"},
      {"FieldCal (52,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n", "line 5: Invalid function option.\r\n"},
      {"FieldCalStrain (4,M(),8,Mult(),Off(),Mode,K(),1,10,G(),SV())\r\n", "line 5: Invalid function option.\r\n"},
      {"FieldCal (0,M(),3,Mult(),Off(),Mode,K(),1,10)\r\n", "line 5: Illegal Reps: must be 1 or 8.\r\n"},
      {"FieldCal (0,M(4),5,Mult(),Off(),Mode,K(),1,10)\r\n", ""},
      {"FieldCal (0,DM(),1,Mult(),Off(),Mode,K(),1,10)\r\n",
       "line 5: FieldCal MeasVar must be a declared public variable that can be resolved during compilation.\r\n"},
      {"FieldCal (2,M(),8,3,Off(),Mode,K(),1,10)\r\n",
       "line 5: FieldCal Mult must be a declared variable that can be resolved during compilation.\r\n"},
      {"FieldCal (3,M(),8,Mult(),3,Mode,K(),1,10)\r\n", ""},
      {"FieldCal (1,M(),8,Mult(),Off(),Mode,K3(),1,10)\r\n", "line 5: K3 and M must be declared the same size.\r\n"},
      {"FieldCal (0,M(),8,Mult(),Off(),Mode,K(),1,10)\r\nFieldCal (2,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n",
       "line 6: Mode used as a Mode variable for FieldCal with a different function.\r\n"},
      {"FieldCal (0,M(),8,Mult(),Off(),Mode,K(),1,10)\r\nFieldCal (4,M(),8,Mult(),Off(),Mode,K(),1,10)\r\n", ""},
      {"FieldCalStrain (12,M(),8,Mult(),Off(),Mode,K(),1,10,K3(),SV())\r\n",
       "line 5: K and K3 must be declared the same size.\r\n"},
  };
  // Options 14, 7 and 52 are refused for FieldCal and 4 for FieldCalStrain; a Dim measured
  // variable or a constant Mult is refused, while a constant Off is taken; one Mode may serve
  // options 0 and 4 but not 0 and 2.
  for (const Case& c : cases) EXPECT_EQ(Compile(declarations, c.statements), c.messages) << c.statements;
}

TEST_F(FieldCalTest, AliasesOfTheMeasuredVariable) {
  ASSERT_EQ(Compile("Public M(4), Off(4), Mode\r\nAlias M(3) = Third\r\nAlias M(1) = First",
                    "FieldCal (0,M(),4,0,Off(),Mode,0,1,10)\r\n"),
            "");
  FieldCalRecord* r = First();
  ASSERT_NE(r, nullptr);
  // Aliases are listed in declaration order, each with its 1-based start element and count; a next
  // of 0 ends the list.
  const auto* a = HostPtr<const FieldCalAlias>(r->aliases);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(HostPtr<const char>(a->name), "Third");
  EXPECT_EQ(a->start, 3);
  EXPECT_EQ(a->count, 1);
  a = HostPtr<const FieldCalAlias>(a->next);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(HostPtr<const char>(a->name), "First");
  EXPECT_EQ(a->start, 1);
  EXPECT_EQ(a->next, 0u);
}

TEST_F(FieldCalTest, OffsetToKnownValues) {
  ASSERT_EQ(Compile("Public M(3), Off(3), Mode, K(3)", "FieldCal (1,M(),3,0,Off(),Mode,K(),1,2)\r\n"), "");
  FieldCalRecord* r = First();
  ASSERT_NE(r, nullptr);
  float* m = Var("M");
  float* off = Var("Off");
  float* k = Var("K");
  float* mode = Var("Mode");
  for (int j = 0; j < 3; ++j) {
    m[j] = static_cast<float>(j + 1);
    k[j] = 10;
  }
  off[1] = BitsToFloat(0xFFFFFFFFu);  // a NaN offset is repaired to 0 before averaging
  *mode = 1;
  Run(r);
  EXPECT_EQ(*mode, 2.0f);
  EXPECT_EQ(off[1], 0.0f);
  Run(r);  // the repair took the first run: averaging starts now
  m[0] = 3;
  m[1] = 4;
  m[2] = 5;
  // Run 2 sampled 1, 2, 3 and this run 3, 4, 5; with two samples per average, as the last argument
  // asks, this second sample ends the calibration.
  Run(r);
  // Averages 2, 3, 4 over the two samples; the offset makes each reading the known value 10.
  EXPECT_EQ(*mode, 6.0f);
  // Each offset is the known value minus the average: 10 - 2 = 8, 10 - 3 = 7, 10 - 4 = 6.
  EXPECT_EQ(off[0], 8.0f);
  EXPECT_EQ(off[1], 7.0f);
  EXPECT_EQ(off[2], 6.0f);
  Run(r);
  // A run after the finishing mode 6 leaves the record idle.
  EXPECT_EQ(r->state, kFieldCalIdle);
}

TEST_F(FieldCalTest, TwoPointSlopeAndOffset) {
  ASSERT_EQ(Compile("Public A, AM, AO, AMode, AK", "FieldCal (2,A,1,AM,AO,AMode,AK,1,1)\r\n"), "");
  FieldCalRecord* r = First();
  ASSERT_NE(r, nullptr);
  float* mode = Var("AMode");
  *Var("AM") = 1;
  *Var("A") = 2;
  *Var("AK") = 0;
  *mode = 1;
  // With one sample per point the first point takes one run; mode 3 then waits until 4 is written
  // to take the second point.
  Run(r);
  EXPECT_EQ(*mode, 3.0f);
  *Var("A") = 12;
  *Var("AK") = 100;
  *mode = 4;
  Run(r);
  // Readings 2 and 12 for known values 0 and 100: slope 10, offset -20.
  EXPECT_EQ(*mode, 6.0f);
  EXPECT_EQ(*Var("AM"), 10.0f);
  EXPECT_EQ(*Var("AO"), -20.0f);
}

TEST_F(FieldCalTest, RunTimeRefusals) {
  ASSERT_EQ(Compile("Public M(3), Off(3), Mode, I, N", "FieldCal (0,M(1),N,0,Off(),Mode,0,I,1)\r\n"), "");
  FieldCalRecord* r = First();
  ASSERT_NE(r, nullptr);
  float* mode = Var("Mode");
  struct Case {
    float index, reps, mode, expected;
  } cases[] = {
      {1, 2, 1, -3},  // reps neither 1 nor the element count
      {0, 1, 1, -1},  // index before the first element
      {3, 3, 1, -1},  // index + reps beyond the end
      {4, 1, 1, -1},
      {1, 3, 7, 7},   // not a mode: left alone
  };
  for (const Case& c : cases) {
    *Var("I") = c.index;
    *Var("N") = c.reps;
    *mode = c.mode;
    Run(r);
    // Refusals write a negative mode, -3 for bad reps and -1 for a range past either end; a value
    // that starts nothing stays as written.
    EXPECT_EQ(*mode, c.expected) << c.index << " " << c.reps;
    EXPECT_EQ(r->state, kFieldCalIdle);
  }
  // A start seen twice without the calibration taking it.
  *Var("I") = 1;
  *Var("N") = 3;
  *mode = 1;
  Run(r);
  EXPECT_EQ(*mode, 6.0f);  // one sample per average: done at once
  *mode = 1;
  // With lastMode already 1, the same start value looks repeated and the run reports -6 instead of
  // calibrating.
  r->lastMode = 1;
  Run(r);
  EXPECT_EQ(*mode, -6.0f);
}

}  // namespace
