// Serial record capture and block output. SerialInRecord takes one record out of a serial port's
// receive ring: the bytes between a start word and an end word, or a fixed number of bytes after a start
// word or before an end word, the newest record in the ring or the oldest one not yet taken. With a
// constant port it is a serial-device instruction: its chain function cuts the record at the start of
// the scan into the serial result area (a count word, then the bytes) and the executor copies it into the
// destination; with a port given by a variable the executor cuts it directly. SerialOutBlock keeps a copy
// of a constant block for the port; its run-time routines only pass on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "measure/qrb_chain.h"

constexpr uint32_t kNoRecordWord = 0x80000000u;  // a start or end word that is not used

struct SerialInRecordRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  LoggerAddr destination;
  LoggerAddr destinationCode;
  LoggerAddr destinationEnd;  // 0 until known
  LoggerAddr count;
  LoggerAddr countCode;
  LoggerAddr basePointer;  // constant port: the serial result area
  uint32_t areaOffset;
  uint32_t budget;
  int32_t room;      // run time, variable port: the bytes the destination takes
  int32_t maxBytes;  // the number of bytes, or the port's buffer size when that is 0 or less
  uint32_t startWord;
  uint32_t numberBytes;
  uint32_t endWord;
  uint32_t destinationClass;
  uint32_t countClass;
  LoggerAddr portValue;
  LoggerAddr portCode;
  uint32_t portClass;
  int32_t portIndex;    // port value - 1
  uint32_t areaUnits;   // one unit for the byte count, then the record
  LoggerAddr ownRead;   // own-position mode: 0 before the first run
  LoggerAddr lastWrite;
  uint32_t lastWrap;
  uint8_t fill;     // fill the destination when no record is taken
  uint8_t order;    // 0 the newest record, else the oldest
  uint8_t ownMode;  // keeps its own read position instead of the port's
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t variablePort;  // the port is known only at run time
  uint8_t pad[2];
};
static_assert(sizeof(SerialInRecordRecord) == 124);
static_assert(offsetof(SerialInRecordRecord, chain) == 12);

struct SerialOutBlockRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  QrbChainEntry chain;
  uint32_t budget;
  LoggerAddr dataCopy;  // count bytes copied while compiling, or 0
  LoggerAddr expression;
  LoggerAddr expressionCode;
  LoggerAddr countValue;
  LoggerAddr countCode;
  LoggerAddr portValue;
  LoggerAddr portCode;
  uint32_t count;
  uint32_t portResult;  // what resolving the constant port answered
  uint8_t port;
  uint8_t sequence;
  uint8_t highPriority;
  uint8_t pad;
};
static_assert(sizeof(SerialOutBlockRecord) == 68);
static_assert(offsetof(SerialOutBlockRecord, chain) == 12);

// A port's receive ring, [start, end); positions wrap at the end.
struct PortRing {
  LoggerAddr start;
  LoggerAddr end;
};

// Searches on the ring over at most `n` bytes. A word below 256 matches one byte, a larger one the last
// two bytes (the earlier byte high). Forward searches begin with the byte at `p` and answer the position
// after the word; backward searches begin with the byte before `p` and answer the word's first byte.
// kNoRecordWord when nothing matched.
LoggerAddr FindForward(const PortRing& ring, uint32_t word, uint32_t n, LoggerAddr p);
// The position after the end word that follows a start word; `afterStart` receives the position after
// the last start word before it.
LoggerAddr FindStartEndForward(const PortRing& ring, uint32_t start, uint32_t end, uint32_t n, LoggerAddr p,
                               LoggerAddr* afterStart);
LoggerAddr FindBackward(const PortRing& ring, uint32_t word, uint32_t n, LoggerAddr p);
// The first byte of the start word before the end word nearest to it; `endFirst` receives the end
// word's first byte.
LoggerAddr FindStartEndBackward(const PortRing& ring, uint32_t start, uint32_t end, uint32_t n, LoggerAddr p,
                                LoggerAddr* endFirst);

// The option digits: units fill the destination when no record is taken, tens take the oldest record
// instead of the newest, hundreds keep the instruction's own read position.
void SetSerialRecordOption(SerialInRecordRecord* r, int32_t option);
// Cuts one record out of the port's ring and copies it to `copyTo`; answers its length (0 when none is
// taken). With a variable port a record longer than the room is not copied, its length is still given.
int32_t CaptureSerialRecord(SerialInRecordRecord* r, LoggerAddr copyTo);
LoggerAddr SerialInRecordTransfer(LoggerAddr record);
LoggerAddr ExecSerialInRecord(LoggerAddr record);
LoggerAddr SerialOutBlockPass(LoggerAddr record);
