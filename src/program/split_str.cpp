#include "program/split_str.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/bounds_warning.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/split_str.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/builtin_text.h"
#include "base/host_platform.h"
#include "program/general_operands.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "statements/run_values.h"
#include "values/value_conversions.h"

namespace {

constexpr int32_t kModeHex = 8;
constexpr uint32_t kLongMissing = 0x80000000u;
constexpr uint64_t kDoubleMissing = 0xFFFFFFFFFFFFFFFFull;

bool QuotesMatter(int32_t option) { return option >= 100 && option <= 199; }

// True for the two-byte element types, which the checks count as FLOAT words.
bool TwoByteType(DataType type) { return type == kTypeFp2 || type == kTypeUint2; }

// The element size of a destination class: a text's length, 8 for DOUBLE, 1 for a byte, 4 for the rest.
int32_t ElementSizeOf(uint32_t typeClass, LoggerAddr descriptor) {
  if ((typeClass & kParamString) != 0)
    return descriptor != 0 ? InnermostDimension(HostPtr<const FieldRecord>(descriptor)) : 0;
  if ((typeClass & kParamByteElement) != 0) return 1;
  return (typeClass & kParamDouble) != 0 ? 8 : 4;
}

void FindDestinationEnd(SplitStrRecord& r, LoggerAddr start) {
  LoggerAddr descriptor = 0;
  // The destination ends with its last element: the bytes that round a byte array up to whole words are
  // no element of it.
  LoggerAddr end = start != 0 ? OwnValuesEnd(start, &descriptor) : 0;
  r.destinationEnd = end;
  // A UINT1 variable comes as a LONG; its elements are bytes all the same, found by its declared type.
  const auto* d = HostPtr<const FieldRecord>(descriptor);
  if (d != nullptr && d->type == kTypeUint1 && (r.destinationClass & (kParamString | kParamDouble)) == 0)
    r.destinationClass |= kParamLong | kParamByteElement;
  r.elementSize = end != 0 ? ElementSizeOf(r.destinationClass, descriptor) : 0;
  // A two-byte member (FP2, UINT2) comes as a FLOAT; its elements take two bytes each, by its own type.
  r.twoByteType = 0;
  if (d != nullptr && TwoByteType(d->type) && (r.destinationClass & (kParamString | kParamDouble | kParamLong)) == 0) {
    r.twoByteType = static_cast<uint8_t>(d->type);
    r.elementSize = end != 0 ? 2 : 0;
  }
}

bool ReadLong(const char* text, bool hex, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  if (hex) {
    unsigned long long v = std::strtoull(text, &end, 16);
    if (end == text) return false;
    *out = static_cast<int32_t>(static_cast<uint32_t>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v));
    return true;
  }
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  *out = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  return true;
}

// A piece converted into one element of its class; a FLOAT piece is stored as `type` (FLOAT, or the FP2 or
// UINT2 of a two-byte element).
void Convert(const char* piece, uint32_t typeClass, int32_t size, bool hex, bool quotes, DataType type, uint8_t* at) {
  if ((typeClass & kParamString) != 0) {
    if (size <= 0) return;
    std::string text = piece;
    if (quotes && text.size() >= 2 && text.front() == '"' && text.back() == '"')
      text = text.substr(1, text.size() - 2);
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(at, text.data(), n);
    at[n] = 0;
    return;
  }
  if ((typeClass & kParamBoolean) == kParamBoolean) {
    int32_t v = 0;
    if (StrEqualNoCase(piece, "true") == 0) {
      v = -1;
    } else if (StrEqualNoCase(piece, "false") != 0 && ReadLong(piece, false, &v)) {
      v = v != 0 ? -1 : 0;
    } else {
      v = 0;
    }
    StoreAt<int32_t>(at, v);
    return;
  }
  if ((typeClass & kParamByteElement) != 0) {
    // A byte keeps the low byte of the piece's LONG value; a piece with no number gives 0.
    int32_t v = 0;
    *at = ReadLong(piece, hex, &v) ? static_cast<uint8_t>(v) : 0;
    return;
  }
  if ((typeClass & kParamLong) != 0) {
    int32_t v = 0;
    StoreAt<uint32_t>(at, ReadLong(piece, hex, &v) ? static_cast<uint32_t>(v) : kLongMissing);
    return;
  }
  if ((typeClass & kParamDouble) != 0) {
    char* end = nullptr;
    int32_t v = 0;
    if (hex) {
      if (ReadLong(piece, true, &v)) {
        StoreAt<double>(at, static_cast<double>(static_cast<uint32_t>(v)));
      } else {
        StoreAt<uint64_t>(at, kDoubleMissing);
      }
      return;
    }
    double d = std::strtod(piece, &end);
    if (end == piece) {
      StoreAt<uint64_t>(at, kDoubleMissing);
    } else {
      StoreAt<double>(at, d);
    }
    return;
  }
  float f = BitsToFloat(kNanBits);
  if (hex) {
    if (int32_t v = 0; ReadLong(piece, true, &v)) f = static_cast<float>(static_cast<uint32_t>(v));
  } else {
    char* end = nullptr;
    float read = std::strtof(piece, &end);
    if (end != piece) f = read;
  }
  StoreFloatAsType(f, type, 0, at);
}

