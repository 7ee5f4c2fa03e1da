#include "tables/record_lookup.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "comms/comms_services.h"
#include "base/clock.h"
#include "base/format.h"
#include "base/numeric.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "tables/lyn6_card.h"
#include "tables/settings.h"
#include "tables/structure_types.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"

namespace {

// A password or a key is listed as this mask (an empty value stays empty).
constexpr char kSecretMask[] = "********";

// One minor frame (or a whole frame) of stored records: where its header is, the number of its first
// record and how many records it holds.
struct MinorFrame {
  LoggerAddr start;
  uint32_t first;
  int32_t records;
};

// Where the bytes of a ring are read: the memory ring in place, or the card ring through the table's card
// file, whose ring positions are offsets in the file's data area.
class RingBytes {
 public:
  virtual ~RingBytes() = default;
  // Reads n bytes at ring position `at`; what could not be read is zero.
  virtual void Read(LoggerAddr at, void* out, uint32_t n) const = 0;
};

class MemoryBytes final : public RingBytes {
 public:
  void Read(LoggerAddr at, void* out, uint32_t n) const override { std::memcpy(out, HostPtr<uint8_t>(at), n); }
};

class CardBytes final : public RingBytes {
 public:
  CardBytes(std::FILE* stream, uint32_t dataStart) : s_(stream), dataStart_(dataStart) {}
  void Read(LoggerAddr at, void* out, uint32_t n) const override {
    std::memset(out, 0, n);
    if (s_ == nullptr || std::fseek(s_, static_cast<long>(dataStart_) + static_cast<long>(at), SEEK_SET) != 0) {
      seekFailed_ = true;
      return;
    }
    if (std::fread(out, 1, n, s_) != n) shortRead_ = true;
  }
  bool SeekFailed() const { return seekFailed_; }
  bool ShortRead() const { return shortRead_; }

 private:
  std::FILE* s_;
  uint32_t dataStart_;
  mutable bool seekFailed_ = false;
  mutable bool shortRead_ = false;
};

// The stored frames of one ring, read from a snapshot of its ten words.
class RingReader {
 public:
  // `keptOut` oldest frames of a wrapped ring are left out of the search (the card writer overwrites them
  // next).
  RingReader(const TableRecord& t, const TableRing& ring, const RingBytes& bytes, bool system,
             uint32_t keptOut = 0)
      : t_(t), r_(ring), bytes_(bytes), system_(system), fb_(static_cast<uint32_t>(t.frameBytes)) {
    frames_ = fb_ != 0 ? (r_.end - r_.start) / fb_ : 0;
    keptOut_ = r_.wrapped != 0 ? keptOut : 0;
  }

  bool Usable() const { return fb_ != 0 && t_.recordBytes > 0 && frames_ != 0; }
  bool Lapses() const { return t_.lapses != 0; }

  // The minor frames of the frame at ring frame index i, oldest first.
  void FrameMinors(uint32_t i, std::vector<MinorFrame>* out) const {
    out->clear();
    LoggerAddr frame = r_.start + i * fb_;
    WalkBack(frame, frame + fb_, out);
  }

  // The minor frames of the frame being written, oldest first (the open one last).
  void CurrentMinors(std::vector<MinorFrame>* out) const {
    out->clear();
    if (!HasOpenFrame()) return;
    WalkBack(CurrentBoundary(), r_.frameStart, out);
    int32_t k = OpenRecords();
    if (k > 0) out->push_back({r_.frameStart, Header(r_.frameStart).firstRecord, k});
  }

  // The full frames in age order: the ring frame index of the j-th oldest, and how many there are.
  uint32_t FullFrameCount() const {
    uint32_t current = CurrentIndex();
    if (r_.wrapped == 0) return std::min(current, frames_);
    uint32_t n = HasOpenFrame() ? frames_ - 1 : frames_;
    return keptOut_ < n ? n - keptOut_ : n;
  }
  uint32_t FullFrame(uint32_t j) const {
    if (r_.wrapped == 0) return j;
    uint32_t n = HasOpenFrame() ? frames_ - 1 : frames_;
    uint32_t skip = keptOut_ < n ? keptOut_ : 0;
    uint32_t oldest = CurrentIndex() + (HasOpenFrame() ? 1 : 0);
    return (oldest + skip + j) % frames_;
  }

  // A place `k` frames after `at`, going round the ring's end.
  LoggerAddr FramesAfter(LoggerAddr at, uint32_t k) const {
    uint64_t ring = static_cast<uint64_t>(frames_) * fb_;
    return r_.start + static_cast<LoggerAddr>((at - r_.start + static_cast<uint64_t>(k) * fb_) % ring);
  }
  bool Holds(LoggerAddr at) const {
    return at >= r_.start && at < r_.end && r_.end - at >= static_cast<uint32_t>(kFrameHeaderBytes);
  }

