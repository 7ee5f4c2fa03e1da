#include "tables/qualified_names.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "expr/bounds_warning.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "values/fp2.h"
#include "tables/settings.h"
#include "tables/structure_types.h"
#include "tables/system_tables.h"
#include "tables/record_lookup.h"
#include "tables/table_references.h"
#include "tables/table_sizing.h"
#include "tables/table_storage.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

constexpr int32_t kRecordHeaderBytes = 12;
// Card output held: the card is no source of the table's size.
constexpr uint32_t kTableCardHeld = 0x800;
// Frames of this size keep their records on the card.
constexpr int32_t kCardFrameBytes = 4096;

// One once-flag serves every table-field read of the run.
uint8_t fieldBoundsOnce = 0;
void ResetQualifiedNames() { fieldBoundsOnce = 0; }
CompileStateReset gQualifiedNamesReset(&ResetQualifiedNames);

// ---- resolution ----

struct Lookup {
  uint32_t* operand;
  int32_t index;
  int32_t mode;
  std::string table;  // T, for the messages
  std::string field;  // F
};

constexpr int32_t kNotFound = std::numeric_limits<int32_t>::min() + 1;

int32_t Found(const Lookup& l, const FieldRecord* f) {
  l.operand[kFieldField] = AddrOf(f);
  return l.mode == kFindCheck ? 0 : static_cast<int32_t>(f->type);
}

int64_t ElementCount(const FieldRecord& f) {
  if (f.type != kTypeString) return static_cast<int32_t>(f.count);
  return f.bytes / std::max(1, InnermostDimension(&f));
}

// Whether the element index lies in the field (or needs no check).
bool IndexFits(const FieldRecord& f, int32_t index) {
  if (index == kNoElementIndex || static_cast<int32_t>(f.count) < 0 || f.type == kTypeNsec) return true;
  int64_t first = static_cast<int32_t>(f.firstIndex);
  return index >= first && index < first + ElementCount(f);
}

int32_t Failure(const Lookup& l) {
  if (l.index == kNoElementIndex) {
    if (gRunState != kRunStateRunning) ReportError("Could not find %s.%s.", l.table.c_str(), l.field.c_str());
  } else {
    ReportError("Could not find %s.%s(%d).", l.table.c_str(), l.field.c_str(), static_cast<int>(l.index));
  }
  return -2;
}

// Fields found outside a data table's own list take the element check alone.
int32_t CheckedField(const Lookup& l, const FieldRecord* f) {
  return IndexFits(*f, l.index) ? Found(l, f) : Failure(l);
}

// A data table's fields: a field of the name whose range misses the index lets the search go on to
// another field of that name; a single-element field passed over answers when it is the only one.
int32_t SearchTableFields(const Lookup& l, const TableRecord* t, const char* name) {
  auto* fields = HostPtr<const FieldRecord>(t->fields);
  const FieldRecord* single = nullptr;
  int32_t singles = 0;
  bool any = false;
  for (int32_t i = 0; fields != nullptr && i < t->fieldCount; ++i) {
    const FieldRecord& f = fields[i];
    if (f.count == 0 || StrCmpNoCase(FieldName(&f), name) != 0) continue;
    any = true;
    if (IndexFits(f, l.index)) return Found(l, &f);
    if (ElementCount(f) == 1) {
      single = &f;
      ++singles;
    }
  }
  if (!any) return kNotFound;
  return singles == 1 ? Found(l, single) : Failure(l);
}

int32_t SearchFieldArray(const Lookup& l, const FieldRecord* fields, int32_t count, const char* name) {
  for (int32_t i = 0; fields != nullptr && i < count; ++i)
    if (fields[i].count != 0 && StrCmpNoCase(FieldName(&fields[i]), name) == 0)
      return CheckedField(l, &fields[i]);
  return kNotFound;
}

int32_t SearchVariables(const Lookup& l) {
  for (int32_t i = 0; i < gVariableCount; ++i)
    if (StrCmpNoCase(FieldName(&gVariables[i].descriptor), l.field.c_str()) == 0)
      return Found(l, &gVariables[i].descriptor);
  return kNotFound;
}

bool TableInfoExists() { return CountUserTables() > 0; }

int32_t TableInfoNumber() { return CountUserTables() + 1; }

