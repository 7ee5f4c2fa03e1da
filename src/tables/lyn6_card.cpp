#include "tables/lyn6_card.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/numeric.h"
#include "base/string_scanner.h"
#include "base/host_platform.h"
#include "tables/data_file_headers.h"
#include "tables/record_lookup.h"
#include "tables/settings.h"
#include "tables/system_tables.h"
#include "tables/table_file_task.h"
#include "tables/table_instructions.h"
#include "tables/table_sizing.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"

namespace {

// ---- the stream handles ----
std::vector<std::FILE*> gStreams;  // handle - 1
CardStreamOpener gOpener = &OsOpenStream;

void ResetCardState() {
  for (std::FILE* s : gStreams)
    if (s != nullptr) std::fclose(s);
  gStreams.clear();
}
CompileStateReset gCardReset(&ResetCardState);

std::FILE* WriteStream(const TableRecord& t) { return CardStream(t.cardState[kCardWriteStream]); }
std::FILE* ReadStream(const TableRecord& t) { return CardStream(t.cardState[kCardReadStream]); }

void CloseHandle(uint32_t& handle) {
  if (handle != 0 && handle <= gStreams.size() && gStreams[handle - 1] != nullptr) {
    std::fclose(gStreams[handle - 1]);
    gStreams[handle - 1] = nullptr;
  }
  handle = 0;
}

// ---- settings and tables ----
const uint8_t* SettingStorage(const char* name) {
  const SettingRecord* s = FindSetting(name);
  return s == nullptr || s->offset == 0 ? nullptr : HostPtr<const uint8_t>(s->offset);
}
bool DeleteCardFilesOnMismatch() {
  const SettingRecord* s = FindSetting("DeleteCardFilesOnMismatch");
  const uint8_t* p = SettingStorage("DeleteCardFilesOnMismatch");
  return p != nullptr && (*p & static_cast<uint8_t>(s->aliasLink)) != 0;
}

bool IsCardTable(const TableRecord* t) { return t != nullptr && (t->flags & kTableCardOut) != 0; }
bool IsLyn6FileTable(const TableRecord* t) { return (t->flags & kTableLyn6File) != 0; }

template <typename F>
void ForEachCardTable(F f) {
  for (int32_t i = 1; i < gTableCount; ++i)
    if (IsCardTable(TableAt(i))) f(*TableAt(i));
}

float SecsPerRecord(const TableRecord& t) { return BitsToFloat(t.secsPerRecord); }
bool KnownRate(const TableRecord& t) {
  float s = SecsPerRecord(t);
  return s > 0.0f && !std::isinf(s) && t.recordsPerFrame > 0 && t.frameBytes > 0;
}

uint16_t Stamp16(const TableRecord& t) { return static_cast<uint16_t>(t.stamp >> 16); }

// Frames of a card of `records` records.
int64_t CardFrames(const TableRecord& t, int64_t records) {
  int32_t perFrame = std::max(1, t.recordsPerFrame);
  return std::max<int64_t>((records + LapseAllowance(t)) / perFrame, 1) + CardOverheadFrames(t.frameBytes);
}

bool SeekTo(std::FILE* s, int64_t at) {
  return s != nullptr && at >= 0 && std::fseek(s, static_cast<long>(at), SEEK_SET) == 0;
}

// The stamp of the frame that ends at boundary k of the data area (the two bytes before it).
int32_t StampAt(std::FILE* s, int32_t dataStart, int32_t frameBytes, int32_t k) {
  uint8_t b[2] = {0, 0};
  if (!SeekTo(s, static_cast<int64_t>(dataStart) + static_cast<int64_t>(k) * frameBytes - 2) ||
      std::fread(b, 1, 2, s) != 2)
    return -1;
  return b[0] | (b[1] << 8);
}
uint32_t WordAt(std::FILE* s, int64_t at) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!SeekTo(s, at) || std::fread(b, 1, 4, s) != 4) return 0;
  return LoadAt<uint32_t>(b);
}

// The memory ring's bytes from `from` to `to`, going round the ring's end. The ring's end and its start
// are one place of the ring, but not the same copy position: a copy that has reached the end has taken
// every frame up to a current frame that rests there (the last frame of the ring was completed and the
// next record has not started), while a copy at the start still lacks the whole ring when the current
// frame rests at the end.
int64_t RingDistance(const TableRing& r, LoggerAddr from, LoggerAddr to) {
  int64_t d = static_cast<int64_t>(to) - from;
  if (d < 0) d += r.bytes;
  return d;
}

TableRing Snapshot(const TableRing& live) {
  TableRing a{};
  TableRing b{};
  do {
    std::memcpy(&a, &live, sizeof a);
    std::memcpy(&b, &live, sizeof b);
  } while (std::memcmp(&a, &b, sizeof a) != 0);
  return a;
}

void WriteFailed(TableRecord& t, int32_t stage, int64_t bytes, int32_t* removals) {
  int error = errno;
  if (error != 10)
    SetStatusMessage(TableCardDrive(t) == kDriveCard ? 1 : 2, "Write to file %s:%s.dat failed! stat:%d:%d:%d",
                     DriveName(TableCardDrive(t)), t.name, error, stage, static_cast<int>(bytes));
  OsFileWriteFailed();
  if (HwCardPresent() == 0) ++*removals;
}