  FrameHeader Header(LoggerAddr at) const {
    FrameHeader h{};
    bytes_.Read(at, &h, sizeof h);
    if (system_ && at == r_.start) h.firstRecord = r_.recordNumber - 1;
    return h;
  }
  // Copies `bytes` bytes from `from` onwards, continuing at the ring start at the ring end.
  void Copy(LoggerAddr from, uint8_t* destination, int64_t bytes) const {
    const uint32_t ringBytes = r_.end - r_.start;
    uint32_t at = r_.start + (from - r_.start) % ringBytes;
    while (bytes > 0) {
      int64_t run = std::min<int64_t>(bytes, r_.end - at);
      bytes_.Read(at, destination, static_cast<uint32_t>(run));
      destination += run;
      bytes -= run;
      at = r_.start;
    }
  }
  const TableRing& Ring() const { return r_; }

 private:
  uint32_t Footer(LoggerAddr at) const {
    if (system_) return 0;
    uint32_t footer = 0;
    bytes_.Read(at, &footer, sizeof footer);
    return footer;
  }

  LoggerAddr CurrentBoundary() const {
    if (r_.frameStart >= r_.end) return r_.end;
    return r_.start + (r_.frameStart - r_.start) / fb_ * fb_;
  }
  uint32_t CurrentIndex() const { return (CurrentBoundary() - r_.start) / fb_; }
  int32_t OpenRecords() const {
    if (r_.write <= r_.frameStart || r_.frameStart >= r_.end) return 0;
    return static_cast<int32_t>((r_.write - r_.frameStart - kFrameHeaderBytes) /
                                static_cast<uint32_t>(t_.recordBytes));
  }
  // The frame at the current boundary holds records written since the ring last passed it.
  bool HasOpenFrame() const { return r_.frameStart != CurrentBoundary() || OpenRecords() > 0; }

  // Walks the footers back from `end` to `frame`, collecting the minor frames that hold records.
  void WalkBack(LoggerAddr frame, LoggerAddr end, std::vector<MinorFrame>* out) const {
    if (end <= frame) return;
    const uint32_t rb = static_cast<uint32_t>(t_.recordBytes);
    uint32_t last = Footer(end - kFrameFooterBytes);
    if ((last & kFooterMinor) == 0 && end == frame + fb_) {
      out->push_back({frame, Header(frame).firstRecord, t_.recordsPerFrame});
      return;
    }
    std::vector<MinorFrame> reversed;
    LoggerAddr pos = end;
    while (pos > frame) {
      uint32_t footer = Footer(pos - kFrameFooterBytes);
      uint32_t length = footer & kFooterLengthMask;
      if (length == 0 || (footer & kFooterMinor) == 0 || length > pos - frame) break;
      if ((footer & kFooterEmptyRest) == 0) {
        LoggerAddr start = pos - length;
        uint32_t records = length >= 16 ? (length - 16) / rb : 0;
        if (records >= 1)
          reversed.push_back({start, Header(start).firstRecord, static_cast<int32_t>(records)});
      }
      pos -= length;
    }
    out->insert(out->end(), reversed.rbegin(), reversed.rend());
  }

