// Device-settings instructions.

#include <cstdint>

#include "statements/executors.h"
#include "statements/handlers/settings_instructions.h"

// FactoryDefaultSettings: the logger's settings service restores the defaults when the program starts;
// the record only stands in the chain.
LoggerAddr CompileFactoryDefaultSettings(uint32_t*) {
  auto* r = static_cast<uint32_t*>(MemAlloc(3 * 4));
  r[0] = kExecutorNextRecord;
  return AddrOf(r);
}
