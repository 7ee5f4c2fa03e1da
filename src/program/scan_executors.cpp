#include "program/scan_executors.h"

#include <algorithm>
#include <iterator>

#include "base/compile_state.h"
#include "statements/executors.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/pulse_port.h"
#include "measure/qrb_chain.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/timed_control.h"

uint8_t& gMainScanRunning = gScanClocks[0].hasScan;
uint8_t& gMainScanStarted = gScanClocks[0].timingStarted;
uint8_t gWakeFlags[6] = {};
uint8_t gResyncRequest = 0;
ScanStatistics gScanStatistics[6] = {};
uint32_t gRunCounter = 0;
int32_t gPendingDepth = 0;
int32_t gPendingDepthMax = 0;

namespace {

// The logger's event, timer, queue and semaphore numbers of the scan tasks, by sequence (0 main,
// slot + 1).
constexpr int32_t ScanEvent(int sequence) { return kMainScanEvent + sequence; }
constexpr int32_t MeasurementEvent(int sequence) { return kScanMeasurementEvent + sequence; }
constexpr int32_t ScanTimer(int sequence) { return 1 + sequence; }
constexpr int32_t kSerialDeviceQueue = 31;
constexpr int32_t kMeasurementSemaphore = 24;
constexpr int32_t kStatusWord = 0;
constexpr int32_t kScanPriority = 219;
constexpr int32_t kIdlePriority = 200;
constexpr int32_t kWaitForEver = -1;
constexpr uint32_t kUnitsPerSecond = 10000;
constexpr uint32_t kUnitsPerHour = 36000000;

bool Sequential() { return gSequentialMode != 0; }

template <typename Record>
Record& RecordAt(LoggerAddr record) {
  return *HostPtr<Record>(record);
}

// The record a link (the address of a next field) leads to.
LoggerAddr Follow(LoggerAddr link) { return link != 0 ? *HostPtr<LoggerAddr>(link) : 0; }

void StampStart(int sequence) {
  gScanStatistics[sequence].startTicks = OsGetTicks();
  gScanStatistics[sequence].startStamped = 1;
}

void MeasureProcessTime(int sequence) {
  ScanStatistics& st = gScanStatistics[sequence];
  st.processTime = (OsGetTicks() - st.startTicks) * 2 / 3;
  if (st.startStamped) st.processTimeMax = std::max(st.processTimeMax, st.processTime);
}

void ClearStatistics(int sequence) {
  ScanStatistics& st = gScanStatistics[sequence];
  st.startStamped = 0;
  st.processTime = st.processTimeMax = 0;
  if (sequence == 0) gPendingDepth = gPendingDepthMax = 0;
}

void RecordLastStart(int slot) {
  ScanStatistics& st = gScanStatistics[slot + 1];
  if (slot == 0) {
    st.lastStart = OsGetTime();
    st.lastStart.subSecond *= 1000;  // microseconds to nanoseconds
  } else {
    const ScanClock& c = gScanClocks[slot + 1];
    st.lastStart = {c.second.seconds, c.second.subSecond * 100000};  // 100-us units to nanoseconds
  }
}

// ---- slow sequences ----

// A slot has a scan from the moment its scan loop makes the scan current until the scan ends; its timing
// starts once the slot's clocks are set to the scan's first aligned start. Tables, TableFile and the time
// functions of the slot take its clocks only then.
void SetSlotScan(int slot, LoggerAddr scan) {
  gSlowScanOfSlot[slot] = scan;
  ScanClock& c = gScanClocks[slot + 1];
  c.hasScan = scan != 0 ? 1 : 0;
  if (scan == 0) c.timingStarted = 0;
}

int32_t PowerMeasurementLock(int sequence) {
  int32_t r = OsTakeSemaphore(kMeasurementSemaphore, kWaitForEver);
  if (r == 0) HwAnalogPower(1, sequence);
  return r;
}

void WaitSlowScanStart(int slot, const SlowScanRecord& s) {
  int sequence = slot + 1;
  uint32_t wait = 0;
  for (;;) {
    wait = AlignedStartWait(OsGetTime(), s.interval);
    OsSleep(0, 1, static_cast<int32_t>(wait / 10));
    if (gWakeFlags[sequence] == 0) break;
    gWakeFlags[sequence] = 0;  // a restart request while waiting: wait for the next aligned start
  }
  AdvanceScanClock(sequence, wait);
  gScanClocks[sequence].timingStarted = 1;
}

void StartSlowScanRun(int slot, SlowScanRecord& s) {
  int sequence = slot + 1;
  OsClearEvent(ScanEvent(sequence));
  bool measures = (!Sequential() && s.slotCount > 0) || slot == 0;
  if ((s.scanFlags & kScanWaitDigTrig) != 0) {
    HwArmPortTrigger(s.triggerMode, ScanEvent(sequence), 0);
    OsWaitEventBlocking(ScanEvent(sequence));
    RecordLastStart(slot);
    AdvanceScanClock(sequence, s.interval);
  } else {
    OsSetTimerPeriod(ScanTimer(sequence), static_cast<int32_t>(s.interval));
    if (measures) {
      OsSignalEvent(MeasurementEvent(sequence));
      OsSignalEvent(MeasurementEvent(sequence));
    }
  }
  if (Sequential() && slot > 0 && s.resultBytes != 0)
    while (PowerMeasurementLock(sequence) != 0) {
    }
  if (!Sequential() && (s.scanFlags & kScanReadsPeripheralBus) != 0 && s.slotCount == 0) HwRearmScanTrigger();
  if (measures) {
    OsWaitEventBlocking(MeasurementEvent(sequence));
    StampStart(sequence);
  }
}

void StopSlowScanTrigger(int slot, const SlowScanRecord& s) {
  if ((s.scanFlags & kScanWaitDigTrig) != 0)
    HwDisarmPortTrigger(s.triggerMode);
  else
    OsSetTimerPeriod(ScanTimer(slot + 1), 0);
}

void RestartSlowScan(int slot, SlowScanRecord& s) {
  do {
    StopSlowScanTrigger(slot, s);
    gWakeFlags[slot + 1] = 0;
    WaitSlowScanStart(slot, s);
    StartSlowScanRun(slot, s);
  } while (gWakeFlags[slot + 1] != 0);
}

void RunSlowScanLoop(int slot, uint32_t scan) {
  int sequence = slot + 1;
  SlowScanRecord* s = SlowScanRecordOf(slot, scan);
  if (s == nullptr) return;
  OsEnterCritical();
  SetSlotScan(slot, AddrOf(s));
  s->runs = 0;
  gWakeFlags[sequence] = 0;
  uint32_t flags = 0;
  for (int k = 1; k < kSlowSlots; ++k)
    if (const auto* other = HostPtr<SlowScanRecord>(gSlowScanOfSlot[k])) flags |= other->scanFlags;
  OsExitCritical();
  OsSetTaskPriority(0, kScanPriority - sequence);
  do {
    OsClearEvent(ScanEvent(sequence));
    gWakeFlags[sequence] = 0;
    OsSetTimerPeriod(ScanTimer(sequence), 0);
    OsWaitStatusBits(kStatusWord, flags, kWaitForEver);
    if (slot > 0 && (s->scanFlags & kScanReadsPeripheralBus) != 0) HwInitScanTrigger();
    WaitSlowScanStart(slot, *s);
    StartSlowScanRun(slot, *s);
  } while (gWakeFlags[sequence] != 0);
}

// Pending scan events of a slow scan that did not wait for them are runs it missed.
void TakeMissedRuns(int slot, SlowScanRecord& s) {
  int sequence = slot + 1;
  if (gWakeFlags[sequence] != 0) return;
  for (int32_t n = OsPendingEvents(sequence); n > 0; --n) {
    gScanStatistics[sequence].skipped += 1;
    AdvanceScanClock(sequence, s.interval);
    OsConsumeEvent(ScanEvent(sequence));
  }
}

LoggerAddr NextSlowScanPipeLine(NextScanRecord& r, int slot) {
  int sequence = slot + 1;
  SlowScanRecord* s = SlowScanRecordOf(slot, r.scanNumber);
  if (s == nullptr) return r.head.next;
  RecordLastStart(slot);
  if (AddrOf(s) != gSlowScanOfSlot[slot]) {
    RunSlowScanLoop(slot, r.scanNumber);
    s->runs += 1;
    if (s->count != 0 && s->runs >= s->count) return r.head.next;
    return Follow(s->loopLink);
  }
  MeasureProcessTime(sequence);
  AdvanceScanClock(sequence, s->interval);
  OsEnterCritical();
  OsClearEvent(ScanEvent(sequence));
  s->runs += 1;
  bool done = s->count != 0 && s->runs >= s->count;
  OsExitCritical();
  if (done) {
    ClearStatistics(sequence);
    StopSlowScanTrigger(slot, *s);
    SetSlotScan(slot, 0);
    return r.head.next;
  }
  if (s->slotCount > 0) {
    OsWaitEventBlocking(MeasurementEvent(sequence));
    if (gWakeFlags[sequence] != 0) RestartSlowScan(slot, *s);
    uint32_t missed = s->skipped;
    s->skipped = 0;
    if (slot == 0 || gScanStatistics[sequence].late == 0) gScanStatistics[sequence].skipped += missed;
    AdvanceScanClock(sequence, uint64_t{missed} * s->interval);
  } else {
    TakeMissedRuns(slot, *s);
    OsWaitEvent(ScanEvent(sequence), kWaitForEver);
    if (gWakeFlags[sequence] != 0) RestartSlowScan(slot, *s);
    if (!Sequential() && (s->scanFlags & kScanReadsPeripheralBus) != 0) HwRearmScanTrigger();
  }
  StampStart(sequence);
  return Follow(s->loopLink);
}

LoggerAddr NextSlowScanSequential(NextScanRecord& r, int slot) {
  int sequence = slot + 1;
  SlowScanRecord* s = SlowScanRecordOf(slot, r.scanNumber);
  if (s == nullptr) return r.head.next;
  s->runs += 1;
  if (AddrOf(s) != gSlowScanOfSlot[slot]) {
    RunSlowScanLoop(slot, r.scanNumber);
    if (s->count != 0) return r.head.next;
    return Follow(s->loopLink);
  }
  RecordLastStart(slot);
  AdvanceScanClock(sequence, s->interval);
  MeasureProcessTime(sequence);
  if (s->count != 0 && s->runs >= s->count) {
    StopSlowScanTrigger(slot, *s);
    SetSlotScan(slot, 0);
    return r.head.next;
  }
  TakeMissedRuns(slot, *s);
  bool measures = slot > 0 && s->resultBytes != 0;
  if (measures) HwAnalogPower(0, sequence);
  OsWaitEvent(ScanEvent(sequence), kWaitForEver);
  if (gWakeFlags[sequence] != 0) RestartSlowScan(slot, *s);
  StampStart(sequence);
  if (measures)
    while (PowerMeasurementLock(sequence) != 0) {
    }
  return Follow(s->loopLink);
}

// ---- the main sequence ----

// Waits for the aligned start of the main scan and sets the main clocks to it.
void WaitMainScanStart(ScanRecord& s, int32_t resync, int32_t mode) {
  uint32_t interval = s.interval;
  if ((s.runFlags & kRunNoCatchUp) != 0 && interval != 0) {
    interval = (kUnitsPerSecond + interval - 1) / interval * interval;
    OsSetTimerPeriod(ScanTimer(0), static_cast<int32_t>(interval));
  }
  LoggerSeconds now = OsGetTime();
  if (resync != 0) {
    now.subSecond += 5000;
    now.seconds += now.subSecond / 1000000;
    now.subSecond %= 1000000;
  }
  uint32_t wait = AlignedStartWait(now, interval);
  OsSleep(0, 1, static_cast<int32_t>(wait / 10));
  AdvanceScanClock(0, wait);
  // Every TimedControl declaration starts its cycle with the scan: state 2 in a running mode, else 1.
  for (LoggerAddr d = gTimedControlList; d != 0; d = HostPtr<TimedControlDecl>(d)->next)
    HostPtr<TimedControlDecl>(d)->state = mode != 0 ? 2 : 1;
}

// Rotates the current result buffers to the scan's buffer index.
void PointCurrentBuffers(const ScanRecord& s) {
  ResultBuffers& b = ResultBufferState();
  b.result.current = b.result.base + s.bufferIndex * s.resultBytes;
  if (s.shortResultBytes != 0)
    b.shortResult.current = b.shortResult.base + s.bufferIndex * s.shortResultBytes;
  if (s.serialResultBytes != 0) b.serial.current = b.serial.base + s.bufferIndex * s.serialResultBytes;
  if (s.pulseBytes != 0) b.pulse.current = b.pulse.base + s.bufferIndex * s.pulseBytes;
}

// Each run of a main scan starts with the transfers of its serial devices. The chain functions write
// one after another from the write pointer, and each executor reads its record's offset in the scan's
// current serial result area: the chain starts at the beginning of that area.
void RunSerialDeviceChain(const ScanRecord& s) {
  if (s.serialChain == kEmptySerialChain) return;
  gQrbWritePointer = ResultBufferState().serial.current;
  RunQrbChain(s.serialChain);
}

void PostToSerialDevices(const ScanRecord& s) {
  if (s.serialChain != kEmptySerialChain) OsPostMessage(kSerialDeviceQueue, s.serialChain, 0);
}

// The main scan reached its count (or an ExitScan): it stops running.
void StopMainScan(const ScanRecord& s) {
  gMainScanRunning = 0;
  OsScanStateChanged(0, 0);
  if (gBusModules != 0) HwKxbStop();
  if ((s.runFlags & kRunNoBackgroundCal) != 0) OsSetTimerPeriod(ScanTimer(1), 0);
  gCurrentScan = 0;
}

// Entering a scan's NextScan while another main scan is current: this scan takes over.
LoggerAddr TakeOverMainScan(NextScanRecord& r, ScanRecord& s) {
  SelectMainScan(r.scanNumber, 0);
  StampStart(0);
  if (s.count != 0) {
    s.runs += 1;
    if (s.runs >= s.count) return r.head.next;
  }
  return Follow(s.loopLink);
}

void DropBacklog(ScanRecord& s, int32_t depth) {
  gScanStatistics[0].skipped += static_cast<uint32_t>(depth);
  AdvanceScanClock(0, uint64_t{static_cast<uint32_t>(depth)} * s.interval);
  OsEnterCritical();
  s.pending -= static_cast<uint32_t>(depth);
  s.bufferIndex = s.previousIndex = 0;
  PostToSerialDevices(s);
  OsClearEvent(ScanEvent(0));
  OsExitCritical();
}

LoggerAddr NextMainScanPipeLine(NextScanRecord& r) {
  ScanRecord* sp = MainScanRecord(r.scanNumber);
  if (sp == nullptr) return r.head.next;
  ScanRecord& s = *sp;
  if (AddrOf(sp) != gCurrentScan) return TakeOverMainScan(r, s);

  gMainScanStarted = 0;
  MeasureProcessTime(0);
  gRunCounter += 1;
  s.runs += 1;
  int32_t depth = static_cast<int32_t>(s.pending - s.runs);
  if (s.count != 0 && s.runs >= s.count) {
    ClearStatistics(0);
    StopMainScan(s);
    return r.head.next;
  }
  gPendingDepth = depth;
  gPendingDepthMax = std::max(gPendingDepthMax, depth);
  AdvanceScanClock(0, s.interval);

  bool resync = gResyncRequest != 0;
  if (!resync) {
    if (depth < static_cast<int32_t>(s.buffers)) {
      s.bufferIndex = s.buffers != 0 ? (s.bufferIndex + 1) % s.buffers : 0;
    } else if ((s.runFlags & (kRunNoCatchUp | kRunNoCatchUpOther)) == 0) {
      DropBacklog(s, depth);
    }
    PointCurrentBuffers(s);
    resync = OsWaitEvent(ScanEvent(0), kWaitForEver) == kOsTimedOut;
  }
  if (resync) {
    gResyncRequest = 0;
    do {
      OsScanStateChanged(1, 0);
      int32_t backlog = static_cast<int32_t>(s.pending - s.runs);
      s.pending -= static_cast<uint32_t>(backlog);
      s.bufferIndex = s.previousIndex = 0;
      OsClearEvent(ScanEvent(0));
      PostToSerialDevices(s);
      gScanStatistics[0].skipped += static_cast<uint32_t>(backlog);
      WaitMainScanStart(s, 1, 0);
      OsArmScanTimer();
    } while (OsWaitEvent(ScanEvent(0), kWaitForEver) == kOsTimedOut);
  }
  if (gWakeFlags[0] != 0) {
    gWakeFlags[0] = 0;
    ResyncScanClock();
  }
  StampStart(0);
  RunSerialDeviceChain(s);
  return Follow(s.loopLink);
}

LoggerAddr NextMainScanSequential(NextScanRecord& r) {
  ScanRecord* sp = MainScanRecord(r.scanNumber);
  if (sp == nullptr) return r.head.next;
  ScanRecord& s = *sp;
  if (AddrOf(sp) != gCurrentScan) return TakeOverMainScan(r, s);

  AdvanceScanClock(0, s.interval);
  MeasureProcessTime(0);
  gRunCounter += 1;
  s.runs += 1;
  if (s.count != 0 && s.runs >= s.count) {
    HwAnalogPower(0, 0);
    ClearStatistics(0);
    StopMainScan(s);
    return r.head.next;
  }
  ResultBuffers& b = ResultBufferState();
  int32_t result;
  do {
    int32_t depth = OsPendingEvents(0);
    gPendingDepthMax = std::max(gPendingDepthMax, depth);
    if ((depth != 0 || gResyncRequest != 0) && gWakeFlags[0] == 0) {
      gResyncRequest = 0;
      OsEnterCritical();
      s.pending -= static_cast<uint32_t>(depth);
      PostToSerialDevices(s);
      OsClearEvent(ScanEvent(0));
      OsExitCritical();
      gScanStatistics[0].skipped += static_cast<uint32_t>(depth);
      AdvanceScanClock(0, uint64_t{static_cast<uint32_t>(depth)} * s.interval);
    }
    b.result.current = b.result.base;
    b.shortResult.current = b.shortResult.base;
    b.serial.current = b.serial.base;
    b.pulse.current = b.pulse.base + s.bufferIndex * s.pulseBytes;
    s.bufferIndex = s.buffers != 0 ? (s.bufferIndex + 1) % s.buffers : 0;
    HwAnalogPower(0, 0);
    OsSetTaskPriority(0, kIdlePriority);
    result = OsWaitEvent(ScanEvent(0), kWaitForEver);
  } while (result == kOsTimedOut);
  if (gWakeFlags[0] != 0) {
    gWakeFlags[0] = 0;
    ResyncScanClock();
  }
  HwAnalogPower(1, 0);
  OsSetTaskPriority(0, kScanPriority);
  StampStart(0);
  RunSerialDeviceChain(s);
  return Follow(s.loopLink);
}

LoggerAddr ExecScanHead(LoggerAddr record, bool sequential) {
  auto& r = RecordAt<ScanHeadRecord>(record);
  if (r.sequence != 0) {
    int slot = r.sequence - 1;
    if (slot < kSlowSlots) {
      gScanStatistics[slot + 1].late = 0;
      RunSlowScanLoop(slot, r.scanNumber);
    }
  } else {
    gScanStatistics[0].processTimeMax = 0;
    SelectMainScan(r.scanNumber, 1);
    StampStart(0);
    if (sequential) HwAnalogPower(1, 0);
  }
  return r.head.next;
}

}  // namespace

