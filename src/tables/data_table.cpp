/*
 * Builds and keeps the registry of data tables while a program compiles. The Status and
 * DataTableInfo tables are made once in the static segment from the definition arrays below and
 * laid out again on each init. RegisterTable, CreateTableArray and the name checks put tables into
 * gTables, which GrowTableSlots grows in place. Statements queue FinaliserEntry records through
 * AppendFinaliser, and RunFinalisers walks them through FinaliserTable. ResetTableState clears
 * every global between compiles, and InitDataTables sets up a new compile: Status goes in slot 0,
 * then the structure tables and the constant table follow.
 */
#include "tables/data_table.h"

#include <algorithm>
#include <cstring>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "statements/instruction_table.h"
#include "tables/averages.h"
#include "tables/covariance_median.h"
#include "tables/extremes.h"
#include "tables/sample.h"
#include "tables/structure_types.h"
#include "tables/evapotranspiration.h"
#include "tables/fft.h"
#include "tables/histogram.h"
#include "tables/rainflow.h"
#include "tables/table_instructions.h"
#include "tables/table_sizing.h"
#include "tables/tables_services.h"
#include "tables/wind_vector.h"
#include "comms/goes_tables.h"
#include "measure/xmd_vibrating_wire.h"

LoggerAddr* gTables = nullptr;
int32_t gTableCount = 0;
uint8_t gOpenTableDepth = 0;
int32_t gUserTableLimit = 0;
int32_t gOpenRecordBytes = 0;
int32_t gOpenFieldCount = 0;
LoggerAddr gLastExtremeFlag = 0;
// Starts at 1024. RegisterTable only raises it, and only when its `track` argument is non-zero.
int32_t gMaxTableBytes = 1024;
int32_t gMaxRecordBytes = 0;
int32_t gCardOutCount = 0;
// gFinaliserTail is the address of the last queued entry's `next` word, not of the entry, or 0
// when none is queued; AppendFinaliser links through it.
LoggerAddr gFinaliserHead = 0;
LoggerAddr gFinaliserTail = 0;

// Indexed by FinaliserEntry::routine, so the order must match FinaliserIndex one for one. The null
// entries at 0 and 1 end RunFinalisers.
const FinaliserRoutine FinaliserTable[kFinaliserCount] = {
    nullptr,              // invalid
    nullptr,              // reserved
    FinishDataTableNode,  // the DataTable node
    FinishTableFields,    // EndTable: the table's fields
    FinishDataEvent,      // DataEvent: its pre-trigger ring
    BuildHistogramFields,
    BuildHistogram4DFields,
    BuildRainFlowFields,
    BuildLevelCrossingFields,
    BuildFFTFields,
    BuildETszFields,
    BuildSampleFields,
    BuildSampleFieldCalFields,
    BuildAverageFields,
    BuildMaxMinFields,
    BuildSampleMaxMinFields,
    BuildCovarianceFields,
    BuildMedianFields,
    BuildWindVectorFields,
    BuildRainFlowSampleFields,
    FinishGoesTable,
    FinishGoesField,
};

