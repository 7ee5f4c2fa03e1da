/*
 * Writes table definitions as a stream of names, sizes, times and field descriptions. With a
 * target the bytes go to the writer's sink; without one they go to an optional dump file, and a
 * 16-bit signature is computed over them. When the sink refuses an item, the writer keeps that
 * item's state, and the next WriteTableDefinitions call first retries any pending bytes, then
 * skips every item up to that state and carries on. ListTable drives the per-item emitters for one
 * table and EmitFieldSlots for its fields; the slot, position and empty-slot count live in the
 * writer so a resumed call restarts at the same place. File-mode listings also store each table's
 * signature and the positions of the visible tables.
 */
#include "comms/table_definitions.h"

#include <cstdio>
#include <cstring>

#include "comms/comms_services.h"
#include "base/checksums.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"

namespace {

// When null, file mode only computes signatures and writes no bytes anywhere.
std::FILE* gTableDefFile = nullptr;

// The type byte written ahead of a table's four time numbers.
constexpr uint8_t kNsecTypeCode = 14;
// Added to a field's type byte when its access is 1.
constexpr uint8_t kReadOnlyTypeBit = 0x80;
// Sixteen zero bytes take the place of the four time numbers for tables without lapses that are
// not structures.
constexpr uint8_t kZeroTimes[16] = {};
constexpr uint8_t kZeroByte = 0;
// Flags that decide the size written: frames of 4096 bytes, and the card state bit set at run time.
constexpr uint32_t kTableFrames4096 = 0x4000000;
constexpr uint32_t kTableCardRunState = 0x800;

bool IsHidden(const TableRecord& t) { return (t.flags & kTableHidden) != 0; }

// One item of the stream. While the writer resumes, items up to and including the one whose state it
// stopped at are passed over (their bytes were taken before). Answers true when the sink refused the
// item; the writer then holds the state of the write that follows it.
bool Emit(TableDefWriter& w, uint8_t after, const void* data, int32_t length) {
  // While resuming, nothing is written; the item whose state matches ends the skipping, so the
  // item after it is written.
  if (w.skipTo != kResumeStart) {
    if (w.skipTo == after) w.skipTo = kResumeStart;
    return false;
  }
  // A zero from the writer means the bytes were accepted, which is always so in file mode.
  if (WriteTableDefBytes(&w, data, length) == 0) return false;
  w.resumeState = after;
  return true;
}

bool EmitText(TableDefWriter& w, uint8_t after, const char* text) {
  return Emit(w, after, text, static_cast<int32_t>(std::strlen(text)) + 1);
}

bool EmitNumber(TableDefWriter& w, uint8_t after, uint32_t value) {
  // While skipping, the work buffer is left alone because its bytes are not written.
  if (w.skipTo == kResumeStart) StoreBigEndian32(w.work, value);
  return Emit(w, after, w.work, 4);
}

const char* TextAt(LoggerAddr text) { return text != 0 ? HostPtr<const char>(text) : ""; }

// The dimensions up to the last that is not 1, then the 0 word.
bool EmitDimensions(TableDefWriter& w, const FieldRecord& f) {
  uint32_t dims[3] = {f.d1, f.d2, f.d3};
  // Trailing 1s are dropped: dimensions 5, 1, 1 give k = 1 and the bytes 5 then 0 (8 bytes); 1, 1,
  // 1 give only the 0 word.
  int32_t k = 3;
  while (k > 0 && dims[k - 1] == 1) --k;
  if (w.skipTo == kResumeStart) {
    for (int32_t i = 0; i < k; ++i) StoreBigEndian32(w.work + 4 * i, dims[i]);
    StoreBigEndian32(w.work + 4 * k, 0);
  }
  return Emit(w, kResumeAfterDimensions, w.work, 4 * k + 4);
}

bool EmitField(TableDefWriter& w, const FieldRecord& f) {
  // The low byte of the type, with kReadOnlyTypeBit added for read-only access.
  uint8_t type =
      static_cast<uint8_t>((static_cast<uint32_t>(f.type) & 0xFF) + (f.access == 1 ? kReadOnlyTypeBit : 0));
  // The description text fills both the processing slot and the description slot.
  const char* processing = TextAt(f.description);
  uint32_t first = f.firstIndex;
  if (f.type == kTypeString) {
    auto innermost = static_cast<uint32_t>(
        LastDimension(static_cast<int32_t>(f.d1), static_cast<int32_t>(f.d2), static_cast<int32_t>(f.d3)));
    // String fields count the first index in characters: first index 3 with an innermost dimension
    // of 16 gives 33.
    first = (first - 1) * innermost + 1;
  }
  // The short-circuit stops at the first refused item, so a resume begins right after it.
  return Emit(w, kResumeAfterFieldType, &type, 1) || EmitText(w, kResumeAfterFieldName, TextAt(f.name)) ||
         Emit(w, kResumeAfterFieldZero, &kZeroByte, 1) || EmitText(w, kResumeAfterProcessing, processing) ||
         EmitText(w, kResumeAfterUnits, TextAt(f.units)) ||
         EmitText(w, kResumeAfterDescription, processing) || EmitNumber(w, kResumeAfterFirstIndex, first) ||
         EmitNumber(w, kResumeAfterCount, f.count) || EmitDimensions(w, f);
}

// The field slots. An empty slot writes nothing; it brings the count of empty slots up to date in its
// own count word and in those of the empty slots directly before it. A slot in use carries the count of
// empty slots before it.
bool EmitFieldSlots(TableDefWriter& w, TableRecord& t) {
  // The slot and empty count are reset only on a fresh listing; a resumed call continues at the
  // stored slot and repeats that field with its earlier items skipped.
  if (w.skipTo == kResumeStart) {
    w.fieldSlot = 0;
    w.emptySlots = 0;
  }
  auto* fields = HostPtr<FieldRecord>(t.fields);
  for (; w.fieldSlot < t.fieldCount; ++w.fieldSlot) {
    FieldRecord& f = fields[w.fieldSlot];
    if (f.count == 0) {
      ++w.emptySlots;
      // The count is cumulative: for counts 5, 0, 0, 7, slots 1 and 2 both end with 2, and slot 3
      // also carries 2.
      for (int32_t i = w.fieldSlot; i >= 0 && fields[i].count == 0; --i)
        fields[i].word13 = static_cast<uint32_t>(w.emptySlots);
      continue;
    }
    f.word13 = static_cast<uint32_t>(w.emptySlots);
    if (EmitField(w, f)) return true;
  }
  return false;
}

bool ListTable(TableDefWriter& w, TableRecord& t) {
  bool fileMode = w.target == 0;
  // The seed matters only in file mode, the one place WriteTableDefBytes updates the signature.
  if (w.skipTo == kResumeStart) w.signature = kSignatureSeed;
  if (EmitText(w, kResumeAfterName, t.name) ||
      EmitNumber(w, kResumeAfterSize, static_cast<uint32_t>(TableSizeForDefinitions(&t))))
    return true;
  // In signature-only modes, a table is just its name, its size and the 2-byte big-endian
  // signature from an earlier file-mode listing.
  if (w.mode != kTableDefFull && w.mode != kTableDefFullNoVersion) {
    if (w.skipTo == kResumeStart) {
      w.work[0] = static_cast<uint8_t>(t.definitionSignature >> 8);
      w.work[1] = static_cast<uint8_t>(t.definitionSignature);
    }
    return Emit(w, kResumeAfterSignature, w.work, 2);
  }
  if (Emit(w, kResumeAfterTimeType, &kNsecTypeCode, 1)) return true;
  // Times are sent in seconds and nanoseconds: 250 microseconds into the second becomes 250000.
  if (t.lapses != 0 || (t.flags & kTableStructure) != 0) {
    if (EmitNumber(w, kResumeAfterTimeIntoSec, static_cast<uint32_t>(t.timeIntoSec)) ||
        EmitNumber(w, kResumeAfterTimeIntoNsec, static_cast<uint32_t>(t.timeIntoUsec) * 1000u) ||
        EmitNumber(w, kResumeAfterIntervalSec, static_cast<uint32_t>(t.intervalSec)) ||
        EmitNumber(w, kResumeAfterIntervalNsec, static_cast<uint32_t>(t.intervalUsec) * 1000u))
      return true;
  } else if (Emit(w, kResumeAfterZeroTimes, kZeroTimes, sizeof kZeroTimes)) {
    return true;
  }
  if (EmitFieldSlots(w, t) || Emit(w, kResumeAfterClosingZero, &kZeroByte, 1)) return true;
  // Keeps the low 16 bits of the signature over this table's bytes, so later signature-only
  // listings can send them.
  if (fileMode) t.definitionSignature = w.signature & 0xFFFF;
  return false;
}

// Other values in resumeState are treated as a fresh start.
bool IsResumeState(uint8_t s) { return s == 1 || (s >= 3 && s <= 22); }

void StoreTablePosition(int32_t index, uint16_t position) {
  if (index < 0 || index >= gTableCount || gTables[index] == 0) return;
  // Stored in host byte order; TablePosition reads it back the same way.
  std::memcpy(TableAt(index)->lockBytes, &position, sizeof position);
}

}  // namespace

