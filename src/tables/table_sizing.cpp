#include "tables/table_sizing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "comms/comms_services.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/numeric.h"
#include "statements/pass1_declarations.h"
#include "base/text_util.h"
#include "base/run_options.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/card_files.h"
#include "tables/system_tables.h"
#include "tables/tables_services.h"
#include "values/variables.h"

LoggerAddr gTableInfoData = 0;
int32_t gPublicTableIndex = -1;
LoggerAddr gScratchRecord = 0;
uint8_t gCardUsed = 0;
uint8_t gStatusFieldMap[kStatusFieldCount];
int32_t gStatusFieldMapCount = 0;

namespace {

LoggerAddr gRecordBuffers[3];

constexpr int32_t kStartTimeField = 7;
constexpr int32_t kMemoryFreeField = 24;
constexpr int32_t kCardStatusField = 29;
constexpr int32_t kSystemRecordHeaderBytes = 12;

// Frames reserved beside the records: k is 3 for frames of the nominal size or more, else 1.
int32_t ExtraFrames(int32_t frameBytes) { return frameBytes >= kNominalFrameBytes ? 3 : 1; }

// Bytes an automatic table commits before its share of the free memory.
int64_t CommittedBytes(const TableRecord& t) {
  int64_t frames = 2 * kNominalFrameBytes / t.frameBytes + 1 / t.recordsPerFrame + ExtraFrames(t.frameBytes);
  return frames * t.frameBytes;
}

float SecsPerRecord(const TableRecord& t) { return BitsToFloat(t.secsPerRecord); }

// Bytes per second a table needs; 0 for a table that takes no share (no positive finite rate).
float ByteRate(const TableRecord& t) {
  float secs = SecsPerRecord(t);
  if (!(secs > 0.0f) || std::isinf(secs)) return 0.0f;
  return static_cast<float>(t.frameBytes) / (static_cast<float>(t.recordsPerFrame) * secs);
}

// The user tables: slots 1 .. gUserTableLimit - 1 not marked system.
template <typename F>
void ForEachUserTable(F f) {
  int32_t limit = std::min(gUserTableLimit, gTableCount);
  for (int32_t i = 1; i < limit; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && (t->flags & kTableSystem) == 0) f(*t);
  }
}

uint8_t* StatusValues() { return HostPtr<uint8_t>(StatusTable()->ring.start) + kSystemRecordHeaderBytes; }

void SetSize(TableRecord& t, int32_t size) { t.ring.size = size; }

// The slow-sequence fields of Status hold one element per slow sequence.
void FixStatusSlowSequenceFields() {
  // The sequence number left by pass 2 counts the main sequence, the background sequence and the slow
  // sequences the program declares.
  int32_t m = std::max(0, static_cast<int32_t>(gSequenceNumber) - 1);
  FieldRecord* fields = StatusFields();
  TableRecord* status = StatusTable();
  gStatusFieldMapCount = 0;
  int32_t absent = 0;
  for (int32_t i = 0; i < kStatusFieldCount; ++i) {
    FieldRecord& f = fields[i];
    if (f.count == 0xFFFFFFFFu) {
      auto bytes = static_cast<int32_t>(f.bytes);
      int32_t shrunk = bytes / 4 * m;
      f.count = f.d1 = static_cast<uint32_t>(m);
      f.bytes = static_cast<uint32_t>(shrunk);
      status->recordBytes -= bytes - shrunk;
    }
    if (f.count == 0)
      ++absent;
    else
      gStatusFieldMap[gStatusFieldMapCount++] = static_cast<uint8_t>(absent);
  }
}

void RegisterTableInfo() {
  gUserTableLimit = gTableCount;
  LayOutTableInfoFields(CountUserTables());
  const FieldRecord& last = TableInfoFields()[kTableInfoFieldCount - 1];
  int32_t bytes = static_cast<int32_t>(last.offset + last.bytes) + 16;
  gMaxTableBytes = std::max(gMaxTableBytes, bytes);
  auto* buffer = static_cast<uint8_t*>(MemAlloc(bytes));
  gTableInfoData = AddrOf(buffer) + kSystemRecordHeaderBytes;
  TableRecord* info = TableInfoTable();
  *info = TableRecord{};
  RegisterTable(1, info, kTableInfoFieldCount, AddrOf(buffer), bytes, "DataTableInfo",
                AddrOf(TableInfoFields()), 1);
}

