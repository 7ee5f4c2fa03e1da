// Stand-ins for the neighbouring services that the evaluator uses and whose own code has not landed:
// weak, so that the real definitions take their place once they are part of the build.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "core/memory.h"

std::map<std::pair<int32_t, int32_t>, std::string> gTestVariableNames;
int gTestOutOfBoundsEvents = 0;

[[gnu::weak]] LoggerAddr gDataAreaBase[2] = {0, 0};
[[gnu::weak]] LoggerAddr gDataAreaEnd[2] = {0x7FFFFFFF, 0x7FFFFFFF};
[[gnu::weak]] int32_t gRepetitionNumber[6] = {};

[[gnu::weak]] int32_t LastDimension(int32_t d1, int32_t d2, int32_t d3) {
  return d3 != 1 ? d3 : (d2 != 1 ? d2 : d1);
}

[[gnu::weak]] const char* VariableNameAt(int32_t wordOffset, int32_t area) {
  auto found = gTestVariableNames.find({wordOffset, area});
  return found == gTestVariableNames.end() ? " " : found->second.c_str();
}

[[gnu::weak]] void WarnOutOfBounds(uint8_t* onceFlag, const char* name, LoggerAddr) {
  ++gTestOutOfBoundsEvents;
  if (*onceFlag != 0) return;
  *onceFlag = 1;
  ReportWarning("Variable %s out of bounds.", name);
}

[[gnu::weak]] int TextToDouble(const char* text, double* out) {
  char* end;
  *out = std::strtod(text, &end);
  return end != text ? 1 : 0;
}
[[gnu::weak]] int TextToFloat(const char* text, float* out) {
  char* end;
  *out = std::strtof(text, &end);
  return end != text ? 1 : 0;
}
[[gnu::weak]] int TextToLong(const char* text, int32_t* out) {
  char* end;
  *out = static_cast<int32_t>(std::strtol(text, &end, 10));
  return end != text ? 1 : 0;
}

[[gnu::weak]] int32_t OsStringFunction3(int32_t, int32_t, int32_t) { return 0; }
[[gnu::weak]] void OsCopyHostText(char* destination) { destination[0] = '\0'; }