  const TableRecord& t_;
  TableRing r_;
  const RingBytes& bytes_;
  bool system_;
  uint32_t fb_;
  uint32_t frames_;
  uint32_t keptOut_;
};

struct Found {
  MinorFrame frame;
  int32_t index;
};

bool FindInMinors(const std::vector<MinorFrame>& minors, uint32_t number, Found* out) {
  for (const MinorFrame& m : minors) {
    if (number - m.first < static_cast<uint32_t>(m.records) && number >= m.first) {
      *out = {m, static_cast<int32_t>(number - m.first)};
      return true;
    }
  }
  return false;
}

// The position cache of a ring (five words): the last frame found, its header's time and first record
// number, and the records it held from that number on.
enum CacheWord : int { kCacheFrame = 0, kCacheSeconds = 1, kCacheSubSecond = 2, kCacheFirst = 3, kCacheCount = 4 };

// The record from the cached frame, when the cache still describes what the ring holds: its frame is
// found again without a search when the number lies in or just behind the cached frame.
bool FindInCache(const RingReader& reader, const uint32_t cache[5], uint32_t number, Found* out) {
  const uint32_t f = cache[kCacheFirst];
  const uint32_t m = cache[kCacheCount];
  const LoggerAddr at = cache[kCacheFrame];
  if (m == 0 || !reader.Holds(at) || number < f || number - f > m) return false;
  FrameHeader h = reader.Header(at);
  if (h.seconds != cache[kCacheSeconds] || h.subSecond != cache[kCacheSubSecond] || h.firstRecord != f)
    return false;
  if (!reader.Lapses()) {
    LoggerAddr frame = reader.FramesAfter(at, number - f);
    if (reader.Header(frame).firstRecord != number) return false;
    *out = {{frame, number, 1}, 0};
    return true;
  }
  if (number - f == m) return false;  // the record after the cached minor frame: searched for
  *out = {{at, f, static_cast<int32_t>(m)}, static_cast<int32_t>(number - f)};
  return true;
}

// What a search of one ring gives.
enum class Search {
  kNothing,
  kFound,          // the record, or the first one held after a gap in the numbering
  kOlderThanSpan,  // the number lies before every frame searched: the oldest of them, from its start
};

// The stored record `number` in the ring: in the frame being written, from the cache, else searched by
// halving over the full frames, whose first numbers rise with their age order. A card file keeps the
// numbers of every pass it took, so its numbering can skip records that never reached it, and a table
// with lapses can leave a minor frame short of the number: the record asked for then lies in no frame,
// and the first record held after it (in the next full frame) answers instead.
Search FindInRing(const RingReader& reader, uint32_t number, const uint32_t* cache, bool cardPass, Found* out) {
  std::vector<MinorFrame> minors;
  reader.CurrentMinors(&minors);
  if (FindInMinors(minors, number, out)) return Search::kFound;
  if (cache != nullptr && FindInCache(reader, cache, number, out)) return Search::kFound;
  uint32_t n = reader.FullFrameCount();
  if (n == 0) return Search::kNothing;
  uint32_t lo = 0;
  uint32_t hi = n;  // the frame is the last one whose first number is at or below the number
  auto frameMinors = [&](uint32_t j, std::vector<MinorFrame>* m) {
    reader.FrameMinors(reader.FullFrame(j), m);
    return m->empty() ? 0xFFFFFFFFu : m->front().first;
  };
  std::vector<MinorFrame> probe;
  if (frameMinors(0, &probe) > number) {
    if (probe.empty()) return Search::kNothing;
    *out = {probe.front(), 0};
    return Search::kOlderThanSpan;
  }
  while (hi - lo > 1) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (frameMinors(mid, &probe) <= number)
      lo = mid;
    else
      hi = mid;
  }
  for (uint32_t j = lo; j < n; ++j) {
    reader.FrameMinors(reader.FullFrame(j), &minors);
    if (FindInMinors(minors, number, out)) return Search::kFound;
    // Nothing is taken from behind the newest full frame.
    if ((!cardPass && !reader.Lapses()) || j + 1 == n) return Search::kNothing;
    if (frameMinors(j + 1, &probe) > number) {
      if (probe.empty()) return Search::kNothing;
      *out = {probe.front(), 0};
      return Search::kFound;
    }
  }
  return Search::kNothing;
}

// The time of record `index` of a frame: the header time plus index intervals, the sub-second word in
// units of 100 microseconds carried into the seconds at 10000.
LoggerSeconds RecordTime(const TableRecord& t, const FrameHeader& h, int32_t index) {
  LoggerSeconds time{h.seconds, h.subSecond};
  if (index <= 0) return time;
  int64_t sub = static_cast<int64_t>(h.subSecond) + static_cast<int64_t>(index) * (t.intervalUsec / 100);
  time.seconds = static_cast<uint32_t>(h.seconds + static_cast<int64_t>(index) * t.intervalSec + sub / 10000);
  time.subSecond = static_cast<uint32_t>(sub % 10000);
  return time;
}

bool CardPossible(const TableRecord& t, uint32_t argument) {
  return (argument & kLocateWorkingRing) == 0 && (t.flags & kTableCardOut) != 0 && (t.flags & 0x10800) == 0;
}

// What a search asks for.
struct Request {
  int32_t number;
  uint32_t argument;
  uint8_t* destination;
  int32_t startOffset;
  int32_t byteCount;
  bool system;
  bool card;  // the card file is a possible source
};

// The frames the card writer overwrites next in a card ring that does not stop when full.
uint32_t CardFramesKeptOut(const TableRecord& t) {
  if ((t.flags & kTableCardStopRing) != 0 || t.frameBytes <= 0) return 0;
  return std::max<uint32_t>(1, 2048u / static_cast<uint32_t>(t.frameBytes));
}

