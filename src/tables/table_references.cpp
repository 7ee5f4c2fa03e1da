/*
 * Copies one stored record of a data table into a variable, for GetRecord. CompileGetRecord builds
 * a GetRecordCall. The table comes from the name as written, from its constant substitute, or from
 * a STRING variable read again on each run. A fourth parameter other than a constant -1 hands the
 * work to a table reader instead. CheckGetRecordTable fills in the table number, the values per
 * record and the record size, and CheckDestination checks the destination against them. At run
 * time RunGetRecord reads the record through ReadRecordBack, which calls FindRecordsByTime when
 * records-back is negative. It then writes either one text line (RecordLine) or one converted
 * value per destination element (RecordToValues).
 */
#include "tables/table_references.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "comms/record_transfer.h"
#include "base/clock.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "values/fp2.h"
#include "tables/record_lookup.h"
#include "tables/table_instructions.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"
#include "statements/run_values.h"

namespace {

// Masked with a table's flags, this selects a system table only when the structure bit is clear.
constexpr uint32_t kSystemFlags = kTableSystem | kTableStructure;
// Size of the scratch buffers that hold the text of one value.
constexpr int32_t kNoValueText = 64;

// Values of one element: a STRING counts one value per string.
int32_t ValueCount(const FieldRecord& f) {
  if (f.type != kTypeString) return static_cast<int32_t>(f.count);
  // A STRING's last dimension is its length in bytes, so for example count 60 with length 20 gives
  // 3 strings.
  int32_t length = LastDimension(static_cast<int32_t>(f.d1), static_cast<int32_t>(f.d2), static_cast<int32_t>(f.d3));
  // A zero or negative length gives 0 values instead of dividing by zero.
  return length > 0 ? static_cast<int32_t>(f.count) / length : 0;
}

bool IsMinusOne(LoggerAddr address) {
  if (address == 0) return false;
  // The four bytes are matched against both the LONG -1 and the FLOAT -1.0 bit patterns, so a
  // constant of either type counts.
  uint32_t bits = LoadAt<uint32_t>(HostPtr<void>(address));
  return static_cast<int32_t>(bits) == -1 || bits == FloatBits(-1.0f);
}

// Checks the destination at `address` against the record; its descriptor and single-string mark go into
// the record. False after reporting (with `warn` as a run-time warning given once).
bool CheckDestination(GetRecordCall* record, LoggerAddr address, bool atRunTime) {
  auto* d = HostPtr<FieldRecord>(FindVariableByAddress(address));
  if (d == nullptr) {
    // Only the compile-time check reports here; RunGetRecord gives its own warning once when the
    // run-time check fails.
    if (!atRunTime) ReportError("Unable to find Dest variable.");
    return false;
  }
  int32_t n = ValueCount(*d);
  record->descriptor = AddrOf(d);
  // A destination that is exactly one string takes the whole record as a single line, so the size
  // check below is skipped for it.
  record->singleString = d->type == kTypeString && n == 1 ? 1 : 0;
  if (record->singleString == 0 && n < record->valuesPerRecord) {
    if (!atRunTime)
      ReportError("Destination array not large enough for the %d fields in a record",
                  static_cast<int>(record->valuesPerRecord));
    return false;
  }
  return true;
}

// One value of a field, as RecordToValues reads it.
struct FieldValue {
  // integer holds signed, unsigned and NSEC seconds values, f holds FLOAT and FP2 values, d holds
  // DOUBLE values. at and length keep the raw bytes for text, FP2 and NSEC formatting.
  enum Kind { kSigned, kUnsigned, kFloat, kDouble, kText, kFp2, kNsec } kind = kFloat;
  int64_t integer = 0;
  float f = 0.0f;
  double d = 0.0;
  const uint8_t* at = nullptr;
  int32_t length = 0;
};

// Bytes taken by one element of the field. A STRING's element is one whole string, and every type
// not listed takes 4 bytes.
int32_t FieldElementBytes(const FieldRecord& f) {
  switch (f.type) {
    case kTypeUint1:
    case kTypeBool8:
      return 1;
    case kTypeUint2:
    case kTypeFp2:
      return 2;
    case kTypeNsec:
    case kTypeDouble:
      return 8;
    case kTypeString:
      return LastDimension(static_cast<int32_t>(f.d1), static_cast<int32_t>(f.d2), static_cast<int32_t>(f.d3));
    default:
      return 4;
  }
}

// One- and two-byte unsigned types are read as kSigned because they fit an int. UINT4 is read as
// kUnsigned so that it prints with %u.
FieldValue ReadFieldValue(DataType type, const uint8_t* at, int32_t length) {
  FieldValue v;
  v.at = at;
  v.length = length;
  switch (type) {
    case kTypeUint1:
    case kTypeBool8:
      v.kind = FieldValue::kSigned;
      v.integer = at[0];
      break;
    case kTypeUint2:
      v.kind = FieldValue::kSigned;
      v.integer = LoadAt<uint16_t>(at);
      break;
    case kTypeUint4:
      v.kind = FieldValue::kUnsigned;
      v.integer = LoadAt<uint32_t>(at);
      break;
    case kTypeLong:
    case kTypeBoolean:
      v.kind = FieldValue::kSigned;
      v.integer = LoadAt<int32_t>(at);
      break;
    case kTypeFp2:
      v.kind = FieldValue::kFp2;
      v.f = FP2ToFloat(at);
      break;
    case kTypeNsec:
      v.kind = FieldValue::kNsec;
      // Only the seconds word goes into integer; ValueText reads both words again through at.
      v.integer = LoadAt<uint32_t>(at);
      break;
    case kTypeDouble:
      v.kind = FieldValue::kDouble;
      v.d = LoadAt<double>(at);
      break;
    case kTypeString:
      v.kind = FieldValue::kText;
      break;
    default:
      v.kind = FieldValue::kFloat;
      v.f = LoadAt<float>(at);
      break;
  }
  return v;
}

// The value as text, at most size - 1 characters.
void ValueText(const FieldValue& v, char* text, int32_t size) {
  text[0] = 0;
  switch (v.kind) {
    case FieldValue::kSigned:
      // FLOAT text keeps up to 7 significant digits and DOUBLE text up to 15.
      std::snprintf(text, static_cast<size_t>(size), "%d", static_cast<int>(v.integer));
      break;
    case FieldValue::kUnsigned:
      std::snprintf(text, static_cast<size_t>(size), "%u", static_cast<unsigned>(v.integer));
      break;
    case FieldValue::kFloat:
      std::snprintf(text, static_cast<size_t>(size), "%.7G", static_cast<double>(v.f));
      break;
    case FieldValue::kDouble:
      std::snprintf(text, static_cast<size_t>(size), "%.15G", v.d);
      break;
    case FieldValue::kFp2: {
      char fp2[kNoValueText];
      Fp2ToText(fp2, v.at, 0);
      StrCopyBounded(text, fp2, size);
      break;
    }
    case FieldValue::kNsec: {
      // The seconds word, together with the second word divided by 1000, forms the stamp that
      // FormatTimeStamp writes.
      LoggerSeconds t{LoadAt<uint32_t>(v.at), LoadAt<uint32_t>(v.at + 4) / 1000};
      char stamp[kTimeStampSize];
      FormatTimeStamp(t, stamp, sizeof stamp, 3, 0);
      StrCopyBounded(text, stamp, size);
      break;
    }
    case FieldValue::kText: {
      // strnlen stops at the field's length, so a string with no terminator still ends there; the
      // cap of size - 1 leaves room for the terminator.
      int32_t n = std::min<int32_t>(static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(v.at), v.length)),
                                    size - 1);
      std::memcpy(text, v.at, static_cast<size_t>(std::max(n, 0)));
      text[std::max(n, 0)] = 0;
      break;
    }
  }
}

