/*
 * Builds the system tables and keeps their values current: one bus status table per bus port with
 * fixed fields, the ConstTable made from the declared constants plus an ApplyAndRestart switch,
 * the table-info entries (record interval, sizes, time spans and fill texts) for each user table,
 * and the field array of the public table. BuildConstTable runs twice: phase 0 only lays out the
 * fields and raises gMaxTableBytes, and a later phase allocates, registers and fills the record
 * along with display texts and changed flags for each constant. The ConstTable state, table
 * indexes and public field array are cleared by ResetSystemTables, while the statically allocated
 * bus blocks and texts outlast it.
 */
#include "tables/system_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "comms/comms_services.h"
#include "comms/mqtt_messaging.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/numeric.h"
#include "statements/pass1_declarations.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/table_sizing.h"
#include "tables/tables_services.h"

// -1 until BuildConstTable registers the ConstTable.
int32_t gConstTableIndex = -1;
int32_t gBusStatusIndex = -1;
LoggerAddr gPublicFieldArray = 0;

namespace {

// Bytes before a system table record's values; StampTableInfo writes the time at the start and the
// record number at byte 8.
constexpr int32_t kRecordHeaderBytes = 12;
// Size of each fill text slot in the table-info record.
constexpr int32_t kFilledTextSize = 32;

// One fixed field of a bus status table: its type, element count, the d1 and d2 sizes and the
// access word copied into the field record.
struct BusFieldDefinition {
  const char* name;
  DataType type;
  uint32_t count, d1, d2;
  uint32_t access;
};
// ModuleInfo is a STRING of 6400 bytes, matching its d1 of 50 times d2 of 128; the others are
// single 4-byte values.
constexpr BusFieldDefinition kBusStatusDefinitions[kBusStatusFieldCount] = {
    {"BusLoad", kTypeFloat, 1, 1, 1, 1},      {"ModuleReportCount", kTypeLong, 1, 1, 1, 2},
    {"ActiveModules", kTypeLong, 1, 1, 1, 2}, {"BuffErr", kTypeLong, 1, 1, 1, 2},
    {"RxErrMax", kTypeLong, 1, 1, 1, 2},      {"TxErrMax", kTypeLong, 1, 1, 1, 2},
    {"FrameErr", kTypeLong, 1, 1, 1, 2},      {"ModuleInfo", kTypeString, 6400, 50, 128, 0},
};

// The bus status blocks and the texts the field records name: made once, in the static segment, since
// their addresses go into the registry and into field records.
struct StaticParts {
  BusStatusBlock* blocks;
  LoggerAddr busNames[kBusStatusFieldCount];
  LoggerAddr empty;
  LoggerAddr applyAndRestart;
};
// Made on the first call by a function-local static initializer and kept for the process, since
// compile resets do not touch it.
StaticParts& Statics() {
  static StaticParts s = [] {
    StaticParts p{};
    p.blocks = static_cast<BusStatusBlock*>(StaticAlloc(sizeof(BusStatusBlock) * kBusPorts));
    for (int i = 0; i < kBusStatusFieldCount; ++i) p.busNames[i] = StaticText(kBusStatusDefinitions[i].name);
    p.empty = StaticText("");
    p.applyAndRestart = StaticText("ApplyAndRestart");
    return p;
  }();
  return s;
}

// The ConstTable as built at the start of pass 2 and registered at its end.
struct ConstTableState {
  FieldRecord* fields = nullptr;
  int32_t fieldCount = 0;
  TableRecord* record = nullptr;
  LoggerAddr applyAndRestart = 0;  // the value of the ApplyAndRestart field
  // Display text of each constant, one slot of kConstTableTextSize + 1 characters per field except
  // ApplyAndRestart.
  char (*texts)[kConstTableTextSize + 1] = nullptr;
  // One flag per constant, set by RefreshConstTableText and read through ConstTableEntryChanged.
  uint8_t* changed = nullptr;
  const char* name = nullptr;
};
ConstTableState gConst;

// Drops the ConstTable state and indexes without freeing its arrays.
void ResetSystemTables() {
  gConst = ConstTableState{};
  gConstTableIndex = -1;
  gBusStatusIndex = -1;
  gPublicFieldArray = 0;
}
CompileStateReset gSystemTablesReset(&ResetSystemTables);

const ConstTableDescriptor* Descriptor() {
  return HostPtr<const ConstTableDescriptor>(gConstTableDescriptor);
}

// A MemAlloc copy of the text, terminator included, as an address.
LoggerAddr CopyText(const char* text) {
  auto n = static_cast<int32_t>(std::strlen(text));
  auto* p = static_cast<char*>(MemAlloc(n + 1));
  std::memcpy(p, text, static_cast<size_t>(n) + 1);
  return AddrOf(p);
}

// The value text of a ConstTable field as the settings service shows it.
void FormatConstValue(const FieldRecord& f, const uint8_t* value, char* text) {
  char buffer[kConstTableTextSize + 8];
  switch (f.type) {
    case kTypeString:
      std::memcpy(buffer, value, kConstTableTextSize);
      buffer[kConstTableTextSize] = '\0';
      break;
    case kTypeLong:
      std::snprintf(buffer, sizeof buffer, "%d", LoadAt<int32_t>(value));
      break;
    case kTypeBoolean:
      std::snprintf(buffer, sizeof buffer, "%s", LoadAt<int32_t>(value) != 0 ? "True" : "False");
      break;
    case kTypeDouble:
      std::snprintf(buffer, sizeof buffer, "%.15G", LoadAt<double>(value));
      break;
    default:
      std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(LoadAt<float>(value)));
      break;
  }
  StrCopyBounded(text, buffer, kConstTableTextSize + 1);
}

