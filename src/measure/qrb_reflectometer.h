// The reflectometers of the serial-device bus (RFL50, RFL60): probes measured one after another, through
// up to three levels of channel selectors at the addresses after the reflectometer's, each returning one
// value or a whole waveform behind a header. The transfers are long (a wake-up handshake, a configuration
// frame per probe, waits of up to 40 seconds), so the instructions run in Sequential mode only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "measure/qrb_chain.h"
#include "statements/run_values.h"

struct RflRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  // Run time, sent per probe: parameters 5 and 6, the points as a float, the per-probe value,
  // parameters 9, 10 and 11.
  uint32_t header[7];
  uint32_t settings[3];  // RFL60: notch frequency, filter level, algorithm
  LoggerAddr multiplier;
  LoggerAddr multiplierCode;
  LoggerAddr offset;
  LoggerAddr offsetCode;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr probeValue;
  LoggerAddr probeValueCode;
  LoggerAddr params[5];  // parameters 5, 6, 9, 10, 11
  LoggerAddr paramCodes[5];
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  int32_t points;
  uint32_t responseBytes;
  uint32_t responseUnits;
  uint32_t values;
  uint8_t command;
  uint8_t probes;
  uint8_t option;
  uint8_t address;
  uint8_t selector[3];  // the channel of selector levels 0, 1, 2 (0 = no level)
  uint8_t model;        // 1 for RFL60
  uint8_t probeArray;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning of the destination and the per-probe value given
};
static_assert(sizeof(RflRecord) == 176);
static_assert(offsetof(RflRecord, chain) == 12);

// The time the RFL60 takes for a waveform of `points` with the first header parameter `s` (ms).
uint32_t Rfl60ReadyTimeout(float s, int32_t points);
// The RFL60 configuration bytes of a probe: the ten words as bus floats, most significant byte first,
// then their check (high byte first).
void Rfl60ConfigBytes(const RflRecord* r, uint8_t out[42]);
// The word counts of the requests that read `bytes` of waveform from the RFL60 (at most 512 each).
std::vector<uint32_t> RflBlockRequestSizes(uint32_t bytes);
// A block-read request: start and count, most significant byte first, and their check.
void RflBlockRequest(uint32_t start, uint32_t count, uint8_t out[6]);
// The operands of a conversion at run time, each read or stored by the declared type of what holds it.
struct RflOperands {
  ValueRun destination;  // narrowed to the member named: the like members after it are not the device's
  ValueRun multiplier;
  ValueRun offset;
  ValueRun probeValue;
};
// The operands of the record as its parameters give them now.
RflOperands RflOperandsOf(RflRecord* r);
// Stores the response area of every probe into the destination, each value by the destination's type;
// what would land past its end is dropped with the once-only warning.
void ConvertRflArea(RflRecord* r, LoggerAddr area, const RflOperands& to);
LoggerAddr ExecRfl(LoggerAddr record);
LoggerAddr Rfl50Transfer(LoggerAddr record);
LoggerAddr Rfl60Transfer(LoggerAddr record);
