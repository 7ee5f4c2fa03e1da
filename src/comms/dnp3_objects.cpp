/*
 * Checks DNP3Variable statements while compiling and builds lists of DNP3 object descriptors from
 * them. At run time it copies those descriptors, gives each copy its value, event and control
 * buffers, and records changes into per-point event rings that the sessions read.
 * CompileDNPVariable appends each accepted statement, in statement order, to gDnpObjects, or to
 * gDnpStringObjects for group 110, and counts points and objects per group for CheckDnpGroupOrder.
 * BuildDnpRunTimeObjects must run after compiling; RecordDnpEvents scans its list when called, and
 * DnpPendingEvents reads it for one session. ResetDnpObjects clears the lists and counts through
 * the compile-state reset.
 */
#include "comms/dnp3_objects.h"

#include <algorithm>
#include <cstring>

#include "comms/dnp3_sessions.h"
#include "comms/modbus.h"
#include "comms/serial_instructions.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/handlers/dnp3_objects.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/eval_machine.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "tables/table_instructions.h"

// Indexed by group number. A 0 entry marks a group that CheckGroupAndType refuses; the bits under
// kDnpMaxVariationMask give the highest variation, and the other bits mark event groups and the
// source types the group accepts.
const uint16_t DnpGroupTable[kDnpGroupTableSize] = {
    0,     0x042, 0x743, 0, 0, 0, 0, 0, 0, 0,      // 0..9
    0x042, 0,     0x441, 0, 0, 0, 0, 0, 0, 0,      // 10..19
    0x018, 0x09C, 0x718, 0x698, 0, 0, 0, 0, 0, 0,  // 20..29
    0x035, 0x0B7, 0x737, 0x2B7, 0, 0, 0, 0, 0, 0,  // 30..39
    0x033, 0x433,                                  // 40, 41
};

LoggerAddr gDnpObjects = 0;
LoggerAddr gDnpStringObjects = 0;
uint8_t gDnpSessionCount = 0;
DnpSessionBlock gDnpSessions[kDnpMaxSessions] = {};
// Built by BuildDnpRunTimeObjects from gDnpObjects.
LoggerAddr gDnpRunObjects = 0;
LoggerAddr gDnpSavedObjects = 0;

