#include "support/host_bench.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/memory_drive.h"

namespace {

// Results past the given words read zero: room for the longest run of readings one statement takes.
constexpr size_t kRawResultWords = 4096;
constexpr uint32_t kSumMask = 0x3FFFFFFF;

struct RawLists {
  std::vector<std::vector<BenchRawToken>> lists;
  size_t next = 0;
};

struct PulseCounts {
  std::vector<uint32_t> counts;
  size_t next = 0;
};

struct Bench {
  bool active = false;
  bool battery = false;
  float batteryVolts = 0;
  bool ports = false;
  uint32_t portLevels = 0;
  std::map<uint32_t, RawLists> raw;
  std::vector<uint32_t> rawWords;
  std::map<std::string, std::deque<uint8_t>> input;
  std::map<std::string, std::vector<uint8_t>> sent;
  std::map<std::string, PulseCounts> pulses;
  BenchStartHook startHook = nullptr;
  BenchPassHook passHook = nullptr;
  uint32_t passes = 0;
  uint32_t slowPasses[6] = {};
  bool tasksToEnd = false;
  BenchHostHooks hooks;
};

// The records run in this thread's turn so far.
thread_local uint32_t tTurnRecords = 0;

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Takes the next entry of a list whose last entry repeats.
template <typename T>
const T& TakeRepeatingLast(const std::vector<T>& entries, size_t& next) {
  const T& entry = entries[std::min(next, entries.size() - 1)];
  if (next < entries.size()) ++next;
  return entry;
}

}  // namespace

void StopBenchTasks();
void InstallHostHooks();

void BenchBegin() {
  BenchEnd();
  TheBench().active = true;
  InstallHostHooks();
}

void BenchEnd() {
  StopBenchTasks();
  gHostHooks = HostHooks{};
  TheBench() = Bench{};
  ClearMemoryDrive();
  SetLoggerFileOpsForTests(nullptr);
}

bool BenchActive() { return TheBench().active; }

// ---- the clock ----

void BenchStartClock(LoggerSeconds start) {
  ScanClock& c = gScanClocks[0];
  c.second.seconds = start.seconds;
  c.second.subSecond = start.subSecond / 100;
  c.hours = static_cast<int32_t>(start.seconds / 3600);
  c.withinHour = static_cast<int32_t>((start.seconds % 3600) * 10000 + c.second.subSecond);
}

// ---- raw measurement results ----

void BenchAddRawResults(uint32_t line, const std::vector<BenchRawToken>& tokens) {
  TheBench().raw[line].lists.push_back(tokens);
}

const uint32_t* BenchRawResults(uint32_t line, const int32_t* integrations, size_t count) {
  Bench& b = TheBench();
  auto found = b.raw.find(line);
  if (!b.active || found == b.raw.end() || found->second.lists.empty()) return nullptr;
  const std::vector<BenchRawToken>& tokens = TakeRepeatingLast(found->second.lists, found->second.next);
  b.rawWords.assign(kRawResultWords, 0);
  size_t at = 0;
  size_t reading = 0;
  for (const BenchRawToken& t : tokens) {
    if (at + 2 > kRawResultWords) break;
    if (!t.reading) {
      b.rawWords[at++] = t.word;
      continue;
    }
    int32_t ticks = count > 0 ? std::max(integrations[std::min(reading, count - 1)], 1) : 1;
    ++reading;
    auto sum = static_cast<uint64_t>(std::llround(t.average * ticks));
    b.rawWords[at++] = static_cast<uint32_t>(sum & kSumMask) | ((t.range ^ 3u) & 3u) << 30;
    if (ticks > 65) b.rawWords[at++] = static_cast<uint32_t>(sum >> 30);
  }
  return b.rawWords.data();
}

// ---- byte channels ----

void BenchQueueInput(const std::string& channel, const std::vector<uint8_t>& bytes) {
  std::deque<uint8_t>& queue = TheBench().input[channel];
  queue.insert(queue.end(), bytes.begin(), bytes.end());
}

int32_t BenchTakeInput(const std::string& channel, uint8_t* buffer, int32_t count) {
  Bench& b = TheBench();
  auto found = b.input.find(channel);
  if (!b.active || found == b.input.end()) return 0;
  std::deque<uint8_t>& queue = found->second;
  int32_t n = 0;
  for (; n < count && !queue.empty(); ++n) {
    buffer[n] = queue.front();
    queue.pop_front();
  }
  return n;
}

int32_t BenchInputCount(const std::string& channel) {
  const Bench& b = TheBench();
  auto found = b.input.find(channel);
  return b.active && found != b.input.end() ? static_cast<int32_t>(found->second.size()) : 0;
}