// Settings, then the DataTableInfo definitions.
int32_t SearchSettingsAndInfo(const Lookup& l) {
  if (SettingRecord* s = FindSetting(l.field.c_str())) {
    l.operand[kFieldTable] = static_cast<uint32_t>(kSelectorSettings);
    return CheckedField(l, s);
  }
  // The definitions are named once the first table lays them out; without tables they are laid out here.
  if (TableInfoFields()[0].name == 0) LayOutTableInfoFields(CountUserTables());
  const FieldRecord* info = TableInfoFields();
  for (int32_t i = 0; i < kTableInfoFieldCount; ++i) {
    if (StrCmpNoCase(FieldName(&info[i]), l.field.c_str()) == 0) {
      l.operand[kFieldTable] = static_cast<uint32_t>(TableInfoNumber());
      return CheckedField(l, &info[i]);
    }
  }
  return kNotFound;
}

// The eight table-information names; `t` is the table they ask about (null: none, no DataEvent).
int32_t InfoName(const Lookup& l, const TableRecord* t) {
  uint32_t code = TableInfoFieldCode(l.field.c_str());
  if (code == 0) return Failure(l);
  if (code == kInfoEventCount && (t == nullptr || (t->flags & kTableHasDataEvent) == 0)) {
    ReportError("DataTable %s must have DataEvent() to request EventCount.", l.table.c_str());
    return -1;
  }
  l.operand[kFieldField] = code;
  return static_cast<int32_t>(kTypeLong);
}

int32_t OrFail(int32_t r, const Lookup& l) { return r == kNotFound ? Failure(l) : r; }

// The number of the table named `T`, -1 when none: a structure variable local to another routine only
// when nothing else has that name.
int32_t TableNamed(const char* T) {
  int32_t other = -1;
  for (int32_t i = 0; i < gTableCount; ++i) {
    TableRecord* t = TableAt(i);
    if (t == nullptr || StrCmpNoCase(t->name, T) != 0) continue;
    if (!StructureTableOfOtherRoutine(t)) return i;
    if (other < 0) other = i;
  }
  return other;
}

// Modes 0 and 1 with the table name `T`; `retry` allows the one constant substitution of the table name.
int32_t Resolve(Lookup& l, bool retry) {
  const char* T = l.table.c_str();
  bool bare = l.field.empty();
  uint32_t* operand = l.operand;
  if (StrCmpNoCase(T, "Public") == 0) {
    operand[kFieldTable] = static_cast<uint32_t>(kSelectorPublic);
    if (bare && l.mode == kFindCompile) {
      operand[kFieldField] = 0;
      return kBareTableName;
    }
    int32_t r = SearchVariables(l);
    if (r != kNotFound) return r;
    return InfoName(l, SelectedTable(kSelectorPublic, 0));
  }
  if (StrCmpNoCase(T, "Settings") == 0) {
    operand[kFieldTable] = 0;
    if (bare && l.mode == kFindCompile) return kBareTableName;
    int32_t r = SearchSettingsAndInfo(l);
    if (r != kNotFound) return r;
    // Settings has no table record to hold a DataEvent, nor any other table information.
    return Failure(l);
  }
  if (int32_t i = TableNamed(T); i >= 0) {
    TableRecord* t = TableAt(i);
    operand[kFieldTable] = kSelectorTableBit | static_cast<uint32_t>(i);
    if (bare && l.mode == kFindCompile) return kBareTableName;
    int32_t r = SearchTableFields(l, t, l.field.c_str());
    if (r != kNotFound) return r;
    if (i == 0) {
      r = SearchSettingsAndInfo(l);
    } else {
      const char* substituted = ConstSubstituteUser(l.field.c_str());
      if (substituted != nullptr && std::strcmp(substituted, l.field.c_str()) != 0)
        r = SearchTableFields(l, t, substituted);
    }
    if (r != kNotFound) return r;
    return InfoName(l, t);
  }
  if (StrCmpNoCase(T, "DATATABLEINFO") == 0 && TableInfoExists()) {
    operand[kFieldTable] = kSelectorTableBit | static_cast<uint32_t>(TableInfoNumber());
    if (bare && l.mode == kFindCompile) return kBareTableName;
    const FieldRecord* info = TableInfoFields();
    for (int32_t i = 0; i < kTableInfoFieldCount; ++i) {
      if (StrCmpNoCase(FieldName(&info[i]), l.field.c_str()) == 0) {
        operand[kFieldTable] = static_cast<uint32_t>(TableInfoNumber());
        return CheckedField(l, &info[i]);
      }
    }
    return InfoName(l, nullptr);
  }
  if (ConstTableName() != nullptr && StrCmpNoCase(T, ConstTableName()) == 0) {
    operand[kFieldTable] = static_cast<uint32_t>(kSelectorConstTable);
    if (bare && l.mode == kFindCompile) return kBareTableName;
    int32_t r = SearchFieldArray(l, ConstTableFields(), ConstTableFieldCount(), l.field.c_str());
    if (r != kNotFound) return r;
    return InfoName(l, ConstTableRecord());
  }
  if (StrCmpNoCase(T, "KXBSTATUS") == 0 || StrCmpNoCase(T, "KXESTATUS") == 0) {
    ReportWarning("Accessing KXBStatus before using a XMD instruction.");
    operand[kFieldTable] = static_cast<uint32_t>(kSelectorBusStatus);
    operand[kFieldField] = kBusStatusFieldCode;
    return static_cast<int32_t>(kTypeLong);
  }
  if (retry) {
    const char* substituted = ConstSubstitute(T);
    if (substituted != nullptr && std::strcmp(substituted, T) != 0) {
      l.table = substituted;
      return Resolve(l, false);
    }
  }
  if (l.index != kNoElementIndex || gRunState != kRunStateRunning) ReportError("Could not find %s.", T);
  return -3;
}

