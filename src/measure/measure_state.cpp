// The measurement state that the core reads: the module list and the module type names.
#include "measure/measure_services.h"
#include "base/compile_state.h"

#include <cstring>

#include "measure/bus_modules.h"

// Head of the module list; ResetMeasureState sets it back to 0.
LoggerAddr gBusModules = 0;

namespace {
struct ModuleType {
  const char* name;
  int32_t code;
};
// Each code and each name appears once, so both lookups find at most one entry and the table order
// does not matter.
constexpr ModuleType kModuleTypeTable[] = {
    {"GX520", 100},      {"SONX7B", 101},    {"GXA900", 102},     {"VELOX2", 103},     {"XMD-VX520", 200},
    {"XMD-VX525", 201},  {"VXWIRE525", 202}, {"XMD-AV5", 220},    {"XMD-AV9", 221},    {"VOLT42", 222},
    {"VOLT46", 223},     {"TEMP50", 224},    {"VOLT64V1", 225},   {"VOLT64V10", 226},  {"VOLT64V60", 227},
    {"TEMP64J", 228},    {"TEMP64K", 229},   {"TEMP64T", 230},    {"CURRENT64", 231},  {"SPECTRUM73", 260},
    {"SPECTRUM79", 261},
};
}  // namespace

// A linear search; an unknown code gives null, which ModuleTypeNameOr swaps for the caller's text.
const char* ModuleTypeName(int32_t typeCode) {
  for (const ModuleType& t : kModuleTypeTable)
    if (t.code == typeCode) return t.name;
  return nullptr;
}

const char* ModuleTypeNameOr(int32_t typeCode, const char* none) {
  const char* name = ModuleTypeName(typeCode);
  return name != nullptr ? name : none;
}

// An exact, case-sensitive strcmp match; -1 means the name is not in the table, and no entry uses
// -1 as a code.
int32_t ModuleTypeByName(const char* name) {
  for (const ModuleType& t : kModuleTypeTable)
    if (std::strcmp(t.name, name) == 0) return t.code;
  return -1;
}

namespace {
void ResetMeasureState() { gBusModules = 0; }
// Ties ResetMeasureState to CompileStateReset when static objects are initialized.
CompileStateReset gMeasureReset(&ResetMeasureState);
}  // namespace