bool BenchInputWaiting(const std::string& channel) { return BenchInputCount(channel) > 0; }

bool BenchRecordsSent(std::string_view channel) {
  return std::find(std::begin(kBenchSentChannels), std::end(kBenchSentChannels), channel) !=
         std::end(kBenchSentChannels);
}

std::string BenchSentChannelNames() {
  std::string names;
  for (std::string_view name : kBenchSentChannels) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

void BenchRecordSent(const std::string& channel, const uint8_t* bytes, int32_t count) {
  Bench& b = TheBench();
  if (!b.active || count <= 0) return;
  if (!BenchRecordsSent(channel))
    throw std::logic_error("the bench records bytes sent on " + channel + ", which kBenchSentChannels does not list");
  std::vector<uint8_t>& sent = b.sent[channel];
  sent.insert(sent.end(), bytes, bytes + count);
}

std::vector<uint8_t> BenchTakeSent(const std::string& channel) {
  std::vector<uint8_t> sent;
  sent.swap(TheBench().sent[channel]);
  return sent;
}

// ---- pulse counts ----

void BenchAddPulseCounts(const std::string& channel, const std::vector<uint32_t>& counts) {
  std::vector<uint32_t>& held = TheBench().pulses[channel].counts;
  held.insert(held.end(), counts.begin(), counts.end());
}

bool BenchPulseCount(const std::string& channel, uint32_t* count) {
  Bench& b = TheBench();
  auto found = b.pulses.find(channel);
  if (!b.active || found == b.pulses.end() || found->second.counts.empty()) return false;
  *count = TakeRepeatingLast(found->second.counts, found->second.next);
  return true;
}

bool BenchHasPulseCounts() { return TheBench().active && !TheBench().pulses.empty(); }

// ---- the battery ----

void BenchSetBattery(float volts) {
  TheBench().battery = true;
  TheBench().batteryVolts = volts;
}

void BenchSetPortLevels(uint32_t levels) {
  TheBench().ports = true;
  TheBench().portLevels = levels;
}

bool BenchPortLevels(uint32_t* levels) {
  if (!TheBench().active || !TheBench().ports) return false;
  *levels = TheBench().portLevels;
  return true;
}

void BenchDrivePorts(uint32_t mask, uint32_t levels) {
  Bench& b = TheBench();
  if (!b.active) return;
  // A driven terminal reads back the level it drives.
  if (b.ports) b.portLevels = (b.portLevels & ~mask) | (levels & mask);
  const uint8_t bytes[2] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(levels & mask)};
  BenchRecordSent("ports", bytes, 2);
}

float BenchBatteryVoltage() {
  const Bench& b = TheBench();
  return b.active && b.battery ? b.batteryVolts : 0.0f;
}

// ---- the run and the main scan's passes ----

void BenchSetStartHook(BenchStartHook hook) { TheBench().startHook = hook; }

namespace {
void BenchNoteRunStart() {
  // A new run on the same bench: the tasks of the run before end first.
  StopBenchTasks();
  tTurnRecords = 0;
  const Bench& b = TheBench();
  if (b.active && b.startHook != nullptr) b.startHook();
}
}  // namespace

void BenchSetPassHook(BenchPassHook hook) { TheBench().passHook = hook; }

// ---- the slow sequences as tasks ----

