// XMD_FactCal writes factory calibration values into a module, or erases them. It is a guarded operation:
// the statement carries a security code that must match the write access code (or, for an erase, the
// erase access code), and the compiler warns before an erase. The handler only checks and records the
// request; at run time the executor builds the calibration block with the rules of the module's family
// (general analog, TEMP50, spectrum), frames it and sends it to the module.
//
// The access codes guard against an accidental write or erase in a program, nothing more: the module
// enforces its own authorisation. Neither code is ever printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"

// The two access codes a security code is compared with: settings of the logger, which FactCal (the
// logger's own factory calibration) checks as well.
constexpr uint32_t kFactCalWriteCode = 2718281;
constexpr uint32_t kFactCalEraseCode = 3141592;
// The frame guard of the module protocol.
constexpr uint32_t kFactCalFrameGuard = 0x46434C42;

struct XmdFactCalRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  int32_t moduleType;
  int32_t address;  // 1..120
  LoggerAddr destination;
  LoggerAddr destinationCode;
  int32_t calibrationType;
  LoggerAddr values;
  LoggerAddr valuesCode;
  uint32_t valuesType;  // type class of the values: 0x8000000 LONG, 0x4000000 STRING, else float
};
static_assert(sizeof(XmdFactCalRecord) == 44);

// Calibration types each family accepts.
bool FactCalTypeSupported(int32_t type);
bool Temp50FactCalTypeSupported(int32_t type);
bool SpectrumFactCalTypeSupported(int32_t type);

// Values a calibration of `type` carries; `status` receives 2. `values` are the program's values as
// 32-bit words of the type class `valuesType`.
int32_t FactCalValueCount(int32_t type, uint8_t* status, const uint32_t* values, uint32_t valuesType);
int32_t Temp50FactCalValueCount(int32_t type, uint8_t* status, const uint32_t* values, uint32_t valuesType);
int32_t SpectrumFactCalValueCount(int32_t type, uint8_t* status);

// Write the block {type (u16), count (u16), values} at `out` and return the position after it; null
// (nothing written) when the request breaks the family's rules. `out` has room for count + 2 words.
uint8_t* BuildFactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t valuesType, const uint32_t* values);
uint8_t* BuildTemp50FactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t valuesType,
                                   const uint32_t* values);
uint8_t* BuildSpectrumFactCalPayload(uint8_t* out, int32_t type, int32_t count, uint32_t valuesType,
                                     const uint32_t* values);

// The calibration frame for a module of `moduleType`; empty when no block can be built. `selector`
// receives the selector byte the frame is sent with.
std::vector<uint8_t> BuildFactCalFrame(int32_t moduleType, int32_t type, uint32_t valuesType, const uint32_t* values,
                                       uint8_t* selector);

LoggerAddr ExecXmdFactCal(LoggerAddr record);
