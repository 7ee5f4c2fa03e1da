// The registry of the peripheral-bus modules: the module records (one per bus address), the uses of a
// module by each scan with the commands that tell the module what to do, the receive records through
// which a module's results come back, the per-scan bus block, the address and bit-rate checks, and the
// byte-order and signature helpers that serialise commands into a module's configuration image.
// BusModuleRecord, gBusModules and ModuleTypeName are in measure_services.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/measure_services.h"

// What a module must do for one instruction; embedded in the instruction's record (the structural
// markers are blocks of their own). The payload of `count` words follows the header.
struct BusCommandRecord {
  float time;            // microseconds the module needs
  uint32_t resultBytes;  // bytes of results the module returns
  uint32_t indexWord;    // bits 24-31 sequence slot, 16-23 scan index, 0-15 position in the scan
  LoggerAddr receiveRecord;
  uint32_t serialLength;  // 4 x count + 4
  uint16_t kind;
  uint16_t count;
};
static_assert(sizeof(BusCommandRecord) == 24);
static_assert(offsetof(BusCommandRecord, kind) == 20);

inline uint32_t* BusCommandPayload(BusCommandRecord* command) {
  return HostPtr<uint32_t>(AddrOf(command) + sizeof(BusCommandRecord));
}

// One use of a module, or a structural marker, on a scan's use list.
struct BusModuleUse {
  int32_t type;
  int32_t address;  // bus address, or a marker below
  LoggerAddr command;
  LoggerAddr next;
};
static_assert(sizeof(BusModuleUse) == 16);

constexpr int32_t kMarkSubScanBegin = -1;
constexpr int32_t kMarkSubScanEnd = -2;
constexpr int32_t kMarkCycleTime = -3;
constexpr int32_t kMarkBlockEnd = -4;

// Structural command kinds.
constexpr uint16_t kBusKindSubScanBegin = 6;
constexpr uint16_t kBusKindSubScanEnd = 7;
constexpr uint16_t kBusKindCycleTime = 16;
constexpr uint16_t kBusKindBlockBegin = 40;
constexpr uint16_t kBusKindBlockEnd = 41;

// The ring through which the host bus driver delivers a module's results.
struct BusReceiveRecord {
  LoggerAddr next;
  uint16_t id;          // bus address << 4 | stream number
  uint16_t kind;        // 2 for scan data
  uint32_t blockBytes;  // bytes per scan; 0 = no buffer
  uint32_t minBuffers;
  LoggerAddr ringStart;
  LoggerAddr ringEnd;
  LoggerAddr writePosition;
  LoggerAddr readPosition;
  uint32_t depth;  // blocks in the ring
  LoggerAddr scanBusBlock;
  uint8_t state;  // 255 until the module is synchronised
  uint8_t pad[3];
};
static_assert(sizeof(BusReceiveRecord) == 44);

// One per scan that reads module-bus data.
struct ScanBusBlock {
  uint32_t sequenceMask;  // 1 << sequence number
  uint32_t runTime;
  uint32_t idle;           // 65535 at creation
  uint32_t requiredMs;     // the largest module need
  uint32_t moduleAddress;  // address word of the module that needs it
  LoggerAddr buffers;      // ScanBusBuffer list
};
static_assert(sizeof(ScanBusBlock) == 24);

struct ScanBusBuffer {
  uint32_t resultBytes;
  LoggerAddr receiveRecord;
  LoggerAddr next;
};
static_assert(sizeof(ScanBusBuffer) == 12);

// One KXBAddModule statement.
struct KxbModuleEntry {
  LoggerAddr next;
  uint32_t key;  // type << 18 | (serial number & 0x3FFFF)
  LoggerAddr name;
  uint8_t address;
  uint8_t busPort;
  uint8_t pad[2];
};
static_assert(sizeof(KxbModuleEntry) == 16);

extern LoggerAddr gSequentialBusUses;
extern LoggerAddr gKxbModuleList;

// The type code of a module name (exact case), -1 for none.
int32_t ModuleTypeByName(const char* name);
// True when `declared` is `other` or can also serve it.
bool ModuleTypesCompatible(int32_t declared, int32_t other);
// The analog module family: 220-223 and 225-231.
bool IsAnalogFamilyType(int32_t type);