bool IsEmptyElement(const uint8_t* at, uint32_t typeClass) {
  if ((typeClass & kParamString) != 0) return at[0] == 0;
  uint32_t bits = LoadAt<uint32_t>(at);
  if ((typeClass & kParamLong) != 0) return bits == kLongMissing;
  return IsNanOrInf(bits) != 0 || bits == kLongMissing;
}

void MakeEmpty(uint8_t* at, uint32_t typeClass, int32_t size) {
  if ((typeClass & kParamString) != 0) {
    std::memset(at, 0, static_cast<size_t>(size));
  } else if ((typeClass & kParamLong) != 0) {
    StoreAt<uint32_t>(at, kLongMissing);
  } else {
    StoreAt<uint32_t>(at, kNanBits);
  }
}

// Moves the filled elements of the first j to the end of them.
void Justify(uint8_t* first, int32_t j, int32_t size, uint32_t typeClass) {
  // A byte has no empty value: byte elements are never justified.
  bool fourByte = (typeClass & kParamString) != 0 ||
                  ((typeClass & (kParamDouble | kParamByteElement)) == 0 &&
                   (typeClass & kParamBoolean) != kParamBoolean);
  if (!fourByte || j <= 0 || size <= 0) return;
  int32_t k = 0;
  while (k < j && IsEmptyElement(first + static_cast<size_t>(j - 1 - k) * size, typeClass)) ++k;
  if (k == 0 || k == j) return;
  std::memmove(first + static_cast<size_t>(k) * size, first, static_cast<size_t>(j - k) * size);
  for (int32_t i = 0; i < k; ++i) MakeEmpty(first + static_cast<size_t>(i) * size, typeClass, size);
}

// The class and size of each piece of a structure destination, field after field.
struct StructureCursor {
  const FieldRecord* fields = nullptr;
  int32_t fieldCount = 0;
  int32_t field = 0;
  int64_t left = 0;
  int64_t elements = 0;  // of the current field

  // The class, size and type of the next piece, and the bytes after it that are no element: the storage a
  // byte field rounds up to whole words, passed over after its last element.
  bool Next(uint32_t* typeClass, int32_t* size, DataType* type, int64_t* gap) {
    while (field < fieldCount && left == 0) {
      const FieldRecord& f = fields[field];
      left = f.type == kTypeString ? (InnermostDimension(&f) > 0 ? f.count / InnermostDimension(&f) : 0)
                                   : f.count;
      elements = left;
      if (left == 0) ++field;
    }
    if (field >= fieldCount) return false;
    const FieldRecord& f = fields[field];
    switch (f.type) {
      case kTypeLong:
        *typeClass = kParamLong;
        *size = 4;
        break;
      case kTypeString:
        *typeClass = kParamString;
        *size = InnermostDimension(&f);
        break;
      case kTypeDouble:
        *typeClass = kParamDouble;
        *size = 8;
        break;
      case kTypeBoolean:
        *typeClass = kParamLong | kParamBoolean;
        *size = 4;
        break;
      case kTypeUint1:
        *typeClass = kParamLong | kParamByteElement;
        *size = 1;
        break;
      default:
        *typeClass = 0;
        *size = TwoByteType(f.type) ? 2 : 4;
        break;
    }
    *type = TwoByteType(f.type) ? f.type : kTypeFloat;
    *gap = 0;
    if (--left == 0) {
      *gap = std::max<int64_t>(0, int64_t{f.bytes} - elements * *size);
      ++field;
    }
    return true;
  }
};

}  // namespace

SplitPiece FindSplitPiece(const char* p, const char* filter, int32_t option, bool first) {
  int32_t mode = option % 10;
  int32_t scan = QuotesMatter(option) ? option : 0;
  SplitPiece piece{p, p, p};
  switch (mode) {
    case 0:
      piece.start = SkipToNumber(p);
      piece.end = piece.next = SkipNumber(piece.start);
      break;
    case 1:
      piece.start = SkipNumber(p);
      piece.end = piece.next = SkipToNumber(piece.start);
      break;
    case 3: {
      const char* after;
      const char* at = FindAnyDelimiter(&after, p, filter, scan);
      piece.start = at;
      piece.end = piece.next = *at != '\0' ? at + 1 : at;
      break;
    }
    case 4:
    case 2:
    case 5:
      if (mode == 4 && first) FindDelimiterString(&p, p, filter, scan);
      piece.start = p;
      piece.end = FindDelimiterString(&piece.next, p, filter, scan);
      break;
    case 6:
    case 7:
      if (mode == 6 && first) FindAnyDelimiter(&p, p, filter, scan);
      piece.start = p;
      piece.end = FindAnyDelimiter(&piece.next, p, filter, scan);
      break;
    case kModeHex:
      piece.start = SkipToHexDigit(p);
      piece.end = piece.next = SkipHexDigits(piece.start);
      break;
    default:
      // Mode 9 finds no piece: every element receives the value of an empty piece.
      break;
  }
  return piece;
}

