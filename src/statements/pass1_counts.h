// What pass 1 counts and notes for the compile after it: the scans of each sequence, the Calibrate
// statements and the AllowSpecialComms byte. The program-structure, measurement and communications
// instructions read them.
#pragma once

#include <cstdint>

// Counters filled by pass 1 and closed between the passes.
// Position k of the per-sequence counts holds the scans of slow-sequence slot k (the k-th user slow
// sequence; slot 0, the background sequence, is given its count by the background compile). The counts
// are full words, so that no number of Scans can wrap the size of a scan-record array.
struct Pass1ScanCounts {
  uint8_t sequenceCount;  // slots in use, the background slot counted (1 without SlowSequence)
  uint8_t pad[3];
  int32_t sequenceScanCounts[5];
  int32_t currentSequenceScans;
  int32_t mainScanCount;
};
extern Pass1ScanCounts gPass1ScanCounts;

// The Calibrate statements that pass 1 counted; the background sequence calibrates only without one.
extern int32_t gCalibrateStatementCount;
// Set to 255 by pass 1 for AllowSpecialComms.
extern uint8_t gAllowSpecialComms;