namespace {

// Thrown inside a task that the bench stops: it unwinds the task's chain.
struct BenchTaskStop {};

struct BenchTask {
  int32_t sequence = 0;
  BenchTaskBody body = nullptr;
  int32_t argument = 0;
  int64_t due = 0;  // when it runs again: 100-us units since 1990
  bool ended = false;
  bool stopping = false;
  std::exception_ptr error;  // what ended the task, thrown again in the main sequence
  std::thread thread;
};

// Only the holder runs: 0 the main sequence (the thread of the logger's loop), else a task's sequence.
struct BenchTasks {
  std::mutex mutex;
  std::condition_variable turn;
  int32_t holder = 0;
  std::vector<std::unique_ptr<BenchTask>> list;
  SequenceIds savedIds{};
};

// Never destroyed: a process that ends without BenchEnd leaves its waiting tasks to the end of the process.
BenchTasks& TheTasks() {
  static auto* tasks = new BenchTasks;
  return *tasks;
}

// The task this thread runs (null in the main sequence).
thread_local BenchTask* tTask = nullptr;

int64_t UnitsOf(const LoggerSeconds& clock) { return int64_t{clock.seconds} * 10000 + clock.subSecond; }

// From the main sequence: the task runs until it waits; what ended it is thrown here.
void RunTask(BenchTask& task) {
  BenchTasks& t = TheTasks();
  {
    std::unique_lock lock(t.mutex);
    t.holder = task.sequence;
    gSequenceIds.current = gSequenceIds.slots[task.sequence - 1];
    t.turn.notify_all();
    t.turn.wait(lock, [&] { return t.holder == 0; });
    gSequenceIds.current = gSequenceIds.main;
  }
  if (task.error != nullptr) std::rethrow_exception(std::exchange(task.error, nullptr));
}

// From a task: the main sequence goes on until it gives the task its turn again.
void YieldTask(BenchTask& task) {
  BenchTasks& t = TheTasks();
  std::unique_lock lock(t.mutex);
  t.holder = 0;
  t.turn.notify_all();
  t.turn.wait(lock, [&] { return t.holder == task.sequence; });
  tTurnRecords = 0;
  if (task.stopping) throw BenchTaskStop{};
}

void TaskMain(BenchTask* task) {
  BenchTasks& t = TheTasks();
  tTask = task;
  {
    std::unique_lock lock(t.mutex);
    t.turn.wait(lock, [&] { return t.holder == task->sequence; });
  }
  try {
    if (!task->stopping) task->body(task->argument);
  } catch (const BenchTaskStop&) {
  } catch (...) {
    task->error = std::current_exception();
  }
  std::lock_guard lock(t.mutex);
  task->ended = true;
  t.holder = 0;
  t.turn.notify_all();
}

// The task that runs next: the earliest due (the lower sequence first at the same time) of those due
// before `limit`.
BenchTask* NextDueTask(int64_t limit) {
  BenchTask* next = nullptr;
  for (const auto& task : TheTasks().list)
    if (!task->ended && task->due < limit && (next == nullptr || task->due < next->due)) next = task.get();
  return next;
}

}  // namespace

void StopBenchTasks() {
  BenchTasks& t = TheTasks();
  for (const auto& task : t.list) {
    if (task->ended) continue;
    task->stopping = true;
    RunTask(*task);
  }
  for (const auto& task : t.list) task->thread.join();
  if (!t.list.empty()) gSequenceIds = t.savedIds;
  t.list.clear();
}

void BenchStartTask(int32_t sequence, BenchTaskBody body, int32_t argument) {
  BenchTasks& t = TheTasks();
  if (!BenchActive() || sequence < 1 || sequence > 5) return;
  if (t.list.empty()) {
    // Each sequence gets an identity of its own, so that CurrentSequence() tells them apart.
    t.savedIds = gSequenceIds;
    gSequenceIds.main = gSequenceIds.current = 1;
    for (uint32_t i = 0; i < 5; ++i) gSequenceIds.slots[i] = i + 2;
  }
  // The task's scan clock starts at the logger's time.
  ScanClock& clock = gScanClocks[sequence];
  clock.second = gScanClocks[0].second;
  clock.hours = gScanClocks[0].hours;
  clock.withinHour = gScanClocks[0].withinHour;
  auto task = std::make_unique<BenchTask>();
  task->sequence = sequence;
  task->body = body;
  task->argument = argument;
  task->thread = std::thread(TaskMain, task.get());
  t.list.push_back(std::move(task));
  RunTask(*t.list.back());
}

bool BenchHasTasks() { return BenchActive() && !TheTasks().list.empty(); }

void BenchRunTasksToEnd() {
  Bench& b = TheBench();
  if (!BenchHasTasks()) return;
  b.tasksToEnd = true;
  while (BenchTask* next = NextDueTask(INT64_MAX)) {
    // The main scan no longer moves the logger's time: it moves on to the task's start.
    if (next->due > UnitsOf(gScanClocks[0].second))
      BenchStartClock({static_cast<uint32_t>(next->due / 10000), static_cast<uint32_t>(next->due % 10000) * 100});
    uint32_t before = b.slowPasses[next->sequence];
    RunTask(*next);
    if (b.slowPasses[next->sequence] == before) continue;
    ++b.passes;
    if (b.passHook != nullptr) b.passHook(b.passes);
  }
}

uint32_t BenchSequencePasses(int32_t sequence) {
  const Bench& b = TheBench();
  if (sequence == 0) return b.passes;
  return sequence > 0 && sequence < 6 ? b.slowPasses[sequence] : 0;
}