namespace {

// Every point is one 4-byte word, so point counts are byte spans divided by 4.
constexpr int32_t kValueBytes = 4;
constexpr int32_t kControlRelayGroup = 12;
constexpr int32_t kAnalogOutputGroup = 41;
// Bytes per point of the group 12 and group 41 control buffers that GiveBuffers allocates.
constexpr int32_t kControlRelayEntryBytes = 16;
constexpr int32_t kAnalogOutputEntryBytes = 8;
constexpr int32_t kFirstValueGroup = 20;  // below it the events carry the point and its state
// A constant trigger of any other value is dropped, so only a value change records an event.
constexpr int32_t kTriggerAlways = -1;
// Seconds from 1970-01-01 to the logger's epoch 1990-01-01.
constexpr int64_t kUnixToLoggerEpoch = 631152000;

// The ends of both descriptor lists, so that appending keeps statement order without a walk.
LoggerAddr gObjectsTail = 0;
LoggerAddr gStringObjectsTail = 0;
// Points and objects of each group so far, so that the order checks of a long map stay linear.
int64_t gGroupPoints[kDnpGroupTableSize] = {};
int32_t gGroupObjects[kDnpGroupTableSize] = {};

// Groups 0..41, the range DnpGroupTable covers.
bool InTable(int32_t group) { return group >= 0 && group < kDnpGroupTableSize; }

void ResetDnpObjects() {
  gDnpObjects = gDnpStringObjects = gObjectsTail = gStringObjectsTail = 0;
  for (int32_t g = 0; g < kDnpGroupTableSize; ++g) gGroupPoints[g] = gGroupObjects[g] = 0;
  gDnpSessionCount = 0;
  for (int32_t i = 0; i < kDnpMaxSessions; ++i) gDnpSessions[i] = {{0, 0}, 0, static_cast<uint8_t>(i)};
  gDnpRunObjects = gDnpSavedObjects = 0;
}
CompileStateReset gReset(&ResetDnpObjects);

DnpObjectDescriptor* Descriptor(LoggerAddr at) { return HostPtr<DnpObjectDescriptor>(at); }

// An empty list has tail 0; appending needs no walk.
void Append(LoggerAddr* head, LoggerAddr* tail, DnpObjectDescriptor* d) {
  d->next = 0;
  if (*tail == 0)
    *head = AddrOf(d);
  else
    Descriptor(*tail)->next = AddrOf(d);
  *tail = AddrOf(d);
}

// The fixed flag value of a constant Flag of 0.
LoggerAddr FixedFlagOne() {
  // The word is allocated once on the first call, and each call stores 1 into it again.
  static LoggerAddr word = AddrOf(StaticAlloc(4));
  StoreAt<int32_t>(HostPtr(word), 1);
  return word;
}

bool IsEventGroup(int32_t group) {
  return InTable(group) && (DnpGroupTable[group] & kDnpEventGroup) != 0;
}

// The group-table bit that a source of this type class needs; 0 for a class no group takes.
uint16_t NeededTypeBit(uint32_t typeClass) {
  switch (typeClass) {
    case kParamString: return kDnpTakesString;
    case kParamLong | kParamBoolean: return kDnpTakesBoolean;
    case kParamLong: return kDnpTakesLong;
    case 0: return kDnpTakesFloat;
    default: return 0;  // DOUBLE and one-byte elements map onto no DNP3 point
  }
}

const char* GroupTypeName(uint16_t entry) {
  // The order matters: a group taking both strings and longs is named String, and any group taking
  // neither is named Boolean.
  if ((entry & kDnpTakesString) != 0) return "String";
  if ((entry & kDnpTakesLong) != 0) return "Long";
  return "Boolean";
}

// The group and type checks; false when the statement ends here.
bool CheckGroupAndType(int32_t group, int32_t variation, uint32_t typeClass) {
  // Group 110 bypasses the table; a wrong type is reported but does not end the statement.
  if (group == kDnpStringGroup) {
    if (typeClass != kParamString) ReportError("For DNP3 group 110 variable must be of type String.");
    return true;
  }
  // Only an unknown group ends the statement here. A type or variation error is reported and left
  // for the error count to refuse.
  if (!InTable(group) || DnpGroupTable[group] == 0) {
    ReportError("Illegal DNP3 group %d.", static_cast<int>(group));
    return false;
  }
  uint16_t entry = DnpGroupTable[group];
  if ((entry & NeededTypeBit(typeClass)) == 0)
    ReportError("For DNP3 group %d variable must be of type %s.", static_cast<int>(group), GroupTypeName(entry));
  int32_t max = DnpMaxVariation(group);
  if (variation > max)
    ReportError("Illegal Variation %d, max for group %d is %d.", static_cast<int>(variation),
                static_cast<int>(group), static_cast<int>(max));
  return true;
}

// The class check; false when the statement ends here.
bool CheckClass(int32_t group, int32_t eventClass) {
  // A class outside 0..3 is only reported. Class 1..3 on group 110 or on a non-event group ends
  // the statement.
  if (eventClass < 0 || eventClass > 3) ReportError("Illegal Class: must be 0..3");
  if (eventClass >= 1 && eventClass <= 3 && (group == kDnpStringGroup || !IsEventGroup(group))) {
    ReportError("Static Data Class: must be 0");
    return false;
  }
  return true;
}

void ResolveFlag(DnpObjectDescriptor* d, uint32_t word) {
  uint32_t typeClass = 0;
  Operand flag{};
  flag.value = GetParamType(&flag.code, word, &typeClass);
  if ((typeClass & kParamTypeClassMask) != kParamLong) ReportError("Flag paramter must be of type LONG");
  int32_t value = 0;
  // A constant Flag of 0 is replaced by a word holding 1, with code 0. Other constants keep their
  // own place.
  if (ConstantLongParam(word, flag, &value)) {
    d->flag = value == 0 ? FixedFlagOne() : flag.value;
    d->flagCode = value == 0 ? 0 : flag.code;
    return;
  }
  d->flag = flag.value;
  d->flagCode = flag.code;
  // Only a variable flag gets an end address, for ReadPoint's bounds.
  d->flagEnd = VariableEndAddress(flag.value);
}

void ResolveTrigger(DnpObjectDescriptor* d, uint32_t word) {
  Operand trigger{};
  trigger.value = GetParam(&trigger.code, word);
  int32_t value = 0;
  // A trigger is stored only when it is not a constant, or is the constant -1.
  if (ConstantLongParam(word, trigger, &value) && value != kTriggerAlways) return;
  d->trigger = trigger.value;
  d->triggerCode = trigger.code;
  d->triggerEnd = VariableEndAddress(trigger.value);
}

// Three errors: a trigger with no event room, an event group with no event room, and event room on
// a non-event group.
void CheckEventCount(const DnpObjectDescriptor* d, int32_t group) {
  bool eventGroup = IsEventGroup(group);
  if (d->trigger != 0 && d->eventCount == 0) ReportError("Event size must be non-zero to hold events");
  if (eventGroup && d->eventCount == 0) ReportError("Event size must be non-zero to hold events");
  if (!eventGroup && d->eventCount != 0)
    ReportError("%d Events allocated for a non-Event object", static_cast<int>(d->eventCount));
}

}  // namespace

