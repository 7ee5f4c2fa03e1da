// Sequences and scans: the records of BeginProg, SlowSequence, Scan, NextScan, EndSequence, ExitScan and
// ContinueScan, the per-scan records that measurement handlers charge their time, result words and task
// code to, and the compile state that tells every handler which sequence and scan is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/program_services.h"
#include "statements/record_head.h"

// ---- sequence slots ----
// Slot 0 is the built-in background sequence (compiled with gCurrentSequence 1); the user's slow
// sequence n (1..4) is compiled with gCurrentSequence n + 1 and uses slot n.
constexpr int kSlowSlots = 5;

// ---- the per-scan records ----

// One per Scan of the main sequence (gScanRecords), zero-filled when the first main Scan is compiled.
struct ScanRecord {
  uint32_t buffers;            // result buffers: 1 in sequential mode, else at least 2
  uint32_t bufferIndex;        // run time: buffer in use
  uint32_t previousIndex;      // run time
  uint32_t count;              // runs before the loop ends; 0 for ever (word 3, read by the placement rules)
  uint32_t runs;               // run time
  uint32_t pending;            // run time: buffers filled; pending - runs is the backlog
  uint32_t runTime;            // run time
  uint32_t resultBytes;        // 4-byte results x 4
  uint32_t shortResultBytes;   // 2-byte results x 2
  uint32_t serialResultBytes;  // 2-byte serial-device results x 2
  uint32_t subScanState;       // run time: SubScan in progress and its pass
  int32_t intervalSeconds;
  int32_t intervalMicroseconds;
  uint32_t interval;           // 100-microsecond units
  uint32_t pulseSetup;         // non-zero when the scan counts pulses
  uint32_t pulseBytes;         // pulse counts x 4
  uint32_t intervalMs;         // interval / 10
  uint32_t measurementTime;    // time charged by the measurements; the spare time after NextScan
  LoggerAddr exitLink;         // the NextScan record's next field
  LoggerAddr loopLink;         // the Scan record's next field
  uint32_t firstTaskWord;      // task index at Scan; the task word's address (or 0) after NextScan
  uint32_t serialChain;        // head of the serial-device chain; kEmptySerialChain when empty
  LoggerAddr deferredItems;    // list of {kind, ..., next}; kind 1 items are finished at NextScan
  LoggerAddr moduleUses;       // head of the scan's bus-module use list
  LoggerAddr busBlock;         // made by the bus schedule check when the scan reads module-bus data
  uint8_t scanNumber;          // position in the main sequence
  uint8_t scanFlags;           // kScanCountsPulses, kScanWaitDigTrig
  uint8_t triggerMode;         // port and edge of the WaitDigTrig trigger
  uint8_t runFlags;            // kRun* below
};
static_assert(sizeof(ScanRecord) == 104);
static_assert(offsetof(ScanRecord, count) == 4 * kScanCountWord);
static_assert(offsetof(ScanRecord, interval) == 52);
static_assert(offsetof(ScanRecord, measurementTime) == 68);
static_assert(offsetof(ScanRecord, busBlock) == 96);
static_assert(offsetof(ScanRecord, scanNumber) == 100);

constexpr uint32_t kEmptySerialChain = 0x80000000u;
// Scan flags.
constexpr uint8_t kScanCountsPulses = 0x01;
constexpr uint8_t kScanReadsPeripheralBus = 0x40;  // slow scans: set by the bus schedule check
constexpr uint8_t kScanWaitDigTrig = 0x80;
// Run flags of a main scan.
constexpr uint8_t kRunNoBackgroundCal = 0x01;  // background calibration is disabled while it runs
constexpr uint8_t kRunNoCatchUp = 0x02;        // work that must not be caught up by skipping
constexpr uint8_t kRunOverheadCharged = 0x08;  // the one-time overhead has been charged
constexpr uint8_t kRunNoCatchUpOther = 0x10;   // as kRunNoCatchUp, set by other instructions