// Writes `bytes` of the memory ring from `from`, going round its end; false when a write failed.
bool WriteRingBytes(TableRecord& t, const TableRing& mem, LoggerAddr from, int64_t bytes, std::FILE* s) {
  while (bytes > 0) {
    int64_t piece = std::min<int64_t>(bytes, static_cast<int64_t>(mem.end) - from);
    if (piece <= 0) {
      from = mem.start;
      continue;
    }
    if (WriteCardBytes(HostPtr(from), static_cast<int32_t>(piece), 1, s, 0) != 1) return false;
    bytes -= piece;
    from += static_cast<LoggerAddr>(piece);
    if (from >= mem.end) from = mem.start;
  }
  (void)t;
  return true;
}

// A step that ends on a block of the card may end inside a frame: the card ring's current frame then
// stays where its last whole frame ends, and its next record number is the first record of the frame
// not yet whole on the card, so that readers of the card never take a half-written frame for a record.
// That holds too when the copy has caught up with the frame being filled: the records already in that
// frame (or in a minor frame a lapse or a file mark started inside it) are not on the card. Only a frame
// that no record has begun has no header yet: the next record is then the one memory stores next.
void NoteCardFrameEnd(TableRecord& t, const TableRing& mem, LoggerAddr copy) {
  TableRing& card = t.cardRing;
  // A position at the ring's end is the start of the frame that follows: the ring's first.
  const LoggerAddr at = copy == mem.end ? mem.start : copy;
  const LoggerAddr current = mem.frameStart == mem.end ? mem.start : mem.frameStart;
  const uint32_t into = (at - mem.start) % static_cast<uint32_t>(t.frameBytes);
  if (at == current && into == 0 && mem.write == mem.frameStart)
    card.recordNumber = mem.recordNumber;
  else
    card.recordNumber = LoadAt<uint32_t>(HostPtr<uint8_t>(at - into) + 8);
  card.frameStart = card.frameEnd = card.write >= into ? card.write - into : card.start;
}

// Rewrites the header's first record-number field with the record number the new pass starts with.
void RewriteFirstRecordField(TableRecord& t, std::FILE* s, uint32_t recordNumber) {
  char text[16];
  FormatBounded(text, sizeof text, "%12u", static_cast<unsigned>(recordNumber));
  long remembered = std::ftell(s);
  if (SeekTo(s, t.cardState[kCardRecordFieldOffset])) std::fwrite(text, 1, 12, s);
  if (remembered >= 0) std::fseek(s, remembered, SEEK_SET);
}

// Writes the current partial frame as a minor frame, its footer and the empty-rest footer at the
// frame's end; both footers go into the memory ring too.
bool WritePartialFrame(TableRecord& t, const TableRing& mem, std::FILE* s, int32_t* stage, int64_t* bytes) {
  int64_t size = static_cast<int64_t>(mem.write) - mem.frameStart;
  if (size <= 0 || size + 4 > t.frameBytes) return true;
  uint32_t stamp = t.stamp & 0xFFFF0000u;
  uint32_t minor = stamp | 0x8000u | static_cast<uint32_t>(size + 4);
  if (size <= 12) minor |= 0x4000u;
  int64_t rest = t.frameBytes - (size + 4);
  uint32_t emptyRest = stamp | 0xC000u | static_cast<uint32_t>(rest & 0xFFF);
  *bytes = size;
  *stage = 3;
  if (WriteCardBytes(HostPtr(mem.frameStart), static_cast<int32_t>(size), 1, s, 0) != 1) return false;
  *stage = 2;
  if (WriteCardBytes(&minor, 4, 1, s, 0) != 1) return false;
  StoreAt<uint32_t>(HostPtr(mem.write), minor);
  if (rest >= 4) {
    LoggerAddr frameEnd = mem.frameStart + static_cast<LoggerAddr>(t.frameBytes);
    StoreAt<uint32_t>(HostPtr(frameEnd - 4), emptyRest);
    long at = std::ftell(s);
    if (at < 0 || !SeekTo(s, at + rest - 4) || WriteCardBytes(&emptyRest, 4, 1, s, 0) != 1) return false;
  }
  return true;
}

// The two bytes at the end of every frame of a ring take the table's frame stamp.
void StampFrames(const TableRecord& t, const TableRing& ring) {
  if (t.frameBytes <= 0 || ring.start == 0) return;
  uint16_t stamp = Stamp16(t);
  for (LoggerAddr f = ring.start; f + static_cast<LoggerAddr>(t.frameBytes) <= ring.end; f += t.frameBytes)
    StoreAt<uint16_t>(HostPtr(f + static_cast<LoggerAddr>(t.frameBytes) - 2), stamp);
}

// A card ring that stops when full has filled: the table stops, its size becomes the records on the
// card, and its peers learn the new size.
void CardRingFilled(TableRecord& t) {
  t.flags |= kTableStopped;
  if (t.frameBytes > 0)
    t.cardRing.size = ClampToInt(static_cast<int64_t>(t.cardRing.write / t.frameBytes) * t.recordsPerFrame);
  NoteTableChanged(&t);
}

// The memory ring's frame that follows the record `number`, when the ring still holds that record. While
// the record's own frame is being filled, that frame: it goes to the card once it is whole. After the
// ring's last frame, the ring's end: nothing is due until the next record starts at the ring's start.
bool FrameAfterRecord(const TableRecord& t, uint32_t number, LoggerAddr* frame) {
  const TableRing& mem = t.ring;
  const auto fb = static_cast<uint32_t>(t.frameBytes);
  LoggerAddr holding = FindRecordFrame(t, number);
  if (holding == 0) return false;
  LoggerAddr start = mem.start + (holding - mem.start) / fb * fb;
  const bool open = mem.write != start && mem.frameStart < mem.end;
  if (open && start == mem.start + (mem.frameStart - mem.start) / fb * fb) {
    *frame = mem.frameStart;
    return true;
  }
  *frame = start + fb;
  return true;
}

