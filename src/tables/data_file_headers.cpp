/*
 * Writes the header lines of a table's data file in the LYN6 (card), LYN2, LYM4, LYM7 and
 * names-only formats: an environment line, the field-name line, the units and processing lines,
 * and then a type line that depends on the format. WriteTableHeader drives every line through one
 * HeaderLines value. Each piece passes through PrintHeaderText, which folds its bytes into a CRC
 * when given a signature pointer and writes them only when not verifying. For a card file the same
 * pass is run in verify mode to compute the signature, then either compare it with the one stored
 * in a fixed-width field or store it there. The environment line records that field's position in
 * cardState. WriteFieldList also serves filters that pick one field or one element of it.
 */
#include "tables/data_file_headers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/memory.h"
#include "base/text_util.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "tables/data_file_json.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/settings.h"
#include "tables/table_runtime.h"

namespace {

// Each header piece and each element name is formatted into a buffer of this many bytes.
constexpr int kPieceSize = 80;
// Used as the %.*s precision, so at most this many station-name characters are printed.
constexpr int32_t kStationNameLimit = 64;
// Status values are read this many bytes past the start of the status table's ring, after the
// record header.
constexpr int32_t kSystemRecordHeaderBytes = 12;
constexpr const char* kModelName = "QL2400";
constexpr const char* kCreationText = "2008-8-23 8:00:00";
// Indexed by declaredUnits; WriteCardEnvironmentTail maps any value outside 0..6 to index 6.
constexpr const char* kIntervalUnitNames[] = {"USEC", "MSEC", "SEC", "MIN", "HR", "DAY", "NONE"};

// LYN6 headers use the lyn6 name; LYN2 and LYM7 use lyn2.
struct TypeNames {
  uint32_t type;
  const char* lyn6;
  const char* lyn2;  // null: no name in the LYN2 and LYM7 set
};
constexpr TypeNames kTypeNames[] = {
    {kTypeUint1, "UINT1", "UINT1"},       {kTypeUint2, "UINT2", "UINT2"},   {kTypeUint4, "UINT4", "UINT4"},
    {kTypeLong, "INT4", "LONG"},          {kTypeFp2, "FP2", "FP2"},         {kTypeFloat, "IEEE4B", "IEEE4"},
    {kTypeBool, "BOOL", "BOOL"},          {kTypeString, "ASCII", "ASCII"},  {kTypeNsec, "NSec", "SecNano"},
    {kTypeAsciiz, "ASCIIZ", "ASCIIZ"},    {kTypeBool8, "BOOL8", "BOOL8"},   {kTypeDouble, "IEEE8B", "IEEE8"},
    {kTypeLongL, "LONG", "LONG"},         {kTypeUshort, "USHORT", nullptr}, {kTypeUlong, "ULONG", "UINT4"},
    {kTypeSecNano, "SecNano", "SecNano"}, {kTypeIeee4L, "IEEE4L", "IEEE4"}, {kTypeIeee8L, "IEEE8L", "IEEE8"},
    {kTypeBoolean, "BOOL4", "BOOL"},
};

// True only when every byte went out; an empty text writes nothing and succeeds.
bool WriteRaw(std::FILE* stream, const char* text) {
  size_t n = std::strlen(text);
  return std::fwrite(text, 1, n, stream) == n;
}

const char* TextAt(LoggerAddr text) { return text != 0 ? HostPtr<const char>(text) : ""; }

// Renamable names are left out of the signature, get padding room in WriteFieldList, and count as
// 40 bytes in EstimateHeaderSize.
bool IsRenamable(const FieldRecord& f) { return (f.word14 & 0xFFFF) != 0; }

// The field's dimensions with a STRING's innermost one (the string length) dropped.
void ElementDimensions(const FieldRecord& f, uint32_t dims[3]) {
  // Example: a STRING with dimensions 5,20,1 has 1 as its third dimension, so the second becomes
  // 1, leaving 5,1,1, five strings.
  dims[0] = f.d1;
  dims[1] = f.d2;
  dims[2] = f.d3;
  if (f.type != kTypeString) return;
  if (dims[2] != 1)
    dims[2] = 1;
  else if (dims[1] != 1)
    dims[1] = 1;
  else
    dims[0] = 1;
}

// The name of element i (counted from the first index - 1) of the field.
void ElementName(char* out, int size, const FieldRecord& f, uint32_t i) {
  uint32_t d[3];
  ElementDimensions(f, d);
  const char* name = TextAt(f.name);
  // A BOOL8 scalar still gets an index, so each of its bit columns has its own name.
  bool scalar = d[0] == 1 && d[1] == 1 && d[2] == 1;
  if (scalar && f.type != kTypeBool8) {
    FormatBounded(out, size, "%s", name);
  } else if (d[2] >= 2 && d[1] != 0) {
    // The index i is flat and row-major. Example: dimensions 2,3,4 and i 13 give 13/12+1=2,
    // (13/4)%3+1=1, 13%4+1=2, so name(2,1,2).
    FormatBounded(out, size, "%s(%d,%d,%d)", name, static_cast<int>(i / (d[1] * d[2]) + 1),
                  static_cast<int>((i / d[2]) % d[1] + 1), static_cast<int>(i % d[2] + 1));
  } else if (d[1] > 1) {
    // Example: dimensions 4,3,1 and i 5 give 5/3+1=2 and 5%3+1=3, so name(2,3).
    FormatBounded(out, size, "%s(%d,%d)", name, static_cast<int>(i / d[1] + 1),
                  static_cast<int>(i % d[1] + 1));
  } else if (d[0] > 1 || f.type == kTypeBool8) {
    FormatBounded(out, size, "%s(%d)", name, static_cast<int>(i + 1));
  } else {
    FormatBounded(out, size, "%s", name);
  }
}

// A filter asks for one element when "(" is followed by something other than ")".
bool AsksForElement(const char* filter) {
  // "Temp(2)" asks for an element; "Temp()" and "Temp(" select the whole field.
  const char* open = std::strchr(filter, '(');
  return open != nullptr && open[1] != ')' && open[1] != '\0';
}

bool FieldNameMatches(const FieldRecord& f, const char* filter) {
  char wanted[kPieceSize];
  StrCopyBounded(wanted, filter, kPieceSize);
  // Cuts off the index part, so "Temp(2)" is compared as "Temp", ignoring case; StrEqualNoCase
  // gives 0 on a match.
  if (char* open = std::strchr(wanted, '(')) *open = '\0';
  return StrEqualNoCase(TextAt(f.name), wanted) == 0;
}

int32_t PrintHeaderTextV(int32_t verify, uint32_t* signature, std::FILE* stream, const char* format,
                         va_list args) {
  // The CRC is chained from the incoming *signature over exactly the formatted bytes, in verify
  // mode too, where nothing is written. The result is the piece length, or 0 when the write falls
  // short.
  char piece[kPieceSize];
  int32_t n = FormatBoundedV(piece, kPieceSize, format, args);
  if (signature != nullptr) *signature = Crc32(piece, n, *signature);
  if (verify == 0 && std::fwrite(piece, 1, static_cast<size_t>(n), stream) != static_cast<size_t>(n))
    return 0;
  return n;
}

// What the units, processing and type lines describe: every field, one field, one element of it, or
// nothing (a filter that matched no field).
struct Described {
  const FieldRecord* only = nullptr;
  bool single = false;
  bool nothing = false;
};

// One text per element of each described field, through the signature printer, commas between.
bool WriteElementTexts(std::FILE* stream, TableRecord* table, bool verify, uint32_t* signature,
                       bool bitsAreColumns, const Described& what, LoggerAddr FieldRecord::*text) {
  // Commas are written only outside verify mode and are never signed, so the signature covers just
  // the quoted texts.
  if (what.nothing) return true;
  auto* fields = HostPtr<FieldRecord>(table->fields);
  bool first = true;
  for (int32_t k = 0; k < table->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    // Fields with a zero count are skipped by every header line, so they get no column anywhere.
    if (f.count == 0 || (what.only != nullptr && &f != what.only)) continue;
    int32_t n = what.single ? 1 : FieldElementCount(f, bitsAreColumns);
    for (int32_t e = 0; e < n; ++e) {
      if (!first && !verify && !WriteRaw(stream, ",")) return false;
      first = false;
      if (PrintHeaderText(verify ? 1 : 0, signature, stream, "\"%s\"", TextAt(f.*text)) == 0) return false;
    }
  }
  return true;
}

}  // namespace

