/*
 * Holds the compile-time and run-time state of the serial-device bus and the helpers that every
 * device instruction calls. At compile time a device record has its placement and address checked
 * and gets a slice of its sequence's serial result area from QrbBufferAccount. In PipeLine main
 * the record is also linked onto the open scan's chain, and an output device is pushed on the
 * reset list. At run time RunQrbChain walks the chain. Each chain function writes at
 * gQrbWritePointer and calls QrbFinishTransfer, which signals the event that the record's executor
 * waits for in QrbWaitForChain. In the other modes the executors use QrbRunDirect instead, under
 * the bus semaphore.
 */
#include "measure/qrb_chain.h"

#include <algorithm>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executor_count.h"
#include "statements/executors.h"
#include "base/host_platform.h"
#include "statements/instruction_table.h"
#include "expr/evaluator.h"
#include "measure/measure_services.h"
#include "measure/terminal_usage.h"
#include "program/end_of_program.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"

LoggerAddr gQrbChainTail = 0;
LoggerAddr gQrbResetList = 0;
LoggerAddr gQrbWritePointer = 0;
// One 16-bit word per bus address 0..14, used in two ways: QrbControlOutSend merges masked outputs
// into it at run time, and CompileQRBGP24 uses it as its per-address instance counter.
uint16_t gQrbAddressWord[kQrbAddresses] = {};
uint8_t gCanBlockAddress = kNoCanBlock;
uint8_t gReservedCapturePort = kNoReservedPort;

namespace {

constexpr uint32_t kMinBudget = 10;
constexpr uint32_t kMaxBudget = 5000;
constexpr int32_t kTimeOut = -20;

void ResetQrbChain() {
  gQrbChainTail = 0;
  gQrbResetList = 0;
  gQrbWritePointer = 0;
  std::fill(std::begin(gQrbAddressWord), std::end(gQrbAddressWord), uint16_t{0});
  gCanBlockAddress = kNoCanBlock;
  gReservedCapturePort = kNoReservedPort;
}
CompileStateReset gQrbChainReset(&ResetQrbChain);

bool PipeLineMainCompile() { return gSequentialMode == 0 && gCurrentSequence == 0; }

}  // namespace

// The checks apply only in PipeLine main. The SubScan and conditional errors exclude each other,
// so a conditional inside a SubScan reports only the SubScan. A missing Scan can be reported
// together with either of them.
void CheckQrbPlacement(const char* name, int32_t block) {
  if (block == 0) gCanBlockAddress = kNoCanBlock;
  if (!PipeLineMainCompile()) return;
  if (gOpenScanCount == 0) ReportError("%s must be used within a Scan.", name);
  if (gInSubScan != 0)
    ReportError("%s cannot be used within a SubScan.", name);
  else if (gScanDepth != 0)
    ReportError("%s illegally used inside conditional statement.", name);
}

// The returned 1 lets CompileQRBGP24 skip its instance counter for an address outside the bus.
int32_t CheckQrbAddress(int32_t address, const char* name) {
  if (address >= 0 && address < kQrbAddresses) {
    AllocPort(HwGetQrbPort(), kPortUseQrb, name, 0);
    return 0;
  }
  ReportError("Invalid QRB Address: %d, must be 0 - 14.", address);
  return 1;
}

int ReportQrbOutsideScan() {
  return ReportError("QRB instruction must be in Scan..NextScan, unless SequentialMode is used.");
}

// The budget is the interval x 2 / 10, clamped. An interval of 1000 gives 200. An interval of 30
// gives 6, which is raised to 10. An interval of 100000 gives 20000, which is cut to 5000. With no
// scan record the interval is 0, which gives 10.
uint32_t QrbTimeBudget() {
  uint32_t interval = 0;
  if (gCurrentSequence != 0) {
    int slot = gCurrentSequence - 1;
    if (slot < kSlowSlots) {
      if (const SlowScanRecord* s = HostPtr<SlowScanRecord>(gSlowScanOfSlot[slot])) interval = s->interval;
    }
  } else if (const ScanRecord* s = CurrentScanRecord()) {
    interval = s->interval;
  }
  // Computed in 64 bits: a day-long interval must not wrap before the limit applies.
  uint64_t budget = uint64_t{interval} * 2 / 10;
  return static_cast<uint32_t>(std::clamp<uint64_t>(budget, kMinBudget, kMaxBudget));
}

// Records are packed one after another, and the offset is the running count before this record's
// units are added. Three records of 2, 3 and 1 units get offsets 0, 2 and 5.
void QrbBufferAccount(uint32_t units, LoggerAddr* basePointer, uint32_t* offset) {
  if (offset != nullptr) *offset = gSerialResultWordCount;
  if (basePointer != nullptr) {
    ResultBuffers& b = ResultBufferState();
    // The main sequence's area: a ProcHiPri block reads the previous scan's results, but the previous
    // serial pointer is kept by the run time outside the logger's address space, so records compiled
    // inside the block read the current area too.
    if (gCurrentSequence != 0)
      *basePointer = AddrOf(&b.slowSerial[std::min<int>(gCurrentSequence - 1, kSlowSlots - 1)].current);
    else
      *basePointer = AddrOf(&b.serial.current);
  }
  // Outside any open Scan the count is closed. The sequence's largest count is kept (sequences
  // above 5 share slot 5, compared as signed values), and the next scan starts again at 0.
  if (gOpenScanCount == 0) {
    uint32_t& max = gSerialResultWordMax[std::min<int>(gCurrentSequence, 5)];
    if (static_cast<int32_t>(units) > static_cast<int32_t>(max)) max = units;
    gSerialResultWordCount = 0;
  } else {
    gSerialResultWordCount += units;
  }
}

bool QrbChainsRecords() { return PipeLineMainCompile(); }