// The bytes a table-information value takes and a field's element bytes.
int32_t ElementBytes(const FieldRecord& f) {
  if (f.type == kTypeString) return std::max(1, InnermostDimension(&f));
  return std::max(1, TypeSize(f.type));
}

// ---- stored records ----

// The buffer that takes a record a table holds only on the card.
RecordBuffer gCardRecord;
CompileStateReset gCardRecordReset([] { gCardRecord.Forget(); });

// The record of a user table that `back` names, found as GetRecord finds it (so that a name and GetRecord
// always read the same record): where it lies in the memory ring, so that a store by name lands in it, or
// a copy of a record held only on the card, which a store does not reach. 0 when none is held; *number
// takes the record's number.
LoggerAddr UserRecordValues(TableRecord* t, int32_t back, uint32_t time[2], uint32_t* number) {
  const int32_t tableNumber = TableNumberOf(t);
  if (tableNumber < 0 || t->recordBytes <= 0) return 0;
  const LoggerAddr buffer = gCardRecord.Reserve(t->recordBytes);
  LoggerSeconds stamp{};
  *number = 0;
  if (buffer == 0 || !ReadRecordBack(tableNumber, 0, back, buffer, t->recordBytes, &stamp, number)) return 0;
  time[0] = stamp.seconds;
  time[1] = stamp.subSecond;
  if (LoggerAddr frame = FindRecordFrame(*t, *number); frame != 0)
    return frame + kFrameHeaderBytes +
           (*number - ReadFrameHeader(frame).firstRecord) * static_cast<uint32_t>(t->recordBytes);
  return buffer;
}

// ---- reading ----

void StoreTimeForm(uint32_t* operand, uint32_t* destination, const uint32_t time[2], int32_t form) {
  uint32_t op = OpOf(operand[kFieldOp]);
  bool text = (op & kOpText) != 0 || (operand[kFieldBufferSize] & kCopyDecodeFlag) != 0;
  LoggerSeconds stamp{time[0], time[1]};
  if (text) {
    char* buffer = HostPtr<char>(operand[kFieldText]);
    if (buffer == nullptr) return StoreMissingResult(operand, destination);
    LoggerSeconds micro{time[0], time[1] * 100};
    FormatTimeStamp(micro, buffer, static_cast<int>(operand[kFieldSpare]), form - 1, -1);
    destination[0] = operand[kFieldText];
    return;
  }
  switch (form) {
    case 0:
      return StoreUnsignedResult(operand, destination, time[0] + kEpochFrom1970);
    case 1:
      StoreUnsignedResult(operand, destination, time[0]);
      if ((op & kOpDouble) == 0) destination[1] = time[1] * 100000;
      return;
    case 2:
    case 3: {
      LoggerTime t = SecondsToTime(stamp);
      if (form == 2) t.month = 1;
      t.day = 1;
      t.hour = t.minute = t.second = 0;
      t.subSecond = 0;
      return StoreUnsignedResult(operand, destination, time[0] - TimeToSeconds(t).seconds);
    }
    case 4:
      return StoreUnsignedResult(operand, destination, time[0] % 86400);
    case 5:
      return StoreUnsignedResult(operand, destination, time[0] % 3600);
    case 6:
      return StoreUnsignedResult(operand, destination, time[0] % 60);
    case 7:
      return StoreUnsignedResult(operand, destination, time[1] * 100);
    default:
      return StoreMissingResult(operand, destination);
  }
}

