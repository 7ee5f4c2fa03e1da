// Devices of the serial-device bus. Outputs: analog outputs (QRBDQ6, QRBWKP3, QRBDQ6R), control outputs
// (QRBHB22VT, QRBHB22MASK, QRBHB5N) and the channel selector (QRBY62); their executors prepare what the
// chain sends, so in a PipeLine main scan the chain sends at the start of the next scan what the executor
// prepared in this one. Inputs: the switch-closure device (QRBKC5B), whose chain function leaves raw
// words in the serial result area for its executor to convert. Raw: QRBGeneric sends a chosen command with
// data bytes to any device and reads a fixed number of bytes back; QRBPLX7 moves scaled values through
// the buffer of a four-port serial interface device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"

struct ValueRun;

struct QrbAnalogOutRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr source;
  LoggerAddr sourceCode;
  uint32_t budget;
  LoggerAddr words;  // reps x u16, prepared by the executor
  QrbResetEntry reset;
  uint8_t longSource;
  uint8_t mode;  // 0x80 for the three-channel form, + 1 halving, + 2 configuration frames
  uint8_t reps;
  uint8_t address;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(QrbAnalogOutRecord) == 60);
static_assert(offsetof(QrbAnalogOutRecord, chain) == 12);

struct QrbAckAnalogOutRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr source;
  LoggerAddr sourceCode;
  LoggerAddr result;
  LoggerAddr resultCode;
  uint32_t resultClass;
  LoggerAddr basePointer;
  uint32_t offset;
  LoggerAddr frames;      // groups x 4 + reps x 2 bytes; 0 when the repetitions were refused
  LoggerAddr groupTable;  // per group: channel count, channel mask, frame length, unused
  uint32_t budget;
  QrbResetEntry reset;
  uint8_t option;
  uint8_t reps;
  uint8_t address;
  uint8_t firstChannel;
  uint8_t groups;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
};
static_assert(sizeof(QrbAckAnalogOutRecord) == 84);
static_assert(offsetof(QrbAckAnalogOutRecord, chain) == 12);

struct QrbControlOutRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr source;
  LoggerAddr sourceCode;
  LoggerAddr mask;  // 0 and 0 without a mask
  LoggerAddr maskCode;
  LoggerAddr words;  // reps x u16
  uint32_t budget;
  uint32_t sourceClass;
  LoggerAddr timedControl;  // the linked TimedControlDecl, or 0
  LoggerAddr scan;          // the main scan whose buffer index selects the TimedControl entry
  QrbResetEntry reset;
  uint16_t maskValue;
  uint8_t reps;
  uint8_t address;
  int8_t form;  // 0: 16 values per device; 1: one LONG per device; -1: decided at run time
  uint8_t hasMask;
  uint8_t sequence;
  uint8_t highPriority;
};
static_assert(sizeof(QrbControlOutRecord) == 80);
static_assert(offsetof(QrbControlOutRecord, chain) == 12);

struct QrbSwitchRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  uint8_t multiplierArray;
  uint8_t offsetArray;
  uint8_t devices;
  uint8_t reps;
  uint8_t function;
  uint8_t firstChannel;  // 0-based
  uint8_t address;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning
  uint8_t pad[2];
};
static_assert(sizeof(QrbSwitchRecord) == 72);
static_assert(offsetof(QrbSwitchRecord, chain) == 12);

struct QrbRawRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  // The statement's parameter words 1..9; destination and source hold their codes.
  uint32_t destinationCode;
  int32_t address;
  int32_t command;
  int32_t sendCount;
  uint32_t sourceCode;
  int32_t receiveCount;
  int32_t bytesPerValue;
  int32_t swap;
  int32_t delay;
  LoggerAddr destination;
  uint32_t destinationClass;
  LoggerAddr source;
  uint32_t sourceClass;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t units;
  uint32_t receiveBytes;
  uint32_t budget;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(QrbRawRecord) == 100);
static_assert(offsetof(QrbRawRecord, chain) == 12);

struct QrbSerialIoRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr data;
  LoggerAddr dataCode;
  uint32_t dataClass;
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  LoggerAddr buffer;  // values x 4 bytes
  uint32_t count;
  uint32_t values;
  uint32_t semaphoreTimeout;
  uint32_t options;
  uint16_t mode;
  uint8_t valuesPerItem;
  uint8_t integerData;
  uint8_t sendDirection;
  uint8_t addressByte;
  uint8_t directionFlag;
  uint8_t multiplierArray;
  uint8_t offsetArray;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad;
};
static_assert(sizeof(QrbSerialIoRecord) == 72);

struct QrbGeneralIoRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  LoggerAddr data;
  LoggerAddr dataCode;
  uint32_t dataClass;
  LoggerAddr status;
  LoggerAddr statusCode;
  uint32_t statusClass;
  uint8_t dataArea[64];  // the bytes exchanged with the device
  uint32_t semaphoreTimeout;
  uint16_t modeWords[4];
  uint8_t address;
  uint8_t command;
  uint8_t instance;
  uint8_t deviceStatus;
  uint8_t valueCount;
  uint8_t bytesPerValue;
  uint8_t direction;  // 0 to the device, 1 from the device
  uint8_t modeWordCount;
  uint8_t configured;
  uint8_t multiplierArray;
  uint8_t offsetArray;
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(QrbGeneralIoRecord) == 144);

