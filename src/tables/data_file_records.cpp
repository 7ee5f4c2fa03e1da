/*
 * Turns stored table records into data-file text or bytes in the XML, JSON, GeoJSON, LYN2, LYM4,
 * LYM7 or names-only format, chosen from an option word that callers pass complemented.
 * FormatTableRecords is the entry point. It resolves the table and optionally writes the header,
 * which also resolves a filter to a field and element. It then repeatedly asks the run locator for
 * consecutive stored records from the wanted number on and writes each record's head and values.
 * This stops when the count is spent, a time limit is passed or no run is found, and then the
 * document is closed. The locator is a replaceable pointer whose default searches the table store
 * into a caller's buffer or a shared one. Run stamps carry sub-seconds in 100-microsecond units,
 * and computed stamps carry them in microseconds.
 */
#include "tables/data_file_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "base/compile_state.h"
#include "base/format.h"
#include "base/numeric.h"
#include "base/host_platform.h"
#include "tables/data_file_headers.h"
#include "tables/data_file_json.h"
#include "tables/data_table.h"
#include "tables/record_lookup.h"
#include "values/data_types.h"
#include "tables/table_runtime.h"
#include "tables/table_storage.h"

// The run locator used by FormatTableRecords. It starts as LocateStoredRecords and may be
// replaced; while it is null, every search finds nothing.
RecordRunLocator gRecordRunLocator = &LocateStoredRecords;

namespace {

// Bytes before a system table's record data in its ring storage, skipped when its newest record is
// read directly.
constexpr int32_t kSystemRecordHeaderBytes = 12;
// Option bits as the caller means them; callers pass their complement, notOptions, so a bit
// cleared there turns the option on.
constexpr uint32_t kOptionNoRecordColumn = 1;
constexpr uint32_t kOptionNoTimeColumn = 2;
constexpr uint32_t kOptionNoHeader = 4;
constexpr uint32_t kOptionLym4 = 8;
constexpr uint32_t kOptionXml = 16;
constexpr uint32_t kOptionJson = 32;
constexpr uint32_t kOptionNamesOnly = 0x100;
constexpr uint32_t kOptionLym7 = 0x200;
constexpr uint32_t kOptionGeoJson = 0x400;

bool Put(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// At most 63 characters fit; longer output is cut.
std::string Printed(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// date "T" time, or date " " time, as WriteTimeStamp writes it.
std::string TimeText(LoggerSeconds time, const char* prefix, char separator, const char* suffix) {
  // Only whole seconds go to the calendar conversion; the fraction is added below from subSecond,
  // read as microseconds.
  LoggerTime t = SecondsToTime({time.seconds, 0});
  std::string text = prefix;
  text += Printed("%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day, separator, t.hour, t.minute,
                  t.second);
  // Trailing zeros are trimmed, so 250000 gives ".25", and a zero fraction writes no fraction at
  // all.
  if (time.subSecond != 0) {
    std::string fraction = Printed(".%06u", static_cast<unsigned>(time.subSecond));
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  return text + suffix;
}

// A float or double special value (NAN, +INF, -INF) for the format; empty for a finite value.
std::string Special(double value, RecordFormat format) {
  // A finite value answers empty, and the caller prints it as a number.
  if (std::isfinite(value)) return "";
  if (format == kRecordGeoJson) return "null";
  char text[8];
  char* cursor = text;
  // The special text goes between the cursor and one byte before the end, which leaves room for
  // the terminator set next.
  FormatDoubleSpecial(value, cursor, text + sizeof text - 1);
  *cursor = '\0';
  return std::string("\"") + text + "\"";
}

// The formats in which NAN and INF values of FLOAT and DOUBLE are written through Special; XML and
// LYM7 print them with printf.
bool QuotesSpecials(RecordFormat format) {
  return format == kRecordLym4 || format == kRecordNamesOnly || format == kRecordJson ||
         format == kRecordGeoJson;
}

bool IsAscii(RecordFormat format) {
  return format == kRecordLym4 || format == kRecordLym7 || format == kRecordNamesOnly;
}

// The string stops at its first NUL or at the field's string length. XML writes it as it is. LYM4
// and names-only turn CR and LF into spaces and double quotes into single ones. The other formats
// JSON-escape it.
std::string StringValue(const uint8_t* p, int32_t length, RecordFormat format) {
  std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), length));
  if (format == kRecordXml) return text;
  if (format == kRecordLym4 || format == kRecordNamesOnly) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
      if (c == '"') c = '\'';
    }
    return "\"" + text + "\"";
  }
  std::string escaped(text.size() * 6 + 1, '\0');
  char* end = EscapeJsonText(text.c_str(), nullptr, escaped.data(), escaped.data() + escaped.size());
  escaped.resize(static_cast<size_t>(end - escaped.data()));
  return "\"" + escaped + "\"";
}

