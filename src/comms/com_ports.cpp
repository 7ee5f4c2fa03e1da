/*
 * Checks and records the communication ports a program names: it turns port values into port
 * indexes, judges baud rates per port, keeps the per-port receive buffers in static records, and
 * checks the SerialOpen arguments one step at a time while compiling, with the run-time open that
 * replays the stored state. Step 1 of CheckSerialOpenParameter allocates a SerialOpenState and
 * sets gCurrentOpen. Steps 2 to 6 and 255 act on that state, and after a refused port they return
 * 0 and do nothing. The state's address is what RunSerialOpen later pops off the value stack and
 * hands to ApplySerialOpen. ResetComPorts clears all module state through the compile-state reset
 * hook.
 */
#include "comms/com_ports.h"

#include <cstring>

#include "comms/comms_services.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "expr/builtin_run_tables.h"
#include "expr/builtin_time.h"
#include "base/run_options.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/terminal_usage.h"
#include "tables/settings.h"

// Indexed by port index, so entry 0 names port value 1.
const char* const PortNameTable[kComPortCount] = {"COM232",   "COMME",    "Com517", "ComVBL7", "ComVBL8",
                                                   "Com527",   "ComVBL10", "ComVBL11", "ComC1",  "ComC3",
                                                   "ComC5",    "ComC7",    "ComUSB", "ComRF"};
// Indexes 1..7 carry the same queue id, matching the one task slot that kTaskIdSlot gives those
// ports.
const uint8_t PortQueueId[kComPortCount] = {13, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 18, 20, 19};
LoggerAddr NetworkPortRecords[kNetworkPortLimit] = {};
LoggerAddr SerialScratch = 0;
// Written by FinishStep together with the Baudrate setting, only when the program's rate differs
// from the setting.
int32_t gRunningBaudrate[kComPortCount] = {};

namespace {

constexpr int64_t kLowestFreeRate = 600;
constexpr int64_t kHighestRate = 460800;
constexpr int32_t kDefaultRate = 115200;
// CheckBaudRate answers this for a rate of 0 on a port whose rate is not free.
constexpr int32_t kAutoRate = -115200;  // automatic rate detection starting at 115200
constexpr int32_t kNetworkIllegalRate = 76800;
constexpr int32_t kMaxTransmitDelay = 14000000;
constexpr int32_t kMinReceiveBuffer = 256;
// Masked off before the format is compared with kFormatTerminalOnly. For example, 0x210 becomes
// 0x10 = 16, which needs a terminal port.
constexpr uint32_t kFormatClearBit = 0x200;
constexpr int32_t kFormatTerminalOnly = 16;  // format options from here on need a port of COM1..COM4
// Only a format of exactly 4 shrinks a buffer; 4 combined with other bits does not.
constexpr uint32_t kFormatShrinkBuffer = 4;
constexpr uint8_t kCommsModeUnset = 255;
constexpr int32_t kFirstCommsModePort = 10;  // ComC5 and ComC7 take comms modes other than 1
constexpr int32_t kLastCommsModePort = 11;

// Ports whose rate is free within 600..460800.
constexpr uint8_t kFreeRatePort[kComPortCount] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// The ids of the communication tasks: ports 1..7 share one task, every other port has its own.
int32_t gTaskIds[8] = {};
// Maps a port index to its gTaskIds slot. SetPortTaskId(2, id) also makes PortTaskId(5) answer id,
// because both read slot 1.
constexpr uint8_t kTaskIdSlot[kComPortCount] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7};

// The control handles of the terminal-backed ports (set by the run-time layer).
uint32_t gControlPortHandle[kComPortCount] = {};

// The static port records live in the logger address space: records and the value stack name them.
ComPortRecord* gPortRecords = nullptr;
// The list of port pairs whose network ports get a break (the port is the low byte of each entry).
struct PortPairNode {
  // Logger address of the next node.
  LoggerAddr next;
  // Only the low byte of each entry is read, as a port value.
  uint32_t entries[2];
};
LoggerAddr gPortPairs = 0;

// The SerialOpen call being checked; null after a rejected port.
SerialOpenState* gCurrentOpen = nullptr;

