// Multipliers, offsets and references written as whole arrays, X(): measurements and conversions take one
// element per repetition, from programs compiled whole and run through the logger's loop.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/analog_measurement.h"
#include "program/scan_timing.h"
#include "program_run_fixture.h"

namespace {

constexpr double kRangeOffset = 8388608.0;  // the calibration offset of the range, in counts
constexpr float kRangeGain = 0.25f;         // mV per count

class RepetitionFormTest : public ProgramRunTest {
 protected:
  // The program's only local analog measurement, its range given the offset and gain above.
  static LocalAnalogRecord& Measurement() {
    std::vector<LoggerAddr> records = Records(kExecutorLocalAnalog);
    EXPECT_EQ(records.size(), 1u);
    auto& r = *HostPtr<LocalAnalogRecord>(records.at(0));
    CalibrationRanges()[r.range].offset = kRangeOffset;
    CalibrationRanges()[r.range].gain = kRangeGain;
    return r;
  }
  // Writes the raw readings the scan's task code would leave for the record: each an average in counts,
  // summed over the integration (one word, or the low 30 bits and the rest for long integrations).
  static void PutReadings(const LocalAnalogRecord& r, const std::vector<double>& averages) {
    LoggerAddr buffer = LoadAt<LoggerAddr>(HostPtr(r.resultPointer));
    ASSERT_NE(buffer, 0u);
    uint32_t* raw = HostPtr<uint32_t>(buffer + r.resultOffset * 4u);
    for (double average : averages) {
      auto sum = static_cast<uint64_t>(average * r.integration);
      *raw++ = static_cast<uint32_t>(sum & 0x3FFFFFFFu);
      if (WordsPerReading(r.integration) == 2) *raw++ = static_cast<uint32_t>(sum >> 30);
    }
  }
  static void ExpectFloats(const char* name, const std::vector<float>& values, float tolerance = 0) {
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_NEAR(Get<float>(name, static_cast<int>(i)), values[i], tolerance) << name << "(" << i + 1 << ")";
  }
  // A program whose main scan runs once.
  static std::string OneScan(const std::string& declarations, const std::string& before, const std::string& body) {
    return declarations + "\r\nBeginProg\r\n" + before + "\r\n  Scan (1,Sec,0,1)\r\n" + body +
           "\r\n  NextScan\r\nEndProg\r\n";
  }
};

// M() gives each repetition its own multiplier; an element named with a constant index, M(2), serves every
// repetition, and so does a plain variable written K().
TEST_F(RepetitionFormTest, VoltSeTakesEachRepetitionsMultiplier) {
  struct Case {
    const char* scaling;
    uint8_t multiplierPerRep;
    std::vector<float> values;  // of 250, 500 and 1000 mV
  } cases[] = {
      {"M(),1.5", 1, {250 * 2 + 1.5f, 500 * -1 + 1.5f, 1000 * 0.5f + 1.5f}},
      {"M(2),K()", 0, {-250 + 3.0f, -500 + 3.0f, -1000 + 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaling);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    ASSERT_EQ(Compile(OneScan("Public V(3), M(3), K", "  M(1) = 2 : M(2) = -1 : M(3) = 0.5 : K = 3",
                              "    VoltSe (V(),3,mV5000,1,False,0,0," + std::string(c.scaling) + ")")),
              "");
    LocalAnalogRecord& r = Measurement();
    EXPECT_EQ(r.multiplierPerRep, c.multiplierPerRep);
    EXPECT_EQ(r.offsetPerRep, 0);
    // 1000, 2000 and 4000 counts over the range offset.
    PutReadings(r, {kRangeOffset + 1000, kRangeOffset + 2000, kRangeOffset + 4000});
    RunCompiledProgram(gBeginProgRecord);
    ExpectFloats("V", c.values);
  }
}

// The form field programs write: the multipliers and offsets filled in a loop, a reversed differential
// measurement (each value the difference of two readings, halved).
TEST_F(RepetitionFormTest, VoltDiffStepsMultipliersAndOffsetsTogether) {
  ASSERT_EQ(Compile(OneScan("Public DiffVolt(8), Mult(8), Offs(8), i As Long",
                            "  For i = 1 To 8\r\n    Mult(i) = i\r\n    Offs(i) = -i\r\n  Next i",
                            "    VoltDiff (DiffVolt(),8,mV5000,1,True,0,_60Hz,Mult(),Offs())")),
            "");
  LocalAnalogRecord& r = Measurement();
  std::vector<double> readings;
  std::vector<float> expected;
  for (int i = 1; i <= 8; ++i) {
    // 2000 i counts between the two readings, halved, at 0.25 mV a count: 250 i mV.
    readings.push_back(kRangeOffset + 1000.0 * i);
    readings.push_back(kRangeOffset - 1000.0 * i);
    expected.push_back(250.0f * i * i - i);
  }
  PutReadings(r, readings);
  RunCompiledProgram(gBeginProgRecord);
  ExpectFloats("DiffVolt", expected);
}

// A thermocouple whose reference junction differs per repetition: with no voltage across the junctions
// each temperature is its own reference.
TEST_F(RepetitionFormTest, ThermocoupleReferencePerRepetition) {
  ASSERT_EQ(Compile(OneScan("Public T(3), PanelRef(3)", "  PanelRef(1) = 0 : PanelRef(2) = 25 : PanelRef(3) = 50",
                            "    TCSe (T(),3,mV200,1,TypeK,PanelRef(),False,0,_60Hz,1,0)")),
            "");
  LocalAnalogRecord& r = Measurement();
  PutReadings(r, {kRangeOffset, kRangeOffset, kRangeOffset});
  RunCompiledProgram(gBeginProgRecord);
  ExpectFloats("T", {0, 25, 50}, 0.02f);
}

// TCCalc on values measured earlier: source, reference, multiplier and offset each per repetition. A type K
// junction gives 1.000 mV at 25 degrees C over a 0 degree reference.
TEST_F(RepetitionFormTest, TcCalcTakesEveryParameterPerRepetition) {
  ASSERT_EQ(Compile(OneScan("Public Tc(3), Mv(3), RefT(3), Mult(3), Offs(3)",
                            "  Mv(3) = 1.0\r\n  RefT(2) = 25\r\n  Mult(1) = 1 : Mult(2) = 2 : Mult(3) = 1\r\n"
                            "  Offs(3) = 10",
                            "    TCCalc (Tc(),3,Mv(),TypeK,RefT(),Mult(),Offs())")),
            "");
  RunCompiledProgram(gBeginProgRecord);
  ExpectFloats("Tc", {0, 50, 35}, 0.05f);
}

TEST_F(RepetitionFormTest, RepetitionFormRules) {
  struct Case {
    const char* statement;
    const char* messages;
  } cases[] = {
      {"VoltSe (V(),3,mV5000,1,False,0,0,M()*2,0)", "line 4: Reps syntax () illegal within an expression.\r\n"},
      {"VoltSe (V(),3,mV5000,1,False,0,0,1,M()+M(1))", "line 4: Reps syntax () illegal within an expression.\r\n"},
      {"TCSe (V(),3,mV200,1,TypeK,1+M(),False,0,_60Hz,1,0)",
       "line 4: Reps syntax () illegal within an expression.\r\n"},
      {"PRTCalc (V(),3,M(),1,1,M()/2)", "line 4: Reps syntax () illegal within an expression.\r\n"},
      // Each repetition reads its own element: the array must hold as many as the statement's repetitions.
      {"VoltSe (V(),3,mV5000,1,False,0,0,S(),0)", "line 4: Variable S out of bounds.\r\n"},
      {"TCCalc (V(),3,V(),TypeK,S(),1,0)", "line 4: Variable S out of bounds.\r\n"},
      {"VoltSe (V(),2,mV5000,1,False,0,0,S(),0)", ""},
      // Parameters that are not stepped per repetition read X() as the variable whole, in any expression.
      {"PRT (V(),3,M()*2,1,0)", ""},
      {"StrainCalc (V(),3,M(),M(),1,M(),M()*2)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ResetVariables();
    ResetCompileState();
    InitConstTable();
    std::string messages =
        Compile("Public V(3), M(3), S(2)\r\nBeginProg\r\n  Scan (1,Sec,0,0)\r\n    " + std::string(c.statement) +
                "\r\n  NextScan\r\nEndProg\r\n");
    EXPECT_EQ(messages, c.messages);
  }
}

}  // namespace
