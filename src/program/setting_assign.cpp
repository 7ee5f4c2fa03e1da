/*
 * Compiles SetStatus and SetSetting statements into SettingAssignRecords and runs them. While
 * compiling, CompileStatusSettingAssign resolves the constant name to a device setting, a
 * ConstTable field or (when allowed) a Status field and fixes the element's address in `target`.
 * It also picks the float, long or string executor from the value's parameter class. At run time
 * each executor reads its value, gets the store address from Destination, converts the value to
 * the field's DataType, then calls AfterStore, which announces setting and Status changes and
 * counts a new ConstTable record otherwise. A constant value assigned outside an executable block
 * with no errors so far runs once while compiling and leaves no record.
 */
#include "program/setting_assign.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "base/format.h"
#include "statements/handlers/setting_assign.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "program/general_instructions.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/settings.h"
#include "tables/system_tables.h"

namespace {

// Names are read from a bounded copy: a longer name cannot match any field.
constexpr size_t kNameCopy = 128;
// Bytes before a table record's first field: a ConstTable or Status field offset is added to the
// ring start plus this.
constexpr int32_t kRecordHeaderBytes = 12;
constexpr uint32_t kReadOnlyAccess = 1;
// A field count with all bits set marks a field whose element count comes from its bytes (see
// ElementCount).
constexpr uint32_t kAnyIndex = 0xFFFFFFFFu;
// Size of the stack buffer a device-setting value is written into; it also caps text stored there
// (TextRoom, StoreText).
constexpr int32_t kScratchBytes = 256;

// The index written in parentheses after a name, counted from 0 (-1 when it does not read as a number);
// `name` is cut before the parenthesis. No parenthesis: element 0.
int32_t SplitIndex(char* name) {
  char* open = std::strchr(name, '(');
  if (open == nullptr) return 0;
  *open = '\0';
  char number[kNameCopy] = {};
  size_t n = 0;
  // Copying stops at the first ')', blank, tab, end of text or the copy's bound, so only the text
  // right after '(' is parsed.
  for (const char* p = open + 1; *p != '\0' && *p != ')' && *p != ' ' && *p != '\t' && n + 1 < kNameCopy; ++p)
    number[n++] = *p;
  int32_t value = 0;
  // A failed parse leaves 0, so the result is -1, which the caller reports as an illegal
  // dimension; "Temp(3)" gives 3 - 1 = 2.
  if (ParseNumber(number, &value, kNumberLong) == 0) value = 0;
  // The smallest number wraps to the largest index, which no setting has; the message gives it back as
  // written.
  return static_cast<int32_t>(static_cast<uint32_t>(value) - 1u);
}

// Linear, case-insensitive search; entries with a zero count or no name are skipped, and the first
// match wins.
FieldRecord* FindFieldNoCase(FieldRecord* fields, int32_t count, const char* name) {
  for (int32_t i = 0; i < count; ++i) {
    if (fields[i].count != 0 && fields[i].name != 0 &&
        StrEqualNoCase(HostPtr<const char>(fields[i].name), name) == 0)
      return &fields[i];
  }
  return nullptr;
}

int32_t StringLength(const FieldRecord* f) { return InnermostDimension(f); }

// The elements of a field. A Status field sized by the slow sequences (count all bits set) holds one word
// per slot of its bytes.
int64_t ElementCount(const FieldRecord* f) {
  // Such a field holds one 4-byte word per slot: 40 bytes give 10 elements.
  if (f->count == kAnyIndex) return f->bytes / 4;
  if (f->type == kTypeString) {
    int32_t length = StringLength(f);
    // A string field's count is in bytes: count 48 with length 16 gives 3 strings; a non-positive
    // length gives 0, so every index fails the range check.
    return length > 0 ? f->count / static_cast<uint32_t>(length) : 0;
  }
  return f->count;
}

// The place an executor stores into; `scratch` stands in for a device setting.
uint8_t* Destination(const SettingAssignRecord& r, uint8_t* scratch) {
  // A ConstTable target is an offset into the table's current record, turned into an address on
  // each run; with no table or ring the result is null and the executor stores nothing.
  switch (r.kind) {
    case kAssignConstTable: {
      TableRecord* t = ConstTableRecord();
      return t != nullptr && t->ring.start != 0
                 ? HostPtr<uint8_t>(t->ring.start + kRecordHeaderBytes + r.target)
                 : nullptr;
    }
    // A device setting is written only into the caller's scratch, never into the setting itself.
    case kAssignSetting: return scratch;
    default: return HostPtr<uint8_t>(r.target);
  }
}

// A new record of the ConstTable after one of its values changed.
void NewConstTableRecord() {
  // Only the record number moves; the changed value was already written in place.
  if (TableRecord* t = ConstTableRecord(); t != nullptr) t->ring.recordNumber += 1;
}

void AfterStore(const SettingAssignRecord& r, LoggerAddr record, const uint8_t* scratch) {
  switch (r.kind) {
    // For a setting the source is the scratch address, valid only during the executor call; for
    // Status the value already sits at `target`, so it is both destination and source.
    case kAssignSetting: SettingChanged(record, r.field, r.target, AddrOf(scratch)); break;
    case kAssignStatus: SettingChanged(record, r.field, r.target, r.target); break;
    default: NewConstTableRecord(); break;
  }
}

// Text bounded by a string field's length.
void StoreText(uint8_t* at, const FieldRecord* f, const char* text, bool scratch) {
  // At most length - 1 bytes are copied and the rest zero-filled, so the field always ends in a
  // NUL: "ABCDEF" into a 4-byte field stores "ABC".
  int32_t length = StringLength(f);
  if (scratch) length = std::min(length, kScratchBytes);
  // A zero or negative length stores nothing.
  if (length <= 0) return;
  auto* d = reinterpret_cast<char*>(at);
  size_t n = strnlen(text, static_cast<size_t>(length - 1));
  std::memcpy(d, text, n);
  std::memset(d + n, 0, static_cast<size_t>(length) - n);
}

int32_t WholeOf(float v) { return FloatToInt(v); }
int32_t WholeOf(int32_t v) { return v; }
void FormatNumber(uint8_t* at, int32_t length, float v) {
  // The number is formatted with up to seven significant digits, bounded by `length`.
  FormatBounded(reinterpret_cast<char*>(at), length, "%.7G", static_cast<double>(v));
}
void FormatNumber(uint8_t* at, int32_t length, int32_t v) {
  FormatBounded(reinterpret_cast<char*>(at), length, "%d", v);
}

// A number stored in the field's DataType: whole numbers truncated toward zero, texts formatted within
// `textLength` bytes.
template <typename T>
void StoreByFieldType(uint8_t* at, const FieldRecord* f, T v, int32_t textLength) {
  switch (f->type) {
    case kTypeUint1:
    // Only the low byte is kept: -1 stores 255.
    case kTypeBool8: *at = static_cast<uint8_t>(WholeOf(v)); break;
    case kTypeUint2: StoreAt<uint16_t>(at, static_cast<uint16_t>(WholeOf(v))); break;
    case kTypeLong:
    case kTypeBoolean: StoreAt<int32_t>(at, WholeOf(v)); break;
    case kTypeString:
      if (textLength > 0) FormatNumber(at, textLength, v);
      break;
    case kTypeDouble: StoreAt<double>(at, static_cast<double>(v)); break;
    // Any other type, FLOAT included, is stored as a float.
    default: StoreAt<float>(at, static_cast<float>(v)); break;
  }
}

// The bytes a text destination offers: its string length, bounded by the scratch for a setting.
int32_t TextRoom(const SettingAssignRecord& r, const FieldRecord* f) {
  return r.kind == kAssignSetting ? std::min(StringLength(f), kScratchBytes) : StringLength(f);
}

}  // namespace