// The static records are zeroed in place and gPortRecords is kept, so PortRecords hands back the
// same block after a reset. Network records are only dropped from the table.
void ResetComPorts() {
  if (gPortRecords != nullptr) std::memset(gPortRecords, 0, kComPortCount * sizeof(ComPortRecord));
  std::memset(NetworkPortRecords, 0, sizeof NetworkPortRecords);
  std::memset(gTaskIds, 0, sizeof gTaskIds);
  std::memset(gControlPortHandle, 0, sizeof gControlPortHandle);
  std::memset(gRunningBaudrate, 0, sizeof gRunningBaudrate);
  SerialScratch = 0;
  gPortPairs = 0;
  gCurrentOpen = nullptr;
}
CompileStateReset gComPortsReset(&ResetComPorts);

// Allocated on first use; every later call returns the same block.
ComPortRecord* PortRecords() {
  if (gPortRecords == nullptr)
    gPortRecords = static_cast<ComPortRecord*>(StaticAlloc(kComPortCount * sizeof(ComPortRecord)));
  return gPortRecords;
}

// The value is widened before it is negated, so INT32_MIN gives 2147483648 instead of overflowing.
int64_t Magnitude(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

// The name of a port in messages: the table's text, or the port number.
const char* PortName(int32_t port, char* buffer, size_t size) {
  if (port >= 0 && port < kComPortCount) return PortNameTable[port];
  // A port outside 0..13 is printed into the caller's buffer, so -1 prints as "-1".
  FormatBounded(buffer, static_cast<int32_t>(size), "%d", static_cast<int>(port));
  return buffer;
}

// The Baudrate setting's value of a serial port, or null when the setting has no storage.
int32_t* BaudrateSetting(int32_t port) {
  SettingRecord* setting = FindSetting("Baudrate");
  if (setting == nullptr || setting->offset == 0) return nullptr;
  // The setting holds one int32 per port, indexed by port index.
  return HostPtr<int32_t>(setting->offset) + port;
}

// Step 1: a new state for the port value.
SerialOpenState* OpenPortStep(int32_t value) {
  // gCurrentOpen is set before the null check, so a failed allocation leaves it null and every
  // later step returns 0.
  auto* state = static_cast<SerialOpenState*>(MemAlloc(sizeof(SerialOpenState)));
  gCurrentOpen = state;
  if (state == nullptr) return nullptr;
  // This stays 255 unless step 6 runs, and ApplySerialOpen passes it on as it is.
  state->commsMode = kCommsModeUnset;
  int32_t port;
  if (value == 31 || (value >= 48 && value <= 99)) {
    state->addressedDevice = static_cast<uint8_t>(value);
    port = kComMEPort;
  } else if (IsNetworkPort(value)) {
    port = value;
    // The network port keeps its value as its index and the QRB port is reserved under the name
    // SerialOpen.
    AllocPort(HwGetQrbPort(), kPortUseQrb, "SerialOpen", 0);
  } else {
    // The subtraction is unsigned: value 0 wraps and reads back as index -1, which CheckComPort
    // refuses, or maps to ComME under AllowSpecialComms. No use name is passed, so the terminals
    // are reserved later by FinishStep's ComPortInUse.
    port = CheckComPort(static_cast<int32_t>(static_cast<uint32_t>(value) - 1u), nullptr);
  }
  state->port = port;
  // A refused port clears gCurrentOpen, so step 1 answers 0 and the steps after it do nothing.
  if (port < 0) gCurrentOpen = nullptr;
  return gCurrentOpen;
}

// Step 5: the receive buffer, which only grows (but for the shrink of format 4 on a serial port).
void BufferStep(SerialOpenState* state, int32_t value) {
  // Requests under 256 are raised to 256; a request of 100 asks for 256.
  if (value < kMinReceiveBuffer) value = kMinReceiveBuffer;
  int32_t port = state->port;
  if (port < 0) return;
  ComPortRecord* record;
  if (IsNetworkPort(port)) {
    // Each run of step 5 on a network port allocates a new record and files its address under the
    // port value.
    record = static_cast<ComPortRecord*>(MemAlloc(sizeof(ComPortRecord)));
    NetworkPortRecords[port] = AddrOf(record);
  } else {
    record = GetComPortRecord(port);
  }
  if (record == nullptr) return;
  // The format is read here, so step 3 must come before step 5. In a shrink only the end moves: a
  // 1024-byte buffer asked for 512 under format 4 ends at start + 512, and its start and positions
  // stay.
  if (!IsNetworkPort(port) && state->format == kFormatShrinkBuffer && record->bufferSize >= value) {
    record->bufferSize = value;
    state->bufferSize = value;
    if (record->bufferStart != 0) record->bufferEnd = record->bufferStart + static_cast<uint32_t>(value);
  } else if (record->bufferSize >= value) {
    state->bufferSize = record->bufferSize;
  } else {
    record->bufferSize = value;
    state->bufferSize = value;
    // A grown buffer sets its read and write positions back to its start. A failed reallocation
    // leaves start, positions and end at 0.
    void* buffer = MemRealloc(HostPtr<void>(record->bufferStart), value);
    LoggerAddr start = AddrOf(buffer);
    record->bufferStart = record->readPosition = record->writePosition = start;
    record->bufferEnd = start != 0 ? start + static_cast<uint32_t>(value) : 0;
  }
}

// Step 6: the comms mode; only ComC5 and ComC7 take modes other than 1.
void CommsModeStep(SerialOpenState* state, int32_t value) {
  int32_t port = state->port;
  // Only a warning: the mode is still stored.
  if (port != kFirstCommsModePort && port != kLastCommsModePort && value != 1) {
    char number[16];
    ReportWarning("CommsMode Option %d not supported on %s.", static_cast<int>(value),
                  PortName(port, number, sizeof number));
  }
  // For a network port (32..47) neither the record nor the state is changed, so the state's mode
  // stays 255.
  if (port >= 0 && port < kComPortCount) {
    GetComPortRecord(port)->commsMode = static_cast<uint8_t>(value);
    state->commsMode = static_cast<uint8_t>(value);
  }
}

// Step 255: the port's Baudrate setting follows the program, and the port is taken.
void FinishStep(SerialOpenState* state) {
  int32_t port = state->port;
  if (port >= 0 && port < kComPortCount) {
    int32_t* setting = BaudrateSetting(port);
    if (setting != nullptr && *setting != state->baud) {
      // The settings semaphore is taken before the running copy and the setting are written.
      OsTakeSemaphore(kSettingsSemaphore, 0);
      gRunningBaudrate[port] = state->baud;
      *setting = state->baud;
      if (gMarkSettingsChanged != nullptr) gMarkSettingsChanged();
    }
  }
  // A refused port (-1 becomes 255) or a network port is 14 or more, so ComPortInUse answers 1 at
  // once.
  ComPortInUse(static_cast<uint8_t>(port), "SerialOpen");
}

}  // namespace