// Stores the value into one element of a numeric destination type.
void StoreNumber(const FieldValue& v, DataType type, uint8_t* at) {
  // The source is first turned into a double. Text is parsed as DOUBLE, FLOAT or LONG, following
  // the destination type.
  double value = 0.0;
  switch (v.kind) {
    case FieldValue::kSigned:
    case FieldValue::kUnsigned:
    case FieldValue::kNsec:
      value = static_cast<double>(v.integer);
      break;
    case FieldValue::kFloat:
    case FieldValue::kFp2:
      value = v.f;
      break;
    case FieldValue::kDouble:
      value = v.d;
      break;
    case FieldValue::kText: {
      char text[kNoValueText];
      ValueText(v, text, sizeof text);
      if (type == kTypeDouble) {
        TextToDouble(text, &value);
      } else if (type == kTypeFloat) {
        float f = 0.0f;
        TextToFloat(text, &f);
        value = f;
      } else {
        int32_t l = 0;
        TextToLong(text, &l);
        value = l;
      }
      break;
    }
  }
  // Integer sources skip DoubleToLongStored and are cut by the cast to the destination's width: a
  // value of 300 stored into UINT1 becomes 44.
  bool integral = v.kind == FieldValue::kSigned || v.kind == FieldValue::kUnsigned || v.kind == FieldValue::kNsec;
  switch (type) {
    case kTypeDouble:
      StoreAt<double>(at, value);
      break;
    case kTypeUint1:
      at[0] = static_cast<uint8_t>(integral ? v.integer : DoubleToLongStored(value));
      break;
    case kTypeUint2:
      StoreAt<uint16_t>(at, static_cast<uint16_t>(integral ? v.integer : DoubleToLongStored(value)));
      break;
    case kTypeUint4:
      StoreAt<uint32_t>(at, integral ? static_cast<uint32_t>(v.integer) : DoubleToUint4Stored(value));
      break;
    case kTypeLong:
      StoreAt<int32_t>(at, integral ? static_cast<int32_t>(v.integer) : DoubleToLongStored(value));
      break;
    case kTypeBoolean:
      // Any value but zero is true, NaN included.
      StoreAt<int32_t>(at, (integral ? v.integer != 0 : value != 0.0 || std::isnan(value)) ? -1 : 0);
      break;
    case kTypeFp2: {
      // Two bytes, most significant first: a FLOAT's four would reach into the next element or member.
      auto f = static_cast<float>(value);
      FloatsToFP2(&f, at, 2);
      break;
    }
    default:
      // Every destination type not listed takes a FLOAT.
      StoreAt<float>(at, static_cast<float>(value));
      break;
  }
}

