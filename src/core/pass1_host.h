// What pass 1 uses of the entry function and its side-file helpers (defined with the entry function).
#pragma once

#include <cstdint>
#include <cstdio>

// The program file as given on the command line, empty when none was given (512 bytes).
extern char gProgramPath[512];
// The preprocessed-text file of -p and -i, or null.
extern std::FILE* gPreprocFile;
// -i: include files are expanded into the preprocessed text.
extern int32_t gExpandIncludes;

// Opens `name` with `mode`; a name without ":" is joined to the directory of the program path (base 0)
// or of the compiler path (base 1). Null on failure.
std::FILE* OpenBesideProgram(const char* name, const char* mode, int base);
// 0 when the part of `path` after its directory has at most 59 characters; else reports
// "Program name exceeds maximum allowable characters by %d." and returns 1.
int CheckProgramName(const char* path, int checkOnly);