ComPortRecord* GetComPortRecord(int32_t port) {
  if (port < 0 || port >= kComPortCount) return nullptr;
  return &PortRecords()[port];
}

// Terminals are reserved only when a use name is given.
int32_t CheckComPort(int32_t index, const char* useName) {
  if (index >= 0 && index < kComPortCount) {
    if (useName != nullptr && index >= kFirstTerminalComPort && index <= kLastTerminalComPort)
      AllocPort(index, kPortUseCom, useName, 0);
    return index;
  }
  // Under AllowSpecialComms any illegal index becomes ComME and no error is reported.
  if (gAllowSpecialComms != 0) return kComMEPort;
  // The message adds 1 back, so it shows the port value: index -1 prints "ComPort 0 illegal."
  ReportError("ComPort %d illegal.", static_cast<int>(static_cast<uint32_t>(index) + 1u));
  return -1;
}

// On a free-rate port (indexes 2..7), 0 gives 115200 and a negative rate is accepted by its
// magnitude and returned positive: -9600 gives 9600, and 500 gives 0. On the other ports, listed
// rates come back with their sign, so -9600 stays -9600. 300 is allowed only above index 1, 230400
// and 460800 only on index 0, and 76800 is refused on network ports.
int32_t CheckBaudRate(uint8_t port, int32_t baud) {
  int64_t magnitude = Magnitude(baud);
  if (!IsNetworkPort(port) && port < kComPortCount && kFreeRatePort[port] != 0) {
    if (baud == 0) return kDefaultRate;
    return magnitude >= kLowestFreeRate && magnitude <= kHighestRate ? static_cast<int32_t>(magnitude) : 0;
  }
  if (baud == 0) return kAutoRate;
  if (IsNetworkPort(port) && baud == kNetworkIllegalRate) return 0;
  switch (magnitude) {
    case 300: return port > 1 ? baud : 0;
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 76800:
    case 115200: return baud;
    case 230400:
    case 460800: return port == 0 ? baud : 0;
    default: return 0;
  }
}

