/*
 * Converts one value of a wire type into one element of a field of the field's own type.
 * SetConverted first sorts the wire type into text, integer, FLOAT or DOUBLE with the Is*Wire
 * tests. It reads the source once, into a double and, for integers, also into an int32, then
 * switches on the field type to store. Text sources go through TextInteger for integer fields and
 * through TextToNumber for FP2, FLOAT and DOUBLE fields. TextToNumber is the only step that can
 * make a set fail. LogStatusMessage sends text meant for the Status table's Messages field to the
 * log instead of storing it.
 */
#include "values/set_conversions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/format.h"
#include "base/host_platform.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "values/address_lookup.h"
#include "values/fp2.h"
#include "values/value_conversions.h"

bool IsIntegerWire(int32_t w) {
  return w == 1 || w == 2 || w == 6 || w == 17 || w == 20 || w == 21 || w == 28;
}
bool IsFloatWire(int32_t w) { return w == 9 || w == 24; }
bool IsDoubleWire(int32_t w) { return w == 18 || w == 25; }
bool IsTextWire(int32_t w) { return w == kTypeString || w == kTypeAsciiz; }

int32_t FieldElementSize(const FieldRecord& f) {
  // A STRING element is as long as its innermost dimension (the string length); any other type
  // takes its type's size.
  return f.type == kTypeString ? InnermostDimension(&f) : TypeSize(f.type);
}

