/*
 * Compiles the network instructions into records and into state kept in this file, runs three of
 * them at run time, and serves the peer-network task while the program runs. CompileNetwork and
 * CompileStaticRoute push onto newest-first lists that LastNetworkRecord and StaticRoutes expose.
 * CompileGPS fills one slot of gGpsByPort, and RunNodixClock stores the clock peer that
 * ClockPeerAddress returns. ResetNetworkSetup runs as a compile-state reset and clears the lists,
 * the GPS slots, the clock memory and the flags. The run-time half writes network settings under
 * the settings semaphore, answers clock-set requests (a repeated request gets the same answer),
 * and wraps allocation and task priorities for the peer network.
 */
#include "comms/network_setup.h"

#include <algorithm>
#include <cstring>

#include "comms/com_ports.h"
#include "comms/peer_exchange.h"
#include "comms/serial_instructions.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/network_setup.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/builtin_time.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "measure/measure_services.h"
#include "measure/param_values.h"
#include "measure/terminal_usage.h"
#include "program/program_services.h"
#include "tables/settings.h"
#include "tables/tables_services.h"

namespace {

// StaticRoute and DataGram accept port values 1..14 and keep them as the 0-based index value - 1.
constexpr int32_t kLastSerialPortValue = 14;
// Both neighbour and Nodix addresses of StaticRoute, and SetNodixAddress, accept 1..4094.
constexpr int32_t kHighestNodixAddress = 4094;
constexpr int32_t kDataGramSetupCode = 255;
// RunDataGram treats a port value above this as a node address to look up as a neighbour, not as a
// port.
constexpr int32_t kPortValueLimit = 100;
// The GPS port values: 1 is COMRS232, 9..12 are COMC1..COMC7; 38400 is the rate set on a ComC port
// taken by GPS.
constexpr int32_t kGpsBaudRate = 38400;
constexpr int32_t kFirstCTerminal = 101;  // C1
constexpr int32_t kComRS232Value = 1;
constexpr int32_t kComC1Value = 9;
constexpr int32_t kComC7Value = 12;

// Linked through NetworkRecord::previous; CompileNetwork walks it to find overlapping node ranges.
NetworkRecord* gNetworks = nullptr;  // newest first
StaticRouteEntry* gStaticRoutes = nullptr;
// Indexed by GpsRecord::port: 0 COMRS232, 1..4 COMC1..COMC7.
GpsRecord* gGpsByPort[kGpsPorts] = {};
// CompileGPS post-increments this, so only the first GPS instruction passes its count check.
int32_t gGpsCount = 0;
// Written only by RunNodixClock.
uint16_t gClockPeer = 0;
// One byte per ComC slot, in the order of the setting names in SetComCMode; ResetNetworkSetup does
// not clear it.
uint8_t gComCModeRunning[4] = {};
int32_t gNodixAddressRunning = 0;

// The clock-set request answered last and its answer, given again to a repeat.
constexpr int32_t kClockSetAnswerBytes = 9;
// Zero-initialised, so held is false until the first request of at least kClockSetRequestBytes
// arrives.
struct ClockSetMemory {
  bool held;
  int32_t code;
  uint8_t adjustment[kClockSetRequestBytes];
  uint8_t answer[kClockSetAnswerBytes];
  int32_t answerBytes;
};
ClockSetMemory gLastClockSet{};
// Task ids of service slots 0 and 1 as SetNodixServiceTask stores them; 0 means no task.
int32_t gServiceTasks[2] = {};
uint8_t gNodixFlags[kNodixFlagCount] = {};
const int16_t gNodixModuleWord = 0;

// Only list heads, counters and flags are cleared; gComCModeRunning and gNodixAddressRunning keep
// their values.
void ResetNetworkSetup() {
  gNetworks = nullptr;
  gStaticRoutes = nullptr;
  std::memset(gGpsByPort, 0, sizeof gGpsByPort);
  gGpsCount = 0;
  gClockPeer = 0;
  gLastClockSet = {};
  std::memset(gServiceTasks, 0, sizeof gServiceTasks);
  std::memset(gNodixFlags, 0, sizeof gNodixFlags);
}
CompileStateReset gNetworkSetupReset(&ResetNetworkSetup);

// With reps > 0 the parameter is fetched as reps elements through GetParamReps, otherwise as one
// value. A value of 0 means only code is known, so callers evaluate the code at run time. Callers
// read ParamTypeFlags right after each call, since it describes the parameter fetched last.
Operand Fetch(uint32_t word, int32_t reps = 0) {
  Operand o{};
  o.value = reps > 0 ? GetParamReps(&o.code, word, reps) : GetParam(&o.code, word);
  return o;
}

// Data area 1 holds the public values; an address there can change while the program runs, so
// CompileNetwork does not read its contents while compiling.
bool InPublicArea(LoggerAddr a) { return a >= gDataAreaBase[1] && a < gDataAreaEnd[1]; }

// Sets a network setting as a peer's request does: the stored value, the running copy, the change mark.
void ChangeSetting(const char* name, int32_t value, int32_t bytes) {
  // The lookup is done before the semaphore is taken. The semaphore is taken and given, and the
  // change mark raised, even when the setting is missing or has offset 0.
  SettingRecord* setting = FindSetting(name);
  OsTakeSemaphore(kSettingsSemaphore, 0);
  if (setting != nullptr && setting->offset != 0) {
    // One byte for bytes == 1; every other size writes a 4-byte int32_t.
    if (bytes == 1) *HostPtr<uint8_t>(setting->offset) = static_cast<uint8_t>(value);
    else StoreAt<int32_t>(HostPtr<void>(setting->offset), value);
  }
  OsGiveSemaphore(kSettingsSemaphore);
  if (gMarkSettingsChanged != nullptr) gMarkSettingsChanged();
}

// The datagram set-up of the network layer, which does nothing in this program.
void SetUpDataGram(int32_t, int32_t, int32_t, int32_t) {}
// The empty routine the RoutersNeighbors executor runs.
void ReportRoutersNeighbors(LoggerAddr, int32_t, int32_t) {}

}  // namespace