// One pass of a search over one source. True when the result is the answer; false when the other source
// is to be read (only while a pass remains).
bool SearchPass(TableRecord& t, const Request& q, bool cardPass, bool passRemains, uint32_t result[4]) {
  const bool oldest = (q.argument & kLocateOldest) != 0;
  const bool working = (q.argument & kLocateWorkingRing) != 0;
  MemoryBytes memory;
  CardBytes cardFile(CardStream(t.cardState[kCardReadStream]), t.cardState[kCardDataStart]);
  const RingBytes& bytes = cardPass ? static_cast<const RingBytes&>(cardFile) : memory;
  TableRing ring{};
  int64_t s = 0;
  const int64_t memoryOldest = static_cast<int64_t>(t.ring.recordNumber) - t.ring.size;
  if (cardPass) {
    OsTakeSemaphore(t.cardLock, 0);
    ring = t.cardRing;
    // The card writer may have written part of the next frame: the newest whole frame ends at the card
    // ring's current frame.
    ring.write = ring.frameEnd = ring.frameStart;
    s = ring.size;
    const bool empty = ring.wrapped == 0 && ring.write == ring.start;
    const bool memoryHolds = t.ring.wrapped == 0 && q.number > memoryOldest;
    if (passRemains && (empty || ring.size < t.ring.size || memoryHolds)) return false;
  } else {
    OsTakeSemaphore(TableLock(t), 0);
    ring = working ? t.work : t.ring;
    s = t.ring.size;
  }

  const int64_t c = ring.recordNumber;
  int64_t wanted = q.number;
  int64_t n = 0;
  if (ring.wrapped != 0) {
    if (oldest) {
      wanted = c - s;
      if (cardPass && passRemains && memoryOldest < wanted) return false;
    }
    int64_t available = s;
    if (!cardPass && q.card && t.cardRing.size > s && t.recordsPerFrame > 0 && t.frameBytes > 0)
      available = static_cast<int64_t>(ring.bytes / t.frameBytes) * t.recordsPerFrame;
    n = c - wanted;
    if (n < 0 || n > available) {
      wanted = c - available;
      n = available;
    }
  } else if (c != 0) {
    if (oldest) wanted = 0;
    if (wanted >= 0 && wanted < c) {
      n = c - wanted;
      if (n > s) {
        bool keepAll = !cardPass && q.card && t.cardRing.size > s;
        wanted = keepAll ? 0 : c - s;
        n = keepAll ? c : s;
      }
    }
  }
  RingReader reader(t, ring, bytes, q.system, cardPass ? CardFramesKeptOut(t) : 0);
  uint32_t* cache = cardPass ? t.cardCache : (working ? nullptr : t.memoryCache);
  Found found{};
  const Search search = n > 0 && wanted >= 0 && reader.Usable()
                            ? FindInRing(reader, static_cast<uint32_t>(wanted), cache, cardPass, &found)
                            : Search::kNothing;
  if (cardFile.SeekFailed()) {
    result[kLocateCount] = static_cast<uint32_t>(-2);
    return true;
  }
  if (cardFile.ShortRead() || search == Search::kNothing) return !passRemains;
  // A card file whose frames begin after the number: memory answers when it reaches further back.
  if (cardPass && passRemains && search == Search::kOlderThanSpan) {
    const int64_t memoryFirst = t.ring.wrapped != 0 ? memoryOldest : 0;
    if (memoryFirst < static_cast<int64_t>(found.frame.first)) return false;
  }
  // A memory ring that does not hold the record asked for leaves it to the card file.
  const int64_t foundNumber = static_cast<int64_t>(found.frame.first) + found.index;
  const int64_t target = oldest ? wanted : q.number;
  if (!cardPass && q.card && passRemains && foundNumber != target) return false;
  if (cache != nullptr) {
    FrameHeader h = reader.Header(found.frame.start);
    cache[kCacheFrame] = found.frame.start;
    cache[kCacheSeconds] = h.seconds;
    cache[kCacheSubSecond] = h.subSecond;
    cache[kCacheFirst] = found.frame.first;
    cache[kCacheCount] = static_cast<uint32_t>(found.frame.records);
  }

  // Records given from a later number than the one asked for end with the newest all the same.
  if (!q.system && foundNumber > wanted) n = std::max<int64_t>(1, c - foundNumber);

  const bool lapses = t.lapses != 0;
  const int64_t rb = t.recordBytes;
  const int64_t fb = t.frameBytes;
  int64_t records = lapses ? std::min<int64_t>(n, found.frame.records - found.index) : n;
  const LoggerAddr first = found.frame.start + kFrameHeaderBytes + static_cast<uint32_t>(found.index * rb);
  if (q.byteCount > 0) {
    int64_t copied = lapses ? records * rb : records * fb - 16;
    if (copied > q.byteCount) {
      records = std::max<int64_t>(1, lapses ? q.byteCount / rb : (q.byteCount + 16) / fb);
      copied = q.byteCount;
    }
    if (q.destination != nullptr) reader.Copy(first + static_cast<uint32_t>(q.startOffset), q.destination, copied);
  } else if (working && q.destination != nullptr) {
    StoreAt<uint32_t>(q.destination, first - kFrameHeaderBytes + static_cast<uint32_t>(q.startOffset));
  }
  FrameHeader h = reader.Header(found.frame.start);
  // A card file may hold frames of an older pass behind the newest ones: the records given end where the
  // numbering breaks.
  if (cardPass && !lapses) {
    for (int64_t k = 1; k < records; ++k) {
      LoggerAddr next = reader.FramesAfter(found.frame.start, static_cast<uint32_t>(k));
      if (reader.Header(next).firstRecord != h.firstRecord + static_cast<uint32_t>(k)) {
        records = k;
        break;
      }
    }
  }
  if (cardFile.SeekFailed()) {
    result[kLocateCount] = static_cast<uint32_t>(-2);
    return true;
  }
  if (cardFile.ShortRead()) return !passRemains;
  LoggerSeconds time = RecordTime(t, h, found.index);
  result[kLocateSeconds] = time.seconds;
  result[kLocateSubSecond] = time.subSecond;
  result[kLocateFirstNumber] = q.system ? static_cast<uint32_t>(wanted) : h.firstRecord + found.index;
  result[kLocateCount] = static_cast<uint32_t>(records);
  return true;
}

}  // namespace