int32_t InfoValue(const TableRecord& t, uint32_t code, int64_t recordNumber) {
  bool card =
      t.frameBytes == kCardFrameBytes || ((t.flags & kTableCardOut) != 0 && (t.flags & kTableCardHeld) == 0);
  switch (code) {
    case kInfoOutput:
      // A call that went to the scratch record stored nothing.
      return t.outputPosition == 0xFFFFFFFFu || InScratchRecord(t, t.outputPosition) ? 0 : -1;
    case kInfoRecord:
      return static_cast<int32_t>(recordNumber);
    case kInfoEventEnd:
      return (t.flags & kTableEventWaits) != 0 ? -1 : 0;
    case kInfoTableSize:
      return card ? t.cardRing.size : t.ring.size;
    case kInfoEventCount:
      // The events completed so far: each one's end is a file mark.
      return static_cast<int32_t>(t.fileMarks);
    case kInfoTableFull:
      if ((t.flags & kTableStopped) != 0) return -1;
      return (t.cardRing.size > t.ring.size ? t.cardRing.wrapped : t.ring.wrapped) != 0 ? -1 : 0;
    default:
      return card ? t.cardRing.bytes : t.ring.bytes;
  }
}

// One element of a field whose storage starts at `start` and whose readable bytes end at `end`; the
// `continuing` fields after it in its table continue its name (ContinuingFields), so that a read for
// several values holds their elements too.
void ReadElement(uint32_t* operand, uint32_t* destination, const FieldRecord& f, LoggerAddr start,
                 LoggerAddr end, int32_t index, bool addressOnly = false, int32_t continuing = 0) {
  int32_t length = ElementBytes(f);
  int64_t elements = std::max<int64_t>(1, ElementCount(f));
  int64_t magnitude = index < 0 ? -static_cast<int64_t>(index) : index;
  int64_t offset = magnitude - static_cast<int32_t>(f.firstIndex);
  if (offset < 0 || offset >= elements) {
    WarnOutOfBounds(&fieldBoundsOnce, FieldName(&f), 0);
    offset = offset < 0 ? 0 : elements - 1;
  }
  int64_t at = start + offset * length;
  int64_t available = static_cast<int64_t>(end) - at;
  const uint8_t* value = HostPtr<const uint8_t>(static_cast<LoggerAddr>(at));
  if (addressOnly) {
    operand[kFieldBuffer] = static_cast<LoggerAddr>(at);
    return;
  }
  if (value == nullptr || available < std::min(length, 8)) return StoreMissingResult(operand, destination);

  if (uint8_t* raw = HostPtr<uint8_t>(operand[kFieldBuffer])) {
    int64_t n = std::min<int64_t>(operand[kFieldBufferSize] & kCopyBytesMask, available);
    if (n > 0 && raw != value) std::memmove(raw, value, static_cast<size_t>(n));
    int64_t own = (elements - offset) * length;
    for (int32_t j = 1; j <= continuing; ++j) own += (&f)[j].bytes;
    own = std::min<int64_t>(n, own);
    NoteFieldBufferElements(operand, static_cast<uint32_t>(std::max<int64_t>(own, 0)), static_cast<uint32_t>(offset),
                            continuing + 1);
    if ((operand[kFieldBufferSize] & kCopyDecodeFlag) != 0 && f.type == kTypeFp2 && n >= 2)
      StoreAt<float>(raw, FP2ToFloat(raw));
    return;
  }
  switch (f.type) {
    case kTypeFp2:
      return StoreFp2Result(operand, destination, value);
    case kTypeString: {
      char* buffer = HostPtr<char>(operand[kFieldText]);
      int32_t room = static_cast<int32_t>(operand[kFieldSpare]);
      if (buffer == nullptr || room < 1) return StoreMissingResult(operand, destination);
      int64_t n = std::min<int64_t>({length, available, room - 1});
      std::memcpy(buffer, value, static_cast<size_t>(n));
      buffer[n] = '\0';
      return StoreTextResult(operand, destination, buffer);
    }
    case kTypeBool8:
    case kTypeUint1:
      return StoreIntResult(operand, destination, value[0]);
    case kTypeUint2:
      return StoreIntResult(operand, destination, LoadAt<uint16_t>(value));
    case kTypeFloat:
      return StoreFloatResult(operand, destination, LoadAt<float>(value));
    case kTypeUint4:
      return StoreUnsignedResult(operand, destination, LoadAt<uint32_t>(value));
    case kTypeDouble:
      return StoreDoubleResult(operand, destination, LoadAt<double>(value));
    case kTypeNsec: {
      uint32_t seconds = LoadAt<uint32_t>(value);
      uint32_t nanoseconds = LoadAt<uint32_t>(value + 4);
      uint32_t op = OpOf(operand[kFieldOp]);
      if ((op & kOpText) != 0) {
        char* buffer = HostPtr<char>(operand[kFieldText]);
        if (buffer == nullptr) return StoreMissingResult(operand, destination);
        FormatTimeStamp(LoggerSeconds{seconds, nanoseconds / 1000}, buffer,
                        static_cast<int>(operand[kFieldSpare]), static_cast<int>(magnitude) - 1, -1);
        destination[0] = operand[kFieldText];
        return;
      }
      StoreUnsignedResult(operand, destination, index < 0 ? nanoseconds / 1000 : seconds);
      if ((op & kOpDouble) == 0) destination[1] = nanoseconds;
      return;
    }
    default:
      return StoreIntResult(operand, destination, LoadAt<int32_t>(value));
  }
}