const NetworkRecord* LastNetworkRecord() { return gNetworks; }
const StaticRouteEntry* StaticRoutes() { return gStaticRoutes; }
const GpsRecord* GpsRecordOfPort(int32_t port) {
  return port >= 0 && port < kGpsPorts ? gGpsByPort[port] : nullptr;
}
uint16_t ClockPeerAddress() { return gClockPeer; }

// Header words: [1] result, [2] node count, [3] addresses, [4] and [5] single values, [6] c, [7]
// a, [8] first array, [9] b, [10] second array. Each Fetch is followed by a read of
// ParamTypeFlags, so the order of the steps is part of the result.
LoggerAddr CompileNetwork(uint32_t* header) {
  auto* r = NewRecord<NetworkRecord>(kExecutorNextRecord);
  auto n = static_cast<int32_t>(header[2]);
  r->sequence = gCurrentSequence;
  r->nodeCount = static_cast<uint16_t>(n);
  r->c = static_cast<uint16_t>(header[6]);
  r->a = static_cast<uint16_t>(header[7]);
  r->b = static_cast<uint16_t>(header[9]);
  auto a = static_cast<int32_t>(header[7]);
  auto b = static_cast<int32_t>(header[9]);

  r->addresses = Fetch(header[3], n);
  r->addressesType = ParamTypeFlags;
  // An address parameter outside the public area is read now. Its first element becomes firstNode
  // and its code is dropped. If neither value nor evaluated code gives an address, constantFirst
  // stays 0 and no overlap check is made.
  if (!InPublicArea(r->addresses.value)) {
    LoggerAddr at = r->addresses.value != 0 ? r->addresses.value : EvaluateExpression(r->addresses.code, 0, 0);
    if (at != 0) {
      r->firstNode = static_cast<uint16_t>(LoadAt<int32_t>(HostPtr(at)));
      r->constantFirst = 1;
    }
    r->addresses.code = 0;
  }
  if ((r->addressesType & kParamLong) == 0) ReportError("Address array must be type LONG");

  r->single1 = Fetch(header[4], 1);
  r->single2 = Fetch(header[5], 1);
  r->result = Fetch(header[1], n);
  r->resultType = ParamTypeFlags;
  // The element count a * n is computed in unsigned 32 bits, so a large product wraps instead of
  // overflowing a signed int.
  r->array1 = Fetch(header[8], static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(n)));
  r->array1Type = ParamTypeFlags;

  // With no earlier errors, the second array is first tried with b * n elements. If that trial
  // raises errors, they are cleared and the array is fetched again with b elements. If errors
  // already exist, the array is fetched with b elements at once.
  if (gErrorCount == 0) {
    r->array2 = Fetch(header[10], static_cast<int32_t>(static_cast<uint32_t>(b) * static_cast<uint32_t>(n)));
    if (gErrorCount != 0) {
      // The trial for every node failed: the array serves one node only, and the trial's error goes.
      gErrorCount = 0;
      gMessageBuffer[0] = 0;
      gMessagesFull = 0;
      r->array2 = Fetch(header[10], b);
      // The low bits of r->b keep b, so readers must mask bit 15 away.
      r->b |= 0x8000;
    }
  } else {
    r->array2 = Fetch(header[10], b);
  }
  r->array2Type = ParamTypeFlags;

  // Node ranges are half-open [first, first + nodeCount). First 10 with 5 nodes covers 10..14, and
  // an earlier record with first 14 and 3 nodes covers 14..16. Since 10 < 17 and 14 < 15 they
  // overlap, and one error is reported. Records without a constant first node are skipped.
  if (r->constantFirst != 0) {
    int64_t first = r->firstNode;
    int64_t end = first + r->nodeCount;
    // gNetworks does not yet include r, so only earlier records are compared.
    for (NetworkRecord* e = gNetworks; e != nullptr; e = HostPtr<NetworkRecord>(e->previous)) {
      if (e->constantFirst == 0) continue;
      int64_t otherEnd = static_cast<int64_t>(e->firstNode) + e->nodeCount;
      if (first < otherEnd && e->firstNode < end) {
        ReportError("Overlapping node addresses in Network() instructions.");
        break;
      }
    }
  }
  r->previous = AddrOf(gNetworks);
  gNetworks = r;
  return AddrOf(r);
}

