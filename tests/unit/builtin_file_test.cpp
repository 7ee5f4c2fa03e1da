#include "expr/builtin_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "builtin_call.h"
#include "base/diagnostics.h"
#include "expr/evaluator.h"
#include "values/variables.h"

namespace {

using builtintest::CallSlot;
using builtintest::L;
using builtintest::Text;

class BuiltinFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDiagnostics();
    ResetVariables();
    gRunState = kRunStateCompiling;
  }
  void TearDown() override {
    gRunState = kRunStateCompiling;
    ResetVariables();
  }
};

TEST_F(BuiltinFileTest, CompileTimeAnswers) {
  EXPECT_EQ(CallSlot(52, {Text("CPU:log.txt"), Text("w"), L(0)}), 0u);  // FILEOPEN
  EXPECT_EQ(static_cast<int32_t>(CallSlot(53, {L(1)})), -1);              // FILECLOSE
  EXPECT_EQ(CallSlot(51, {L(1), Text("data"), L(4)}), 0u);                // FILEWRITE
  EXPECT_EQ(CallSlot(58, {L(1), Text("buffer"), L(4)}), 0u);              // FILEREAD
  EXPECT_EQ(CallSlot(59, {L(1), Text("buffer"), L(4)}), 0u);              // FILEREADLINE
  EXPECT_EQ(CallSlot(54, {L(1)}), 0u);                                    // FILESIZE
  EXPECT_EQ(CallSlot(55, {L(1)}), 0x80000000u);                           // FILETIME
  EXPECT_EQ(static_cast<int32_t>(CallSlot(56, {Text("CPU:a"), Text("CPU:b")})), -1);
  EXPECT_EQ(static_cast<int32_t>(CallSlot(57, {Text("CPU:a"), Text("CPU:b")})), -1);
  EXPECT_EQ(static_cast<int32_t>(CallSlot(79, {Text("CPU:"), Text("*")})), -1);
  EXPECT_EQ(CallSlot(82, {Text("CPU:prog.orl")}), 0u);                    // FILEENCRYPT
}

TEST_F(BuiltinFileTest, RunTimeAnswersWithoutAnOpenFile) {
  gRunState = kRunStateRunning;
  EXPECT_EQ(CallSlot(52, {Text("CPU:log.txt"), Text("W+"), L(0)}), 1u);  // the host's handle
  EXPECT_EQ(static_cast<int32_t>(CallSlot(53, {L(1)})), -1);              // no file under number 1
  EXPECT_EQ(CallSlot(51, {L(1), Text("data"), L(4)}), 0u);
  EXPECT_EQ(CallSlot(54, {L(1)}), 0u);
  EXPECT_EQ(CallSlot(54, {L(69)}), 0u);
  // An opened file from which nothing can be read is scrambled as an empty file.
  EXPECT_EQ(static_cast<int32_t>(CallSlot(82, {Text("CPU:prog.orl")})), -1);
}

TEST_F(BuiltinFileTest, ModesAndLengthsStayWithinTheirVariables) {
  char lowered[4];
  struct Case {
    const char* mode;
    const char* lowered;
    bool writes;
  } cases[] = {{"R", "r", false}, {"W", "w", true}, {"aB", "ab", true},
               {"R+B", "r+b", true}, {"rb+x", "rb+", false}, {"", "", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FileModeWrites(c.mode, lowered), c.writes) << c.mode;
    EXPECT_STREQ(lowered, c.lowered);
  }
  uint32_t dims[3] = {1, 1, 1};
  FieldRecord* s = CreateVariable(dims, "s", nullptr, kKindPublic, 12, 0, kTypeString, -1, 0);
  AllocateDataAreas();
  LoggerAddr v = VariableValueAddress(*VariableRecordOf(s));
  std::strcpy(HostPtr<char>(v), "hello");
  EXPECT_EQ(FileWriteLength(v, 100), 12);     // not past the variable's end
  EXPECT_EQ(FileWriteLength(v + 4, 100), 8);  // from inside it: the rest
  EXPECT_EQ(FileWriteLength(v, 0), 5);        // the text length
  EXPECT_EQ(FileWriteLength(v, 3), 3);
  EXPECT_EQ(FileReadLength(v + 10, 100), 2);
  EXPECT_EQ(FileReadLength(v, 0), 0);
  EXPECT_EQ(FileHandleOf(0), 0);
  EXPECT_EQ(FileHandleOf(kOpenFileCount + 1), 0);
}

// Program text must never reach the files of the machine that compiles it, nor the network: every file
// and network built-in, while compiling and at run time on this host, leaves the directory empty.
TEST_F(BuiltinFileTest, FileAndNetworkBuiltInsCreateNoFile) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("orlc_builtin_files_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  const char* names[] = {"CPU:made.txt", "made.txt", "USR:x.dat", "../escape.txt"};
  for (uint8_t state : {kRunStateCompiling, kRunStateRunning}) {
    gRunState = state;
    for (const char* name : names) {
      CallSlot(52, {Text(name), Text("w"), L(0)});
      CallSlot(52, {Text(name), Text("a+"), L(0)});
      CallSlot(51, {L(1), Text("payload"), L(7)});
      CallSlot(56, {Text(name), Text("renamed.txt")});
      CallSlot(57, {Text(name), Text("copied.txt")});
      CallSlot(79, {Text(name), Text("list.txt")});
      CallSlot(82, {Text(name)});
      CallSlot(50, {Text(name), L(4), L(0), L(-1)});  // CHECKSUM of a file
      CallSlot(65, {Text(name), L(80), L(0), L(0), L(0)});        // TCPOPEN
      // FTPCLIENT and HTTPGET as their checks lay them out: the arguments, the timeout, the inline 0s.
      CallSlot(67, {Text(name), Text(name), Text(name), Text(name), Text(name), L(0), L(75000), L(0), L(0)});
      CallSlot(75, {Text(name), Text(name), Text(name), L(75000), L(0)});
      CallSlot(98, {Text(name), Text("x"), L(0), L(0)});          // MQTTPUBLISH
    }
  }
  gRunState = kRunStateCompiling;
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
  fs::remove_all(dir);
}

}  // namespace