// The oldest frame the memory ring holds: the one after the frame being written once the ring has
// wrapped (the frame about to be written when no frame is open), else the ring's start.
LoggerAddr OldestMemoryFrame(const TableRing& mem) {
  return mem.wrapped == 0 || mem.frameEnd >= mem.end ? mem.start : mem.frameEnd;
}

// The card comes back to a table whose memory ring went on recording while it was away and came round
// to frames the card had not taken yet: the copy goes on from the frame after the last record on the
// card. The memory ring refills from the file only when it holds nothing of its own (a refill puts the
// card's newest frames in place of the ring's). When the memory ring no longer holds that record, or
// the card file is new and holds none, the copy starts at the oldest frame the memory ring holds: true
// then.
bool ResumeBehindCard(TableRecord& t) {
  TableRing& card = t.cardRing;
  if (t.frameBytes <= 0) return false;
  if (card.recordNumber != 0 && t.ring.recordNumber == 0 && t.ring.wrapped == 0) {
    if (RefillRingFromCard(&t) < 0) {
      SetStatusMessage(1, "Unable to prefill %s data. errno:%d", t.name, errno);
      return false;
    }
    card.copyPosition = t.ring.frameStart;
    return false;
  }
  LoggerAddr frame = 0;
  if (card.recordNumber != 0 && FrameAfterRecord(t, card.recordNumber - 1, &frame)) {
    card.copyPosition = frame;
    return false;
  }
  card.copyPosition = OldestMemoryFrame(t.ring);
  return true;
}

}  // namespace

// ---- streams ----

std::FILE* CardStream(uint32_t handle) {
  return handle == 0 || handle > gStreams.size() ? nullptr : gStreams[handle - 1];
}

uint32_t AdoptCardStream(std::FILE* stream) {
  if (stream == nullptr) return 0;
  for (size_t i = 0; i < gStreams.size(); ++i)
    if (gStreams[i] == nullptr) {
      gStreams[i] = stream;
      return static_cast<uint32_t>(i + 1);
    }
  gStreams.push_back(stream);
  return static_cast<uint32_t>(gStreams.size());
}

void CloseCardStreams(TableRecord& table) {
  CloseHandle(table.cardState[kCardWriteStream]);
  CloseHandle(table.cardState[kCardReadStream]);
}

void SetCardStreamOpener(CardStreamOpener opener) { gOpener = opener != nullptr ? opener : &OsOpenStream; }

std::FILE* OpenCardStream(const char* path, const char* mode) { return gOpener(path, mode); }

void ReportFileOpenError(const char* path, int32_t error) {
  SetStatusMessage(1, "Error opening file %s! errno: %d", path, static_cast<int>(error));
}

// ---- layout ----

int32_t CardOverheadFrames(int32_t frameBytes) {
  if (frameBytes <= 0) return 0;
  int32_t unit = frameBytes == 4096 ? 4096 : 1024;
  int32_t k = frameBytes < unit ? 1 : 3;
  return 2 * unit / frameBytes + k;
}

uint32_t NextFrameStamp(uint32_t stamp) {
  stamp &= 0xFFFF;
  if (stamp < 0x8000) return stamp == 0x7FFF ? 1 : stamp + 1;
  return stamp == 0x8000 ? 0xFFFE : stamp - 1;
}

int32_t CardReserveBytes() {
  const uint8_t* p = SettingStorage("USRDriveSize");
  int32_t size = p != nullptr ? LoadAt<int32_t>(p) : 0;
  if (size / 1024 >= 409) return 409 * 1024;
  return std::max(size, 0);
}

// ---- headers ----

int32_t ReadFileStatus(std::FILE* stream, int32_t* size) {
  if (stream == nullptr) return -1;
  long at = std::ftell(stream);
  if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(stream);
  if (at >= 0) std::fseek(stream, at, SEEK_SET);
  if (end < 0) return -1;
  *size = static_cast<int32_t>(std::min<long>(end, INT32_MAX));
  return 0;
}

int32_t ReadCardFileInfo(std::FILE* stream, CardFileInfo* info) {
  *info = CardFileInfo{};
  if (ReadFileStatus(stream, &info->fileSize) != 0 || !SeekTo(stream, 0)) return 1;
  int32_t field = 1;
  int32_t lineFeeds = 0;
  bool quoted = false;
  char text[128];
  int32_t length = 0;
  for (int64_t position = 0;; ++position) {
    int c = std::fgetc(stream);
    if (c == EOF || c == 255) return 1;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    bool ends = c == '\n' || (c == ',' && !quoted);
    if (!ends) {
      if (quoted && length < 127) text[length++] = static_cast<char>(c);
      continue;
    }
    text[length] = '\0';
    int32_t value = 0;
    if (field == 10 || field == 11 || field == 13) ScanString(text, "%d", value);
    if (field == 10) info->interval = value;
    if (field == 11) info->frameBytes = value;
    if (field == 13) {
      info->stamp = value;
      info->stampOffset = static_cast<int32_t>(position - 6);
      info->recordFieldOffset = info->stampOffset + 21;
    }
    ++field;
    length = 0;
    if (c == '\n' && ++lineFeeds == 6) {
      info->dataStart = static_cast<int32_t>(position + 1);
      return 0;
    }
  }
}