// Header words: [1] port, [2] neighbour, [3] Nodix address. A range error is reported but the
// entry is still made and linked. The function returns 0 because a static route has no executor
// record.
LoggerAddr CompileStaticRoute(uint32_t* header) {
  auto port = static_cast<int32_t>(header[1]);
  auto neighbour = static_cast<int32_t>(header[2]);
  auto nodix = static_cast<int32_t>(header[3]);
  if (port < 1 || port > kLastSerialPortValue) ReportError("Illegal com port %d, range 1..9", static_cast<int>(port));
  if (neighbour < 1 || neighbour > kHighestNodixAddress)
    ReportError("Illegal neighbor address %d, range 1..4095", static_cast<int>(neighbour));
  if (nodix < 1 || nodix > kHighestNodixAddress)
    ReportError("Illegal Nodix address %d, range 1..4095", static_cast<int>(nodix));
  auto* e = static_cast<StaticRouteEntry*>(MemAlloc(sizeof(StaticRouteEntry)));
  e->neighbour = static_cast<uint16_t>(neighbour);
  e->nodix = static_cast<uint16_t>(nodix);
  e->port = static_cast<uint8_t>(port - 1);
  e->link = AddrOf(gStaticRoutes);
  gStaticRoutes = e;
  return 0;
}