uint16_t TablePosition(const TableRecord& table) {
  uint16_t position;
  std::memcpy(&position, table.lockBytes, sizeof position);
  return position;
}

void InitTableDefWriter(TableDefWriter* writer, LoggerAddr target) {
  writer->messageWords[0] = 1000;
  writer->messageWords[1] = 0;
  // A nonzero target has its first word cleared.
  if (target != 0) StoreAt<uint32_t>(HostPtr(target), 0);
  writer->target = target;
  writer->mode = kTableDefFull;
  writer->resumeState = kResumeStart;
  writer->skipTo = kResumeStart;
  writer->pendingLength = 0;
  writer->pendingData = nullptr;
}

std::FILE* GetRecordDumpFile() { return gTableDefFile; }
void SetRecordDumpFile(std::FILE* f) { gTableDefFile = f; }

int32_t WriteTableDefBytes(TableDefWriter* writer, const void* data, int32_t length) {
  if (data == nullptr || length <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // With a target, a nonzero answer means refused; a target without a sink always refuses.
  if (writer->target != 0) return writer->sink != nullptr ? writer->sink(writer, bytes, length) : 1;
  writer->signature = CalcSignature(static_cast<uint16_t>(writer->signature), bytes, bytes + length);
  if (std::FILE* f = GetRecordDumpFile(); f != nullptr) std::fwrite(bytes, 1, static_cast<size_t>(length), f);
  return 0;
}

int32_t TableSizeForDefinitions(const TableRecord* table) {
  const TableRecord& t = *table;
  int32_t declared = TableSize(t);
  int32_t card = t.cardRing.size;
  // A stopped table reports its declared size plus the card ring size.
  if ((t.flags & kTableStopped) != 0)
    return static_cast<int32_t>(static_cast<uint32_t>(declared) + static_cast<uint32_t>(card));
  if ((t.flags & (kTableCardOut | kTableFrames4096)) != 0) {
    if ((t.flags & kTableCardOut) != 0 && (t.flags & kTableCardRunState) != 0) return declared;
    // For example, declared 100 and card 500 with the 4096-frame flag and no fill-stop give 500.
    if (declared <= card && (t.flags & kTableFillStop) == 0) return card;
  }
  return declared;
}

int32_t WriteTableDefinitions(uint8_t tableNumber, TableDefWriter* writer, int32_t includeHidden) {
  TableDefWriter fresh;
  // Without a writer, a local one lists in file mode.
  if (writer == nullptr) {
    InitTableDefWriter(&fresh, 0);
    writer = &fresh;
  }
  TableDefWriter& w = *writer;
  bool fileMode = w.target == 0;
  w.includeHidden = static_cast<uint8_t>(includeHidden != 0);

  // Bytes a sink left pending must be taken before anything new is emitted; otherwise the call
  // answers 1 again.
  if (w.pendingLength != 0) {
    if (w.sink == nullptr || w.sink(&w, w.pendingData, w.pendingLength) != 0) return 1;
    w.pendingLength = 0;
    w.pendingData = nullptr;
  }

  if (!IsResumeState(w.resumeState)) w.resumeState = kResumeStart;
  bool signatureOnly = w.mode != kTableDefFull && w.mode != kTableDefFullNoVersion;
  if (w.resumeState == kResumeStart) {
    w.flushPending = 0;
    w.skipTo = kResumeStart;
    // Table 0 lists every table; table n lists only position n - 1.
    if (tableNumber == 0) {
      w.position = 0;
      w.visibleCounter = 0;
      w.listingEnd = static_cast<int16_t>(gTableCount);
    } else {
      w.position = static_cast<uint8_t>(tableNumber - 1);
      w.listingEnd = tableNumber;
      w.visibleCounter = kSingleTableListing;
    }
    // The signature-only version byte must be followed by waiting until the port is ready before
    // any tables are sent.
    if (!fileMode) {
      if (signatureOnly) {
        w.signature = kSignatureSeed;
        uint8_t version = kTableDefSignatureOnly;
        if (Emit(w, kResumeAfterSignatureVersion, &version, 1)) return 1;
        w.flushPending = 1;
      } else if (w.mode != kTableDefFullNoVersion) {
        uint8_t version = 1;
        if (Emit(w, kResumeAfterVersion, &version, 1)) return 1;
      }
    }
  } else {
    // Resuming at a version-byte state skips nothing, since that byte was the only item written.
    w.skipTo = w.resumeState;
    if (w.resumeState == kResumeAfterSignatureVersion || w.resumeState == kResumeAfterVersion)
      w.skipTo = kResumeStart;
    if (w.resumeState == kResumeAfterSignatureVersion) w.flushPending = 1;
    w.resumeState = kResumeStart;
  }
  // A busy port saves the after-version state and answers 1, so the caller must call again.
  if (w.flushPending != 0) {
    if (OsNodixPortReady(static_cast<int32_t>(w.target), 1) != 0) {
      w.resumeState = kResumeAfterSignatureVersion;
      return 1;
    }
    w.flushPending = 0;
  }

  for (; w.position < w.listingEnd; ++w.position) {
    if (w.position >= gTableCount || gTables[w.position] == 0) continue;
    TableRecord& t = *TableAt(w.position);
    bool list = w.includeHidden != 0 || !IsHidden(t);
    // For tables 0 visible, 1 hidden, 2 visible: slot 0 gets 0, slot 1 gets 1 and is then
    // overwritten with 2.
    if (fileMode && w.visibleCounter != kSingleTableListing && w.skipTo == kResumeStart) {
      StoreTablePosition(static_cast<int32_t>(w.visibleCounter), w.position);
      if (!IsHidden(t)) ++w.visibleCounter;
      list = true;
    }
    if (list && ListTable(w, t)) return 1;
    w.skipTo = kResumeStart;
    if (w.position == 0xFF) break;  // the position is one byte: 255 is the last there is
  }

  // Slots from one past the visible count onward are marked with the table count.
  if (fileMode && w.visibleCounter != kSingleTableListing) {
    ++w.visibleCounter;
    for (int32_t i = static_cast<int32_t>(w.visibleCounter); i < gTableCount; ++i)
      StoreTablePosition(i, static_cast<uint16_t>(gTableCount));
  }
  w.resumeState = kResumeStart;
  return 0;
}

// Lists every table, hidden ones included, in file mode, refreshing signatures and positions.
void WriteAllTableDefinitions() { WriteTableDefinitions(0, nullptr, 1); }