void RegisterPublicTable() {
  int32_t fields = BuildPublicTable();
  if (fields <= 0) {
    gPublicTableIndex = -1;
    return;
  }
  auto* record = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
  gPublicTableIndex = gTableCount;
  RegisterTable(1, record, fields, gDataAreaBase[1] - kDataAreaHeaderBytes,
                ClampToInt(4 * static_cast<int64_t>(gDataAreaNext[1])), "Public", gPublicFieldArray, 0);
}

// How names compare without regard to case: upper-cased, trailing blanks dropped; empty names match
// nothing.
std::string NameKey(const char* name) {
  std::string key;
  for (const char* p = name; p != nullptr && *p != '\0'; ++p) key += ToUpper(*p);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  return key;
}

// The fields of the structure tables by {table name, field name}: the first table in slot order with
// the name, and in it the first field.
class StructureFieldIndex {
 public:
  FieldRecord* Find(const std::string& table, const std::string& field) {
    if (!built_) Build();
    auto found = fields_.find(table + '\0' + field);
    return found != fields_.end() ? found->second : nullptr;
  }

 private:
  void Build() {
    built_ = true;
    for (int32_t i = 1; i < gTableCount; ++i) {
      TableRecord* t = TableAt(i);
      if (t == nullptr || (t->flags & kTableStructure) == 0) continue;
      std::string table = NameKey(t->name);
      auto* fields = HostPtr<FieldRecord>(t->fields);
      for (int32_t j = 0; !table.empty() && fields != nullptr && j < t->fieldCount; ++j) {
        std::string field = NameKey(FieldName(&fields[j]));
        if (!field.empty()) fields_.emplace(table + '\0' + field, &fields[j]);
      }
    }
  }
  bool built_ = false;
  std::unordered_map<std::string, FieldRecord*> fields_;
};

// A Units entry that names a member of a structure ("Name.Member") gives the member field of that
// structure's table its units.
bool AssignStructureUnits(const UnitsRecord& entry, StructureFieldIndex& index) {
  const char* dot = std::strchr(entry.name, '.');
  if (dot == nullptr) return false;
  std::string table = NameKey(std::string(entry.name, static_cast<size_t>(dot - entry.name)).c_str());
  std::string member = NameKey(dot + 1);
  FieldRecord* field = table.empty() || member.empty() ? nullptr : index.Find(table, member);
  if (field == nullptr) return false;
  auto length = static_cast<int32_t>(std::strlen(entry.units));
  auto* units = static_cast<char*>(MemAlloc(length + 1));
  std::memcpy(units, entry.units, static_cast<size_t>(length) + 1);
  field->units = AddrOf(units);
  return true;
}

// The Units entries that no field took: a structure member named with its structure, or an error at
// the entry's line. The entries are released afterwards.
void CheckUnitsDeclarations() {
  int32_t line = gCurrentLine;
  StructureFieldIndex structureFields;
  // The entries of one name and element number, for the duplicates of an entry a structure took.
  std::unordered_map<std::string, std::vector<int32_t>> sameEntries;
  auto sameKey = [](const UnitsRecord& u) { return NameKey(u.name) + '\0' + std::to_string(u.element); };
  for (int32_t i = 0; i < gUnitsCount; ++i) {
    UnitsRecord& entry = gUnitsList[i];
    if (!NameKey(entry.name).empty()) sameEntries[sameKey(entry)].push_back(i);
  }
  for (int32_t i = 0; i < gUnitsCount; ++i) {
    UnitsRecord& entry = gUnitsList[i];
    if (entry.assigned != 0) continue;
    if (AssignStructureUnits(entry, structureFields)) entry.assigned = 1;
    gCurrentLine = entry.line;
    if (entry.assigned == 0) {
      if (entry.element > 1)
        ReportError("Cannot assign units to %s(%d), a singular element of an array, unless the element is "
                    "aliased and the units are assigned to the alias name.",
                    entry.name, static_cast<int>(entry.element));
      else
        ReportError("Can't assign units to %s, it must be declared Public or referenced as a source in a "
                    "Data Table.",
                    entry.name);
      continue;
    }
    // Once the message buffer is full further messages show nowhere; stopping keeps many entries of
    // one name from costing the square of their number.
    for (int32_t j : sameEntries[sameKey(entry)]) {
      if (gMessagesFull != 0) break;
      if (j != i) ReportError("%s already assigned Units %s.", entry.name, entry.units);
    }
  }
  // Messages after these carry no line.
  gCurrentLine = line;
  MemFree(gUnitsList);
  gUnitsList = nullptr;
  gUnitsCount = 0;
}