// The length comes from LastDimension and is at least 1, so FieldElementCount never divides by
// zero.
int32_t FieldStringLength(const FieldRecord& field) {
  int32_t n = LastDimension(static_cast<int32_t>(field.d1), static_cast<int32_t>(field.d2),
                            static_cast<int32_t>(field.d3));
  return n > 0 ? n : 1;
}

// Example: a STRING with count 60 and length 20 gives 3. A BOOL8 with count 2 gives 16 bit columns
// when bitsAreColumns is set, and 2 when it is not.
int32_t FieldElementCount(const FieldRecord& field, bool bitsAreColumns) {
  auto count = static_cast<int32_t>(field.count);
  if (field.type == kTypeString) return count / FieldStringLength(field);
  if (field.type == kTypeBool8 && bitsAreColumns) return ClampToInt(static_cast<int64_t>(count) * 8);
  return count;
}

// Reads the named field of the status table's record, up to its first NUL or its byte size. It
// gives an empty string when the table has no fields, the name is unknown or the ring has no
// start.
std::string StatusFieldText(const char* name) {
  TableRecord* status = StatusTable();
  FieldRecord* f = status->fields != 0 ? FindTableField(status, name) : nullptr;
  if (f == nullptr || status->ring.start == 0) return "";
  const char* value = HostPtr<const char>(status->ring.start + kSystemRecordHeaderBytes + f->offset);
  return std::string(value, strnlen(value, f->bytes));
}