int32_t ScanCardFile(std::FILE* stream, const CardFileInfo& info, TableRecord* table,
                     int32_t* closedProperly) {
  TableRecord& t = *table;
  TableRing& card = t.cardRing;
  int32_t fb = t.frameBytes;
  *closedProperly = 0;
  if (fb <= 0) return 0;
  int32_t frames = (info.fileSize - info.dataStart) / fb;
  int32_t n = frames - 1;
  int32_t perFrame = std::max(1, t.recordsPerFrame);
  int32_t cardSize = ClampToInt((static_cast<int64_t>(frames) - CardOverheadFrames(fb)) * perFrame);
  auto stampAt = [&](int32_t k) { return StampAt(stream, info.dataStart, fb, k); };
  int32_t first = stampAt(1);
  int32_t other = first < 0 ? -1 : (~first & 0xFFFF);
  auto valid = [&](int32_t s) { return s >= 0 && (s == first || s == other); };
  bool wrapped = n >= 1 && stampAt(n) == other;
  int32_t header = info.stamp & 0xFFFF;
  t.stamp = (static_cast<uint32_t>(header) << 16) | (t.stamp & 0xFFFF);
  card.size = cardSize;
  if (n < 1 || !valid(header)) {
    card.write = card.frameStart = card.frameEnd = 0;
    card.wrapped = 0;
    card.recordNumber = 0;
    *closedProperly = card.copyPosition == 0 ? 1 : 0;
    return 0;
  }

  // The last boundary of the current pass: stamps equal the first frame's up to it.
  int32_t lo = 1;
  int32_t hi = n;
  while (lo <= hi) {
    int32_t k = lo + (hi - lo) / 2;
    if (stampAt(k) == first)
      lo = k + 1;
    else
      hi = k - 1;
  }
  int32_t k = hi;
  while (k > 0 && !valid(stampAt(k))) --k;
  int64_t position = 0;
  uint32_t next = 0;
  if (k > 0) {
    t.stamp = (static_cast<uint32_t>(stampAt(k)) << 16) | (t.stamp & 0xFFFF);
    position = static_cast<int64_t>(k) * fb;
    // Back through the footers to the newest frame or minor frame that holds records.
    int64_t size = 0;
    for (int32_t guard = 0; position > 0 && guard <= 2 * frames + 8; ++guard) {
      uint32_t footer = WordAt(stream, info.dataStart + position - 4);
      auto low = static_cast<int32_t>(footer & 0xFFFF);
      if (!valid(static_cast<int32_t>(footer >> 16))) {
        position = (position - 1) / fb * fb;
        continue;
      }
      if ((low & 0x8000) == 0) {
        size = fb;
        break;
      }
      int32_t length = low & 0xFFF;
      if ((low & 0x4000) == 0 && t.recordBytes > 0 && (length - 16) / t.recordBytes > 0) {
        size = length;
        break;
      }
      int64_t boundary = (position - 1) / fb * fb;
      position = length == 0 ? boundary : std::max<int64_t>(position - length, boundary);
    }
    if (size > 0 && t.recordBytes > 0) {
      next = WordAt(stream, info.dataStart + position - size + 8) +
             static_cast<uint32_t>((size - 16) / t.recordBytes);
      // The file was closed properly when the footer found carries the closed mark.
      uint32_t footer = WordAt(stream, info.dataStart + position - 4);
      *closedProperly = (footer & kFooterClosed) != 0 && valid(static_cast<int32_t>(footer >> 16)) ? 1 : 0;
      if (position % fb != 0) position -= 4;
    }
  }
  if (position % fb != 0) position = (position / fb + 1) * fb;
  int64_t cardBytes = static_cast<int64_t>(frames) * fb;
  if (position >= cardBytes) position -= cardBytes;
  card.write = card.frameStart = card.frameEnd = static_cast<uint32_t>(position);
  card.wrapped = wrapped ? 1 : 0;
  card.recordNumber = next;
  return 0;
}

// ---- creating ----

int32_t CreateCardFile(TableRecord* table, const char* path, uint8_t*, int32_t, int32_t keepStamp,
                       int32_t report) {
  TableRecord& t = *table;
  std::FILE* s = WriteStream(t);
  if (s == nullptr || t.frameBytes <= 0) return 1;
  if (keepStamp == 0) t.stamp = (NextFrameStamp(t.stamp >> 16) << 16) | (t.stamp & 0xFFFF);
  if (WriteTableHeader(nullptr, nullptr, s, &t, kHeaderLyn6, report) != 0) return 1;
  // The header ends in its type line; two more bytes take the line end that closes it.
  if (std::fwrite("  ", 1, 2, s) != 2) return 1;
  long dataStart = std::ftell(s);
  if (dataStart < 2) return 1;
  // The card ring starts at the data area's start; the copy position stays a place in the memory ring.
  t.cardState[kCardDataStart] = static_cast<uint32_t>(dataStart);
  t.cardRing.start = 0;
  t.cardRing.write = 0;

  int32_t overhead = CardOverheadFrames(t.frameBytes);
  int64_t frames = CardFrames(t, t.cardRing.size);
  if (static_cast<float>(t.frameBytes) * static_cast<float>(frames) + static_cast<float>(dataStart) >
      static_cast<float>(kCardFileLimit)) {
    frames = static_cast<int64_t>((static_cast<float>(kCardFileLimit) - static_cast<float>(dataStart)) /
                                  static_cast<float>(t.frameBytes));
    t.cardRing.size = ClampToInt((frames - overhead) * std::max(1, t.recordsPerFrame) - LapseAllowance(t));
  }
  int64_t cardBytes = frames * t.frameBytes;
  t.cardRing.bytes = ClampToInt(cardBytes);
  t.cardRing.end = static_cast<uint32_t>(cardBytes);
  std::fflush(s);
  uint32_t marker = kCardEndMarker;
  if (!SeekTo(s, dataStart + cardBytes - 4) || std::fwrite(&marker, 4, 1, s) != 1) return 1;
  if (!SeekTo(s, dataStart - 2) || std::fwrite("\r\n", 1, 2, s) != 2) return 1;
  // Signed, the file is taken up again when its card comes back (StartCardFiles).
  if (SignCardFileHeader(s, &t) != 1) return 1;
  std::fflush(s);

  std::FILE* r = OpenCardStream(path, "rb");
  if (r == nullptr) {
    ReportFileOpenError(path, errno);
    return 1;
  }
  CloseHandle(t.cardState[kCardReadStream]);
  t.cardState[kCardReadStream] = AdoptCardStream(r);
  t.cardRing.write = t.cardRing.frameStart = t.cardRing.frameEnd = 0;
  t.cardRing.wrapped = 0;
  t.cardRing.recordNumber = 0;
  OsTakeSemaphore(TableLock(t), 0);
  SyncCardRing(&t, keepStamp, 0);
  StampRingFrames(&t);
  return 0;
}