// The record as one line, as the record listings write it: the time stamp in double quotes, then a comma
// and the text of every value, ended by CR LF.
void RecordLine(int32_t tableNumber, const TableRecord& table, const uint8_t* values, const LoggerSeconds& stamp,
                char* out, int32_t size) {
  // With no room, nothing is written, not even a terminator.
  if (size <= 0) return;
  char text[kTimeStampSize];
  FormatTimeStamp(stamp, text, sizeof text, 3, 0);
  char* end = out + size;
  // AppendFormatted's count moves at past the quoted stamp, where the values follow.
  char* at = out + AppendFormatted(out, end, "\"%s\"", text);
  const auto* fields = HostPtr<const FieldRecord>(table.fields);
  if (fields != nullptr) RecordToText(nullptr, tableNumber, fields, fields + table.fieldCount, values, at, end, ",", 0,
                                      nullptr, 0, 0);
}

}  // namespace

GetRecordCall* CheckGetRecordTable(GetRecordCall* record, const char* name) {
  int32_t number = -1;
  // The names are compared without regard to case, and the lowest-numbered match wins.
  for (int32_t i = 0; i < gTableCount && number < 0; ++i) {
    TableRecord* t = TableAt(i);
    if (t != nullptr && StrCmpNoCase(t->name, name) == 0) number = i;
  }
  if (number < 0) return nullptr;
  TableRecord& table = *TableAt(number);
  record->tableNumber = number;
  record->systemTable = (table.flags & kSystemFlags) == kTableSystem ? 1 : 0;
  int32_t values = 0;
  auto* fields = HostPtr<const FieldRecord>(table.fields);
  // The destination must hold this many values, with each string counting as one value.
  for (int32_t i = 0; fields != nullptr && i < table.fieldCount; ++i) values += ValueCount(fields[i]);
  record->valuesPerRecord = values;
  record->bytes = table.recordBytes;
  // A destination known at compile time is checked now; an evaluated one is checked on each run in
  // RunGetRecord.
  if (record->destination != 0 && !CheckDestination(record, record->destination, false)) return nullptr;
  if (record->nameOffset == -1) {
    // A fixed name gets a buffer sized for its own table, with at least 4 bytes. Names read at run
    // time use the buffer from CompileGetRecord.
    record->buffer = AddrOf(MemAlloc(std::max(table.recordBytes, 4)));
    return record;
  }
  // For a name read from a variable, every system table except table 0 is refused.
  if (record->systemTable != 0 && number != 0) {
    ReportWarning("Public and DataTableInfo illegal variable table names for GetRecord.");
    return nullptr;
  }
  return record;
}