// The same lookup read as a 32-bit integer; 0 when unavailable.
int32_t StatusFieldLong(const char* name) {
  TableRecord* status = StatusTable();
  FieldRecord* f = status->fields != 0 ? FindTableField(status, name) : nullptr;
  if (f == nullptr || status->ring.start == 0) return 0;
  return LoadAt<int32_t>(HostPtr(status->ring.start + kSystemRecordHeaderBytes + f->offset));
}

// Leaves text untouched for any other format, an unknown type or a null name, so callers pass a
// buffer that already holds "".
void DataTypeName(char* text, uint32_t type, uint32_t format) {
  if (format != kHeaderLyn6 && format != kHeaderLyn2 && format != kHeaderLym7) return;
  for (const TypeNames& t : kTypeNames) {
    if (t.type != type) continue;
    const char* name = format == kHeaderLyn6 ? t.lyn6 : t.lyn2;
    if (name != nullptr) std::strcpy(text, name);
    return;
  }
}

int32_t PrintHeaderText(int32_t verify, uint32_t* signature, std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = PrintHeaderTextV(verify, signature, stream, format, args);
  va_end(args);
  return n;
}

// Returns the quoted length, name plus two quotes. With a filter, returns 0 and prints nothing
// unless the name equals the filter, ignoring case.
int32_t PrintFieldName(const char* filter, int32_t mode, int32_t first, int32_t verify, uint32_t* signature,
                       std::FILE* stream, const char* format, ...) {
  char name[kPieceSize];
  va_list args;
  va_start(args, format);
  FormatBoundedV(name, kPieceSize - 2, format, args);
  va_end(args);
  if (filter != nullptr && StrEqualNoCase(name, filter) != 0) return 0;
  bool line = mode == kFieldListAscii || mode == kFieldListBinary || mode == kFieldListGeoJson;
  // A comma goes before every name but the first, only in line modes and only when writing.
  if (line && first == 0 && verify == 0 && !WriteRaw(stream, ",")) return 0;
  return PrintHeaderText(verify, signature, stream, "\"%s\"", name);
}