int32_t CreateCardFiles(int32_t keepStamp) {
  int64_t used = CardReserveBytes() + static_cast<int64_t>(kCardClusters) * gTableCount;
  ForEachTableFile([&](TableFileRecord& r) {
    if (r.fileLimitCounter > 0) used += static_cast<int64_t>(r.estimatedSize) * r.fileLimitCounter;
  });
  float rate = 0.0f;
  ForEachCardTable([&](TableRecord& t) {
    if (IsLyn6FileTable(&t) || t.frameBytes <= 0) return;
    if (t.cardMode == 0 || t.cardMode == 2) {
      int64_t records = t.cardMode == 0 ? t.cardRing.size : t.ring.size;
      used += CardFrames(t, records) * t.frameBytes;
    } else {
      used += static_cast<int64_t>(CardOverheadFrames(t.frameBytes)) * t.frameBytes +
              static_cast<int64_t>(LapseAllowance(t)) * t.recordBytes;
      if (KnownRate(t))
        rate += static_cast<float>(t.frameBytes) / (static_cast<float>(t.recordsPerFrame) * SecsPerRecord(t));
    }
    used += EstimateHeaderSize(&t);
  });
  float seconds = 0.0f;
  if (rate != 0.0f) {
    seconds = static_cast<float>(static_cast<int64_t>(kCardClusters) * kCardClusterBytes - used) / rate;
    if (!(seconds > 0.0f)) {
      SetStatusMessage(1, "Insufficient PC-Card memory for DataTables");
      return 2;
    }
  }
  int32_t result = 0;
  ForEachCardTable([&](TableRecord& t) {
    if (IsLyn6FileTable(&t) || result != 0) return;
    if (t.cardMode == 2) t.cardRing.size = ClampToInt(static_cast<int64_t>(t.ring.size) + t.recordsPerFrame);
    if (t.cardMode == 1 && KnownRate(t) && t.recordBytes != 0)
      t.cardRing.size = FloatToLongSaturated(seconds / SecsPerRecord(t));
    if (t.cardMode != 0) t.cardRing.size = std::max(t.cardRing.size, 2);
    if (t.cardRing.size == 0 || t.recordBytes == 0) return;
    char path[kCardPathSize];
    CardFilePath(path, t.name);
    OsTakeSemaphore(t.cardLock, 0);
    CloseHandle(t.cardState[kCardWriteStream]);
    t.cardState[kCardWriteStream] = AdoptCardStream(OpenCardStream(path, "w+b"));
    if (t.cardState[kCardWriteStream] == 0) ReportFileOpenError(path, errno);
    if (CreateCardFile(&t, path, nullptr, kCardClusterBytes, keepStamp, 1) != 0) result = 1;
  });
  if (result == 0) OsFileSystemSync();
  return result;
}

// ---- opening and starting ----

int32_t OpenCardFiles(int32_t refill) {
  int32_t result = 0;
  ForEachCardTable([&](TableRecord& t) {
    if (IsLyn6FileTable(&t) || result != 0) return;
    char path[kCardPathSize];
    CardFilePath(path, t.name);
    OsTakeSemaphore(t.cardLock, 0);
    std::FILE* probe = OpenCardStream(path, "rb");
    if (probe == nullptr) {
      ReportFileOpenError(path, errno);
      result = 1;
      return;
    }
    CardFileInfo info{};
    if (ReadCardFileInfo(probe, &info) != 0)
      SetStatusMessage(1, "Unable to read header data from file %s!", path);
    t.cardState[kCardRecordFieldOffset] = static_cast<uint32_t>(info.recordFieldOffset);
    t.cardState[kCardStampFieldOffset] = static_cast<uint32_t>(info.stampOffset);
    t.cardState[kCardDataStart] = static_cast<uint32_t>(info.dataStart);
    t.cardRing.start = 0;
    t.cardRing.end = static_cast<uint32_t>(std::max(0, info.fileSize - info.dataStart));
    t.cardRing.bytes = static_cast<int32_t>(t.cardRing.end);
    int32_t closed = 0;
    if (ScanCardFile(probe, info, &t, &closed) != 0 || t.cardRing.end == 0) {
      std::fclose(probe);
      SetStatusMessage(1, "Corrupt or unusable data file %s!", path);
      result = 2;
      return;
    }
    std::fclose(probe);
    CloseCardStreams(t);
    t.cardState[kCardWriteStream] = AdoptCardStream(OpenCardStream(path, "r+b"));
    t.cardState[kCardReadStream] = AdoptCardStream(OpenCardStream(path, "rb"));
    if (t.cardState[kCardWriteStream] == 0 || t.cardState[kCardReadStream] == 0) {
      ReportFileOpenError(path, errno);
      CloseCardStreams(t);
      result = 3;
      return;
    }
    if (refill != 0 && t.ring.recordNumber == 0 && t.ring.wrapped == 0) {
      if (RefillRingFromCard(&t) < 0) {
        result = 4;
        return;
      }
      SyncCardRing(&t, 1, closed);
      StampRingFrames(&t);
    } else {
      SyncCardRing(&t, 0, closed);
    }
    SeekTo(WriteStream(t), static_cast<int64_t>(t.cardState[kCardDataStart]) + t.cardRing.write);
  });
  OsFileSystemSync();
  return result;
}

