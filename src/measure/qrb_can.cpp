/*
 * Compiles and runs the QRBCAN instruction of the serial-device bus. The compile handler builds a
 * QrbCanRecord from the parameters, uploads its 15-byte configuration frame to the device, and
 * reserves serial-area space or a send buffer. At run time, QrbCanTransfer and QrbCanBlockTransfer
 * exchange bytes with the device at gQrbWritePointer. ExecQrbCan and ExecQrbCanBlock either run
 * those transfers directly or wait for the pipelined chain, then check, scale and store each
 * value. Block-mode records of one address form a group whose first record owns one CanBlock on
 * the scan's deferred items; AddToCanBlock grows the block while compiling, FinishCanBlock sets
 * its final layout of data, bitmap and check, and each member reads its own slot of the shared
 * data.
 */
#include "measure/qrb_can.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_can.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"
#include "program/scan_triggers.h"

namespace {

// Returned by the compile handler instead of a record address when compiling must stop.
constexpr auto kStop = static_cast<LoggerAddr>(-1);
// Type codes run 0..33: kCanTypeTable has one row per code and CompileQRBCAN rejects any code from
// 34 up.
constexpr int32_t kCanTypes = 34;
constexpr int32_t kMaxBits = 64;
constexpr uint32_t kBlockMax = 255;
constexpr int32_t kMaxIdentifier = 2047;
constexpr uint8_t kFailuresBeforeReconfigure = 8;
// Commands go out as one byte, the device address times 16 plus the command; for address 2 a read
// is 33 and a configuration 35.
constexpr uint32_t kCommandRead = 1;    // address x 16 + 1
constexpr uint32_t kCommandConfig = 3;  // address x 16 + 3
constexpr uint32_t kCommandBlock = 15;  // address x 16 + 15

// Where a row's bits or values is nonzero, compiling uses it instead of the bit-count or
// value-count parameter.
struct CanTypeRow {
  uint8_t bits;
  uint8_t values;
};
// Fixed bits and values per data type code; 0 takes the parameter.
constexpr CanTypeRow kCanTypeTable[kCanTypes] = {
    {0, 0},  {0, 0},  {0, 0},  {0, 0},  {0, 0},  {32, 0}, {32, 0}, {0, 0},  {0, 0},  {0, 0},  {0, 0},  {32, 0},
    {32, 0}, {0, 0},  {0, 0},  {0, 0},  {0, 0},  {32, 0}, {32, 0}, {0, 0},  {0, 0},  {0, 0},  {0, 0},  {32, 0},
    {32, 0}, {0, 1},  {0, 1},  {8, 4},  {8, 4},  {16, 1}, {16, 2}, {0, 1},  {16, 1}, {16, 1},
};

// Computed in unsigned arithmetic, so the most negative int32 yields 0x80000000 instead of
// overflowing; -5 gives 5.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
// A byte that carries a negative parameter as its magnitude with bit 7 set.
uint8_t SignedByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? Magnitude(v) | kCanNegative : Magnitude(v)); }

// An array multiplier or offset is indexed by i, a single one is always read at 0, and one without
// an address counts as 1 or 0. Example: x 10, multiplier 0.5, offset 2 gives 7.
float Scaled(const QrbCanRecord* r, const CanOperands& to, uint32_t i, float x) {
  auto at = [](uint8_t array, uint32_t i) { return static_cast<int32_t>(array != 0 ? i : 0); };
  float m = to.multiplier.at != 0 ? static_cast<float>(ReadRunValue(to.multiplier, at(r->multiplierArray, i))) : 1;
  float o = to.offset.at != 0 ? static_cast<float>(ReadRunValue(to.offset, at(r->offsetArray, i))) : 0;
  return x * m + o;
}

// Uses at most the first four bytes, with p[0] lowest: bytes 0x34, 0x12 with n 2 give 0x1234, and
// values of 5..8 bytes keep only their low 32 bits.
uint32_t LittleEndian(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = std::min<uint32_t>(n, 4); i > 0; --i) v = v << 8 | p[i - 1];
  return v;
}

