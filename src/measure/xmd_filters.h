// The spectrum modules (SPECTRUM73 with 3 inputs, SPECTRUM79 with 9) filter their inputs and compute
// spectra themselves and deliver results at a fixed output interval. XMD_BridgeFilt and XMD_VoltFilt read
// filtered values, XMD_FFTFilt spectral values and XMD_CalRead the module's calibration values. Each
// record embeds its module command, which the spectrum rules check (they add no module time); a DOUBLE
// destination receives 8-byte values, which the command tells the module through a flag bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/bus_modules.h"

enum FilteredInputWord : int {
  kFiReps = 0,
  kFiRange,  // with the module's minimum scan buffers in bits 16-31
  kFiChannel,
  kFiFilter,
  kFiExcitation,
  kFiBridge,  // 0 for XMD_VoltFilt; the DOUBLE flag in bit 16
  kFilteredInputWords
};

// XMD_BridgeFilt and XMD_VoltFilt.
struct XmdFiltRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  uint32_t readTimeout;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kFilteredInputWords];
  uint8_t wide;  // DOUBLE destination
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t pad;
};
static_assert(sizeof(XmdFiltRecord) == 96);
static_assert(offsetof(XmdFiltRecord, command) == 44);

// Payload of XMD_FFTFilt (the words of CheckSpectrumFft).
enum FftWord : int {
  kFftReps = 0,
  kFftRange,
  kFftChannel,
  kFftFilter,
  kFftExcitation,
  kFftFloat,
  kFftFlags,  // bit 0: SpectOption was above 100; bit 16: DOUBLE destination
  kFftSampleRate,
  kFftLength,
  kFftWord,
  kFftSpectOption,
  kFftReference,
  kFftBins,
  kFftILow,
  kFftIHigh,
  kFftInterval,  // the scan interval, 100-microsecond units
  kFftWords
};
constexpr int32_t kSpectrumDoubleFlag = 0x10000;

struct XmdFftRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  uint32_t readTimeout;
  int32_t moduleType;
  BusCommandRecord command;
  int32_t payload[kFftWords];
  uint32_t valueCount;
  uint8_t wide;
  uint8_t pad[3];
};
static_assert(sizeof(XmdFftRecord) == 124);
static_assert(offsetof(XmdFftRecord, command) == 28);

struct XmdCalReadRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  BusCommandRecord command;
  int32_t selector;  // the command's payload
  uint32_t valueCount;
  uint32_t readTimeout;
  int32_t moduleType;
  uint8_t wide;
  uint8_t pad[3];
};
static_assert(sizeof(XmdCalReadRecord) == 64);
static_assert(offsetof(XmdCalReadRecord, command) == 20);

LoggerAddr ExecXmdFilt(LoggerAddr record);
LoggerAddr ExecXmdFftFilt(LoggerAddr record);
LoggerAddr ExecXmdCalRead(LoggerAddr record);
