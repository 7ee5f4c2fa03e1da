// Analysers on the peripheral bus: the gas analyser GXA900 (with its status stream), the Velox2 and the
// sonic anemometer SONX7B when it hangs on the module bus (port 1). Unlike the XMD modules, each handler
// registers a module of its own type with an 8-byte configuration image that it builds itself, so the
// bus schedule check leaves these modules alone; the module sends one data record per scan through a
// receive ring, and the executor reverses that record's words into the destination. The SONX7B can
// low-pass filter its four wind values at a 10 ms scan with a FIR filter of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"

constexpr int32_t kModuleTypeSonx7b = 101;
constexpr int32_t kModuleTypeGxa900 = 102;
constexpr int32_t kModuleTypeVelox2 = 103;
constexpr int32_t kAnalyserImageBytes = 8;

struct Gxa900Record {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr extra;  // GXA900: two more values
  LoggerAddr extraCode;
  LoggerAddr receive;
  uint32_t timeout;  // host ticks
  uint32_t values;
  uint32_t frameWord;    // bus address x 16 + 6 (data) or + 7 (status)
  uint32_t groupOption;  // status only
  // Bytes per record: a status group of 88 values takes 352 bytes, more than a byte holds.
  uint32_t recordBytes;
  uint8_t option;  // GXA900: the values count
  uint8_t data;    // 1 for GXA900, 0 for the status
  uint8_t sequence;
  uint8_t warned;  // the once-only bounds warning was given
};
static_assert(sizeof(Gxa900Record) == 56);

struct Velox2Record {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr module;
  LoggerAddr receive;
  uint32_t timeout;
  uint32_t values;  // 8 for mode 0, 14 for mode 1, 4 for the monitor, else 0
  uint32_t frameWord;
  uint8_t recordBytes;
  uint8_t mode;  // 7 for the monitor
  uint8_t sequence;
  uint8_t monitor;
  uint8_t warned;  // the once-only bounds warning was given
  uint8_t pad[3];
};
static_assert(sizeof(Velox2Record) == 48);

// SONX7B and SONX7BMonitor in both forms: on the serial-device bus (chain entry, result area, frame
// check) and on the module bus (port 1: module, receive ring, optional filter).
struct Sonx7bRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr basePointer;
  uint32_t areaOffset;
  uint32_t budget;
  uint32_t values;      // 5, or 4 for the monitor
  uint32_t frameBytes;  // serial device: values x 4 + 2; module bus: bytes per record, values x 4
  LoggerAddr module;
  LoggerAddr receive;
  LoggerAddr filter;  // Sonx7bFilter or 0
  uint32_t timeout;
  uint32_t frameWord;
  uint8_t port;  // 1: module bus
  uint8_t address;
  uint8_t option;
  uint8_t units;  // serial device: (frame bytes + 1) / 2
  uint8_t monitor;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t warned;  // the once-only bounds warning was given
};
static_assert(sizeof(Sonx7bRecord) == 80);
static_assert(offsetof(Sonx7bRecord, chain) == 12);

// The SONX7B low-pass filter: four circular histories of `taps` floats, NaN (all ones) until filled.
struct Sonx7bFilter {
  LoggerAddr history;  // 4 x taps floats
  // Which coefficient set (1: 154 taps, 2: 74, 3: 26). The sets are constant data of the program, named by
  // number rather than by an address in the logger's space.
  uint32_t coefficientSet;
  uint32_t position;  // next history slot
  uint32_t taps;
  uint8_t holdCounters[5];  // per diagnostic flag bit 0..4
  uint8_t heldFlags;
  uint8_t pad[2];
};
static_assert(sizeof(Sonx7bFilter) == 24);

// The coefficients of set 1..3 (154, 74 and 26 taps, each summing to 1), or null.
const float* Sonx7bCoefficients(uint32_t set, uint32_t* taps);
// The 8-byte image of a GXA900 whose record carries `values` values.
void BuildGxa900Image(uint8_t image[kAnalyserImageBytes], uint8_t values);
// The 8-byte image of a Velox2 (mode byte) or SONX7B (option byte).
void BuildSignedModeImage(uint8_t image[kAnalyserImageBytes], uint8_t mode);
// The SONX7B module-bus part of CompileSONX7B, after the values and destination are known.
void CompileSonx7bOnModuleBus(Sonx7bRecord* r, const uint32_t* header);

// Filters one record of the module (values x 4 bytes as received, big-endian words) into `out` (five
// floats: the four filtered values and the diagnostic with the held flags).
void FilterSonx7bRecord(Sonx7bFilter* f, const uint8_t* record, uint32_t recordBytes, float out[5]);

LoggerAddr ExecGxa900(LoggerAddr record);
LoggerAddr ExecVelox2(LoggerAddr record);
LoggerAddr ExecSonx7bKxb(LoggerAddr record);