void LocateTableRecord(int32_t answer[4], uint8_t* destination, uint32_t asked, uint32_t argument,
                       int32_t startOffset, int32_t byteCount, int32_t systemFlag) {
  auto* result = reinterpret_cast<uint32_t*>(answer);
  std::memset(result, 0, 4 * sizeof(uint32_t));
  int32_t tableNumber = static_cast<int32_t>(argument & kLocateTableMask);
  if (tableNumber >= gTableCount) return;
  TableRecord* table = TableAt(tableNumber);
  if (table == nullptr) return;
  TableRecord& t = *table;
  if ((t.flags & kTableStructure) != 0) {
    auto back = static_cast<int32_t>(t.ring.recordNumber - asked);
    ReadStructureRecords(result, table, destination, back, argument & kLocateOldest, startOffset, byteCount);
    return;
  }
  const Request q{static_cast<int32_t>(asked), argument, destination, startOffset, byteCount, systemFlag != 0,
                  CardPossible(t, argument)};
  // The oldest records are on the card when there is one; every other search starts in memory.
  bool cardPass = q.card && (argument & kLocateOldest) != 0;
  const int passes = q.card ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass == 1) std::memset(result, 0, 4 * sizeof(uint32_t));
    if (SearchPass(t, q, cardPass, pass + 1 < passes, result)) return;
    cardPass = !cardPass;
  }
}

LoggerAddr RecordBuffer::Reserve(int32_t n) {
  if (bytes >= n) return at;
  void* grown = MemTryAlloc(n);
  if (grown == nullptr) return 0;
  if (at != 0) MemFree(HostPtr<void>(at));
  at = AddrOf(grown);
  bytes = n;
  return at;
}

LoggerAddr FindNewestRecord(int32_t tableNumber, LoggerSeconds* time) {
  if (tableNumber < 0 || tableNumber >= gTableCount) return 0;
  TableRecord* table = TableAt(tableNumber);
  if (table == nullptr) return 0;
  const TableRecord& t = *table;
  if ((t.flags & kTableStructure) != 0) {
    if (time != nullptr) std::memcpy(time, HostPtr<uint8_t>(t.ring.start), sizeof *time);
    return t.ring.start + kFrameHeaderBytes;
  }
  if ((t.flags & kTableSystem) != 0) {
    if (time != nullptr) *time = gScanClocks[0].second;
    return t.ring.start + kFrameHeaderBytes;
  }
  OsTakeSemaphore(TableLock(*table), 0);
  TableRing ring = t.ring;
  if (ring.recordNumber == 0 && ring.wrapped == 0) return 0;
  MemoryBytes memory;
  RingReader reader(t, ring, memory, false);
  Found found{};
  if (!reader.Usable() || FindInRing(reader, ring.recordNumber - 1, nullptr, false, &found) != Search::kFound)
    return 0;
  if (time != nullptr) *time = RecordTime(t, ReadFrameHeader(found.frame.start), found.index);
  return found.frame.start + kFrameHeaderBytes + static_cast<uint32_t>(found.index * t.recordBytes);
}

LoggerAddr FindRecordFrame(const TableRecord& table, uint32_t number) {
  MemoryBytes memory;
  RingReader reader(table, table.ring, memory, false);
  Found found{};
  if (!reader.Usable() || FindInRing(reader, number, nullptr, false, &found) != Search::kFound ||
      found.frame.first + static_cast<uint32_t>(found.index) != number)
    return 0;
  return found.frame.start;
}

// ---- text helpers ----