// destinationEnd is set only when the destination address is known while compiling.
LoggerAddr CompileRoutes(uint32_t* header) {
  auto* r = NewRecord<RoutesRecord>(kExecutorNextRecord);
  r->destination = Fetch(header[1]);
  if (r->destination.value != 0) r->destinationEnd = VariableEndAddress(r->destination.value);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

LoggerAddr CompileRoutersNeighbors(uint32_t* header) {
  Operand destination = Fetch(header[1]);
  // The class check uses the flags of the Fetch just done.
  if ((ParamTypeFlags & kParamTypeClassMask) != kParamLong) {
    ReportError("Destination variable must be type LONG");
    return 0;
  }
  LoggerAddr variable = 0;
  if (destination.value != 0) FindVariableRecordByAddress(destination.value, &variable);
  auto* v = HostPtr<VariableRecord>(variable);
  // The destination must be a whole variable. The variable found by the address must have its
  // value address equal to the destination, so an element such as x(2) of an array is refused.
  if (v == nullptr || VariableValueAddress(*v) != destination.value) {
    ReportError("Destination variable cannot be indexed");
    return 0;
  }
  auto* r = NewRecord<RoutersNeighborsRecord>(kExecutorRoutersNeighbors);
  r->destination = destination.value;
  r->columnsLess1 = static_cast<int32_t>(v->d2) - 1;
  r->rows = static_cast<int32_t>(v->d1);
  return AddrOf(r);
}

LoggerAddr CompileNodixClock(uint32_t* header) {
  auto* r = NewRecord<NodixClockRecord>(kExecutorNodixClock);
  r->address = Fetch(header[1]);
  return AddrOf(r);
}

// Header word [1] is the port and [3]..[5] go to SetUpDataGram. A port that is not a constant gets
// an executor record whose currentPort of -1 makes the first run open the port. A constant port is
// handled now and needs no record, so 0 is returned.
LoggerAddr CompileDataGram(uint32_t* header) {
  Operand port = Fetch(header[1]);
  auto second = static_cast<int32_t>(header[2]);
  auto third = static_cast<int32_t>(header[3]);
  auto fourth = static_cast<int32_t>(header[4]);
  auto fifth = static_cast<int32_t>(header[5]);
  int32_t value = 0;
  if (!ConstantLongParam(header[1], port, &value)) {
    auto* r = NewRecord<DataGramRecord>(kExecutorDataGram);
    r->port = port;
    r->second = second;
    r->fifth = fifth;
    r->currentPort = -1;
    SetUpDataGram(third, fourth, fifth, kDataGramSetupCode);
    return AddrOf(r);
  }
  if (value == 0) {
    SetUpDataGram(third, fourth, fifth, kDataGramSetupCode);
  } else if (value >= 1 && value <= kLastSerialPortValue) {
    SetUpDataGram(third, fourth, fifth, kDataGramSetupCode);
    auto index = static_cast<uint8_t>(value - 1);
    ComPortInUse(index, "DataGram");
    OsComWrite(index, nullptr, 0, 0, 0, 0, 0);
  } else {
    ReportError("Illegal COM");
  }
  return 0;
}

// Header words: [2] port number, [3] baud, [7] timeout, [8] retry. Each check reports its own
// error and nothing is stored; 0 is returned because no executor record is made.
LoggerAddr CompileModemCallback(uint32_t* header) {
  int32_t index = static_cast<int32_t>(header[2]) - 1;
  auto baud = static_cast<int32_t>(header[3]);
  auto timeout = static_cast<int32_t>(header[7]);
  auto retry = static_cast<int32_t>(header[8]);
  if (index == 2) ReportError("Com517 is an illegal comport");
  if (timeout < 10 || timeout > 120) ReportError("%d timeout is illegal; range 10..120 seconds", static_cast<int>(timeout));
  if (retry < 30) ReportError("%d retry interval is illegal; must be >= 30 seconds", static_cast<int>(retry));
  if (index < 0 || index >= kComPortCount) ReportError("Comport %d illegal.", static_cast<int>(index + 1));
  // A port outside the serial ports is judged by the rates every port accepts.
  if (CheckBaudRate(static_cast<uint8_t>(index), baud) == 0) ReportError("%d is illegal baud rate.", static_cast<int>(baud));
  return 0;
}

LoggerAddr CompileGPS(uint32_t* header) {
  auto* r = NewRecord<GpsRecord>(kExecutorGPS);
  uint32_t nmeaWord = header[5];
  // A word of 0 or kOmittedParam means the optional NMEA array was not given.
  if (nmeaWord != 0 && nmeaWord != kOmittedParam) {
    Operand nmea = Fetch(nmeaWord);
    uint32_t nmeaType = ParamTypeFlags;
    // An optional parameter is compiled as a value: a text variable's value is its place.
    if (nmea.value == 0 && nmea.code != 0 && (nmeaType & kParamString) != 0)
      nmea.value = EvaluateExpression(nmea.code, 0, 0);
    auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(nmea.value));
    // The innermost dimension is the byte length of one string; it is 0 when no variable is found,
    // which fails the check below.
    int32_t length = d != nullptr ? InnermostDimension(d) : 0;
    if ((nmeaType & kParamString) == 0 || d == nullptr || d->type != kTypeString || length < kNmeaTextBytes) {
      ReportError("Optional parameter must be an array of type string of length >= %d", kNmeaTextBytes);
    } else {
      // d->count 2000 with length 100 gives 20 strings, capped at kNmeaStrings (15), so nmeaLimit
      // is nmea + 1500.
      int64_t strings = static_cast<int64_t>(d->count) / length;
      if (strings > kNmeaStrings) strings = kNmeaStrings;
      r->nmea = nmea.value;
      r->nmeaLimit = static_cast<LoggerAddr>(nmea.value + strings * length);
    }
  }

  // The result is fetched as kGpsValues (15) elements; gParamTable and gParamField, read next,
  // come from this Fetch.
  r->result = Fetch(header[1], kGpsValues);
  uint32_t resultType = ParamTypeFlags;
  // Only a structure the parameter names while compiling (a variable, or an element by constant indices)
  // is checked and typed by its fields; an element that a variable index names is found at run time and
  // takes the values as any other destination does.
  auto* structure = HostPtr<TableRecord>(gParamTable);
  if (structure != nullptr && r->result.value != 0) {
    auto* fields = HostPtr<const FieldRecord>(structure->fields);
    auto* named = HostPtr<const FieldRecord>(gParamField);
    for (int32_t i = 0; fields != nullptr && i < structure->fieldCount && i < kGpsValues; ++i)
      if (fields[i].type != kTypeFloat && fields[i].type != kTypeDouble)
        ReportError("Data type of %s must be float or double", FieldName(&fields[i]));
    // A string field after the 15 values, with at least kNmeaTextBytes bytes per element, becomes
    // the NMEA area. It replaces any area set from header word [5].
    if (fields != nullptr && structure->fieldCount > kGpsValues && fields[kGpsValues].type == kTypeString) {
      const FieldRecord& text = fields[kGpsValues];
      if (InnermostDimension(&text) < kNmeaTextBytes)
        ReportError("Size of %s is too small, must be at least %d", FieldName(&text), kNmeaTextBytes);
      // The member takes the place of an optional text array.
      LoggerAddr base = r->result.value - (named != nullptr ? named->offset : 0);
      r->nmea = base + text.offset;
      r->nmeaLimit = r->nmea + text.bytes;
    }
    // Inside a structure the value type follows the first field; otherwise it follows the
    // parameter's type flags.
    r->valueType = static_cast<uint8_t>(fields != nullptr && fields[0].type == kTypeDouble ? kTypeDouble : kTypeFloat);
  } else {
    r->valueType = static_cast<uint8_t>((resultType & kParamDouble) != 0 ? kTypeDouble : kTypeFloat);
  }

  auto port = static_cast<int32_t>(header[2]);
  // A negative port means no pps. -9 gives noPps 1 and port 9 (COMC1). The magnitude is taken by
  // unsigned negation, so INT32_MIN does not overflow.
  if (port < 0) {
    r->noPps = 1;
    port = static_cast<int32_t>(0u - static_cast<uint32_t>(port));
  }
  r->offset = static_cast<int32_t>(header[3]);
  r->timeOffset.value = 0;
  r->maxDifference = Fetch(header[4]);
  int32_t maxDifference = 0;
  // -1 when the parameter is not a constant or is negative.
  r->maxDifferenceMs =
      ConstantLongParam(header[4], r->maxDifference, &maxDifference) && maxDifference >= 0 ? maxDifference : -1;

  // When the port is refused, the record is still returned, but it is neither counted nor placed
  // in gGpsByPort.
  if (port != kComRS232Value && (port < kComC1Value || port > kComC7Value)) {
    ReportError("Only COMRS232, COMC1, COMC3..COMC7 are legal.");
    return AddrOf(r);
  }
  int32_t index = port - 1;
  // Port 1 maps to slot 0 and 9..12 map to 1..4; for example 11 becomes 3.
  r->port = static_cast<uint8_t>(port == kComRS232Value ? 0 : port - kComC1Value + 1);
  if (port != kComRS232Value) {
    // A ComC port value p uses port index p - 1, that is 8..11; COMRS232 is neither reserved nor
    // set to a rate.
    AllocPort(index, kPortUseCom, "GPS", 0);
    OsNodixSetBaudRate(index, kGpsBaudRate);
  }
  if (gGpsCount++ != 0) ReportError("Illegal multiple GPS instructions.");
  gGpsByPort[r->port] = r;
  // With pps the terminal armed is 101 + 2 * (slot - 1), so COMC1 arms terminal 101. Any other
  // port also reports an error.
  if (r->noPps == 0) {
    if (port != kComC1Value) ReportError("GPS pps synchronization is only available on COMC1.");
    if (port != kComRS232Value) HwArmPortTrigger(kFirstCTerminal + 2 * (r->port - 1), -1, 0);
  }
  return AddrOf(r);
}