namespace {

// The registry grows in place up to this many slots: the limit, one slot that a registration at the
// limit overwrites, and room for the slots WorstCase reserves before it checks its case count.
constexpr int32_t kTableSlotCapacity = kMaxTableSlots + 128;
// The number of slots the registry has room for now. It is cleared together with gTables, so the
// next GrowTableSlots allocates a fresh span.
int32_t gTableSlots = 0;

// One row per field. The signed counts and sizes are cast to uint32_t by FieldFromDefinition, so a
// count of -1 is carried as all ones.
struct FieldDefinition {
  const char* name;
  DataType type;
  int32_t count;
  int32_t d1, d2, d3;
  int32_t bytes;
  uint32_t access;
  const char* units;
};

// The Status table: count -1 is one element per slow sequence, count 0 an absent field.
constexpr FieldDefinition kStatusDefinitions[kStatusFieldCount] = {
    {"OSVersion", kTypeString, 76, 76, 1, 1, 76, 1, ""},
    {"OSDate", kTypeString, 12, 12, 1, 1, 12, 1, ""},
    {"OSSignature", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"SerialNumber", kTypeString, 8, 8, 1, 1, 8, 1, ""},
    {"RevBoard", kTypeString, 8, 8, 1, 1, 8, 1, ""},
    {"StationName", kTypeString, 64, 64, 1, 1, 64, 8, ""},
    {"ProgName", kTypeString, 64, 64, 1, 1, 64, 1, ""},
    {"StartTime", kTypeNsec, 1, 1, 1, 1, 8, 1, ""},
    {"RunSignature", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"ProgSignature", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"WatchdogErrors", kTypeLong, 1, 1, 1, 1, 4, 2, ""},
    {"PanelTemp", kTypeFloat, 1, 1, 1, 1, 4, 1, "DegC"},
    {"Battery", kTypeFloat, 1, 1, 1, 1, 4, 1, "Volts"},
    {"LithiumBattery", kTypeFloat, 1, 1, 1, 1, 4, 1, "Volts"},
    {"Low12VCount", kTypeLong, 1, 1, 1, 1, 4, 2, ""},
    {"CompileResults", kTypeString, 256, 256, 1, 1, 256, 1, ""},
    {"StartUpCode", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"ProgErrors", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"VarOutOfBound", kTypeLong, 1, 1, 1, 1, 4, 2, ""},
    {"SkippedScan", kTypeLong, 1, 1, 1, 1, 4, 2, ""},
    {"SkippedSystemScan", kTypeLong, 1, 1, 1, 1, 4, 2, ""},
    {"SkippedSlowScan", kTypeLong, -1, -1, 1, 1, 16, 2, ""},
    {"ErrorCalib", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"MemorySize", kTypeLong, 1, 1, 1, 1, 4, 1, "bytes"},
    {"MemoryFree", kTypeLong, 1, 1, 1, 1, 4, 1, "bytes"},
    {"CPUDriveFree", kTypeLong, 0, 1, 1, 1, 4, 1, "bytes"},
    {"USRDriveFree", kTypeLong, 0, 1, 1, 1, 4, 1, "bytes"},
    {"CommsMemFree", kTypeString, 84, 84, 1, 1, 84, 1, ""},
    {"FullMemReset", kTypeLong, 1, 1, 1, 1, 4, 14, ""},
    {"CardStatus", kTypeString, 80, 80, 1, 1, 80, 1, ""},
    {"CardBytesFree", kTypeFloat, 0, 1, 1, 1, 4, 1, "bytes"},
    {"MeasureOps", kTypeLong, 1, 1, 1, 1, 4, 1, ""},
    {"MeasureTime", kTypeLong, 1, 1, 1, 1, 4, 1, "usec"},
    {"ProcessTime", kTypeLong, 1, 1, 1, 1, 4, 1, "usec"},
    {"MaxProcTime", kTypeLong, 1, 1, 1, 1, 4, 2, "usec"},
    {"BuffDepth", kTypeLong, 1, 1, 1, 1, 4, 1, "scans"},
    {"MaxBuffDepth", kTypeLong, 1, 1, 1, 1, 4, 2, "scans"},
    {"LastSystemScan", kTypeNsec, 1, 1, 1, 1, 8, 1, ""},
    {"LastSlowScan", kTypeNsec, -1, -1, 1, 1, 32, 1, ""},
    {"SystemProcTime", kTypeLong, 1, 1, 1, 1, 4, 1, "usec"},
    {"SlowProcTime", kTypeLong, -1, -1, 1, 1, 16, 1, "usec"},
    {"MaxSystemProcTime", kTypeLong, 1, 1, 1, 1, 4, 2, "usec"},
    {"MaxSlowProcTime", kTypeLong, -1, -1, 1, 1, 16, 2, "usec"},
    {"PortStatus", kTypeBoolean, 8, 8, 1, 1, 32, 12, ""},
    {"PortConfig", kTypeString, 96, 8, 12, 1, 96, 1, ""},
    {"SW12Volts", kTypeBoolean, 2, 2, 1, 1, 8, 30, ""},
    {"NodixRoutes", kTypeString, 256, 256, 1, 1, 256, 1, ""},
    {"Messages", kTypeString, 256, 256, 1, 1, 256, 0, ""},
    {"CalVolts", kTypeFloat, 3, 3, 1, 1, 12, 1, "mVolts"},
    {"CalRefSlope", kTypeFloat, 3, 3, 1, 1, 12, 1, "mVolts/DegC"},
    {"CalRefOffset", kTypeFloat, 3, 3, 1, 1, 12, 1, "mVolts"},
    {"CalGain", kTypeFloat, 3, 3, 1, 1, 12, 1, ""},
    {"CalOffset", kTypeLong, 3, 3, 1, 1, 12, 1, ""},
    {"CalCurrent", kTypeFloat, 2, 2, 1, 1, 8, 1, ""},
    {"", 0, 0, 0, 0, 0, 0, 0, ""},
    {"", 0, 0, 0, 0, 0, 0, 0, ""},
    {"", 0, 0, 0, 0, 0, 0, 0, ""},
    {"", 0, 0, 0, 0, 0, 0, 0, ""},
    {"", 0, 0, 0, 0, 0, 0, 0, ""},
};

// DataTableInfo: d1 and the counts follow the number of user tables.
constexpr FieldDefinition kTableInfoDefinitions[kTableInfoFieldCount] = {
    {"DataTableName", kTypeString, 0, 0, 24, 1, 0, 1, ""},
    {"SkippedRecord", kTypeLong, 0, 0, 1, 1, 0, 2, ""},
    {"DataRecordSize", kTypeLong, 0, 0, 2, 1, 0, 1, "records"},
    {"SecsPerRecord", kTypeFloat, 0, 0, 1, 1, 0, 1, ""},
    {"DataFillDays", kTypeFloat, 0, 0, 2, 1, 0, 1, "days"},
    {"DataFilled", kTypeString, 0, 0, 2, 32, 0, 1, ""},
};

// Everything here lives in the static segment. Names and units are StaticText copies, so field
// records can refer to them by LoggerAddr for the whole run.
struct SystemTables {
  TableRecord* status;
  FieldRecord* statusFields;
  LoggerAddr statusBuffer;
  TableRecord* tableInfo;
  FieldRecord* tableInfoFields;
  LoggerAddr names[kStatusFieldCount];
  LoggerAddr units[kStatusFieldCount];
  LoggerAddr infoNames[kTableInfoFieldCount];
  LoggerAddr infoUnits[kTableInfoFieldCount];
  LoggerAddr empty;
};

// Made once; the static segment outlives every compile of the process.
SystemTables& System() {
  static SystemTables s = [] {
    SystemTables t{};
    t.status = static_cast<TableRecord*>(StaticAlloc(sizeof(TableRecord)));
    t.statusFields = static_cast<FieldRecord*>(StaticAlloc(sizeof(FieldRecord) * kStatusFieldCount));
    t.statusBuffer = AddrOf(StaticAlloc(kStatusRecordBytes));
    t.tableInfo = static_cast<TableRecord*>(StaticAlloc(sizeof(TableRecord)));
    t.tableInfoFields = static_cast<FieldRecord*>(StaticAlloc(sizeof(FieldRecord) * kTableInfoFieldCount));
    t.empty = StaticText("");
    for (int i = 0; i < kStatusFieldCount; ++i) {
      t.names[i] = StaticText(kStatusDefinitions[i].name);
      t.units[i] = StaticText(kStatusDefinitions[i].units);
    }
    for (int i = 0; i < kTableInfoFieldCount; ++i) {
      t.infoNames[i] = StaticText(kTableInfoDefinitions[i].name);
      t.infoUnits[i] = StaticText(kTableInfoDefinitions[i].units);
    }
    return t;
  }();
  return s;
}

// firstIndex is 0 only for the blank rows, where count and bytes are both 0. An absent field such
// as CPUDriveFree has 4 bytes and so keeps index 1. Every field shares the one empty description
// text.
FieldRecord FieldFromDefinition(const FieldDefinition& d, LoggerAddr name, LoggerAddr units,
                                LoggerAddr empty) {
  FieldRecord f{};
  f.count = static_cast<uint32_t>(d.count);
  f.d1 = static_cast<uint32_t>(d.d1);
  f.d2 = static_cast<uint32_t>(d.d2);
  f.d3 = static_cast<uint32_t>(d.d3);
  f.firstIndex = d.count == 0 && d.bytes == 0 ? 0 : 1;
  f.bytes = static_cast<uint32_t>(d.bytes);
  f.type = d.type;
  f.access = d.access;
  f.name = name;
  f.units = units;
  f.description = empty;
  return f;
}

// Status fields 1 to 58 follow one another; an absent field keeps its room before its own offset, so
// that every later field has the offset it has when all are present.
void LayOutStatusFields() {
  SystemTables& s = System();
  for (int i = 0; i < kStatusFieldCount; ++i)
    s.statusFields[i] = FieldFromDefinition(kStatusDefinitions[i], s.names[i], s.units[i], s.empty);
  // Field 0 keeps offset 0 from the value-initialised record. Example: if MemoryFree sits at X,
  // CPUDriveFree gets X+4 and then moves to X+8 with 0 bytes. USRDriveFree gets X+8 and moves to
  // X+12. CommsMemFree then lands at X+12, as it would with both fields present.
  for (int i = 1; i < kStatusFieldCount; ++i) {
    FieldRecord& f = s.statusFields[i];
    const FieldRecord& previous = s.statusFields[i - 1];
    f.offset = previous.offset + previous.bytes;
    if (f.count == 0) {
      f.offset += f.bytes;
      f.bytes = 0;
    }
  }
}

// Registered below, so this runs at each compile-state reset. Setting gTables to null makes the
// next GrowTableSlots allocate a new span rather than grow the old one.
void ResetTableState() {
  gTables = nullptr;
  gTableSlots = 0;
  gTableCount = 0;
  gOpenTableDepth = 0;
  gUserTableLimit = 0;
  gOpenRecordBytes = 0;
  gOpenFieldCount = 0;
  gLastExtremeFlag = 0;
  gMaxTableBytes = 1024;
  gMaxRecordBytes = 0;
  gCardOutCount = 0;
  gFinaliserHead = 0;
  gFinaliserTail = 0;
}
CompileStateReset gTableStateReset(&ResetTableState);

}  // namespace