// A set bit is -1 in the ASCII formats, 1 in XML and true in JSON and GeoJSON.
std::string BitValue(bool set, RecordFormat format) {
  if (IsAscii(format)) return set ? "-1" : "0";
  if (format == kRecordXml) return set ? "1" : "0";
  return set ? "true" : "false";
}

// The text of one value of `type` at p.
std::string ValueText(const uint8_t* p, const FieldRecord& f, RecordFormat format) {
  switch (f.type) {
    case kTypeUint1: return Printed("%d", p[0]);
    case kTypeUint2: return Printed("%d", LoadAt<uint16_t>(p));
    case kTypeUint4: return Printed("%u", LoadAt<uint32_t>(p));
    // INT32_MIN is written as the text NAN in JSON and as null in GeoJSON; the other formats print
    // it as a number.
    case kTypeLong: {
      auto v = LoadAt<int32_t>(p);
      if (v == INT32_MIN && format == kRecordJson) return "\"NAN\"";
      if (v == INT32_MIN && format == kRecordGeoJson) return "null";
      return Printed("%d", v);
    }
    case kTypeBoolean: {
      auto v = LoadAt<int32_t>(p);
      // The ASCII formats keep the stored integer; the others reduce it to a bit value.
      return IsAscii(format) ? Printed("%d", v) : BitValue(v != 0, format);
    }
    case kTypeFloat: {
      auto v = LoadAt<float>(p);
      if (QuotesSpecials(format) && !std::isfinite(v)) return Special(v, format);
      return Printed("%.7g", static_cast<double>(v));
    }
    case kTypeDouble: {
      auto v = LoadAt<double>(p);
      if (QuotesSpecials(format) && !std::isfinite(v)) return Special(v, format);
      return Printed("%.15g", v);
    }
    case kTypeString: return StringValue(p, FieldStringLength(f), format);
    case kTypeNsec: {
      // The NSEC value holds seconds, then nanoseconds; dividing by 1000 gives the microseconds
      // that TimeText prints.
      LoggerSeconds t{LoadAt<uint32_t>(p), LoadAt<uint32_t>(p + 4) / 1000};
      if (IsAscii(format)) return TimeText(t, "\"", ' ', "\"");
      if (format == kRecordXml) return TimeText(t, "", 'T', "");
      return TimeText(t, "\"", 'T', "\"");
    }
    // Every type not listed goes through Fp2ToText, with its mode chosen by the format.
    default: {
      char text[kFp2TextSize];
      int32_t mode = format == kRecordGeoJson                          ? kFp2TextJson
                     : (format == kRecordXml || format == kRecordLym7) ? 0
                                                                       : 1;
      Fp2ToText(text, p, mode);
      return text;
    }
  }
}

// The stride between a field's elements in the record; a type that is not listed takes 2 bytes.
int32_t ElementBytes(const FieldRecord& f) {
  switch (f.type) {
    case kTypeUint1:
    case kTypeBool8: return 1;
    case kTypeLong:
    case kTypeFloat:
    case kTypeBoolean:
    case kTypeUint4: return 4;
    case kTypeString: return FieldStringLength(f);
    case kTypeNsec:
    case kTypeDouble: return 8;
    default: return 2;
  }
}

