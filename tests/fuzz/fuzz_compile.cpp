// Compiles arbitrary bytes as a program file, in-process, one whole run per input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/compile_state.h"
#include "base/memory.h"
#include "base/process_exit.h"
#include "driver/entry.h"

namespace {
std::string gDirectory;

void Setup() {
  char pattern[] = "/tmp/orlc-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  gDirectory = pattern;
  // A campaign starts thousands of processes: each takes its work directory with it.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(gDirectory, ignored);
  });
  SetEndProcessThrows(true);
  // Messages would flood the fuzzer's output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  // Reserving (and, in the sanitizer build, poisoning) the logger address space takes seconds on a busy
  // machine: done here, it is not charged to the first input's time limit.
  RegionBase();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDirectory.empty()) Setup();
  std::string program = gDirectory + "/p.ORL";
  std::string output = gDirectory + "/out.txt";
  std::FILE* f = std::fopen(program.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::string compiler = "orlc";
  std::string preprocessed = "-ppre.txt";
  std::string tables = "-zt.tdf";
  char* argv[] = {compiler.data(), preprocessed.data(), tables.data(), program.data(), output.data(),
                  nullptr};
  try {
    EndProcess(OrlcMain(5, argv));
  } catch (const ProcessExit&) {
  }
  ResetCompileState();
  return 0;
}
