// Small instructions of the logger itself: QRBBeginPort (the terminal group of the synchronous device
// bus), AbortScan, FactCal (writing or erasing the factory calibration), RTCData (the clock chip's
// registers), and the service instructions LEDOff and MinionsTest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/pulse_port.h"

using AbortScanRecord = TaskProgramRecord;

struct FactCalRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr value;
  LoggerAddr destinationCode;
  LoggerAddr valueCode;
  uint32_t valueType;
  uint8_t mode;  // kFactCalErase erases
  uint8_t pad[3];
};
static_assert(sizeof(FactCalRecord) == 36);
constexpr uint8_t kFactCalErase = 0xFF;

struct RTCDataRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t destinationType;
  int32_t count;  // 13, or 15 for a LONG destination
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[2];
};
static_assert(sizeof(RTCDataRecord) == 32);

// LEDOff and MinionsTest.
struct ServiceRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  int32_t constant;
  LoggerAddr third;
  LoggerAddr thirdCode;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(ServiceRecord) == 36);

// The clock chip's register block: 13 four-byte fields; the third holds the year (16 bits), the month and
// the day (a byte each).
constexpr int32_t kRtcFields = 13;
constexpr int32_t kRtcWideValues = 15;
struct RtcRegisterBlock {
  uint32_t seconds;    // since 1990
  uint32_t subSecond;  // 100-microsecond units
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint32_t rest[kRtcFields - 3];
};
static_assert(sizeof(RtcRegisterBlock) == kRtcFields * 4);

// The clock chip's registers as the logger reads them; on the host they follow the host clock.
RtcRegisterBlock ReadRtcRegisters();

LoggerAddr ExecAbortScan(LoggerAddr record);
LoggerAddr ExecFactCal(LoggerAddr record);
LoggerAddr ExecRTCData(LoggerAddr record);