// ---- executors ----

LoggerAddr RunRoutersNeighbors(LoggerAddr record) {
  const auto& r = *HostPtr<RoutersNeighborsRecord>(record);
  ReportRoutersNeighbors(r.destination, r.columnsLess1, r.rows);
  return r.next;
}

LoggerAddr RunNodixClock(LoggerAddr record) {
  const auto& r = *HostPtr<NodixClockRecord>(record);
  // A computed address is evaluated on each run. An address of 0 leaves the clock peer unchanged,
  // and the value is narrowed to 16 bits.
  LoggerAddr at = r.address.value != 0 ? r.address.value : EvaluateExpression(r.address.code, 0, 0);
  if (at != 0) gClockPeer = static_cast<uint16_t>(OperandIntValue(at, 0, kParamLong));
  return r.next;
}

LoggerAddr RunDataGram(LoggerAddr record) {
  auto& r = *HostPtr<DataGramRecord>(record);
  // By the declared type of the variable holding it: a UINT1 element is its one byte.
  int32_t value = OperandIntValue(r.port.value, r.port.code, kParamLong);
  // Above 100 the value is a node address. A neighbour found for it replaces r.neighbour, and a
  // lookup that answers 0 keeps the previous one. Values of 0 or less change nothing.
  if (value > kPortValueLimit) {
    LoggerAddr neighbour = OsNodixFindNeighbour(value);
    if (neighbour != 0) r.neighbour = neighbour;
  } else if (value >= 1 && value - 1 != r.currentPort) {
    r.currentPort = value - 1;
    if (PortTaskId(r.currentPort) == 0 && ComPortInUse(static_cast<uint8_t>(r.currentPort), "DataGram") != 0)
      OsComWrite(r.currentPort, nullptr, 0, 0, 0, 0, 0);
  }
  return r.next;
}