// The values of a system table's one record, 0 when it has no buffer yet.
uint8_t* SystemValues(TableRecord* t) {
  return t == nullptr || t->ring.start == 0 ? nullptr : HostPtr<uint8_t>(t->ring.start) + kRecordHeaderBytes;
}

// "%d.%d percent filled", "filled, stopped" or "filled, rung" for one ring of a table.
void FilledText(const TableRecord& t, const TableRing& ring, char* text) {
  bool stopped = (t.flags & kTableStopped) != 0;
  int64_t records = ring.recordNumber;
  if (ring.wrapped != 0 || (stopped && records == ring.size)) {
    StrCopyBounded(text, stopped ? "filled, stopped" : "filled, rung", kFilledTextSize);
    return;
  }
  int64_t numerator = stopped ? records : static_cast<int64_t>(ring.write) - ring.start;
  int64_t divisor = stopped ? ring.size : ring.bytes;
  int64_t p = 0;
  // For very large divisors the divisor is divided by 1000 instead of the numerator being
  // multiplied by 1000.
  if (divisor >= 2147483)
    p = numerator / (divisor / 1000);
  else if (divisor != 0)
    p = numerator * 1000 / divisor;
  FormatBounded(text, kFilledTextSize, "%d.%d percent filled", static_cast<int>(p / 10),
                static_cast<int>(p % 10));
}

// The request that names the fields of a variable: its values from the first on, one byte per
// character for a STRING.
ProcessFieldRequest VariableFieldsRequest(const VariableRecord& v) {
  const FieldRecord& d = v.descriptor;
  int64_t elementSize = d.type == kTypeString ? 1 : TypeSize(d.type);
  ProcessFieldRequest r{};
  r.sourceField = AddrOf(&d);
  r.sourceStart = VariableValueAddress(v);
  int64_t bytes = static_cast<int64_t>(d.count) * elementSize;
  r.sourceEnd = r.sourceStart + static_cast<LoggerAddr>(ClampToInt(bytes));
  return r;
}

// A negative aliasOf marks a variable that is not an alias, so each value is listed once.
bool IsPublicTableVariable(const VariableRecord& v) { return v.kind == kKindPublic && v.aliasOf < 0; }

}  // namespace

TableRecord* ConstTableRecord() { return gConst.record; }
const char* ConstTableName() { return gConst.name; }
FieldRecord* ConstTableFields() { return gConst.fields; }
int32_t ConstTableFieldCount() { return gConst.fieldCount; }
// The last field is ApplyAndRestart, which has no text or flag; indexes out of range give "" and
// 0.
const char* ConstTableEntryText(int32_t i) {
  return gConst.texts != nullptr && i >= 0 && i < gConst.fieldCount - 1 ? gConst.texts[i] : "";
}
int32_t ConstTableEntryChanged(int32_t i) {
  return gConst.changed != nullptr && i >= 0 && i < gConst.fieldCount - 1 ? gConst.changed[i] : 0;
}

