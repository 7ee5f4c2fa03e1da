// Pulse counting on P1, P2 and the terminals C1..C8 (PulseCount, PulseCountReset), the terminals read and
// driven as digital ports (PortGet, ReadIO, WriteIO, PortsConfig) and a timed pulse on a terminal
// (PulsePort).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

struct PulseCountRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr multiplier;
  LoggerAddr offset;
  LoggerAddr configuration;
  LoggerAddr destinationCode;
  LoggerAddr multiplierCode;
  LoggerAddr offsetCode;
  LoggerAddr configurationCode;
  LoggerAddr resultPointer;   // the scan's pulse-count pointer
  LoggerAddr channelEntries;  // the record's first entry in the scan's pulse-channel list
  LoggerAddr window;          // reps x window length words, or 0
  LoggerAddr counters;        // last counts, running sums, window positions: reps words each
  LoggerAddr windowFull;      // one byte per repetition
  uint32_t firstSlot;         // first pulse-count slot of the record
  int32_t averaging;          // averaging length in scans; 0: counts
  int32_t reps;
  uint8_t option;       // configuration option
  uint8_t channelCode;  // index 0..7, + 128 for a terminal C1..C8
  uint8_t multiplierPerRep;
  uint8_t offsetPerRep;
  uint8_t firstRun;
  uint8_t configurationLong;  // the configuration is a LONG value
  uint8_t pad[2];
};
static_assert(sizeof(PulseCountRecord) == 84);
static_assert(offsetof(PulseCountRecord, option) == 76);

constexpr uint8_t kPulseTerminalFlag = 128;
constexpr int32_t kPulseChannelListWords = 11;

struct PortGetRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr firstTaskWord;
  LoggerAddr destinationCode;
  LoggerAddr resultPointer;  // the sequence's 2-byte results
  uint32_t resultOffset;
  uint32_t destinationType;  // type class of the destination
  uint8_t port;              // 0..7 C1..C8, 8 and 9 P1 and P2, 10 and 11 SW12_1 and SW12_2
  uint8_t readDirectly;
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(PortGetRecord) == 40);

struct ReadIORecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr mask;
  LoggerAddr maskCode;
  uint32_t destinationType;
};
static_assert(sizeof(ReadIORecord) == 32);

struct WriteIORecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr source;
  LoggerAddr sourceCode;
  uint32_t mask;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(WriteIORecord) == 28);

struct PortsConfigRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr directions;
  LoggerAddr directionsCode;
  uint16_t mask;
  uint8_t sequence;
  uint8_t pad;
};
static_assert(sizeof(PortsConfigRecord) == 24);

// A record whose only work is its own task program in sequential mode: PulsePort, PulseCountReset,
// SetDac, AbortScan.
struct TaskProgramRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr firstTaskWord;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(TaskProgramRecord) == 20);
using PulsePortRecord = TaskProgramRecord;

// Clears each repetition's last count and sum and the hardware counter of its channel.
void ResetPulseCounters(PulseCountRecord* record, int32_t option);
// Run time: the terminal directions (bit n: terminal n is an output) become (old AND NOT mask) OR
// (directions AND mask); the pins of the mask are configured when anything changed.
void ConfigurePortDirections(uint32_t mask, uint32_t directions);
uint16_t PortDirections();

LoggerAddr ExecPulseCount(LoggerAddr record);
LoggerAddr ExecPulseCountReset(LoggerAddr record);
// The end of a main scan's pass: a reset that a PulseCount of this pass has taken is over.
void EndPulseCountPass();
LoggerAddr ExecPortGet(LoggerAddr record);
LoggerAddr ExecReadIO(LoggerAddr record);
LoggerAddr ExecWriteIO(LoggerAddr record);
LoggerAddr ExecPortsConfig(LoggerAddr record);
LoggerAddr ExecPulsePort(LoggerAddr record);
