// Hardware functions of the terminals C1..C8: pulse-width output (PWM), timer inputs (TimerInput), pairing
// of terminals (PortPairConfig), quadrature decoding (Quadrature) and the I2C and SPI buses. The handlers
// check the terminal and the parameters and book the terminal; the work is the logger's hardware.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

struct PwmRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr source;
  LoggerAddr sourceCode;
  LoggerAddr period;
  LoggerAddr periodCode;
  uint32_t periodType;
  uint8_t terminal;
  uint8_t units;  // 0 us, 1 ms, 2 s
  uint8_t pad[2];
};
static_assert(sizeof(PwmRecord) == 36);

// One terminal's timer function.
struct TimerFunction {
  uint32_t interval;  // in scans
  uint32_t runTime[2];
  uint8_t code;  // function; kTimerPartnerTaken marks the first terminal of a pair run by its partner
  uint8_t risingEdge;
  uint8_t mode;  // 0 off, 1 single, 2 paired
  uint8_t pad;
};
static_assert(sizeof(TimerFunction) == 16);
constexpr uint8_t kTimerPartnerTaken = 0x80;
constexpr int32_t kTimerTerminals = 8;

struct TimerInputRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  int32_t enabled;    // number of enabled functions
  uint32_t interval;  // in scans, 0 none
  TimerFunction functions[kTimerTerminals];
  uint8_t firstTerminal;
  uint8_t sequence;
  uint8_t set;
  uint8_t terminals;
};
static_assert(sizeof(TimerInputRecord) == 160);
static_assert(offsetof(TimerInputRecord, functions) == 28);

struct PortPairConfigRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr valueCode;
  LoggerAddr value;
  uint8_t option;  // 0 omitted, 1 given as 0, 2 other
  uint8_t marker;  // 0xFF
  uint8_t isLong;
  uint8_t pair;  // terminal index / 2
};
static_assert(sizeof(PortPairConfigRecord) == 24);

struct QuadratureRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationEnd;
  LoggerAddr destinationCode;
  LoggerAddr option;
  LoggerAddr optionCode;
  uint32_t destinationType;
  uint8_t terminal;
  uint8_t optionValue;
  uint8_t pad[2];
};
static_assert(sizeof(QuadratureRecord) == 40);

// The block of an open I2C or SPI bus: {I2C bit time in us, transfer count, data address, ...}; an SPI
// block keeps its bit time in word 4.
constexpr int32_t kBusBlockWords = 8;
constexpr int32_t kSpiBitTimeWord = 4;
constexpr int32_t kBusTableSlots = 32;

struct BusOpenRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint32_t block[kBusBlockWords];
  uint8_t bus;
  uint8_t mode;  // SPI
  uint8_t pad[2];
};
static_assert(sizeof(BusOpenRecord) == 48);

// I2CRead, I2CWrite, SPIRead, SPIWrite.
struct BusTransferRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr dataCode;
  LoggerAddr data;
  LoggerAddr countCode;
  LoggerAddr count;
  uint8_t bus;
  uint8_t device;
  uint8_t option;
  uint8_t warned;  // the once-only bounds warning was given (a read past the data variable)
};
static_assert(sizeof(BusTransferRecord) == 32);

// 0 inside a Scan and outside any SubScan; otherwise -1 after "%s must be used within a
// Scan...NextScan." or "%s cannot be used within a SubScan.".
int32_t CheckInScanNotSubScan(const char* instructionName);
// The bus block of open bus k (0..31), 0 when none is open.
LoggerAddr OpenBusBlock(int32_t bus);

LoggerAddr ExecBusOpen(LoggerAddr record);
LoggerAddr ExecBusRead(LoggerAddr record);
LoggerAddr ExecBusWrite(LoggerAddr record);