// The port is masked with kBusPorts - 1 to pick one of the statically allocated blocks.
BusStatusBlock* BusStatusBlockOf(int32_t busPort) { return &Statics().blocks[busPort & (kBusPorts - 1)]; }

// The fields are packed in definition order; STRING fields take count bytes, others 4 per element.
void CreateBusStatusTable(int32_t busPort, const char* tableName) {
  if (RefuseNewTableSlots()) return;
  StaticParts& s = Statics();
  BusStatusBlock* block = BusStatusBlockOf(busPort);
  auto* fields =
      static_cast<FieldRecord*>(MemAlloc(kBusStatusFieldCount * static_cast<int32_t>(sizeof(FieldRecord))));
  uint32_t offset = 0;
  for (int i = 0; i < kBusStatusFieldCount; ++i) {
    const BusFieldDefinition& d = kBusStatusDefinitions[i];
    FieldRecord& f = fields[i];
    f = FieldRecord{};
    f.count = d.count;
    f.d1 = d.d1;
    f.d2 = d.d2;
    f.d3 = 1;
    f.firstIndex = 1;
    f.bytes = d.type == kTypeString ? d.count : 4 * d.count;
    f.offset = offset;
    f.type = d.type;
    f.access = d.access;
    f.name = s.busNames[i];
    f.units = f.description = s.empty;
    offset += f.bytes;
  }
  // The 16 extra bytes hold the header, so the values start kRecordHeaderBytes into the buffer.
  auto bytes = static_cast<int32_t>(offset) + 16;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(bytes));
  block->values = AddrOf(buffer) + kRecordHeaderBytes;
  block->table = TableRecord{};
  // Taken before RegisterTable; each call overwrites it with the newest bus table's index.
  gBusStatusIndex = gTableCount;
  RegisterTable(1, &block->table, kBusStatusFieldCount, AddrOf(buffer), bytes, tableName, AddrOf(fields), 1);
}