// The values of one field (all elements, or only element k), appended to `out` with their separators.
void FieldValues(std::string& out, int32_t& column, const FieldRecord& f, const uint8_t* data, int32_t k,
                 RecordFormat format) {
  auto one = [&](const std::string& value) {
    ++column;
    // XML numbers each value element by its column across the whole record, so the third value is
    // <v3>...</v3>; the other formats separate values with commas.
    if (format == kRecordXml) {
      out += "<v" + std::to_string(column) + ">" + value + "</v" + std::to_string(column) + ">";
    } else {
      if (column > 1) out += ",";
      out += value;
    }
  };
  // k is a 1-based element; for example, k = 3 of a LONG field reads the 4 bytes at offset 8.
  if (k > 0) {
    const uint8_t* p = data + static_cast<int64_t>(k - 1) * ElementBytes(f);
    one(f.type == kTypeBool8 ? BitValue((p[0] & 1) != 0, format) : ValueText(p, f, format));
    return;
  }
  // Every bit of a BOOL8 byte is its own column, bit 0 first, so a count of 2 gives 16 values.
  if (f.type == kTypeBool8) {
    for (uint32_t i = 0; i < f.count; ++i)
      for (int bit = 0; bit < 8; ++bit) one(BitValue((data[i] >> bit & 1) != 0, format));
    return;
  }
  int32_t n = FieldElementCount(f, false);
  int32_t size = ElementBytes(f);
  for (int32_t i = 0; i < n; ++i) one(ValueText(data + static_cast<int64_t>(i) * size, f, format));
}

// LYN2: each field's bytes as stored; a BOOLEAN as one byte, the OR of its four.
bool WriteLyn2Values(std::FILE* stream, TableRecord* table, const FieldRecord* only, const uint8_t* record) {
  auto* fields = HostPtr<FieldRecord>(table->fields);
  std::string out;
  for (int32_t k = 0; k < table->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    // Fields with no elements are skipped; when a field is given, only that field's bytes are
    // written.
    if (f.count == 0 || (only != nullptr && &f != only)) continue;
    const uint8_t* p = record + f.offset;
    if (f.type == kTypeBoolean) {
      // Each 4-byte BOOLEAN becomes one byte, which is nonzero when any of its four bytes is.
      for (uint32_t i = 0; i < f.count; ++i, p += 4) out += static_cast<char>(p[0] | p[1] | p[2] | p[3]);
    } else {
      out.append(reinterpret_cast<const char*>(p), f.bytes);
    }
  }
  return Put(stream, out);
}

LoggerSeconds StampPlus(LoggerSeconds first, const TableRecord& t, int32_t k) {
  // Adds k intervals to the run's first stamp, whose sub-second is in 100-microsecond units, and
  // carries whole seconds. For example, first {100, 5000}, interval 0 s 250000 us and k = 3 give
  // usec 1250000, so the stamp is {101, 250000} with its sub-second in microseconds.
  int64_t usec = static_cast<int64_t>(first.subSecond) * 100 + static_cast<int64_t>(k) * t.intervalUsec;
  int64_t sec =
      static_cast<int64_t>(first.seconds) + static_cast<int64_t>(k) * t.intervalSec + usec / 1000000;
  return {static_cast<uint32_t>(sec), static_cast<uint32_t>(usec % 1000000)};
}

// Compares a computed stamp in microseconds with a limit whose sub-second is in 100-microsecond
// units, scaled by 100 here; Reaches counts equality and Beyond does not.
bool Reaches(LoggerSeconds stampUsec, LoggerSeconds limit) {
  uint64_t a = static_cast<uint64_t>(stampUsec.seconds) * 1000000 + stampUsec.subSecond;
  uint64_t b = static_cast<uint64_t>(limit.seconds) * 1000000 + static_cast<uint64_t>(limit.subSecond) * 100;
  return a >= b;
}

bool Beyond(LoggerSeconds stampUsec, LoggerSeconds limit) {
  uint64_t a = static_cast<uint64_t>(stampUsec.seconds) * 1000000 + stampUsec.subSecond;
  uint64_t b = static_cast<uint64_t>(limit.seconds) * 1000000 + static_cast<uint64_t>(limit.subSecond) * 100;
  return a > b;
}

}  // namespace

