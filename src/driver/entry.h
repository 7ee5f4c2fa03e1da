// The entry function: command line, output and side files, and the end of the run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/run_options.h"
#include "driver/side_files.h"

// Runs the whole compiler on a command line; returns the exit code (or ends the process).
int OrlcMain(int argc, char** argv);

// The program name (the path after its directory).
extern char gProgramName[kPathSize];

extern std::FILE* gPreprocFile;  // -p, -i; written by pass 1 while open
extern int32_t gShowSignature;   // -s
extern int32_t gExpandIncludes;  // -i

inline constexpr const char* kDefaultOutputFile = "QL2400cmple.xxx";
inline constexpr const char* kVersionText = "QL2400.Std.06.01";
inline constexpr const char* kVersionDate = "08/23/2022";

// Formats one line and writes it to standard output and to the output file (when it exists).
void WriteLineBoth(const char* format, ...);