void StoreValue(const CanOperands& to, uint32_t i, float value) {
  if (to.destination.at != 0) StoreRunValue(to.destination, static_cast<int32_t>(i), value);
}
void StoreNaN(const CanOperands& to, uint32_t i) { StoreValue(to, i, std::bit_cast<float>(kQrbFloatNaN)); }

// Normal-mode records and records whose group join failed have no slot or block; callers treat
// nullptr as nothing to do.
CanBlockSlot* SlotOf(const QrbCanRecord* r) { return r->slot != 0 ? HostPtr<CanBlockSlot>(r->slot) : nullptr; }
CanBlock* BlockOf(const QrbCanRecord* r) { return r->block != 0 ? HostPtr<CanBlock>(r->block) : nullptr; }

// The group's block of this address on the scan's deferred items, or 0.
LoggerAddr FindCanBlock(const ScanRecord* scan, uint8_t address) {
  for (LoggerAddr at = scan->deferredItems; at != 0;) {
    const auto* item = HostPtr<CanDeferredItem>(at);
    if (item->kind == kCanBlockItem && item->block != 0 && HostPtr<CanBlock>(item->block)->address == address)
      return item->block;
    at = item->next;
  }
  return 0;
}

// The new item goes at the tail of the deferred list, so blocks keep their compile order. The
// block's data begins at the current end of the serial results in bytes (words times 2). units
// starts at the 2 words that JoinCanGroup adds to the result count right after.
LoggerAddr NewCanBlock(ScanRecord* scan, LoggerAddr owner, uint8_t address) {
  auto* block = static_cast<CanBlock*>(MemAlloc(sizeof(CanBlock)));
  auto* item = static_cast<CanDeferredItem*>(MemAlloc(sizeof(CanDeferredItem)));
  item->kind = kCanBlockItem;
  item->block = AddrOf(block);
  LoggerAddr* tail = &scan->deferredItems;
  while (*tail != 0) tail = &HostPtr<CanDeferredItem>(*tail)->next;
  *tail = AddrOf(item);
  block->dataOffset = static_cast<uint16_t>(gSerialResultWordCount * 2);
  block->address = address;
  block->owner = owner;
  block->units = 2;
  return AddrOf(block);
}

// The block's current data end and bit count become provisional positions; AddToCanBlock
// overwrites them for receiving records.
void StartSlot(CanBlockSlot* slot, const CanBlock* block, uint8_t owner) {
  *slot = {};
  slot->dataOffset = block->dataOffset;
  slot->bitmapByte = block->bitAccumulator;
  slot->owner = owner;
}

// Joins the group of this address in the open main scan, or starts it. False when there is no main scan
// to hold the group (the error is reported already); the record then has no block.
bool JoinCanGroup(QrbCanRecord* r, LoggerAddr self) {
  ScanRecord* scan = CurrentScanRecord();
  // A group needs the open main scan's record. The compile handler has already reported block mode
  // outside a scan or in a slow sequence, and such a record only passes the chain on.
  if (gOpenScanCount == 0 || gCurrentSequence != 0 || scan == nullptr) {
    r->chain.fn = kExecutorQrbCanPass;
    return false;
  }
  auto* slot = static_cast<CanBlockSlot*>(MemAlloc(sizeof(CanBlockSlot)));
  r->slot = AddrOf(slot);
  if (LoggerAddr found = FindCanBlock(scan, r->address); found != 0) {
    // gCanBlockAddress holds the address of the group started last, so finding an older group of
    // this address after another group has started means the instructions are split.
    if (gCanBlockAddress != r->address)
      ReportError("All CANBus instructions using Block Mode must be grouped together.");
    auto* block = HostPtr<CanBlock>(found);
    // Walk from the owner along nextMember to the last member, then append this record.
    LoggerAddr member = block->owner;
    while (HostPtr<CanBlockSlot>(HostPtr<QrbCanRecord>(member)->slot)->nextMember != 0)
      member = HostPtr<CanBlockSlot>(HostPtr<QrbCanRecord>(member)->slot)->nextMember;
    HostPtr<CanBlockSlot>(HostPtr<QrbCanRecord>(member)->slot)->nextMember = self;
    StartSlot(slot, block, 0);
    // A member never calls JoinQrbChain; the owner's block transfer reads the data of the whole
    // group.
    if (!QrbChainsRecords()) r->chain.fn = kExecutorQrbCanPass;
    r->block = found;
    return true;
  }
  LoggerAddr block = NewCanBlock(scan, self, r->address);
  gCanBlockAddress = r->address;
  // The first record of an address becomes the owner and joins the chain with the block transfer.
  JoinQrbChain(self, &r->chain, kExecutorQrbCanBlockTransfer);
  StartSlot(slot, HostPtr<CanBlock>(block), 1);
  gSerialResultWordCount += 2;
  r->block = block;
  return true;
}