namespace {

// Where the records found go when the caller gives no work buffer: one buffer, grown as searches need.
RecordBuffer gRunBuffer;
// Registers a lambda with CompileStateReset that makes the shared run buffer forget its storage.
CompileStateReset gRunBufferReset([] { gRunBuffer.Forget(); });

}  // namespace

bool LocateStoredRecords(TableRecord* table, uint32_t wanted, int32_t searchBytes, LoggerAddr workBuffer,
                         bool oldest, RecordRun* run) {
  int32_t number = TableNumberOf(table);
  // Without a table number, or with no search room, nothing is searched and false is answered.
  if (number < 0 || searchBytes <= 0) return false;
  LoggerAddr buffer = workBuffer;
  // Without a caller buffer the shared one is reserved for searchBytes; a zero address from it
  // fails the search.
  if (buffer == 0) buffer = gRunBuffer.Reserve(searchBytes);
  if (buffer == 0) return false;
  int32_t result[4] = {};
  // The table number goes in the low bits, with kLocateOldest added when the oldest record is
  // asked for; the result array comes back with the count, the first stamp and the first record
  // number.
  LocateTableRecord(result, HostPtr<uint8_t>(buffer), wanted,
                    static_cast<uint32_t>(number) | (oldest ? kLocateOldest : 0), 0, searchBytes, 0);
  // When no records are found the answer is false, and run is left untouched.
  if (result[kLocateCount] <= 0) return false;
  run->data = buffer;
  run->firstStamp = {static_cast<uint32_t>(result[kLocateSeconds]), static_cast<uint32_t>(result[kLocateSubSecond])};
  run->firstRecord = static_cast<uint32_t>(result[kLocateFirstNumber]);
  run->count = result[kLocateCount];
  return true;
}

// Takes the options as meant, already complemented. XML wins over JSON and JSON over GeoJSON, and
// a word with none of the format bits is LYN2. Among the rest, LYM4 wins over LYM7, and names-only
// is left; for example, 0x100 together with 0x200 gives LYM7.
RecordFormat RecordFormatOf(uint32_t o) {
  if ((o & kOptionXml) != 0) return kRecordXml;
  if ((o & kOptionJson) != 0) return kRecordJson;
  if ((o & kOptionGeoJson) != 0) return kRecordGeoJson;
  if ((o & (kOptionLym4 | kOptionXml | kOptionJson | kOptionNamesOnly | kOptionLym7 | kOptionGeoJson)) == 0)
    return kRecordLyn2;
  if ((o & kOptionLym4) != 0) return kRecordLym4;
  if ((o & kOptionLym7) != 0) return kRecordLym7;
  return kRecordNamesOnly;
}

int32_t WriteTimeStamp(std::FILE* stream, LoggerSeconds time, const char* prefix, char separator,
                       const char* suffix) {
  std::string text = TimeText(time, prefix, separator, suffix);
  // Answers the bytes written, or 0 when the write failed.
  return Put(stream, text) ? static_cast<int32_t>(text.size()) : 0;
}

int32_t WriteRecordValues(int32_t selector, FieldRecord* field, std::FILE* stream, TableRecord* table,
                          const uint8_t* record, uint32_t notOptions) {
  // Complementing notOptions gives the options as meant, as in FormatTableRecords.
  RecordFormat format = RecordFormatOf(~notOptions);
  std::string out;
  if (format == kRecordJson) out.append("\"vals\":[");
  // For GeoJSON, the values array opens right after the quoted time text that RecordHead wrote.
  if (format == kRecordGeoJson) out.append(":[");
  int32_t column = 0;
  // A selector with a field writes just that element; otherwise every field with elements is
  // written, in table order.
  if (selector != 0 && field != nullptr) {
    FieldValues(out, column, *field, record + field->offset, selector, format);
  } else {
    auto* fields = HostPtr<FieldRecord>(table->fields);
    for (int32_t k = 0; k < table->fieldCount; ++k)
      if (fields[k].count != 0) FieldValues(out, column, fields[k], record + fields[k].offset, 0, format);
  }
  // Each format closes the record its own way: the XML row, the JSON values and object, the
  // GeoJSON array, or CR LF for the ASCII formats and LYN2.
  out += format == kRecordXml       ? "</r>"
         : format == kRecordJson    ? "]}"
         : format == kRecordGeoJson ? "]"
                                    : "\r\n";
  // -1 on a failed write, otherwise the bytes written; WriteRecord counts any value from 0 up as
  // success.
  return Put(stream, out) ? static_cast<int32_t>(out.size()) : -1;
}

