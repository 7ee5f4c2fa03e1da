// Files beside the program: name joining, the program-name check, the table-definition stream and the
// module image of -b.
#pragma once

#include <cstdio>
#include <string>

#include "base/host_platform.h"

// Names given with an option and the output file name hold at most 255 characters.
constexpr int kOptionNameSize = 256;
constexpr int kMaxProgramNameLength = 59;

// 0 when the part of `path` after its directory has at most 59 characters, else reports "Program name
// exceeds maximum allowable characters by %d." and returns 1. Unless `checkOnly`, the part is stored in
// gProgramName first.
int CheckProgramName(const char* path, int checkOnly);

// True when `path` names an existing file that is the program file itself (same device and inode).
bool IsProgramFile(const std::string& path);

// Writes the -b module image (or its message) into `name` beside the program.
void WriteModuleImage(const char* name);