// The text form of a number into word 5's buffer; the destination word takes its address.
void StoreNumberText(uint32_t* operand, uint32_t* destination, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void StoreNumberText(uint32_t* operand, uint32_t* destination, const char* format, ...) {
  char* buffer = HostPtr<char>(operand[kFieldText]);
  int32_t room = static_cast<int32_t>(operand[kFieldSpare]);
  if (buffer == nullptr || room < 1) {
    destination[0] = 0;
    return;
  }
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, static_cast<size_t>(room), format, args);
  va_end(args);
  destination[0] = operand[kFieldText];
}

uint32_t TypeFlags(const uint32_t* operand) {
  return OpOf(operand[kFieldOp]) & (kOpText | kOpLong | kOpDouble);
}

// One number in the operation's form: LONG `asLong`, DOUBLE and FLOAT `value`, text `text`.
void StoreNumber(uint32_t* operand, uint32_t* destination, uint32_t asLong, double value, const char* text) {
  switch (TypeFlags(operand)) {
    case kOpLong:
      destination[0] = asLong;
      return;
    case kOpDouble:
      return StoreAt<double>(destination, value);
    case 0:
      return StoreAt<float>(destination, static_cast<float>(value));
    default:
      return StoreNumberText(operand, destination, "%s", text);
  }
}

}  // namespace

