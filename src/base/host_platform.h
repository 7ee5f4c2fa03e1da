// The host-platform layer: the logger's operating-system and hardware services, replaced by operations
// that take the firmware's arguments and do nothing, answer a fixed value, or keep one value for a
// matching getter. Compile checks depend on some of the answers (a card is present, the module bus
// needs one scan buffer, the MQTT size queries give 0, every clock reads 1990-01-01 00:00:00, a file
// open never fails). The instructions that the host accepts without compiling anything are in
// accepted_instructions.cpp. Nothing here touches a host file, the network or the real clock: the compiler's
// only files are its program, include, side and word-list files.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "base/memory.h"

// ---- arithmetic shims ----
double IntToDouble(int32_t v);
double LongToDouble(int32_t v);
float IntToFloat(int32_t v);
// Truncation toward zero; values beyond the 32-bit range saturate and NaN gives 0.
int32_t FloatToInt(float v);
int32_t DoubleToInt(double v);
double FloatToDouble(float v);
float DoubleToFloat(double v);
double Int64ToDouble(uint32_t low, uint32_t high);
double DoubleAdd(double a, double b);
double DoubleSub(double a, double b);
double DoubleMul(double a, double b);
double DoubleDiv(double a, double b);
int32_t MaxInt(int32_t a, int32_t b);
int32_t MinInt(int32_t a, int32_t b);

// ---- clock and scan timing ----
LoggerSeconds OsGetTime();
LoggerSeconds OsGetRecordTime();
LoggerSeconds OsGetSequenceTime(int32_t sequence);
int32_t OsSetTime(LoggerSeconds time);
uint32_t OsGetTicks();
using TimerCallback = void (*)(uint32_t argument);
void OsStartTimer(TimerCallback callback, uint32_t argument, int32_t delayMs, uint32_t flags);
int32_t OsSetTimerPeriod(int32_t timerId, int32_t period);
void OsArmScanTimer();
// Moves the main scan clock (gScanClocks[0]) to the next multiple of the main scan's interval, given in
// 100-microsecond units; its sub-second part arrives in microseconds and leaves in 100-microsecond units.
void AlignScanClock(int32_t intervalUnits);

// ---- tasks, events, messages, semaphores, kernel status words ----
// The event the main scan waits on between its passes (the scan tasks' events are this plus the
// sequence).
constexpr int32_t kMainScanEvent = 40;
// The event a scan with measurements waits on for them (plus the sequence): a slow scan with
// measurements waits on it for its next pass.
constexpr int32_t kScanMeasurementEvent = 50;
using TaskEntry = void (*)(uint32_t argument);
void OsCreateTask(int32_t priority, TaskEntry entry, int32_t stackSize, uint32_t argument);
int32_t OsStartTask(int32_t taskNumber);
int32_t OsStopTask(int32_t taskId);
void OsStopScheduling();
int32_t OsSetTaskPriority(int32_t taskId, int32_t priority);
int32_t OsSleep(int32_t taskId, int32_t units, int32_t count);
void OsYield();
inline constexpr int32_t kOsTimedOut = -20;
int32_t OsWaitEvent(int32_t eventId, int32_t timeout);
int32_t OsWaitEventBlocking(int32_t eventId);
int32_t OsClearEvent(int32_t eventId);
int32_t OsSignalEvent(int32_t eventId);
int32_t OsConsumeEvent(int32_t eventId);
int32_t OsPendingEvents(int32_t sequence);
int32_t OsPostMessage(int32_t queueId, uint32_t message, int32_t code);
uint32_t OsReceiveMessage(int32_t mailboxId, int32_t timeout);
int32_t OsMessageDelivered(uint32_t message);
int32_t OsTakeSemaphore(int32_t semaphoreId, int32_t timeout);
int32_t OsGiveSemaphore(int32_t semaphoreId);
int32_t OsSemaphoreOwner(int32_t semaphoreId);
void OsEnterCritical();
void OsExitCritical();
int32_t OsSetStatusBits(int32_t word, uint32_t mask);
int32_t OsClearStatusBits(int32_t word, uint32_t mask);
uint32_t OsGetStatusBits(int32_t word);
uint32_t OsWaitStatusBits(int32_t word, uint32_t mask, int32_t timeout);
void OsScanStateChanged(int32_t flag, int32_t code);
int32_t OsCurrentTask();