// ---- run-time settings ----

void SetComCMode(int32_t port, int32_t on) {
  static const char* const kNames[4] = {"ConfigComC1", "ConfigComC3", "ConfigComC5", "ConfigComC7"};
  // Ports outside the terminal range are ignored; slot 0..3 picks both the running byte and the
  // setting name.
  if (port < kFirstTerminalComPort || port > kLastTerminalComPort) return;
  int32_t slot = port - kFirstTerminalComPort;
  gComCModeRunning[slot] = on != 0 ? 1 : 0;
  ChangeSetting(kNames[slot], on != 0 ? 1 : 0, 1);
}

void SetNodixAddress(int32_t address) {
  // An address outside 1..4094, such as 0 or 5000, becomes 1. When the stored setting already
  // holds the address, nothing is written and no change is marked.
  if (address <= 0 || address > kHighestNodixAddress) address = 1;
  SettingRecord* setting = FindSetting("NodixAddress");
  int32_t stored = setting != nullptr && setting->offset != 0 ? LoadAt<int32_t>(HostPtr(setting->offset)) : 0;
  if (stored == address) return;
  gNodixAddressRunning = address;
  ChangeSetting("NodixAddress", address, 4);
}

bool ComCModeDiffers(int32_t port, int32_t value) {
  if (port < 0 || port >= kComPortCount) return false;
  SettingRecord* setting = FindSetting("Baudrate");
  // The setting is read as an int32_t array indexed by port. Stored 9600 with value 0 gives true;
  // stored 0 with value 0 gives false.
  int32_t stored = setting != nullptr && setting->offset != 0 ? HostPtr<int32_t>(setting->offset)[port] : 0;
  return (stored == 0) != (value == 0);
}