void ResetElapsedTimeState() {
  for (ScanStatistics& st : gScanStatistics) {
    st.startTicks = 0;
    st.startStamped = 0;
  }
}

uint32_t AlignedStartWait(const LoggerSeconds& now, uint32_t interval) {
  if (interval == 0) return 0;
  uint64_t withinHour = uint64_t{now.seconds % 3600} * kUnitsPerSecond + now.subSecond / 100;
  uint64_t position = withinHour;
  if (interval > kUnitsPerHour) position = uint64_t{now.seconds / 3600 % 24} * kUnitsPerHour + withinHour;
  return interval - static_cast<uint32_t>(position % interval);
}

void AdvanceScanClock(int sequence, uint64_t units) {
  ScanClock& c = gScanClocks[sequence];
  uint64_t sub = c.second.subSecond + units;
  c.second.seconds += static_cast<uint32_t>(sub / kUnitsPerSecond);
  c.second.subSecond = static_cast<uint32_t>(sub % kUnitsPerSecond);
  uint64_t withinHour = static_cast<uint64_t>(static_cast<uint32_t>(c.withinHour)) + units;
  c.hours += static_cast<int32_t>(withinHour / kUnitsPerHour);
  c.withinHour = static_cast<int32_t>(withinHour % kUnitsPerHour);
}