LoggerAddr CompileGetRecord(uint32_t* header) {
  StatementParams params(header);
  auto* record = NewRecord<GetRecordCall>(kExecutorGetRecord);
  record->word7 = 0;
  record->nameOffset = -1;
  uint32_t destinationWord = params.Word(0);
  const char* name = params.Text();
  uint32_t recsBackWord = params.Word(0);
  uint32_t fourthWord = params.Word();
  // The header's layout leaves the address 0 when the value must be evaluated, with the code to
  // evaluate kept in the Code member.
  record->destination = GetParam(&record->destinationCode, destinationWord);
  record->recsBack = GetParamType(&record->recsBackCode, recsBackWord, &record->recsBackClass);

  // An omitted or zero fourth parameter means a local read. So does a constant that reads as -1.
  if (fourthWord != kOmittedParam && fourthWord != 0) {
    LoggerAddr code = 0;
    LoggerAddr value = GetParam(&code, fourthWord);
    // A record read through the peer network is made by its table reader, which takes this record's place.
    if (value == 0 || (fourthWord & kParamNotConstant) != 0 || !IsMinusOne(value)) {
      LoggerAddr reader = CreateTableReader(header, record->destination, record->destinationCode, record->recsBack,
                                            record->recsBackCode, value, code);
      MemFree(record);
      return reader;
    }
  }

  // The name as written is tried first, then its constant substitute when that differs.
  if (CheckGetRecordTable(record, name) != nullptr) return AddrOf(record);
  const char* substitute = ConstSubstitute(name);
  if (substitute != nullptr && StrCmpNoCase(substitute, name) != 0 &&
      CheckGetRecordTable(record, substitute) != nullptr)
    return AddrOf(record);
  // A STRING variable whose value names the table at run time.
  for (int32_t i = 0; i < gVariableCount; ++i) {
    const VariableRecord& v = gVariables[i];
    if (v.descriptor.type == kTypeString && StrCmpNoCase(FieldName(&v.descriptor), name) == 0) {
      record->nameOffset = static_cast<int32_t>(v.wordOffset);
      record->nameArea = static_cast<uint8_t>(v.area);
      // The table is unknown until run time, so the buffer is sized for the largest table plus 16
      // bytes.
      record->buffer = AddrOf(MemAlloc(std::max(gMaxTableBytes, 0) + 16));
      return AddrOf(record);
    }
  }
  ReportError("Could not find DataTable %s.", name);
  // The error has already been reported here, and kStopPass2 is returned.
  return kStopPass2;
}

int32_t RecordToValues(const TableRecord& table, const uint8_t* record, LoggerAddr destination,
                       const FieldRecord& descriptor) {
  // The destination ends with its last element: a byte array's storage rounded up to whole words holds
  // no value past it.
  LoggerAddr held = 0;
  const int64_t destinationEnd = OwnValuesEnd(destination, &held);
  const auto destinationStep = static_cast<int64_t>(ElementSize(&descriptor));
  // No element size, or no room at all, counts as a destination too small.
  if (destinationStep <= 0 || destinationEnd <= destination) return 1;
  int64_t at = destination;
  auto* fields = HostPtr<const FieldRecord>(table.fields);
  if (record == nullptr) {
    if (descriptor.type != kTypeString)
      std::memset(HostPtr<void>(destination), 0xFF, static_cast<size_t>(destinationEnd - destination));
    return 0;
  }
  for (int32_t i = 0; fields != nullptr && i < table.fieldCount; ++i) {
    const FieldRecord& f = fields[i];
    int32_t step = FieldElementBytes(f);
    int32_t n = f.type == kTypeString ? ValueCount(f) : static_cast<int32_t>(f.count);
    for (int32_t e = 0; e < n && step > 0; ++e) {
      int64_t source = static_cast<int64_t>(f.offset) + static_cast<int64_t>(e) * step;
      // An element lying past recordBytes ends that field, and copying goes on with the next
      // field.
      if (source + step > table.recordBytes) break;
      // Once the destination is full, 1 is returned, and the values already written stay.
      if (at + destinationStep > destinationEnd) return 1;
      FieldValue v = ReadFieldValue(f.type, record + source, step);
      auto* to = HostPtr<uint8_t>(static_cast<LoggerAddr>(at));
      if (descriptor.type == kTypeString) {
        // The zero-filled buffer pads the element with NULs. Element size 8 and the value 3.5 give
        // "3.5" followed by five NULs.
        std::string text(static_cast<size_t>(destinationStep), '\0');
        ValueText(v, text.data(), static_cast<int32_t>(destinationStep));
        std::memcpy(to, text.data(), static_cast<size_t>(destinationStep));
      } else {
        StoreNumber(v, descriptor.type, to);
      }
      at += destinationStep;
    }
  }
  return 0;
}