// The block-mode share of a receiving record: its data bytes and its bitmap bits.
void AddToCanBlock(QrbCanRecord* r) {
  CanBlock* block = BlockOf(r);
  CanBlockSlot* slot = SlotOf(r);
  if (block == nullptr || slot == nullptr) return;
  // In block mode frameBytes holds only the values, without per-value checks.
  block->bytes = static_cast<uint8_t>(block->bytes + r->frameBytes);
  // Data is reserved in 2-byte result words, rounded up: 5 bytes take 3 words.
  uint32_t units = (r->frameBytes + 1) / 2;
  block->units = static_cast<uint8_t>(block->units + units);
  gSerialResultWordCount += units;
  // Bitmap bits carry over between records, and words are added only once the pending count
  // exceeds 16: 10 pending plus 9 values gives 19, which adds one word and keeps 3.
  uint32_t accumulator = block->bitAccumulator + r->values;
  if (accumulator > 16) {
    block->units = static_cast<uint8_t>(block->units + (accumulator >> 4));
    gSerialResultWordCount += accumulator >> 4;
    accumulator &= 15;
  }
  block->bitAccumulator = static_cast<uint16_t>(accumulator);
  // The record's data starts at the block's current data end, which then moves past it.
  slot->dataOffset = block->dataOffset;
  block->dataOffset = static_cast<uint16_t>(block->dataOffset + r->frameBytes);
  // The record's first bitmap bit follows all earlier members' values: after 11 values it is byte
  // 1, bit 3.
  slot->bitmapByte = static_cast<uint16_t>(block->values >> 3);
  slot->bitmapBit = static_cast<uint8_t>(block->values & 7);
  if (uint32_t{r->values} * r->bytesPerValue > kBlockMax)
    ReportError("%d is too many bytes for CANBus datatype 64+, max 255.", block->bytes);
  if (uint32_t{r->values} + block->values > kBlockMax) ReportError("Too many values for CANBus datatype 64+, max is 255.");
  block->values = static_cast<uint8_t>(block->values + r->values);
}

}  // namespace

uint8_t RemapCanDataType(uint8_t type) {
  switch (type) {
    case 1: case 2: case 27: case 28: case 29: case 30: case 33: return 1;
    case 3: case 4: return 3;
    case 5: case 6: return 5;
    default: return type;
  }
}

bool IsCanSendType(uint8_t type) { return (type >= 7 && type <= 24) || type == 32; }
bool IsCanNoValueType(uint8_t type) { return type == 25 || type == 26 || type == 31; }

// Bytes 1..12 hold the instance, the identifier high byte first, the type with bit 7 cleared (the
// block-mode bit stays), start bit, bits, three timing bytes and the value count; the check covers
// only these 12 bytes.
void CanConfigFrame(const QrbCanRecord* r, uint8_t out[15]) {
  out[0] = static_cast<uint8_t>(r->address * 16 + kCommandConfig);
  uint8_t* c = out + 1;
  c[0] = r->instance;
  for (int i = 0; i < 4; ++i) c[1 + i] = static_cast<uint8_t>(r->identifier >> (24 - 8 * i));
  c[5] = static_cast<uint8_t>(r->typeByte & 0x7F);
  c[6] = r->startBitByte;
  c[7] = r->bitsByte;
  c[8] = r->timing[0];
  c[9] = r->timing[1];
  c[10] = r->timing[2];
  c[11] = r->values;
  uint16_t check = CalcSignature(kSignatureSeed, c, c + 12);
  out[13] = static_cast<uint8_t>(check >> 8);
  out[14] = static_cast<uint8_t>(check);
}

