/*
 * Defines the sequence and scan globals and hands a function that zeroes them all to a
 * CompileStateReset object.
 */
#include "expr/sequence_state.h"

#include "base/compile_state.h"

ScanInterval gScanInterval = {};
int32_t gOpenScanCount = 0;
uint8_t gSequenceNumber = 0;
// A reference, so zeroing gSequenceNumber also clears it.
uint8_t& gCurrentSequence = gSequenceNumber;
uint8_t gAngleDegrees = 0;
int32_t gRepetitionNumber[6] = {};

namespace {
void ResetSequenceState() {
  gScanInterval = {};
  gOpenScanCount = 0;
  gSequenceNumber = 0;
  gAngleDegrees = 0;
  for (int32_t& r : gRepetitionNumber) r = 0;
}
CompileStateReset gSequenceStateReset(&ResetSequenceState);
}  // namespace