namespace {

void BenchNoteSleep(int32_t milliseconds) {
  BenchTask* task = tTask;
  tTurnRecords = 0;
  if (!BenchActive() || task == nullptr) return;
  task->due = UnitsOf(gScanClocks[0].second) + int64_t{std::max(milliseconds, 0)} * 10;
  YieldTask(*task);
}

void BenchNoteEventWait(int32_t eventId) {
  Bench& b = TheBench();
  if (!b.active) return;
  int32_t sequence = eventId - kMainScanEvent;
  if (BenchTask* task = tTask) {
    // A task waits for its next pass: its scan clock already shows when that starts. A wait less than a
    // millisecond after the time the task runs at (the first wait for the measurements, right after
    // the aligned start) is no new pass: the task goes on.
    if (eventId != kMainScanEvent + task->sequence && eventId != kScanMeasurementEvent + task->sequence) return;
    int64_t due = UnitsOf(gScanClocks[task->sequence].second);
    if (due < task->due + 10) return;
    ++b.slowPasses[task->sequence];
    task->due = due;
    YieldTask(*task);
    return;
  }
  if (sequence > 0 && sequence < 6) ++b.slowPasses[sequence];
  if (sequence != 0) return;
  tTurnRecords = 0;
  ++b.passes;
  // The main scan clock shows the start of the next pass: the tasks due before it run first.
  if (!b.tasksToEnd)
    while (BenchTask* next = NextDueTask(UnitsOf(gScanClocks[0].second))) RunTask(*next);
  if (b.passHook != nullptr) b.passHook(b.passes);
}

void BenchNoteRecord(LoggerAddr record) {
  if (!TheBench().active || ++tTurnRecords <= kBenchTurnRecords) return;
  tTurnRecords = 0;
  const BenchTask* task = tTask;
  throw BenchTurnSpent{task != nullptr ? task->sequence : 0, HostPtr<const uint32_t>(record)[2]};
}

}  // namespace

// ---- stand-ins for host services with fixed answers ----

void BenchSetHostHooks(const BenchHostHooks& hooks) {
  TheBench().hooks = hooks;
  if (TheBench().active) InstallHostHooks();
}

const BenchHostHooks& BenchHooks() {
  static const BenchHostHooks kNone;
  return TheBench().active ? TheBench().hooks : kNone;
}

// ---- the bench behind the host-platform layer's hooks ----

namespace {

LoggerSeconds BenchTime() {
  const BenchHostHooks& hooks = TheBench().hooks;
  if (hooks.getTime != nullptr) return hooks.getTime();
  return {gScanClocks[0].second.seconds, gScanClocks[0].second.subSecond * 100};
}

LoggerSeconds BenchRecordTime() { return gScanClocks[0].second; }

bool BenchStartTaskHook(int32_t sequence, HostTaskBody body, int32_t argument) {
  BenchStartTask(sequence, body, argument);
  return true;
}

bool BenchRunTasksToEndHook() {
  if (!BenchHasTasks()) return false;
  BenchRunTasksToEnd();
  return true;
}

bool BenchPulseCountHook(const char* channel, uint32_t* count) { return BenchPulseCount(channel, count); }
int32_t BenchInputCountHook(const char* channel) { return BenchInputCount(channel); }
int32_t BenchTakeInputHook(const char* channel, uint8_t* buffer, int32_t count) {
  return BenchTakeInput(channel, buffer, count);
}
void BenchRecordSentHook(const char* channel, const uint8_t* bytes, int32_t count) {
  BenchRecordSent(channel, bytes, count);
}

}  // namespace

// The bench's functions in the host's hook table, with the stand-ins a test gave (BenchSetHostHooks).
void InstallHostHooks() {
  const BenchHostHooks& given = TheBench().hooks;
  HostHooks h;
  h.getTime = BenchTime;
  h.getRecordTime = BenchRecordTime;
  h.setTime = given.setTime;
  h.clockSetPermission = given.clockSetPermission;
  h.getTicks = given.getTicks;
  h.yield = given.yield;
  h.sleep = BenchNoteSleep;
  h.waitEvent = BenchNoteEventWait;
  h.setTaskPriority = given.setTaskPriority;
  h.postMessage = given.postMessage;
  h.runStarts = BenchNoteRunStart;
  h.recordRuns = BenchNoteRecord;
  h.startTask = BenchStartTaskHook;
  h.runTasksToEnd = BenchRunTasksToEndHook;
  h.rawResults = BenchRawResults;
  h.hasPulseCounts = BenchHasPulseCounts;
  h.pulseCount = BenchPulseCountHook;
  h.batteryVoltage = BenchBatteryVoltage;
  h.portLevels = BenchPortLevels;
  h.drivePorts = BenchDrivePorts;
  h.inputCount = BenchInputCountHook;
  h.takeInput = BenchTakeInputHook;
  h.recordSent = BenchRecordSentHook;
  h.beacon = given.beacon;
  h.closeLink = given.closeLink;
  h.sendControl = given.sendControl;
  gHostHooks = h;
}