namespace {

// How one call writes its records: the format with its time and record columns, and the field (and its
// element, the selector) that a filter named.
struct RecordWriter {
  std::FILE* stream;
  TableRecord* table;
  RecordFormat format;
  uint32_t notOptions;
  // Each column is on unless the option that drops it is set; GeoJSON never has a record column.
  bool timeColumn;
  bool recordColumn;
  FieldRecord* field = nullptr;
  // The position of the filter's element as the header or field list answered it; 0 writes whole
  // records.
  int32_t selector = 0;
};

// The file's header in the call's format, which also finds the field a filter names. Returns a result
// when the call ends here: a JSON header asked for alone, or a table header that failed.
std::optional<int32_t> WriteRecordsHeader(RecordWriter& w, uint32_t knownSignature, const char* filter) {
  // The self-describing formats write their own document header whenever this is called, and the
  // column switches are not passed to them.
  switch (w.format) {
    case kRecordXml:
      w.selector = WriteXmlHeader(filter, &w.field, w.stream, w.table);
      return std::nullopt;
    case kRecordJson:
      w.selector = WriteJsonHeader(knownSignature, filter, &w.field, w.stream, w.table);
      if (knownSignature == kJsonHeaderOnly) return 0;
      return std::nullopt;
    case kRecordGeoJson:
      w.selector = WriteGeoJsonHeader(filter, &w.field, w.stream, w.table);
      return std::nullopt;
    default:
      break;
  }
  // With the no-header option set, the file-format header is skipped, and FormatTableRecords
  // resolves the filter afterwards.
  if ((~w.notOptions & kOptionNoHeader) != 0) return std::nullopt;
  uint32_t header = w.format == kRecordLyn2   ? kHeaderLyn2
                    : w.format == kRecordLym4 ? kHeaderLym4
                    : w.format == kRecordLym7 ? kHeaderLym7
                                              : kHeaderNamesOnly;
  if (w.timeColumn) header |= kHeaderTimeColumn;
  if (w.recordColumn) header |= kHeaderRecordColumn;
  w.selector = WriteTableHeader(filter, &w.field, w.stream, w.table, header, 0);
  // With a filter the answer is an element position rather than an error, so only a failed
  // unfiltered header ends the call.
  if (filter == nullptr && w.selector < 0) return -1;
  return std::nullopt;
}

// The run of stored records from `wanted` on. A first search from the work buffer's position that finds
// nothing (the ring has moved past the record wanted) asks once more for the oldest record held.
bool LocateRecordRun(TableRecord* table, uint32_t wanted, int32_t searchBytes, LoggerAddr workBuffer,
                     bool fromWorkPosition, RecordRun* run) {
  // The first search starts from the work buffer's position; a null locator finds nothing.
  bool found = gRecordRunLocator != nullptr &&
               gRecordRunLocator(table, wanted, searchBytes, workBuffer, false, run);
  if (!found && fromWorkPosition && gRecordRunLocator != nullptr)
    found = gRecordRunLocator(table, wanted, searchBytes, workBuffer, true, run);
  return found;
}

// What a record starts with: its opening in XML and JSON (a comma before all but the call's first), then
// its time stamp and record number in the format's form.
std::string RecordHead(const RecordWriter& w, LoggerSeconds stamp, uint32_t recordNo,
                       bool firstRecordOfCall) {
  RecordFormat format = w.format;
  std::string head;
  if (format == kRecordXml) head.append("<r");
  if (format == kRecordJson) head.append(firstRecordOfCall ? "{" : ",{");
  if (format == kRecordGeoJson && !firstRecordOfCall) head.append(",");
  if (w.timeColumn) {
    switch (format) {
      case kRecordLyn2: {
        // LYN2 writes seconds and sub-second as two raw words in host byte order, the microseconds
        // times 1000.
        uint32_t words[2] = {stamp.seconds, stamp.subSecond * 1000};
        head.append(reinterpret_cast<const char*>(words), sizeof words);
        break;
      }
      case kRecordXml: head += TimeText(stamp, " time=\"", 'T', "\""); break;
      case kRecordJson: head += TimeText(stamp, "\"time\":  \"", 'T', "\","); break;
      case kRecordGeoJson:
        // Without a UTCOffset setting, the GeoJSON time is a bare UTC string marked Z; with one,
        // it is a time member.
        head += UtcOffsetSetting() == -1 ? TimeText(stamp, "\"", 'T', "Z\"")
                                         : TimeText(stamp, "\"time\":  \"", 'T', "\",");
        break;
      default: head += TimeText(stamp, "\"", ' ', "\","); break;
    }
  }
  if (w.recordColumn) {
    switch (format) {
      case kRecordLyn2: head.append(reinterpret_cast<const char*>(&recordNo), sizeof recordNo); break;
      case kRecordXml: head += Printed(" no=\"%u\"", recordNo); break;
      case kRecordJson: head += Printed("\"no\":  %u,", recordNo); break;
      // The ASCII formats write the number followed by a comma; GeoJSON never reaches here because
      // its record column is off.
      default: head += Printed("%u,", recordNo); break;
    }
  }
  if (format == kRecordXml) head += ">\n";
  return head;
}

// One record: its head, then its values (LYN2 as stored). False when a write failed.
bool WriteRecord(const RecordWriter& w, const std::string& head, const uint8_t* data) {
  // The head goes out first, and a failure there stops the record before any value is written.
  if (!Put(w.stream, head)) return false;
  if (w.format == kRecordLyn2) return WriteLyn2Values(w.stream, w.table, w.field, data);
  return WriteRecordValues(w.selector, w.field, w.stream, w.table, data, w.notOptions) >= 0;
}

}  // namespace