// Copies the terminator too, n + 1 bytes, so the text can be read straight from the static
// segment.
LoggerAddr StaticText(const char* text) {
  auto n = static_cast<uint32_t>(std::strlen(text));
  auto* p = static_cast<char*>(StaticAlloc(n + 1));
  std::memcpy(p, text, n + 1);
  return AddrOf(p);
}

TableRecord* StatusTable() { return System().status; }
FieldRecord* StatusFields() { return System().statusFields; }
TableRecord* TableInfoTable() { return System().tableInfo; }
FieldRecord* TableInfoFields() { return System().tableInfoFields; }

// Each field gets u·d2·d3 elements: that many bytes for strings, 4 bytes each otherwise, laid end
// to end from offset 0. For u = 3 the name field takes 72 bytes at 0, SkippedRecord 12 at 72,
// DataRecordSize 24 at 84, SecsPerRecord 12 at 108, DataFillDays 24 at 120, and DataFilled 192 at
// 144: 336 bytes in all.
void LayOutTableInfoFields(int32_t u) {
  SystemTables& s = System();
  uint32_t offset = 0;
  for (int i = 0; i < kTableInfoFieldCount; ++i) {
    const FieldDefinition& d = kTableInfoDefinitions[i];
    FieldRecord& f = s.tableInfoFields[i];
    f = FieldFromDefinition(d, s.infoNames[i], s.infoUnits[i], s.empty);
    uint32_t count = static_cast<uint32_t>(u * d.d2 * d.d3);
    f.count = count;
    f.d1 = static_cast<uint32_t>(u);
    f.firstIndex = 1;
    f.bytes = d.type == kTypeString ? count : count * 4;
    f.offset = offset;
    offset += f.bytes;
  }
}

