// The eight-channel interval timer and counter of the serial-device bus (QRBTMZ5). The logger configures
// the device on the first run and reads it on later runs; in capture mode the device collects many
// samples per channel and sends them row by row. Like the switch-closure device it is a chained input
// device: the chain function leaves the values (bus floats converted, row and channel markers kept) in
// the serial result area, and the executor spreads them over the destination's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/memory.h"
#include "measure/qrb_chain.h"

struct QrbTimerRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr captureCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr capture;
  uint32_t readyTimeout;
  uint32_t byteDelay;
  uint32_t rows;
  uint32_t valuesPerRow;
  uint32_t waitTimeout;
  uint32_t areaUnits;
  uint32_t multiplierBits;  // bus float
  uint32_t offsetBits;      // bus float
  uint32_t configWord;
  int32_t captureFlag;  // run time: -1 while the capture value is not 0
  uint32_t channels;    // bit 31: 16-bit values; bits 0-30: active channels
  uint32_t functionWord;
  uint16_t option;
  uint8_t address;
  uint8_t firstRun;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t pad[2];
};
static_assert(sizeof(QrbTimerRecord) == 120);
static_assert(offsetof(QrbTimerRecord, chain) == 12);

constexpr uint32_t kTimerSixteenBit = 0x80000000u;
constexpr uint16_t kTimerReadoutOption = 42767;  // the seventh parameter -9999
constexpr uint32_t kTimerEndOfArea = 0xFFFC;
constexpr uint32_t kTimerEndOfBlock = 0xFFFD;
constexpr uint32_t kTimerEndOfChannel = 0xFFFE;
constexpr uint32_t kTimerNoValue = 0xFFFF;

// The channel word for the two function parameters and the output option (the seventh parameter).
uint32_t QrbTimerChannels(int32_t functionHigh, int32_t functionLow, int32_t option);
// True for the output options of capture mode.
bool QrbTimerCaptureMode(uint16_t option);
// The 18-byte configuration block sent after command 7.
void QrbTimerConfigBlock(const QrbTimerRecord* r, uint8_t out[18]);
// A 16-bit device count as a bus float (before conversion); 0 stays 0.
uint32_t QrbTimerCountAsBusFloat(uint16_t count);
// The read loop of one pass: takes device words from `readWord` (-1 for a ready time-out) and stores
// the values at gQrbWritePointer up to `areaEnd`. Answers true when the end-of-block marker came.
bool QrbTimerReadPass(const QrbTimerRecord* r, LoggerAddr areaEnd, LoggerAddr* rowLimit,
                      const std::function<int32_t()>& readWord);
// Spreads the words of the area over the destination rows.
void ConvertQrbTimerArea(const QrbTimerRecord* r, LoggerAddr area, LoggerAddr destination);
LoggerAddr ExecQrbTimer(LoggerAddr record);
LoggerAddr QrbTimerTransfer(LoggerAddr record);