// Writes the frame with fixed pauses: address and instance, a longer pause, the other
// configuration bytes one by one, then the check and a wait for the device before the bus is
// released.
void CanUploadConfig(const QrbCanRecord* r) {
  uint8_t frame[15] = {};
  CanConfigFrame(r, frame);
  HwQrbBegin();
  HwQrbStartFrame();
  HwDelay(100, 0);
  HwQrbWriteByte(frame[0]);
  HwQrbWriteByte(frame[1]);
  HwDelay(40, 1);
  HwDelay(200, 0);
  for (int i = 2; i <= 12; ++i) {
    HwQrbWriteByte(frame[i]);
    HwDelay(40, 1);
  }
  HwQrbWriteByte(frame[13]);
  HwQrbWriteByte(frame[14]);
  HwDelay(100, 1);
  HwQrbWaitReady(5000, 0);
  HwQrbEnd();
  HwDelay(200, 1);
}

float CanValueToFloat(uint8_t dataType, uint32_t bits, uint32_t value) {
  switch (dataType) {
    case 1: return static_cast<float>(static_cast<int32_t>(value));
    case 3:
      // Sign extension from the top used bit: with 12 bits, 0xFFF has bit 11 set, becomes
      // 0xFFFFFFFF and converts to -1.
      if (bits > 0 && bits < 32 && (value >> (bits - 1) & 1) != 0) value |= ~0u << bits;
      return static_cast<float>(static_cast<int32_t>(value));
    case 5: return std::bit_cast<float>(value);
    default: return std::bit_cast<float>(kQrbFloatNaN);
  }
}

// used keeps the value's bits, for example 0xFF for 8 bits, or all bits from 32 up. In the first
// group a negative value is sent as 0, in the second as two's complement (-1 in 8 bits becomes
// 0xFF); other types send the float's bit pattern.
uint32_t CanSendWord(uint8_t type, uint32_t valueMask, float value) {
  uint32_t used = ~valueMask;
  switch (type) {
    case 7: case 8: case 13: case 14: case 19: case 20: case 32:
      return value < 0 ? 0 : static_cast<uint32_t>(FloatToLongSaturated(value)) & used;
    case 9: case 10: case 15: case 16: case 21: case 22:
      return static_cast<uint32_t>(FloatToLongSaturated(value)) & used;
    default: return std::bit_cast<uint32_t>(value);
  }
}