// Strips the bus offset (1000, 2000) and returns 1..120; reports "KXB Address must be 1..120." and
// returns 1 otherwise.
int32_t CheckBusAddress(int32_t parameter);
// 1..5 for 1000, 500, 250, 125 and 50 kbit/s; -1 otherwise.
int32_t KxbBitRateCode(int32_t rate);

// Appends a use of module `type` at `address` with `command` to the open scan's use list and returns the
// module record (creating and registering it on first use); 0 for a marker, when there is no list, or
// when the address belongs to a module of another type.
BusModuleRecord* CompileBusModuleUse(int32_t address, int32_t type, BusCommandRecord* command);
BusModuleRecord* FindBusModule(uint32_t addressWord);
BusReceiveRecord* AddBusReceiveRecord(uint32_t id, uint16_t kind, uint32_t blockBytes, uint32_t minBuffers,
                                      uint32_t depth);
BusReceiveRecord* FindBusReceiveRecord(BusModuleRecord* module, uint32_t id);
void AddScanBusBuffer(BusReceiveRecord* receive, uint32_t resultBytes, int32_t sequence, uint32_t scanIndex);
// The ScanBusBlock of a scan (sequence 0: main scan `scanIndex`, else that slow sequence's scan),
// created when absent; null when there is no such scan.
ScanBusBlock* ScanBusBlockOf(int32_t sequence, uint32_t scanIndex);

// Structural commands.
BusCommandRecord* MakeBusSubScanCommand(int32_t interval, int32_t units, int32_t count);
void AddBusSubScanEndCommand();
void AddBusCycleTimeCommand();
BusCommandRecord* MakeBusBlockCommand(uint32_t word);
void AddBusBlockEndCommand();
// Allocates a zeroed command block with `count` payload words, its kind and its serialised length.
BusCommandRecord* NewBusCommand(uint16_t kind, uint16_t count);
// Sets a command's header: kind, count and serialised length.
void SetBusCommandShape(BusCommandRecord* command, uint16_t kind, uint16_t count);

// Serialisation.
void CopyBytesSwapped32(uint8_t* destination, const uint8_t* source, int32_t bytes);
void CopyBytesSwapped16(uint8_t* destination, const uint8_t* source, int32_t bytes);
// Writes a command from its kind field on: kind and count big-endian, then the payload words
// big-endian; `bytes` is the serialised length.
void CopyBusCommand(uint8_t* destination, const BusCommandRecord* source, int32_t bytes);
// The two bytes {x (high), y (low)} that make the signature of a range signed `signature` zero.
uint16_t SignatureNullifier(uint16_t signature);

// ---- run time: reading a module's results (the compiler never runs these) ----

// The wake flag of the current sequence: 0 running, kBusWakeStopping stopping, any other value aborts a
// wait for module data.
uint8_t BusAbortState();
constexpr uint8_t kBusWakeStopping = 2;

// Takes the next value (4 bytes, 8 when `wide`) of the ring into `out`: 1 when `out` holds a value (all
// ones when the module did not answer), 0 when the sequence is stopping and nothing was stored.
int32_t ReadBusValue(BusReceiveRecord* receive, uint32_t timeout, void* out, bool wide);
// Waits for the next block of the ring and returns its address (the reader takes what it needs and then
// calls ReleaseBusBlock), or 0 when none comes: the module did not answer in `timeout` ticks (reported),
// it is not synchronised, or the sequence is woken. `*fill` then tells whether the reader stores NaN
// (false while the sequence is stopping, so the destination keeps its old value).
LoggerAddr WaitBusBlock(BusReceiveRecord* receive, uint32_t timeout, bool* fill);
// Moves the read position past `bytes` bytes, back to the ring start at its end.
void ReleaseBusBlock(BusReceiveRecord* receive, uint32_t bytes);
// Waits for the module's synchronisation; marks it 1 when it does not come.
void WaitBusSynchronised(BusCommandRecord* command);
// Sequential mode: starts the module's work for the command's scan before its results are read.
void StartBusScan(BusCommandRecord* command);
