/*
 * Keeps a list of streams that EndProcess closes before ending the process. After closing them it
 * flushes standard output, then either exits or, once SetEndProcessThrows(true) has been called,
 * throws ProcessExit with the code.
 */
#include "base/process_exit.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
std::vector<std::FILE*>& OpenFiles() {
  static std::vector<std::FILE*> files;
  return files;
}
bool gThrows = false;
}  // namespace

void CloseAtExit(std::FILE* f) {
  if (f != nullptr) OpenFiles().push_back(f);
}

void ForgetAtExit(std::FILE* f) {
  auto& v = OpenFiles();
  v.erase(std::remove(v.begin(), v.end(), f), v.end());
}

void EndProcess(int code) {
  auto& v = OpenFiles();
  for (std::FILE* f : v) std::fclose(f);
  // The list is emptied so that, after a throw, the next EndProcess does not close the same
  // streams again.
  v.clear();
  std::fflush(stdout);
  if (gThrows) throw ProcessExit{code};
  std::exit(code);
}

void SetEndProcessThrows(bool throws) { gThrows = throws; }
