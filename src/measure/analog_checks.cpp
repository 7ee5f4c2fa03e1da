/*
 * Checks repetition, channel and excitation parameters for measurement instructions, reports each
 * problem through ReportError, and returns 0 for a rejected value. VxUseTable is shared across
 * instructions: CheckVxChannel marks outputs used for excitation and rejects outputs already
 * marked switched, and gAnalogChecksReset clears the table when compile state is reset.
 * AddResultWords and AddShortResultWords add to the open scan's counter or, outside any scan, keep
 * only the largest single request.
 */
#include "measure/analog_checks.h"

#include <cstdlib>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/scan.h"

uint8_t VxUseTable[kExcitationOutputs] = {};

namespace {

// Scan flag of a main scan whose measurements leave 4-byte raw results.
constexpr uint8_t kScanHasResults = 0x01;

void ReportChannelExceeds(int64_t number) {
  ReportError("Channel %d exceeds number of valid channels.", static_cast<int>(number));
}

// Slow-sequence slot of a sequence number (1 the background sequence, slot 0).
int SlotOf(int32_t sequence) {
  // Sequence 1 maps to slot 0. Zero or negative sequences clamp to slot 0, and sequences past the
  // last slot clamp to kSlowSlots - 1.
  int slot = sequence - 1;
  return slot < 0 ? 0 : slot >= kSlowSlots ? kSlowSlots - 1 : slot;
}

void ResetAnalogChecks() {
  for (uint8_t& v : VxUseTable) v = 0;
}
CompileStateReset gAnalogChecksReset(&ResetAnalogChecks);

}  // namespace

int32_t CheckReps(int32_t reps) {
  if (reps < 1) ReportError("Invalid reps %d, must be > 0", static_cast<int>(reps));
  return reps;
}

int32_t CheckAnalogChannel(int32_t channel, int32_t singleEnded, const char* instructionName, int32_t full) {
  (void)instructionName;
  int64_t number = channel;
  if (full != 0) {
    int64_t magnitude = std::llabs(number);
    // Differential channel n is single-ended 2n - 1. Differential 8 becomes 15; differential 9
    // becomes 17, which exceeds 16 and is reported.
    if (singleEnded == 0) magnitude = 2 * magnitude - 1;
    if (magnitude < 1 || magnitude > kSingleEndedChannels) {
      ReportError("Invalid channel %d, must use 1..%d.", static_cast<int>(std::llabs(number)),
                  static_cast<int>(singleEnded != 0 ? kSingleEndedChannels : kDifferentialChannels));
      return 0;
    }
    number = channel < 0 ? -magnitude : magnitude;
  }
  // Without the full check, only the magnitude limit applies, and a differential number is not
  // converted.
  if (std::llabs(number) > kSingleEndedChannels) {
    ReportChannelExceeds(number);
    return 0;
  }
  return static_cast<int32_t>(number);
}

int32_t CheckVxChannel(int32_t vx, const char* instructionName) {
  (void)instructionName;
  if (vx < kVx1 || vx >= kVx1 + kExcitationOutputs) {
    ReportError("Invalid channel, must use Vx1..Vx4.");
    return 0;
  }
  int32_t index = vx - kVx1;
  // An output already marked switched is reported and left unchanged.
  if (VxUseTable[index] == kVxSwitched)
    ReportError("Vx%d already in use as SWVx.", static_cast<int>(index + 1));
  else
    VxUseTable[index] = kVxUsedForExcitation;
  return index;
}

void CheckChannelRange(int32_t reps, int32_t vxIndex, int32_t firstIndex, int32_t excitationMode,
                       int32_t measPerExcitation, int32_t singleEnded, const char* instructionName) {
  int64_t step = singleEnded != 0 ? 1 : 2;
  // Example: 3 differential repetitions from index 0 step by 2 and end at index 4, which is
  // channel 5.
  int64_t last = firstIndex + (int64_t{reps} - 1) * step;
  if (excitationMode != 0) {
    int64_t perExcitation = measPerExcitation < 1 ? 1 : measPerExcitation;
    // Rounds up: 5 repetitions with 2 measurements per excitation need 3 outputs.
    int64_t groups = (int64_t{reps} + perExcitation - 1) / perExcitation;
    int64_t lastVx = vxIndex + groups - 1;
    last = firstIndex + (int64_t{reps} - 1) * excitationMode * step + (excitationMode - 1) * step;
    if (lastVx > kExcitationOutputs - 1) {
      ReportError("Excitation channel exceeds Vx4.");
    } else {
      for (int64_t vx = vxIndex; vx <= lastVx; ++vx)
        CheckVxChannel(static_cast<int32_t>(kVx1 + vx), instructionName);
    }
  }
  if (reps <= 1) return;
  // The walk stops at the first channel beyond the inputs, so it is short whatever the repetitions.
  for (int64_t index = firstIndex + step; index <= last; index += step) {
    // Indices are 0-based, so index + 1 is the channel number.
    if (index + 1 > kSingleEndedChannels) {
      ReportChannelExceeds(index + 1);
      return;
    }
  }
}

void AddResultWords(int32_t words) {
  if (gOpenScanCount != 0) {
    gResultWordCount += static_cast<uint32_t>(words);
    return;
  }
  // Outside a scan only the largest single request is kept, and the counter returns to 0.
  if (words > 0 && static_cast<uint32_t>(words) > gResultWordMax)
    gResultWordMax = static_cast<uint32_t>(words);
  gResultWordCount = 0;
}

void AddShortResultWords(int32_t words) {
  if (gOpenScanCount != 0) {
    gShortResultWordCount += static_cast<uint32_t>(words);
    return;
  }
  if (words > 0 && static_cast<uint32_t>(words) > gShortResultWordMax)
    gShortResultWordMax = static_cast<uint32_t>(words);
  gShortResultWordCount = 0;
}

LoggerAddr ResultBufferSlot(int32_t sequence) {
  ResultBuffers& b = ResultBufferState();
  // A nonzero sequence uses its slow-sequence slot and does not mark the main scan.
  if (sequence != 0) return AddrOf(&b.slowResult[SlotOf(sequence)].current);
  // The main scan may not exist yet (a measurement before the first Scan).
  if (ScanRecord* scan = CurrentScanRecord()) scan->scanFlags |= kScanHasResults;
  return AddrOf(&b.result.current);
}

LoggerAddr ShortResultBufferSlot(int32_t sequence) {
  ResultBuffers& b = ResultBufferState();
  if (sequence != 0) return AddrOf(&b.slowShort[SlotOf(sequence)].current);
  return AddrOf(&b.shortResult.current);
}