LoggerSeconds NodixTimeNow() {
  LoggerSeconds now = OsGetTime();
  // The sub-second of OsGetTime is multiplied by 1000 in 64 bits, then kept as 32 bits.
  now.subSecond = static_cast<uint32_t>(static_cast<uint64_t>(now.subSecond) * 1000u);
  return now;
}

// ---- run time: the peer network's services ----

namespace {

int32_t ReadBigEndian32(const uint8_t* p) { return static_cast<int32_t>(LoadBigEndian32(p)); }

// Sets the clock to `before` (nanoseconds in its sub-second) + the request's adjustment; the
// nanoseconds carry into the seconds either way, and the clock takes whole microseconds. True when the
// host set it.
bool ApplyClockAdjustment(LoggerSeconds before, const uint8_t* adjustment) {
  // Sub-second 900000000 plus an adjustment of 200000000 gives 1100000000: carry 1, 100000000 ns
  // left. 100000000 minus 300000000 gives -200000000. Division truncates, so carry is 0, and the
  // negative remainder is raised to 800000000 with carry -1.
  constexpr int64_t kNanosecondsPerSecond = 1000000000;
  int64_t nanoseconds = static_cast<int64_t>(before.subSecond) + ReadBigEndian32(adjustment + 4);
  int64_t carry = nanoseconds / kNanosecondsPerSecond;
  nanoseconds %= kNanosecondsPerSecond;
  if (nanoseconds < 0) {
    nanoseconds += kNanosecondsPerSecond;
    --carry;
  }
  // The seconds count wraps as the logger's clock word does.
  uint32_t seconds = before.seconds + static_cast<uint32_t>(ReadBigEndian32(adjustment)) + static_cast<uint32_t>(carry);
  // The sub-second handed to OsSetTime is nanoseconds / 1000. A return of 0 counts as success.
  return OsSetTime({seconds, static_cast<uint32_t>(nanoseconds / 1000)}) == 0;
}

}  // namespace

