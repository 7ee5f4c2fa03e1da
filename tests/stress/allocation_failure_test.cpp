// Every region allocation of a compile may fail: the run must then end with "Out of memory." and the
// failed exit, never a crash, and the output file must hold the whole report. The compiles run in
// this process, once for each allocation number; CI takes a sample of the numbers, and
// ORLC_EVERY_ALLOCATION=1 (scripts/test-allocation-failures) walks through every one of them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "base/memory_test_hooks.h"
#include "base/process_exit.h"
#include "driver/entry.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int exitCode;
  std::string stdoutText;
  std::string outputFile;
};

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetCompileState();
    dir_ = fs::temp_directory_path() / ("orlc-alloc-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    MemFailAllocationForTests(0);
    ResetCompileState();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Compiles `program` (a file of the source tree) with every side file asked for.
  RunResult Compile(const std::string& program) {
    fs::path source = fs::path(ORLC_SOURCE_DIR) / program;
    fs::path copy = dir_ / source.filename();
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "out.txt");
    std::vector<std::string> args = {"orlc", "-ppre.txt", "-ztables.tdf", "-llist.txt", "-bimage.bin",
                                     copy.string(), (dir_ / "out.txt").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    int saved = dup(1);
    fs::path captured = dir_ / "stdout.txt";
    int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    RunResult r{};
    try {
      r.exitCode = OrlcMain(static_cast<int>(args.size()), argv.data());
      EndProcess(r.exitCode);
    } catch (const ProcessExit& e) {
      r.exitCode = e.code;
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    ResetCompileState();
    r.stdoutText = ReadFile(captured);
    r.outputFile = ReadFile(dir_ / "out.txt");
    return r;
  }

  // Compiles the program once for each allocation number of the sample (every number when
  // ORLC_EVERY_ALLOCATION is set) and checks each run's end.
  void FailEachAllocation(const std::string& program) {
    int64_t before = MemAllocationCount();
    RunResult clean = Compile(program);
    const int64_t allocations = MemAllocationCount() - before;
    ASSERT_EQ(clean.exitCode, 0) << clean.stdoutText;
    ASSERT_GT(allocations, 0);
    const bool every = std::getenv("ORLC_EVERY_ALLOCATION") != nullptr;
    // The sample: the first allocations (start-up), the last ones (the end of the compile and the side
    // files) and an even spread between them.
    const int64_t step = every ? 1 : std::max<int64_t>(1, allocations / 60);
    for (int64_t n = 1; n <= allocations; n += (every || n <= 20 || n > allocations - 20) ? 1 : step) {
      MemFailAllocationForTests(n);
      RunResult r = Compile(program);
      MemFailAllocationForTests(0);
      SCOPED_TRACE(program + ", allocation " + std::to_string(n) + " of " + std::to_string(allocations));
      EXPECT_EQ(r.exitCode, 1);
      const std::string end = "Out of memory.\r\n";
      EXPECT_TRUE(r.stdoutText.size() >= end.size() &&
                  r.stdoutText.compare(r.stdoutText.size() - end.size(), end.size(), end) == 0)
          << r.stdoutText;
      // Once the output file exists it holds the whole report; before that only standard output does.
      if (!r.outputFile.empty()) {
        EXPECT_EQ(r.outputFile, r.stdoutText);
      }
      if (HasFailure()) return;
    }
    // Nothing that a failed compile left behind changes the next one.
    RunResult again = Compile(program);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.stdoutText, clean.stdoutText);
    EXPECT_EQ(again.outputFile, clean.outputFile);
  }

  fs::path dir_;
};

TEST_F(AllocationFailure, ExampleProgram) { FailEachAllocation("examples/road.orl"); }
TEST_F(AllocationFailure, FieldStation) { FailEachAllocation("tests/programs/general/field_station.ORL"); }
TEST_F(AllocationFailure, RelayStation) { FailEachAllocation("tests/programs/general/relay_station.ORL"); }

}  // namespace
