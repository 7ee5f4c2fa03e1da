/*
 * Defines the run options and writes text to the output file when one exists.
 */
#include "base/run_options.h"

#include <cstring>

std::FILE* gOutputFile = nullptr;
int32_t gShowTimes = 0;
int32_t gWarnUnused = 0;

void WriteOutputOnly(const char* text) {
  if (gOutputFile != nullptr) std::fwrite(text, 1, std::strlen(text), gOutputFile);
}