void SelectMainScan(uint32_t scan, int32_t) {
  ScanRecord* s = MainScanRecord(scan);
  if (s == nullptr) return;
  gCurrentScan = AddrOf(s);
  RunSerialDeviceChain(*s);
  gMainScanStarted = 1;
  gMainScanRunning = 1;
}

void ResyncScanClock() {
  const ScanRecord* s = CurrentScanRecord();
  AlignScanClock(s != nullptr ? static_cast<int32_t>(s->interval) : 0);
}

void RunRecordList(int slot) {
  if (slot < 0 || slot + 1 >= static_cast<int>(std::size(gSequenceFirstRecord))) return;
  RunRecordChain(gSequenceFirstRecord[slot + 1]);
}

void RunTaskLoop(int32_t queue) {
  for (;;) {
    LoggerAddr r = OsReceiveMessage(queue, kWaitForEver);
    while (r != 0 && static_cast<int32_t>(r) > 0) r = RunExecutor(r);
  }
}

LoggerAddr ExecBeginProg(LoggerAddr record) { return RecordAt<RecordHead>(record).next; }

void StartSlowSequenceTasks() {
  if (gHostHooks.startTask == nullptr) return;
  int slots = std::min<int>(gPass1ScanCounts.sequenceCount, kSlowSlots);
  for (int slot = 0; slot < slots; ++slot)
    if (gSequenceFirstRecord[slot + 1] != 0) HostStartTask(slot + 1, [](int32_t s) { RunRecordList(s); }, slot);
}