// The first call reserves the whole capacity with MemAllocSpan, so later MemGrow calls extend the
// array in place and the addresses stored in compiled records stay good. Requests are clamped to
// between 5 and kTableSlotCapacity: asking for 3 on an empty registry gives 5.
void GrowTableSlots(int32_t slots) {
  if (slots <= gTableSlots && gTables != nullptr) return;
  slots = std::min(std::max(slots, 5), kTableSlotCapacity);
  int32_t bytes = slots * static_cast<int32_t>(sizeof(LoggerAddr));
  if (gTables == nullptr)
    gTables = static_cast<LoggerAddr*>(
        MemAllocSpan(bytes, kTableSlotCapacity * static_cast<int32_t>(sizeof(LoggerAddr))));
  else
    MemGrow(gTables, bytes);
  gTableSlots = slots;
}

// The new entry is linked by writing its address into the previous entry's `next` word. The tail
// then moves to this entry's `next` word.
void AppendFinaliser(FinaliserEntry* entry) {
  entry->next = 0;
  if (gFinaliserTail != 0) StoreAt<LoggerAddr>(HostPtr(gFinaliserTail), AddrOf(entry));
  gFinaliserTail = AddrOf(entry) + offsetof(FinaliserEntry, next);
}

// Each routine returns the next entry's address, so the routines decide the walk. The walk stops
// at 0, at an index past the table, or at a null routine.
void RunFinalisers() {
  for (LoggerAddr e = gFinaliserHead; e != 0;) {
    auto* entry = HostPtr<FinaliserEntry>(e);
    if (entry->routine >= kFinaliserCount || FinaliserTable[entry->routine] == nullptr) break;
    e = FinaliserTable[entry->routine](entry->argument);
  }
}

