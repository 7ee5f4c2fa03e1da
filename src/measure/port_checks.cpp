// The port-constant check that the argument check of CHECKPORT uses: a control port constant C1..C8
// is written as 101..108.
#include "core/diagnostics.h"
#include "measure/measure_services.h"

int32_t RequirePortC(int32_t port) {
  if (port < 101 || port > 108) ReportError("Port must be C1..C8.");
  return port;
}
