/*
 * Simulates, for bench runs, the hardware a logger program reads: one process-wide Bench record
 * holds scripted raw measurement results, queued input bytes, recorded output bytes, pulse counts,
 * port levels, battery voltage and the run and pass hooks. Every reader returns nothing, zero or
 * false unless BenchBegin has set the bench active. BenchBegin resets everything through BenchEnd,
 * which also empties the in-memory drive and clears the logger file-ops override. The in-memory
 * drive keeps each file as a byte vector and hands out handles that stay valid until
 * ClearMemoryDrive.
 */
#include "base/host_bench.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

#include "base/logger_file_test_hooks.h"

namespace {

// Results past the given words read zero: room for the longest run of readings one statement takes.
constexpr size_t kRawResultWords = 4096;
// Low 30 bits of a reading's tick sum; the top two bits of the same word carry the range.
constexpr uint32_t kSumMask = 0x3FFFFFFF;

// One token list per request for a line's results; next marks the list the following request gets.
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
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Takes the next entry of a list whose last entry repeats.
template <typename T>
const T& TakeRepeatingLast(const std::vector<T>& entries, size_t& next) {
  // Callers ensure entries is non-empty. next stops at size, so the last entry repeats: with two
  // entries, calls return entries 0, 1, 1, 1.
  const T& entry = entries[std::min(next, entries.size() - 1)];
  if (next < entries.size()) ++next;
  return entry;
}

}  // namespace

void BenchBegin() {
  // Resetting first means no hook, script or drive file from an earlier run survives into the new
  // one.
  BenchEnd();
  TheBench().active = true;
}

void BenchEnd() {
  TheBench() = Bench{};
  ClearMemoryDrive();
  SetLoggerFileOpsForTests(nullptr);
}

bool BenchActive() { return TheBench().active; }

// ---- the clock ----

void BenchStartClock(LoggerSeconds start) {
  ScanClock& c = gScanClocks[0];
  c.second.seconds = start.seconds;
  // Worked example: seconds 3725 and subSecond 5000 give subSecond 50, hours 1 and withinHour 125
  // * 10000 + 50 = 1250050.
  c.second.subSecond = start.subSecond / 100;
  c.hours = static_cast<int32_t>(start.seconds / 3600);
  c.withinHour = static_cast<int32_t>((start.seconds % 3600) * 10000 + c.second.subSecond);
}

// ---- raw measurement results ----

void BenchAddRawResults(uint32_t line, const std::vector<BenchRawToken>& tokens) {
  TheBench().raw[line].lists.push_back(tokens);
}