namespace {

// The element dimensions of a field: a STRING's innermost dimension is its string length, not elements.
void ElementDims(const FieldRecord* f, uint32_t dims[3]) {
  dims[0] = std::max<uint32_t>(f->d1, 1);
  dims[1] = std::max<uint32_t>(f->d2, 1);
  dims[2] = std::max<uint32_t>(f->d3, 1);
  if (f->type != kTypeString) return;
  int last = dims[2] != 1 ? 2 : (dims[1] != 1 ? 1 : 0);
  for (int i = last; i < 2; ++i) dims[i] = dims[i + 1];
  dims[2] = 1;
}

int32_t StringLength(const FieldRecord* f) { return std::max(1, InnermostDimension(f)); }

// The elements of a field in a record listing.
int32_t ElementCount(const FieldRecord* f) {
  if (f->type == kTypeString) return static_cast<int32_t>(f->count) / StringLength(f);
  return static_cast<int32_t>(f->count);
}

int32_t ElementBytes(const FieldRecord* f) {
  return f->type == kTypeString ? StringLength(f) : std::max<int32_t>(TypeSize(f->type), 1);
}

const char* TextAt(LoggerAddr addr) { return addr != 0 ? HostPtr<const char>(addr) : ""; }

// Appends `text` (at most `n` characters) at the cursor, bounded by end.
void AppendText(char*& out, char* end, const char* text, size_t n) {
  while (n-- > 0 && *text != '\0' && out + 1 < end) *out++ = *text++;
  if (out < end) *out = '\0';
}

void AppendF(char*& out, char* end, const char* format, ...) {
  if (out + 1 >= end) return;
  va_list args;
  va_start(args, format);
  int written = FormatBoundedV(out, static_cast<int>(end - out), format, args);
  va_end(args);
  out += std::clamp<int>(written, 0, static_cast<int>(end - out) - 1);
}

// One value of a record listing.
void AppendValue(char*& out, char* end, const FieldRecord* f, const uint8_t* p, bool settings,
                 const char* separator, bool secret) {
  char text[kTimeStampSize];
  switch (f->type) {
    case kTypeUint1:
      AppendF(out, end, "%d", *p);
      break;
    case kTypeUint2:
      AppendF(out, end, "%d", LoadAt<uint16_t>(p));
      break;
    case kTypeLong:
      AppendF(out, end, "%d", LoadAt<int32_t>(p));
      break;
    case kTypeUint4:
      AppendF(out, end, "%u", LoadAt<uint32_t>(p));
      break;
    case kTypeFp2:
      Fp2ToText(text, p, 0);
      AppendText(out, end, text, sizeof text);
      break;
    case kTypeString: {
      size_t length = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(StringLength(f)));
      AppendText(out, end, "\"", 1);
      if (secret)
        AppendText(out, end, length == 0 ? "" : kSecretMask, sizeof kSecretMask);
      else
        AppendText(out, end, reinterpret_cast<const char*>(p), length);
      AppendText(out, end, "\"", 1);
      break;
    }
    case kTypeNsec: {
      LoggerSeconds t{LoadAt<uint32_t>(p), LoadAt<uint32_t>(p + 4) / 1000};
      FormatTimeStamp(t, text, sizeof text, 3, -1);
      AppendF(out, end, "\"%s\"", text);
      break;
    }
    case kTypeBool8:
      if (settings) {
        AppendF(out, end, "%d", *p);
        break;
      }
      for (int bit = 7; bit >= 0; --bit) {
        if (bit != 7) AppendText(out, end, separator, 64);
        AppendText(out, end, (*p >> bit) & 1 ? "True" : "False", 5);
      }
      break;
    case kTypeDouble:
      AppendF(out, end, "%.15Lg", LoadAt<double>(p));
      break;
    case kTypeBoolean:
      AppendText(out, end, LoadAt<int32_t>(p) != 0 ? "True" : "False", 5);
      break;
    default:
      AppendF(out, end, "%.7g", LoadAt<float>(p));
      break;
  }
}

}  // namespace

int32_t IsScalarField(const FieldRecord* field) {
  if (field->type == kTypeBool8) return 0;
  uint32_t dims[3];
  ElementDims(field, dims);
  return dims[0] == 1 && dims[1] == 1 && dims[2] == 1 ? 1 : 0;
}

int32_t TableElementName(char* output, char* end, const FieldRecord* field, int32_t i) {
  char* out = output;
  AppendText(out, end, TextAt(field->name), 64);
  if (IsScalarField(field) == 0) {
    uint32_t d[3];
    ElementDims(field, d);
    auto e = static_cast<uint32_t>(std::max(i, 0));
    if (d[2] >= 2)
      AppendF(out, end, "(%d,%d,%d)", static_cast<int>(e / (d[1] * d[2]) + 1),
              static_cast<int>((e / d[2]) % d[1] + 1), static_cast<int>(e % d[2] + 1));
    else if (d[1] >= 2)
      AppendF(out, end, "(%d,%d)", static_cast<int>(e / d[1] + 1), static_cast<int>(e % d[1] + 1));
    else if (d[0] >= 2 || field->type == kTypeBool8)
      AppendF(out, end, "(%d)", static_cast<int>(e + 1));
  }
  return static_cast<int32_t>(out - output);
}

int32_t FieldElementName(char* buffer, int32_t size, const FieldRecord* field, int32_t i) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  return TableElementName(buffer, buffer + size, field, i);
}

int32_t AppendFormatted(char* output, char* end, const char* format, ...) {
  if (output >= end) return 0;
  va_list args;
  va_start(args, format);
  int written = FormatBoundedV(output, static_cast<int>(end - output), format, args);
  va_end(args);
  // The host is asked for more room when the text did not fit; it has none to give.
  if (written >= end - output) {
    OsBufferSpace(AddrOf(output), written + 1);
    written = static_cast<int>(strnlen(output, static_cast<size_t>(end - output)));
  }
  return std::max(written, 0);
}

