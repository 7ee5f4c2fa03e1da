// The DNP3 object map. Each DNPVariable statement maps a run of a program variable's elements onto the
// points of one DNP3 object group with its default variation, event class, flag and event-trigger
// variables and event buffer. The static group table says which groups exist and what values they hold;
// event, frozen and output groups may only name points that their static base group already defines.
//
// The run-time side (the outstation's object list with its buffers, event detection and the events
// waiting for each session) is kept here too; the DNP3 link, transport and application layers that
// would read it belong to the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

constexpr int32_t kDnpGroupTableSize = 42;
constexpr int32_t kDnpStringGroup = 110;  // octet strings, not in the group table
constexpr int32_t kDnpMaxSessions = 3;

// Bits of a DnpGroupTable entry.
constexpr uint16_t kDnpMaxVariationMask = 0x0F;
constexpr uint16_t kDnpTakesLong = 0x10;
constexpr uint16_t kDnpTakesFloat = 0x20;
constexpr uint16_t kDnpTakesBoolean = 0x40;
constexpr uint16_t kDnpEventGroup = 0x200;
constexpr uint16_t kDnpTakesString = 0x800;

// Indexed by group number; 0 for a group that is not supported.
extern const uint16_t DnpGroupTable[kDnpGroupTableSize];

struct DnpObjectDescriptor {
  LoggerAddr next;
  LoggerAddr flag;        // the flag variable, or the fixed flag value 1 for a constant Flag of 0
  LoggerAddr trigger;     // the event trigger's value (0 when none)
  LoggerAddr flagEnd;     // 0 when the flag is a constant
  LoggerAddr triggerEnd;  // 0 when the trigger is no variable
  LoggerAddr sourceCode;
  LoggerAddr flagCode;
  LoggerAddr triggerCode;  // cleared for a constant trigger other than -1
  int32_t swath;           // points mapped
  int32_t firstIndex;      // the first element's index within its variable; group 110: the string size
  LoggerAddr source;
  // Run-time buffers (BuildDnpRunTimeObjects).
  LoggerAddr previousValues;    // DnpPreviousValue per element of the source variable
  LoggerAddr eventPositions;    // event groups: the ring's write position per point
  LoggerAddr sessionPositions;  // event groups: DnpSessionPosition per session per point
  LoggerAddr eventRing;         // event groups: eventCount DnpEventEntry per point
  LoggerAddr controls;          // group 12: 16 bytes per point; group 41: 8 bytes per point
  LoggerAddr controlMask;       // group 12: one bit per point
  uint32_t typeClass;           // FLOAT 0, LONG, BOOLEAN or STRING
  int32_t eventCount;
  uint16_t objectId;  // group x 100 + variation (0 for group 110)
  uint16_t group;
  uint16_t variation;
  uint8_t eventClass;
  uint8_t runTime;
};
static_assert(sizeof(DnpObjectDescriptor) == 84);
static_assert(offsetof(DnpObjectDescriptor, swath) == 32);
static_assert(offsetof(DnpObjectDescriptor, previousValues) == 44);
static_assert(offsetof(DnpObjectDescriptor, typeClass) == 68);
static_assert(offsetof(DnpObjectDescriptor, objectId) == 76);
static_assert(offsetof(DnpObjectDescriptor, eventClass) == 82);

// One element of the source variable as last seen.
struct DnpPreviousValue {
  uint32_t value;
  uint32_t flag;
  uint32_t mapped;  // 1 for an element that a point maps
};
static_assert(sizeof(DnpPreviousValue) == 12);

// A session's place in one point's event ring. The read position may hold a mark instead.
struct DnpSessionPosition {
  int32_t read;
  int32_t confirmed;
};
constexpr int32_t kDnpOverflowMark = 0x7FFFFFFE;  // the ring filled up to this session's position
constexpr int32_t kDnpLostMark = 0x7FFFFFFF;      // events were overwritten before this session read them
static_assert(sizeof(DnpSessionPosition) * kDnpMaxSessions == 24);

// One buffered event: for groups below 20 the point number and its state (both u16), else the 32-bit
// value; the time in milliseconds since 1970 (6 bytes, most significant first); the flag byte.
struct DnpEventEntry {
  uint8_t bytes[12];
};
constexpr int kDnpEventTimeOffset = 4;
constexpr int kDnpEventFlagOffset = 10;
constexpr uint8_t kDnpBinaryStateBit = 0x80;

// Per DNPUpdate session while the program runs.
struct DnpSessionBlock {
  uint32_t sessionTime[2];  // LoggerSeconds of the scan minus the UTC offset
  uint8_t woken;            // set when an event woke the session's task
  uint8_t session;          // 0 .. kDnpMaxSessions - 1
};
constexpr int32_t kDnpEventMessage = 19;
constexpr int32_t kDnpFirstSessionQueue = 40;

// Descriptor lists in statement order: every group but 110, and group 110.
extern LoggerAddr gDnpObjects;
extern LoggerAddr gDnpStringObjects;
// Sessions declared so far (DNPUpdate), at most kDnpMaxSessions.
extern uint8_t gDnpSessionCount;
extern DnpSessionBlock gDnpSessions[kDnpMaxSessions];
// The run-time object list (copies of gDnpObjects with buffers) and the list saved across a reload.
extern LoggerAddr gDnpRunObjects;
extern LoggerAddr gDnpSavedObjects;

// 0 when the group may be used with that swath now; reports and answers non-zero otherwise.
int32_t CheckDnpGroupOrder(int32_t group, int32_t variation, int32_t swath);
// The first descriptor from `start` (the head of gDnpObjects when 0) of that group and, unless variation
// is 0, that variation; null when none.
DnpObjectDescriptor* FindDnpObject(DnpObjectDescriptor* start, int32_t group, int32_t variation);
// Sum of the swaths of the group's descriptors.
int32_t DnpGroupPoints(int32_t group);
// The highest default variation of the group, -1 above the table.
int32_t DnpMaxVariation(int32_t group);
// 1 below 10, else (group / 10) x 10.
int32_t DnpBaseGroup(int32_t group);

// Run time (not called by the compiler).
// Copies gDnpObjects into gDnpRunObjects and gives each copy its buffers.
void BuildDnpRunTimeObjects();
// true when both lists hold the same objects in the same order.
bool SameDnpObjects(LoggerAddr live, LoggerAddr saved);
// Detects the events of every run-time object and wakes the sessions that have new events.
void RecordDnpEvents();
// Events waiting for the session at the point.
int32_t DnpPendingEvents(const DnpSessionBlock* session, const DnpObjectDescriptor* object, int32_t point);
