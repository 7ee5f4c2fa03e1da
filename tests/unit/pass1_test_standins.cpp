// Stand-ins for interfaces that other pieces of the compiler define, so that the pass-1 tests link
// before those pieces are merged. Every definition here is weak: once the real one is linked in, it wins.
// Delete each stand-in when its real definition lands (the entry function's file helpers).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/pass1_host.h"

#define WEAK __attribute__((weak))

WEAK wchar_t gProgramPath[kPathCapacity];
WEAK std::FILE* gPreprocFile = nullptr;
WEAK int32_t gExpandIncludes = 0;

namespace {
std::string Bytes(const wchar_t* w) {
  std::string s;
  for (; *w != 0; ++w) s.push_back(static_cast<char>(*w));
  return s;
}
}  // namespace

WEAK std::FILE* OpenBesideProgram(const wchar_t* name, const wchar_t* mode, int base) {
  std::string n = Bytes(name);
  if (base == 0 && n.find(':') == std::string::npos) {
    std::string program = Bytes(gProgramPath);
    size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) n = program.substr(0, slash + 1) + n;
  }
  return std::fopen(n.c_str(), Bytes(mode).c_str());
}

WEAK int CheckProgramName(const wchar_t* path, int) {
  const wchar_t* part = path;
  for (const wchar_t* p = path; *p != 0; ++p)
    if (*p == L'/' || *p == L'\\' || *p == L':') part = p + 1;
  int length = static_cast<int>(std::wcslen(part));
  if (length < 60) return 0;
  ReportError("Program name exceeds maximum allowable characters by %d.", length - 59);
  return 1;
}