int32_t FormatTableRecords(uint32_t* lastTime, int32_t startMode, uint32_t knownSignature,
                           LoggerAddr workBuffer, const char* filter, uint32_t* recordNumber,
                           uint32_t tableNumber, std::FILE* stream, uint32_t notOptions, uint32_t firstRecord,
                           int32_t count, LoggerSeconds timeLimit) {
  uint32_t o = ~notOptions;
  RecordFormat format = RecordFormatOf(o);
  // An empty filter is treated as no filter.
  if (filter != nullptr && filter[0] == '\0') filter = nullptr;
  // The table-number word carries a flag to start from the work buffer's position; the remaining
  // bits are the table's index.
  bool fromWork = (tableNumber & kLocateFromWorkBuffer) != 0;
  uint32_t number = tableNumber & ~kLocateFromWorkBuffer;
  // An index past the table count, or an empty slot, answers -1 before anything is written.
  if (number >= static_cast<uint32_t>(gTableCount) || gTables[number] == 0) return -1;
  TableRecord* table = TableAt(static_cast<int32_t>(number));
  // The caller's next record number starts at firstRecord and moves past each record written, so a
  // call that writes nothing hands back firstRecord.
  if (recordNumber != nullptr) *recordNumber = firstRecord;
  // Both start modes mark the first call for a file; any other mode continues one.
  bool firstCall = startMode == kStartWithHeader || startMode == kStartWithoutHeader;
  RecordWriter w{stream,
                 table,
                 format,
                 notOptions,
                 (o & kOptionNoTimeColumn) == 0,
                 (o & kOptionNoRecordColumn) == 0 && format != kRecordGeoJson};

  // A system table is read directly: its newest record, stamped now.
  bool system = (table->flags & (kTableSystem | kTableStructure)) == kTableSystem;
  RecordRun direct{};
  if (system) {
    // A system table's one record lies just after its header in the ring. It is written once,
    // stamped with the current record time and numbered one below the ring's record number.
    direct.data = table->ring.start + kSystemRecordHeaderBytes;
    direct.firstStamp = OsGetRecordTime();
    direct.firstRecord = table->ring.recordNumber - 1;
    direct.count = 1;
    count = 1;
  }

  // Only the header start mode writes a header; its result ends the call for a JSON header asked
  // for alone or for a failed unfiltered header.
  if (startMode == kStartWithHeader) {
    if (std::optional<int32_t> result = WriteRecordsHeader(w, knownSignature, filter)) return *result;
  }
  // When no header resolved the filter, the field list runs in verify mode, which writes nothing,
  // just to find the field.
  if (filter != nullptr && w.field == nullptr)
    w.selector = WriteFieldList(filter, &w.field, 1, nullptr, stream, table, kFieldListAscii);
  // A filter that names no field ends the call with 0, without the closing text.
  if (filter != nullptr && w.field == nullptr) return 0;
  if (filter == nullptr) w.selector = 0;

  bool untilTime = count == kRecordsUntilTime;
  // Calls that run until a time search one record's bytes at a time; counted calls search up to
  // the frame size less 16 bytes.
  int32_t searchBytes = untilTime ? table->recordBytes : table->frameBytes - 16;
  uint32_t wanted = firstRecord;
  bool firstRecordOfCall = true;
  bool firstSearch = true;
  // Each pass fetches a run from the wanted record on and writes from it; wanted then moves past
  // the last record written, so the next pass continues from there.
  while (untilTime || count > 0) {
    RecordRun run = direct;
    if (!system) {
      bool found = LocateRecordRun(table, wanted, searchBytes, workBuffer, fromWork && firstSearch, &run);
      firstSearch = false;
      if (!found || run.count <= 0) {
        // On a file's first call with a work buffer, finding nothing for the first record answers
        // -2 with nothing written; otherwise the loop ends and the document is closed.
        if (firstCall && workBuffer != 0 && firstRecordOfCall) return -2;
        break;
      }
      // A run that starts before the wanted record ends the loop, so no record number is written
      // twice.
      if (run.firstRecord < wanted) break;
      // A new LYM7 file carries the MetaData ranges of the records it starts with.
      const int32_t given = untilTime ? run.count : std::min(run.count, count);
      // The MetaData ranges run from the run's first record over the records this call takes from
      // it. For example, a run of 40 with a count of 10 covers first to first + 10. A failure
      // there answers -1.
      if (format == kRecordLym7 && firstCall &&
          WriteMetaDataRanges(table, stream, run.firstRecord, run.firstRecord + static_cast<uint32_t>(given)) == 0)
        return -1;
    }
    bool stop = false;
    // Records are written in run order until the run, the count or the time limit runs out.
    for (int32_t k = 0; k < run.count && (untilTime || count > 0); ++k) {
      LoggerSeconds stamp = StampPlus(run.firstStamp, *table, k);
      // A record past the limit is not written; one exactly at the limit is written, and Reaches
      // below then ends the call.
      if (untilTime && Beyond(stamp, timeLimit)) {
        stop = true;
        break;
      }
      uint32_t recordNo = run.firstRecord + static_cast<uint32_t>(k);
      const uint8_t* data = HostPtr<const uint8_t>(run.data) + static_cast<int64_t>(k) * table->recordBytes;
      // A failed write answers -1 without the closing text.
      if (!WriteRecord(w, RecordHead(w, stamp, recordNo, firstRecordOfCall), data)) return -1;
      if (lastTime != nullptr) *lastTime = stamp.seconds;
      if (recordNumber != nullptr) *recordNumber = recordNo + 1;
      wanted = recordNo + 1;
      firstRecordOfCall = false;
      if (!untilTime) --count;
      if (untilTime && Reaches(stamp, timeLimit)) {
        stop = true;
        break;
      }
    }
    // A system table gets one pass only, and a stop by time ends the outer loop as well.
    if (stop || system) break;
  }

  // The closing text ends the XML document, the JSON data array and object, or the GeoJSON
  // observations, properties and feature. The other formats have none, and writing the empty text
  // succeeds.
  const char* closing = format == kRecordXml       ? "</data>\n</zqvxml>\n"
                        : format == kRecordJson    ? "]}"
                        : format == kRecordGeoJson ? "}}}"
                                                   : "";
  if (!Put(stream, closing)) return -1;
  return 0;
}