LoggerAddr CompileSplitStr(uint32_t* header) {
  auto* r = NewRecord<SplitStrRecord>(kExecutorSplitStr);
  r->text = GetParam(&r->textCode, header[2]);
  if (r->text == 0) {
    if (const char* t = ConstantTextParam(header[2]); t != nullptr) r->text = AddrOf(t);
  }
  r->filter = GetParam(&r->filterCode, header[3]);
  if (r->filter == 0) {
    if (const char* t = ConstantTextParam(header[3]); t != nullptr) r->filter = AddrOf(t);
  }
  r->count = GetParam(&r->countCode, header[4]);
  r->option = static_cast<int32_t>(header[5]);
  if (r->option < 0) ReportError("Invalid option %d", r->option);
  bool constantCount = r->count != 0 && !RefersToVariable(header[4]);
  if (constantCount) {
    int32_t n = (ParamTypeFlags & kParamLong) != 0 ? LoadAt<int32_t>(HostPtr(r->count))
                                                   : FloatToInt(LoadAt<float>(HostPtr(r->count)));
    r->destination = GetParamRepsType(&r->destinationCode, header[1], n, &r->destinationClass);
  } else {
    r->destination = GetParamType(&r->destinationCode, header[1], &r->destinationClass);
  }
  // The element a variable index names is found at run time, but it is of the structure all the same.
  if (LoggerAddr structure = ParamStructureTable(); structure != 0) {
    r->structure = structure;
    if (r->option >= 10)
      ReportError("Justify option (option >= 10) is illegal when spliting into a structure");
  }
  FindDestinationEnd(*r, r->destination);
  return AddrOf(r);
}

LoggerAddr ExecSplitStr(LoggerAddr record) {
  SplitStrRecord& r = RecordOf<SplitStrRecord>(record);
  LoggerAddr textAt = OperandAt(r.text, r.textCode);
  LoggerAddr filterAt = OperandAt(r.filter, r.filterCode);
  LoggerAddr countAt = OperandAt(r.count, r.countCode);
  if (countAt == 0) return r.head.next;
  int64_t n = LoadAt<int32_t>(HostPtr(countAt));
  LoggerAddr start = OperandAt(r.destination, r.destinationCode, static_cast<int32_t>(n));
  if (start == 0 || n <= 0) return r.head.next;
  if (r.destinationEnd == 0) FindDestinationEnd(r, start);
  if (r.destinationEnd == 0 || r.elementSize <= 0) return r.head.next;
  LoggerAddr end = r.destinationEnd;
  StructureCursor fields;
  if (r.structure != 0) {
    const TableRecord* t = HostPtr<const TableRecord>(r.structure);
    fields.fields = HostPtr<const FieldRecord>(t->fields);
    fields.fieldCount = t->fieldCount;
    // The pieces fill the fields of the one record that holds the destination: the element a variable
    // index names may be another record at every run.
    end = StructureRecordEnd(r.structure, start);
  } else if (static_cast<int64_t>(start) + static_cast<int64_t>(r.elementSize) * n > r.destinationEnd) {
    WarnOutOfBounds(&r.warned, nullptr, start);
    n = (static_cast<int64_t>(r.destinationEnd) - start) / r.elementSize;
  }
  // The pieces are cut from a copy of the text, so that the text itself is never written.
  std::string text = textAt != 0 ? HostPtr<const char>(textAt) : "";
  const char* filter = filterAt != 0 ? HostPtr<const char>(filterAt) : "";
  int32_t mode = r.option % 10;
  int32_t justify = (r.option % 100) >= 10 ? static_cast<int32_t>(n) : 0;
  bool quotes = QuotesMatter(r.option);
  const char* p = text.c_str();
  LoggerAddr at = start;
  for (int64_t i = 0; i < n; ++i) {
    uint32_t typeClass = r.destinationClass;
    int32_t size = r.elementSize;
    DataType type = r.twoByteType != 0 ? r.twoByteType : kTypeFloat;
    int64_t gap = 0;
    if (r.structure != 0 && !fields.Next(&typeClass, &size, &type, &gap)) break;
    if (static_cast<int64_t>(at) + size > end) break;
    SplitPiece piece = FindSplitPiece(p, filter, r.option, i == 0);
    std::string part(piece.start, static_cast<size_t>(piece.end - piece.start));
    Convert(part.c_str(), typeClass, size, mode == kModeHex, quotes, type, HostPtr<uint8_t>(at));
    p = piece.next;
    at += static_cast<uint32_t>(size + gap);
  }
  // Two-byte elements, like bytes, have no empty value: they are never justified.
  if (justify > 0 && r.structure == 0 && r.twoByteType == 0)
    Justify(HostPtr<uint8_t>(start), justify, r.elementSize, r.destinationClass);
  return r.head.next;
}