LoggerAddr CompileQRBCAN(uint32_t* header) {
  auto* r = AllocQrbRecord<QrbCanRecord>(kExecutorQrbCan);
  LoggerAddr self = AddrOf(r);
  const char* name = QrbInstructionName();
  int32_t address = QrbParam(header, 2);
  r->address = static_cast<uint8_t>(address);
  // Only a valid address has an instance counter.
  if (address >= 0 && address < kQrbAddresses) r->instance = static_cast<uint8_t>(++gQrbAddressWord[address]);
  int32_t identifier = QrbParam(header, 6);
  // A negative identifier is sent as its magnitude with bit 31 set, so -100 gives 0x80000064;
  // below -2047 only bit 31 remains.
  if (identifier >= 0)
    r->identifier = static_cast<uint32_t>(identifier);
  else
    r->identifier = identifier >= -kMaxIdentifier ? Magnitude(identifier) | 0x80000000u : 0x80000000u;
  r->typeByte = SignedByte(QrbParam(header, 7));
  // The low 6 bits are the type code; bit 64 selects block mode and bit 128 records that the
  // parameter was negative.
  uint8_t type = r->typeByte & 63;
  bool blockMode = (r->typeByte & kCanBlockMode) != 0;
  if (blockMode) {
    // These errors are reported but compiling goes on; JoinCanGroup then leaves the record passing
    // the chain on.
    if (gOpenScanCount == 0) ReportError("CanBus block mode can only be used within a Scan...NextScan.");
    if (gCurrentSequence != 0) ReportError("CANBus block mode not allowed in Slow Sequence.");
    r->executor = kExecutorQrbCanBlock;
    JoinCanGroup(r, self);
  } else if (!JoinQrbChain(self, &r->chain, kExecutorQrbCanTransfer)) {
    return kStop;
  }
  if (type >= kCanTypes) {
    ReportError("CANBus Datatype %d illegal.", type);
    return kStop;
  }
  r->startBitByte = SignedByte(QrbParam(header, 8));
  int32_t bitsParam = QrbParam(header, 9);
  // Fixed-size types ignore the bit-count parameter's size but still keep its sign in bitsByte.
  uint32_t bits = kCanTypeTable[type].bits != 0 ? kCanTypeTable[type].bits : Magnitude(bitsParam);
  r->bitsByte = static_cast<uint8_t>(bits | (bitsParam < 0 ? kCanNegative : 0));
  if (bits > kMaxBits) {
    ReportError("CANBus number of bits illegal.");
    return kStop;
  }
  r->bits = static_cast<uint8_t>(bits);
  for (int i = 0; i < 3; ++i) r->timing[i] = SignedByte(QrbParam(header, 3 + i));
  r->values = kCanTypeTable[type].values != 0 ? kCanTypeTable[type].values : static_cast<uint8_t>(QrbParam(header, 10));
  // Each value takes whole bytes, so 12 bits take 2. In normal mode each value also carries a
  // 2-byte check: 3 values of 2 bytes need 12 frame bytes, against 6 in block mode.
  r->bytesPerValue = (bits + 7) / 8;
  r->frameBytes = r->values * r->bytesPerValue + (blockMode ? 0 : r->values * 2u);
  // valueMask marks the unused high bits and is 0 from 32 bits up; a bit count of 0 leaves it as
  // allocated.
  if (bits != 0) r->valueMask = bits < 32 ? ~0u << bits : 0;
  r->destination = GetParamReps(&r->destinationCode, header[1], r->values);
  if (r->destination == 0) r->destinationCode = SteppedCode(r->destinationCode);
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[11], &several, r->values);
  // This flag decides whether Scaled indexes the multiplier by value or always reads element 0;
  // the offset's flag below works the same way.
  r->multiplierArray = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[12], &several, r->values);
  r->offsetArray = static_cast<uint8_t>(several);
  r->budget = QrbTimeBudget();
  CheckQrbAddress(address, name);
  // Called with 0 units to obtain the record's base pointer and area offset; receiving normal-mode
  // records reserve their words further down.
  QrbBufferAccount(0, &r->basePointer, &r->areaOffset);
  r->dataType = RemapCanDataType(type);
  // Send types get one 4-byte word per value, receiving block members grow their group's block,
  // and other receiving records reserve their frame in result words.
  if (IsCanSendType(r->dataType)) {
    r->sendBuffer = AddrOf(MemAlloc(static_cast<int32_t>(r->values) * 4));
  } else if (blockMode) {
    AddToCanBlock(r);
  } else {
    r->reservedUnits = (r->frameBytes + 1) / 2;
    QrbBufferAccount(r->reservedUnits, nullptr, nullptr);
  }
  OsSetStatusBits(1, kQrbTransferStatusBit);
  CanUploadConfig(r);
  OsClearStatusBits(1, kQrbTransferStatusBit);
  CheckQrbPlacement(name, blockMode ? 1 : 0);
  return self;
}

// Turns the compile-time counters into the final layout of data, bitmap (one bit per value,
// rounded up to bytes) and check. Example: 6 data bytes from byte 100 and 10 values give bytes 10,
// bitAccumulator 106 (the bitmap offset) and dataOffset 100.
void FinishCanBlock(LoggerAddr item) {
  const auto* deferred = HostPtr<CanDeferredItem>(item);
  if (deferred->kind != kCanBlockItem || deferred->block == 0) return;
  auto* block = HostPtr<CanBlock>(deferred->block);
  uint8_t dataBytes = block->bytes;
  block->bytes = static_cast<uint8_t>(dataBytes + 2 + (block->values + 7) / 8);
  block->bitAccumulator = block->dataOffset;
  block->dataOffset = static_cast<uint16_t>(block->dataOffset - dataBytes);
}