int32_t DnpMaxVariation(int32_t group) {
  if (!InTable(group)) return -1;
  // The low bits of the group's table entry; -1 outside the table.
  return DnpGroupTable[group] & kDnpMaxVariationMask;
}

// Groups 0..9 map to 1 and others to their tens: 2 gives 1, 12 gives 10, 23 gives 20, 41 gives 40.
int32_t DnpBaseGroup(int32_t group) { return group < 10 ? 1 : group / 10 * 10; }

DnpObjectDescriptor* FindDnpObject(DnpObjectDescriptor* start, int32_t group, int32_t variation) {
  for (DnpObjectDescriptor* d = start != nullptr ? start : Descriptor(gDnpObjects); d != nullptr;
       d = Descriptor(d->next)) {
    if (d->group == group && (variation == 0 || d->variation == variation)) return d;
  }
  return nullptr;
}

int32_t DnpGroupPoints(int32_t group) {
  if (!InTable(group)) return 0;  // only the groups of the table reach the object list
  // Sums of swaths are kept in 64 bits and clamped here to INT32_MAX.
  return static_cast<int32_t>(std::min<int64_t>(gGroupPoints[group], INT32_MAX));
}

int32_t CheckDnpGroupOrder(int32_t group, int32_t variation, int32_t swath) {
  // Only these groups depend on an earlier group. For example, group 22 with swath 10 needs at
  // least 10 points already given to group 20.
  switch (group) {
    case 2: case 12: case 21: case 22: case 23: case 31: case 32: case 33: case 41: break;
    default: return 0;
  }
  if (group == 23 && gGroupObjects[21] == 0) {
    ReportError("Must assign group 21 before using group 23.");
    return 1;
  }
  if (group == 33 && gGroupObjects[31] == 0) {
    ReportError("Must assign group 31 before using group 33.");
    return 1;
  }
  int32_t base = DnpBaseGroup(group);
  int32_t points = DnpGroupPoints(base);
  if (points == 0) {
    ReportError("Must assign group %d before using group %d.", static_cast<int>(base), static_cast<int>(group));
    return 1;
  }
  if (points < swath) {
    ReportError("Group %d upper boundary is out of range.", static_cast<int>(group));
    return 1;
  }
  if (group == 32 && variation == 6) {
    ReportError("group 32, variation 6 not supported.");
    return 1;
  }
  return 0;
}

