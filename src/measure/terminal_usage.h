// The terminal usage book: which use each of the general-purpose terminals C1..C8 has been given during
// the compile, and the refusal of a use that conflicts with an earlier one. Terminals pair up as C1/C2,
// C3/C4, C5/C6, C7/C8 (the partner of index t is t xor 1); the serial ports ComC1..ComC7 run on those
// pairs, and the synchronous device and SPI buses take a group of four terminals.
#pragma once

#include <cstdint>

#include "measure/measure_services.h"

// Terminal constants of the language.
constexpr int32_t kPortC1 = 101;
constexpr int32_t kPortC8 = 108;
constexpr int32_t kFirstTerminalComPort = 8;  // port index of ComC1 (constant 9)
constexpr int32_t kLastTerminalComPort = 11;  // port index of ComC7 (constant 12)

// Use kinds (bits of an entry's use and mark masks).
constexpr uint32_t kPortUsePulseCount = 0x1;
constexpr uint32_t kPortUseOutput = 0x2;
// kPortUseCom (0x4) is in measure_services.h.
constexpr uint32_t kPortUseQrb = 0x8;
constexpr uint32_t kPortUseIo = 0x10;
constexpr uint32_t kPortUseSdi12 = 0x20;
constexpr uint32_t kPortUseDigTrig = 0x80;
constexpr uint32_t kPortUsePwm = 0x400;
constexpr uint32_t kPortUseTimerInput = 0x800;
constexpr uint32_t kPortUsePortGet = 0x20000;
constexpr uint32_t kPortUsePairConfig = 0x40000;
constexpr uint32_t kPortUseI2c = 0x80000;
constexpr uint32_t kPortUseSpi = 0x100000;
constexpr uint32_t kPortUseQuadrature = 0x200000;
// Marks left on a terminal by uses of its partner or group.
constexpr uint32_t kPortMarkShared = 0x4000;
constexpr uint32_t kPortMarkPullA = 0x8000;
constexpr uint32_t kPortMarkPullB = 0x10000;

struct PortUsage {
  uint32_t use;
  uint32_t mark;
};
static_assert(sizeof(PortUsage) == 8);
constexpr int kPortUsageEntries = 16;
// The book, by terminal index (0..7 = C1..C8; 8.. only as members of a four-terminal group).
extern PortUsage PortUsageTable[kPortUsageEntries];

// Terminal index 0..7 of a port constant C1..C8, or -1 after "Invalid port %d, use C1..C8.". With
// `reserve` the terminal is then booked for `kind` (a conflict is reported by the book).
int32_t CheckPortC(int32_t port, const char* instructionName, uint32_t kind, int32_t reserve);
// Terminal index of serial port index 8..11 (ComC1..ComC7): 0, 2, 4, 6.
inline int32_t ComPortToTerminal(int32_t port) { return 2 * port - 16; }
void ReportPullConflict(int32_t terminal);
// True when the terminal is used for SDI-12 and nothing else.
bool IsSdi12Terminal(int32_t terminal);

// Run time. The states of the terminals into the status fields PortStatus(1..8) and SW12Volts(1..2)
// (BOOLEAN words: -1 high, 0 low); the status refresh passes the fields' addresses.
void ReadPortStates(int32_t* portStatus, int32_t* sw12Volts);
// Non-zero when a terminal (0..7) or switched output (10, 11) is high.
int32_t PortIsHigh(int32_t n);
