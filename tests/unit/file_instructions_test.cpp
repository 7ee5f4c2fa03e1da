// The drive checks of the file instructions and the calibration file's form.
#include "program/file_instructions.h"

#include <gtest/gtest.h>

#include "base/checksums.h"
#include "general_program_fixture.h"

namespace {

// A calibration file is the value bytes copied unchanged, followed by their 16-bit signature
// stored low byte first; for ten floats that is 40 + 2 = 42 bytes, which is also the length the
// builder returns.
TEST(CalibrationFile, ValuesThenTheirSignatureLowByteFirst) {
  float values[10];
  for (int i = 0; i < 10; ++i) values[i] = static_cast<float>(i) * 1.5f;
  uint8_t file[42];
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  EXPECT_EQ(BuildCalibrationFile(bytes, 40, file), 42);
  // The signature is recomputed from the same seed over exactly the 40 value bytes, so the test
  // fails if the builder seeds it differently or covers more or fewer bytes.
  uint16_t signature = CalcSignature(kSignatureSeed, bytes, bytes + 40);
  EXPECT_EQ(file[40], signature & 0xFF);
  EXPECT_EQ(file[41], signature >> 8);
  EXPECT_EQ(std::memcmp(file, bytes, 40), 0);
}

class FileInstructionsTest : public GeneralProgramTest {};

TEST_F(FileInstructionsTest, DriveAndExtensionChecks) {
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"FileManage (\"crd:data.dat\", 8)", ""},
      {"FileManage (\"USB:data.dat\", 8)", ""},
      {"FileManage (\"C:data.dat\", 8)", "line 1: FileManage invalid drive: C:da.\r\n"},
      {"FileManage (\"C:\", 8)", "line 1: FileManage invalid drive: C:.\r\n"},
      {"RunProgram (\"CPU:prog.ORL\", 2)", ""},
      {"RunProgram (\"CPU:notes.txt\", 2)", "line 1: FileManage name CPU:notes.txt invalid extension.\r\n"},
      {"RunProgram (\"CPU:notes.txt\", 8)", ""},
      {"CalFile (R(), 10, \"USB:cal.dat\", 0)", "line 1: CalFile invalid drive: USB:.\r\n"},
      {"CalFile (R(), 10, \"USR:cal.dat\", 0)", ""},
      {"NewFile (L, S)", ""},  // an empty name variable is known only when it runs
      {"FileManage (S, 8)", ""},
  };
  for (const Case& c : cases) {
    // Records and diagnostics are cleared for each case so that each statement is judged on its
    // own and no message carries over into the next case.
    records.clear();
    ResetDiagnostics();
    Compile({c.statement});
    EXPECT_EQ(Messages(), c.message) << c.statement;
    // A failed drive or extension check stops compiling.
    EXPECT_EQ(stopped, std::string(c.message).find("FileManage") != std::string::npos ||
                           std::string(c.message).find("CalFile") != std::string::npos)
        << c.statement;
  }
}

// A file name held in a variable passes compiling; its drive is checked at the first run only, so
// two runs of a bad name still leave a single message.
TEST_F(FileInstructionsTest, AVariableNameIsCheckedOnceWhenItRuns) {
  LoggerAddr head = Compile({"FileManage (S, 8)"});
  ASSERT_EQ(Messages(), "");
  SetText("S", "Q:x");
  ASSERT_GT(Run(head), 0);
  ASSERT_GT(Run(head), 0);
  EXPECT_EQ(Messages(), "FileManage invalid drive: Q:x.\r\n");
}

}  // namespace
