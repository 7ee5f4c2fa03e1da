// The DNP3 outstation's port (DNP), its update sessions with remote masters (DNPUpdate, at most three)
// and the polls of remote outstations by the logger as master (DnpMaster): their records, executors and
// the run-time values they set. The protocol layers that use them run in the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "tables/table_instructions.h"

struct DnpRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr serialOpen;  // the SerialOpenState of a serial port, 0 for the network form
  Operand timeouts;       // third parameter (each absent one names a zero word)
  Operand utcOffset;      // fourth
  Operand option;         // fifth
};
static_assert(sizeof(DnpRecord) == 40);
static_assert(offsetof(DnpRecord, timeouts) == 16);

struct DnpUpdateRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand first;
  Operand second;
  Operand third;   // {0, 0} when absent
  Operand fourth;  // kept only when the third is given
  Operand fifth;   // kept only when the fourth is given
  uint8_t session;
  uint8_t runTime;
  uint8_t pad[2];
};
static_assert(sizeof(DnpUpdateRecord) == 56);
static_assert(offsetof(DnpUpdateRecord, session) == 52);

constexpr int kDnpMasterParams = 15;
struct DnpMasterRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr bufferStart;  // receive buffer
  LoggerAddr bufferEnd;
  uint32_t third;          // the third parameter's word as written
  uint32_t typeClass[4];   // of the first, sixth, seventh and eighth parameters
  LoggerAddr seventhEnd;
  LoggerAddr eighthEnd;
  Operand params[kDnpMasterParams];
  LoggerAddr nextMaster;   // the DnpMaster compiled before this one
};
static_assert(sizeof(DnpMasterRecord) == 172);
static_assert(offsetof(DnpMasterRecord, params) == 48);

// Receive buffer of a DnpMaster: 9 bytes per element of its seventh parameter's variable and 16 more,
// or this when that parameter is not a variable.
constexpr int32_t kDnpMasterDefaultBuffer = 32000;
constexpr int32_t kDnpMasterBytesPerElement = 9;
constexpr int32_t kDnpMasterBufferExtra = 16;
// Limit of the DNP time-outs, milliseconds.
constexpr int32_t kDnpMaxTimeout = 60000;
// The serial format of a DNP3 port.
constexpr int32_t kDnpSerialFormat = 512;

// The DnpMaster records, newest first.
extern LoggerAddr gDnpMasters;
// The two time-outs that the DNP executor sets, milliseconds.
extern int32_t gDnpTimeouts[2];

// The UTCOffset setting, or the DNP fourth parameter when the setting is -1.
int32_t DnpUtcOffset();
// Reports "%s must be a constant String." unless the parameter word is a constant STRING; 0 when it is.
int32_t CheckDnpConstantString(uint32_t word, const char* name);
// true for a class byte that is no DNP3 event class (above 3).
bool DnpClassInvalid(uint8_t eventClass);

// Executors.
LoggerAddr RunDnp(LoggerAddr record);
LoggerAddr RunDnpUpdate(LoggerAddr record);
