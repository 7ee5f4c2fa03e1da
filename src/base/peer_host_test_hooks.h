// Test support for the host services that the peer network's run-time routines call (the clock and its
// setting, the host's permission for a clock-set request, ticks, yields, the beacon, link control and task
// priorities), which answer fixed values on the host: a test puts in stand-ins of its own so that a
// routine's whole path runs and can be seen, and takes them out again with null.
#pragma once

#include <cstdint>

#include "base/clock.h"

// A null member keeps the host's fixed answer.
struct PeerHostOps {
  LoggerSeconds (*getTime)();
  int32_t (*setTime)(LoggerSeconds time);
  int32_t (*clockSetPermission)(int32_t code);
  uint32_t (*getTicks)();
  void (*yield)();
  void (*beacon)();
  void (*closeLink)();
  void (*sendControl)(int32_t byte);
  int32_t (*setTaskPriority)(int32_t taskId, int32_t priority);
};

// OsGetTime, OsSetTime, OsNodixClockSetPermission, OsGetTicks, OsYield, OsNodixBeacon, OsNodixCloseLink,
// OsNodixSendControl and OsSetTaskPriority call the members of `ops` from now on; null puts back the
// host's fixed answers.
void SetPeerHostOpsForTests(const PeerHostOps* ops);