void SettingChanged(LoggerAddr, LoggerAddr, LoggerAddr, LoggerAddr) {}

// Steps from element 0 to the indexed one: index 3 of a two-byte field lands 6 bytes past its
// storage; a string field steps by its string length.
int32_t AssignElementSize(const FieldRecord* f) {
  switch (f->type) {
    case kTypeUint1:
    case kTypeBool8: return 1;
    case kTypeUint2: return 2;
    case kTypeLong:
    case kTypeBoolean: return 4;
    case kTypeString: return StringLength(f);
    case kTypeDouble: return 8;
    default: return 4;
  }
}

LoggerAddr CompileStatusSettingAssign(uint32_t* header, int32_t statusAllowed) {
  // Starts as a Status assignment with the float executor; the name lookup below may change the
  // kind and the value class may change the executor.
  auto* r = NewRecord<SettingAssignRecord>(kExecutorSetFloat);
  r->kind = kAssignStatus;
  LoggerAddr nameCode = 0;
  LoggerAddr nameAt = GetParam(&nameCode, header[1]);
  const char* text = ConstantTextParam(header[1]);
  // A name held in a variable, or no text at all, cannot be resolved while compiling; the
  // unfinished record is returned.
  if (RefersToVariable(header[1]) || (text == nullptr && nameAt == 0)) {
    ReportError("Status Field name must be constant.");
    return AddrOf(r);
  }
  if (text == nullptr) text = HostPtr<const char>(nameAt);
  uint32_t valueClass = 0;
  r->value = GetParamType(&r->valueCode, header[2], &valueClass);
  // A constant text value has no parameter address, so the record points at the text itself.
  if (r->value == 0) {
    if (const char* valueText = ConstantTextParam(header[2]); valueText != nullptr)
      r->value = AddrOf(valueText);
  }
  char name[kNameCopy] = {};
  CopyStringBounded(name, text, kNameCopy - 1);

  const FieldRecord* field = nullptr;
  LoggerAddr storage = 0;
  int32_t index = 0;
  // A "Table.Field" name matches only the ConstTable, by case-insensitive name; any other table
  // part is reported as not found.
  if (char* dot = std::strchr(name, '.'); dot != nullptr) {
    *dot = '\0';
    char* fieldName = dot + 1;
    const char* table = ConstTableName();
    if (table != nullptr && StrEqualNoCase(name, table) == 0) {
      index = SplitIndex(fieldName);
      field = FindFieldNoCase(ConstTableFields(), ConstTableFieldCount(), fieldName);
    }
    if (field == nullptr) {
      // The message names the field when the table matched, otherwise the table part.
      ReportError("Cannot find %s", table != nullptr && StrEqualNoCase(name, table) == 0 ? fieldName : name);
      return AddrOf(r);
    }
    // ConstTable storage stays record-relative; Destination adds the ring start at run time.
    storage = field->offset;
    r->kind = kAssignConstTable;
  } else {
    index = SplitIndex(name);
    // Settings are searched first, so a name that is both a setting and a Status field assigns the
    // setting.
    if (const SettingRecord* setting = FindSetting(name); setting != nullptr) {
      field = setting;
      storage = setting->offset;
      r->kind = kAssignSetting;
    } else if (statusAllowed != 0) {
      field = FindFieldNoCase(StatusFields(), kStatusFieldCount, name);
      // A Status field's storage is an absolute address, fixed from the table's ring start now.
      if (field != nullptr) storage = StatusTable()->ring.start + kRecordHeaderBytes + field->offset;
    }
    if (field == nullptr) {
      ReportError(statusAllowed != 0 ? "%s is not a Status or Settings Field Name."
                                     : "%s is not a Settings Field Name.",
                  name);
      // An unknown plain name returns 0, so the statement leaves no record.
      return 0;
    }
  }
  r->field = AddrOf(field);
  // An index of -1 from a failed parse is rejected here; the message adds 1 back so it shows the
  // number as written, e.g. "Temp(0)" shows 0.
  if (index < 0 || index >= ElementCount(field)) {
    ReportError("Illegal dimension %d", static_cast<int32_t>(static_cast<uint32_t>(index) + 1u));
  } else {
    // For a LONG field at storage 100, index 2 gives target 108.
    r->target = storage + static_cast<uint32_t>(index) * static_cast<uint32_t>(AssignElementSize(field));
    // A LONG value selects SetLong, a text value SetString; any other class keeps SetFloat.
    if ((valueClass & kParamLong) != 0) {
      r->head.executor = kExecutorSetLong;
    } else if ((valueClass & kParamString) != 0) {
      r->head.executor = kExecutorSetString;
    }
    // A read-only field is reported but its target is still set.
    if (field->access == kReadOnlyAccess) ReportError("%s is read only.", name);
  }
  bool constantValue = r->value != 0 && !RefersToVariable(header[2]);
  // gErrorCount counts every error so far, so any earlier error keeps the record; a ConstTable
  // assignment is never run while compiling.
  if (gErrorCount == 0 && r->kind != kAssignConstTable && constantValue && InExecutableBlock() == 0) {
    r->head.next = 0;
    RunExecutor(AddrOf(r));
    MemFree(r);
    return 0;
  }
  return AddrOf(r);
}

