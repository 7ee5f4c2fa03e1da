// The CAN interface device of the serial-device bus (QRBCAN). Each instruction describes one field of
// a CAN message (identifier, data type, start bit, bit count, number of values, three timing bytes);
// the handler sends that description to the device while compiling, and the chain function exchanges
// the values at run time, each protected by a 16-bit check. In block mode the instructions of one
// device written one after another in a main scan share one block transfer: the first of them (the
// owner) reads the data of the whole group, a validity bitmap and one check; the block's layout is
// finished at NextScan.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"
#include "statements/run_values.h"

// One block-mode record's place in its group's block.
struct CanBlockSlot {
  LoggerAddr nextMember;  // the next record of the group, 0 at the end
  uint16_t dataOffset;    // bytes from the serial area start
  uint16_t bitmapByte;    // the record's first bitmap byte
  uint8_t bitmapBit;
  uint8_t owner;  // 1 for the group's first record
  uint8_t pad[2];
};
static_assert(sizeof(CanBlockSlot) == 12);

// The block of one group, hung on its scan's deferred items.
struct CanBlock {
  LoggerAddr nextMember;    // always 0
  uint16_t dataOffset;      // the end of the data while compiling; the start of the block after NextScan
  uint16_t bitAccumulator;  // while compiling; the bitmap offset after NextScan
  uint8_t headBit;
  uint8_t headOwner;
  uint8_t pad[2];
  LoggerAddr owner;  // the group's first record
  uint8_t address;
  uint8_t values;  // the bitmap's bit count
  uint8_t bytes;   // the members' data; after NextScan data, bitmap and check
  uint8_t units;
};
static_assert(sizeof(CanBlock) == 20);

// A deferred item of a scan: kind 1 is a CAN block.
struct CanDeferredItem {
  uint32_t kind;
  LoggerAddr block;
  LoggerAddr next;
};
constexpr uint32_t kCanBlockItem = 1;

struct QrbCanRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  LoggerAddr block;       // the group's CanBlock (block mode), else 0
  LoggerAddr sendBuffer;  // send types: values x 4 bytes
  LoggerAddr slot;        // block mode
  uint32_t valueMask;     // NOT of the used bits
  uint32_t frameBytes;
  uint32_t bytesPerValue;
  uint32_t reservedUnits;
  uint32_t budget;
  uint32_t identifier;
  LoggerAddr lastBlockArea;  // owner, run time: the area of the previous block transfer
  uint8_t instance;
  uint8_t address;
  uint8_t failures;
  uint8_t typeByte;  // bit 64 block mode, bit 128 the type was given negative
  uint8_t startBitByte;
  uint8_t bitsByte;
  uint8_t timing[3];
  uint8_t values;
  uint8_t multiplierArray;
  uint8_t offsetArray;
  uint8_t dataType;  // remapped
  uint8_t bits;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(QrbCanRecord) == 116);
static_assert(offsetof(QrbCanRecord, chain) == 12);

constexpr uint8_t kCanBlockMode = 64;
constexpr uint8_t kCanNegative = 128;

// The data type code after the table lookups: unsigned 1, signed 3, float 5; send and no-value types
// keep their codes.
uint8_t RemapCanDataType(uint8_t type);
bool IsCanSendType(uint8_t type);
bool IsCanNoValueType(uint8_t type);
// The configuration frame: the address byte, the 12 configuration bytes and their check (high byte
// first).
void CanConfigFrame(const QrbCanRecord* r, uint8_t out[15]);
void CanUploadConfig(const QrbCanRecord* r);
// A received value (already masked to the used bits) as a float by the remapped data type.
float CanValueToFloat(uint8_t dataType, uint32_t bits, uint32_t value);
// The word sent for `value` under the (not remapped) send type.
uint32_t CanSendWord(uint8_t type, uint32_t valueMask, float value);
// The destination, multiplier and offset of a reading, each read or stored by its own type and bounded by
// what holds it; a multiplier or offset that is not given (its run has no address) is 1 or 0.
struct CanOperands {
  ValueRun destination;
  ValueRun multiplier;
  ValueRun offset;
};
// Converts the normal-mode frame at `area` (values with their checks) into the destination.
void ConvertQrbCanFrame(const QrbCanRecord* r, LoggerAddr area, const CanOperands& to);
// Converts a block member's values: `base` is the serial area start.
void ConvertQrbCanBlock(const QrbCanRecord* r, LoggerAddr base, const CanOperands& to);
// Checks a received block (`data` holds the block's bytes); on a failure every value is marked invalid.
bool CheckCanBlock(const CanBlock* block, uint8_t* data);
LoggerAddr ExecQrbCan(LoggerAddr record);
LoggerAddr ExecQrbCanBlock(LoggerAddr record);
LoggerAddr QrbCanTransfer(LoggerAddr record);
LoggerAddr QrbCanBlockTransfer(LoggerAddr record);
LoggerAddr QrbCanPass(LoggerAddr record);
