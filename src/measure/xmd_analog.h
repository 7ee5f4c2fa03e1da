// Analog measurements through a module on the peripheral bus: voltages, currents, bridges, resistances,
// thermistors, thermocouples and the module's panel temperature. One routine compiles them all into an
// AnalogMeasurementRecord that embeds the module command; the family rules check its payload and give
// the time the module needs, and the bus schedule check puts the command into the module's image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/bus_modules.h"
#include "measure/xmd_rules.h"

struct AnalogMeasurementRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;  // value addresses (0 when the code gives the value at run time)
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr thermocouple;  // ThermocoupleBlock of XMD_TCDiff and XMD_TCSe, else 0
  uint32_t readTimeout;     // milliseconds
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kAnalogCheckWords];
  uint8_t scaled;  // apply multiplier and offset
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t extraValue;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(AnalogMeasurementRecord) == 120);
static_assert(offsetof(AnalogMeasurementRecord, command) == 48);
static_assert(offsetof(AnalogMeasurementRecord, payload) == 72);

// `excitationForm` 0 none, 1 excitation parameters, 2 the same and (differential form) a second range;
// `singleEnded` 1 for the forms without a reverse-differential parameter; `thermocouple` the block of a
// thermocouple (0 for none); `scaled` when the statement ends with multiplier and offset. Returns the
// record, or 0 when the place does not suit the mode.
LoggerAddr CompileAnalogMeasurement(uint32_t* header, int32_t excitationForm, int32_t singleEnded,
                                    LoggerAddr thermocouple, int32_t scaled);
// XMD_TCDiff and XMD_TCSe: takes type and reference temperature into a block, moves the last five
// parameters down over them and compiles the rest as a voltage measurement.
LoggerAddr CompileXmdThermocouple(uint32_t* header, int32_t singleEnded);

LoggerAddr ExecXmdAnalog(LoggerAddr record);
