// The synchronous serial-device bus: what every device instruction shares. Placement and address checks,
// the device chain that a main scan runs at its start, the time an executor waits for its device, the
// serial result buffer in which chain functions leave raw device data, the output-reset list, and the
// run-time protocol between a device executor and its chain function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

// Words 3, 4 and 5 of every device record: the chain function (an executor index: called with the
// record, it does the record's bus transfer and returns `next`), the address of the next entry's `fn`
// word (0 at the end of the chain), and the record itself.
struct QrbChainEntry {
  uint32_t fn;
  LoggerAddr next;
  LoggerAddr arg;
};
static_assert(sizeof(QrbChainEntry) == 12);

// The head every device record starts with: the CompiledRecord header and the chain entry.
struct QrbRecordHead {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
};
static_assert(sizeof(QrbRecordHead) == 24);
static_assert(offsetof(QrbRecordHead, chain) == 12);

// An entry of the output-reset list inside the records of output devices: the record, the reset routine
// (an executor index) and the previous list head.
struct QrbResetEntry {
  LoggerAddr arg;
  uint32_t fn;
  LoggerAddr next;
};
static_assert(sizeof(QrbResetEntry) == 12);

constexpr int32_t kQrbAddresses = 15;
constexpr uint32_t kQrbChainEnd = 0x80000000u;
constexpr int32_t kQrbBusSemaphore = 23;
constexpr int32_t kQrbDeviceEvent = 24;  // + the record's high-priority byte
constexpr uint32_t kQrbTransferStatusBit = 0x40;
constexpr uint32_t kQrbFloatNaN = 0xFFFFFFFFu;
constexpr uint32_t kQrbLongNaN = 0x80000000u;
constexpr uint8_t kNoCanBlock = 255;
constexpr uint8_t kNoReservedPort = 255;

extern LoggerAddr gQrbChainTail;   // the `next` word of the last entry of the chain being built; 0 = none
extern LoggerAddr gQrbResetList;   // head of the output-reset list; 0 = empty
extern LoggerAddr gQrbWritePointer;  // run time: where the next chain function writes raw device data
extern uint16_t gQrbAddressWord[kQrbAddresses];
extern uint8_t gCanBlockAddress;
extern uint8_t gReservedCapturePort;

// Placement of a device instruction (PipeLine mode, main sequence only): inside a Scan, not in a SubScan,
// not in a conditional. `block` is 0 for every instruction but the CAN block mode.
void CheckQrbPlacement(const char* name, int32_t block);
// 0 for an address 0..14, which books the bus control port; 1 (reported) otherwise.
int32_t CheckQrbAddress(int32_t address, const char* name);
// Reports that a device instruction lies outside Scan..NextScan in PipeLine mode; returns the error count.
int ReportQrbOutsideScan();
// The longest an executor waits for its device: the open scan's interval x 2 / 10, limited to 10..5000.
uint32_t QrbTimeBudget();
// Reserves `units` 16-bit units of the sequence's serial result area. `offset` receives the record's
// offset in it, `basePointer` (when given) the address of the pointer to the sequence's current area.
void QrbBufferAccount(uint32_t units, LoggerAddr* basePointer, uint32_t* offset);
// True in PipeLine mode in the main sequence: device records then join the open scan's chain.
bool QrbChainsRecords();
// Links the chain entry at `entry` (inside the record `record`) to the end of the open main scan's chain.
void LinkQrbChainEntry(LoggerAddr record, QrbChainEntry* entry, uint32_t fn);
// Puts the device record `record` on the chain (PipeLine main) or sets only its chain function; in
// PipeLine main outside a Scan reports it and returns false (the handler then returns -1).
bool JoinQrbChain(LoggerAddr record, QrbChainEntry* entry, uint32_t fn);
// Pushes the reset entry of an output device on the output-reset list.
void PushQrbReset(LoggerAddr record, QrbResetEntry* entry, uint32_t fn);

// Runs the chain from `entry` (the address of an entry's `fn` word) to its end.
void RunQrbChain(LoggerAddr entry);
// Sends every output device on the reset list the outputs of zero source values.
void RunQrbResetList();
// Copies `bytes` bytes in groups of four, reversing each group; a tail shorter than four is not copied.
void SwapBytes32(uint8_t* destination, const uint8_t* source, uint32_t bytes);

// Run-time protocol shared by the device executors. `sequence` and `highPriority` are the record's bytes.
bool QrbPipeLineMain(uint8_t sequence);
// PipeLine main: false when the main scan does not run or the device did not finish within `budget`.
bool QrbWaitForChain(uint8_t highPriority, uint32_t budget);
// Direct path: holds the device bus, points the write pointer at `area` (when not 0) and runs `fn`.
void QrbRunDirect(uint32_t fn, LoggerAddr record, LoggerAddr area);
// The direct path of a device that reads into its area: as QrbRunDirect, but without an area (no
// serial result buffer) the write pointer is 0, so that the transfer never writes where an earlier one
// left it.
void QrbRunDirectInto(uint32_t fn, LoggerAddr record, LoggerAddr area);
// A chain function's end: advances the write pointer and, in PipeLine main, signals the device event.
void QrbFinishTransfer(uint32_t units, uint8_t sequence, uint8_t highPriority);
// The raw-data area of a record: *basePointer + offset x 2 (0 when the base pointer is 0).
LoggerAddr QrbArea(LoggerAddr basePointer, uint32_t offset);
// Calls the chain function or reset routine `fn` with `record`.
LoggerAddr CallQrbFunction(uint32_t fn, LoggerAddr record);

// The sequence byte and the high-priority byte of a device record compiled now.
uint8_t QrbSequenceNow();
uint8_t QrbHighPriorityNow();
// A zero-filled device record with its executor, sequence and high-priority bytes.
template <typename Record>
Record* AllocQrbRecord(uint32_t executor) {
  auto* r = NewRecord<Record>(executor);
  r->sequence = QrbSequenceNow();
  r->highPriority = QrbHighPriorityNow();
  return r;
}
// Run time: the values of an operand pair, at its compile-time address or its code evaluated now for
// `reps` values (0 when there is neither).
LoggerAddr QrbOperand(LoggerAddr address, LoggerAddr code, int32_t reps);
// The instruction name of the statement being compiled and its parameter n as an integer.
const char* QrbInstructionName();
inline int32_t QrbParam(const uint32_t* header, int n) { return static_cast<int32_t>(header[n]); }