void ConvertQrbCanFrame(const QrbCanRecord* r, LoggerAddr area, const CanOperands& to) {
  if (area == 0 || IsCanNoValueType(r->dataType)) return;
  const auto* p = HostPtr<uint8_t>(area);
  for (uint32_t i = 0; i < r->values; ++i) {
    // Each value has its own check, and only the first is seeded with the instance byte, which
    // ties the frame to this instruction.
    uint16_t seed = i == 0 ? CalcSignatureByte(kSignatureSeed, r->instance) : kSignatureSeed;
    uint16_t check = CalcSignature(seed, p, p + r->bytesPerValue);
    // A computed check of 0 becomes 0xFFFF, so an all-zero reply never passes.
    if (check == 0) check = 0xFFFF;
    uint32_t value = LittleEndian(p, r->bytesPerValue) & ~r->valueMask;
    p += r->bytesPerValue;
    // The check follows its value, low byte first; a mismatch stores NaN for that value only.
    uint16_t received = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    if (received == check)
      StoreValue(to, i, Scaled(r, to, i, CanValueToFloat(r->dataType, r->bits, value)));
    else
      StoreNaN(to, i);
  }
}

void ConvertQrbCanBlock(const QrbCanRecord* r, LoggerAddr base, const CanOperands& to) {
  const CanBlock* block = BlockOf(r);
  const CanBlockSlot* slot = SlotOf(r);
  if (base == 0 || block == nullptr || slot == nullptr || IsCanNoValueType(r->dataType)) return;
  const auto* data = HostPtr<uint8_t>(base + slot->dataOffset);
  // The bitmap lies after the group's data, at the block's bitmap offset plus this record's first
  // byte.
  const auto* bitmap = HostPtr<uint8_t>(base + block->bitAccumulator + slot->bitmapByte);
  uint32_t bit = slot->bitmapBit;
  for (uint32_t i = 0; i < r->values; ++i) {
    // A set bit marks a value the device could not supply.
    if ((*bitmap >> bit & 1) != 0) {
      StoreNaN(to, i);
    } else {
      uint32_t value = LittleEndian(data, r->bytesPerValue) & ~r->valueMask;
      data += r->bytesPerValue;
      StoreValue(to, i, Scaled(r, to, i, CanValueToFloat(r->dataType, r->bits, value)));
    }
    if (++bit == 8) {
      bit = 0;
      ++bitmap;
    }
  }
}

// The check sits in the last two bytes, low byte first, and a received 0 always fails. On failure
// every bitmap byte, which lies between data and check, becomes 0xFF, so every member stores NaN.
bool CheckCanBlock(const CanBlock* block, uint8_t* data) {
  uint32_t bytes = block->bytes;
  if (bytes < 2) return false;
  uint16_t received = static_cast<uint16_t>(data[bytes - 2] | data[bytes - 1] << 8);
  uint16_t check = CalcSignature(kSignatureSeed, data, data + bytes - 2);
  if (check == 0) check = 0xFFFF;
  if (received != 0 && received == check) return true;
  // The bitmap's position counted from the start of the block's data, which equals the data byte
  // count.
  uint32_t bitmapAt = static_cast<uint32_t>(block->bitAccumulator - block->dataOffset);
  for (uint32_t i = bitmapAt; i < bytes - 2; ++i) data[i] = 0xFF;
  return false;
}

namespace {

// An empty reply counts toward reconfiguring the device; eight in a row send the configuration again.
void CountCanReply(QrbCanRecord* r, bool empty) {
  // Any reply with content restarts the count, so only consecutive empty replies lead to a
  // reconfiguration.
  if (!empty) {
    r->failures = 0;
    return;
  }
  if (++r->failures < kFailuresBeforeReconfigure) return;
  r->failures = 0;
  // In block mode the whole group is configured again, from the owner along nextMember.
  if (const CanBlock* block = BlockOf(r); block != nullptr && r->executor == kExecutorQrbCanBlock) {
    for (LoggerAddr m = block->owner; m != 0;) {
      const auto* member = HostPtr<QrbCanRecord>(m);
      CanUploadConfig(member);
      m = member->slot != 0 ? HostPtr<CanBlockSlot>(member->slot)->nextMember : 0;
    }
  } else {
    CanUploadConfig(r);
  }
  OsSleep(OsCurrentTask(), 1, 100);
}

// Two bytes, low byte first; 0 means the device sent nothing.
uint16_t ReadReply() {
  uint8_t reply[2] = {0, 0};
  HwQrbReadBytes(reply, 2, 0);
  return static_cast<uint16_t>(reply[0] | reply[1] << 8);
}

}  // namespace