// Entries are linked through the addresses of their fn words. The fn, next, arg order lets
// RunQrbChain read a whole entry from that address. The scan's serialChain takes its first entry,
// and each later entry is written into the previous tail's next word. The new entry's next stays 0
// until another entry follows.
void LinkQrbChainEntry(LoggerAddr record, QrbChainEntry* entry, uint32_t fn) {
  entry->fn = fn;
  entry->arg = record;
  entry->next = 0;
  LoggerAddr at = AddrOf(&entry->fn);
  if (ScanRecord* s = CurrentScanRecord(); s != nullptr && s->serialChain == kEmptySerialChain)
    s->serialChain = at;
  if (gQrbChainTail != 0) StoreAt<uint32_t>(HostPtr<uint32_t>(gQrbChainTail), at);
  gQrbChainTail = AddrOf(&entry->next);
}

// Outside PipeLine main the record keeps its chain function but joins no chain. Its executor then
// runs the transfer directly.
bool JoinQrbChain(LoggerAddr record, QrbChainEntry* entry, uint32_t fn) {
  if (!PipeLineMainCompile()) {
    entry->fn = fn;
    return true;
  }
  if (gOpenScanCount == 0) {
    ReportQrbOutsideScan();
    return false;
  }
  LinkQrbChainEntry(record, entry, fn);
  return true;
}

// Each entry is pushed at the head, so RunQrbResetList visits output devices in the reverse of
// their compile order.
void PushQrbReset(LoggerAddr record, QrbResetEntry* entry, uint32_t fn) {
  entry->arg = record;
  entry->fn = fn;
  entry->next = gQrbResetList;
  gQrbResetList = AddrOf(entry);
}

LoggerAddr CallQrbFunction(uint32_t fn, LoggerAddr record) {
  if (fn >= kExecutorCount || ExecutorTable[fn] == nullptr) return 0;
  return ExecutorTable[fn](record);
}

// Each chain function returns its entry's next word. The walk stops on 0 or kQrbChainEnd, and
// CallQrbFunction also yields 0 for an unknown index.
void RunQrbChain(LoggerAddr entry) {
  while (entry != 0 && entry != kQrbChainEnd) {
    const QrbChainEntry* e = HostPtr<QrbChainEntry>(entry);
    entry = CallQrbFunction(e->fn, e->arg);
  }
}

// The list is walked under the bus semaphore, following the entries' own next links, and each
// routine's return value is ignored.
void RunQrbResetList() {
  HwQrbPrepare();
  if (gQrbResetList == 0) return;
  OsTakeSemaphore(kQrbBusSemaphore, 0);
  for (LoggerAddr at = gQrbResetList; at != 0;) {
    const QrbResetEntry* e = HostPtr<QrbResetEntry>(at);
    CallQrbFunction(e->fn, e->arg);
    at = e->next;
  }
  OsGiveSemaphore(kQrbBusSemaphore);
}

// Example: bytes 01 02 03 04 05 06 give 04 03 02 01. The last two destination bytes are left
// untouched.
void SwapBytes32(uint8_t* destination, const uint8_t* source, uint32_t bytes) {
  for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
    uint8_t group[4] = {source[i + 3], source[i + 2], source[i + 1], source[i]};
    std::copy(group, group + 4, destination + i);
  }
}

bool QrbPipeLineMain(uint8_t sequence) { return gSequentialMode == 0 && sequence == 0; }

// A ProcHiPri record waits on event 25 and any other record on 24, the same events that
// QrbFinishTransfer signals.
bool QrbWaitForChain(uint8_t highPriority, uint32_t budget) {
  if (gMainScanRunning == 0) return false;
  return OsWaitEvent(kQrbDeviceEvent + highPriority, static_cast<int32_t>(budget)) != kTimeOut;
}

void QrbRunDirect(uint32_t fn, LoggerAddr record, LoggerAddr area) {
  OsTakeSemaphore(kQrbBusSemaphore, 0);
  OsSetStatusBits(1, kQrbTransferStatusBit);
  if (area != 0) gQrbWritePointer = area;
  CallQrbFunction(fn, record);
  OsClearStatusBits(1, kQrbTransferStatusBit);
  // The bus is given back when the transfer ends, so that the next device can take it.
  OsGiveSemaphore(kQrbBusSemaphore);
}

void QrbRunDirectInto(uint32_t fn, LoggerAddr record, LoggerAddr area) {
  if (area == 0) gQrbWritePointer = 0;
  QrbRunDirect(fn, record, area);
}

void QrbFinishTransfer(uint32_t units, uint8_t sequence, uint8_t highPriority) {
  // Without an area (no buffer) the pointer stays 0 rather than pointing into low memory.
  if (gQrbWritePointer != 0) gQrbWritePointer += units * 2;
  if (QrbPipeLineMain(sequence)) OsSignalEvent(kQrbDeviceEvent + highPriority);
}

// basePointer is the address of a pointer, not of the area itself. If that pointer holds 0x1000
// and the offset is 3, the area is 0x1006. If it holds 0, the result is 0 and nothing is written.
LoggerAddr QrbArea(LoggerAddr basePointer, uint32_t offset) {
  if (basePointer == 0) return 0;
  LoggerAddr base = LoadAt<uint32_t>(HostPtr<uint32_t>(basePointer));
  return base == 0 ? 0 : base + offset * 2;
}

uint8_t QrbSequenceNow() { return gCurrentSequence; }

uint8_t QrbHighPriorityNow() { return gProcHiPriOpen != 0 ? 1 : 0; }

LoggerAddr QrbOperand(LoggerAddr address, LoggerAddr code, int32_t reps) {
  if (address != 0) return address;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

const char* QrbInstructionName() { return InstructionTable[gCurrentInstruction].name; }