int32_t RecordToText(std::FILE* stream, int32_t tableNumber, const FieldRecord* first, const FieldRecord* end,
                     const uint8_t* values, char* output, char* outputEnd, const char* separator,
                     int32_t nameFlag, const char* namePrefix, int32_t unitsFlag, int32_t hostArgument) {
  if (output >= outputEnd) return 0;
  char* out = output;
  *out = '\0';
  const bool settings = tableNumber < 0;
  if (separator == nullptr) separator = "";
  if (nameFlag != 0) {
    const TableRecord* t = !settings && tableNumber < gTableCount ? TableAt(tableNumber) : nullptr;
    AppendText(out, outputEnd, settings ? "Settings" : (t != nullptr ? t->name : ""), kTableNameLimit + 1);
  }
  const SettingGroupBounds& cellular = gSettingGroups[kSettingGroupCellular];
  const SettingGroupBounds& wifi = gSettingGroups[kSettingGroupWifi];
  for (const FieldRecord* f = first; f != nullptr && f < end; ++f) {
    if (settings && wifi.first != 0 && SettingRowOf(f) == cellular.first && cellular.first != 0) {
      f = SettingsTable() + wifi.first - 1;
      continue;
    }
    const uint8_t* base = settings ? (f->offset != 0 ? HostPtr<uint8_t>(f->offset) : nullptr)
                                   : (values != nullptr ? values + f->offset : nullptr);
    const bool secret = settings && IsSecretSetting(f);
    const int32_t n = settings && f->type != kTypeString ? std::max<int32_t>(1, static_cast<int32_t>(f->d1))
                                                         : ElementCount(f);
    for (int32_t e = 0; e < n; ++e) {
      AppendText(out, outputEnd, separator, 64);
      if (nameFlag != 0) {
        if (namePrefix != nullptr) AppendText(out, outputEnd, namePrefix, 64);
        out += TableElementName(out, outputEnd, f, e);
        if (unitsFlag != 0 && *TextAt(f->units) != '\0') {
          AppendText(out, outputEnd, " (", 2);
          AppendText(out, outputEnd, TextAt(f->units), 64);
          AppendText(out, outputEnd, ")", 1);
        }
        if (!settings && f->access != 1)
          OsAppendRecordText(hostArgument, tableNumber, static_cast<int32_t>(f - first), e, 0, 0, 0);
      }
      if (base != nullptr)
        AppendValue(out, outputEnd, f, base + e * ElementBytes(f), settings, separator, secret);
    }
  }
  AppendText(out, outputEnd, "\r\n", 2);
  if (stream != nullptr) std::fputs(output, stream);
  return static_cast<int32_t>(out - output);
}

int32_t WriteRecordText(std::FILE* stream, const TableRecord* table, const uint8_t* values, float* floats) {
  auto* fields = HostPtr<const FieldRecord>(table->fields);
  int32_t written = 0;
  char line[256];
  for (int32_t i = 0; fields != nullptr && i < table->fieldCount; ++i) {
    const FieldRecord* f = &fields[i];
    const int32_t n = ElementCount(f);
    for (int32_t e = 0; e < n; ++e) {
      const uint8_t* p = values + f->offset + e * ElementBytes(f);
      if (floats != nullptr) {
        const uint8_t* cursor = p;
        int32_t count = f->type == kTypeNsec ? 9 : 1;
        DecodeValueToFloat(cursor, f->type, StringLength(f), floats + written);
        written += count;
        continue;
      }
      char* out = line;
      char* end = line + sizeof line;
      line[0] = '\0';
      switch (f->type) {
        case kTypeUint2:
          AppendF(out, end, " %d", LoadAt<uint16_t>(p));
          break;
        case kTypeUint4:
          AppendF(out, end, " %u", LoadAt<uint32_t>(p));
          break;
        case kTypeLong:
        case kTypeBoolean:
          AppendF(out, end, " %d", LoadAt<int32_t>(p));
          break;
        case kTypeFloat:
          AppendF(out, end, " %7.5g", LoadAt<float>(p));
          break;
        case kTypeString:
          AppendText(out, end, " ", 1);
          AppendText(out, end, reinterpret_cast<const char*>(p), static_cast<size_t>(StringLength(f)));
          break;
        case kTypeNsec: {
          LoggerTime t = SecondsToTime({LoadAt<uint32_t>(p), 0});
          AppendF(out, end, "%02d/%02d/%02d %02d:%02d:%02d.%06d ", t.year % 100, t.month, t.day, t.hour,
                  t.minute, t.second, static_cast<int>(LoadAt<uint32_t>(p + 4) / 1000));
          break;
        }
        case kTypeBool8:
          AppendF(out, end, " %d", *p);
          break;
        case kTypeDouble:
          AppendF(out, end, " %7.5Lg", LoadAt<double>(p));
          break;
        default: {
          char text[kFp2TextSize];
          Fp2ToText(text, p, 0);
          AppendF(out, end, " %s", text);
          break;
        }
      }
      if (stream != nullptr) std::fputs(line, stream);
    }
  }
  return written;
}