LoggerAddr CompileDNPVariable(uint32_t* header) {
  StatementParams p(header);
  uint32_t sourceWord = p.Word();
  int32_t swath = p.Long(), group = p.Long(), variation = p.Long(), eventClass = p.Long();
  uint32_t flagWord = p.Word(), triggerWord = p.Word();
  int32_t eventCount = p.Long(0);
  // Errors counted from here on mark the statement refused, but the checks after them still run so
  // that every fault is reported.
  uint32_t errorsBefore = gErrorCount;

  Operand source{};
  uint32_t typeClass = 0;
  source.value = GetParamType(&source.code, sourceWord, &typeClass);
  typeClass &= kParamTypeClassMask;
  // A text variable is loaded by value at run time; its place is what the octet strings map.
  if (typeClass == kParamString && source.value == 0) source.value = TextVariableAddress(source.code);
  if (source.value == 0) {
    ReportError("Cannot use a variable index reference.");
    return 0;
  }
  LoggerAddr end = VariableEndAddress(source.value);
  const auto* variable = HostPtr<const FieldRecord>(FindVariableByAddress(source.value));
  if (end == 0 || variable == nullptr) {
    ReportError("DNP Variable must be Public or Dim");
    return 0;
  }

  // Words from the source element to the variable's end. Source at element 3 of a 10-element LONG
  // array gives room 7 and, below, firstIndex 3.
  int32_t room = static_cast<int32_t>((end - source.value) / kValueBytes);
  int32_t firstIndex = 0;
  if (group == kDnpStringGroup) {
    firstIndex = InnermostDimension(variable);
    // A source that is no text has no string size: each of its words counts as one string, and the
    // type check below refuses it.
    room /= std::max(firstIndex / kValueBytes, 1);
  } else {
    LoggerAddr start = end - variable->bytes;
    firstIndex = source.value >= start ? static_cast<int32_t>((source.value - start) / kValueBytes) : 0;
  }
  if (swath < 1 || swath > room) ReportError("Swath parameter illegal, must be 1..%d", static_cast<int>(room));
  if (variation < 1) ReportError("Variation must be greater than 0.");
  // The group order, type and class checks can end the statement before anything is allocated.
  if (CheckDnpGroupOrder(group, variation, swath) != 0) return 0;
  if (!CheckGroupAndType(group, variation, typeClass)) return 0;
  if (!CheckClass(group, eventClass)) return 0;
  // Taken before the flag, trigger and event checks below.
  bool accepted = gErrorCount == errorsBefore;

  auto* d = static_cast<DnpObjectDescriptor*>(MemAlloc(sizeof(DnpObjectDescriptor)));
  d->source = source.value;
  d->sourceCode = source.code;
  d->swath = swath;
  d->firstIndex = firstIndex;
  d->typeClass = typeClass;
  d->eventCount = eventCount;
  d->group = static_cast<uint16_t>(group);
  d->variation = static_cast<uint16_t>(variation);
  // Group 30 variation 1 gives 3001; string objects get no id here.
  if (group != kDnpStringGroup) d->objectId = static_cast<uint16_t>(group * 100 + variation);
  d->eventClass = static_cast<uint8_t>(eventClass);
  ResolveFlag(d, flagWord);
  ResolveTrigger(d, triggerWord);
  CheckEventCount(d, group);
  // A refused descriptor is freed and nothing is counted.
  if (!accepted) {
    MemFree(d);
    return 0;
  }
  if (group == kDnpStringGroup)
    Append(&gDnpStringObjects, &gStringObjectsTail, d);
  else
    Append(&gDnpObjects, &gObjectsTail, d);
  // Group 110 lies outside the table and is not counted.
  if (InTable(group)) {
    gGroupPoints[group] += swath;
    ++gGroupObjects[group];
  }
  return 0;
}

// ---- run time ----

namespace {

bool HasEvents(int32_t group) {
  // Only these groups get event positions, session positions and an event ring.
  return group == 2 || group == 22 || group == 23 || group == 32 || group == 33;
}

// A block of count x size bytes; larger than any block can be, it is refused as out of memory.
void* AllocTimes(int64_t count, int64_t size) {
  // The product is taken in 64 bits and clamped, so 100000 × 100000 asks for INT32_MAX bytes
  // instead of wrapping.
  int64_t bytes = count * size;
  return MemAlloc(static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)));
}

// Elements of the source variable, from its first element.
int32_t SourceElements(const DnpObjectDescriptor& d) {
  LoggerAddr end = VariableEndAddress(d.source);
  // Without an end after the source, the count is firstIndex + swath. Otherwise firstIndex 3 with
  // 7 words gives 10.
  if (end <= d.source) return d.firstIndex + d.swath;
  return d.firstIndex + static_cast<int32_t>((end - d.source) / kValueBytes);
}

