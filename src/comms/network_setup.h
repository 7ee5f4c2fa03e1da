// Network set-up and routing: the logger's place in the Nodix network and its time sources — the node
// ranges it manages (Network), static routes (StaticRoute), the route and neighbour lists it reports
// (Routes, RoutersNeighbors), the peer that sets its clock (NodixClock), datagram ports (DataGram),
// dial-back (ModemCallback) and the GPS receiver (GPS); and the run-time setters of network settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.h"
#include "base/memory.h"
#include "tables/table_instructions.h"

struct NetworkRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  uint32_t resultType;
  Operand addresses;
  uint32_t addressesType;
  Operand single1;
  Operand single2;
  Operand array1;
  uint32_t array1Type;
  Operand array2;
  uint32_t array2Type;
  uint16_t nodeCount;
  uint16_t firstNode;     // set when the address parameter was known while compiling
  uint16_t c;
  uint16_t a;
  uint16_t b;             // bit 15: the second array was resolved for one node only
  uint8_t constantFirst;  // firstNode is valid
  uint8_t sequence;
  LoggerAddr previous;    // the Network compiled before this one
};
static_assert(sizeof(NetworkRecord) == 23 * 4);

struct StaticRouteEntry {
  LoggerAddr link;
  uint16_t neighbour;
  uint16_t nodix;
  uint8_t port;
  uint8_t pad[3];
};
static_assert(sizeof(StaticRouteEntry) == 12);

struct RoutesRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand destination;
  LoggerAddr destinationEnd;
  uint32_t sequence;
};
static_assert(sizeof(RoutesRecord) == 28);

struct RoutersNeighborsRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr destination;
  int32_t columnsLess1;  // second dimension - 1
  int32_t rows;          // first dimension
};
static_assert(sizeof(RoutersNeighborsRecord) == 24);

struct NodixClockRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand address;
};
static_assert(sizeof(NodixClockRecord) == 20);

struct DataGramRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand port;
  int32_t second;
  int32_t fifth;
  int32_t currentPort;  // run time: the port index opened last, -1 for none
  LoggerAddr neighbour;  // run time
};
static_assert(sizeof(DataGramRecord) == 36);

constexpr int32_t kNmeaTextBytes = 100;
constexpr int32_t kNmeaStrings = 15;
constexpr int32_t kGpsValues = 15;
constexpr int32_t kGpsPorts = 5;  // ComRS232 and ComC1 .. ComC7

struct GpsRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  Operand result;
  Operand timeOffset;
  Operand maxDifference;
  LoggerAddr nmea;        // the NMEA text area
  LoggerAddr nmeaLimit;
  int32_t offset;         // the time offset as given
  int32_t maxDifferenceMs;  // -1 when not a constant of 0 or more
  uint8_t receive[100];
  uint8_t port;           // 0 ComRS232, 1..4 ComC1 .. ComC7
  uint8_t noPps;
  uint8_t valueType;      // FLOAT or DOUBLE
  uint8_t pad;
};
static_assert(offsetof(GpsRecord, receive) == 13 * 4);
static_assert(sizeof(GpsRecord) == 39 * 4);

// The static lists (newest first).
const NetworkRecord* LastNetworkRecord();
const StaticRouteEntry* StaticRoutes();
// The GPS record of port 0..4, null for none.
const GpsRecord* GpsRecordOfPort(int32_t port);

// Executors.
LoggerAddr RunRoutersNeighbors(LoggerAddr record);
LoggerAddr RunNodixClock(LoggerAddr record);
LoggerAddr RunDataGram(LoggerAddr record);
// The peer that sets the clock, as NodixClock last stored it.
uint16_t ClockPeerAddress();

// ---- run-time settings of the network ----
// Ports 8..11 (ComC1 .. ComC7): stores whether the port runs as a communication port.
void SetComCMode(int32_t port, int32_t on);
void SetNodixAddress(int32_t address);
// Whether the stored Baudrate of a ComC port and `value` disagree about being zero.
bool ComCModeDiffers(int32_t port, int32_t value);
// Now as seconds and nanoseconds (microseconds x 1000).
LoggerSeconds NodixTimeNow();

// ---- run time: the peer network's services (the peer-network task, outside this program, calls them) ----
struct PeerReply;

// The adjustment of a clock-set request: seconds, then nanoseconds, each a signed 32-bit number most
// significant byte first.
constexpr int32_t kClockSetRequestBytes = 8;
// Carries out a peer's clock-set request with security code `code`: with the host's permission the clock
// becomes now + the adjustment, and the answer is the result byte 0 with the clock before the change
// (seconds, then microseconds x 1000, each 4 bytes most significant first). A refused request, one whose
// clock the host does not set and one shorter than its adjustment answer the single byte 1. A request
// equal to the one before (same code, same adjustment) changes nothing and is answered as that one was:
// a peer that missed the answer asks again. The answer is appended to `reply`, and the reply is closed
// and sent.
void HandleClockSetRequest(PeerReply* reply, int32_t code, const uint8_t* request, int32_t length);

// Closes the peer link; `argument` 0 (the logger ends the link itself) first tells the peer with the
// control byte kLinkClosingControl.
constexpr int32_t kLinkClosingControl = 0x0F;
void CloseNodixLink(int32_t argument);

// An allocation of the peer network: tries until the memory comes free, yielding between tries; once
// kNodixBeaconTicks ticks have passed it signals the host before each further try. A size that can never
// be met (0, negative, over 128 MiB) answers null at once instead of waiting for ever.
constexpr uint32_t kNodixBeaconTicks = 180000;
void* NodixAlloc(int32_t size);
// A new block of `size` bytes (NodixAlloc) holding what of the old block fits, the old block released.
void* NodixRealloc(void* block, int32_t size);
// Releases a block of NodixAlloc; null is ignored.
void NodixFree(void* block);

// Raises the current task, the peer network's two service tasks and every port's communication task to
// kPeerTaskPriority; a task that is not running (id 0) is left alone.
void RaiseNodixTaskPriorities();
// The id of service task 0 or 1, set by the peer network when it starts the task (0: none runs).
void SetNodixServiceTask(int32_t slot, int32_t taskId);

// The peer network's module word: nothing in this program writes it, so it reads 0.
int32_t NodixModuleWord();

// The 16 peer-network flags: marking sets bit 0 of flag `index` (0..15; any other index is ignored).
constexpr int32_t kNodixFlagCount = 16;
void MarkNodixFlag(int32_t index);
uint8_t NodixFlag(int32_t index);

// Indexes the settings table again (after the peer network has changed settings); returns 0.
int32_t ReindexSettingsTable();