LoggerAddr CompileStatusSettingAssign(uint32_t* header) { return CompileStatusSettingAssign(header, 0); }
// Only SetStatus passes 1 and so lets a plain name fall back to the Status fields.
LoggerAddr CompileSetStatus(uint32_t* header) { return CompileStatusSettingAssign(header, 1); }
LoggerAddr CompileSetSetting(uint32_t* header) { return CompileStatusSettingAssign(header, 0); }

LoggerAddr ExecSetFloat(LoggerAddr record) {
  SettingAssignRecord& r = RecordOf<SettingAssignRecord>(record);
  const FieldRecord* f = HostPtr<const FieldRecord>(r.field);
  // The value is read by the type it is held in: a DOUBLE variable, element or expression is no FLOAT.
  double value = ReadRunValue(ParamRunNow(r.value, r.valueCode, 1, nullptr), 0);
  alignas(8) uint8_t scratch[kScratchBytes] = {};
  // A missing field or destination skips the store and leaves the chain going on.
  uint8_t* at = f != nullptr ? Destination(r, scratch) : nullptr;
  if (at == nullptr) return r.head.next;
  // A DOUBLE field keeps the full double; every other type goes through a float.
  if (f->type == kTypeDouble)
    StoreAt<double>(at, value);
  else
    StoreByFieldType(at, f, static_cast<float>(value), TextRoom(r, f));
  AfterStore(r, record, scratch);
  return r.head.next;
}