int32_t StartCardFiles() {
  SetStatusMessage(3, "Initializing Data Files!");
  ClearStatusMessageFlag();
  HwSetIndicator(1, 1);
  OsSetTaskPriority(0, 200);
  ForEachCardTable([](TableRecord& t) { CloseCardStreams(t); });

  enum Outcome { kMatched, kHeaderMismatch, kRemovalMismatch };
  Outcome outcome = kMatched;
  int32_t tables = 0;
  int32_t found = 0;
  int32_t matched = 0;
  char path[kCardPathSize] = "";
  const TableRecord* mismatchTable = nullptr;
  for (int32_t i = 1; i < gTableCount && outcome == kMatched; ++i) {
    TableRecord* t = TableAt(i);
    if (!IsCardTable(t) || IsLyn6FileTable(t)) continue;
    ++tables;
    CardFilePath(path, t->name);
    std::FILE* s = OpenCardStream(path, "rb");
    if (s == nullptr) continue;
    ++found;
    if (VerifyCardFileHeader(s, t) == 0) {
      outcome = kHeaderMismatch;
    } else {
      char digits[16] = {};
      uint32_t removal = 0;
      if (SeekTo(s, static_cast<int64_t>(t->cardState[kCardRecordFieldOffset]) + 15) &&
          std::fread(digits, 1, 12, s) == 12)
        removal = static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
      if (removal == 0 || removal != t->cardState[kCardRemovalTime]) {
        outcome = kRemovalMismatch;
        mismatchTable = t;
      } else {
        ++matched;
      }
    }
    std::fclose(s);
  }

  int32_t result = 0;
  bool create = false;
  if (outcome == kMatched && found == tables && matched == tables) {
    if (tables > 0) result = OpenCardFiles(0) != 0 ? 1 : 0;
  } else if (found == 0 && outcome == kMatched) {
    create = tables > 0;
  } else if (!DeleteCardFilesOnMismatch()) {
    result = 3;
    if (outcome == kRemovalMismatch)
      SetStatusMessage(1, mismatchTable->cardState[kCardRemovalTime] != 0
                              ? "Card was not properly removed, or a different card was inserted!"
                              : "Old data on card must be removed before card can be used!");
    else
      SetStatusMessage(1, "Mismatched or invalid table header for %s!", path);
  } else {
    ForEachCardTable([](TableRecord& t) {
      char p[kCardPathSize];
      CardFilePath(p, t.name);
      OsFileRelease(p);
    });
    create = true;
  }
  if (create && CreateCardFiles(0) != 0) {
    SetStatusMessage(1, "Error creating new files!");
    result = 2;
  }
  if (result == 0) {
    result = PrepareTableFileCardFiles(1, kDriveCard);
    OsSetTaskPriority(0, 200);
  }
  if (result != 0) {
    ForEachCardTable([](TableRecord& t) {
      t.flags |= kTableCardCloseRequest;
      CloseCardStreams(t);
    });
    SetStatusMessage(1, "Card Not Being Used.");
    return 1;
  }
  return 0;
}

bool CardSpaceShort(const TableFileRecord& record, const TableRecord& table) {
  int64_t bytes = CardFrames(table, table.cardRing.size) * table.frameBytes + EstimateHeaderSize(&table);
  return static_cast<float>(bytes) > BitsToFloat(record.freeSpace);
}

int32_t PrepareTableFileCardFile(TableFileRecord& r, int32_t withRing) {
  TableRecord& t = *TableAt(r.tableNumber);
  if (t.frameBytes <= 0) return 0;
  int64_t records = r.recordsPerFile;
  if (r.timeMode != 0) {
    records = 0;
    float secs = SecsPerRecord(t);
    if (secs > 0.0f && !std::isinf(secs))
      records = FloatToLongSaturated(r.secondsUnits != 0
                                         ? static_cast<float>(r.interval) / secs + 0.5f
                                         : static_cast<float>(r.interval) / (10000.0f * secs) + 0.5f);
  }
  int64_t cardSize = records * 11 / 10;
  int64_t share = withRing != 0 ? static_cast<int64_t>(t.ring.bytes / t.frameBytes) * t.recordsPerFrame : 0;
  if (share == 0 && (t.flags & kTableHasDataEvent) != 0) share = 2 * cardSize;
  t.cardRing.size = ClampToInt(cardSize + share);
  char path[300];
  NumberedFileName(path, sizeof path, r, static_cast<int32_t>(TableFileCounter(t)));

  bool failed = false;
  int32_t removals = 0;
  while (CardSpaceShort(r, t)) {
    if (removals == 3) {
      failed = true;
      break;
    }
    ++removals;
    if (RemoveOldTableFile(&r, &t) != 0) {
      failed = true;
      break;
    }
  }
  if (!failed) {
    t.flags &= ~(kTableCardCloseRequest | kTableCardSuspended | kTableStopped);
    CloseCardStreams(t);
    t.cardState[kCardWriteStream] = AdoptCardStream(OpenCardStream(path, "w+b"));
    if (t.cardState[kCardWriteStream] == 0 ||
        CreateCardFile(&t, path, nullptr, kCardClusterBytes, 0, 1) != 0)
      failed = true;
  }
  if (share == 0 && t.ring.recordNumber != 0 && t.ring.bytes > 0) {
    t.flags |= kTableLapsed;
    LoggerAddr copy = t.cardRing.copyPosition;
    if (copy >= t.ring.start && copy < t.ring.end)
      t.cardRing.copyPosition = t.ring.start + (copy - t.ring.start) / t.frameBytes * t.frameBytes;
    else
      t.cardRing.copyPosition = t.ring.frameStart;
  }
  t.cardRing.size = ClampToInt(t.cardRing.size - share);
  ++TableFileCounter(t);
  return failed ? 1 : 0;
}