// One per Scan of a slow sequence (per slot an array), zero-filled when the slot's first Scan is compiled.
struct SlowScanRecord {
  LoggerAddr firstTaskWord;    // address of the task word at gTaskIndex when the Scan is compiled
  uint32_t runTime1;
  uint32_t runTime2;
  uint32_t count;              // word 3, as in ScanRecord
  uint32_t runs;
  uint32_t runTime5;
  uint32_t resultBytes;
  uint32_t serialResultBytes;
  uint32_t shortResultBytes;
  int32_t slotCount;           // measurement time slots
  uint32_t slotSum;            // sum of the slots, computed at NextScan
  LoggerAddr slots;            // int32 time slots, 10 at first, grown by 10
  uint32_t interval;           // 100-microsecond units
  LoggerAddr exitLink;
  LoggerAddr loopLink;
  LoggerAddr moduleUses;
  LoggerAddr busBlock;
  uint32_t skipped;            // run time: runs missed
  uint8_t scanNumber;
  uint8_t runTimeByte;
  uint8_t scanFlags;
  uint8_t triggerMode;
};
static_assert(sizeof(SlowScanRecord) == 76);
static_assert(offsetof(SlowScanRecord, count) == 4 * kScanCountWord);
static_assert(offsetof(SlowScanRecord, slots) == 44);
static_assert(offsetof(SlowScanRecord, scanNumber) == 72);

constexpr int32_t kSlowSlotStep = 10;

// ---- the statement records (each begins with a RecordHead: executor, next, source line) ----

// Scan, ExitScan and ContinueScan.
struct ScanHeadRecord {
  RecordHead head;
  uint8_t scanNumber;
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(ScanHeadRecord) == 16);
using ScanMarkRecord = ScanHeadRecord;

struct NextScanRecord {
  RecordHead head;
  uint32_t allowance;  // 100-microsecond units
  uint8_t scanNumber;
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(NextScanRecord) == 20);

struct SequenceRecord {
  RecordHead head;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(SequenceRecord) == 16);

// Address of a record's next field: the link that a loop or an exit goes through.
inline LoggerAddr NextLinkOf(LoggerAddr record) { return record + offsetof(RecordHead, next); }
// The record whose next field `link` addresses.
inline LoggerAddr RecordOfLink(LoggerAddr link) { return link - offsetof(RecordHead, next); }

// ---- compile state (reset between the passes) ----

extern uint32_t gSequenceScanCount;  // Scans closed by NextScan in the current sequence
extern int32_t gScanDepth;           // blocks opened since the last Scan and not closed yet (never wraps)
extern uint8_t gInSubScan;           // 1 inside SubScan
extern ScanRecord* gScanRecords;     // the main sequence's scans (null before the first main Scan)
extern SlowScanRecord* gSlowScanRecords[kSlowSlots];
// Per slot the open SlowScanRecord while compiling, and the running one at run time (0 when none).
extern LoggerAddr gSlowScanOfSlot[kSlowSlots];
extern int32_t gSlowTimeSlotCount;   // time slots of the open slow scan
// Result words of the open scan: 4-byte results, 2-byte results, 2-byte serial-device results, 4-byte
// pulse counts.
extern uint32_t gResultWordCount;
extern uint32_t gShortResultWordCount;
extern uint32_t gSerialResultWordCount;
extern uint32_t gPulseResultWordCount;

// The ScanRecord of the open main Scan, or the last one after its NextScan; null before the first.
inline ScanRecord* CurrentScanRecord() { return HostPtr<ScanRecord>(gCurrentScan); }
inline SlowScanRecord* CurrentSlowScanRecord() { return HostPtr<SlowScanRecord>(gCurrentSlowScan); }

// Scan records by sequence and number (null when there is none).
ScanRecord* MainScanRecord(uint32_t number);
SlowScanRecord* SlowScanRecordOf(int slot, uint32_t number);
// Number of scan records of the main sequence and of a slot (the counts of pass 1).
uint32_t MainScanRecordCount();
uint32_t SlowScanRecordCount(int slot);

// Compile handlers. CompileSlowSequence, CompileScan and CompileNextScan also take a null statement: the
// background sequence.
LoggerAddr CompileBeginProg(uint32_t* header);
LoggerAddr CompileSlowSequence(uint32_t* header);
LoggerAddr CompileScan(uint32_t* header);
LoggerAddr CompileNextScan(uint32_t* header);
LoggerAddr CompileEndSequence(uint32_t* header);
LoggerAddr CompileExitScan(uint32_t* header);
LoggerAddr CompileContinueScan(uint32_t* header);
LoggerAddr CompileSequentialMode(uint32_t* header);

// Inside a slow sequence reports "%s not allowed in Slow Sequence" with the instruction's name and returns
// 1; else 0.
int CheckNotInSlowSequence(int instructionIndex);
// A time in 100-microsecond units in the interval's units: uSec x 100, otherwise divided in single
// precision by the unit's size and rounded up.
int32_t ScanIntervalToUnits(int32_t time, int32_t units);
// The unit's size in 100-microsecond units (uSec and unknown codes: 1) and its name for messages.
int32_t UnitSize(int32_t units);
const char* UnitName(int32_t units, char* scratch, int scratchSize);
