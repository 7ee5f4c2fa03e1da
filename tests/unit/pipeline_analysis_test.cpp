// Pipeline-mode analysis: the fixed instruction sets, the verdict of pass 1 over small programs, the mode
// words, and the place check of pass 2.
#include "program/pipeline_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "statements/handlers/pipeline_analysis.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "statement_program_fixture.h"

namespace {

class PipeLineAnalysisTest : public StatementProgramTest {
 protected:
  // The mode that pass 1 leaves after reading `program` (0 pipeline, -1 sequential).
  int32_t ModeAfter(const std::vector<std::string>& program, bool pipeLineMode = false) {
    SetUp();
    if (pipeLineMode) Pass1ModeWord(FindInstruction("PipeLineMode"));
    Pass1(program);
    EXPECT_EQ(Messages(), "");
    return gSequentialMode;
  }
};

TEST_F(PipeLineAnalysisTest, TheSetsNameInstructionsThatCarryTheAnalysis) {
  EXPECT_EQ(PipeLineSetSize(1), 9);
  EXPECT_EQ(PipeLineSetSize(2), 61);
  EXPECT_EQ(PipeLineSetSize(3), 9);
  EXPECT_EQ(PipeLineSetSize(4), 5);
  EXPECT_EQ(PipeLineSetSize(5), 6);
  int hooked = 0;
  for (int i = 1; i < kInstructionCount; ++i) {
    bool hook = InstructionTable[i].hook == &PipeLineAnalysis;
    hooked += hook ? 1 : 0;
    // The analysis only sees the statements whose hook it is.
    for (int set = 1; set <= 5; ++set)
      if (InPipeLineSet(set, i)) {
        EXPECT_TRUE(hook) << InstructionTable[i].name << " in set " << set;
      }
  }
  EXPECT_EQ(hooked, 108);
}

TEST_F(PipeLineAnalysisTest, MeasurementsOutsideTheScanLevelMakeTheProgramSequential) {
  struct Case {
    std::vector<std::string> program;
    int32_t mode;
  };
  const std::string scan = "Scan (1,Sec,3,0)";
  for (const Case& c : std::vector<Case>{
           {{scan, "PortSet 1, 1", "NextScan"}, 0},
           {{scan, "If X Then", "PortSet 1, 1", "EndIf", "NextScan"}, -1},
           {{"PortSet 1, 1"}, -1},  // before any Scan
           // After a closed block the scan level is back.
           {{scan, "If X Then", "L = 1", "EndIf", "PortSet 1, 1", "NextScan"}, 0},
           {{scan, "Select Case L", "Case 1", "EndSelect", "PortSet 1, 1", "NextScan"}, 0},
           {{scan, "Select Case L", "Case 1", "End Select", "PortSet 1, 1", "NextScan"}, 0},
           {{scan, "Do While X", "Loop", "WHILE X", "WEND", "For I = 1 To 2", "Next I", "PortSet 1, 1"}, 0},
           {{scan, "Do", "PortSet 1, 1", "Loop"}, -1},
           // A scan closed by Next Scan or NextScan leaves the measurement outside.
           {{scan, "Next Scan", "PortSet 1, 1"}, -1},
           {{scan, "NextScan", "PortSet 1, 1"}, -1},
           // A setting that pipeline mode must know while compiling.
           {{scan, "ExciteV 1, X, 0"}, -1},
           {{scan, "ExciteV 1, 2500, 0"}, 0},
           {{scan, "PortSet 1, L"}, -1},
           // Delay forces it only for the forms 0 and 2; Sw12 only for the timed form.
           {{scan, "If X Then", "Delay 1, 10, 1", "EndIf"}, 0},
           {{scan, "If X Then", "Delay 0, 10, 1", "EndIf"}, -1},
           {{scan, "If X Then", "Delay 2, 10, 1", "EndIf"}, -1},
           {{scan, "If X Then", "Sw12 1, 1, 0", "EndIf"}, 0},
           {{scan, "If X Then", "Sw12 1, 1, 1", "EndIf"}, -1},
           // A switch state left empty or negative is known only at run time.
           {{scan, "Sw12 1, 1"}, -1},
           {{scan, "Sw12 1, 1, -1"}, -1},
           {{scan, "Sw12 1, 1, 0"}, 0},
           // Some instructions never run in pipeline mode.
           {{scan, "WriteIO &H1, 1"}, -1},
       }) {
    std::string trace;
    for (const std::string& s : c.program) trace += s + "; ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(ModeAfter(c.program), c.mode);
  }
}

TEST_F(PipeLineAnalysisTest, PipeLineModeKeepsThePipelineAndStillCountsScans) {
  EXPECT_EQ(ModeAfter({"Scan (1,Sec,3,0)", "If X Then", "PortSet 1, 1", "EndIf"}, true), 0);
  EXPECT_EQ(gOpenScanCount, 1);
  EXPECT_EQ(ModeAfter({"PortSet 1, 1", "WriteIO &H1, 1", "Sw12 1, 1"}, true), 0);

  // SequentialMode decides at once; the analysis has nothing left to decide.
  SetUp();
  Pass1ModeWord(FindInstruction("SequentialMode"));
  EXPECT_EQ(gSequentialMode, -1);
  EXPECT_EQ(gPipeLineAnalysisOff, 0);
  Pass1({"Scan (1,Sec,3,0)", "If X Then"});
  EXPECT_EQ(gScanDepth, 0);
  EXPECT_EQ(gOpenScanCount, 1);
}

TEST_F(PipeLineAnalysisTest, ThePlaceCheckOfPassTwo) {
  struct Case {
    int32_t mode, openScans;
    int32_t depth;
    int result;
    const char* message;
  };
  for (const Case& c : {
           Case{0, 1, 0, 0, ""},
           Case{0, 0, 0, 1, "line 3: VoltSe not allowed outside of Scan..NextScan in PipeLine Mode.\r\n"},
           Case{0, 1, 2, 1,
                "line 3: VoltSe not allowed inside of a conditional statement in PipeLine Mode.\r\n"},
           Case{0, 1, -1, 1,
                "line 3: VoltSe not allowed inside of a conditional statement in PipeLine Mode.\r\n"},
           Case{-1, 0, 2, 0, ""},
       }) {
    ResetDiagnostics();
    gMessageBuffer[0] = 0;
    gCurrentLine = 3;
    gSequentialMode = c.mode;
    gOpenScanCount = c.openScans;
    gScanDepth = c.depth;
    EXPECT_EQ(CheckPipeLineContext("VoltSe"), c.result);
    EXPECT_EQ(Messages(), c.message);
  }
}

}  // namespace
