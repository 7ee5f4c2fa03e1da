// Instructions that act on the serial-device bus as a whole: QRBSpeed (the bus bit period), QRBTrigger
// (the bus-wide trigger frame) and the QRB option of Delay (a pause in the device chain of a main scan).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"

struct QrbSpeedRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr value;  // the bit period when fixed at compile time, else 0
  LoggerAddr valueCode;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(QrbSpeedRecord) == 24);

struct QrbTriggerRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  uint32_t budget;
  uint8_t highPriority;
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(QrbTriggerRecord) == 32);
static_assert(offsetof(QrbTriggerRecord, chain) == 12);

struct QrbDelayRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  int32_t delay;  // > 0: milliseconds + 1 to sleep; <= 0: minus the microseconds to busy-wait
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t pad[2];
};
static_assert(sizeof(QrbDelayRecord) == 32);
static_assert(offsetof(QrbDelayRecord, chain) == 12);

constexpr int32_t kQrbMaxBitPeriod = 2200;
constexpr int32_t kQrbMinBitPeriod = 8;

// The bit period sent to the bus for a value: its low 16 bits as unsigned, limited to 8..2200.
int32_t QrbBitPeriod(float value);
// The delay field for an interval: minus the microseconds below 2 ms, else milliseconds + 1.
int32_t QrbDelayField(int32_t seconds, int32_t microseconds);

LoggerAddr ExecQrbSpeed(LoggerAddr record);
LoggerAddr ExecQrbTrigger(LoggerAddr record);
LoggerAddr QrbTriggerFrame(LoggerAddr record);
LoggerAddr ExecQrbDelay(LoggerAddr record);
LoggerAddr QrbDelayStep(LoggerAddr record);
