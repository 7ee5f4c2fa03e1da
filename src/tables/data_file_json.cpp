/*
 * Writes the heads of the XML, JSON and GeoJSON data documents and the per-field descriptions of
 * their field lists, and escapes text for JSON strings. Each header builds its fixed text into one
 * string through Formatted, writes it, has WriteFieldList emit the field entries in its mode, then
 * writes the text that opens the data part, leaving the document open for the record writer to
 * continue. The GeoJSON station position is file-level state that SetGeoJsonPosition stores and
 * every later GeoJSON header reads. EscapeJsonText writes either straight to a stream or into a
 * bounded buffer, and the record writer uses the buffer form for string values.
 */
#include "tables/data_file_json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/memory.h"
#include "tables/data_file_headers.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/settings.h"

namespace {

// Room for one formatted GeoJSON coordinate.
constexpr int kPieceSize = 80;
// Latitude, longitude and altitude of the GeoJSON point. They stay NaN until SetGeoJsonPosition
// stores values.
double gPosition[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::quiet_NaN()};

// True only when every byte of the text was written; callers turn false into their own failure
// result.
bool Put(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// A zero logger address reads as the empty text, so a field without units or description adds no
// attribute.
const char* TextAt(LoggerAddr text) { return text != 0 ? HostPtr<const char>(text) : ""; }

// The one "%s" of a header piece replaced by the text, however long: a long station or program name
// must not cut the closing tag or quote off its line.
std::string Formatted(const char* format, const char* text) {
  std::string_view f(format);
  size_t at = f.find("%s");
  // Only the first "%s" is replaced, and without a length limit; for example
  // Formatted("<a>%s</a>", "x") gives "<a>x</a>", and a format without "%s" comes back as it is.
  if (at == std::string_view::npos) return format;
  return std::string(f.substr(0, at)).append(text).append(f.substr(at + 2));
}

std::string SettingValueText(const char* name) {
  const SettingRecord* s = FindSetting(name);
  // An unknown setting, or one without storage, gives the empty text; strnlen keeps the read
  // within the setting's byte size when its value has no terminator.
  if (s == nullptr || s->offset == 0) return "";
  const char* value = HostPtr<const char>(s->offset);
  return std::string(value, strnlen(value, s->bytes));
}

int32_t SettingLong(const char* name, int32_t otherwise) {
  const SettingRecord* s = FindSetting(name);
  // The setting's storage is read as a 32-bit integer; an unknown or unstored setting answers the
  // caller's fallback.
  if (s == nullptr || s->offset == 0) return otherwise;
  return LoadAt<int32_t>(HostPtr(s->offset));
}

// "%s" into the escape buffer of one step.
void Append(std::FILE* stream, char*& cursor, char* end, const char* text) {
  // Without a buffer the escape goes straight to the stream.
  if (cursor == nullptr) {
    std::fputs(text, stream);
    return;
  }
  // Once the cursor reaches the end, further text is dropped, so buffer output can be cut short
  // where stream output would not be.
  if (cursor >= end) return;
  int n = FormatBounded(cursor, static_cast<int>(end - cursor), "%s", text);
  cursor += n;
}

void AppendCodePoint(std::FILE* stream, char*& cursor, char* end, uint32_t code) {
  char text[16];
  FormatBounded(text, sizeof text, "\\u%4.4x", static_cast<unsigned>(code));
  Append(stream, cursor, end, text);
}

}  // namespace

// Any type not listed falls back to float; BOOL8 and BOOLEAN both map to boolean.
const char* XsdTypeName(uint32_t type) {
  switch (type) {
    case kTypeUint1: return "uint1";
    case kTypeUint2: return "unsignedShort";
    case kTypeUint4: return "unsignedInt";
    case kTypeLong: return "int";
    case kTypeString: return "string";
    case kTypeNsec: return "dateTime";
    case kTypeBool8:
    case kTypeBoolean: return "boolean";
    case kTypeDouble: return "double";
    default: return "float";
  }
}

int32_t WriteFieldDescription(std::FILE* stream, const FieldRecord& f, const char* name, int32_t mode,
                              bool first) {
  // The answer is the length of this quoted name, which is the name length plus 2; for example the
  // name abc gives 5.
  std::string quoted = Formatted("\"%s\"", name);
  std::string text;
  const char* units = TextAt(f.units);
  const char* process = TextAt(f.description);
  // XML gives one self-closing field element per line; any other mode takes the JSON object
  // branch.
  if (mode == kFieldListXml) {
    text = "<field name=" + quoted + Formatted(" type=\"xsd:%s\"", XsdTypeName(f.type));
    if (units[0] != '\0') text += Formatted(" units=\"%s\"", units);
    if (process[0] != '\0') text += Formatted(" process=\"%s\"", process);
    if (f.type == kTypeString) text += " string_len=\"" + std::to_string(FieldStringLength(f)) + "\"";
    text += "/>\n";
  } else {
    // JSON entries are separated by commas, so every entry but the first starts with one.
    if (!first) text.append(",");
    text += "{\"name\":  " + quoted + Formatted(",\"type\":  \"xsd:%s\"", XsdTypeName(f.type));
    if (units[0] != '\0') text += Formatted(",\"units\":  \"%s\"", units);
    if (process[0] != '\0') text += Formatted(",\"process\":  \"%s\"", process);
    // An access value of 1 marks the field as not settable; every other value writes settable
    // true.
    text += f.access == 1 ? ",\"settable\":  false" : ",\"settable\":  true";
    if (f.type == kTypeString) text += ",\"string_len\": " + std::to_string(FieldStringLength(f));
    text += "}";
  }
  // 0 on a failed write, which a caller can tell apart from a success because a quoted name is at
  // least 2 long.
  return Put(stream, text) ? static_cast<int32_t>(quoted.size()) : 0;
}

// Writes the document head and environment, then the field list, then opens the data element; only
// the field-list result is answered.
int32_t WriteXmlHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table) {
  std::string head =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n<zqvxml version=\"1.0\">\n<head>\n<environment>\n";
  head += Formatted("<station-name>%s</station-name>\n", StatusFieldText("StationName").c_str());
  head += Formatted("<table-name>%s</table-name>\n", table->name);
  head += Formatted("<model>%s</model>\n", "QL2400");
  head += Formatted("<serial-no>%s</serial-no>\n", StatusFieldText("SerialNumber").c_str());
  head += Formatted("<os-version>%s</os-version>\n", StatusFieldText("OSVersion").c_str());
  head += Formatted("<dld-name>%s</dld-name>\n", StatusFieldText("ProgName").c_str());
  head += "<dld-sig>" + std::to_string(StatusFieldLong("ProgSignature")) + "</dld-sig>\n";
  head += "</environment>\n<fields>\n";
  Put(stream, head);
  int32_t result = WriteFieldList(filter, found, 0, nullptr, stream, table, kFieldListXml);
  Put(stream, "</fields>\n</head>\n<data>\n");
  return result;
}