// Name parts in the order of their upper-case forms.
bool NamePartBefore(const NamePart& a, const NamePart& b) {
  size_t n = std::min(a.length, b.length);
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(ToUpper(a.text[i]));
    auto y = static_cast<unsigned char>(ToUpper(b.text[i]));
    if (x != y) return x < y;
  }
  return a.length < b.length;
}

// The index ranges of the earlier fields of one name: where each starts, and the union of those with
// elements, so that whether a new range meets any of them costs a logarithm, not a walk over them.
class EarlierRanges {
 public:
  // A range meets an earlier one when the earlier one starts inside it or it starts inside the earlier.
  bool Meets(int64_t first, int64_t count) const {
    auto start = starts_.lower_bound(first);
    if (start != starts_.end() && *start < first + count) return true;
    auto cover = covered_.upper_bound(first);
    return cover != covered_.begin() && first < std::prev(cover)->second;
  }
  void Add(int64_t first, int64_t count) {
    starts_.insert(first);
    if (count <= 0) return;
    int64_t end = first + count;
    auto it = covered_.upper_bound(first);
    if (it != covered_.begin() && std::prev(it)->second >= first) {
      --it;
      first = it->first;
    }
    while (it != covered_.end() && it->first <= end) {
      end = std::max(end, it->second);
      it = covered_.erase(it);
    }
    covered_.emplace(first, end);
  }

 private:
  std::set<int64_t> starts_;
  std::map<int64_t, int64_t> covered_;  // disjoint [start, end) ranges
};

// Two fields of one name report a duplicate once for every earlier field whose index range overlaps
// theirs, in field order. Fields are grouped by name first, and a field's earlier fields are walked only
// when the union of their ranges says that it meets one, so that a table of many fields of one name
// sampled in parts costs no comparison of every field with every other; each walk gives at least one
// message, and the walks end once the message buffer is full.
void CheckDuplicateFields(const TableRecord& t) {
  auto* fields = HostPtr<FieldRecord>(t.fields);
  if (fields == nullptr || t.fieldCount < 2) return;
  auto elements = [](const FieldRecord& f) -> int64_t {
    if (f.type != kTypeString) return f.count;
    int32_t length = std::max(1, InnermostDimension(&f));
    return f.count / length;
  };
  auto overlap = [&](const FieldRecord& f, const FieldRecord& g) {
    int64_t a = f.firstIndex, b = g.firstIndex;
    return (a >= b && a < b + elements(g)) || (b >= a && b < a + elements(f));
  };
  std::vector<NamePart> names(static_cast<size_t>(t.fieldCount));
  std::vector<int32_t> order;
  for (int32_t i = 0; i < t.fieldCount; ++i) {
    if (fields[i].count == 0) continue;
    names[static_cast<size_t>(i)] = NamePartOf(FieldName(&fields[i]));
    if (names[static_cast<size_t>(i)].text != nullptr) order.push_back(i);
  }
  auto name = [&](int32_t i) -> const NamePart& { return names[static_cast<size_t>(i)]; };
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (NamePartBefore(name(a), name(b))) return true;
    if (NamePartBefore(name(b), name(a))) return false;
    return a < b;
  });
  // For a field that meets an earlier one: where its group starts in `order`, and its own place there.
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  std::vector<size_t> groupStart(static_cast<size_t>(t.fieldCount), kNone);
  std::vector<size_t> place(static_cast<size_t>(t.fieldCount), kNone);
  for (size_t run = 0; run < order.size();) {
    size_t end = run + 1;
    while (end < order.size() && !NamePartBefore(name(order[run]), name(order[end]))) ++end;
    if (end - run > 1) {
      EarlierRanges earlier;
      for (size_t k = run; k < end; ++k) {
        const FieldRecord& f = fields[order[k]];
        int64_t first = f.firstIndex;
        // An empty name equals nothing.
        if (name(order[k]).text[0] != '\0' && earlier.Meets(first, elements(f))) {
          groupStart[static_cast<size_t>(order[k])] = run;
          place[static_cast<size_t>(order[k])] = k;
        }
        if (name(order[k]).clean) earlier.Add(first, elements(f));
      }
    }
    run = end;
  }
  for (int32_t i = 0; i < t.fieldCount; ++i) {
    size_t start = groupStart[static_cast<size_t>(i)];
    if (start == kNone) continue;
    // The earlier fields of the name stand before the field in its group, in field order.
    for (size_t k = start; k < place[static_cast<size_t>(i)]; ++k) {
      if (!name(order[k]).clean || !overlap(fields[i], fields[order[k]])) continue;
      ReportError("Duplicate field name %s in DataTable %s.", FieldName(&fields[i]), t.name);
      if (gMessagesFull != 0) return;
    }
  }
}