LoggerAddr ExecSequence(LoggerAddr record) {
  auto& r = RecordAt<SequenceRecord>(record);
  gResultWordCount = gShortResultWordCount = gSerialResultWordCount = 0;
  if (r.sequence == 0) return 0;
  // Only the main sequence reaches the first SlowSequence; a later one is reached by the chain of the
  // slow sequence before it, whose own chain ends there (it neither starts the sequences again nor runs
  // on into the next one's records).
  if (r.sequence != 1) return 0;
  int slots = std::min<int>(gPass1ScanCounts.sequenceCount, kSlowSlots);
  // Where the slow sequences run as tasks since the run started, the main sequence lets them run on;
  // else it runs them in turn.
  if (!HostRunTasksToEnd())
    for (int slot = 0; slot < slots; ++slot) RunRecordList(slot);
  return r.head.next;
}

LoggerAddr ExecEndSequence(LoggerAddr) { return 0; }

LoggerAddr ExecScanPipeLine(LoggerAddr record) { return ExecScanHead(record, false); }
LoggerAddr ExecScanSequential(LoggerAddr record) { return ExecScanHead(record, true); }

LoggerAddr ExecNextScanPipeLine(LoggerAddr record) {
  auto& r = RecordAt<NextScanRecord>(record);
  if (r.sequence == 0) {
    EndPulseCountPass();
    return NextMainScanPipeLine(r);
  }
  int slot = r.sequence - 1;
  return slot < kSlowSlots ? NextSlowScanPipeLine(r, slot) : r.head.next;
}