// ---- measurement hardware, ports and pins ----
void HwStartMeasurement();
void HwAbortMeasurement();
void HwAnalogPower(int32_t on, int32_t sequence);
int32_t HwAnalogPowerOff(int32_t zero, int32_t sequence);
float HwReadBatteryVoltage();
void HwDelay(int32_t count, int32_t units);
void HwSetSwitchOutput(int32_t terminal, int32_t state);
void HwSetSwitchOutputEx(int32_t terminal, int32_t state, int32_t option);
void HwReadSwitchOutput(int32_t terminal, int32_t state);
void HwSetControlPort(int32_t code, int32_t state);
uint32_t HwStatusRegister();
void HwClearPortCounter(int32_t channel, int32_t option);
void HwArmPortTrigger(int32_t port, int32_t event, int32_t option);
void HwDisarmPortTrigger(int32_t port);
void HwSetPortTriggerMode(int32_t port, int32_t mode);
int32_t HwPortTriggerArmed(int32_t port);
void HwInitScanTrigger();
void HwRearmScanTrigger();
int32_t HwPortIsHigh(int32_t port);
// Whether the host gives the terminals' levels itself (a test bench's ports): a port read that the
// measurement hardware makes into a result word then takes them from HwPortIsHigh.
bool HwPortLevelsGiven();
uint32_t HwReadPorts(uint32_t mask);
void HwWritePorts(uint32_t mask, uint32_t value);
void HwConfigurePin(int32_t pin, int32_t mode);
void HwReleasePin(int32_t pin);
// -1: no pulse port in use (callers compare the low byte with 255).
int32_t HwPulsePortChannel();
void HwPortDefaultMask();
void HwSetIndicator(int32_t indicator, int32_t state);
void HwChargerRequest(uint8_t* buffer, int32_t length, int32_t zero);

