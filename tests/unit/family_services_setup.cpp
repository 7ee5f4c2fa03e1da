// The unit tests call the lower floors alone, without the compile driver: the families' services are
// put in before any test runs, as a compile does before it starts.
#include "driver/install_family_services.h"

namespace {
const bool kFamilyServicesInstalled = (InstallFamilyServices(), true);
}  // namespace