int32_t PrepareTableFileCardFiles(int32_t withRing, uint32_t drive) {
  int32_t failures = 0;
  ForEachTableFile([&](TableFileRecord& r) {
    if (r.cardLyn6 != 0 && r.drive == drive) failures += PrepareTableFileCardFile(r, withRing);
  });
  return failures;
}

// A reset table starts its card file afresh, as a new file would start: the file keeps its place on the
// card but takes the next frame stamp, so the frames of its earlier passes carry a stamp that is neither
// the new one nor its complement and no longer count as records when the file is scanned again; the
// header's stamp and first record-number fields say so. The memory ring's frames take the new stamp.
void RestartCardFile(TableRecord* table) {
  TableRecord& t = *table;
  OsTakeSemaphore(t.cardLock, 0);
  t.stamp = NextFrameStamp(t.stamp >> 16) << 16;
  TableRing& card = t.cardRing;
  card.write = card.frameStart = card.frameEnd = card.start;
  card.copyPosition = t.ring.start;
  card.wrapped = 0;
  card.recordNumber = 0;
  t.cardState[kCardWriterCardPosition] = card.start;
  t.cardState[kCardWriterMemoryPosition] = t.ring.start;
  t.cardState[kCardPartialFrame] = 0;
  t.flags &= ~kTablePartialFrameWritten;
  std::memset(t.cardCache, 0, sizeof t.cardCache);
  StampRingFrames(&t);
  std::FILE* s = WriteStream(t);
  if (s == nullptr || (t.flags & kTableCardSuspended) != 0) return;
  char text[16];
  FormatBounded(text, sizeof text, "%5u", static_cast<unsigned>(t.stamp >> 16));
  bool ok = SeekTo(s, t.cardState[kCardStampFieldOffset]) && std::fwrite(text, 1, 5, s) == 5;
  if (ok) RewriteFirstRecordField(t, s, 0);
  std::fflush(s);
}

// ---- the copy ----

int32_t WriteCardBytes(const void* data, int32_t size, int32_t count, std::FILE* stream, int32_t external) {
  if (stream == nullptr || size <= 0 || count <= 0) return 0;
  int32_t written = 0;
  for (int32_t attempt = 0; attempt < 4; ++attempt) {
    if (attempt >= 2 && external == 0) OsFileWriteRetry();
    written = static_cast<int32_t>(
        std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), stream));
    if (written == count) break;
  }
  return written;
}

void SyncCardRing(TableRecord* table, int32_t resume, int32_t) {
  TableRecord& t = *table;
  TableRing& mem = t.ring;
  TableRing& card = t.cardRing;
  if (resume == 0) {
    if (card.recordNumber != 0) {
      t.cardState[kCardWriterMemoryPosition] = mem.write;
      t.cardState[kCardWriterCardPosition] = card.write / kCardWriteAlign * kCardWriteAlign;
      t.flags |= kTableLapsed;
      return;
    }
    if ((t.flags & kTableCardBehind) != 0) card.copyPosition = OldestMemoryFrame(mem);
    card.write = card.start;
    t.cardState[kCardWriterCardPosition] = card.start;
    t.cardState[kCardWriterMemoryPosition] = mem.start;
    return;
  }
  // Resuming: the memory ring holds the newest card frames (or nothing), so the copy carries on from the
  // memory ring's current frame and the card numbering takes over.
  if (card.recordNumber != 0) {
    card.copyPosition = mem.frameStart;
    mem.recordNumber = card.recordNumber;
    t.cardState[kCardWriterMemoryPosition] = mem.frameStart;
    t.cardState[kCardWriterCardPosition] = card.write;
    if (t.lapses != 0) t.flags |= kTableLapsed;
  }
  t.work = t.ring;
}

int32_t RefillRingFromCard(TableRecord* table) {
  TableRecord& t = *table;
  TableRing& mem = t.ring;
  const TableRing& card = t.cardRing;
  if (mem.wrapped != 0) return 0;
  std::FILE* s = ReadStream(t);
  int64_t fb = t.frameBytes;
  if (s == nullptr || fb <= 0 || mem.bytes <= 0) return -1;
  int64_t available = card.wrapped != 0 ? card.bytes : card.write;
  int64_t bytes = std::min<int64_t>(mem.bytes / fb * fb, available / fb * fb);
  int64_t from = static_cast<int64_t>(card.write) - bytes;
  if (from < 0) from += card.bytes;
  uint8_t* out = HostPtr<uint8_t>(mem.start);
  for (int64_t done = 0; done < bytes;) {
    int64_t piece = std::min<int64_t>(bytes - done, card.bytes - from);
    if (!SeekTo(s, static_cast<int64_t>(t.cardState[kCardDataStart]) + from) ||
        std::fread(out + done, 1, static_cast<size_t>(piece), s) != static_cast<size_t>(piece))
      return -1;
    done += piece;
    from = 0;
  }
  if (bytes == mem.bytes / fb * fb && bytes > 0) mem.wrapped = 1;
  mem.recordNumber = card.recordNumber;
  LoggerAddr at = mem.start + static_cast<LoggerAddr>(bytes);
  if (at + static_cast<LoggerAddr>(fb) > mem.end) at = mem.start;
  mem.write = mem.frameStart = mem.frameEnd = at;
  t.work = mem;
  return 0;
}