void ResetSizingState() {
  gTableInfoData = 0;
  gPublicTableIndex = -1;
  gScratchRecord = 0;
  gCardUsed = 0;
  gStatusFieldMapCount = 0;
  for (LoggerAddr& b : gRecordBuffers) b = 0;
}
CompileStateReset gSizingReset(&ResetSizingState);

}  // namespace

int32_t LapseAllowance(const TableRecord& table) {
  if (table.lapses == 0 || table.recordBytes <= 0) return 0;
  return ClampToInt(std::abs(static_cast<int64_t>(table.lapses)) * 16 / table.recordBytes + 1);
}

void LayoutTableMemory(int32_t n, TableRing* ring, TableRecord* table, int32_t mode) {
  if (table->frameBytes == 0) {
    table->recordsPerFrame = 1;
    if (table->lapses != 0 && table->recordBytes > 0) {
      int32_t perFrame = std::min((kNominalFrameBytes - 16) / table->recordBytes, n);
      if (perFrame < 2)
        table->lapses = 0;
      else
        table->recordsPerFrame = perFrame;
    }
    table->frameBytes = ClampToInt(static_cast<int64_t>(table->recordsPerFrame) * table->recordBytes + 16);
  }
  if (ring == nullptr) return;

  int64_t frameBytes = table->frameBytes;
  int64_t bytes = frameBytes;
  if (TableSize(*table) != 1)
    bytes = (int64_t{n} / table->recordsPerFrame + ExtraFrames(table->frameBytes) +
             2 * kNominalFrameBytes / frameBytes) *
            frameBytes;
  if (MemoryLogEnabled()) {
    char line[64];
    FormatBounded(line, sizeof line, "Table: %s\r\n", table->name);
    AppendMemTrace(line);
  }
  void* block = bytes > 0 && bytes <= kMaxAllocation ? MemAlloc(static_cast<int32_t>(bytes)) : nullptr;
  if (block == nullptr) {
    ReportError("Out of Memory; Unable to allocate table %s.", table->name);
    return;
  }
  LoggerAddr start = AddrOf(block);
  ring->start = ring->write = ring->frameStart = ring->frameEnd = start;
  ring->end = start + static_cast<LoggerAddr>(bytes);
  ring->bytes = static_cast<int32_t>(bytes);
  table->cardRing.copyPosition = start;
  if (ring == &table->ring) {
    if ((table->flags & kTableHasDataEvent) != 0 && (table->flags & kTableCalled) != 0 &&
        mode != kLayoutNoPreTriggerCheck && n <= PreTriggerCount(*table))
      ReportError("DataEvent pretrigger (%d records) must be less than DataTable size (%d records).",
                  static_cast<int>(PreTriggerCount(*table)), static_cast<int>(n));
    table->work = table->ring;
  }
}

void AllocTableWorkBuffers() {
  gMaxTableBytes = std::max(gMaxTableBytes, StatusTable()->recordBytes);
  gRecordBuffers[0] = AddrOf(MemAlloc(gMaxTableBytes + 16));
  gRecordBuffers[1] = AddrOf(MemAlloc(gMaxTableBytes + 16));
  gRecordBuffers[2] = AddrOf(MemAlloc(ClampToInt(2 * static_cast<int64_t>(gMaxTableBytes) + 32)));
  if (gMaxRecordBytes != 0) gScratchRecord = AddrOf(MemAlloc(gMaxRecordBytes));
}