int32_t FindRecordParam(uint32_t* operand, int32_t index, int32_t mode) {
  const char* text = HostPtr<const char>(operand[kFieldText]);
  Lookup l{operand, index, mode, "", ""};
  if (text == nullptr) text = "";
  if (mode != kFindFieldOnly) {
    const char* dot = std::strchr(text, '.');
    l.table = dot == nullptr ? std::string(text) : std::string(text, static_cast<size_t>(dot - text));
    l.field = dot == nullptr ? std::string() : std::string(dot + 1);
    return Resolve(l, true);
  }
  l.field = text;
  auto selector = static_cast<int32_t>(operand[kFieldTable]);
  if (l.field.empty()) return kBareTableName;
  if (selector == kSelectorPublic) {
    l.table = "Public";
    return OrFail(SearchVariables(l), l);
  }
  if (selector == kSelectorConstTable) {
    l.table = ConstTableName() != nullptr ? ConstTableName() : "";
    return OrFail(SearchFieldArray(l, ConstTableFields(), ConstTableFieldCount(), l.field.c_str()), l);
  }
  if (selector > 0) {
    l.table = "DataTableInfo";
    return OrFail(SearchFieldArray(l, TableInfoFields(), kTableInfoFieldCount, l.field.c_str()), l);
  }
  // Settings and the bus status table hold no table to look in here.
  TableRecord* t =
      selector == kSelectorSettings || selector == kSelectorBusStatus ? nullptr : SelectedTable(selector, 0);
  if (t == nullptr) {
    l.table = selector == kSelectorSettings ? "Settings" : "KXBStatus";
    return Failure(l);
  }
  l.table = t->name;
  return OrFail(SearchTableFields(l, t, l.field.c_str()), l);
}

TableRecord* SelectedTable(int32_t selector, uint32_t fieldWord) {
  if (selector == kSelectorPublic) return gPublicTableIndex >= 0 ? TableAt(gPublicTableIndex) : nullptr;
  if (selector == kSelectorConstTable) return gConstTableIndex >= 0 ? ConstTableRecord() : nullptr;
  if (selector > 0) {
    // A plain number names the table of a structure variable named whole (no field), or the
    // table-information table. The number a table-information word carries is counted from the declared
    // tables alone, so it can be the slot of a structure variable's table: only the field tells them
    // apart.
    if (fieldWord == 0 && gTables != nullptr && selector < gTableCount) {
      TableRecord* t = TableAt(selector);
      if (t != nullptr && (t->flags & kTableStructure) != 0) return t;
    }
    return TableInfoTable()->ring.start != 0 ? TableInfoTable() : nullptr;
  }
  if (selector != 0 && (static_cast<uint32_t>(selector) & kSelectorTableBit) == 0) return nullptr;
  int32_t number = selector & 0x7FFFFFFF;
  if (gTables == nullptr || number >= gTableCount) return nullptr;
  return TableAt(number);
}

namespace {

// TableRecordValues, with the number of the record read (the newest for a system table, the instance for a
// structure table).
LoggerAddr RecordValues(TableRecord* table, int32_t recordsBack, uint32_t time[2], uint32_t* number) {
  time[0] = time[1] = 0;
  *number = 0;
  if (table == nullptr || table->ring.start == 0) return 0;
  if ((table->flags & kTableStructure) != 0) {
    // Instance n is the record n frames before the ring's end.
    int64_t record64 =
        static_cast<int64_t>(table->ring.end) - static_cast<int64_t>(recordsBack) * table->frameBytes;
    if (recordsBack < 1 || recordsBack > table->ring.size || record64 < table->ring.start) return 0;
    auto record = static_cast<LoggerAddr>(record64);
    time[0] = LoadAt<uint32_t>(HostPtr<uint8_t>(record));
    time[1] = LoadAt<uint32_t>(HostPtr<uint8_t>(record) + 4);
    *number = table->ring.recordNumber - static_cast<uint32_t>(recordsBack);
    return record + kRecordHeaderBytes;
  }
  if ((table->flags & kTableSystem) != 0) {
    // A system table's one record is the current one: its time is the record clock's, whatever stamp
    // its header last took (Public's header is the data area's first bytes, which stay cleared).
    const LoggerSeconds now = OsGetRecordTime();
    time[0] = now.seconds;
    time[1] = now.subSecond;
    *number = table->ring.recordNumber - 1;
    return table->ring.start + kRecordHeaderBytes;
  }
  return UserRecordValues(table, recordsBack, time, number);
}

}  // namespace

LoggerAddr TableRecordValues(TableRecord* table, int32_t recordsBack, uint32_t time[2]) {
  uint32_t number = 0;
  return RecordValues(table, recordsBack, time, &number);
}

