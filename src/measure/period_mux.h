// PeriodAvg (the period-averaging hardware timing signal cycles on a single-ended channel), WR830 (water
// content probes powered through control ports and timed the same way) and MX32T (an external 32-channel
// relay multiplexer stepped by a clock and a reset port, with an optional reference temperature bridge
// and thermocouple conversion).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

struct PeriodAvgRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr resultPointer;  // the sequence's 2-byte results
  LoggerAddr firstTaskWord;  // sequential mode
  uint32_t resultOffset;     // in 2-byte words
  int32_t cycles;
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t outputOption;  // 0 period, other frequency
  uint8_t reps;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(PeriodAvgRecord) == 60);
static_assert(offsetof(PeriodAvgRecord, multiplierPerRep) == 52);

struct WR830Record {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr resultPointer;
  LoggerAddr firstTaskWord;
  uint32_t resultOffset;
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t reps;
  uint8_t sequence;
};
static_assert(sizeof(WR830Record) == 52);

struct MX32TRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr resultPointer;  // the sequence's 4-byte results
  LoggerAddr firstTaskWord;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr destinationCode;
  LoggerAddr referenceCode;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr reference;  // the reference-temperature variable
  float resultScale;
  int32_t integration;
  int32_t referenceExcitation;  // mV
  int32_t range;
  int32_t reps;
  uint32_t resultOffset;
  int8_t type;  // thermocouple type; negative: plain voltage
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t referenceMeasured;
  uint8_t reverse;
  uint8_t autorange;
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(MX32TRecord) == 84);
static_assert(offsetof(MX32TRecord, type) == 76);

// The gain code of the period-averaging input: 0 or 800 -> 0, 1 or 802 -> 1, 2 or 804 -> 2, 3 -> 4; any
// other option reports "Invalid range code." and gives 0.
int32_t PeriodAvgGainCode(int32_t option);

// Run time.
LoggerAddr ExecPeriodAvg(LoggerAddr record);
LoggerAddr ExecWR830(LoggerAddr record);
LoggerAddr ExecMX32T(LoggerAddr record);
// The multiplexer's reference temperature from the bridge resistance ratio R.
float MuxReferenceTemperature(float ratio);
