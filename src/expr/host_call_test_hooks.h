// Test support for the host-platform slots of the built-in functions: on this system they answer a
// fixed value and use no argument, so a test sees what a slot took off the value stack only through a
// recorder that the slot hands its words to.
#pragma once

#include <cstdint>

// Called by every host-platform slot with the argument words it took (the deepest first).
using HostCallRecorder = void (*)(const uint32_t* words, int32_t count);
// Puts in a recorder (null takes it out).
void SetHostCallRecorder(HostCallRecorder recorder);