// Without a filter, returns the total padding room for renamable names, or -1 on a failed write.
// With a filter, only the first field whose name matches is handled. The result is j+1, the
// element's 1-based position, when a named element was printed. It is -1 once that field was gone
// through without returning an element, with found set. It is 0 when no field matched or a write
// failed.
int32_t WriteFieldList(const char* filter, FieldRecord** found, int32_t verify, uint32_t* signature,
                       std::FILE* stream, TableRecord* table, int32_t mode) {
  if (filter != nullptr && filter[0] == '\0') filter = nullptr;
  const char* element = filter != nullptr && AsksForElement(filter) ? filter : nullptr;
  bool line = mode == kFieldListAscii || mode == kFieldListBinary;
  // Binary headers list a BOOL8 byte as one column; every other mode lists one column per bit.
  bool bitsAreColumns = mode != kFieldListBinary;
  auto* fields = HostPtr<FieldRecord>(table->fields);
  int32_t blanks = 0;
  bool first = true;
  for (int32_t k = 0; k < table->fieldCount; ++k) {
    FieldRecord& f = fields[k];
    if (f.count == 0) continue;
    if (filter != nullptr && !FieldNameMatches(f, filter)) continue;
    int32_t n = FieldElementCount(f, bitsAreColumns);
    for (int32_t j = 0; j < n; ++j) {
      char name[kPieceSize];
      // Element names start at firstIndex: with firstIndex 3, the first element of a
      // one-dimensional field is name(3).
      ElementName(name, kPieceSize - 2, f, f.firstIndex - 1 + static_cast<uint32_t>(j));
      if (element != nullptr && StrEqualNoCase(name, element) != 0) continue;
      bool renamable = line && IsRenamable(f);
      int32_t quoted = 0;
      if (mode == kFieldListXml || mode == kFieldListJson) {
        quoted = WriteFieldDescription(stream, f, name, mode, first);
      } else {
        // Renamable names in line modes get a null signature, so renaming them does not change a
        // card file's signature.
        quoted = PrintFieldName(nullptr, mode, first ? 1 : 0, verify, renamable ? nullptr : signature, stream,
                                "%s", name);
      }
      if (quoted == 0) return filter != nullptr ? 0 : -1;
      first = false;
      // Adds whatever the written name left unused of kRenamableNameRoom.
      if (renamable && quoted < kRenamableNameRoom) blanks += kRenamableNameRoom - quoted;
      if (element != nullptr) {
        if (found != nullptr) *found = &f;
        return j + 1;
      }
    }
    if (filter != nullptr) {
      if (found != nullptr) *found = &f;
      return -1;
    }
  }
  return filter != nullptr ? 0 : blanks;
}

namespace {

// What every line of one header shares: where it goes, whether it is only verified, the signature it
// feeds (a card file's only) and the leading time and record columns.
struct HeaderLines {
  std::FILE* stream;
  TableRecord* table;
  uint32_t format;
  bool verify;
  // Null except in LYN6, where it points at WriteTableHeader's crc.
  uint32_t* sig;
  bool timeColumn;
  bool recordColumn;

