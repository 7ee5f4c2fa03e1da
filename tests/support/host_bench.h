// The test bench: it stands in for the logger's hardware, devices and tasks behind the host-platform
// layer's hooks (HostHooks, base/host_platform.h), which BenchBegin fills with its own functions and
// BenchEnd empties again, so that a test feeds the stand-ins and looks at what the logger did, as the run
// form of program tests does (tests/run/). It lives in the test-support library, which only the tests and
// orlc_run_case link: the compiler carries none of it. Before BenchBegin (and after BenchEnd) every host
// service answers as it does without a bench.
//
// What a begun bench gives:
// - the clock: the main scan clock starts at the bench's time and the time services follow it;
// - raw measurement results by the source line of the measuring statement, taken one list per run;
// - byte channels: what a device answers (`qrb`, `com<N>`), and what the logger sent on the channels of
//   kBenchSentChannels (below, with the form of their bytes);
// - the module bus (channel `xmd`): the modules' results, taken by the readers of a module's receive ring
//   one value (4 or 8 bytes, as they lie in the ring) at a time in the order the program reads them, and
//   the frames the logger sends. A module whose results wait on the channel when the logger first waits
//   for its synchronisation counts as synchronised; without them it stays unsynchronised as with no
//   driver;
// - pulse counts by channel, one count per run of the counting statement;
// - the battery voltage of the hardware reading;
// - the levels of the terminals C1..C8 as digital ports, and the writes to them (channel `ports`);
// - hooks called when the run starts and each time the main scan waits for its next pass, so a test can
//   feed and look at the state before the first record and between passes, or stop the run (by throwing);
// - the slow sequences as tasks beside the main sequence, one running at a time (below);
// - stand-ins for the host services that answer fixed values (the clock set, the permission of a
//   clock-set request, ticks, yields, the beacon, the link close and control, task priorities).
// The drive kept in memory (support/memory_drive.h) holds the files a test puts on a drive; BenchEnd
// empties it and takes it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/host_platform.h"
#include "base/memory.h"

// Starts the bench (empty) and puts everything back at the end of a test.
void BenchBegin();
void BenchEnd();
// Whether the bench was begun.
bool BenchActive();

// ---- the clock ----
// Sets the main scan clock to `start` (seconds since 1990, sub-second in microseconds); from now on the
// time services read the main scan clock (OsGetTime in microseconds, OsGetRecordTime in 100-us units).
void BenchStartClock(LoggerSeconds start);

// ---- raw measurement results ----
// One token of a raw-result list: a raw word as it is, or a reading (an average in counts on a range
// index) that is encoded for the statement's integration.
struct BenchRawToken {
  bool reading = false;
  uint32_t word = 0;
  double average = 0;
  uint32_t range = 0;
};
// Adds the list that the measurement on source line `line` finds at its next run not yet given a list;
// the last list repeats.
void BenchAddRawResults(uint32_t line, const std::vector<BenchRawToken>& tokens);
// The raw result words for a run of the measurement on `line`, or null when the bench holds none for the
// line. Reading k (from 0) is integrated over integrations[k] ticks (the last of the `count` given
// stands for the rest) and encoded as the converter leaves it: the sum of its ticks in bits 0-29 (and,
// past 65 ticks, the sum's upper part in a second word), the range code (index XOR 3) in bits 30-31.
// Past the given words the results read zero (no reading).
const uint32_t* BenchRawResults(uint32_t line, const int32_t* integrations, size_t count);

// ---- byte channels ----
// Appends bytes that the device on `channel` answers.
void BenchQueueInput(const std::string& channel, const std::vector<uint8_t>& bytes);
// Moves up to `count` answered bytes of the channel to `buffer`; returns how many (0 when none wait).
int32_t BenchTakeInput(const std::string& channel, uint8_t* buffer, int32_t count);
// Whether the channel has answered bytes waiting.
bool BenchInputWaiting(const std::string& channel);
// How many answered bytes of the channel wait.
int32_t BenchInputCount(const std::string& channel);
// The channels whose sent bytes the bench records, the one list of them: a run script's `expect sent`
// takes these and no other (its message for another lists them), and recording a channel not listed
// throws, so a stand-in for a new output cannot record bytes that no script can read. The form of each:
inline constexpr std::string_view kBenchSentChannels[] = {
    "qrb",    // the bytes written to the serial-device bus
    "xmd",    // the module bus's frames: "S" index word, result bytes (a module's scan started in
              // sequential mode); "C" index word, state index, value (an output with a variable value);
              // "R" index word (a request); each word most significant byte first
    "ports",  // each write of the terminals as digital ports (WriteIO): {mask, levels AND mask}
};
// Whether the bench records the bytes sent on `channel`; the names of kBenchSentChannels, ", " between.
bool BenchRecordsSent(std::string_view channel);
std::string BenchSentChannelNames();
// Records bytes that the logger sent on the channel (only on a begun bench); throws std::logic_error for
// a channel that kBenchSentChannels does not list.
void BenchRecordSent(const std::string& channel, const uint8_t* bytes, int32_t count);
// The bytes sent on the channel since the last call for it.
std::vector<uint8_t> BenchTakeSent(const std::string& channel);