uint32_t FindRecordsByTime(int32_t systemTable, const uint32_t times[4], RecordReference* reference,
                           uint32_t* firstFound, uint32_t* found) {
  *found = 0;
  TableRecord* table = reference->tableNumber >= 0 && reference->tableNumber < gTableCount
                           ? TableAt(reference->tableNumber)
                           : nullptr;
  if (table == nullptr) return 0;
  auto* buffer = HostPtr<uint8_t>(reference->buffer);
  // LocateTableRecord puts the seconds in result[0], the sub-second in result[1], and a positive
  // count in result[3] when the record exists.
  auto stampOf = [&](uint32_t number, LoggerSeconds* stamp) {
    int32_t result[4] = {};
    LocateTableRecord(result, buffer, number, static_cast<uint32_t>(reference->tableNumber), 0, 0, systemTable);
    stamp->seconds = static_cast<uint32_t>(result[0]);
    stamp->subSecond = static_cast<uint32_t>(result[1]);
    return result[3] > 0;
  };
  // True only when a is strictly later than b; seconds are compared first, then the sub-second.
  auto after = [](const LoggerSeconds& a, const LoggerSeconds& b) {
    return a.seconds != b.seconds ? a.seconds > b.seconds : a.subSecond > b.subSecond;
  };

  LoggerSeconds newest{};
  // The newest stored record is recordNumber - 1. A system table instead takes the current time
  // and recordNumber itself.
  uint32_t newestNumber = table->ring.recordNumber > 0 ? table->ring.recordNumber - 1 : 0;
  if (systemTable != 0) {
    newest = OsGetTime();
    newestNumber = table->ring.recordNumber;
  } else if (!stampOf(newestNumber, &newest)) {
    // If the newest record cannot be read, its number is returned with *found still 0.
    return newestNumber;
  }
  const LoggerSeconds start{times[0], times[1]};
  const LoggerSeconds end{times[2], times[3]};
  // The first record whose stamp is at or after `target`, between the oldest record held and the newest.
  auto search = [&](const LoggerSeconds& target) {
    uint32_t held = static_cast<uint32_t>(std::max(table->ring.size, 1));
    // The window opens at the oldest record the ring can hold, with 0 as the floor. With newest 99
    // and size 40 it opens at 60.
    uint32_t low = newestNumber + 1 > held ? newestNumber + 1 - held : 0;
    uint32_t high = newestNumber;
    // At most 31 halvings are made, and a stamp that cannot be read stops the search early. For
    // example, with low 10 and high 20, a stamp at 15 earlier than the target moves low to 15.
    for (int probe = 0; probe < 31 && high - low >= 2; ++probe) {
      uint32_t middle = low + (high - low) / 2;
      LoggerSeconds stamp{};
      if (!stampOf(middle, &stamp)) break;
      if (!after(target, stamp) && !after(stamp, target)) return middle;
      if (after(target, stamp))
        low = middle;
      else
        high = middle;
    }
    LoggerSeconds stamp{};
    // low is returned when its stamp is at or after the target; otherwise high is returned.
    if (stampOf(low, &stamp) && !after(target, stamp)) return low;
    return high;
  };

  // A start later than the newest record gives the system table's newest number with *found 0.
  // Other tables search anyway.
  if (after(start, newest)) {
    if (systemTable != 0) return newestNumber;
    *found = 1;
    return search(start);
  }
  if (firstFound == nullptr) {
    *found = 1;
    return search(start);
  }
  // When the end is not after the newest record, the newest number is returned with *found 0.
  if (!after(end, newest)) return newestNumber;
  if (systemTable != 0) {
    *found = 1;
    *firstFound = newestNumber + 1;
    return newestNumber;
  }
  *found = 1;
  // Both ends are searched, and *firstFound receives the record matching the end time.
  uint32_t number = search(start);
  *firstFound = search(end);
  return number;
}