// The mapping is the same as OpenPortStep's, but an addressed device is written straight into
// ComME's record.
int32_t ResolveComPort(int32_t* portValue, int32_t handleWanted, const char* useName) {
  int32_t value = *portValue;
  int32_t port;
  if (value == 31 || (value >= 48 && value <= 99)) {
    GetComPortRecord(kComMEPort)->addressedDevice = static_cast<uint8_t>(value);
    port = kComMEPort;
  } else if (IsNetworkPort(value)) {
    port = value;
  } else {
    port = CheckComPort(static_cast<int32_t>(static_cast<uint32_t>(value) - 1u), useName);
  }
  *portValue = port;
  // When a handle is wanted, network ports answer -1 and terminal-backed ports answer their
  // handle, both before any in-use check.
  if (handleWanted != 0) {
    if (IsNetworkPort(port)) return -1;
    if (port >= kFirstTerminalComPort && port <= kLastTerminalComPort)
      return static_cast<int32_t>(gControlPortHandle[port]);
  }
  // A refused port answers 0 and leaves -1 in *portValue.
  if (port < 0) return 0;
  ComPortInUse(static_cast<uint8_t>(port), useName);
  return 0;
}

// Inside the critical section, a port whose task is running is asked to release the port and is
// allowed. Otherwise a terminal-backed port is refused when AllocPort answers nonzero.
int32_t ComPortInUse(uint8_t port, const char* useName) {
  if (port >= kComPortCount) return 1;
  OsEnterCritical();
  int32_t allowed = 1;
  if (PortTaskId(port) > 0) {
    OsPostMessage(PortQueueId[port], kPortReleaseMessage, 0);
  } else if (port >= kFirstTerminalComPort && port <= kLastTerminalComPort &&
             AllocPort(port, kPortUseCom, useName, 0) != 0) {
    allowed = 0;
  }
  OsExitCritical();
  return allowed;
}

int32_t PortTaskId(int32_t port) {
  // Any index outside 0..13 answers 0, which reads as no task running.
  return port >= 0 && port < kComPortCount ? gTaskIds[kTaskIdSlot[port]] : 0;
}

void SetPortTaskId(int32_t port, int32_t id) {
  if (port >= 0 && port < kComPortCount) gTaskIds[kTaskIdSlot[port]] = id;
}

void AllocSerialScratch() {
  // Allocated once; later calls keep the existing buffer.
  if (SerialScratch == 0) SerialScratch = AddrOf(MemAlloc(kSerialScratchBytes));
}

void FreeSerialScratch() {
  MemFree(HostPtr<void>(SerialScratch));
  // Zeroed after freeing, so the next AllocSerialScratch allocates a new buffer.
  SerialScratch = 0;
}

LoggerAddr CheckSerialOpenParameter(int32_t step, int32_t value) {
  // Only the low byte counts, so step 257 acts as step 1.
  auto s = static_cast<uint8_t>(step);
  if (s >= 2 && gCurrentOpen == nullptr) return 0;
  SerialOpenState* state = gCurrentOpen;
  switch (s) {
    case 1: return AddrOf(OpenPortStep(value));
    case 2:
      // The error does not stop the step: the rate is stored anyway.
      if (CheckBaudRate(static_cast<uint8_t>(state->port), value) == 0)
        ReportError("%d is illegal baud rate.", static_cast<int>(value));
      state->baud = value;
      break;
    case 3:
      state->format = static_cast<uint32_t>(value);
      // Bit 0x200 is masked off before the comparison, but the stored format keeps it.
      if (static_cast<int32_t>(static_cast<uint32_t>(value) & ~kFormatClearBit) >= kFormatTerminalOnly &&
          state->port < kFirstTerminalComPort)
        ReportError("Format option only available on COM1..COM4");
      break;
    case 4:
      if (value < 0 || value > kMaxTransmitDelay)
        ReportError("%d usec delay before transmit is illegal, must be 0..14000000", static_cast<int>(value));
      state->transmitDelay = value;
      // Step 4 answers 0 whatever the state; unknown steps answer the state unchanged.
      return 0;
    case 5: BufferStep(state, value); break;
    case 6: CommsModeStep(state, value); break;
    case 255: FinishStep(state); break;
    default: break;
  }
  return AddrOf(gCurrentOpen);
}