void ReadTableFieldOperand(uint32_t* operand, uint32_t* destination, bool structureValue) {
  auto selector = static_cast<int32_t>(operand[kFieldTable]);
  uint32_t fieldWord = operand[kFieldField];
  auto index = static_cast<int32_t>(destination[0]);
  auto back = static_cast<int32_t>(destination[1]);
  const FieldRecord* field = fieldWord >= kFieldCodeLimit ? HostPtr<const FieldRecord>(fieldWord) : nullptr;
  if (selector == kSelectorBusStatus) return StoreMissingResult(operand, destination);

  if (selector == kSelectorSettings) {
    if (field == nullptr) return StoreMissingResult(operand, destination);
    // A password or key is never handed to a program: it reads as an empty text.
    if (IsSecretSetting(field)) {
      if (uint8_t* raw = HostPtr<uint8_t>(operand[kFieldBuffer]))
        std::memset(raw, 0, operand[kFieldBufferSize] & kCopyBytesMask);
      else
        StoreTextResult(operand, destination, "");
      return;
    }
    LoggerAddr storage = field->offset;
    if (storage == 0) {
      SettingAccessArgs args;
      args.mode = kSettingAddress;
      storage = CallSettingRecordAccessor(field, args);
    }
    if (storage == 0) return StoreMissingResult(operand, destination);
    return ReadElement(operand, destination, *field, storage, storage + field->bytes, index);
  }
  if (selector == kSelectorPublic && field != nullptr) {
    const VariableRecord& v = *VariableRecordOf(field);
    LoggerAddr start = VariableValueAddress(v);
    return ReadElement(operand, destination, *field, start, start + field->bytes, index);
  }

  TableRecord* table = SelectedTable(selector, fieldWord);
  if (table == nullptr) return StoreMissingResult(operand, destination);
  bool structure = (table->flags & kTableStructure) != 0;
  if (structure && (back < 1 || back > table->ring.size)) {
    ReportWarning("%s(%d) out of bounds", table->name, static_cast<int>(back));
    back = 1;
  } else if (!structure && (table->flags & kTableSystem) != 0) {
    back = 1;
  }
  auto storeInfo = [&](int32_t value) {
    if (uint8_t* raw = HostPtr<uint8_t>(operand[kFieldBuffer])) {
      StoreAt<int32_t>(raw, value);
      return;
    }
    StoreIntResult(operand, destination, value);
  };
  // Whether the table output on its last call, its size, its events: words of the table itself, which
  // need no stored record. Before the first record Output reads 0, not a missing value that a program's
  // "If T.Output(1,1)" would take for true.
  if (field == nullptr && fieldWord != 0 && fieldWord != kInfoRecord && fieldWord != kInfoTimeStamp)
    return storeInfo(InfoValue(*table, fieldWord, 0));
  uint32_t time[2];
  uint32_t number = 0;
  LoggerAddr values = RecordValues(table, back, time, &number);
  if (values == 0) return StoreMissingResult(operand, destination);
  LoggerAddr end = RecordValuesEnd(*table, values);
  if (fieldWord == 0) {
    // A whole structure: the address of its instance is the result.
    if (structure) operand[kFieldBuffer] = values;
    return;
  }
  if (field == nullptr) {
    if (fieldWord == kInfoTimeStamp) {
      // A value buffer takes the time as the pair {seconds, nanoseconds}.
      if (uint8_t* raw = HostPtr<uint8_t>(operand[kFieldBuffer])) {
        if ((operand[kFieldBufferSize] & kCopyBytesMask) >= 8) {
          StoreAt<uint32_t>(raw, time[0]);
          StoreAt<uint32_t>(raw + 4, time[1] * 100000);
        }
        return;
      }
      int64_t magnitude = index < 0 ? -static_cast<int64_t>(index) : index;
      return StoreTimeForm(operand, destination, time, static_cast<int32_t>(std::min<int64_t>(magnitude, 8)));
    }
    return storeInfo(InfoValue(*table, fieldWord, number));
  }
  // A structure's element is read where it lies: its address is the result. A number read as text is
  // written out, whatever follows it.
  ReadElement(operand, destination, *field, values + field->offset, end, index,
              structure && !structureValue && !ReadsNumberAsText(operand), ContinuingFields(table, field));
}

void StoreIntResult(uint32_t* operand, uint32_t* destination, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  StoreNumber(operand, destination, static_cast<uint32_t>(value), value, text);
}

void StoreUnsignedResult(uint32_t* operand, uint32_t* destination, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  StoreNumber(operand, destination, value, static_cast<double>(value), text);
}