bool ReadRecordBack(int32_t tableNumber, int32_t systemTable, int32_t back, LoggerAddr buffer, int32_t bytes,
                    LoggerSeconds* stamp, uint32_t* number) {
  *stamp = {};
  if (back == 0 || tableNumber < 0 || tableNumber >= gTableCount || TableAt(tableNumber) == nullptr) return false;
  // Counting back from the next record: with recordNumber 100, back 1 asks for record 99.
  uint32_t asked = TableAt(tableNumber)->ring.recordNumber - static_cast<uint32_t>(back);
  if (back < 0) {
    uint32_t seconds = static_cast<uint32_t>(-static_cast<int64_t>(back));
    const uint32_t times[4] = {seconds, 0, seconds, 0};
    // The search starts from the number read last, which comes in through *number.
    RecordReference reference{tableNumber, buffer, *number};
    uint32_t found = 0;
    asked = FindRecordsByTime(systemTable, times, &reference, nullptr, &found);
    if (found == 0) return false;
  }
  int32_t result[4] = {};
  // With bytes given, the located record's values are copied into buffer.
  LocateTableRecord(result, HostPtr<uint8_t>(buffer), asked, static_cast<uint32_t>(tableNumber), 0, bytes,
                    systemTable);
  stamp->seconds = static_cast<uint32_t>(result[kLocateSeconds]);
  stamp->subSecond = static_cast<uint32_t>(result[kLocateSubSecond]);
  *number = static_cast<uint32_t>(result[kLocateFirstNumber]);
  return result[kLocateCount] > 0;
}

LoggerAddr RunGetRecord(LoggerAddr address) {
  auto& call = *HostPtr<GetRecordCall>(address);
  if (call.nameOffset != -1) {
    const int area = call.nameArea & 1;
    // The name is read from the chosen data area at its word offset times 4, and the table is
    // looked up again on each run.
    const char* text = HostPtr<const char>(gDataAreaBase[area] + static_cast<uint32_t>(call.nameOffset) * 4);
    char name[kTableNameLimit + 2];
    StrCopyBounded(name, text, sizeof name);
    // The Status table (number 0) is read as it stands: its refresh belongs to the communication side,
    // which this build does not carry yet.
    if (CheckGetRecordTable(&call, name) == nullptr) return call.next;
  }
  LoggerAddr destination = call.destination;
  if (destination == 0) {
    // An evaluated destination is checked on each run, and a failure is warned about only once.
    destination = call.destinationCode != 0 ? EvaluateExpression(call.destinationCode, 0, 0) : 0;
    if (destination == 0 || !CheckDestination(&call, destination, true)) {
      if (call.messageGiven == 0) ReportWarning("GetRecord unable to load Dest variable.");
      call.messageGiven = 1;
      return call.next;
    }
  }
  const auto* descriptor = HostPtr<const FieldRecord>(call.descriptor);
  TableRecord* table = call.tableNumber >= 0 && call.tableNumber < gTableCount ? TableAt(call.tableNumber) : nullptr;
  if (descriptor == nullptr || table == nullptr) return call.next;

  LoggerAddr recsBack = call.recsBack;
  if (recsBack == 0 && call.recsBackCode != 0) recsBack = EvaluateExpression(call.recsBackCode, 0, 0);
  int32_t r = 0;
  if (recsBack != 0) {
    // A LONG class is read as it is stored. Anything else is read as a FLOAT and converted with
    // saturation.
    r = (call.recsBackClass & kParamLong) != 0 ? LoadAt<int32_t>(HostPtr<void>(recsBack))
                                               : FloatToLongSaturated(LoadAt<float>(HostPtr<void>(recsBack)));
  }
  LoggerSeconds stamp{};
  // Records-back 0 makes ReadRecordBack fail, so no record is read. A numeric destination then
  // gets 0xFF bytes and a single string is emptied.
  const bool have =
      ReadRecordBack(call.tableNumber, call.systemTable, r, call.buffer, call.bytes, &stamp, &call.recordNumber);
  const uint8_t* values = have ? HostPtr<uint8_t>(call.buffer) : nullptr;
  if (call.singleString != 0) {
    auto* text = HostPtr<char>(destination);
    // The line is cut to the string's element size.
    int32_t size = ElementSize(descriptor);
    if (values == nullptr)
      text[0] = 0;
    else
      RecordLine(call.tableNumber, *table, values, stamp, text, size);
    return call.next;
  }
  // The values that fit are still written, and the warning is given only once per call record.
  if (RecordToValues(*table, values, destination, *descriptor) != 0 && call.messageGiven == 0) {
    ReportWarning("%s cannot hold entire data record.", FieldName(descriptor));
    call.messageGiven = 1;
  }
  return call.next;
}
