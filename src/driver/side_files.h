// Files beside the program: name joining, the program-name check, the table-definition stream and the
// module image of -b.
#pragma once

#include <cstdio>
#include <string>

// Program, compiler and joined paths hold at most this many characters (the buffers' size less one).
constexpr int kPathSize = 512;
// Names given with an option and the output file name hold at most 255 characters.
constexpr int kOptionNameSize = 256;
constexpr int kMaxProgramNameLength = 59;

// Joins `name` to the directory of the program file (base 0) or of the compiler (base 1); a name holding
// ":" and any other base use the name as given. The directory is everything up to the last "\\", else
// the last "/", else the last ":" of the base path. False when the joined name would not fit in
// kPathSize - 1 characters.
bool JoinBesideProgram(const char* name, int base, std::string& joined);
// Opens the joined name with `mode`; null when it cannot be joined or opened.
std::FILE* OpenBesideProgram(const char* name, const char* mode, int base);

// 0 when the part of `path` after its directory has at most 59 characters, else reports "Program name
// exceeds maximum allowable characters by %d." and returns 1. Unless `checkOnly`, the part is stored in
// gProgramName first.
int CheckProgramName(const char* path, int checkOnly);

// True when `path` names an existing file that is the program file itself (same device and inode).
bool IsProgramFile(const std::string& path);

// The -z stream, or null when -z was not given or its file was not created.
std::FILE* GetRecordDumpFile();
void SetRecordDumpFile(std::FILE* f);

// Writes the -b module image (or its message) into `name` beside the program.
void WriteModuleImage(const char* name);