void InitVariableValues() {
  for (int32_t i = 0; i < gVariableCount; ++i) {
    VariableRecord& v = gVariables[i];
    int area = v.area & 1;
    if (gDataAreaEnd[area] == kDataAreaOpenEnd) continue;
    LoggerAddr at = VariableValueAddress(v);
    int64_t bytes = std::min<int64_t>(v.descriptor.bytes, static_cast<int64_t>(gDataAreaEnd[area]) - at);
    if (bytes <= 0) continue;
    if (v.initialValues != 0) {
      int64_t given = std::min<int64_t>(bytes, MemBlockSize(HostPtr(v.initialValues)));
      std::memcpy(HostPtr(at), HostPtr(v.initialValues), static_cast<size_t>(given));
      if (v.kind != kKindLocal) {
        MemFree(HostPtr(v.initialValues));
        v.initialValues = 0;
      }
    } else if (v.aliasOf < 0) {
      MemZero(HostPtr(at), static_cast<size_t>(bytes));
    }
  }
  for (int area = 0; area < 2; ++area)
    if (gDataAreaEnd[area] != kDataAreaOpenEnd)
      std::memset(HostPtr(gDataAreaBase[area] - kDataAreaHeaderBytes), 0, kDataAreaHeaderBytes);
}

uint32_t NextFrameStamp(uint32_t base, uint32_t previous) {
  uint32_t s = base & 0xFFFF;
  if (s == 0 || s == previous)
    s += 1;
  else if (s == 0xFFFF)
    s = 0xFFFE;
  return s;
}

