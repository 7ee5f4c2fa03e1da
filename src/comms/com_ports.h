// The communication ports: the port index that every instruction naming a port works with, the port
// checks (existing ports, baud rates, the terminals of the terminal-backed ports), the per-port receive
// buffers that the program asks for, and the step-wise check of the SerialOpen function with its
// run-time side.
//
// A program names a port by a language constant whose value is the port index + 1 (ComRS232 = 1 ..
// ComRF = 14). Values 31 and 48..99 are addressed devices on ComME (index 1); values 32..47 are network
// ports, which keep their value as their index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

constexpr int32_t kComPortCount = 14;
constexpr int32_t kComMEPort = 1;  // index of ComME, which also carries the addressed devices
constexpr int32_t kFirstNetworkPort = 32;
constexpr int32_t kNetworkPortLimit = 48;  // NetworkPortRecords entries, indexed by port value
constexpr int32_t kSerialScratchBytes = 16384;
// Message code that asks a running communication task to give up its port.
constexpr int32_t kPortReleaseMessage = 18;
constexpr int32_t kSettingsSemaphore = 46;

// One port's receive buffer and link state. The 14 serial ports have static records; a network port's
// record is allocated on demand and named by NetworkPortRecords.
struct ComPortRecord {
  uint32_t reserved0;
  int32_t bufferSize;        // bytes; the largest size any SerialOpen asked for (0 = never opened)
  LoggerAddr linkContext;    // run time only
  uint32_t reserved3;
  LoggerAddr bufferStart;
  LoggerAddr bufferEnd;      // start + size
  LoggerAddr writePosition;  // where the serial driver writes
  LoggerAddr readPosition;   // shared by the readers
  uint32_t deviceWord;       // run time: tested by the serial-device instructions
  uint32_t wrapCount;        // run time: grows each time the writer passes the buffer end
  uint16_t networkWord;      // 256 in the records the Modbus instructions make for network ports
  uint8_t commsMode;         // the comms mode last requested for the port
  uint8_t addressedDevice;   // ComME: the addressed-device code, 0 for none
};
static_assert(sizeof(ComPortRecord) == 44);
static_assert(offsetof(ComPortRecord, bufferStart) == 16);
static_assert(offsetof(ComPortRecord, networkWord) == 40);
static_assert(offsetof(ComPortRecord, addressedDevice) == 43);

// One SerialOpen call (or DNP3 port set-up); its address is the inline word that the run-time
// SerialOpen receives.
struct SerialOpenState {
  uint32_t reserved[3];
  int32_t baud;           // as given; a negative rate is judged by its magnitude
  uint32_t format;        // as given, bit 0x200 included
  int32_t transmitDelay;  // microseconds
  int32_t bufferSize;     // bytes
  int32_t port;           // 0..13 or 32..47
  uint8_t commsMode;      // 255 until the comms-mode step
  uint8_t addressedDevice;  // 31 or 48..99; 0 when the port was not an addressed device
  uint8_t pad[2];
};
static_assert(sizeof(SerialOpenState) == 36);
static_assert(offsetof(SerialOpenState, baud) == 12);
static_assert(offsetof(SerialOpenState, commsMode) == 32);

// Names of the 14 ports in messages ("COM232" for ComRS232).
extern const char* const PortNameTable[kComPortCount];
// Message-queue id of each port's communication task.
extern const uint8_t PortQueueId[kComPortCount];
// Network port records by port value (0 for none).
extern LoggerAddr NetworkPortRecords[kNetworkPortLimit];
// The one work buffer of the serial instructions (0 until AllocSerialScratch).
extern LoggerAddr SerialScratch;
// The running copy of the Baudrate setting, by port index.
extern int32_t gRunningBaudrate[kComPortCount];

// The static record of serial port 0..13, null for any other port.
ComPortRecord* GetComPortRecord(int32_t port);
inline bool IsNetworkPort(int32_t port) { return port >= kFirstNetworkPort && port < kNetworkPortLimit; }
// The port index of `index` (the port value - 1) or -1 after "ComPort %d illegal."; with AllowSpecialComms
// an illegal index is port 1. With a use name the terminals of ComC1..ComC7 are reserved for it.
int32_t CheckComPort(int32_t index, const char* useName);
// The legal rate to use for `baud` on the port, or 0 when the rate is illegal there.
int32_t CheckBaudRate(uint8_t port, int32_t baud);
// Rewrites the port value into the port index; answers 0, the control handle of ComC1..ComC7 when a
// handle is wanted, or -1 for a network port with a handle wanted.
int32_t ResolveComPort(int32_t* portValue, int32_t handleWanted, const char* useName);
// 1 when the instruction may use the port, 0 when its terminals are taken by another use.
int32_t ComPortInUse(uint8_t port, const char* useName);
// The id of the communication task that runs the port (0 while none runs; set by the run-time layer).
int32_t PortTaskId(int32_t port);
void SetPortTaskId(int32_t port, int32_t id);

void AllocSerialScratch();
void FreeSerialScratch();

// Run time of SerialOpen (built-in slot 36): takes the state and the baud rate off the value stack and
// opens the port; answers the host's result.
uint32_t RunSerialOpen(uint32_t*& stk);
// Opens the port of `state`; 0 while compiling.
int32_t ApplySerialOpen(SerialOpenState* state);
// Built-in slot 73: -1 when port constant 1..14 has its communication task running, else 0; any other
// value asks the host whether the network link is busy.
uint32_t RunComPortIsActive(uint32_t*& stk);
// Run time: waits `microseconds` (whole milliseconds by sleeping, others by busy-waiting).
void DelayMicroseconds(int32_t microseconds);
// Run time: sends a break on every network port of the pair list; answers whether one was met (1 while
// compiling). The list is never filled in this program.
int32_t BreakNetworkPorts();
