// Compile state of the communications side that pass 1 sets.
#include "comms/comms_services.h"
#include "base/compile_state.h"

uint8_t gAllowSpecialComms = 0;

namespace {
void ResetCommsState() { gAllowSpecialComms = 0; }
CompileStateReset gCommsStateReset(&ResetCommsState);
}  // namespace
