/*
 * Stands in for the logger's operating-system and hardware services on the host. Most services
 * ignore their arguments and give a fixed answer. Some pass their call to a member of gHostHooks,
 * or to the file-ops table a test installs, and fall back to the fixed answer when that member is
 * null. A few keep module state that a matching getter reads back, or that ResetHostState
 * restores, such as the bus port, the DNP session counter and the growable memory-trace text. Path
 * helpers join names to the program's or the compiler's directory and open them, refusing
 * directories.
 */
#include "base/host_platform.h"
#include "base/compile_state.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/logger_file_test_hooks.h"
#include "base/text_util.h"

namespace {
// Written only by HwSetQrbPort and read back unchanged by HwGetQrbPort; ResetHostState puts it
// back to 0.
int32_t gQrbPort = 0;
// Written only by ResetHostState, because HwKxbSetBitRate ignores its arguments, so
// HwKxbGetBitRate answers 0.
uint16_t gKxbBitRate = 0;
// 0xFFFF marks the counter as not stepping: OsNextDnpSessionId advances it only when it differs
// from this value.
uint16_t gDnpSessionCounter = 0xFFFF;
// NUL-terminated text obtained from MemGrow; null until the first append, with its byte size kept
// in gMemTraceCapacity.
char* gMemTrace = nullptr;
int32_t gMemTraceCapacity = 0;

// Range is checked before the cast because converting an out-of-range or NaN float to int is
// undefined behaviour; 2^31 is exactly representable in float and double, so the bounds compare
// exactly. Example: 3e9 gives INT32_MAX, -2.7 gives -2, NaN gives 0.
template <typename F>
int32_t TruncateToInt32(F v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<F>(2147483648.0)) return INT32_MAX;
  if (v <= static_cast<F>(-2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

// Every member starts null, so each service gives its own answer until a host fills members in.
HostHooks gHostHooks;

// As zero-initialised globals both start empty; ResetHostState empties them again.
char gCompilerPath[kPathSize];
char gProgramPath[kPathSize];

// ---- arithmetic shims ----
double IntToDouble(int32_t v) { return v; }
double LongToDouble(int32_t v) { return v; }
float IntToFloat(int32_t v) { return static_cast<float>(v); }
int32_t FloatToInt(float v) { return TruncateToInt32(v); }
int32_t DoubleToInt(double v) { return TruncateToInt32(v); }
double FloatToDouble(float v) { return v; }
float DoubleToFloat(double v) { return static_cast<float>(v); }
// The halves are joined and read as a two's-complement 64-bit value: high 0xFFFFFFFF, low
// 0xFFFFFFFE gives -2.0. Magnitudes above 2^53 lose their low bits in the double.
double Int64ToDouble(uint32_t low, uint32_t high) {
  return static_cast<double>(static_cast<int64_t>((uint64_t{high} << 32) | low));
}
double DoubleAdd(double a, double b) { return a + b; }
double DoubleSub(double a, double b) { return a - b; }
double DoubleMul(double a, double b) { return a * b; }
// No check on b: a zero divisor gives the infinity or NaN of the host's floating-point arithmetic.
double DoubleDiv(double a, double b) { return a / b; }
int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }

// ---- clock and scan timing: every clock reads 1990-01-01 00:00:00 ----
LoggerSeconds OsGetTime() { return gHostHooks.getTime != nullptr ? gHostHooks.getTime() : LoggerSeconds{0, 0}; }
// Falls back to the same zero time as OsGetTime when no record-time hook is set.
LoggerSeconds OsGetRecordTime() {
  return gHostHooks.getRecordTime != nullptr ? gHostHooks.getRecordTime() : LoggerSeconds{0, 0};
}
// The sequence number is ignored; every sequence gets the zero time.
LoggerSeconds OsGetSequenceTime(int32_t) { return {0, 0}; }
// With no hook the set is reported as done (0) and nothing changes.
int32_t OsSetTime(LoggerSeconds time) { return gHostHooks.setTime != nullptr ? gHostHooks.setTime(time) : 0; }
uint32_t OsGetTicks() { return gHostHooks.getTicks != nullptr ? gHostHooks.getTicks() : 0; }
void OsStartTimer(TimerCallback, uint32_t, int32_t, uint32_t) {}
int32_t OsSetTimerPeriod(int32_t, int32_t) { return 0; }
void OsArmScanTimer() {}

// Positions are kept in 100-microsecond units (10000 per second, 36000000 per hour). Example:
// seconds 3605, subSecond 250000 us gives sub 2500 and withinHour 52500; with interval 10000 the
// step is 7500, so withinHour becomes 60000, and sub 10000 carries to seconds 3606, sub 0. With an
// interval of 0 or less, only the units are converted and hours and withinHour recomputed.
void AlignScanClock(int32_t intervalUnits) {
  constexpr int64_t kUnitsPerSecond = 10000;
  constexpr int64_t kUnitsPerHour = 36000000;
  ScanClock& c = gScanClocks[0];
  int64_t seconds = c.second.seconds;
  int64_t sub = c.second.subSecond / 100;
  int64_t withinHour = (seconds % 3600) * kUnitsPerSecond + sub;
  int64_t hours = seconds / 3600;
  if (intervalUnits > 0) {
    // The step is never zero: a clock already on a multiple moves a whole interval forward.
    int64_t step = intervalUnits - withinHour % intervalUnits;
    withinHour += step;
    // Carries whole hours out of withinHour so it stays below one hour.
    hours += withinHour / kUnitsPerHour;
    withinHour %= kUnitsPerHour;
    // The same step is added to the sub-second part, whose overflow carries into whole seconds.
    sub += step;
    seconds += sub / kUnitsPerSecond;
    sub %= kUnitsPerSecond;
  }
  c.second.seconds = static_cast<uint32_t>(seconds);
  c.second.subSecond = static_cast<uint32_t>(sub);
  c.hours = static_cast<int32_t>(hours);
  c.withinHour = static_cast<int32_t>(withinHour);
}

// ---- tasks, events, messages, semaphores: waits never time out, semaphores are always taken ----
void OsCreateTask(int32_t, TaskEntry, int32_t, uint32_t) {}
int32_t OsStartTask(int32_t) { return 0; }
int32_t OsStopTask(int32_t) { return 0; }
void OsStopScheduling() {}
int32_t OsSetTaskPriority(int32_t taskId, int32_t priority) {
  return gHostHooks.setTaskPriority != nullptr ? gHostHooks.setTaskPriority(taskId, priority) : 0;
}
// Only the count reaches the hook, as milliseconds; the task and units arguments are dropped, and
// 0 is returned whether or not a hook is set.
int32_t OsSleep(int32_t, int32_t, int32_t milliseconds) {
  if (gHostHooks.sleep != nullptr) gHostHooks.sleep(milliseconds);
  return 0;
}
void OsYield() {
  if (gHostHooks.yield != nullptr) gHostHooks.yield();
}
// The timeout is ignored and the answer is always 0, never kOsTimedOut; the hook is only told
// which event is waited on.
int32_t OsWaitEvent(int32_t eventId, int32_t) {
  if (gHostHooks.waitEvent != nullptr) gHostHooks.waitEvent(eventId);
  return 0;
}
// The -1 timeout has no effect, since OsWaitEvent ignores its timeout.
int32_t OsWaitEventBlocking(int32_t eventId) { return OsWaitEvent(eventId, -1); }
int32_t OsClearEvent(int32_t) { return 0; }
int32_t OsSignalEvent(int32_t) { return 0; }
int32_t OsConsumeEvent(int32_t) { return 0; }
int32_t OsPendingEvents(int32_t) { return 0; }
// With no hook the message counts as posted (0) and goes nowhere.
int32_t OsPostMessage(int32_t queueId, uint32_t message, int32_t code) {
  return gHostHooks.postMessage != nullptr ? gHostHooks.postMessage(queueId, message, code) : 0;
}
uint32_t OsReceiveMessage(int32_t, int32_t) { return 0; }
int32_t OsMessageDelivered(uint32_t) { return 0; }
int32_t OsTakeSemaphore(int32_t, int32_t) { return 0; }
int32_t OsGiveSemaphore(int32_t) { return 0; }
int32_t OsSemaphoreOwner(int32_t) { return 0; }
void OsEnterCritical() {}
void OsExitCritical() {}
int32_t OsSetStatusBits(int32_t, uint32_t) { return 0; }
int32_t OsClearStatusBits(int32_t, uint32_t) { return 0; }
uint32_t OsGetStatusBits(int32_t) { return 0; }
uint32_t OsWaitStatusBits(int32_t, uint32_t, int32_t) { return 0; }
void OsScanStateChanged(int32_t, int32_t) {}
int32_t OsCurrentTask() { return 0; }

// ---- measurement hardware, ports and pins ----
void HwStartMeasurement() {}
void HwAbortMeasurement() {}
void HwAnalogPower(int32_t, int32_t) {}
int32_t HwAnalogPowerOff(int32_t, int32_t) { return 0; }
// 0.0f without a hook.
float HwReadBatteryVoltage() { return gHostHooks.batteryVoltage != nullptr ? gHostHooks.batteryVoltage() : 0.0f; }
void HwDelay(int32_t, int32_t) {}
void HwSetSwitchOutput(int32_t, int32_t) {}
void HwSetSwitchOutputEx(int32_t, int32_t, int32_t) {}
void HwReadSwitchOutput(int32_t, int32_t) {}
void HwSetControlPort(int32_t, int32_t) {}
uint32_t HwStatusRegister() { return 0; }
void HwClearPortCounter(int32_t, int32_t) {}
void HwArmPortTrigger(int32_t, int32_t, int32_t) {}
void HwDisarmPortTrigger(int32_t) {}
void HwSetPortTriggerMode(int32_t, int32_t) {}
int32_t HwPortTriggerArmed(int32_t) { return 0; }
void HwInitScanTrigger() {}
void HwRearmScanTrigger() {}
namespace {
// The terminals' levels that the host gives; false when it gives none (they all read low).
bool GivenPortLevels(uint32_t* levels) { return gHostHooks.portLevels != nullptr && gHostHooks.portLevels(levels); }
}  // namespace
// The range test comes first, so the hook is not asked for n outside 0..31 and no shift of 32 or
// more occurs. Example: levels 0b1010 and n 3 give 1; n 2 gives 0.
int32_t HwPortIsHigh(int32_t n) {
  uint32_t levels = 0;
  return n >= 0 && n < 32 && GivenPortLevels(&levels) ? static_cast<int32_t>((levels >> n) & 1u) : 0;
}
// Asks the hook for the levels only to learn whether it gives them; the levels themselves are
// discarded.
bool HwPortLevelsGiven() {
  uint32_t levels = 0;
  return GivenPortLevels(&levels);
}
// Only the bits in mask are kept; with no levels given every bit reads 0.
uint32_t HwReadPorts(uint32_t mask) {
  uint32_t levels = 0;
  return GivenPortLevels(&levels) ? levels & mask : 0;
}
// Without a drivePorts hook the write has no effect.
void HwWritePorts(uint32_t mask, uint32_t value) {
  if (gHostHooks.drivePorts != nullptr) gHostHooks.drivePorts(mask, value);
}
void HwConfigurePin(int32_t, int32_t) {}
void HwReleasePin(int32_t) {}
int32_t HwPulsePortChannel() { return -1; }
void HwPortDefaultMask() {}
void HwSetIndicator(int32_t, int32_t) {}
void HwChargerRequest(uint8_t*, int32_t, int32_t) {}

// ---- device buses: read buffers keep their contents (but for the bytes a device answers through the
// hooks) ----
void HwQrbBegin() {}
void HwQrbEnd() {}
void HwQrbPrepare() {}
void HwQrbStartFrame() {}
void HwQrbEndFrame() {}
void HwQrbReleaseLine() {}
void HwQrbEnableReady(int32_t, int32_t) {}
void HwQrbWordDone() {}
void HwQrbLatchOutputs(int32_t) {}
namespace {
// Shared by the byte-channel writers; nothing is recorded without a recordSent hook.
void RecordSent(const char* channel, const uint8_t* bytes, int32_t count) {
  if (gHostHooks.recordSent != nullptr) gHostHooks.recordSent(channel, bytes, count);
}
}  // namespace
// Only the low 8 bits are sent: 0x1A5 goes out as the single byte 0xA5 on "qrb".
void HwQrbWriteByte(int32_t byte) {
  auto b = static_cast<uint8_t>(byte);
  RecordSent("qrb", &b, 1);
}
// Bytes of buffer beyond those HostTakeInput fills keep their old contents; the mode and the byte
// count taken are not used.
void HwQrbReadBytes(uint8_t* buffer, int32_t count, int32_t) { HostTakeInput("qrb", buffer, count); }
void HwQrbSetSpeed(int32_t) {}
// A device answers ready; where the hooks give the device's bytes, a device with nothing (more) to
// answer is silent: the wait times out.
int32_t HwQrbWaitReady(int32_t, int32_t) {
  // With no inputCount hook the device is always ready (0); with one, the wait times out only when
  // no qrb bytes remain.
  return gHostHooks.inputCount != nullptr && gHostHooks.inputCount("qrb") == 0 ? kOsTimedOut : 0;
}
int32_t HwQrbGetSpeed() { return 0; }
void HwSetQrbPort(int32_t port) { gQrbPort = port; }
int32_t HwGetQrbPort() { return gQrbPort; }
void HwKxbStart() {}
void HwKxbStop() {}
namespace {
// A module-bus frame on the channel `xmd`: its letter, then its words most significant byte first.
void RecordKxbFrame(char letter, std::initializer_list<uint32_t> words) {
  // Returns before building the frame when nothing would record it.
  if (gHostHooks.recordSent == nullptr) return;
  // The vector starts with the letter, and each word adds four bytes high byte first: 'R' with
  // 0x01020304 gives 'R',01,02,03,04.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(letter)};
  for (uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  RecordSent("xmd", bytes.data(), static_cast<int32_t>(bytes.size()));
}
}  // namespace
// A 9-byte 'S' frame: the index word, then the result byte count; the receive record is not used.
void HwKxbStartScan(LoggerAddr, uint32_t indexWord, int32_t resultBytes) {
  RecordKxbFrame('S', {indexWord, static_cast<uint32_t>(resultBytes)});
}
// A 13-byte 'C' frame; negative values go out in two's complement, so -1 becomes FF FF FF FF.
void HwKxbSendCommand(int32_t a, int32_t b, int32_t value) {
  RecordKxbFrame('C', {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(value)});
}
void HwKxbSendRequest(LoggerAddr, uint32_t indexWord) { RecordKxbFrame('R', {indexWord}); }
int32_t HwKxbTransfer(uint32_t, int32_t, const uint8_t*, int32_t) { return 0; }
void HwKxbReadBlock(LoggerAddr, int32_t, int32_t, int32_t) {}
void HwKxbFlushRx(int32_t) {}
void HwKxbTimeout(LoggerAddr) {}
void HwKxbSetBitRate(int32_t, int32_t) {}
void HwKxbSetValue(int32_t) {}
int32_t HwKxbReadValue(int32_t, int32_t, int32_t, int32_t) { return 0; }
// Always 0 here, since only the reset writes gKxbBitRate.
int32_t HwKxbGetBitRate(int32_t) { return gKxbBitRate; }
int32_t HwKxbSendFile(int32_t, int32_t, int32_t, LoggerAddr) { return 0; }
int32_t HwKxbMinScanBuffers(int32_t, int32_t) { return 1; }

// ---- serial ports, card, files and table storage ----
int32_t OsComWrite(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t OsComFlush() { return 0; }
void OsComSetBreak(int32_t, int32_t) {}
namespace {
// Stand-ins that a test puts in; none in a compile or a run of the compiler.
const LoggerFileOps* gFileOps = nullptr;
}  // namespace
// Stores the pointer itself, so the table must stay valid while installed; null brings back the
// fixed answers, and ResetHostState does not clear it.
void SetLoggerFileOpsForTests(const LoggerFileOps* ops) { gFileOps = ops; }
// Without test ops the open answers the handle 1 for any name and mode.
int32_t OsFileOpen(const char* name, const char* mode) {
  return gFileOps != nullptr ? gFileOps->open(name, mode) : 1;
}
int32_t OsFileRead(int32_t handle, void* buffer, int32_t size) {
  return gFileOps != nullptr ? gFileOps->read(handle, buffer, size) : 0;
}
int32_t OsFileWrite(int32_t handle, const void* data, int32_t size) {
  return gFileOps != nullptr ? gFileOps->write(handle, data, size) : 0;
}
int32_t OsFileSeek(int32_t handle, int32_t offset) {
  return gFileOps != nullptr ? gFileOps->seek(handle, offset) : 0;
}
int32_t OsFileClose(int32_t handle) { return gFileOps != nullptr ? gFileOps->close(handle) : 0; }
// Rename and copy fail with -1 whether or not test ops are installed.
int32_t OsFileRename(const char*, const char*) { return -1; }
int32_t OsFileCopy(const char*, const char*) { return -1; }
std::FILE* OsOpenStream(const char*, const char*) { return nullptr; }

// ---- the program file on the host ----
size_t DirectoryLength(const char* path) {
  // Separators are tried in this order over the whole path, so a later '/' is ignored once any
  // '\\' exists: "C:\\d\\p.cr" gives 5, "dir/p" gives 4, "a\\b/c" gives 2, "prog" gives 0.
  for (char sep : {'\\', '/', ':'}) {
    if (const char* s = std::strrchr(path, sep)) return static_cast<size_t>(s - path) + 1;
  }
  return 0;
}

// Example: program "C:\\x\\p.cr" and name "inc.cr" give "C:\\x\\inc.cr"; "D:\\a.cr" is used
// unchanged, and so is a name beginning with "/" only when its base is outside 0 and 1. joined
// holds the full text even when false is returned.
bool JoinBesideProgram(const char* name, int base, std::string& joined) {
  joined.clear();
  if (std::strchr(name, ':') == nullptr && (base == 0 || base == 1)) {
    const char* basePath = base == 0 ? gProgramPath : gCompilerPath;
    joined.assign(basePath, DirectoryLength(basePath));
  }
  joined += name;
  return joined.size() < static_cast<size_t>(kPathSize);
}

// A stat failure, such as a missing file, does not stop the open, so a writing mode can still
// create the file.
std::FILE* OpenFile(const char* path, const char* mode) {
  struct stat info {};
  if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return std::fopen(path, mode);
}

// path is built with the same rules as JoinBesideProgram and goes away once the file is opened.
std::FILE* OpenBesideProgram(const char* name, const char* mode, int base) {
  std::string path;
  if (!JoinBesideProgram(name, base, path)) return nullptr;
  return OpenFile(path.c_str(), mode);
}

// Example: "prog.DLD.gz" matches ".GZ"; p walks back to just after the previous '.', dot moves to
// ".DLD.gz", and the ".DLD" test answers 0. "a.gz" has no earlier '.', so p reaches name and the
// answer is 1; a ".GZ" name containing "WEB.OBJ" anywhere answers 0.
int CheckProgramFileExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return 1;
  if (StrNCmpNoCase(dot, ".GZ", 4) == 0) {
    if (StrFindNoCase(name, "WEB.OBJ") != nullptr) return 0;
    const char* p = dot;
    while (p > name && p[-1] != '.') --p;
    if (p == name) return 1;
    dot = p - 1;
  }
  if (StrNCmpNoCase(dot, ".DLD", 4) == 0 || StrNCmpNoCase(dot, ".ORL", 4) == 0 ||
      StrNCmpNoCase(dot, ".QL24", 5) == 0)
    return 0;
  return 1;
}

// Base 0 resolves relative names against the program file's directory.
std::FILE* OsOpenBesideProgram(const char* name, const char* mode) { return OpenBesideProgram(name, mode, 0); }
int32_t OsFileRelease(const char*) { return 0; }
double OsDeviceFreeSpace(int32_t) { return 0.0; }
int32_t OsCardBusy() { return 0; }
// Reports a card as present, so card checks pass.
int32_t HwCardPresent() { return 1; }
void OsFlushFiles() {}
void OsFileSystemSync() {}
void OsFileWriteRetry() {}
void OsFileWriteFailed() {}
int32_t OsFileError(int32_t) { return 0; }
int32_t OsCloseTableFile(int32_t) { return 0; }
void OsTableStorageBegin() {}
void OsTableStorageEnd() {}
void OsTablesRegistered() {}
int32_t OsTableMemoryReset() { return 0; }
int32_t OsRecordOutputEnabled() { return 1; }
int32_t OsHasExtendedMemory() { return 1; }
// The region is ignored: an address maps to its own offset.
uint32_t OsMapAddress(int32_t, uint32_t offset) { return offset; }
LoggerSeconds OsGetFieldCalTime() { return {0, 0}; }
int32_t OsAppendRecordText(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t OsBufferSpace(LoggerAddr, int32_t) { return 0; }

// ---- packet network and IP network ----
void OsNodixSetRoute() {}
void OsNodixSendMessage() {}
void OsNodixFinishMessage() {}
void OsNodixFreeMessage() {}
void OsNodixMessageBuffer() {}
void OsNodixMessageFlags() {}
void OsNodixCloseLink() {
  if (gHostHooks.closeLink != nullptr) gHostHooks.closeLink();
}
void OsNodixSendControl(int32_t byte) {
  if (gHostHooks.sendControl != nullptr) gHostHooks.sendControl(byte);
}
void OsNodixSetBaudRate(int32_t, int32_t) {}
void OsNodixSetClockOffset() {}
void OsNodixBeacon() {
  if (gHostHooks.beacon != nullptr) gHostHooks.beacon();
}
int32_t OsNodixClockSetPermission(int32_t code) {
  return gHostHooks.clockSetPermission != nullptr ? gHostHooks.clockSetPermission(code) : 0;
}
void OsMsgAppendByte(int32_t) {}
void OsMsgAppendBytes(const uint8_t*, int32_t) {}
int32_t OsNodixPortReady(int32_t, int32_t) { return 0; }
int32_t OsNodixLinkBusy() { return 0; }
LoggerAddr OsNodixFindNeighbour(int32_t) { return 0; }
void OsAddIpRoute(uint32_t, int32_t, int32_t) {}
void OsIpRouteCompiled() {}
int32_t OsOpenConnection(int32_t, int32_t) { return 0; }
// Returns 1 even when handlePlace is null; then nothing is allocated.
int32_t OsCreateClient(int32_t, LoggerAddr* handlePlace) {
  if (handlePlace != nullptr) *handlePlace = AddrOf(MemAlloc(4));
  return 1;
}
int32_t OsHttpOutSend(LoggerAddr) { return 0; }
int32_t OsSettingIsIpAddress(int32_t, int32_t) { return 0; }
int32_t OsMqttTopicSize(LoggerAddr) { return 0; }
int32_t OsMqttRecordSize(LoggerAddr, int32_t) { return 0; }
// The counter is read as signed 16 bits before any step, so values from 0x8000 up answer negative;
// skipping the step at 0xFFFF keeps it from wrapping to 0.
int32_t OsNextDnpSessionId() {
  int32_t before = static_cast<int16_t>(gDnpSessionCounter);
  if (gDnpSessionCounter != 0xFFFF) ++gDnpSessionCounter;
  return before;
}

// ---- compile-time hooks ----
void OsNoteFunctionUse(const char*) {}
void OsIpTraceSetup() {}
void OsEncryptionSetup() {}
void OsJsonParseSetup(int32_t, int32_t, int32_t) {}
int32_t OsStringFunction3(int32_t, int32_t, int32_t) { return 0; }
// Writes only the terminator; a null destination is left alone.
void OsCopyHostText(char* destination) {
  if (destination != nullptr) destination[0] = 0;
}
// The GPS receiver is served by the logger's own GPS task, which the host does not have: the statement
// passes control on to the record that follows it (word 1 of every record), as the logger's program goes
// on past it.
LoggerAddr RunGPS(LoggerAddr record) { return record != 0 ? HostPtr<const uint32_t>(record)[1] : 0; }

// ---- what the hooks give the logger's loop and the executors ----
void HostRunStarts() {
  if (gHostHooks.runStarts != nullptr) gHostHooks.runStarts();
}
void HostRecordRuns(LoggerAddr record) {
  if (gHostHooks.recordRuns != nullptr) gHostHooks.recordRuns(record);
}
// False both when no hook is set and when the hook does not start the task.
bool HostStartTask(int32_t sequence, HostTaskBody body, int32_t argument) {
  return gHostHooks.startTask != nullptr && gHostHooks.startTask(sequence, body, argument);
}
bool HostRunTasksToEnd() { return gHostHooks.runTasksToEnd != nullptr && gHostHooks.runTasksToEnd(); }
const uint32_t* HostRawResults(uint32_t line, const int32_t* integrations, size_t count) {
  return gHostHooks.rawResults != nullptr ? gHostHooks.rawResults(line, integrations, count) : nullptr;
}
bool HostHasPulseCounts() { return gHostHooks.hasPulseCounts != nullptr && gHostHooks.hasPulseCounts(); }
bool HostPulseCount(const char* channel, uint32_t* count) {
  return gHostHooks.pulseCount != nullptr && gHostHooks.pulseCount(channel, count);
}
int32_t HostInputCount(const char* channel) {
  return gHostHooks.inputCount != nullptr ? gHostHooks.inputCount(channel) : 0;
}
// The count the hook reports as taken; with no hook 0, and buffer is not touched.
int32_t HostTakeInput(const char* channel, uint8_t* buffer, int32_t count) {
  return gHostHooks.takeInput != nullptr ? gHostHooks.takeInput(channel, buffer, count) : 0;
}

// ---- the memory trace of -m ----
void AppendMemTrace(const char* text) {
  // used is recounted with strlen on every call, which relies on the buffer always ending in a
  // terminator.
  int32_t n = static_cast<int32_t>(std::strlen(text));
  int32_t used = gMemTrace != nullptr ? static_cast<int32_t>(std::strlen(gMemTrace)) : 0;
  // A text longer than one step still fits: grow until it does. A failed growth ends the run.
  while (used + n + 1 > gMemTraceCapacity) {
    // Capacity grows by 1024 bytes per pass: used 1000 and a 100-character text need 1101 bytes,
    // so a 1024-byte buffer grows once to 2048.
    gMemTrace = static_cast<char*>(MemGrow(gMemTrace, gMemTraceCapacity + 1024));
    gMemTraceCapacity += 1024;
  }
  // Copies the terminator too, so the next call's strlen finds the end.
  std::memcpy(gMemTrace + used, text, static_cast<size_t>(n) + 1);
}
// Never null, so callers can print the result before any append.
const char* MemTraceText() { return gMemTrace != nullptr ? gMemTrace : ""; }

namespace {
// Restores every piece of module state this file owns; gHostHooks and the test file-ops table are
// left as they are.
void ResetHostState() {
  gQrbPort = 0;
  gKxbBitRate = 0;
  gDnpSessionCounter = 0xFFFF;
  gMemTrace = nullptr;  // its block goes with the heap
  gMemTraceCapacity = 0;
  // Both path buffers become empty strings.
  gCompilerPath[0] = gProgramPath[0] = 0;
}
// Hands ResetHostState to a CompileStateReset object during static initialisation.
CompileStateReset gHostReset(&ResetHostState);
}  // namespace