  int32_t v() const { return verify ? 1 : 0; }
  bool lyn6() const { return format == kHeaderLyn6; }
  bool lyn2() const { return format == kHeaderLyn2; }
};

// The rest of a card file's environment line: creation text, table name, interval, frame and ring sizes,
// then the frame stamp, the record count and the signature as fixed-width room that the rewrite pass
// fills in later; where the stamp and the record count start is kept in the table's card state.
bool WriteCardEnvironmentTail(const HeaderLines& h) {
  TableRecord* table = h.table;
  std::FILE* stream = h.stream;
  // Every piece here gets a null signature, so none of this tail is signed.
  int32_t units = table->declaredUnits >= 0 && table->declaredUnits <= 6 ? table->declaredUnits : 6;
  bool ok = PrintHeaderText(0, nullptr, stream, "\"%s\"\r\n", kCreationText) != 0 &&
            PrintHeaderText(0, nullptr, stream, "\"%s\",", table->name) != 0 &&
            PrintHeaderText(0, nullptr, stream, "\"%d %s\",", table->declaredInterval,
                            kIntervalUnitNames[units]) != 0 &&
            PrintHeaderText(0, nullptr, stream, "\"%d\",", table->frameBytes) != 0 &&
            PrintHeaderText(0, nullptr, stream, "\"%d\",", table->cardRing.size) != 0 &&
            WriteRaw(stream, "\"");
  // stampAt is just past the opening quote, so the five-wide stamp, the top 16 bits of
  // table->stamp, can be overwritten in place.
  long stampAt = std::ftell(stream);
  ok = ok && PrintHeaderText(0, nullptr, stream, "%5u\",", static_cast<unsigned>(table->stamp >> 16)) != 0 &&
       PrintHeaderText(0, nullptr, stream, "\"Sec100Usec\",") != 0 && WriteRaw(stream, "\"");
  // Two twelve-wide record fields follow, then the signature field at kSignatureFieldOffset past
  // this point.
  long recordAt = std::ftell(stream);
  ok = ok && PrintHeaderText(0, nullptr, stream, "%12d\",\"%12d\",", 0, 0) != 0 &&
       PrintHeaderText(0, nullptr, stream, "\"%010u\"\r\n", kHeaderSignaturePlaceholder) != 0;
  if (!ok) return false;
  // cardState is updated only after every write in the tail has succeeded.
  table->cardState[kCardStateFrameStampOffset] = static_cast<uint32_t>(stampAt);
  table->cardState[kCardStateRecordFieldOffset] = static_cast<uint32_t>(recordAt);
  return true;
}

// The environment line: file type, station, model, serial number, OS version, program name and
// signature, then the table name (or a card file's longer tail). A verification signs the pieces that
// do not change between runs and writes nothing.
bool WriteEnvironmentLine(const HeaderLines& h) {
  std::FILE* stream = h.stream;
  int32_t v = h.v();
  uint32_t* sig = h.sig;
  // Any format that is not LYN6, LYM4 or LYN2 is labelled LYM7.
  const char* type = h.lyn6() ? "LYN6" : h.format == kHeaderLym4 ? "LYM4" : h.lyn2() ? "LYN2" : "LYM7";
  std::string station = StatusFieldText("StationName");
  if (PrintHeaderText(v, sig, stream, "\"%s\",", type) == 0 ||
      PrintHeaderText(v, sig, stream, "\"%.*s\",", static_cast<int>(kStationNameLimit), station.c_str()) ==
          0 ||
      PrintHeaderText(v, sig, stream, "\"%s\",", kModelName) == 0 ||
      PrintHeaderText(v, sig, stream, "\"%s\",", StatusFieldText("SerialNumber").c_str()) == 0)
    return false;
  // The OS version is written but never signed or verified.
  if (!h.verify && PrintHeaderText(0, nullptr, stream, "\"%s\",", StatusFieldText("OSVersion").c_str()) == 0)
    return false;
  if (PrintHeaderText(v, sig, stream, "\"%s\",", StatusFieldText("ProgName").c_str()) == 0) return false;
  if (h.verify) return true;
  if (PrintHeaderText(0, nullptr, stream, "\"%d\",", StatusFieldLong("ProgSignature")) == 0) return false;
  // A card file writes its longer tail instead of the bare table name.
  if (!h.lyn6()) return PrintHeaderText(0, nullptr, stream, "\"%s\"\r\n", h.table->name) != 0;
  return WriteCardEnvironmentTail(h);
}

// The leading column pieces of the name and units lines: LYN2 names its two time columns.
bool WriteLeadingColumns(const HeaderLines& h, const char* time, const char* record) {
  if (h.timeColumn) {
    // LYN2 always names its time columns SECONDS and NANOSECONDS and ignores the time argument.
    bool ok = h.lyn2() ? PrintHeaderText(h.v(), h.sig, h.stream, "\"SECONDS\",") != 0 &&
                             PrintHeaderText(h.v(), h.sig, h.stream, "\"NANOSECONDS\",") != 0
                       : PrintHeaderText(h.v(), h.sig, h.stream, "\"%s\",", time) != 0;
    if (!ok) return false;
  }
  return !h.recordColumn || PrintHeaderText(h.v(), h.sig, h.stream, "\"%s\",", record) != 0;
}

// The processing line: empty texts for the leading columns, then each element's processing.
bool WriteProcessingLine(const HeaderLines& h, bool bitsAreColumns, const Described& what) {
  if (!h.verify) {
    // These blanks match WriteLeadingColumns: LYN2 with both columns gives 3. They are never
    // signed.
    int32_t leading = (h.timeColumn ? (h.lyn2() ? 2 : 1) : 0) + (h.recordColumn ? 1 : 0);
    for (int32_t i = 0; i < leading; ++i)
      if (!WriteRaw(h.stream, "\"\",")) return false;
  }
  if (!WriteElementTexts(h.stream, h.table, h.verify, h.sig, bitsAreColumns, what, &FieldRecord::description))
    return false;
  return h.verify || WriteRaw(h.stream, "\r\n");
}

// An LYM7 file's type line, one type per field (a STRING with its length), followed by the table's
// MetaData values of the whole file. Nothing to verify.
bool WriteLym7TypeLine(const HeaderLines& h) {
  // The LYM7 type line is neither signed nor verified.
  if (h.verify) return true;
  std::string typeLine;
  if (h.timeColumn) typeLine += "\"SecNano\",";
  if (h.recordColumn) typeLine += "\"ULONG\",";
  auto* fields = HostPtr<FieldRecord>(h.table->fields);
  bool first = true;
  for (int32_t k = 0; k < h.table->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    if (f.count == 0) continue;
    // Stays empty when DataTypeName has no name, giving "" in the line.
    char name[16] = "";
    DataTypeName(name, f.type, kHeaderLym7);
    if (!first) typeLine += ",";
    first = false;
    typeLine += "\"";
    typeLine += name;
    // Example: a STRING of length 20 becomes "ASCII(20)".
    if (f.type == kTypeString) typeLine.append("(").append(std::to_string(FieldStringLength(f))).append(")");
    typeLine += "\"";
  }
  typeLine += "\r\n";
  if (!WriteRaw(h.stream, typeLine.c_str())) return false;
  return WriteMetaDataHeader(h.table, h.stream) != 0;
}

// The LYN6 and LYN2 type line, one type per element of each described field, without its line end.
bool WriteBinaryTypeLine(const HeaderLines& h, const Described& what) {
  int32_t v = h.v();
  // The time column takes two ULONG types and the record column one, matching the two time values
  // and the record number.
  if (h.timeColumn && (PrintHeaderText(v, h.sig, h.stream, "\"ULONG\",") == 0 ||
                       PrintHeaderText(v, h.sig, h.stream, "\"ULONG\",") == 0))
    return false;
  if (h.recordColumn && PrintHeaderText(v, h.sig, h.stream, "\"ULONG\",") == 0) return false;
  auto* fields = HostPtr<FieldRecord>(h.table->fields);
  bool first = true;
  for (int32_t k = 0; k < h.table->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    if (what.nothing || f.count == 0 || (what.only != nullptr && &f != what.only)) continue;
    // Types are counted per byte for BOOL8, as in the binary field-name line.
    int32_t n = what.single ? 1 : FieldElementCount(f, false);
    char name[16] = "";
    DataTypeName(name, f.type, h.format);
    for (int32_t e = 0; e < n; ++e) {
      if (!first && !h.verify && !WriteRaw(h.stream, ",")) return false;
      first = false;
      int32_t written = f.type == kTypeString
                            ? PrintHeaderText(v, h.sig, h.stream, "\"%s(%d)\"", name, FieldStringLength(f))
                            : PrintHeaderText(v, h.sig, h.stream, "\"%s\"", name);
      if (written == 0) return false;
    }
  }
  return true;
}

// A card file's stored signature against the one just worked out: 1 when they agree, 0 when they do not
// or the stored one cannot be read.
int32_t CardSignatureMatches(const HeaderLines& h, uint32_t crc) {
  char digits[12] = {};
  if (std::fseek(h.stream,
                 static_cast<long>(h.table->cardState[kCardStateRecordFieldOffset]) + kSignatureFieldOffset,
                 SEEK_SET) != 0)
    return 0;
  // Up to 11 characters are read; strtoul stops at the closing quote after the ten digits.
  size_t got = std::fread(digits, 1, 11, h.stream);
  digits[got] = '\0';
  char* end = nullptr;
  unsigned long stored = std::strtoul(digits, &end, 10);
  // A match also needs at least one digit to have been parsed.
  return end != digits && stored == crc ? 1 : 0;
}

// Writes the signature into the card file's signature field; the stream position is kept.
int32_t StoreCardSignature(const HeaderLines& h, uint32_t crc) {
  long remembered = std::ftell(h.stream);
  char digits[12];
  // Written as ten zero-padded digits, exactly the width reserved by WriteCardEnvironmentTail.
  FormatBounded(digits, sizeof digits, "%010u", static_cast<unsigned>(crc));
  bool ok = std::fseek(h.stream,
                       static_cast<long>(h.table->cardState[kCardStateRecordFieldOffset]) + kSignatureFieldOffset,
                       SEEK_SET) == 0 &&
            std::fwrite(digits, 1, 10, h.stream) == 10;
  // The old position is restored only when ftell succeeded.
  if (remembered >= 0) std::fseek(h.stream, remembered, SEEK_SET);
  return ok ? 1 : 0;
}

}  // namespace