int32_t WriteJsonHeader(uint32_t knownSignature, const char* filter, FieldRecord** found, std::FILE* stream,
                        TableRecord* table) {
  // The signature member comes first; no opening brace is written by this function.
  Put(stream, "\"signature\": " + std::to_string(table->definitionSignature));
  int32_t result = 0;
  // A caller that already knows this table's definition signature gets only the closing brace,
  // without the environment and field list, and the answer stays 0.
  if (knownSignature == table->definitionSignature) {
    Put(stream, "}");
  } else {
    std::string head = ",\"environment\":  {";
    head += Formatted("\"station_name\":  \"%s\",", StatusFieldText("StationName").c_str());
    head += Formatted("\"table_name\":  \"%s\",", table->name);
    head += Formatted("\"model\":  \"%s\",", "QL2400");
    head += Formatted("\"serial_no\":  \"%s\",", StatusFieldText("SerialNumber").c_str());
    head += Formatted("\"os_version\":  \"%s\",", StatusFieldText("OSVersion").c_str());
    head += Formatted("\"prog_name\":  \"%s\"", StatusFieldText("ProgName").c_str());
    head += "},\"fields\":  [";
    Put(stream, head);
    result = WriteFieldList(filter, found, 0, nullptr, stream, table, kFieldListJson);
    Put(stream, "]}");
  }
  // The data array is opened for the records unless the caller asked for the header alone.
  if (knownSignature != kJsonHeaderOnly) Put(stream, ",\"data\": [");
  return result;
}