// flagAndName holds the hidden flag in its first byte and the table name after it; without a name,
// with a reserved name or with no entries, nothing is built.
void BuildConstTable(int32_t phase) {
  const ConstTableDescriptor* d = Descriptor();
  if (d == nullptr || d->flagAndName[1] == '\0') return;
  const char* name = d->flagAndName + 1;
  if (CheckReservedTableName(name) != 0) return;
  int32_t n = 0;
  for (LoggerAddr e = d->firstEntry; e != 0; e = HostPtr<ConstTableEntry>(e)->next) ++n;
  if (n == 0) return;

  StaticParts& s = Statics();
  // Allocated once with room for n + 1 fields; the second phase reuses these arrays, so n has to
  // match the first phase.
  if (gConst.fields == nullptr) {
    gConst.fields = static_cast<FieldRecord*>(MemAlloc((n + 1) * static_cast<int32_t>(sizeof(FieldRecord))));
    gConst.record = static_cast<TableRecord*>(MemAlloc(sizeof(TableRecord)));
    gConst.texts = static_cast<char(*)[kConstTableTextSize + 1]>(MemAlloc((kConstTableTextSize + 1) * n));
    gConst.changed = static_cast<uint8_t*>(MemAlloc(n));
  }
  gConst.fieldCount = n + 1;
  gConst.name = name;
  TableRecord* t = gConst.record;
  t->fields = t->fieldCursor = AddrOf(gConst.fields);
  t->fieldCount = n + 1;
  StrCopyBounded(t->name, name, kTableNameLimit + 1);

  uint32_t offset = 0;
  int32_t i = 0;
  for (LoggerAddr e = d->firstEntry; e != 0; e = HostPtr<ConstTableEntry>(e)->next, ++i) {
    const ConstTableEntry& entry = *HostPtr<ConstTableEntry>(e);
    FieldRecord& f = gConst.fields[i];
    f = FieldRecord{};
    // Every constant is a single element; the 4 bytes set here are replaced by the type's size or
    // the text size below.
    f.count = f.d1 = f.d2 = f.d3 = f.firstIndex = 1;
    f.bytes = 4;
    f.type = static_cast<DataType>(entry.type);
    f.name = CopyText(entry.constant.name);
    f.units = f.description = s.empty;
    if (f.type == kTypeString) {
      // A STRING constant takes a fixed kConstTableTextSize bytes, whatever the length of its
      // text.
      f.count = f.d1 = f.bytes = kConstTableTextSize;
      const char* text = HostPtr<const char>(entry.constant.text);
      // A text as long as the field or longer is reported, since no room is left for editing it.
      if (text != nullptr && std::strlen(text) >= static_cast<size_t>(kConstTableTextSize))
        ReportError("ConstTable field %s too large to edit, max length is %d.", entry.constant.name,
                    static_cast<int>(kConstTableTextSize));
    } else {
      f.bytes = static_cast<uint32_t>(TypeSize(f.type));
    }
    f.offset = offset;
    offset += f.bytes;
  }
  FieldRecord& last = gConst.fields[n];
  last = FieldRecord{};
  last.count = last.d1 = last.d2 = last.d3 = last.firstIndex = 1;
  last.bytes = 4;
  last.offset = offset;
  last.type = kTypeBoolean;
  last.name = s.applyAndRestart;
  last.units = last.description = s.empty;
  // The values, 4 bytes for ApplyAndRestart and 16 bytes of frame.
  int32_t recordBytes = static_cast<int32_t>(offset) + 4 + 16;
  gMaxTableBytes = std::max(gMaxTableBytes, recordBytes);
  // Phase 0 only sizes the table, so gMaxTableBytes counts it before any table is allocated.
  if (phase == 0) return;

  auto* buffer = static_cast<uint8_t*>(MemAlloc(recordBytes));
  gConstTableIndex = gTableCount;
  RegisterTable(1, t, n + 1, AddrOf(buffer), recordBytes, name, AddrOf(gConst.fields), 1);
  // A non-zero first byte of flagAndName hides the table.
  if (d->flagAndName[0] != 0) t->flags |= kTableHidden;
  uint8_t* values = buffer + kRecordHeaderBytes;
  i = 0;
  for (LoggerAddr e = d->firstEntry; e != 0; e = HostPtr<ConstTableEntry>(e)->next, ++i) {
    const ConstRecord& c = HostPtr<ConstTableEntry>(e)->constant;
    const FieldRecord& f = gConst.fields[i];
    uint8_t* at = values + f.offset;
    switch (f.type) {
      case kTypeString: {
        const char* text = HostPtr<const char>(c.text);
        // The text is copied unterminated and cut to the field size; FormatConstValue adds the
        // terminator for display.
        if (text != nullptr) std::memcpy(at, text, std::min<size_t>(std::strlen(text), kConstTableTextSize));
        break;
      }
      case kTypeLong:
        StoreAt<int32_t>(at, c.intValue);
        break;
      case kTypeDouble:
        StoreAt<double>(at, static_cast<double>(c.floatValue));
        break;
      case kTypeBoolean:
        // BOOLEAN is stored as -1 for true and 0 for false.
        StoreAt<int32_t>(at, c.intValue != 0 ? -1 : 0);
        break;
      default:
        StoreAt<float>(at, c.floatValue);
        break;
    }
    FormatConstValue(f, at, gConst.texts[i]);
  }
  // ApplyAndRestart starts at 0, and its address is kept in gConst.
  gConst.applyAndRestart = AddrOf(values + last.offset);
  StoreAt<int32_t>(values + last.offset, 0);
  // A published ConstTable goes out as one message: its record and topic must fit the client's buffer.
  if (gMqttPublishConstTable != 0) {
    // Only the low 16 bits of each size are added: the record size query and the topic size
    // together must fit kMqttBufferBytes.
    uint32_t bytes = (static_cast<uint32_t>(OsMqttRecordSize(AddrOf(t), kMqttRecordSizeQuery)) & 0xFFFFu) +
                     (static_cast<uint32_t>(OsMqttTopicSize(AddrOf(t))) & 0xFFFFu);
    if (bytes > static_cast<uint32_t>(kMqttBufferBytes))
      ReportError("ConstTable record size too large for MQTT packet. Reduce number of table fields");
  }
}

