// HydraProbe: the four raw voltages of the soil probe (three detector voltages of its reflection network
// and the thermistor voltage) turned into eleven values: the soil type, the raw and temperature-corrected
// permittivities, the soil temperature, the water content and the conductivities. The handler only
// resolves the parameters; the executor does the computation, in single precision except the steps that
// the formulas take in double.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct HydraProbeRecord {
  RecordHead head;
  LoggerAddr source;       // 4 values
  LoggerAddr destination;  // 11 values
  LoggerAddr sourceCode, destinationCode;
  int32_t variant;
  int32_t soilType;
  LoggerAddr multiplier, offset;
  LoggerAddr multiplierCode, offsetCode;
};
static_assert(sizeof(HydraProbeRecord) == 52);

float ThermistorTemperature(float volts, int32_t variant);
float DiodeCorrect(float volts, float temperature);
float WaterContentSoil1(float x);
float WaterContentSoil2(float x);
float WaterContentSoil3(float x);
float TempCorrectReal(float er, float temperature);
float TempCorrectImag(float ei, float temperature);
float BulkConductivity(float erc, float eic);
float ScaleConductivity(float x);
// Writes out[0..9] (destination elements 1..10) from the four voltages; returns 1.
int HydraProbeCompute(const float* volts, float* out, int32_t soilType, int32_t variant, float multiplier,
                      float offset);

LoggerAddr ExecHydraProbe(LoggerAddr record);