// ---- run time ----

uint32_t RunSerialOpen(uint32_t*& stk) {
  // The state's address is popped first, then the rate.
  auto* state = HostPtr<SerialOpenState>(PopWord(stk));
  int32_t baud = PopLong(stk);
  // A call whose port was refused while compiling has no state to open.
  if (state == nullptr || !InRegion(state)) return 0;
  state->baud = baud;
  // At run time an illegal rate is only a warning and the open still goes ahead.
  if (CheckBaudRate(static_cast<uint8_t>(state->port), baud) == 0)
    ReportWarning("%d is illegal baud rate.", static_cast<int>(baud));
  return LongResult(ApplySerialOpen(state));
}

int32_t ApplySerialOpen(SerialOpenState* state) {
  if (gRunState == 0) return 0;
  int32_t port = state->port;
  ComPortRecord* me = GetComPortRecord(kComMEPort);
  // ComME's addressed device is taken from the state. It is cleared when ComME is opened without
  // one, and left alone for other ports.
  if (state->addressedDevice != 0)
    me->addressedDevice = state->addressedDevice;
  else if (port == kComMEPort)
    me->addressedDevice = 0;
  SettingRecord* ppp = FindSetting("pppInterface");
  // The pppInterface setting holds a port value, index + 1, hence the - 1. Opening that port
  // flushes the host and clears the first byte of its link context.
  if (ppp != nullptr && ppp->offset != 0 && port == LoadAt<int32_t>(HostPtr(ppp->offset)) - 1) {
    OsComFlush();
    ComPortRecord* record = GetComPortRecord(port);
    if (record != nullptr && record->linkContext != 0) *HostPtr<uint8_t>(record->linkContext) = 0;
  }
  // The open passes the port's parameters where a write passes its bytes; the result word comes first.
  uint32_t result = 0;
  return OsComWrite(port, reinterpret_cast<const uint8_t*>(&result), state->baud,
                    static_cast<int32_t>(state->format), state->transmitDelay, state->bufferSize,
                    state->commsMode);
}

uint32_t RunComPortIsActive(uint32_t*& stk) {
  int32_t port = PopLong(stk);
  // Constants 1..14 map to indexes 0..13. Constant 3 reads slot 1, shared by indexes 1..7.
  if (port >= 1 && port <= kComPortCount) return LongResult(PortTaskId(port - 1) > 0 ? -1 : 0);
  return LongResult(OsNodixLinkBusy());
}

void DelayMicroseconds(int32_t microseconds) {
  // Whole milliseconds sleep: 5000 sleeps 5 ms, and 1500 busy-waits.
  if (microseconds == 0) return;
  if (microseconds % 1000 == 0)
    OsSleep(OsCurrentTask(), 1, microseconds / 1000);
  else
    HwDelay(microseconds, 1);
}

// While not running, the answer is 1 without walking the list.
int32_t BreakNetworkPorts() {
  if (gRunState == 0) return 1;
  int32_t met = 0;
  for (const auto* node = HostPtr<PortPairNode>(gPortPairs); node != nullptr;
       node = HostPtr<PortPairNode>(node->next)) {
    for (uint32_t entry : node->entries) {
      int32_t port = static_cast<uint8_t>(entry);
      if (!IsNetworkPort(port)) continue;
      met = 1;
      // Each break waits 2 ms first, in the same unit DelayMicroseconds sleeps in.
      OsSleep(OsCurrentTask(), 1, 2);
      // The break passes the port's record address from NetworkPortRecords.
      OsComSetBreak(port, static_cast<int32_t>(NetworkPortRecords[port]));
    }
  }
  return met;
}