// Re-reads every constant from the registered record, marks all of them changed, then calls
// OsTablesRegistered; the flags are not cleared here.
void RefreshConstTableText() {
  uint8_t* values = SystemValues(gConst.record);
  if (values == nullptr) return;
  for (int32_t i = 0; i + 1 < gConst.fieldCount; ++i) {
    FormatConstValue(gConst.fields[i], values + gConst.fields[i].offset, gConst.texts[i]);
    gConst.changed[i] = 1;
  }
  OsTablesRegistered();
}

// Only user tables 1 to gTableCount - 1 that are not system tables have an entry.
int32_t UpdateTableInfoEntry(int32_t number) {
  if (number <= 0 || number >= gTableCount || gTableInfoData == 0) return 0;
  TableRecord* t = TableAt(number);
  if (t == nullptr || (t->flags & kTableSystem) != 0) return 0;
  // k is the table's slot among non-system tables: number 5 with tables 0 and 2 being system
  // tables gives slot 3.
  int32_t k = number;
  for (int32_t i = 0; i < number; ++i)
    if (TableAt(i) == nullptr || (TableAt(i)->flags & kTableSystem) != 0) --k;
  const FieldRecord* info = TableInfoFields();
  // info[1].d1 bounds the number of slots.
  if (k < 0 || static_cast<uint32_t>(k) >= info[1].d1) return 0;
  auto* values = HostPtr<uint8_t>(gTableInfoData);
  int32_t changed = 0;

  float secs = BitsToFloat(t->secsPerRecord);
  // A NaN or infinite interval is shown as 0.
  if (std::isnan(secs) || std::isinf(secs)) secs = 0.0f;
  uint8_t* secsAt = values + info[3].offset + 4 * k;
  // Compared by bit pattern, so only a real change of the stored float counts.
  if (LoadAt<uint32_t>(secsAt) != FloatBits(secs)) {
    StoreAt<float>(secsAt, secs);
    changed = 1;
  }
  float days = secs / 86400.0f;

  int32_t sizes[2] = {TableSize(*t), 0};
  // Without a card the card size is 0; with a fill-stop table smaller than the card ring the
  // table's own size is shown.
  if (HwCardPresent() != 0)
    sizes[1] = (t->flags & kTableFillStop) != 0 && TableSize(*t) < t->cardRing.size ? TableSize(*t)
                                                                                    : t->cardRing.size;
  for (int j = 0; j < 2; ++j) {
    uint8_t* sizeAt = values + info[2].offset + 4 * (2 * k + j);
    if (LoadAt<int32_t>(sizeAt) != sizes[j]) {
      StoreAt<int32_t>(sizeAt, sizes[j]);
      changed = 1;
    }
    // The time span each ring covers, in days: records times seconds per record over 86400. It is
    // rewritten on every call and does not count as a change.
    StoreAt<float>(values + info[4].offset + 4 * (2 * k + j),
                   static_cast<float>(LoadAt<int32_t>(sizeAt)) * days);
  }
  return changed;
}

void StampTableInfo() {
  TableRecord* t = TableInfoTable();
  if (gTableInfoData == 0 || t->ring.start == 0) return;
  // The stored number is the one before the increment: a record number of 4 becomes 5 and 4 is
  // written at byte 8.
  ++t->ring.recordNumber;
  auto* header = HostPtr<uint8_t>(t->ring.start);
  LoggerSeconds now = OsGetTime();
  std::memcpy(header, &now, sizeof now);
  StoreAt<uint32_t>(header + 8, t->ring.recordNumber - 1);
}

// Updates the entries of tables 1 to the lower of gUserTableLimit and gTableCount, minus one.
void RefreshTableInfo() {
  int32_t changed = 0;
  int32_t limit = std::min(gUserTableLimit, gTableCount);
  for (int32_t i = 1; i < limit; ++i) changed |= UpdateTableInfoEntry(i);
  // Stamped once per refresh, and only when some entry changed.
  if (changed != 0) StampTableInfo();
}