namespace {

// A table left open at the end of the program: the message, and no user tables after all.
void DropUnclosedTable() {
  ReportError("DataTable ... EndTable not matched.");
  AllocTableWorkBuffers();
  OsTableMemoryReset();
  gTableCount = 1;
  gUserTableLimit = 0;
  gBusStatusIndex = -1;
}

// The tables the system registers after the program's own: DataTableInfo, the constant table and
// Public; then the Units entries that no field took.
void RegisterClosingTables() {
  // Only user tables call for DataTableInfo: the bus status and structure tables that the system
  // registers itself do not.
  if (CountUserTables() > 0) RegisterTableInfo();
  if (gWarnUnused != 0) WarnUnusedDeclarations();
  BuildConstTable(1);
  if (gErrorCount == 0) RegisterPublicTable();
  if (gErrorCount == 0) CheckUnitsDeclarations();
}

// What the tables of fixed size leave of the free memory to the automatic ones.
struct MemoryDemand {
  int64_t used = 4096;  // bytes committed
  float rate = 0.0f;    // bytes a second the automatic tables need
};

// Fixed sizes first; the automatic tables only count what they commit and the rate they need.
MemoryDemand LayOutFixedTables() {
  MemoryDemand demand;
  ForEachUserTable([&](TableRecord& t) {
    if ((t.flags & kTableCalled) == 0) {
      t.flags &= ~kTableCardOut;
      t.cardRing.size = 0;
      SetSize(t, 1);
      t.lapses = 0;
    }
    if (TableSize(t) >= 0) {
      LayoutTableMemory(ClampToInt(static_cast<int64_t>(TableSize(t)) + LapseAllowance(t)), &t.ring, &t,
                        kLayoutNoPreTriggerCheck);
      return;
    }
    // Its size is not known yet: the frame takes as many records as fit, so that its lapses and interval
    // survive the geometry.
    LayoutTableMemory(std::numeric_limits<int32_t>::max(), nullptr, &t, 0);
    demand.used += CommittedBytes(t);
    if (t.cardRing.size == 0) demand.used += static_cast<int64_t>(LapseAllowance(t)) * t.recordBytes;
    demand.rate += ByteRate(t);
  });
  return demand;
}

// The seconds of data the free memory holds for the automatic tables; 0 when there are none. A table
// whose records come slower than the memory lasts keeps two records and leaves its share to the others.
float SecondsHeldByFreeMemory(MemoryDemand demand) {
  // Memory already committed beyond the free block leaves none, rather than wrapping to a huge figure.
  auto secondsHeld = [&]() -> float {
    int64_t free = static_cast<int64_t>(LargestFreeBlock()) - demand.used;
    return free <= 0 ? 0.0f : static_cast<float>(free) / demand.rate;
  };
  if (demand.rate == 0.0f) return 0.0f;
  float held = secondsHeld();
  if (held <= 0.0f) {
    ReportError("Not enough memory for DataTables.");
    return held;
  }
  ForEachUserTable([&](TableRecord& t) {
    if (TableSize(t) >= 0 || !(SecsPerRecord(t) >= held)) return;
    SetSize(t, 2);
    LayoutTableMemory(2 + LapseAllowance(t), &t.ring, &t, kLayoutNoPreTriggerCheck);
    demand.rate -= ByteRate(t);
    demand.used -= CommittedBytes(t);
    if (demand.rate > 0.0f) held = secondsHeld();
  });
  return held;
}

// Each table's duplicate fields, the automatic tables' sizes from the seconds the memory holds, and the
// frame stamps.
void SizeAutomaticTables(float held) {
  uint32_t statusSeconds = LoadAt<uint32_t>(StatusValues() + StatusFields()[kStartTimeField].offset);
  uint32_t base = (statusSeconds ^ OsGetTicks()) & 0xFFFF;
  uint32_t previousStamp = 0;
  ForEachUserTable([&](TableRecord& t) {
    CheckDuplicateFields(t);
    if (TableSize(t) < 0 && (t.flags & kTableCalled) != 0 && t.recordBytes != 0) {
      float secs = SecsPerRecord(t);
      int32_t size = held > 0.0f && secs > 0.0f ? FloatToLongSaturated(held / secs) : 0;
      size = std::max(size, 2);
      SetSize(t, size);
      int64_t n = t.cardRing.size != 0 ? size : static_cast<int64_t>(size) + LapseAllowance(t);
      LayoutTableMemory(ClampToInt(n), &t.ring, &t, kLayoutNoPreTriggerCheck);
      if (TableSize(t) < t.recordsPerFrame) t.ring.size = t.work.size = t.recordsPerFrame;
    }
    if ((t.flags & kTableCardOut) != 0) gCardUsed = 1;
    previousStamp = NextFrameStamp(base, previousStamp);
    t.stamp = previousStamp << 16;
  });
}

// The card rings' record counts, the DataTableInfo entries and the warnings for tables never called.
void FillTableInfo() {
  FormatFilledTexts();
  const FieldRecord* info = TableInfoFields();
  int32_t k = 0;
  ForEachUserTable([&](TableRecord& t) {
    if ((t.flags & kTableCardOut) != 0 && t.cardRing.bytes != 0 && t.frameBytes > 0) {
      int64_t frames = t.cardRing.bytes / t.frameBytes -
                       (2 * kNominalFrameBytes / t.frameBytes + ExtraFrames(t.frameBytes));
      t.cardRing.size = ClampToInt(frames * t.recordsPerFrame);
    }
    if (gTableInfoData != 0) {
      auto* values = HostPtr<uint8_t>(gTableInfoData);
      char* name = reinterpret_cast<char*>(values + info[0].offset + 24 * k);
      std::memset(name, 0, 24);
      if ((t.flags & kTableHidden) == 0) StrCopyBounded(name, t.name, kTableNameLimit + 1);
      StoreAt<int32_t>(values + info[1].offset + 4 * k, 0);
    }
    if ((t.flags & kTableCalled) == 0) ReportWarning("Table %s, is declared but never called.", t.name);
    ++k;
  });
  for (int32_t i = 1; i < std::min(gUserTableLimit, gTableCount); ++i) UpdateTableInfoEntry(i);
}

}  // namespace

void FinishDataTables() {
  // A run that never reached pass 2 still has its Status table.
  if (gTableCount == 0) InitDataTables();
  OsTableStorageBegin();
  FinishTableFiles();
  FixStatusSlowSequenceFields();
  if (gOpenTableDepth != 0) DropUnclosedTable();
  RegisterClosingTables();

  AllocTableWorkBuffers();
  OsTableStorageEnd();
  InitVariableValues();

  SizeAutomaticTables(SecondsHeldByFreeMemory(LayOutFixedTables()));

  ResetTableFileNumbers();
  InitWirelessInstances();
  if (gErrorCount == 0 && gCardUsed != 0) CheckCardOutTables();
  if (gErrorCount == 0) FillTableInfo();
  if (gErrorCount != 0) gTableCount = 1;

  AnnounceTables();
  LinkPeerRecordsToTables();
  MemFree(gMemoryReserve);
  gMemoryReserve = nullptr;
  StoreAt<int32_t>(StatusValues() + StatusFields()[kMemoryFreeField].offset, LargestFreeBlock());

  OsFileSystemSync();
  if (StatusValues()[StatusFields()[kCardStatusField].offset] == 0) SetStatusMessage(0, "");
  gCurrentMainScan = 0;
}