void PrintTableRecord(TableRecord* table, std::FILE* stream) {
  RefreshStatusTable();
  int32_t number = TableNumberOf(table);
  LoggerAddr record = number >= 0 ? FindNewestRecord(number, nullptr) : 0;
  if (record == 0 || stream == nullptr) return;
  const uint8_t* values = HostPtr<uint8_t>(record);
  auto* fields = HostPtr<const FieldRecord>(table->fields);
  char line[512];
  for (int32_t i = 0; fields != nullptr && i < table->fieldCount; ++i) {
    const FieldRecord* f = &fields[i];
    for (int32_t e = 0; e < ElementCount(f); ++e) {
      char name[128];
      FieldElementName(name, sizeof name, f, e);
      const uint8_t* p = values + f->offset + e * ElementBytes(f);
      char* out = line;
      char* end = line + sizeof line;
      line[0] = '\0';
      AppendF(out, end, "%20s: ", name);
      switch (f->type) {
        case kTypeUint2:
          AppendF(out, end, "%d\r\n", LoadAt<uint16_t>(p));
          break;
        case kTypeUint4:
          AppendF(out, end, "%u\r\n", LoadAt<uint32_t>(p));
          break;
        case kTypeLong:
          AppendF(out, end, "%d\r\n", LoadAt<int32_t>(p));
          break;
        case kTypeFloat:
          AppendF(out, end, "%.7G\r\n", LoadAt<float>(p));
          break;
        case kTypeString:
          AppendText(out, end, reinterpret_cast<const char*>(p),
                     std::min<size_t>(77, static_cast<size_t>(StringLength(f))));
          AppendText(out, end, "\r\n", 2);
          break;
        case kTypeNsec: {
          LoggerTime t = SecondsToTime({LoadAt<uint32_t>(p), 0});
          AppendF(out, end, "%02d/%02d/%02d %02d:%02d:%02d.%06d\r\n", t.year % 100, t.month, t.day, t.hour,
                  t.minute, t.second, static_cast<int>(LoadAt<uint32_t>(p + 4) / 1000));
          break;
        }
        case kTypeBool8:
          AppendF(out, end, "%d\r\n", *p);
          break;
        case kTypeDouble:
          AppendF(out, end, "%.15LG\r\n", LoadAt<double>(p));
          break;
        case kTypeBoolean:
          AppendText(out, end, LoadAt<int32_t>(p) != 0 ? "True\r\n" : "False\r\n", 8);
          break;
        default:
          continue;
      }
      std::fputs(line, stream);
    }
  }
}

void MonitorNewRecords(std::FILE* stream, int32_t* last) {
  static std::vector<uint8_t> buffer;
  int32_t budget = 20;
  for (int32_t i = 1; i < std::min(gUserTableLimit, gTableCount); ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || (t->flags & kTableSystem) != 0 || t->frameBytes <= 0) continue;
    while (t->shownRecord != t->ring.recordNumber) {
      buffer.assign(static_cast<size_t>(t->frameBytes), 0);
      int32_t answer[4];
      uint32_t argument = static_cast<uint32_t>(i);
      if (t->shownRecord == 0 && t->ring.wrapped == 0) argument |= kLocateOldest;
      LocateTableRecord(answer, buffer.data(), t->shownRecord, argument, 0, t->frameBytes, 0);
      const auto* result = reinterpret_cast<const uint32_t*>(answer);
      if (answer[kLocateCount] <= 0) {
        t->shownRecord = result[kLocateFirstNumber];
        break;
      }
      t->shownRecord = result[kLocateFirstNumber] + 1;
      if (stream == nullptr) continue;
      if (last != nullptr && *last != i && t->name[0] != '\0') {
        *last = i;
        std::fprintf(stream, "%s    ", t->name);
        auto* fields = HostPtr<const FieldRecord>(t->fields);
        for (int32_t k = 0; fields != nullptr && k < t->fieldCount; ++k) {
          uint32_t d[3];
          ElementDims(&fields[k], d);
          const char* name = TextAt(fields[k].name);
          if (d[2] != 1)
            std::fprintf(stream, " %s(%d,%d,%d)", name, static_cast<int>(d[0]), static_cast<int>(d[1]),
                         static_cast<int>(d[2]));
          else if (d[1] != 1)
            std::fprintf(stream, " %s(%d,%d)", name, static_cast<int>(d[0]), static_cast<int>(d[1]));
          else if (d[0] != 1)
            std::fprintf(stream, " %s(%d)", name, static_cast<int>(d[0]));
          else
            std::fprintf(stream, " %s", name);
          if (*TextAt(fields[k].units) != '\0') std::fprintf(stream, ".%s", TextAt(fields[k].units));
        }
        std::fputs("\r\n", stream);
      }
      LoggerTime time = SecondsToTime({result[kLocateSeconds], 0});
      std::fprintf(stream, "%02d/%02d/%02d %02d:%02d:%02d.%06d record %u  ", time.year % 100, time.month,
                   time.day, time.hour, time.minute, time.second,
                   static_cast<int>(result[kLocateSubSecond] * 100), result[kLocateFirstNumber]);
      WriteRecordText(stream, t, buffer.data(), nullptr);
      std::fputs("\r\n", stream);
      if (budget-- == 0) return;
    }
  }
}