void SetGeoJsonPosition(double latitude, double longitude, double altitude) {
  gPosition[0] = latitude;
  gPosition[1] = longitude;
  gPosition[2] = altitude;
}

int32_t WriteGeoJsonHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table) {
  std::string head = "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
  for (int i = 0; i < 3; ++i) {
    if (i != 0) head += ",";
    // A coordinate that was never set (NaN) is written as JSON null.
    if (std::isnan(gPosition[i])) {
      head += "null";
    } else {
      char number[kPieceSize];
      FormatBounded(number, kPieceSize, "%Lf", gPosition[i]);
      head += number;
    }
  }
  head += "]},\"properties\":{";
  // The feature's logger id comes from the MQTTClientID setting, and it is empty when that setting
  // is absent.
  head += Formatted("\"loggerID\":\"%s\",", SettingValueText("MQTTClientID").c_str());
  head += "\"observationNames\":[";
  Put(stream, head);
  int32_t result = WriteFieldList(filter, found, 0, nullptr, stream, table, kFieldListGeoJson);
  // Leaves the observations object open; the record writer fills it, and FormatTableRecords writes
  // the closing braces.
  Put(stream, "],\"observations\":{");
  return result;
}

// -1 stands both for an absent setting and for a stored -1.
int32_t UtcOffsetSetting() { return SettingLong("UTCOffset", -1); }

char* EscapeJsonText(const char* text, std::FILE* stream, char* buffer, char* end) {
  char* cursor = buffer;
  if (cursor != nullptr && cursor < end) *cursor = '\0';
  // Bytes are read as unsigned so that those from 128 on reach the UTF-8 branch. p keeps the
  // previous byte so that a backslash is held back until the next byte decides how it is written.
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  uint8_t p = 0;
  while (*s != 0) {
    uint8_t c = *s++;
    const char* escape = nullptr;
    switch (c) {
      case '\b': escape = "\\b"; break;
      case '\t': escape = "\\t"; break;
      case '\n': escape = "\\n"; break;
      case '\f': escape = "\\f"; break;
      case '\r': escape = "\\r"; break;
      case '"': escape = "\\\""; break;
      default: break;
    }
    if (escape != nullptr) {
      Append(stream, cursor, end, escape);
    } else if (c == '\\') {
      // A lone backslash writes nothing itself. For example, the bytes backslash and n come out as
      // an escaped backslash followed by n.
      if (p == '\\') Append(stream, cursor, end, "\\\\");
    } else if (c == 'u') {
      Append(stream, cursor, end, p == '\\' ? "\\u" : "u");
    } else {
      if (p == '\\') Append(stream, cursor, end, "\\\\");
      if (c < 32) {
        AppendCodePoint(stream, cursor, end, c);
      } else if (c >= 128) {
        // A lead byte from 0xC0 on takes 1 to 5 more bytes and keeps 5 down to 1 of its bits; a stray
        // continuation byte stands for "?".
        int more = 0;
        uint32_t code = 63;
        if (c >= 0xC0) {
          more = c >= 0xFC ? 5 : c >= 0xF8 ? 4 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
          code = c & (0x3Fu >> more);
        }
        // Continuation bytes are taken without checking their top bits, and a terminator ends a
        // short sequence early with the bits gathered so far.
        for (; more > 0 && *s != 0; --more) code = code * 64 + (*s++ & 0x3F);
        AppendCodePoint(stream, cursor, end, code);
      } else {
        char one[2] = {static_cast<char>(c), '\0'};
        Append(stream, cursor, end, one);
      }
    }
    p = c;
  }
  // With a stream and no buffer this is null.
  return cursor;
}