// ---- device buses ----
void HwQrbBegin();
void HwQrbEnd();
void HwQrbPrepare();
void HwQrbStartFrame();
void HwQrbEndFrame();
void HwQrbReleaseLine();
void HwQrbEnableReady(int32_t a, int32_t b);
void HwQrbWordDone();
void HwQrbLatchOutputs(int32_t atEnd);
void HwQrbWriteByte(int32_t byte);
void HwQrbReadBytes(uint8_t* buffer, int32_t count, int32_t mode);
void HwQrbSetSpeed(int32_t bitPeriod);
int32_t HwQrbWaitReady(int32_t timeout, int32_t units);
int32_t HwQrbGetSpeed();
void HwSetQrbPort(int32_t port);
int32_t HwGetQrbPort();
void HwKxbStart();
void HwKxbStop();
// The frames to the modules; on a test bench they show on its channel `xmd` (HostHooks::recordSent).
void HwKxbStartScan(LoggerAddr receiveRecord, uint32_t indexWord, int32_t resultBytes);
void HwKxbSendCommand(int32_t a, int32_t b, int32_t value);
void HwKxbSendRequest(LoggerAddr receiveRecord, uint32_t indexWord);
int32_t HwKxbTransfer(uint32_t moduleWord, int32_t selector, const uint8_t* frame, int32_t length);
void HwKxbReadBlock(LoggerAddr receiveRecord, int32_t one, int32_t option, int32_t bytes);
void HwKxbFlushRx(int32_t receiveId);
void HwKxbTimeout(LoggerAddr receiveRecord);
void HwKxbSetBitRate(int32_t port, int32_t code);
void HwKxbSetValue(int32_t value);
int32_t HwKxbReadValue(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t HwKxbGetBitRate(int32_t port);
// Sends an open file to the module at the bus address; the module bus driver's result code (0 here).
int32_t HwKxbSendFile(int32_t address, int32_t option, int32_t file, LoggerAddr variable);
// 1: any scan with at least one buffer can read the module bus.
int32_t HwKxbMinScanBuffers(int32_t intervalUnits, int32_t buffers);

// ---- the program file on the host ----
// Program, compiler and joined paths hold at most this many characters (the buffers' size less one).
constexpr int kPathSize = 512;
// The compiler's own path (argument 0) and the program file as given (empty when none); the entry
// function sets them.
extern char gCompilerPath[kPathSize];
extern char gProgramPath[kPathSize];
// Length of the directory part of `path`, its last separator included: everything up to the last "\\",
// else the last "/", else the last ":".
size_t DirectoryLength(const char* path);
// Joins `name` to the directory of the program file (base 0) or of the compiler (base 1); a name holding
// ":" and any other base use the name as given. False when the joined name would not fit in
// kPathSize - 1 characters.
bool JoinBesideProgram(const char* name, int base, std::string& joined);
// Opens a file by its name with `mode`; null when it cannot be opened or names a directory (the logger's
// library never opens a directory as a file, where the host's would read it as an empty file).
std::FILE* OpenFile(const char* path, const char* mode);
// Opens the joined name with `mode` (OpenFile); null when it cannot be joined or opened.
std::FILE* OpenBesideProgram(const char* name, const char* mode, int base);
// 0 when `name` has an allowed program-file extension, 1 otherwise.
int CheckProgramFileExtension(const char* name);

// ---- serial ports, card, files and table storage ----
int32_t OsComWrite(int32_t port, const uint8_t* buffer, int32_t length, int32_t a, int32_t b, int32_t c,
                   int32_t d);
int32_t OsComFlush();
void OsComSetBreak(int32_t port, int32_t value);
// A logger file open: answers the valid handle 1 and opens nothing on the host.
int32_t OsFileOpen(const char* name, const char* mode);
// The operations on an opened logger file. Nothing is read or written on the host: a read gives no bytes
// (the end of the file), a write stores nothing, a seek and a close succeed, a rename or copy fails (-1).
int32_t OsFileRead(int32_t handle, void* buffer, int32_t size);
int32_t OsFileWrite(int32_t handle, const void* data, int32_t size);
int32_t OsFileSeek(int32_t handle, int32_t offset);
int32_t OsFileClose(int32_t handle);
int32_t OsFileRename(const char* from, const char* to);
int32_t OsFileCopy(const char* from, const char* to);
// A logger data-file stream (the card files): the host opens none and answers null.
std::FILE* OsOpenStream(const char* name, const char* mode);
// A host file that the program names and that is read while compiling (an XML document read by a
// constant): found beside the program as include files are (OpenBesideProgram with base 0); null when
// it cannot be opened.
std::FILE* OsOpenBesideProgram(const char* name, const char* mode);
// Lets go of a logger file by its name: a numbered table file is deleted, a closed card file released.
int32_t OsFileRelease(const char* name);
double OsDeviceFreeSpace(int32_t handle);
int32_t OsCardBusy();
int32_t HwCardPresent();
void OsFlushFiles();
void OsFileSystemSync();
void OsFileWriteRetry();
void OsFileWriteFailed();
int32_t OsFileError(int32_t handle);
int32_t OsCloseTableFile(int32_t table);
void OsTableStorageBegin();
void OsTableStorageEnd();
void OsTablesRegistered();
int32_t OsTableMemoryReset();
int32_t OsRecordOutputEnabled();
int32_t OsHasExtendedMemory();
uint32_t OsMapAddress(int32_t region, uint32_t offset);
LoggerSeconds OsGetFieldCalTime();
int32_t OsAppendRecordText(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
int32_t OsBufferSpace(LoggerAddr buffer, int32_t bytesNeeded);

// ---- packet network and IP network ----
void OsNodixSetRoute();
void OsNodixSendMessage();
void OsNodixFinishMessage();
void OsNodixFreeMessage();
void OsNodixMessageBuffer();
void OsNodixMessageFlags();
void OsNodixCloseLink();
// Sends one control byte on the link.
void OsNodixSendControl(int32_t byte);
void OsNodixSetBaudRate(int32_t port, int32_t baud);
void OsNodixSetClockOffset();
void OsNodixBeacon();
// Whether the host lets a peer's clock-set request with security code `code` set the clock: 0 yes (the
// host answers yes), anything else no.
int32_t OsNodixClockSetPermission(int32_t code);
void OsMsgAppendByte(int32_t byte);
void OsMsgAppendBytes(const uint8_t* bytes, int32_t count);
int32_t OsNodixPortReady(int32_t port, int32_t one);
int32_t OsNodixLinkBusy();
LoggerAddr OsNodixFindNeighbour(int32_t port);
void OsAddIpRoute(uint32_t address, int32_t network, int32_t option);
void OsIpRouteCompiled();
int32_t OsOpenConnection(int32_t handle, int32_t port);
// 1; a 4-byte handle block is allocated and stored when a place is given.
int32_t OsCreateClient(int32_t pool, LoggerAddr* handlePlace);
int32_t OsHttpOutSend(LoggerAddr page);
int32_t OsSettingIsIpAddress(int32_t value, int32_t zero);
int32_t OsMqttTopicSize(LoggerAddr constTable);
int32_t OsMqttRecordSize(LoggerAddr constTable, int32_t limit);
// The DNP3 session counter before its step; it starts and stays at 0xFFFF, so every call answers -1.
int32_t OsNextDnpSessionId();

// ---- compile-time hooks ----
void OsNoteFunctionUse(const char* functionName);
void OsIpTraceSetup();
void OsEncryptionSetup();
void OsJsonParseSetup(int32_t a, int32_t b, int32_t c);
int32_t OsStringFunction3(int32_t a, int32_t b, int32_t c);
// Copies the host text (always empty) into `destination`.
void OsCopyHostText(char* destination);
// Executor of the GPS record: stores no fix and passes on to the next record.
LoggerAddr RunGPS(LoggerAddr record);

// ---- a host that stands in for the hardware, the devices and the tasks ----
// The services above answer by themselves. A host that stands in for the logger's hardware, devices and
// tasks (the test bench of the tests, which the compiler never starts) puts its functions in this table
// for as long as it runs; a null member keeps the host's own answer, and the table starts empty.
using HostTaskBody = void (*)(int32_t argument);
struct HostHooks {
  // Time: OsGetTime, OsGetRecordTime, OsSetTime, OsNodixClockSetPermission, OsGetTicks.
  LoggerSeconds (*getTime)() = nullptr;
  LoggerSeconds (*getRecordTime)() = nullptr;
  int32_t (*setTime)(LoggerSeconds time) = nullptr;
  int32_t (*clockSetPermission)(int32_t code) = nullptr;
  uint32_t (*getTicks)() = nullptr;
  // Tasks: OsYield, OsSleep, OsWaitEvent and OsWaitEventBlocking, OsSetTaskPriority, OsPostMessage.
  void (*yield)() = nullptr;
  void (*sleep)(int32_t milliseconds) = nullptr;
  void (*waitEvent)(int32_t eventId) = nullptr;
  int32_t (*setTaskPriority)(int32_t taskId, int32_t priority) = nullptr;
  int32_t (*postMessage)(int32_t queueId, uint32_t message, int32_t code) = nullptr;
  // The logger's loop: its start, each record it runs, the slow sequences as tasks of their own (started
  // with the run; at the main sequence's end, run until each has ended: false when none was started).
  void (*runStarts)() = nullptr;
  void (*recordRuns)(LoggerAddr record) = nullptr;
  bool (*startTask)(int32_t sequence, HostTaskBody body, int32_t argument) = nullptr;
  bool (*runTasksToEnd)() = nullptr;
  // Measurements: the raw result words of the measurement on a source line, reading k integrated over
  // integrations[k] ticks (the last given stands for the rest), null when none are given; pulse counts
  // by channel (P1, C3); the battery reading; the terminals' levels and their writes.
  const uint32_t* (*rawResults)(uint32_t line, const int32_t* integrations, size_t count) = nullptr;
  bool (*hasPulseCounts)() = nullptr;
  bool (*pulseCount)(const char* channel, uint32_t* count) = nullptr;
  float (*batteryVoltage)() = nullptr;
  bool (*portLevels)(uint32_t* levels) = nullptr;
  void (*drivePorts)(uint32_t mask, uint32_t levels) = nullptr;
  // Byte channels (qrb, xmd, com<N>): bytes a device answers, and bytes the logger sends.
  int32_t (*inputCount)(const char* channel) = nullptr;
  int32_t (*takeInput)(const char* channel, uint8_t* buffer, int32_t count) = nullptr;
  void (*recordSent)(const char* channel, const uint8_t* bytes, int32_t count) = nullptr;
  // The packet network: OsNodixBeacon, OsNodixCloseLink, OsNodixSendControl.
  void (*beacon)() = nullptr;
  void (*closeLink)() = nullptr;
  void (*sendControl)(int32_t byte) = nullptr;
};
extern HostHooks gHostHooks;
// The answers of the hooks to the logger's loop and the measurement and device executors; with no hook
// put in: nothing happens, no task starts (false), no results (null), no count (false), no byte (0).
void HostRunStarts();
void HostRecordRuns(LoggerAddr record);
bool HostStartTask(int32_t sequence, HostTaskBody body, int32_t argument);
bool HostRunTasksToEnd();
const uint32_t* HostRawResults(uint32_t line, const int32_t* integrations, size_t count);
bool HostHasPulseCounts();
bool HostPulseCount(const char* channel, uint32_t* count);
int32_t HostInputCount(const char* channel);
int32_t HostTakeInput(const char* channel, uint8_t* buffer, int32_t count);

// ---- the memory trace of -m ----
// Appends `text` to the trace, growing the buffer by 1024 bytes until it fits.
void AppendMemTrace(const char* text);
const char* MemTraceText();
