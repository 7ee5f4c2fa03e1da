// What the command line asked of this run, as every floor reads it, and the output file that the
// result and the scan-time listing go to. The entry function sets them.
#pragma once

#include <cstdint>
#include <cstdio>

extern std::FILE* gOutputFile;  // null until created
extern int32_t gShowTimes;      // -t: the scan-time listing goes to the output file only
extern int32_t gWarnUnused;     // -u

// 0 compiling, 1 running, 2 clamp out-of-bounds indexes silently. The compiler never runs a program.
extern uint8_t gRunState;

// Writes text to the output file only (the marks and the -t scan-time listing).
void WriteOutputOnly(const char* text);