// The n·b product is taken in 64 bits. The table-size maximum is kept at or above its old value,
// and the ring size is saturated to INT32_MAX rather than wrapped.
void RegisterTable(int32_t n, TableRecord* table, int32_t fieldCount, LoggerAddr buffer, int32_t b,
                   const char* name, LoggerAddr fieldArray, int32_t track) {
  int64_t bytes = static_cast<int64_t>(n) * b;
  if (track != 0)
    gMaxTableBytes = static_cast<int32_t>(std::clamp<int64_t>(bytes, gMaxTableBytes, INT32_MAX));
  // The slot is written before the limit check. At the limit gTableCount does not advance, so the
  // next registration overwrites this same slot.
  GrowTableSlots(gTableCount + 1);
  gTables[gTableCount] = AddrOf(table);

  table->frameBytes = b;
  table->recordsPerFrame = 1;
  TableRing& r = table->ring;
  r.start = buffer;
  r.bytes = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
  r.end = buffer + static_cast<LoggerAddr>(r.bytes);
  r.write = r.frameStart = r.frameEnd = buffer;
  r.wrapped = 1;
  // Structure tables start one record number higher than the others.
  r.recordNumber = static_cast<uint32_t>(n) + ((table->flags & kTableStructure) != 0 ? 1 : 0);
  r.size = n;
  table->cardRing.copyPosition = buffer;
  table->fieldCount = fieldCount;
  // The frame holds 16 bytes beyond the record's values.
  table->recordBytes = b - 16;
  StrCopyBounded(table->name, name, kTableNameLimit + 1);
  // A timed table's buffer starts with the current time. Structure tables and tables without a
  // buffer skip this.
  if ((table->flags & kTableStructure) == 0 && buffer != 0) {
    LoggerSeconds now = OsGetTime();
    std::memcpy(HostPtr(buffer), &now, sizeof now);
  }
  table->flags |= kTableSystem;
  table->fields = table->fieldCursor = fieldArray;
  // The lock byte cycles through 7 to 14 by slot number.
  TableLock(*table) = static_cast<uint8_t>(7 + gTableCount % 8);
  if (gTableCount >= kMaxTableSlots)
    ReportError("Maximum number of tables of %d exceeded.", kMaxTablesReported);
  else
    ++gTableCount;
}