LoggerAddr ExecNextScanSequential(LoggerAddr record) {
  auto& r = RecordAt<NextScanRecord>(record);
  if (r.sequence == 0) {
    EndPulseCountPass();
    return NextMainScanSequential(r);
  }
  int slot = r.sequence - 1;
  return slot < kSlowSlots ? NextSlowScanSequential(r, slot) : r.head.next;
}

LoggerAddr ExecExitScan(LoggerAddr record) {
  auto& r = RecordAt<ScanMarkRecord>(record);
  if (r.sequence != 0) {
    int slot = r.sequence - 1;
    SlowScanRecord* s = SlowScanRecordOf(slot, r.scanNumber);
    if (s == nullptr) return r.head.next;
    if (Sequential() && slot > 0 && s->resultBytes != 0) HwAnalogPower(0, r.sequence);
    OsEnterCritical();
    LoggerAddr next = Follow(s->exitLink);
    SetSlotScan(slot, 0);
    StopSlowScanTrigger(slot, *s);
    OsExitCritical();
    return next;
  }
  EndPulseCountPass();
  ScanRecord* s = MainScanRecord(r.scanNumber);
  if (s == nullptr) return r.head.next;
  if (Sequential()) HwAnalogPower(0, 0);
  LoggerAddr next = Follow(s->exitLink);
  StopMainScan(*s);
  return next;
}

LoggerAddr ExecContinueScan(LoggerAddr record) {
  auto& r = RecordAt<ScanMarkRecord>(record);
  uint32_t exitLink = 0;
  if (r.sequence != 0) {
    if (const SlowScanRecord* s = SlowScanRecordOf(r.sequence - 1, r.scanNumber)) exitLink = s->exitLink;
  } else if (const ScanRecord* s = MainScanRecord(r.scanNumber)) {
    exitLink = s->exitLink;
  }
  return exitLink != 0 ? RecordOfLink(exitLink) : r.head.next;
}

namespace {
void ResetScanRunState() {
  for (ScanClock& c : gScanClocks) c.hasScan = c.timingStarted = 0;
  for (uint8_t& w : gWakeFlags) w = 0;
  gResyncRequest = 0;
  for (ScanStatistics& st : gScanStatistics) st = {};
  gRunCounter = 0;
  gPendingDepth = gPendingDepthMax = 0;
}
CompileStateReset gScanRunReset(&ResetScanRunState);
}  // namespace