// The returned words live in a buffer that the next call overwrites. Plain tokens are copied as
// they are; readings become a rounded sum of average times ticks. For example, average 2.5 with
// integration 4 gives sum 10, stored as 10 | (0 ^ 3) << 30 for range 0.
const uint32_t* BenchRawResults(uint32_t line, int32_t integration) {
  Bench& b = TheBench();
  auto found = b.raw.find(line);
  if (!b.active || found == b.raw.end() || found->second.lists.empty()) return nullptr;
  const std::vector<BenchRawToken>& tokens = TakeRepeatingLast(found->second.lists, found->second.next);
  // An integration of zero or less counts as one tick.
  int32_t ticks = std::max(integration, 1);
  b.rawWords.assign(kRawResultWords, 0);
  size_t at = 0;
  for (const BenchRawToken& t : tokens) {
    // Stopping while fewer than two words remain keeps a two-word reading inside the buffer.
    if (at + 2 > kRawResultWords) break;
    if (!t.reading) {
      b.rawWords[at++] = t.word;
      continue;
    }
    auto sum = static_cast<uint64_t>(std::llround(t.average * ticks));
    b.rawWords[at++] = static_cast<uint32_t>(sum & kSumMask) | ((t.range ^ 3u) & 3u) << 30;
    // Above 65 ticks a second word carries the sum's bits above 30.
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
  // Inactive bench or a channel never queued reads as no bytes available.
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

void BenchRecordSent(const std::string& channel, const uint8_t* bytes, int32_t count) {
  Bench& b = TheBench();
  if (!b.active || count <= 0) return;
  std::vector<uint8_t>& sent = b.sent[channel];
  sent.insert(sent.end(), bytes, bytes + count);
}

std::vector<uint8_t> BenchTakeSent(const std::string& channel) {
  std::vector<uint8_t> sent;
  // Swapping hands back everything recorded so far and leaves the channel empty, creating it if
  // absent.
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
  // A channel with no counts reports false and leaves *count untouched.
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

// Levels are reported only after BenchSetPortLevels, and only while active.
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
  // Only the low 8 bits of mask and levels are recorded, as a byte pair on the "ports" channel.
  const uint8_t bytes[2] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(levels & mask)};
  BenchRecordSent("ports", bytes, 2);
}

float BenchBatteryVoltage() {
  const Bench& b = TheBench();
  return b.active && b.battery ? b.batteryVolts : 0.0f;
}

// ---- the run and the main scan's passes ----

void BenchSetStartHook(BenchStartHook hook) { TheBench().startHook = hook; }

void BenchNoteRunStart() {
  const Bench& b = TheBench();
  if (b.active && b.startHook != nullptr) b.startHook();
}

void BenchSetPassHook(BenchPassHook hook) { TheBench().passHook = hook; }

void BenchNoteEventWait(int32_t eventId) {
  Bench& b = TheBench();
  // Only waits on the main scan event count as passes; the hook gets the 1-based pass count.
  if (!b.active || eventId != kMainScanEvent) return;
  ++b.passes;
  if (b.passHook != nullptr) b.passHook(b.passes);
}

// ---- the drive kept in memory ----

namespace {

struct OpenDriveFile {
  std::string name;
  size_t at = 0;
};

std::map<std::string, std::vector<uint8_t>> gDriveFiles;
std::vector<OpenDriveFile> gOpenDriveFiles;

OpenDriveFile* DriveFileOf(int32_t handle) {
  // Handles are 1-based indexes into the open-file list; 0 and out-of-range values yield null.
  return handle >= 1 && static_cast<size_t>(handle) <= gOpenDriveFiles.size() ? &gOpenDriveFiles[handle - 1]
                                                                              : nullptr;
}

int32_t DriveOpen(const char* name, const char* mode) {
  // A mode starting with 'w' creates or truncates the file; any other mode needs an existing file
  // and returns 0 otherwise.
  if (mode[0] == 'w') {
    gDriveFiles[name].clear();
  } else if (gDriveFiles.count(name) == 0) {
    return 0;
  }
  gOpenDriveFiles.push_back({name, 0});
  return static_cast<int32_t>(gOpenDriveFiles.size());
}

int32_t DriveRead(int32_t handle, void* buffer, int32_t size) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || size < 0) return -1;
  const std::vector<uint8_t>& bytes = gDriveFiles[f->name];
  // A position at or past the end gives zero bytes rather than failing.
  size_t n = std::min(static_cast<size_t>(size), bytes.size() - std::min(f->at, bytes.size()));
  if (n > 0) std::memcpy(buffer, bytes.data() + f->at, n);
  f->at += n;
  return static_cast<int32_t>(n);
}

int32_t DriveWrite(int32_t handle, const void* data, int32_t size) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || size < 0) return -1;
  std::vector<uint8_t>& bytes = gDriveFiles[f->name];
  const auto* from = static_cast<const uint8_t*>(data);
  // Writes always append at the end whatever the seek position, then move the position there.
  bytes.insert(bytes.end(), from, from + size);
  f->at = bytes.size();
  return size;
}

int32_t DriveSeek(int32_t handle, int32_t offset) {
  OpenDriveFile* f = DriveFileOf(handle);
  if (f == nullptr || offset < 0) return -1;
  // The offset is not checked against the file size; reads beyond the end return 0.
  f->at = static_cast<size_t>(offset);
  return 0;
}

// Closing only checks the handle; the entry stays in the list, so later handles keep increasing.
int32_t DriveClose(int32_t handle) { return DriveFileOf(handle) != nullptr ? 0 : -1; }

constexpr LoggerFileOps kMemoryDrive{DriveOpen, DriveRead, DriveWrite, DriveSeek, DriveClose};

}  // namespace

const LoggerFileOps* MemoryDriveOps() { return &kMemoryDrive; }
std::map<std::string, std::vector<uint8_t>>& MemoryDriveFiles() { return gDriveFiles; }
void ClearMemoryDrive() {
  gDriveFiles.clear();
  gOpenDriveFiles.clear();
}
