// The logger's run-time side of sequences and scans: the runners of record chains and the executors of
// the BeginProg, SlowSequence, Scan, NextScan, EndSequence, ExitScan and ContinueScan records, with the
// scan clocks, buffer rotation and skipped-run accounting. They reach the operating system only through
// the host operations; the compiler never runs them.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"

// ---- run-time state ----
// The main sequence's scan flags are its scan clock's: running = it has a scan (from SelectMainScan until
// the scan loop ends), started = set by SelectMainScan and cleared at each NextScan.
extern uint8_t& gMainScanRunning;
extern uint8_t& gMainScanStarted;
// Per sequence (0 main, slot + 1): set by a restart request; 2 while the sequence is stopping.
extern uint8_t gWakeFlags[6];
extern uint8_t gResyncRequest;  // the main scan's clock is to be realigned

struct ScanStatistics {
  uint32_t startTicks;      // ticks at the start of the running scan
  uint8_t startStamped;     // startTicks holds a start
  uint8_t late;             // slow slots: the slot started late
  uint8_t pad[2];
  uint32_t processTime;     // elapsed ticks x 2 / 3
  uint32_t processTimeMax;
  uint32_t skipped;         // runs skipped
  LoggerSeconds lastStart;  // slow slots: start of the last run (seconds, nanoseconds)
};
// Index 0 the main scan, slot + 1 the slow slots.
extern ScanStatistics gScanStatistics[6];
extern uint32_t gRunCounter;
extern int32_t gPendingDepth;
extern int32_t gPendingDepthMax;

// Clears the elapsed-time state of the scans (NextScan compiles start from it).
void ResetElapsedTimeState();

// ---- runners ----
// RunRecordChain (statements/executors.h) runs a chain; RunRecordList (program_services.h) a slow sequence's.
// Forever: receives a chain from the task's message queue and runs it.
[[noreturn]] void RunTaskLoop(int32_t queue);

// Makes main ScanRecord `scan` current, runs its serial-device chain and marks the main scan running.
void SelectMainScan(uint32_t scan, int32_t mode);
// Realigns the main scan clock to the current main scan's interval.
void ResyncScanClock();
// 100-microsecond units from `now` to the next aligned start of a scan of `interval` units: aligned within
// the hour, or within the day for intervals over one hour.
uint32_t AlignedStartWait(const LoggerSeconds& now, uint32_t interval);
// Advances a sequence's scan clocks (0 main, slot + 1) by `units` of 100 microseconds.
void AdvanceScanClock(int sequence, uint64_t units);

// ---- executors ----
LoggerAddr ExecBeginProg(LoggerAddr record);
LoggerAddr ExecSequence(LoggerAddr record);
LoggerAddr ExecEndSequence(LoggerAddr record);
LoggerAddr ExecScanPipeLine(LoggerAddr record);
LoggerAddr ExecScanSequential(LoggerAddr record);
LoggerAddr ExecNextScanPipeLine(LoggerAddr record);
LoggerAddr ExecNextScanSequential(LoggerAddr record);
LoggerAddr ExecExitScan(LoggerAddr record);
LoggerAddr ExecContinueScan(LoggerAddr record);