void StampRingFrames(TableRecord* table) { StampFrames(*table, table->ring); }

void FlushTablesToCard(int32_t force) {
  int32_t removals = 0;
  bool startupRan = false;
  bool startupFailed = false;
  for (int32_t i = 1; i < gTableCount; ++i) {
    TableRecord* table = TableAt(i);
    if (!IsCardTable(table)) continue;
    TableRecord& t = *table;
    bool suspended = (t.flags & kTableCardSuspended) != 0;
    if ((t.flags & kTableCardCloseRequest) != 0 || (!suspended && (t.flags & kTableStopped) != 0)) continue;
    if (force != 0) OsTakeSemaphore(t.cardLock, 0);
    TableRing mem = Snapshot(t.ring);
    TableRing card = Snapshot(t.cardRing);

    if (HwCardPresent() == 0) {
      if (!suspended) {
        ++removals;
        t.cardState[kCardRemovalTime] = 1;
        t.flags |= kTableCardSuspended;
        CloseCardStreams(t);
      }
      continue;
    }
    bool fromOldest = false;
    if (suspended) {
      // The start-up serves every card table; it runs once in a pass.
      if (!startupRan) {
        startupRan = true;
        startupFailed = StartCardFiles() != 0;
      }
      if (startupFailed) continue;
      t.flags &= ~kTableCardSuspended;
      t.stamp &= 0xFFFF0000u;
      if ((t.flags & kTableCardBehind) != 0) {
        t.flags &= ~kTableCardBehind;
        fromOldest = ResumeBehindCard(t);
      }
      mem = Snapshot(t.ring);
      card = Snapshot(t.cardRing);
    }

    std::FILE* s = WriteStream(t);
    if (s == nullptr || t.frameBytes <= 0 || card.bytes <= 0 || mem.bytes <= 0) continue;
    int64_t due = RingDistance(mem, card.copyPosition, mem.frameStart);
    // A wrapped ring copied from its oldest frame while no frame is open: every frame is due.
    if (fromOldest && mem.wrapped != 0 && due == 0) due = mem.bytes / t.frameBytes * t.frameBytes;
    if (card.write >= static_cast<uint32_t>(card.bytes)) {
      if ((t.flags & kTableCardStopRing) != 0) {
        CardRingFilled(t);
        continue;
      }
      t.stamp ^= 0xFFFF0000u;
      RewriteFirstRecordField(t, s, t.cardRing.recordNumber);
      t.cardRing.write = card.write = 0;
      t.cardRing.frameStart = t.cardRing.frameEnd = 0;
      t.cardRing.wrapped = card.wrapped = 1;
      StampRingFrames(&t);
      // A DataEvent's records join the memory ring later with the footers they were written with.
      if (const TableRing* event = DataEventRing(i); event != nullptr) StampFrames(t, *event);
    }
    if (force == 0) {
      int64_t end = (static_cast<int64_t>(card.write) + due) / kCardWriteAlign * kCardWriteAlign;
      due = std::min<int64_t>(end - card.write, kCardStepLimit);
    }
    due = std::min<int64_t>(due, static_cast<int64_t>(card.bytes) - card.write);
    // The frame being filled goes to the card once; once the copy has moved on, the frame being filled
    // is another one.
    bool partial = force != 0 && mem.write != mem.frameStart &&
                   ((t.flags & kTablePartialFrameWritten) == 0 || due > 0);
    if (due <= 0 && !partial) continue;

    int32_t stage = 1;
    int64_t bytes = due;
    bool ok = SeekTo(s, static_cast<int64_t>(t.cardState[kCardDataStart]) + card.write);
    if (ok && due > 0) ok = WriteRingBytes(t, mem, card.copyPosition, due, s);
    if (ok) {
      // At most the whole ring is due; a copy that ends at the ring's end stays there (see RingDistance).
      LoggerAddr copy = card.copyPosition + static_cast<LoggerAddr>(due);
      if (copy > mem.end) copy -= static_cast<LoggerAddr>(mem.bytes);
      t.cardRing.copyPosition = copy;
      t.cardRing.write = card.write + static_cast<uint32_t>(due);
      NoteCardFrameEnd(t, mem, copy);
      if (due > 0) t.flags &= ~kTablePartialFrameWritten;
      if (partial && static_cast<int64_t>(t.cardRing.write) + t.frameBytes <= card.bytes) {
        ok = WritePartialFrame(t, mem, s, &stage, &bytes);
        if (ok) {
          // The copy had reached the frame being filled, which is on the card now as well: the card
          // holds every record memory does, and that frame is its current one.
          t.flags |= kTablePartialFrameWritten;
          t.cardRing.recordNumber = mem.recordNumber;
          t.cardRing.frameStart = t.cardRing.frameEnd = t.cardRing.write;
        }
      }
      std::fflush(s);
    }
    if (!ok) {
      WriteFailed(t, stage, bytes, &removals);
      continue;
    }
    if ((t.flags & kTableCardStopRing) != 0 && t.cardRing.write >= static_cast<uint32_t>(card.bytes))
      CardRingFilled(t);
  }
  if (startupRan) {
    OsFileSystemSync();
    SetStatusMessage(0, "");
    // The card sizes may have changed with the files: every table is announced again.
    AnnounceTables();
  }
  if (removals != 0) {
    SetStatusMessage(2, "Card removed without button press!");
    SetStatusMessage(1, "No Card Present.");
  }
}