// The lines come in a fixed order: environment, field names, units, processing, then the format's
// type line. Without a filter, returns 0 on success and -1 on failure. With a filter, returns
// WriteFieldList's result, also on failure. A card-file verification instead returns the 1 or 0 of
// the signature check or store. Line ends are written only outside verify mode.
int32_t WriteTableHeader(const char* filter, FieldRecord** found, std::FILE* stream, TableRecord* table,
                         uint32_t options, int32_t report) {
  // An empty filter counts as no filter.
  if (filter != nullptr && filter[0] == '\0') filter = nullptr;
  uint32_t format = options & kHeaderFormatMask;
  bool lyn6 = format == kHeaderLyn6;
  uint32_t crc = 0;
  // A card file (LYN6) always has both columns: its verification and its rewrite pass no column switches.
  HeaderLines h{stream,
                table,
                format,
                (options & kHeaderVerify) != 0,
                lyn6 ? &crc : nullptr,
                lyn6 || (options & kHeaderTimeColumn) != 0,
                lyn6 || (options & kHeaderRecordColumn) != 0};
  int32_t listed = 0;
  auto fail = [&]() -> int32_t {
    if (report != 0) ReportError("Unable to create table header for %s", table->name);
    // Before the field list runs, listed is 0, so a filtered call that fails early returns 0.
    return filter != nullptr ? listed : -1;
  };

  // The rewrite pass, through kHeaderNoEnvironment, and the names-only format skip the environment
  // line.
  if ((options & kHeaderNoEnvironment) == 0 && format != kHeaderNamesOnly && !WriteEnvironmentLine(h))
    return fail();

  // The field-name line.
  if (!WriteLeadingColumns(h, "TIMESTAMP", "RECORD")) return fail();
  FieldRecord* only = nullptr;
  int32_t mode = lyn6 || h.lyn2() ? kFieldListBinary : kFieldListAscii;
  listed = WriteFieldList(filter, &only, h.v(), h.sig, stream, table, mode);
  // With a filter, a negative result means a whole field matched, not a failure.
  if (filter == nullptr && listed < 0) return fail();
  if (filter != nullptr && found != nullptr) *found = only;
  // With a filter only the matching field is described from here on; a single element of it when the
  // filter named one.
  Described what;
  if (filter != nullptr) {
    what.only = only;
    // A positive listed is the position of a named element; a null only means nothing matched.
    what.single = listed > 0;
    what.nothing = only == nullptr;
  }
  if (!h.verify && !WriteRaw(stream, "\r\n")) return fail();
  if (format == kHeaderNamesOnly) return filter != nullptr ? listed : 0;

  // Units line, then the processing line.
  bool bitsAreColumns = !(lyn6 || h.lyn2());
  if (!WriteLeadingColumns(h, "TS", "RN") ||
      !WriteElementTexts(stream, table, h.verify, h.sig, bitsAreColumns, what, &FieldRecord::units))
    return fail();
  if (!h.verify && !WriteRaw(stream, "\r\n")) return fail();
  if (!WriteProcessingLine(h, bitsAreColumns, what)) return fail();

  if (format == kHeaderLym7) {
    if (!WriteLym7TypeLine(h)) return fail();
    return filter != nullptr ? listed : 0;
  }
  if (format == kHeaderLym4) return filter != nullptr ? listed : 0;
  if ((lyn6 || h.lyn2()) && !WriteBinaryTypeLine(h, what)) return fail();
  if (lyn6) {
    // After all signed text, the signature also covers the declared interval, the units and the
    // frame size.
    int32_t words[3] = {table->declaredInterval, table->declaredUnits, table->frameBytes};
    crc = Crc32(words, sizeof words, crc);
    if (h.verify)
      return (options & kHeaderStoreSignature) != 0 ? StoreCardSignature(h, crc) : CardSignatureMatches(h, crc);
    if (filter == nullptr) {
      // Pads with the spaces WriteFieldList reported as unused room of renamable names.
      for (int32_t i = 0; i < listed; ++i)
        if (!WriteRaw(stream, " ")) return fail();
    }
    // A failing ftell is only reported with errno; the result stays 0.
    if (std::ftell(stream) < 0) SetStatusMessage(1, "Error reading file. errno: %d", errno);
  }
  return filter != nullptr ? listed : 0;
}