void GiveBuffers(DnpObjectDescriptor* d) {
  int32_t elements = SourceElements(*d);
  auto* previous = static_cast<DnpPreviousValue*>(AllocTimes(elements, sizeof(DnpPreviousValue)));
  // Previous values are indexed by absolute element, and only the statement's own points are
  // marked as mapped.
  for (int32_t i = 0; i < d->swath && d->firstIndex + i < elements; ++i) previous[d->firstIndex + i].mapped = 1;
  d->previousValues = AddrOf(previous);
  if (HasEvents(d->group)) {
    d->eventPositions = AddrOf(AllocTimes(d->swath, sizeof(int32_t)));
    d->sessionPositions = AddrOf(AllocTimes(d->swath, sizeof(DnpSessionPosition) * kDnpMaxSessions));
    if (d->eventCount > 0)
      d->eventRing = AddrOf(AllocTimes(int64_t{d->eventCount} * d->swath, sizeof(DnpEventEntry)));
  } else {
    // A group without events loses its trigger and ring, so RecordDnpEvents skips it.
    d->trigger = d->triggerCode = d->triggerEnd = 0;
    d->eventRing = 0;
  }
  if (d->group == kControlRelayGroup) {
    d->controls = AddrOf(AllocTimes(d->swath, kControlRelayEntryBytes));
    // One bit per point plus one byte: swath 10 gives 2 + 1 = 3 bytes.
    d->controlMask = AddrOf(AllocTimes((d->swath + 7) / 8 + 1, 1));
  } else if (d->group == kAnalogOutputGroup) {
    d->controls = AddrOf(AllocTimes(d->swath, kAnalogOutputEntryBytes));
  }
}

// The point's 32-bit word from `base`, read only inside [base, end); a constant (no end) gives its one
// value to every point.
bool ReadPoint(LoggerAddr base, LoggerAddr end, int32_t point, uint32_t* value) {
  if (base == 0) return false;
  uint64_t at = base;
  // The arithmetic is done in 64 bits so it cannot wrap. With base 1000 and end 1040, point 9
  // reads at 1036, and point 10 would end at 1048, past 1040, so it fails.
  if (end != 0) {
    at += uint64_t{static_cast<uint32_t>(point)} * kValueBytes;
    if (at + kValueBytes > end) return false;
  }
  *value = LoadAt<uint32_t>(HostPtr(static_cast<LoggerAddr>(at)));
  return true;
}

void WriteEventTime(uint8_t* entry) {
  const LoggerSeconds* now = CurrentScanTimestamp();
  // Logger seconds are moved to the Unix epoch and the DNP3 UTC offset is subtracted; sub-seconds
  // divided by 1000000 add whole milliseconds.
  int64_t seconds = int64_t{now->seconds} + kUnixToLoggerEpoch - DnpUtcOffset();
  int64_t ms = seconds * 1000 + now->subSecond / 1000000;
  // Six bytes, most significant first: ms 0x010203040506 writes 01 02 03 04 05 06.
  for (int i = 0; i < 6; ++i) entry[kDnpEventTimeOffset + i] = static_cast<uint8_t>(ms >> (8 * (5 - i)));
}

void WakeSession(DnpSessionBlock& s) {
  // Only the first event after woken is cleared posts a message.
  if (s.woken != 0) return;
  s.woken = 1;
  OsPostMessage(kDnpFirstSessionQueue + s.session, kDnpEventMessage, 0);
}

void RecordPointEvent(DnpObjectDescriptor* d, int32_t point, uint32_t value) {
  auto* positions = HostPtr<int32_t>(d->eventPositions);
  auto* sessions = HostPtr<DnpSessionPosition>(d->sessionPositions) + int64_t{point} * kDnpMaxSessions;
  int32_t at = positions[point];
  // eventCount is above 0 here, as RecordDnpEvents checks, so the modulo below is defined.
  if (at < 0 || at >= d->eventCount) at = 0;
  int32_t next = (at + 1) % d->eventCount;
  positions[point] = next;
  // With eventCount 4 and a write at 3, next is 0: a session whose read position is 0 is marked
  // overflowed, and one already overflowed is marked lost. Every session is woken, whether or not
  // its position changed.
  for (int32_t s = 0; s < gDnpSessionCount; ++s) {
    if (sessions[s].read == kDnpOverflowMark)
      sessions[s].read = kDnpLostMark;
    else if (sessions[s].read == next)
      sessions[s].read = kDnpOverflowMark;
    WakeSession(gDnpSessions[s]);
  }
  auto* entry = HostPtr<DnpEventEntry>(d->eventRing) + int64_t{point} * d->eventCount + at;
  std::memset(entry->bytes, 0, sizeof entry->bytes);
  uint32_t flag = 0;
  ReadPoint(d->flag, d->flagEnd, point, &flag);
  auto flagByte = static_cast<uint8_t>(flag);
  // Groups below 20 store the 16-bit point number, the 16-bit state, and the state bit in the flag
  // byte. Other groups store the 4-byte value.
  if (d->group < kFirstValueGroup) {
    auto number = static_cast<uint16_t>(d->firstIndex + point);
    uint16_t state = value != 0 ? 1 : 0;
    std::memcpy(entry->bytes, &number, 2);
    std::memcpy(entry->bytes + 2, &state, 2);
    flagByte = static_cast<uint8_t>((flagByte & ~kDnpBinaryStateBit) | (state != 0 ? kDnpBinaryStateBit : 0));
  } else {
    std::memcpy(entry->bytes, &value, 4);
  }
  WriteEventTime(entry->bytes);
  entry->bytes[kDnpEventFlagOffset] = flagByte;
}

}  // namespace

