// CurrentSe (a current on the inputs RG1 and RG2), the thermistor probes Therm41, Therm42 and Therm43 (a
// single-ended channel with reverse excitation, converted to degrees C) and TCCalc (a thermocouple voltage
// already held by the program, converted to a temperature).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/analog_measurement.h"

struct CurrentRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr firstTaskWord;  // sequential mode
  LoggerAddr resultPointer;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr calCurrent;  // the status field CalCurrent(k) of the first input, 0 when unknown
  int32_t range;
  int32_t integration;
  uint32_t resultOffset;
  int32_t reps;
  uint8_t offsetMeasurement;
  uint8_t sameChannel;  // every repetition on one input
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t sequence;
  uint8_t autorange;
  uint8_t pad[2];
};
static_assert(sizeof(CurrentRecord) == 72);
static_assert(offsetof(CurrentRecord, offsetMeasurement) == 64);

struct ThermistorRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr resultPointer;
  LoggerAddr firstTaskWord;  // sequential mode
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr excitationResult;  // slot of the excitation calibration results, or 0
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  uint32_t resultOffset;
  int32_t integration;
  int32_t range;            // measurement range index
  int32_t excitationRange;  // calibration range of the excitation
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t reps;
  uint8_t probe;  // 'k', 'l' or 'm'
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(ThermistorRecord) == 72);
static_assert(offsetof(ThermistorRecord, multiplierPerRep) == 64);

struct TCCalcRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr source;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr sourceCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  ThermocoupleBlock thermocouple;
  int32_t reps;
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t sourcePerRep;
  uint8_t sequence;
};
static_assert(sizeof(TCCalcRecord) == 68);
static_assert(offsetof(TCCalcRecord, thermocouple) == 44);

// Run time.
LoggerAddr ExecCurrentSe(LoggerAddr record);
LoggerAddr ExecThermistor(LoggerAddr record);
LoggerAddr ExecTCCalc(LoggerAddr record);
// The temperature of a thermistor probe ('k', 'l', 'm') from X, the excitation over the bridge output;
// not-a-number when X gives no real logarithm.
float ThermistorTemperature(uint8_t probe, float x);