// StrEqualNoCase gives 0 on a match. Slot 0 is left out of the loop; its name, Status, is already
// in the reserved list.
int32_t CheckReservedTableName(const char* name) {
  static const char* const kReserved[] = {"Public", "Status", "Settings", "DataTableInfo", "KXBStatus"};
  bool found = false;
  for (const char* r : kReserved)
    if (StrEqualNoCase(name, r) == 0) found = true;
  for (int32_t i = 1; !found && i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && StrEqualNoCase(name, t->name) == 0) found = true;
  }
  if (!found) return 0;
  ReportError("Duplicate table name %s.", name);
  return 1;
}

// The limit check comes first and leaves `destination` untouched. After that the name is copied
// before any other check, so a name that is too long stays in `destination` cut to 20 characters.
void CheckTableName(char* destination, const char* text) {
  if (gTableCount >= kMaxTableSlots) {
    ReportError("Maximum number of tables of %d exceeded.", kMaxTablesReported);
    return;
  }
  const char* name = ConstSubstitute(text);
  if (name == nullptr) name = "";
  StrCopyBounded(destination, name, kTableNameLimit + 1);
  auto length = static_cast<int32_t>(std::strlen(name));
  if (length > kTableNameLimit) {
    ReportError("DataTable name %s is %d chars too long.", name, length - kTableNameLimit);
    return;
  }
  if (std::strchr(name, '\\') != nullptr || std::strchr(name, '.') != nullptr) {
    ReportError("DataTable name %s is illegal.", name);
    return;
  }
  if (name[0] >= '0' && name[0] <= '9') {
    ReportError("Table name %s illegal, starts with a number.", name);
    return;
  }
  // A reserved or duplicate name is replaced by "T$" and the current table count, for example
  // "T$4" when four slots are in use.
  if (CheckReservedTableName(name) != 0)
    FormatBounded(destination, kTableNameLimit + 1, "T$%d", static_cast<int>(gTableCount));
}

// RegisterTable marks every table it registers as system, so Status and the other system tables
// are not counted.
int32_t CountUserTables() {
  int32_t u = 0;
  for (int32_t i = 0; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && (t->flags & kTableSystem) == 0) ++u;
  }
  return u;
}

bool RefuseNewTableSlots() {
  if (gOpenTableDepth == 0) return false;
  ReportError("%s cannot be used inside a table declaration.", InstructionTable[gCurrentInstruction].name);
  return true;
}