// A NaN as text is "NAN" whatever its sign bit (the logger's no-value has it set), as every other text
// of a value written by "%.7G" gives it; "%G" itself would write "-NAN".
void StoreDoubleResult(uint32_t* operand, uint32_t* destination, double value) {
  char text[40];
  if (std::isnan(value))
    std::snprintf(text, sizeof text, "NAN");
  else
    std::snprintf(text, sizeof text, "%.15G", value);
  StoreNumber(operand, destination, static_cast<uint32_t>(DoubleToLongStored(value)), value, text);
}

void StoreFloatResult(uint32_t* operand, uint32_t* destination, float value) {
  char text[40];
  if (std::isnan(value))
    std::snprintf(text, sizeof text, "NAN");
  else
    std::snprintf(text, sizeof text, "%.7G", static_cast<double>(value));
  StoreNumber(operand, destination, static_cast<uint32_t>(DoubleToLongStored(value)), value, text);
}

void StoreFp2Result(uint32_t* operand, uint32_t* destination, const uint8_t* fp2) {
  if (TypeFlags(operand) == kOpText) {
    char text[32];
    Fp2ToText(text, fp2, 0);
    return StoreNumberText(operand, destination, "%s", text);
  }
  StoreFloatResult(operand, destination, FP2ToFloat(fp2));
}

void StoreTextResult(uint32_t* operand, uint32_t* destination, const char* text) {
  switch (TypeFlags(operand)) {
    case kOpLong: {
      int32_t n = 0;
      TextToLong(text, &n);
      destination[0] = static_cast<uint32_t>(n);
      return;
    }
    case kOpDouble: {
      double d = 0.0;
      TextToDouble(text, &d);
      return StoreAt<double>(destination, d);
    }
    case 0: {
      double d = 0.0;
      TextToDouble(text, &d);
      return StoreAt<float>(destination, static_cast<float>(d));
    }
    default: {
      // A text already in word 5's buffer is handed over as it is; any other is copied there.
      char* buffer = HostPtr<char>(operand[kFieldText]);
      if (buffer != text) return StoreNumberText(operand, destination, "%s", text);
      destination[0] = operand[kFieldText];
      return;
    }
  }
}

void StoreMissingResult(uint32_t* operand, uint32_t* destination) {
  uint32_t fieldWord = operand[kFieldField];
  const FieldRecord* field = fieldWord >= kFieldCodeLimit ? HostPtr<const FieldRecord>(fieldWord) : nullptr;
  DataType type = field != nullptr ? field->type : kTypeLong;
  if (uint8_t* raw = HostPtr<uint8_t>(operand[kFieldBuffer])) {
    uint32_t room = operand[kFieldBufferSize] & kCopyBytesMask;
    // The missing value stands in the buffer; no element of the field does.
    NoteFieldBufferElements(operand, 0);
    if (type == kTypeString && room >= 4)
      std::memcpy(raw, "NAN", 4);
    else if (type == kTypeDouble && room >= 8)
      StoreAt<double>(raw, std::numeric_limits<double>::quiet_NaN());
    else if (type == kTypeFloat && room >= 4)
      StoreAt<float>(raw, std::numeric_limits<float>::quiet_NaN());
    else if (type == kTypeFp2 && room >= 2)
      StoreAt<uint16_t>(raw, static_cast<uint16_t>((kFp2NaN >> 8) | (kFp2NaN << 8)));
    else if (room >= 4)
      StoreAt<uint32_t>(raw, kLongNoValue);
    return;
  }
  switch (type) {
    case kTypeFp2: {
      const uint8_t nan[2] = {static_cast<uint8_t>(kFp2NaN >> 8), static_cast<uint8_t>(kFp2NaN & 0xFF)};
      return StoreFp2Result(operand, destination, nan);
    }
    case kTypeFloat:
      return StoreFloatResult(operand, destination, std::numeric_limits<float>::quiet_NaN());
    case kTypeDouble:
      return StoreDoubleResult(operand, destination, std::numeric_limits<double>::quiet_NaN());
    case kTypeString:
      return StoreTextResult(operand, destination, "NAN");
    default:
      return StoreIntResult(operand, destination, static_cast<int32_t>(kLongNoValue));
  }
}