int32_t TextInteger(const char* text) {
  // strtoll stops at the first non-digit and gives 0 when there is no digit. So "12abc" gives 12,
  // and "3000000000" is clamped to INT32_MAX.
  long long v = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

bool TextToNumber(const char* text, double* out) {
  // The three special words match exactly and with case; any other text must parse as a number.
  if (std::strcmp(text, "NAN") == 0) *out = std::numeric_limits<double>::quiet_NaN();
  else if (std::strcmp(text, "+INF") == 0) *out = std::numeric_limits<double>::infinity();
  else if (std::strcmp(text, "-INF") == 0) *out = -std::numeric_limits<double>::infinity();
  else {
    char extra = 0;
    // "%lf%c" returns 2 when any character follows the number, so "1.5x" and "1.5 " fail. Empty
    // text returns EOF. Only a text that ends right after the number gives 1.
    if (std::sscanf(text, "%lf%c", out, &extra) != 1) return false;
  }
  return true;
}

bool LogStatusMessage(const TableRecord* table, const FieldRecord& field, const uint8_t* text, int64_t bytes) {
  constexpr int64_t kStatusMessageLimit = 39;
  if (!IsStatusTable(table) || field.type != kTypeString || FieldName(&field) == nullptr ||
      std::strcmp(FieldName(&field), "Messages") != 0)
    return false;
  // The zeroed 40-byte line keeps its last byte 0, so the logged text always ends even when the
  // source has no end within `bytes`. A negative `bytes` copies nothing and logs an empty line.
  char line[kStatusMessageLimit + 1] = {};
  std::memcpy(line, text, static_cast<size_t>(std::clamp<int64_t>(bytes, 0, kStatusMessageLimit)));
  LogPrintf(OsGetTime(), 1, "%s", line);
  return true;
}

bool SetConverted(const FieldRecord& f, uint8_t* at, int32_t wire, const uint8_t* source,
                  int32_t available, FloatBytes floatBytes) {
  // es is used only when the field is a STRING.
  int32_t es = FieldElementSize(f);
  if (IsTextWire(wire)) {
    char text[kConversionText] = {};
    // strnlen stops at `available`, so a source with no end within its bytes is not read past. The
    // copy keeps at most 63 characters, so `text` always ends.
    auto n = static_cast<int32_t>(
        strnlen(reinterpret_cast<const char*>(source), static_cast<size_t>(available)));
    std::memcpy(text, source, static_cast<size_t>(n < kConversionText - 1 ? n : kConversionText - 1));
    double d = 0;
    switch (f.type) {
      case kTypeUint1:
      // Only the low byte is kept: "300" stores 44.
      case kTypeBool8: at[0] = static_cast<uint8_t>(TextInteger(text)); return true;
      case kTypeUint2: StoreAt<uint16_t>(at, static_cast<uint16_t>(TextInteger(text))); return true;
      case kTypeLong: StoreAt<int32_t>(at, TextInteger(text)); return true;
      case kTypeUint4: StoreAt<uint32_t>(at, static_cast<uint32_t>(TextInteger(text))); return true;
      case kTypeFp2:
      case kTypeFloat:
      case kTypeDouble: {
        if (!TextToNumber(text, &d)) return false;
        auto x = static_cast<float>(d);
        // A byteCount of 2 encodes exactly one value. FP2 and FLOAT go through the float x, while
        // DOUBLE stores the unrounded d.
        if (f.type == kTypeFp2) FloatsToFP2(&x, at, 2);
        else if (f.type == kTypeFloat) StoreAt<float>(at, x);
        else StoreAt<double>(at, d);
        return true;
      }
      case kTypeString: {
        // The copy comes from `source`, not `text`, and holds at most es - 1 bytes. With es 8 and
        // "HELLO WORLD" (n 11), m is 7, so "HELLO W" is stored with a zero at at[7]. An empty text
        // stores only the zero, and es 0 writes nothing.
        int32_t m = n < es - 1 ? n : es - 1;
        if (m > 0) std::memcpy(at, source, static_cast<size_t>(m));
        if (es > 0) at[m > 0 ? m : 0] = 0;
        return true;
      }
      case kTypeBoolean:
        // "True" and "5" give -1, while "false" and "0" give 0.
        StoreAt<int32_t>(at, (text[0] == 't' || text[0] == 'T' || TextInteger(text) != 0) ? -1 : 0);
        return true;
      // Other field types are left as they were, and the set still goes on.
      default: return true;
    }
  }
  double v = 0;
  int32_t integer = 0;
  bool isInteger = IsIntegerWire(wire);
  // Wires 1 and 17 sign-extend, so byte 0xFF gives -1. Wires 2 and 21 zero-extend, so 0xFFFF gives
  // 65535. An unknown wire leaves the field unchanged.
  if (wire == 1 || wire == 17) integer = static_cast<int8_t>(source[0]);
  else if (wire == 2 || wire == 21) integer = LoadAt<uint16_t>(source);
  else if (isInteger) integer = LoadAt<int32_t>(source);
  else if (IsFloatWire(wire)) v = LoadAt<float>(source);
  else if (IsDoubleWire(wire)) v = LoadAt<double>(source);
  else return true;
  // Integers are also kept in v, so the FLOAT, DOUBLE and "%f" paths read one variable.
  if (isInteger) v = integer;
  // A number truncated as every integer store truncates it (NaN gives the LONG's "no value").
  int32_t truncated = isInteger ? integer : DoubleToLongStored(v);
  char text[kConversionText] = {};
  switch (f.type) {
    case kTypeUint1:
    case kTypeBool8: at[0] = static_cast<uint8_t>(truncated); break;
    case kTypeUint2: StoreAt<uint16_t>(at, static_cast<uint16_t>(truncated)); break;
    case kTypeLong: StoreAt<int32_t>(at, truncated); break;
    case kTypeUint4:
      // An integer is stored by its bits, so -1 stores 4294967295.
      StoreAt<uint32_t>(at, isInteger ? static_cast<uint32_t>(integer) : DoubleToUint4Stored(v));
      break;
    // A NaN compares unequal to 0, so it stores -1.
    case kTypeBoolean: StoreAt<int32_t>(at, (isInteger ? integer != 0 : v != 0) ? -1 : 0); break;
    case kTypeFp2:
      if (isInteger) {
        // Integers are encoded straight from the int32, without passing through a float.
        LongsToFP2(&integer, at, 2);
      } else if (IsFloatWire(wire) && floatBytes == FloatBytes::kMostSignificantFirst) {
        // A most-significant-first FLOAT is put back together from its bytes rather than taken
        // from v.
        uint32_t bits = LoadBigEndian32(source);
        float x;
        std::memcpy(&x, &bits, 4);
        FloatsToFP2(&x, at, 2);
      } else {
        auto x = static_cast<float>(v);
        FloatsToFP2(&x, at, 2);
      }
      break;
    case kTypeFloat: StoreAt<float>(at, static_cast<float>(v)); break;
    case kTypeDouble: StoreAt<double>(at, v); break;
    case kTypeString:
      if (isInteger) {
        FormatBounded(text, sizeof text, "%d", static_cast<int>(integer));
        StrCopyBounded(reinterpret_cast<char*>(at), text, es);
      } else if (IsDoubleWire(wire)) {
        // A DOUBLE keeps its own precision: "%f" would narrow it to a FLOAT first.
        char wide[kDoubleText] = {};
        FormatBounded(wide, sizeof wide, "%Lf", v);
        StrCopyBounded(reinterpret_cast<char*>(at), wide, es);
      } else {
        // For a FLOAT or integer-free value, 1.5 formats as "1.500000" and is then cut to es
        // bytes.
        FormatBounded(text, sizeof text, "%f", v);
        StrCopyBounded(reinterpret_cast<char*>(at), text, es);
      }
      break;
    default: break;
  }
  // Every non-text wire ends here as a success.
  return true;
}