// The source record is only copied; it gets no slot of its own. The limit is checked before the
// registry grows, so a refused request leaves everything as it was.
void CreateTableArray(TableRecord* source, int32_t n) {
  if (RefuseNewTableSlots()) return;
  if (n < 1 || n > 999) {
    ReportError("%d number of tables illegal.", static_cast<int>(n));
    return;
  }
  // Table numbers must stay below the slot limit: a request past it adds nothing.
  if (gTableCount + n > kMaxTableSlots) {
    ReportError("Maximum number of tables of %d exceeded.", kMaxTablesReported);
    return;
  }
  GrowTableSlots(gTableCount + n + 5);
  // All n copies come from one allocation and keep their addresses, because the registry stores
  // each copy's address.
  auto* copies = static_cast<TableRecord*>(MemAlloc(n * static_cast<int32_t>(sizeof(TableRecord))));
  for (int32_t i = 1; i <= n; ++i) {
    TableRecord& copy = copies[i - 1];
    copy = *source;
    int32_t slot = gTableCount + i - 1;
    gTables[slot] = AddrOf(&copy);
    TableLock(copy) = static_cast<uint8_t>(7 + slot % 8);
    // Eight spare bytes let "%03d" follow a name of full length. StrCopyBounded then cuts the
    // result back to the limit. For example, "Log" with n = 2 gives Log001 and Log002.
    char name[kTableNameLimit + 1 + 8];
    FormatBounded(name, sizeof name, "%s%03d", source->name, static_cast<int>(i));
    StrCopyBounded(copy.name, name, kTableNameLimit + 1);
    copy.flags |= kTableCalled;
  }
  gTableCount += n;
  // Every slot up to the new count now counts as a user table, and DataTableInfo is laid out again
  // for the new number of user tables.
  gUserTableLimit = gTableCount;
  LayOutTableInfoFields(CountUserTables());
}

FieldRecord* FindTableField(TableRecord* table, const char* name) {
  auto* fields = HostPtr<FieldRecord>(table->fields);
  // A linear, case-insensitive search. A table without a field array gives null.
  for (int32_t i = 0; fields != nullptr && i < table->fieldCount; ++i)
    if (StrCmpNoCase(FieldName(&fields[i]), name) == 0) return &fields[i];
  return nullptr;
}

int32_t FindStructureVariable(const char* name, uint32_t* typeId) {
  // The routine's own variable of that name before another routine's.
  for (bool anyRoutine : {false, true}) {
    for (int32_t i = 1; i < gTableCount; ++i) {
      TableRecord* t = TableAt(i);
      if (t != nullptr && (t->flags & kTableStructure) != 0 && StrEqualNoCase(t->name, name) == 0 &&
          (anyRoutine || !StructureTableOfOtherRoutine(t))) {
        if (typeId != nullptr) *typeId = StructureTypeOf(static_cast<uint32_t>(i));
        return i;
      }
    }
  }
  return 0;
}

void SetTableIndex(uint32_t* record, uint32_t* parameterBlock, int32_t tableNumber) {
  record[3] = static_cast<uint32_t>(tableNumber);
  // The node is updated only when word 6 maps to one.
  if (auto* node = HostPtr<DataTableNode>(record[6])) node->tableNumber = tableNumber;
  parameterBlock[6] = static_cast<uint32_t>(tableNumber);
}

int32_t FindTableByName(const char* name) {
  for (int32_t i = 1; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && StrCmpNoCase(t->name, name) == 0) return i;
  }
  return 0;
}

// The order matters here. The registry needs room before Status is registered, and with
// gTableCount at 0 Status takes slot 0. Both records and the status buffer are cleared before the
// layout. Tracking raises the table-size maximum to at least 1592.
void InitDataTables() {
  gTableCount = 0;
  gCardOutCount = 0;
  gMaxTableBytes = 1024;
  gMaxRecordBytes = 0;
  gUserTableLimit = 0;
  gOpenTableDepth = 0;
  gFinaliserHead = gFinaliserTail = 0;
  GrowTableSlots(5);

  SystemTables& s = System();
  *s.status = TableRecord{};
  // The DataTableInfo record of an earlier run names a buffer that run's heap took back.
  *s.tableInfo = TableRecord{};
  std::memset(HostPtr(s.statusBuffer), 0, kStatusRecordBytes);
  LayOutStatusFields();
  RegisterTable(1, s.status, kStatusFieldCount, s.statusBuffer, kStatusRecordBytes, "Status",
                AddrOf(s.statusFields), 1);
  // The structure tables and the constant table follow Status, so they take slots from 1 up.
  RegisterStructureTables();
  BuildConstTable(0);
  gOpenFieldCount = 0;
}
