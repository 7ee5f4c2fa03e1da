/*
 * Keeps the compile-time registry of peripheral-bus modules and reads their results at run time.
 * Each compiled module use joins a list chosen by the current scan or by sequential mode, and a
 * use with a positive address also finds or creates its module in gBusModules, the first of which
 * starts the bus. Receive records hang off their module, each with a ring of data, and scans gain
 * ScanBusBlocks that list the receive records they read. At run time StartBusScan waits for a
 * receive record to synchronise and starts its scan, while ReadBusValue takes one value from the
 * ring or waits for it. ResetBusModuleState empties the lists whenever compile state is reset.
 */
#include "measure/bus_modules.h"

#include <cstring>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "values/statement_record.h"
#include "base/host_platform.h"
#include "measure/xmd_rules.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "tables/system_tables.h"
#include "tables/tables_services.h"

// Uses compiled in sequential mode outside any open scan, such as those in a subroutine.
LoggerAddr gSequentialBusUses = 0;
LoggerAddr gKxbModuleList = 0;

namespace {

constexpr int32_t kMaxBusAddress = 120;
constexpr int32_t kBusBOffset = 1000;
constexpr int32_t kBusEOffset = 2000;
constexpr uint16_t kKxbBitRates[] = {1000, 500, 250, 125, 50};
// AddBusModule dates each module's registration this many ticks before the current tick count.
constexpr int32_t kRegistrationTickLead = 1000;

// Per declared type the other types it can serve, ended by -1.
struct ModuleCompat {
  int32_t declared;
  int32_t serves[4];
};
constexpr ModuleCompat kModuleCompatTable[] = {
    {201, {200, 202, -1}}, {202, {200, 201, -1}},      {220, {222, -1}}, {221, {220, 222, 223, -1}},
    {222, {220, -1}},      {223, {220, 221, 222, -1}}, {261, {260, -1}},
};

// The last use appended, and the list head field it was appended to: appending walks on from it, so that
// a scan with many uses costs no more per use than one with few.
LoggerAddr gTailListField = 0;
LoggerAddr gTailUse = 0;

// Clears every list and the append cache; gBusModuleReset hands this function to
// CompileStateReset.
void ResetBusModuleState() {
  gSequentialBusUses = 0;
  gKxbModuleList = 0;
  gTailListField = 0;
  gTailUse = 0;
}
CompileStateReset gBusModuleReset(&ResetBusModuleState);

// The use list that a module use of the statement being compiled joins (the address of its head
// field), or null.
LoggerAddr* ChooseUseList() {
  // Inside an open scan, a slow sequence takes the current slow scan's list and otherwise the
  // current main scan's. If that record is missing, the choice falls through to the sequential
  // rule.
  if (gOpenScanCount != 0) {
    if (gCurrentSequence != 0) {
      if (SlowScanRecord* s = CurrentSlowScanRecord()) return &s->moduleUses;
    } else if (ScanRecord* s = CurrentScanRecord()) {
      return &s->moduleUses;
    }
  }
  if (gSequentialMode == 0) return nullptr;
  // A subroutine compiled outside any scan is flagged, because its uses go to the sequential list
  // instead of a scan.
  if (gInSub != 0 && gOpenScanCount == 0 && gCurrentSubRecord != 0)
    HostPtr<SubRecord>(gCurrentSubRecord)->flags |= kSubUsesBusModule;
  return &gSequentialBusUses;
}

void AppendUse(LoggerAddr* list, LoggerAddr use) {
  LoggerAddr field = AddrOf(list);
  if (*list == 0) {
    *list = use;
  } else {
    // The cache is used only for the list it came from. Even then the walk goes on to the real
    // end, so links added elsewhere are passed over, not overwritten.
    LoggerAddr at = (field == gTailListField && gTailUse != 0) ? gTailUse : *list;
    while (HostPtr<BusModuleUse>(at)->next != 0) at = HostPtr<BusModuleUse>(at)->next;
    HostPtr<BusModuleUse>(at)->next = use;
  }
  gTailListField = field;
  gTailUse = use;
}

void* AllocZeroed(int64_t bytes) {
  // A size above kMaxAllocation is passed as kMaxAllocation + 1 instead of being cut to 32 bits,
  // so a huge request cannot wrap to a small one.
  int32_t size = bytes > kMaxAllocation ? kMaxAllocation + 1 : static_cast<int32_t>(bytes);
  void* block = MemAlloc(size);
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

}  // namespace

bool IsAnalogFamilyType(int32_t type) { return (type >= 220 && type <= 223) || (type >= 225 && type <= 231); }

bool ModuleTypesCompatible(int32_t declared, int32_t other) {
  // (221, 223) is true from 221's row, while (220, 222) is false because 220 has no row.
  if (declared == other) return true;
  for (const ModuleCompat& row : kModuleCompatTable) {
    if (row.declared != declared) continue;
    for (int32_t t : row.serves) {
      if (t == -1) break;
      if (t == other) return true;
    }
  }
  return false;
}

int32_t CheckBusAddress(int32_t parameter) {
  int32_t address = parameter;
  // 2010 gives 10 and 1005 gives 5. 1000 and 2000 are not above their offsets, so they stay out of
  // range and give 1.
  if (address > kBusEOffset)
    address -= kBusEOffset;
  else if (address > kBusBOffset)
    address -= kBusBOffset;
  if (address < 1 || address > kMaxBusAddress) {
    ReportError("KXB Address must be 1..120.");
    return 1;
  }
  return address;
}

int32_t KxbBitRateCode(int32_t rate) {
  for (int i = 0; i < static_cast<int>(std::size(kKxbBitRates)); ++i)
    if (kKxbBitRates[i] == rate) return i + 1;
  return -1;
}

BusModuleRecord* FindBusModule(uint32_t addressWord) {
  for (LoggerAddr m = gBusModules; m != 0; m = HostPtr<BusModuleRecord>(m)->next)
    if (HostPtr<BusModuleRecord>(m)->addressWord == addressWord) return HostPtr<BusModuleRecord>(m);
  return nullptr;
}

void AddBusModule(uint32_t* moduleRecord) {
  auto* module = reinterpret_cast<BusModuleRecord*>(moduleRecord);
  module->next = 0;
  if (gBusModules == 0) {
    gBusModules = AddrOf(module);
    HwKxbStart();
  } else {
    LoggerAddr at = gBusModules;
    while (HostPtr<BusModuleRecord>(at)->next != 0) at = HostPtr<BusModuleRecord>(at)->next;
    HostPtr<BusModuleRecord>(at)->next = AddrOf(module);
  }
  module->registeredTicks = static_cast<int32_t>(OsGetTicks() - kRegistrationTickLead);
  // Bits 7 and 8 of the address word select the port. A port whose status block has no values yet,
  // which is the case for its first module, gets a KXBStatus table.
  auto port = static_cast<int32_t>((module->addressWord >> 7) & 3u);
  if (BusStatusBlockOf(port)->values == 0) CreateBusStatusTable(port, "KXBStatus");
}

BusModuleRecord* CompileBusModuleUse(int32_t address, int32_t type, BusCommandRecord* command) {
  LoggerAddr* list = ChooseUseList();
  if (list == nullptr) return nullptr;
  auto* use = static_cast<BusModuleUse*>(AllocZeroed(sizeof(BusModuleUse)));
  use->type = type;
  use->address = address;
  use->command = command != nullptr ? AddrOf(command) : 0;
  AppendUse(list, AddrOf(use));
  // A use with an address of zero or less, such as a marker, stays in the list with no module.
  if (address <= 0) return nullptr;

  BusModuleRecord* module = FindBusModule(static_cast<uint32_t>(address));
  if (module == nullptr) {
    module = static_cast<BusModuleRecord*>(AllocZeroed(sizeof(BusModuleRecord)));
    module->addressWord = static_cast<uint32_t>(address);
    module->typeCode = type;
    if (IsAnalogFamilyType(type)) AllocModuleWorkRecords(&module->rateRangeUse, &module->referenceReadCount);
    AddBusModule(reinterpret_cast<uint32_t*>(module));
    return module;
  }
  // The type must match exactly; ModuleTypesCompatible is not consulted. A clashing use is refused
  // but stays in its list.
  if (module->typeCode == type) return module;
  ReportError("Address %d already used with a different type XMD.", address);
  return nullptr;
}

BusReceiveRecord* FindBusReceiveRecord(BusModuleRecord* module, uint32_t id) {
  if (module == nullptr) return nullptr;
  for (LoggerAddr r = module->receiveList; r != 0; r = HostPtr<BusReceiveRecord>(r)->next)
    if (HostPtr<BusReceiveRecord>(r)->id == id) return HostPtr<BusReceiveRecord>(r);
  return nullptr;
}

BusReceiveRecord* AddBusReceiveRecord(uint32_t id, uint16_t kind, uint32_t blockBytes, uint32_t minBuffers,
                                      uint32_t depth) {
  // The id holds the module's address word above its low four bits: id 86 is module 5 with low
  // bits 6.
  BusModuleRecord* module = FindBusModule(id >> 4);
  if (module == nullptr) return nullptr;
  int64_t ringBytes = int64_t{blockBytes} * depth;
  // Reuse needs a ring, so with blockBytes 0 every call adds a new record, even for a known id.
  if (module->receiveList != 0 && blockBytes != 0) {
    if (BusReceiveRecord* r = FindBusReceiveRecord(module, id & 0xFFFFu)) {
      // The ring only grows. A larger request replaces it with a fresh, empty ring and resets
      // every position, while a smaller one keeps it. For example, 20-byte blocks at depth 8 need
      // 160 bytes.
      if (ringBytes > int64_t{r->ringEnd} - int64_t{r->ringStart}) {
        LoggerAddr ring = AddrOf(AllocZeroed(ringBytes));
        r->ringStart = r->readPosition = r->writePosition = ring;
        r->ringEnd = ring + static_cast<uint32_t>(ringBytes);
        r->depth = depth;
      }
      if (minBuffers > r->minBuffers) r->minBuffers = minBuffers;
      return r;
    }
  }
  auto* r = static_cast<BusReceiveRecord*>(AllocZeroed(sizeof(BusReceiveRecord)));
  // 255 marks a record not yet synchronised; WaitBusSynchronised turns it into 0 or 1.
  r->state = 255;
  r->id = static_cast<uint16_t>(id);
  r->kind = kind;
  r->blockBytes = blockBytes;
  if (blockBytes != 0) {
    r->minBuffers = minBuffers;
    r->depth = depth;
    LoggerAddr ring = AddrOf(AllocZeroed(ringBytes));
    r->ringStart = r->readPosition = r->writePosition = ring;
    // A failed allocation leaves both ends 0, which readers treat as having no ring.
    r->ringEnd = ring != 0 ? ring + static_cast<uint32_t>(ringBytes) : 0;
  }
  if (module->receiveList == 0) {
    module->receiveList = AddrOf(r);
  } else {
    LoggerAddr at = module->receiveList;
    while (HostPtr<BusReceiveRecord>(at)->next != 0) at = HostPtr<BusReceiveRecord>(at)->next;
    HostPtr<BusReceiveRecord>(at)->next = AddrOf(r);
  }
  module->receiveCount += 1;
  return r;
}

ScanBusBlock* ScanBusBlockOf(int32_t sequence, uint32_t scanIndex) {
  LoggerAddr* field = nullptr;
  if (sequence == 0) {
    // Sequence 0 means the main scans; sequence n uses slow sequence n - 1.
    if (ScanRecord* s = MainScanRecord(scanIndex)) field = &s->busBlock;
  } else if (SlowScanRecord* s = SlowScanRecordOf(sequence - 1, scanIndex)) {
    field = &s->busBlock;
  }
  if (field == nullptr) return nullptr;
  if (*field == 0) {
    auto* block = static_cast<ScanBusBlock*>(AllocZeroed(sizeof(ScanBusBlock)));
    block->idle = 65535;
    *field = AddrOf(block);
  }
  return HostPtr<ScanBusBlock>(*field);
}

void AddScanBusBuffer(BusReceiveRecord* receive, uint32_t resultBytes, int32_t sequence, uint32_t scanIndex) {
  ScanBusBlock* block = ScanBusBlockOf(sequence, scanIndex);
  if (block == nullptr) return;
  LoggerAddr last = 0;
  for (LoggerAddr b = block->buffers; b != 0; b = HostPtr<ScanBusBuffer>(b)->next) {
    // A receive record is listed at most once per scan block, and a repeat keeps the first result
    // size.
    if (HostPtr<ScanBusBuffer>(b)->receiveRecord == AddrOf(receive)) return;
    last = b;
  }
  auto* entry = static_cast<ScanBusBuffer*>(AllocZeroed(sizeof(ScanBusBuffer)));
  entry->resultBytes = resultBytes;
  entry->receiveRecord = AddrOf(receive);
  if (last == 0)
    block->buffers = AddrOf(entry);
  else
    HostPtr<ScanBusBuffer>(last)->next = AddrOf(entry);
}

void SetBusCommandShape(BusCommandRecord* command, uint16_t kind, uint16_t count) {
  command->kind = kind;
  command->count = count;
  // Four bytes for kind and count, then four per payload word, so three words give 16, the span
  // CopyBusCommand writes.
  command->serialLength = 4u * count + 4u;
}

BusCommandRecord* NewBusCommand(uint16_t kind, uint16_t count) {
  auto* command =
      static_cast<BusCommandRecord*>(AllocZeroed(int64_t{sizeof(BusCommandRecord)} + 4 * int64_t{count}));
  SetBusCommandShape(command, kind, count);
  return command;
}

BusCommandRecord* MakeBusSubScanCommand(int32_t interval, int32_t units, int32_t count) {
  BusCommandRecord* command = NewBusCommand(kBusKindSubScanBegin, 3);
  uint32_t* payload = BusCommandPayload(command);
  payload[0] = static_cast<uint32_t>(interval);
  payload[1] = static_cast<uint32_t>(units);
  payload[2] = static_cast<uint32_t>(count);
  return command;
}

void AddBusSubScanEndCommand() {
  CompileBusModuleUse(kMarkSubScanEnd, kMarkSubScanEnd, NewBusCommand(kBusKindSubScanEnd, 1));
}

void AddBusCycleTimeCommand() {
  CompileBusModuleUse(kMarkCycleTime, kMarkCycleTime, NewBusCommand(kBusKindCycleTime, 3));
}

BusCommandRecord* MakeBusBlockCommand(uint32_t word) {
  BusCommandRecord* command = NewBusCommand(kBusKindBlockBegin, 1);
  BusCommandPayload(command)[0] = word;
  return command;
}

void AddBusBlockEndCommand() {
  CompileBusModuleUse(kMarkBlockEnd, kMarkBlockEnd, NewBusCommand(kBusKindBlockEnd, 0));
}

void CopyBytesSwapped32(uint8_t* destination, const uint8_t* source, int32_t bytes) {
  // Each whole four-byte group is reversed, and a tail shorter than four is not copied: 10 bytes
  // copy two words and leave the last two.
  for (int32_t i = 0; i + 4 <= bytes; i += 4) {
    destination[i] = source[i + 3];
    destination[i + 1] = source[i + 2];
    destination[i + 2] = source[i + 1];
    destination[i + 3] = source[i];
  }
}

void CopyBytesSwapped16(uint8_t* destination, const uint8_t* source, int32_t bytes) {
  for (int32_t i = 0; i + 2 <= bytes; i += 2) {
    destination[i] = source[i + 1];
    destination[i + 1] = source[i];
  }
}

void CopyBusCommand(uint8_t* destination, const BusCommandRecord* source, int32_t bytes) {
  // The copy starts at kind. The two 16-bit fields are each byte-swapped, then the payload words
  // are each reversed as 32-bit values.
  if (bytes < 4) return;
  const auto* from = reinterpret_cast<const uint8_t*>(source) + offsetof(BusCommandRecord, kind);
  CopyBytesSwapped16(destination, from, 4);
  CopyBytesSwapped32(destination + 4, from + 4, bytes - 4);
}

uint16_t SignatureNullifier(uint16_t signature) {
  unsigned hi = signature >> 8;
  unsigned lo = signature & 0xFFu;
  // 2 x lo + c modulo 256 is lo rotated left one bit. So x is minus (hi + rotated lo) and y is
  // minus lo, both modulo 256. With 0x1234: 0x12 + 0x68 = 0x7A, so x = 0x86, y = 0xCC, and the
  // result is 0x86CC.
  unsigned c = lo >= 128 ? 1u : 0u;
  unsigned x = (0x100u - ((hi + 2 * lo + c) & 0xFFu)) & 0xFFu;
  unsigned y = (0x100u - lo) & 0xFFu;
  return static_cast<uint16_t>(x << 8 | y);
}

// ---- run time ----

namespace {
constexpr uint32_t kSyncWaitTicks = 20000;
constexpr uint32_t kScanDoneWaitTicks = 5000;
constexpr int32_t kMeasurementSemaphore = 24;
constexpr int32_t kSequenceStatusWord = 4;
constexpr uint8_t kWakeStopping = kBusWakeStopping;

uint8_t AbortState() { return BusAbortState(); }

// A host that stands in for the bus driver: the module results it holds on the channel `xmd` arrive one
// value at a time, when a reader finds the ring empty, at the write position (wrapping at the ring's end).
// A value that the ring cannot hold in one piece, or that has not wholly arrived, stays with the host.
void ReceiveHostValue(BusReceiveRecord* receive, uint32_t size) {
  // A host value is taken only into an empty ring, so each value lands whole and the read
  // positions follow the same steps.
  if (receive->ringStart == 0 || receive->writePosition != receive->readPosition) return;
  if (HostInputCount("xmd") < static_cast<int32_t>(size)) return;
  // A write position outside the ring restarts both positions at its start. The ring is empty
  // here, so nothing is lost.
  if (receive->writePosition < receive->ringStart || receive->writePosition >= receive->ringEnd)
    receive->writePosition = receive->readPosition = receive->ringStart;
  if (receive->ringEnd - receive->writePosition < size) return;
  HostTakeInput("xmd", HostPtr<uint8_t>(receive->writePosition), static_cast<int32_t>(size));
  receive->writePosition += size;
  if (receive->writePosition >= receive->ringEnd) receive->writePosition = receive->ringStart;
}
}  // namespace

uint8_t BusAbortState() {
  int32_t sequence = CurrentSequence();
  // Sequences outside 0..5 have no wake flag and so never report an abort.
  return sequence >= 0 && sequence < 6 ? gWakeFlags[sequence] : 0;
}

LoggerAddr WaitBusBlock(BusReceiveRecord* receive, uint32_t timeout, bool* fill) {
  const uint32_t start = OsGetTicks();
  bool waited = false;
  for (;;) {
    // A read position of 0 counts as no data, even when the two positions differ.
    if (receive->writePosition != receive->readPosition && receive->readPosition != 0)
      return receive->readPosition;
    uint8_t abort = AbortState();
    // A clock that has not moved over a yield has no driver behind it (this host): the wait ends there.
    bool late = OsGetTicks() - start >= timeout || (waited && OsGetTicks() == start);
    if (receive->state != 0 || abort != 0 || late || receive->ringStart == 0) {
      *fill = abort != kWakeStopping;
      if (abort == 0) HwKxbTimeout(AddrOf(receive));
      return 0;
    }
    OsYield();
    waited = true;
  }
}

void ReleaseBusBlock(BusReceiveRecord* receive, uint32_t bytes) {
  receive->readPosition += bytes;
  if (receive->readPosition >= receive->ringEnd) receive->readPosition = receive->ringStart;
}

int32_t ReadBusValue(BusReceiveRecord* receive, uint32_t timeout, void* out, bool wide) {
  const uint32_t size = wide ? 8u : 4u;
  ReceiveHostValue(receive, size);
  bool fill = false;
  if (LoggerAddr at = WaitBusBlock(receive, timeout, &fill); at != 0) {
    std::memcpy(out, HostPtr(at), size);
    ReleaseBusBlock(receive, size);
    return 1;
  }
  if (!fill) return 0;
  // A failed wait fills the value with all-ones bytes, a NaN when read as a float, and still
  // counts as one value read.
  std::memset(out, 0xFF, size);
  return 1;
}

void WaitBusSynchronised(BusCommandRecord* command) {
  auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
  if (receive == nullptr || receive->state != 255) return;
  // Where the host stands in for the bus, the module answers when its results wait there.
  if (HostInputCount("xmd") > 0) receive->state = 0;
  const uint32_t start = OsGetTicks();
  // The loop runs only once the clock has moved past start, so an unmoving clock ends it at once.
  // A record still at 255 becomes 1: WaitBusBlock then fails at once, and StartBusScan does not
  // scan it.
  while (receive->state == 255 && OsGetTicks() - start < kSyncWaitTicks && OsGetTicks() != start)
    OsSleep(0, 1, 1);
  if (receive->state == 255) receive->state = 1;
}

void StartBusScan(BusCommandRecord* command) {
  WaitBusSynchronised(command);
  auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
  if (receive == nullptr) return;
  OsTakeSemaphore(kMeasurementSemaphore, 0);
  if (const auto* block = HostPtr<ScanBusBlock>(receive->scanBusBlock))
    OsSetStatusBits(kSequenceStatusWord, block->sequenceMask);
  if (receive->state == 0) {
    HwKxbStartScan(AddrOf(receive), command->indexWord, static_cast<int32_t>(command->resultBytes));
    // With no result bytes, completion is awaited here. The wait lasts until the write position
    // reads 0xFFFFFFFF, the record leaves state 0, an abort comes, or 5000 ticks pass; only a
    // plain timeout is reported.
    if (command->resultBytes == 0) {
      const uint32_t start = OsGetTicks();
      while (receive->writePosition != 0xFFFFFFFFu && receive->state == 0 && AbortState() == 0 &&
             OsGetTicks() - start < kScanDoneWaitTicks && OsGetTicks() != start)
        OsYield();
      if (receive->writePosition != 0xFFFFFFFFu && receive->state == 0 && AbortState() == 0)
        HwKxbTimeout(AddrOf(receive));
    }
  }
  int32_t sequence = CurrentSequence();
  // A wake flag is cleared when its sequence has no scan left. The main sequence needs
  // gCurrentMainScan, and slow sequence n needs slot n - 1 within kSlowSlots.
  if (sequence >= 0 && sequence < 6 && gWakeFlags[sequence] != 0) {
    bool hasScan = sequence == 0 ? gCurrentMainScan != 0
                                 : (sequence <= kSlowSlots && gSlowScanOfSlot[sequence - 1] != 0);
    if (!hasScan) gWakeFlags[sequence] = 0;
  }
}