int32_t VerifyCardFileHeader(std::FILE* stream, TableRecord* table) {
  // Returns 1 when the stored signature matches the header the table would now produce, 0
  // otherwise.
  return WriteTableHeader(nullptr, nullptr, stream, table, kHeaderVerify | kHeaderLyn6, 0);
}

int32_t SignCardFileHeader(std::FILE* stream, TableRecord* table) {
  // Computes the header signature and writes it into the signature field in place.
  return WriteTableHeader(nullptr, nullptr, stream, table, kHeaderVerify | kHeaderStoreSignature | kHeaderLyn6, 0);
}

void RewriteCardFileHeaderOn(std::FILE* stream, TableRecord* table) {
  // Runs only for tables with card output, a card ring, a nonzero record size and an open stream.
  if ((table->flags & kTableCardOut) == 0 || table->cardRing.size == 0 || table->recordBytes == 0 ||
      stream == nullptr)
    return;
  long remembered = std::ftell(stream);
  // Rewrites from the field-name line on, leaving the environment line and its filled-in fields as
  // they are.
  long at = static_cast<long>(table->cardState[kCardStateRecordFieldOffset]) + kFieldNameLineOffset;
  if (std::fseek(stream, at, SEEK_SET) == 0)
    WriteTableHeader(nullptr, nullptr, stream, table, kHeaderNoEnvironment | kHeaderLyn6, 1);
  // Restores the caller's position only when ftell succeeded.
  if (remembered >= 0) std::fseek(stream, remembered, SEEK_SET);
}