LoggerAddr ExecSetLong(LoggerAddr record) {
  SettingAssignRecord& r = RecordOf<SettingAssignRecord>(record);
  const FieldRecord* f = HostPtr<const FieldRecord>(r.field);
  int32_t v = LongOperand(r.value, r.valueCode);
  // Zeroed and 8-byte aligned so a double can be stored into it.
  alignas(8) uint8_t scratch[kScratchBytes] = {};
  uint8_t* at = f != nullptr ? Destination(r, scratch) : nullptr;
  if (at == nullptr) return r.head.next;
  // A ConstTable store of an unchanged value is skipped so no new record is counted; the test
  // reads four bytes whatever the field's type.
  if (r.kind == kAssignConstTable && LoadAt<int32_t>(at) == v) return r.head.next;
  StoreByFieldType(at, f, v, TextRoom(r, f));
  // A non-zero value in the ConstTable's trailing field applies the constants.
  if (r.kind == kAssignConstTable && ConstTableFieldCount() > 0 &&
      r.field == AddrOf(&ConstTableFields()[ConstTableFieldCount() - 1]) && v != 0) {
    RefreshConstTableText();
    return r.head.next;
  }
  AfterStore(r, record, scratch);
  return r.head.next;
}

LoggerAddr ExecSetString(LoggerAddr record) {
  SettingAssignRecord& r = RecordOf<SettingAssignRecord>(record);
  const FieldRecord* f = HostPtr<const FieldRecord>(r.field);
  LoggerAddr valueAt = OperandAt(r.value, r.valueCode);
  if (f == nullptr || valueAt == 0) return r.head.next;
  const char* text = HostPtr<const char>(valueAt);
  // A string setting is announced with the value's own address and never copied into the scratch.
  if (r.kind == kAssignSetting && f->type == kTypeString) {
    SettingChanged(record, r.field, r.target, valueAt);
    return r.head.next;
  }
  alignas(8) uint8_t scratch[kScratchBytes] = {};
  uint8_t* at = Destination(r, scratch);
  if (at == nullptr) return r.head.next;
  // An unchanged ConstTable string is skipped so no new record is counted.
  if (r.kind == kAssignConstTable && f->type == kTypeString && StringLength(f) > 0 &&
      std::strncmp(reinterpret_cast<const char*>(at), text, static_cast<size_t>(StringLength(f))) == 0)
    return r.head.next;
  const char* fieldName = f->name != 0 ? HostPtr<const char>(f->name) : "";
  switch (f->type) {
    case kTypeUint1: *at = static_cast<uint8_t>(std::atoi(text)); break;
    case kTypeUint2: StoreAt<uint16_t>(at, static_cast<uint16_t>(std::atoi(text))); break;
    case kTypeLong: StoreAt<int32_t>(at, static_cast<int32_t>(std::strtol(text, nullptr, 10))); break;
    case kTypeString:
      // Text assigned to the Status "Messages" field is written to the log and stored nowhere,
      // with no announcement.
      if (r.kind == kAssignStatus && StrEqualNoCase(fieldName, "Messages") == 0) {
        LogLine("%s", text);
        return r.head.next;
      }
      StoreText(at, f, text, r.kind == kAssignSetting);
      break;
    case kTypeBool8:
      // A one-byte BOOLEAN takes TRUE as 255; any text other than TRUE or FALSE warns and leaves
      // the field and its announcement alone.
      if (StrEqualNoCase(text, "TRUE") == 0) {
        *at = 255;
      } else if (StrEqualNoCase(text, "FALSE") == 0) {
        *at = 0;
      } else {
        ReportWarning("Status.%s not set; must be set to TRUE or FALSE", fieldName);
        return r.head.next;
      }
      break;
    case kTypeBoolean:
      // A four-byte BOOLEAN takes TRUE as -1.
      if (StrEqualNoCase(text, "TRUE") == 0) {
        StoreAt<int32_t>(at, -1);
      } else if (StrEqualNoCase(text, "FALSE") == 0) {
        StoreAt<int32_t>(at, 0);
      } else {
        ReportWarning("%s is not set; must be set to TRUE or FALSE", fieldName);
        return r.head.next;
      }
      break;
    case kTypeDouble: StoreAt<double>(at, std::strtod(text, nullptr)); break;
    default: StoreAt<float>(at, std::strtof(text, nullptr)); break;
  }
  AfterStore(r, record, scratch);
  return r.head.next;
}