void HandleClockSetRequest(PeerReply* reply, int32_t code, const uint8_t* request, int32_t length) {
  uint8_t refused[1] = {1};
  const uint8_t* answer = refused;
  int32_t answerBytes = 1;
  // A null or short request skips the memory and answers the single byte 1.
  if (request != nullptr && length >= kClockSetRequestBytes) {
    ClockSetMemory& last = gLastClockSet;
    // A remembered request includes a refused one, so a repeat of a refused request is refused
    // again without asking the host for permission.
    bool repeat = last.held && last.code == code && std::memcmp(last.adjustment, request, kClockSetRequestBytes) == 0;
    if (!repeat) {
      last.held = true;
      last.code = code;
      std::memcpy(last.adjustment, request, kClockSetRequestBytes);
      // The answer starts as the refusal, so a missing permission or a failed OsSetTime leaves it
      // in place.
      last.answer[0] = 1;
      last.answerBytes = 1;
      if (OsNodixClockSetPermission(code) == 0) {
        LoggerSeconds before = NodixTimeNow();
        if (ApplyClockAdjustment(before, request)) {
          last.answer[0] = 0;
          // The clock before the change is kept: seconds at byte 1 and sub-second at byte 5, each
          // big-endian.
          StoreBigEndian32(last.answer + 1, before.seconds);
          StoreBigEndian32(last.answer + 5, before.subSecond);
          last.answerBytes = kClockSetAnswerBytes;
        }
      }
    }
    answer = last.answer;
    answerBytes = last.answerBytes;
  }
  PeerReplyBytes(reply, answer, answerBytes);
  ClosePeerReply(reply);
  OsNodixSendMessage();
}

void CloseNodixLink(int32_t argument) {
  // Only argument 0 sends the closing control byte before the link is closed.
  if (argument == 0) OsNodixSendControl(kLinkClosingControl);
  OsNodixCloseLink();
}

void* NodixAlloc(int32_t size) {
  if (size <= 0 || size > kMaxAllocation) return nullptr;
  // Elapsed time is an unsigned tick difference, so a wrapping tick counter still measures
  // correctly. Once the limit is reached, the beacon is sent after every further failed try.
  const uint32_t start = OsGetTicks();
  for (;;) {
    if (void* block = MemTryAlloc(size)) return block;
    OsYield();
    if (OsGetTicks() - start >= kNodixBeaconTicks) OsNodixBeacon();
  }
}

void* NodixRealloc(void* block, int32_t size) {
  void* fresh = NodixAlloc(size);
  if (block != nullptr && fresh != nullptr) {
    int32_t kept = MemBlockSize(block);
    // The smaller of the old block's size and the new size is copied: 64 old bytes into a 32-byte
    // block copy 32.
    std::memcpy(fresh, block, static_cast<size_t>(kept < size ? kept : size));
  }
  NodixFree(block);
  return fresh;
}

void NodixFree(void* block) {
  if (block != nullptr) MemFree(block);
}

void RaiseNodixTaskPriorities() {
  // The current task is raised first, then the service tasks, then each port task that runs.
  OsSetTaskPriority(OsCurrentTask(), kPeerTaskPriority);
  for (int32_t task : gServiceTasks)
    if (task != 0) OsSetTaskPriority(task, kPeerTaskPriority);
  // Ports 1..7 share one task: each task is raised once.
  int32_t raised[kComPortCount] = {};
  // raised holds the task ids already set; each port's task is looked for linearly among them
  // before it is raised.
  int32_t count = 0;
  for (int32_t port = 0; port < kComPortCount; ++port) {
    int32_t task = PortTaskId(port);
    if (task == 0 || std::find(raised, raised + count, task) != raised + count) continue;
    raised[count++] = task;
    OsSetTaskPriority(task, kPeerTaskPriority);
  }
}

void SetNodixServiceTask(int32_t slot, int32_t taskId) {
  // Slots other than 0 and 1 are ignored.
  if (slot >= 0 && slot < 2) gServiceTasks[slot] = taskId;
}

int32_t NodixModuleWord() { return gNodixModuleWord; }

void MarkNodixFlag(int32_t index) {
  // The flag is ORed, so marking it again changes nothing.
  if (index >= 0 && index < kNodixFlagCount) gNodixFlags[index] |= 1;
}

// An index outside 0..15 reads as 0.
uint8_t NodixFlag(int32_t index) { return index >= 0 && index < kNodixFlagCount ? gNodixFlags[index] : 0; }

int32_t ReindexSettingsTable() {
  IndexSettingsTable();
  return 0;
}