void FormatFilledTexts() {
  if (gTableInfoData == 0) return;
  const FieldRecord& filled = TableInfoFields()[5];
  auto* text = HostPtr<char>(gTableInfoData) + filled.offset;
  int32_t limit = std::min(gUserTableLimit, gTableCount);
  uint32_t k = 0;
  // Memory ring and card ring texts sit in slots 2k and 2k + 1; slots stop at the field's d1.
  for (int32_t i = 1; i < limit && k < filled.d1; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || (t->flags & kTableSystem) != 0) continue;
    // The memory ring text comes first, then the card ring text.
    FilledText(*t, t->ring, text + kFilledTextSize * (2 * k));
    FilledText(*t, t->cardRing, text + kFilledTextSize * (2 * k + 1));
    ++k;
  }
}

void AnnounceTables() {
  WriteAllTableDefinitions();
  if (gTableInfoData != 0) RefreshTableInfo();
}

// Returns the number of public fields made, 0 on failure; gPublicFieldArray stays 0 unless the
// array is completed.
int32_t BuildPublicTable() {
  gPublicFieldArray = 0;
  // Counting the fields also names them, which marks the Units entries that Dim variables take as well.
  int64_t total = 0;
  for (int32_t i = 0; i < gVariableCount; ++i) {
    const VariableRecord& v = gVariables[i];
    // Aliases and kinds other than Public and Dim take no part.
    if (v.aliasOf >= 0 || (v.kind != kKindPublic && v.kind != kKindDim)) continue;
    ProcessFieldRequest request = VariableFieldsRequest(v);
    request.outputType = -1;
    // With no output array and outputType -1 the call only counts fields; a negative result fails
    // the whole build.
    int32_t n = CreateProcessFields(nullptr, request);
    if (n < 0) return 0;
    // Only Public variables add to the array size.
    if (v.kind == kKindPublic) total += n;
  }
  // Without public fields no array is made.
  if (total == 0) return 0;
  // A request beyond what MemAlloc serves ends the run as failed, as any oversized allocation does.
  int64_t arrayBytes = total * static_cast<int64_t>(sizeof(FieldRecord));
  auto* fields = static_cast<FieldRecord*>(
      MemAlloc(arrayBytes > kMaxAllocation ? -1 : static_cast<int32_t>(arrayBytes)));
  auto count = static_cast<int32_t>(total);

  int32_t made = 0;
  int64_t bytes = 0;
  for (int32_t i = 0; i < gVariableCount && made < count; ++i) {
    VariableRecord& v = gVariables[i];
    // The second pass fills only the fields of Public variables that are not aliases, the ones the
    // first pass counted.
    if (!IsPublicTableVariable(v)) continue;
    FieldRecord& d = v.descriptor;
    ProcessFieldRequest request = VariableFieldsRequest(v);
    request.outputType = static_cast<int32_t>(d.type);
    request.recordOffset = static_cast<int32_t>(d.offset);
    request.firstIndex = static_cast<int32_t>(d.firstIndex);
    // The kind of SampleFieldCal: no suffix, so the fields carry the variables' own names and units, and
    // each field keeps its variable's access word (ReadOnly).
    request.kindWord = kKindSampleFieldCal;
    request.valuesPerElement = 1;
    const char* description = HostPtr<const char>(d.description);
    bool described = description != nullptr && description[0] != '\0';
    if (described) request.processSuffix = d.description;
    int32_t n = CreateProcessFields(fields + made, request, count - made);
    if (n < 0) return 0;
    // The description served once; the variable keeps the empty text from now on.
    if (described) {
      MemFree(HostPtr<char>(d.description));
      d.description = Statics().empty;
    }
    // Bounded by the room left, so made never exceeds the array size.
    made += std::min(n, count - made);
    bytes += d.bytes;
  }
  // gMaxTableBytes becomes the larger of its old value and the public values' total bytes, capped
  // at INT32_MAX.
  gMaxTableBytes = static_cast<int32_t>(std::clamp<int64_t>(bytes, gMaxTableBytes, INT32_MAX));
  // Published only after every field has been made.
  gPublicFieldArray = AddrOf(fields);
  return made;
}