LoggerAddr QrbCanTransfer(LoggerAddr record) {
  auto* r = HostPtr<QrbCanRecord>(record);
  HwQrbBegin();
  HwQrbStartFrame();
  HwDelay(100, 0);
  HwQrbWriteByte(static_cast<int32_t>((r->address * 16u + kCommandRead) & 0xFF));
  HwQrbWriteByte(r->instance);
  HwDelay(40, 1);
  HwDelay(260, 1);
  bool ended = false;
  // An empty reply ends the frame at once; ended keeps the closing HwQrbEnd from running a second
  // time.
  auto fail = [&](bool empty) {
    if (empty) {
      HwQrbEnd();
      ended = true;
    }
    CountCanReply(r, empty);
  };
  LoggerAddr at = gQrbWritePointer;
  if (r->sendBuffer != 0) {
    const auto* words = HostPtr<uint32_t>(r->sendBuffer);
    // Each value is answered by a 2-byte reply; an empty reply ends the frame, and the remaining
    // values are not sent.
    for (uint32_t i = 0; i < r->values && !ended; ++i) {
      if (i > 0) HwDelay(210, 1);
      // Byte k goes out only while bits exceed 8k: 12 bits send 2 bytes, 0 bits still send 1, and
      // 32 or more send 4.
      for (uint32_t k = 0; k < 4 && (k == 0 || r->bits > 8 * k); ++k) {
        HwQrbWriteByte(static_cast<int32_t>(words[i] >> (8 * k) & 0xFF));
        HwDelay(40, 1);
      }
      HwDelay(200, 1);
      fail(ReadReply() == 0);
    }
  } else if (at != 0) {
    auto* p = HostPtr<uint8_t>(at);
    if (IsCanNoValueType(r->dataType)) {
      HwQrbReadBytes(p, 2, 0);
      bool empty = (p[0] | p[1]) == 0;
      fail(empty);
    } else if (r->frameBytes >= 2) {
      HwQrbReadBytes(p, static_cast<int32_t>(r->frameBytes), 0);
      // The last two frame bytes are the last value's check; zero there means the device answered
      // nothing.
      fail((p[r->frameBytes - 2] | p[r->frameBytes - 1]) == 0);
    }
    // The pointer moves by the words reserved at compile time, whatever was read.
    gQrbWritePointer += r->reservedUnits * 2;
  }
  if (!ended) {
    HwDelay(100, 1);
    HwQrbEnd();
  }
  HwDelay(200, 1);
  QrbFinishTransfer(0, r->sequence, r->highPriority);
  return r->chain.next;
}

LoggerAddr QrbCanBlockTransfer(LoggerAddr record) {
  auto* r = HostPtr<QrbCanRecord>(record);
  CanBlock* block = BlockOf(r);
  LoggerAddr area = gQrbWritePointer;
  if (block == nullptr || area == 0) return r->chain.next;
  auto* data = HostPtr<uint8_t>(area);
  const ScanRecord* scan = CurrentScanRecord();
  uint32_t runs = scan != nullptr ? scan->runs : 0;
  // The group transfers only when its type was given negative and the scan count's parity matches
  // the address's: address 3 on odd runs, address 2 on even ones.
  bool transfer = (r->typeByte & kCanNegative) != 0 && (runs & 1) == (r->address & 1u);
  if (transfer) {
    HwQrbBegin();
    HwQrbStartFrame();
    HwDelay(100, 0);
    HwQrbWriteByte(static_cast<int32_t>((r->address * 16u + kCommandBlock) & 0xFF));
    HwDelay(200, 1);
    HwQrbReadBytes(data, block->bytes, 0);
    HwDelay(100, 1);
    HwQrbEnd();
    HwDelay(200, 1);
    bool empty = block->bytes >= 2 && (data[block->bytes - 2] | data[block->bytes - 1]) == 0;
    CheckCanBlock(block, data);
    CountCanReply(r, empty);
  } else if (block->bytes >= 2) {
    // Without a transfer the previous data and bitmap (not the check) are copied when the area
    // moved, zeros are written before any transfer, and an unmoved area keeps its bytes.
    if (r->lastBlockArea != 0 && r->lastBlockArea != area)
      std::memmove(data, HostPtr<uint8_t>(r->lastBlockArea), block->bytes - 2u);
    else if (r->lastBlockArea == 0)
      std::memset(data, 0, block->bytes - 2u);
  }
  r->lastBlockArea = area;
  // The owner's area covers the whole group: data, bitmap and check.
  gQrbWritePointer += block->units * 2u;
  if (QrbPipeLineMain(r->sequence)) OsSignalEvent(kQrbDeviceEvent + r->highPriority);
  return r->chain.next;
}