void BuildDnpRunTimeObjects() {
  LoggerAddr head = 0, tail = 0;
  for (const DnpObjectDescriptor* d = Descriptor(gDnpObjects); d != nullptr; d = Descriptor(d->next)) {
    auto* copy = static_cast<DnpObjectDescriptor*>(MemAlloc(sizeof(DnpObjectDescriptor)));
    *copy = *d;
    GiveBuffers(copy);
    Append(&head, &tail, copy);
  }
  gDnpRunObjects = head;
}

bool SameDnpObjects(LoggerAddr live, LoggerAddr saved) {
  const DnpObjectDescriptor* a = Descriptor(live);
  const DnpObjectDescriptor* b = Descriptor(saved);
  // Flag and trigger are not compared. Lists of different lengths differ.
  for (; a != nullptr && b != nullptr; a = Descriptor(a->next), b = Descriptor(b->next)) {
    if (a->eventClass != b->eventClass || a->eventCount != b->eventCount || a->swath != b->swath ||
        a->typeClass != b->typeClass || a->variation != b->variation || a->group != b->group ||
        a->source != b->source)
      return false;
  }
  return a == nullptr && b == nullptr;
}

void RecordDnpEvents() {
  for (DnpObjectDescriptor* d = Descriptor(gDnpRunObjects); d != nullptr; d = Descriptor(d->next)) {
    // Objects without an event ring or previous values record nothing.
    if (d->eventCount <= 0 || d->eventRing == 0 || d->previousValues == 0) continue;
    auto* previous = HostPtr<DnpPreviousValue>(d->previousValues);
    LoggerAddr source = d->source != 0 ? d->source : EvaluateExpression(d->sourceCode, 0, 0);
    LoggerAddr sourceEnd = VariableEndAddress(source);
    if (sourceEnd == 0) continue;
    LoggerAddr trigger = d->trigger;
    if (trigger == 0 && d->triggerCode != 0) trigger = EvaluateExpression(d->triggerCode, 0, 0);
    for (int32_t point = 0; point < d->swath; ++point) {
      uint32_t value = 0, fire = 0;
      // The scan stops at the first point outside the source variable.
      if (!ReadPoint(source, sourceEnd, point, &value)) break;
      bool triggered = ReadPoint(trigger, d->triggerEnd, point, &fire) && fire != 0;
      DnpPreviousValue& last = previous[d->firstIndex + point];
      // A triggered point records an event even when its value did not change.
      if (!triggered && value == last.value) continue;
      last.value = value;
      RecordPointEvent(d, point, value);
    }
  }
}

int32_t DnpPendingEvents(const DnpSessionBlock* session, const DnpObjectDescriptor* object, int32_t point) {
  if (object->eventCount <= 0 || object->eventPositions == 0 || point < 0 || point >= object->swath) return 0;
  int32_t n = object->eventCount;
  int32_t write = HostPtr<const int32_t>(object->eventPositions)[point];
  int32_t read =
      HostPtr<const DnpSessionPosition>(object->sessionPositions)[int64_t{point} * kDnpMaxSessions + session->session]
          .read;
  // Overflowed or lost positions report the whole ring. Otherwise n 8, write 2 and read 6 give ((2
  // - 6) % 8 + 8) % 8 = 4.
  if (read == kDnpOverflowMark || read == kDnpLostMark) return n;
  // The write position may stand behind the read position after it wrapped: the count is never negative.
  return ((write - read) % n + n) % n;
}