struct QrbByteOutRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr source;
  LoggerAddr sourceCode;
  uint32_t byteCount;
  uint32_t budget;
  QrbResetEntry reset;
  uint8_t address;
  uint8_t commandBits;
  uint8_t sequence;
  uint8_t highPriority;
};
static_assert(sizeof(QrbByteOutRecord) == 56);
static_assert(offsetof(QrbByteOutRecord, chain) == 12);

struct QrbSelectorRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  uint32_t budget;
  uint8_t channels;
  uint8_t address;
  uint8_t sequence;
  uint8_t highPriority;
};
static_assert(sizeof(QrbSelectorRecord) == 32);
static_assert(offsetof(QrbSelectorRecord, chain) == 12);

constexpr uint8_t kQrbThreeChannelMode = 0x80;
constexpr uint8_t kQrbHalvingMode = 1;
constexpr uint8_t kQrbConfigFrameMode = 2;

// The mode flags of the three-channel analog output for its mode parameter.
uint8_t QrbAnalogOutMode(int32_t modeParameter);
// The output word of value `value` (millivolts, or a LONG source's integer) at position `index`.
uint16_t QrbAnalogOutWord(float value, int32_t longValue, bool longSource, uint8_t mode, uint32_t index);

LoggerAddr ExecQrbAnalogOut(LoggerAddr record);
LoggerAddr QrbAnalogOutSend(LoggerAddr record);
LoggerAddr QrbAnalogOutReset(LoggerAddr record);
// The output code of the acknowledged analog output for `value` (millivolts) under option byte `option`.
uint16_t QrbAckAnalogOutCode(float value, uint8_t option);
// Builds the record's frames from the source values (reps, read by the source's type; null gives zeros).
void BuildQrbAckAnalogOutFrames(QrbAckAnalogOutRecord* r, const ValueRun* values);

LoggerAddr ExecQrbAckAnalogOut(LoggerAddr record);
LoggerAddr QrbAckAnalogOutSend(LoggerAddr record);
LoggerAddr QrbAckAnalogOutReset(LoggerAddr record);
LoggerAddr ExecQrbControlOut(LoggerAddr record);
LoggerAddr ExecQrbTimedControlOut(LoggerAddr record);
LoggerAddr QrbControlOutSend(LoggerAddr record);
LoggerAddr QrbControlOutReset(LoggerAddr record);
// The devices that `reps` channels from `firstChannel` (0-based) take under `function`; 0 for an unknown
// function.
uint8_t QrbSwitchDevices(uint32_t function, int32_t firstChannel, int32_t reps);
// Converts the device words at `area` into `destination` (reps values, each by the destination's type),
// scaled by the multiplier and offset read by theirs.
void ConvertQrbSwitch(const QrbSwitchRecord* r, LoggerAddr area, const ValueRun& destination,
                      const ValueRun& multiplier, const ValueRun& offset);
LoggerAddr ExecQrbSwitch(LoggerAddr record);
LoggerAddr QrbSwitchTransfer(LoggerAddr record);
// Stores the received bytes at `area` into the destination as the raw device's values.
void ConvertQrbRaw(const QrbRawRecord* r, LoggerAddr area, const ValueRun& destination);
LoggerAddr ExecQrbRaw(LoggerAddr record);
LoggerAddr QrbRawTransfer(LoggerAddr record);
// The serial interface device's transfer: the bytes received into the record's buffer, or -1 when it
// failed. No bytes are exchanged with the device, so a receive gets none.
int32_t Plx7Transfer(const QrbSerialIoRecord* r);
// Stores the first `received` values of the record's buffer into `data` (scaled, as LONG or FLOAT by the
// data's class); the values not received become all-ones words (NaN for FLOAT, -1 for LONG), as after a
// failed transfer.
void ConvertPlx7Buffer(const QrbSerialIoRecord* r, const ValueRun& data, const ValueRun& multiplier,
                       const ValueRun& offset, uint32_t received);
LoggerAddr ExecQrbSerialIo(LoggerAddr record);
// The general I/O device's data layout for a status byte: value count, bytes per value, direction.
struct Gp24Layout {
  uint8_t count;
  uint8_t bytes;
  uint8_t direction;
};
Gp24Layout Gp24LayoutFor(uint8_t status);
void Gp24Configure(QrbGeneralIoRecord* r);
// 0 when the device is configured afterwards, else 1.
int32_t Gp24Transfer(QrbGeneralIoRecord* r);
LoggerAddr ExecQrbGeneralIo(LoggerAddr record);
LoggerAddr ExecQrbByteOut(LoggerAddr record);
LoggerAddr QrbByteOutChain(LoggerAddr record);
LoggerAddr QrbByteOutReset(LoggerAddr record);
LoggerAddr ExecQrbSelector(LoggerAddr record);
LoggerAddr QrbSelectorSend(LoggerAddr record);