int32_t EstimateHeaderSize(const TableRecord* table) {
  const auto* fields = HostPtr<const FieldRecord>(table->fields);
  int64_t total = 0;
  for (int32_t k = 0; k < table->fieldCount; ++k) {
    const FieldRecord& f = fields[k];
    if (f.count == 0) continue;
    // A renamable field's name counts as 40 bytes whatever its length.
    int64_t name = 40;
    if (!IsRenamable(f)) {
      uint32_t d[3];
      ElementDimensions(f, d);
      // Name length plus 3 for quotes and comma, plus 4 for each dimension above 1. Example:
      // "Temp" with dimensions 5,1,1 gives 11. With units "C", description "Avg" and type LONG
      // (named INT4 in LYN6), each element costs 11+4+6+7=28, and 5 elements add 140.
      name = static_cast<int64_t>(std::strlen(TextAt(f.name))) + 3;
      for (uint32_t dim : d)
        if (dim > 1) name += 4;
    }
    char type[16] = "";
    DataTypeName(type, f.type, kHeaderLyn6);
    int64_t each = name + static_cast<int64_t>(std::strlen(TextAt(f.units))) + 3 +
                   static_cast<int64_t>(std::strlen(TextAt(f.description))) + 3 +
                   static_cast<int64_t>(std::strlen(type)) + 3;
    total += each * FieldElementCount(f, false);
  }
  return ClampToInt(total);
}

void Bool8ToText(const FieldRecord* descriptor, char* text, uint8_t value) {
  const SettingRecord* settings = SettingsTable();
  // Settings descriptors print True or False, depending on whether value shares any bit with
  // aliasLink.
  if (descriptor >= settings && descriptor < settings + kSettingCount) {
    std::strcpy(text, (value & static_cast<uint32_t>(descriptor->aliasLink)) != 0 ? "True" : "False");
    return;
  }
  // Other descriptors get 8 digits, most significant bit first: 0xA0 gives "10100000". text needs
  // at least 9 bytes.
  for (int bit = 0; bit < 8; ++bit) text[bit] = (value & (0x80 >> bit)) != 0 ? '1' : '0';
  text[8] = '\0';
}
