// Stand-ins for interfaces that other pieces of the compiler define, so that the pass-1 tests link
// before those pieces are merged. Every definition here is weak: once the real one is linked in, it wins.
// Delete each stand-in when its real definition lands (the entry function's file helpers).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/pass1_host.h"

#define WEAK __attribute__((weak))

WEAK char gProgramPath[512];
WEAK std::FILE* gPreprocFile = nullptr;
WEAK int32_t gExpandIncludes = 0;

WEAK std::FILE* OpenBesideProgram(const char* name, const char* mode, int base) {
  std::string n = name;
  if (base == 0 && n.find(':') == std::string::npos) {
    std::string program = gProgramPath;
    size_t slash = program.find_last_of('/');
    if (slash != std::string::npos) n = program.substr(0, slash + 1) + n;
  }
  return std::fopen(n.c_str(), mode);
}

WEAK int CheckProgramName(const char* path, int) {
  const char* part = path;
  for (const char* p = path; *p != 0; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  int length = static_cast<int>(std::strlen(part));
  if (length < 60) return 0;
  ReportError("Program name exceeds maximum allowable characters by %d.", length - 59);
  return 1;
}
