// CalFile in programs as field programs write them, storing and loading calibration values on a drive
// kept in memory (support/memory_drive.h), compiled and run through the logger's run loop.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "program/file_instructions.h"
#include "program_run_fixture.h"
#include "support/memory_drive.h"

namespace {

class CalFileProgramsTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    ClearMemoryDrive();
    SetLoggerFileOpsForTests(MemoryDriveOps());
  }
  void TearDown() override {
    SetLoggerFileOpsForTests(nullptr);
    ClearMemoryDrive();
    ProgramRunTest::TearDown();
  }
};

// Calibration values stored and loaded again. The load takes at most 998 bytes: 249 whole values and the
// low half of the 250th, whose value 250 (0x437A0000) has a low half of zero, so that the 250th keeps the
// high half of -1 (0xBF800000) and stays -1, like every value after it.
TEST_F(CalFileProgramsTest, StoredValuesLoadBack) {
  for (int n : {10, 249, 250, 300}) {
    std::string count = std::to_string(n);
    ASSERT_EQ(CompileBody("Const NCal = " + count + "\r\nPublic Cal(NCal), k As Long",
                          "For k = 1 To NCal\r\n"
                          "  Cal(k) = k\r\n"
                          "Next k\r\n"
                          "CalFile (Cal(), NCal, \"CPU:cal.dat\", 0)\r\n"
                          "For k = 1 To NCal\r\n"
                          "  Cal(k) = -1\r\n"
                          "Next k\r\n"
                          "CalFile (Cal(), NCal, \"CPU:cal.dat\", 1)"),
              "")
        << n;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(gMessageBuffer, std::string()) << n;
    EXPECT_EQ(MemoryDriveFiles()["CPU:cal.dat"].size(), static_cast<size_t>(4 * n + 2)) << n;
    std::vector<float> expected, loaded;
    for (int k = 1; k <= n; ++k) {
      expected.push_back(k < 250 ? static_cast<float>(k) : -1.0f);
      loaded.push_back(Get<float>("Cal", k - 1));
    }
    EXPECT_EQ(loaded, expected) << n;
    TearDown();
    SetUp();
  }
}

// A file that is not what a store of this many values writes loads nothing and is reported once.
TEST_F(CalFileProgramsTest, FilesOfAnotherFormLoadNothing) {
  float values[10];
  for (int i = 0; i < 10; ++i) values[i] = 0.5f * static_cast<float>(i + 1);
  std::vector<uint8_t> stored(42);
  BuildCalibrationFile(reinterpret_cast<const uint8_t*>(values), 40, stored.data());
  struct Case {
    const char* what;
    int count;
    std::vector<uint8_t> file;
  } cases[] = {
      {"a byte after the signature", 10, stored},
      {"one value fewer", 9, stored},
      {"one value more", 11, stored},
  };
  cases[0].file.push_back(0);
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    MemoryDriveFiles()["CPU:cal.dat"] = c.file;
    std::string count = std::to_string(c.count);
    ASSERT_EQ(CompileBody("Public Cal(" + count + "), k As Long, Pass As Long",
                          "For Pass = 1 To 2\r\n"
                          "  For k = 1 To " + count + "\r\n"
                          "    Cal(k) = -1\r\n"
                          "  Next k\r\n"
                          "  CalFile (Cal(), " + count + ", \"CPU:cal.dat\", 1)\r\n"
                          "Next Pass"),
              "")
        << c.what;
    RunCompiledProgram(gBeginProgRecord);
    EXPECT_EQ(gMessageBuffer, std::string("Warning: CalFile: signature mismatch CPU:cal.dat.\r\n")) << c.what;
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(Get<float>("Cal", k), -1.0f) << c.what << ": " << k;
  }
  // The file as stored loads.
  TearDown();
  SetUp();
  MemoryDriveFiles()["CPU:cal.dat"] = stored;
  ASSERT_EQ(CompileBody("Public Cal(10)", "CalFile (Cal(), 10, \"CPU:cal.dat\", 1)"), "");
  RunCompiledProgram(gBeginProgRecord);
  EXPECT_EQ(gMessageBuffer, std::string());
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Get<float>("Cal", k), values[k]) << k;
}

// The drive in memory with one fault chosen at a time: a file cannot be opened for writing, a write
// stores one byte fewer than asked, or a read after a seek gives one byte fewer.
struct DriveFault {
  static inline bool refuseWrite = false, shortWrite = false, shortReadAfterSeek = false, seeked = false;
  static int32_t Open(const char* name, const char* mode) {
    if (refuseWrite && mode[0] == 'w') return 0;
    seeked = false;
    return MemoryDriveOps()->open(name, mode);
  }
  static int32_t Read(int32_t handle, void* buffer, int32_t size) {
    return MemoryDriveOps()->read(handle, buffer, shortReadAfterSeek && seeked ? size - 1 : size);
  }
  static int32_t Write(int32_t handle, const void* data, int32_t size) {
    return MemoryDriveOps()->write(handle, data, shortWrite ? size - 1 : size);
  }
  static int32_t Seek(int32_t handle, int32_t offset) {
    seeked = true;
    return MemoryDriveOps()->seek(handle, offset);
  }
  static int32_t Close(int32_t handle) { return MemoryDriveOps()->close(handle); }
};
constexpr LoggerFileOps kFaultyDrive{DriveFault::Open, DriveFault::Read, DriveFault::Write, DriveFault::Seek,
                                     DriveFault::Close};

// A drive that fails a store or a load is reported once for the instruction, however often it runs.
TEST_F(CalFileProgramsTest, DriveFaultsAreReportedOnce) {
  float values[10];
  for (int i = 0; i < 10; ++i) values[i] = static_cast<float>(i + 1);
  std::vector<uint8_t> stored(42);
  BuildCalibrationFile(reinterpret_cast<const uint8_t*>(values), 40, stored.data());
  struct Case {
    bool* fault;
    int option;  // 0 stores, 1 loads
    const char* message;
  } cases[] = {
      {&DriveFault::refuseWrite, 0, "Warning: Unable to open file CPU:cal.dat.\r\n"},
      {&DriveFault::shortWrite, 0, "Warning: CalFile: unable to write file CPU:cal.dat.\r\n"},
      {&DriveFault::shortReadAfterSeek, 1, "Warning: CalFile: unable to read file CPU:cal.dat.\r\n"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    SetLoggerFileOpsForTests(&kFaultyDrive);
    MemoryDriveFiles()["CPU:cal.dat"] = stored;
    *c.fault = true;
    ASSERT_EQ(CompileBody("Public Cal(10), Pass As Long",
                          "For Pass = 1 To 2\r\n"
                          "  CalFile (Cal(), 10, \"CPU:cal.dat\", " + std::to_string(c.option) + ")\r\n"
                          "Next Pass"),
              "")
        << c.message;
    RunCompiledProgram(gBeginProgRecord);
    *c.fault = false;
    EXPECT_EQ(gMessageBuffer, std::string(c.message));
  }
}

}  // namespace