// ---- pulse counts ----
// Adds counts that the counter of `channel` (P1, C3, ...) shows at successive runs; the last repeats.
void BenchAddPulseCounts(const std::string& channel, const std::vector<uint32_t>& counts);
// The count the channel's counter shows at this run; false when the bench holds none for it.
bool BenchPulseCount(const std::string& channel, uint32_t* count);
// Whether the bench holds pulse counts for any channel.
bool BenchHasPulseCounts();

// ---- the battery ----
void BenchSetBattery(float volts);
// The volts the hardware reading gives: the bench's value, else 0.
float BenchBatteryVoltage();

// ---- the terminals C1..C8 as digital ports ----
// Sets the levels the terminals show (bit t: terminal t, C1 = bit 0; 1 high); from now on the port reads
// of the hardware (HwPortIsHigh, HwReadPorts) answer them.
void BenchSetPortLevels(uint32_t levels);
// The terminals' levels; false when the bench was given none.
bool BenchPortLevels(uint32_t* levels);
// Records a write of the terminals (HwWritePorts) as the two bytes {mask, levels AND mask} on the channel
// `ports`, and makes the written terminals read back their new levels.
void BenchDrivePorts(uint32_t mask, uint32_t levels);

// ---- the run and the main scan's passes ----
// Called once when the logger's run loop starts, after the tables and the variables' initial values are
// laid out and before the first record runs (the tasks of a run before on the same bench end first).
using BenchStartHook = void (*)();
void BenchSetStartHook(BenchStartHook hook);
// Called each time the main scan waits for its next pass, with the number of such waits so far (the
// passes completed).
using BenchPassHook = void (*)(uint32_t passes);
void BenchSetPassHook(BenchPassHook hook);
// The host's event waits (OsWaitEvent) end passes: a wait on the main scan's event ends a pass; in a
// task, a wait on its scan's event or measurement event that lies ahead of the task's time ends the
// task's pass.

// ---- the slow sequences as tasks ----
// On a begun bench the logger's loop runs each slow sequence as a task of its own beside the main
// sequence, as the logger does; only one of them runs at a time. A task runs until it waits for its next
// pass (on its scan event, kMainScanEvent + sequence, or its measurement event) or sleeps; it is due
// again at the start of its next pass (its scan clock) or at the end of the sleep (on the main scan
// clock). Each time the main scan waits for its next pass, every task due before the main scan's next
// start runs first, earliest first (the main sequence goes first at the same instant), and then the pass
// hook is called. The tasks read CurrentSequence() as their own sequence. BenchEnd stops the tasks left.
using BenchTaskBody = HostTaskBody;
// Starts a task for `sequence` (1..5: slot + 1) that runs body(argument); its scan clock starts at the
// main scan clock; it runs at once until its first wait.
void BenchStartTask(int32_t sequence, BenchTaskBody body, int32_t argument);
// Whether tasks were started (and the calling code runs on a begun bench).
bool BenchHasTasks();
// The main sequence has nothing left to run: runs the tasks, earliest due first, until each has ended;
// the main scan clock (the logger's time) moves on to each task's start, and each pass that a task
// completes counts as a pass for the pass hook from now on.
void BenchRunTasksToEnd();
// The passes that the scan of `sequence` (0 the main scan) has completed on the bench.
uint32_t BenchSequencePasses(int32_t sequence);
// The host's sleep (OsSleep) in a task: the task sleeps until the main scan clock passes the time.

// ---- the bound of a turn ----
// The records one turn may run: the main sequence's between its passes, a task's between its waits. A
// sequence that runs on without waiting (a loop with no wait in it) would keep the run from ever ending.
constexpr uint32_t kBenchTurnRecords = 10000000;
// Thrown, to the caller of the logger's loop, by the record that spends a turn's budget: the sequence
// (0 the main sequence, else a task's) and the source line of the record.
struct BenchTurnSpent {
  int32_t sequence;
  uint32_t line;
};

// ---- stand-ins for host services with fixed answers ----
// A null member keeps the host's fixed answer (on an empty bench, all are null).
struct BenchHostHooks {
  LoggerSeconds (*getTime)() = nullptr;
  int32_t (*setTime)(LoggerSeconds time) = nullptr;
  int32_t (*clockSetPermission)(int32_t code) = nullptr;
  uint32_t (*getTicks)() = nullptr;
  void (*yield)() = nullptr;
  void (*beacon)() = nullptr;
  void (*closeLink)() = nullptr;
  void (*sendControl)(int32_t byte) = nullptr;
  int32_t (*setTaskPriority)(int32_t taskId, int32_t priority) = nullptr;
  // Serves a message posted to a task's mailbox at once (the task that reads it runs no loop here).
  int32_t (*postMessage)(int32_t queueId, uint32_t message, int32_t code) = nullptr;
};
// From now on OsGetTime (before the bench's clock), OsSetTime, OsNodixClockSetPermission, OsGetTicks,
// OsYield, OsNodixBeacon, OsNodixCloseLink, OsNodixSendControl, OsSetTaskPriority and OsPostMessage call
// the members of `hooks` that are set (only on a begun bench: BenchBegin and BenchEnd clear them).
void BenchSetHostHooks(const BenchHostHooks& hooks);
const BenchHostHooks& BenchHooks();