namespace {

// The multiplier and offset span the value count only when flagged as arrays; warned is shared, so
// the bounds warning is given once per record.
CanOperands CanOperandsOf(QrbCanRecord* r) {
  return {OperandValueRun(r->destination, r->destinationCode, r->values, 0, &r->warned),
          OperandValueRun(r->multiplier, r->multiplierCode, r->multiplierArray ? r->values : 1, 0, &r->warned),
          OperandValueRun(r->offset, r->offsetCode, r->offsetArray ? r->values : 1, 0, &r->warned)};
}

}  // namespace

// Chain function of records with no group, and of members when QrbChainsRecords is false: it only
// hands over to the next chain entry.
LoggerAddr QrbCanPass(LoggerAddr record) { return HostPtr<QrbCanRecord>(record)->chain.next; }

LoggerAddr ExecQrbCan(LoggerAddr record) {
  auto* r = HostPtr<QrbCanRecord>(record);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  CanOperands to = CanOperandsOf(r);
  LoggerAddr area = QrbArea(r->basePointer, r->areaOffset);
  if (r->sendBuffer == 0) {
    if (pipeLineMain) {
      // Pipelined, this waits for the chain's transfer within the budget and converts nothing on a
      // timeout; otherwise the transfer runs now into the record's area.
      if (!QrbWaitForChain(r->highPriority, r->budget)) return r->next;
    } else {
      QrbRunDirectInto(kExecutorQrbCanTransfer, record, area);
    }
    ConvertQrbCanFrame(r, area, to);
    return r->next;
  }
  if (pipeLineMain && !QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  auto* words = HostPtr<uint32_t>(r->sendBuffer);
  // The values sent are read by the source's own type; one it does not hold is NaN.
  for (uint32_t i = 0; i < r->values && to.destination.at != 0; ++i)
    words[i] = CanSendWord(r->typeByte & 63, r->valueMask,
                           static_cast<float>(ReadRunValue(to.destination, static_cast<int32_t>(i))));
  // Outside the pipeline the words filled above are sent at once.
  if (!pipeLineMain) QrbRunDirect(kExecutorQrbCanTransfer, record, 0);
  return r->next;
}

LoggerAddr ExecQrbCanBlock(LoggerAddr record) {
  auto* r = HostPtr<QrbCanRecord>(record);
  // Send records and records without a block take the normal-mode path.
  if (r->sendBuffer != 0 || r->block == 0) return ExecQrbCan(record);
  bool pipeLineMain = QrbPipeLineMain(r->sequence);
  if (pipeLineMain && gMainScanRunning == 0) return r->next;
  CanOperands to = CanOperandsOf(r);
  LoggerAddr base = QrbArea(r->basePointer, 0);
  const CanBlock* block = BlockOf(r);
  // Only the owner waits for or runs the block transfer; the other members read the data it left
  // in the shared area.
  bool owner = SlotOf(r) != nullptr && SlotOf(r)->owner != 0;
  if (pipeLineMain) {
    if (owner && !QrbWaitForChain(r->highPriority, r->budget)) return r->next;
  } else if (owner) {
    // Run directly, the owner's chain function gets the block's start, which FinishCanBlock set in
    // dataOffset.
    QrbRunDirectInto(r->chain.fn, record, base != 0 ? base + block->dataOffset : 0);
  }
  ConvertQrbCanBlock(r, base, to);
  return r->next;
}
