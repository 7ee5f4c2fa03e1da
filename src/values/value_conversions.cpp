/*
 * Converts logger values between data types: it reads one stored value as FLOAT or DOUBLE, stores
 * counted source values into a destination described by a three-word descriptor, and converts
 * between numbers and 24-byte text slots. Each per-source store function handles its special
 * destinations (FP2, STRING, raw copies) itself. It passes every other element to
 * StoreIntegerKinds, which writes the form that fits the destination type and advances the
 * destination pointer. Integer words come from DoubleToLongStored, DoubleToUint4Stored or
 * FloatToLongSaturated, so NaN, infinities and out-of-range values give the same word on every
 * path. The caller must give room for descriptor[kDestCount] values.
 */
#include "values/value_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "values/fp2.h"

namespace {

// Every bit set. The text readers write it with StoreAt as raw bits, so the exact pattern is kept
// rather than whatever NaN an assignment would produce.
constexpr uint64_t kDoubleNanBits = ~0ull;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Gives the digit's value 0..15, or -1 for anything else; for example 'b' is upper-cased to 'B'
// and gives 11.
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  char u = ToUpper(c);
  return (u >= 'A' && u <= 'F') ? u - 'A' + 10 : -1;
}

// A text of at most `length` bytes that need not be terminated within them.
std::string BoundedText(const char* text, int32_t length) {
  // A zero or negative length reads as no text. strnlen stops at the first zero byte or at
  // `length`, so an unterminated element is never read past its own bytes.
  if (length <= 0) return std::string();
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

// The && short-circuits, so text[1] is read only when text[0] is '&'; an empty string never has
// its second byte read.
bool IsHexPrefix(const char* text) { return text[0] == '&' && ToUpper(text[1]) == 'H'; }

// The runtime library's "%x": white space, an optional sign, an optional 0x, hexadecimal digits. The
// magnitude saturates at 0xFFFFFFFF instead of overflowing; a minus sign negates it in 32 bits.
bool ScanHex(const char* text, uint32_t* out) {
  const char* p = text;
  while (IsWhiteSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // "0x" is skipped only when a hex digit follows. For "0xG" the pointer stays on '0', which reads
  // as the value 0 and stops at 'x'.
  if (p[0] == '0' && ToUpper(p[1]) == 'X' && HexDigit(p[2]) >= 0) p += 2;
  if (HexDigit(*p) < 0) return false;
  uint64_t magnitude = 0;
  for (; HexDigit(*p) >= 0; ++p) {
    magnitude = magnitude * 16 + static_cast<uint64_t>(HexDigit(*p));
    // Clamping just above 32 bits keeps the multiply from overflowing 64 bits on a long run of
    // digits. For example "1FFFFFFFF" clamps here and stores 0xFFFFFFFF.
    if (magnitude > 0xFFFFFFFFu) magnitude = 0x100000000u;  // stays saturated
  }
  uint32_t bits = magnitude > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(magnitude);
  *out = negative ? 0u - bits : bits;
  return true;
}

// The runtime library's "%d" into a 32-bit integer, saturated.
bool ScanDecimalLong(const char* text, int32_t* out) {
  char* end = nullptr;
  // strtoll skips leading white space, takes an optional sign and stops at the first non-digit, so
  // "12abc" reads 12 and "1.9" reads 1. Values beyond 32 bits are clamped below, so "3000000000"
  // gives INT32_MAX.
  long long wide = std::strtoll(text, &end, 10);
  if (end == text) return false;
  if (wide > INT32_MAX) wide = INT32_MAX;
  if (wide < INT32_MIN) wide = INT32_MIN;
  *out = static_cast<int32_t>(wide);
  return true;
}

// The runtime library's "%f": a float read from the text, 0.0 when nothing converts.
float ScanFloatOrZero(const char* text) {
  char* end = nullptr;
  float value = std::strtof(text, &end);
  // end == text means no characters were consumed.
  return end == text ? 0.0f : value;
}

// Truncates toward zero, so -1.7 gives -1. NaN, or a truncation outside the 32-bit range, gives
// kLongNoValue: 2147483647.9 gives 2147483647, while 2147483648.0 gives the no-value word.
int32_t TruncateDoubleToLong(double value) {
  if (std::isnan(value)) return static_cast<int32_t>(kLongNoValue);
  double truncated = std::trunc(value);
  if (truncated < -2147483648.0 || truncated > 2147483647.0) return static_cast<int32_t>(kLongNoValue);
  return static_cast<int32_t>(truncated);
}

float RoundToFloat(double value) { return static_cast<float>(value); }

// The byte width that StoreIntegerKinds advances by. Its cases must stay in step with that switch;
// the 0 default is never used, because that switch returns before advancing.
int32_t DestinationSize(DataType type) {
  switch (type) {
    case kTypeUint2:
      return 2;
    case kTypeUint4:
    case kTypeLong:
    case kTypeLongL:
    case kTypeFloat:
    case kTypeIeee4L:
    case kTypeBoolean:
      return 4;
    case kTypeDouble:
    case kTypeIeee8L:
      return 8;
    case kTypeUint1:
    case kTypeBool8:
      return 1;
    default:
      return 0;
  }
}

// One 32-bit integer or FLOAT per value into the integer and floating types that every store shares.
// Returns false for a type it does not handle.
bool StoreIntegerKinds(DataType type, int32_t asLong, uint32_t asUint4, float asFloat, double asDouble,
                       bool isZero, uint8_t*& destination) {
  // The caller computes every form of the value, and only the one matching the destination type is
  // written.
  switch (type) {
    case kTypeUint2:
      // UINT2 keeps the low 16 bits of the LONG form; for example 70000 stores 4464.
      StoreAt<uint16_t>(destination, static_cast<uint16_t>(static_cast<uint32_t>(asLong)));
      break;
    case kTypeUint4:
      StoreAt<uint32_t>(destination, asUint4);
      break;
    case kTypeLong:
    case kTypeLongL:
      StoreAt<int32_t>(destination, asLong);
      break;
    case kTypeFloat:
    case kTypeIeee4L:
      StoreAt<float>(destination, asFloat);
      break;
    case kTypeDouble:
    case kTypeIeee8L:
      StoreAt<double>(destination, asDouble);
      break;
    case kTypeUint1:
    case kTypeBool8:
      // The low byte of the value as a LONG.
      *destination = static_cast<uint8_t>(static_cast<uint32_t>(asLong));
      break;
    case kTypeBoolean:
      // BOOLEAN stores -1 for any nonzero source and 0 for zero.
      StoreAt<int32_t>(destination, isZero ? 0 : -1);
      break;
    default:
      return false;
  }
  // The destination moves only after a store. An unhandled type returns false above and leaves the
  // pointer where it was.
  destination += DestinationSize(type);
  return true;
}

// A NaN is written "NAN" whatever its sign bit, as the logger's formatted print writes it (the
// evaluator's own NaN has every bit set, which the host's print would write "-NAN").
void FormatIntoSlot(char* slot, const char* format, auto value) {
  // Zero-filling first leaves every byte after the text zero. snprintf cuts longer text to the
  // slot size minus its terminator.
  std::memset(slot, 0, kTextSlotSize);
  if constexpr (std::is_floating_point_v<decltype(value)>) {
    if (std::isnan(value)) {
      // Four bytes, so the terminator is copied as well.
      std::memcpy(slot, "NAN", 4);
      return;
    }
  }
  std::snprintf(slot, kTextSlotSize, format, value);
}

}  // namespace

// A DOUBLE too large for FLOAT rounds to an infinity and takes the FLOAT conversion. For example
// 1e300 goes to FloatToLongSaturated, while 3e9 stays finite as a FLOAT and gets the no-value word
// from TruncateDoubleToLong.
int32_t DoubleToLongStored(double value) {
  float rounded = RoundToFloat(value);
  if (std::isnan(rounded) || std::isinf(rounded)) return FloatToLongSaturated(rounded);
  return TruncateDoubleToLong(value);
}

uint32_t DoubleToUint4Stored(double value) {
  if (std::isnan(value)) return kLongNoValue;
  double truncated = std::trunc(value);
  // This is written as a negated test, so anything not strictly inside the 64-bit signed range
  // gives 0.
  if (!(truncated > -9223372036854775808.0 && truncated < 9223372036854775808.0)) return 0;
  // Goes through 64 bits and keeps the low 32: -1.5 gives 0xFFFFFFFF, and 4294967301.0 gives 5.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(truncated)));
}

// NSEC writes nine outputs, so `out` needs room for nine FLOATs for that type; every other type
// writes only out[0].
void DecodeValueToFloat(const uint8_t*& cursor, DataType type, int32_t textLength, float* out) {
  switch (type) {
    case kTypeUint2:
      out[0] = static_cast<float>(LoadAt<uint16_t>(cursor));
      cursor += 2;
      break;
    case kTypeUint4:
      out[0] = static_cast<float>(static_cast<double>(LoadAt<uint32_t>(cursor)));
      cursor += 4;
      break;
    case kTypeLong:
    case kTypeBoolean:
      out[0] = static_cast<float>(LoadAt<int32_t>(cursor));
      cursor += 4;
      break;
    case kTypeFp2:
      out[0] = FP2ToFloat(cursor);
      cursor += 2;
      break;
    case kTypeFloat:
      out[0] = LoadAt<float>(cursor);
      cursor += 4;
      break;
    case kTypeString:
      out[0] = ScanFloatOrZero(BoundedText(reinterpret_cast<const char*>(cursor), textLength).c_str());
      // Negative lengths are treated as 0, so the cursor never moves backwards.
      cursor += std::max(textLength, 0);
      break;
    case kTypeNsec: {
      LoggerSeconds stamp{LoadAt<uint32_t>(cursor), LoadAt<uint32_t>(cursor + 4)};
      LoggerTime time = SecondsToTime(stamp);
      out[0] = time.year;
      out[1] = time.month;
      out[2] = time.day;
      out[3] = time.hour;
      out[4] = time.minute;
      out[5] = time.second;
      // The second word is divided in integers by 1000 before the FLOAT conversion, dropping the
      // remainder: 123456789 gives 123456.
      out[6] = static_cast<float>(stamp.subSecond / 1000);
      out[7] = time.dayOfWeek;
      out[8] = time.dayOfYear;
      cursor += 8;
      break;
    }
    case kTypeBool8:
      out[0] = *cursor;
      cursor += 1;
      break;
    case kTypeDouble:
      out[0] = RoundToFloat(LoadAt<double>(cursor));
      cursor += 8;
      break;
    // The cursor is left unmoved, so a caller walking a record cannot step past a value of such a
    // type.
    default:
      out[0] = 0.0f;
      break;
  }
}

void DecodeValueToDouble(const uint8_t*& cursor, DataType type, int32_t textLength, double* out) {
  switch (type) {
    case kTypeUint4:
      *out = LoadAt<uint32_t>(cursor);
      cursor += 4;
      break;
    case kTypeLong:
    case kTypeBoolean:
      *out = LoadAt<int32_t>(cursor);
      cursor += 4;
      break;
    case kTypeFloat:
      *out = LoadAt<float>(cursor);
      cursor += 4;
      break;
    case kTypeDouble:
      *out = LoadAt<double>(cursor);
      cursor += 8;
      break;
    case kTypeUint2:
    case kTypeFp2:
    case kTypeString:
    case kTypeBool8: {
      // Nine FLOATs match the widest output DecodeValueToFloat can write, even though only the
      // four types above reach it.
      float values[9] = {};  // room for the widest reading
      DecodeValueToFloat(cursor, type, textLength, values);
      *out = values[0];
      break;
    }
    // *out and the cursor are left as they were, so the caller's initial value stands.
    default:
      break;
  }
}

// A DOUBLE goes only to *outDouble and leaves *outFloat untouched; every other type writes only
// *outFloat.
void ReadValueAsFloat(float* outFloat, double* outDouble, DataType type, int32_t textLength,
                      const uint8_t* source) {
  switch (type) {
    case kTypeUint1:
    case kTypeBool8:
      *outFloat = *source;
      return;
    case kTypeUint2:
      *outFloat = LoadAt<uint16_t>(source);
      return;
    case kTypeUint4:
      *outFloat = static_cast<float>(LoadAt<uint32_t>(source));
      return;
    case kTypeLong:
    case kTypeBoolean:
      *outFloat = static_cast<float>(LoadAt<int32_t>(source));
      return;
    case kTypeFp2:
      *outFloat = FP2ToFloat(source);
      return;
    case kTypeFloat:
      *outFloat = LoadAt<float>(source);
      return;
    case kTypeDouble:
      // memcpy reads the eight bytes without needing them aligned.
      std::memcpy(outDouble, source, 8);
      return;
    default:
      break;
  }
  // Read as text within the value's own bytes.
  int32_t length = type == kTypeString || TypeSize(type) == 0 ? textLength : TypeSize(type);
  std::string text = BoundedText(reinterpret_cast<const char*>(source), length);
  *outFloat = RoundToFloat(std::strtod(text.c_str(), nullptr));
}

// The float's bits are taken first so NaN is recognised from its bit pattern when choosing the
// UINT4 word.
void StoreFloatAsType(float value, DataType type, int32_t textWidth, uint8_t*& destination) {
  uint32_t bits = FloatBits(value);
  switch (type) {
    case kTypeFp2:
      FloatsToFP2(&value, destination, 2);
      destination += 2;
      return;
    case kTypeString:
      // A non-positive width writes nothing and does not move the destination.
      if (textWidth > 0) {
        char slot[kTextSlotSize];
        FloatsToText(&value, 1, slot, false);
        std::memset(destination, 0, static_cast<size_t>(textWidth));
        std::memcpy(destination, slot, static_cast<size_t>(std::min(textWidth, kTextSlotSize)));
        // The last byte is forced to zero, so a narrow slot cuts the text: a width of 5 with
        // "3.141593" keeps "3.14".
        destination[textWidth - 1] = 0;
        destination += textWidth;
      }
      return;
    default:
      break;
  }
  int32_t asLong = FloatToLongSaturated(value);
  // A NaN stores the no-value word into a UINT4 rather than going through the 64-bit truncation.
  uint32_t asUint4 = IsNan(bits) ? kLongNoValue : DoubleToUint4Stored(value);
  StoreIntegerKinds(type, asLong, asUint4, value, value, value == 0.0f, destination);
}

// FP2 and STRING are converted for the whole run in one call; FP2 is sized by the byte count and
// STRING by count slots of kTextSlotSize.
void StoreValuesAsType(const float* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  if (type == kTypeFp2) {
    FloatsToFP2(source, destination, static_cast<int32_t>(descriptor[kDestBytes]));
    return;
  }
  if (type == kTypeString) {
    FloatsToText(source, count, reinterpret_cast<char*>(destination), false);
    return;
  }
  // For an unhandled type each call writes nothing and leaves the destination unmoved, so the loop
  // stores nothing.
  for (int32_t i = 0; i < count; ++i) StoreFloatAsType(source[i], type, kTextSlotSize, destination);
}

void StoreDoublesAsType(const void* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  if (type == kTypeString) {
    DoublesToText(source, count, reinterpret_cast<char*>(destination));
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i) {
    double value = LoadAt<double>(bytes + 8 * i);
    // The FLOAT rounding feeds FP2 and FLOAT destinations; DOUBLE destinations get the unrounded
    // value.
    float rounded = RoundToFloat(value);
    if (type == kTypeFp2) {
      FloatsToFP2(&rounded, destination, 2);
      destination += 2;
      continue;
    }
    int32_t asLong = DoubleToLongStored(value);
    uint32_t asUint4 = std::isnan(rounded) ? kLongNoValue : DoubleToUint4Stored(value);
    // An unhandled destination type stops at the first element.
    if (!StoreIntegerKinds(type, asLong, asUint4, rounded, value, value == 0.0, destination)) return;
  }
}

void StoreLongsAsType(const int32_t* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  if (type == kTypeFp2) {
    LongsToFP2(source, destination, static_cast<int32_t>(descriptor[kDestBytes]));
    return;
  }
  if (type == kTypeString) {
    // asInteger makes FloatsToText print each 32-bit word with "%d".
    FloatsToText(source, count, reinterpret_cast<char*>(destination), true);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = source[i];
    uint32_t bits = static_cast<uint32_t>(n);
    float asFloat = static_cast<float>(n);
    // UINT4 receives the raw bits, so -1 stores 0xFFFFFFFF; DOUBLE receives the integer exactly.
    if (!StoreIntegerKinds(type, n, bits, asFloat, n, n == 0, destination)) return;
  }
}

// Each FP2 is widened to FLOAT and stored through the single-value path with full-width text
// slots.
void StoreFp2AsType(const uint8_t* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  for (int32_t i = 0; i < count; ++i) {
    StoreFloatAsType(FP2ToFloat(source + 2 * i), descriptor[kDestType], kTextSlotSize, destination);
  }
}

void StoreUint2AsType(const void* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  // A UINT2 destination takes a byte copy of descriptor[kDestBytes] bytes.
  if (type == kTypeUint2) {
    std::memcpy(destination, source, descriptor[kDestBytes]);
    return;
  }
  const auto* values = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i) {
    uint16_t u = LoadAt<uint16_t>(values + 2 * i);
    int32_t n = u;
    if (type == kTypeFp2) {
      LongsToFP2(&n, destination, 2);
      destination += 2;
    } else if (type == kTypeString) {
      FormatIntoSlot(reinterpret_cast<char*>(destination), "%d", n);
      destination += kTextSlotSize;
    } else if (type == kTypeUint4 || type == kTypeLong || type == kTypeBoolean || type == kTypeFloat ||
               type == kTypeBool8 || type == kTypeUint1 || type == kTypeDouble) {
      // BOOLEAN is stored as LONG, so it receives the number itself rather than -1 or 0.
      StoreIntegerKinds(type == kTypeBoolean ? kTypeLong : type, n, u, static_cast<float>(u), u, false,
                        destination);
    } else {
      return;
    }
  }
}

// Every word other than the no-value word is exact in a DOUBLE. The no-value word becomes NaN,
// which StoreDoublesAsType writes back as kLongNoValue into a UINT4.
void StoreUint4AsType(const void* source, const uint32_t* descriptor, uint8_t* destination) {
  const auto* words = static_cast<const uint8_t*>(source);
  std::vector<double> values(descriptor[kDestCount]);
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t word = LoadAt<uint32_t>(words + 4 * i);
    values[i] = word == kLongNoValue ? std::numeric_limits<double>::quiet_NaN() : word;
  }
  StoreDoublesAsType(values.data(), descriptor, destination);
}

void StoreNsecAsType(const void* source, const uint32_t* descriptor, uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  // A UINT2 destination receives a raw copy of descriptor[kDestBytes] bytes.
  if (type == kTypeUint2) {
    std::memcpy(destination, source, descriptor[kDestBytes]);
    return;
  }
  const auto* pairs = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t seconds = LoadAt<uint32_t>(pairs + 8 * i);
    uint32_t nanoseconds = LoadAt<uint32_t>(pairs + 8 * i + 4);
    // The seconds word is reinterpreted as signed for LONG and FP2 destinations.
    int32_t s = static_cast<int32_t>(seconds);
    if (type == kTypeFp2) {
      LongsToFP2(&s, destination, 2);
      destination += 2;
    } else if (type == kTypeString) {
      std::memset(destination, 0, kTextSlotSize);
      FormatTimeStamp(LoggerSeconds{seconds, nanoseconds / 1000}, reinterpret_cast<char*>(destination),
                      kTextSlotSize, 3, 0);
      destination += kTextSlotSize;
    } else if (type == kTypeUint4 || type == kTypeLong || type == kTypeBoolean || type == kTypeFloat ||
               type == kTypeBool8 || type == kTypeUint1 || type == kTypeDouble) {
      // Only DOUBLE keeps the fraction: 10 s and 500000000 ns give 10.5. FLOAT and UINT4 get the
      // whole seconds.
      double asDouble = static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
      StoreIntegerKinds(type == kTypeBoolean ? kTypeLong : type, s, seconds, static_cast<float>(seconds),
                        asDouble, false, destination);
    } else {
      return;
    }
  }
}

void StoreTextAsType(const char* source, int32_t elementLength, const uint32_t* descriptor,
                     uint8_t* destination) {
  int32_t count = static_cast<int32_t>(descriptor[kDestCount]);
  DataType type = descriptor[kDestType];
  // Numeric destinations parse each element; any other type takes a raw copy of
  // descriptor[kDestBytes] bytes.
  switch (type) {
    case kTypeUint2:
    case kTypeUint4:
    case kTypeLong:
    case kTypeBoolean:
    case kTypeFp2:
    case kTypeFloat:
    case kTypeUint1:
    case kTypeBool8:
    case kTypeDouble:
      break;
    default:
      std::memcpy(destination, source, descriptor[kDestBytes]);
      return;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::string text = BoundedText(source, elementLength);
    // With a non-positive length the source does not advance, and every element parses empty text.
    if (elementLength > 0) source += elementLength;
    if (type == kTypeFp2 || type == kTypeFloat) {
      float value = 0.0f;
      // The result is ignored, so a failed read stores the NaN that TextToFloat writes.
      TextToFloat(text.c_str(), &value);
      if (type == kTypeFp2) {
        FloatsToFP2(&value, destination, 2);
        destination += 2;
      } else {
        StoreAt<float>(destination, value);
        destination += 4;
      }
    } else if (type == kTypeDouble) {
      double value = 0.0;
      TextToDouble(text.c_str(), &value);
      StoreAt<double>(destination, value);
      destination += 8;
    } else {
      int32_t n = 0;
      TextToLong(text.c_str(), &n);
      // Any other nonzero number becomes -1, but the no-value word is kept: "5" gives -1, "0"
      // gives 0 and unreadable text gives 0x80000000.
      if (type == kTypeBoolean && n != 0 && n != static_cast<int32_t>(kLongNoValue)) n = -1;
      DataType integerType = type == kTypeBoolean ? kTypeLong : type;
      // UINT4 receives the bits of the number, so "-1" stores 0xFFFFFFFF.
      StoreIntegerKinds(integerType, n, static_cast<uint32_t>(n), 0.0f, 0.0, false, destination);
    }
  }
}

void StoreTimeStampValue(DataType type, uint8_t* destination, const void* pair) {
  const auto* bytes = static_cast<const uint8_t*>(pair);
  // FP2 receives the first two bytes of the pair, unconverted.
  if (type == kTypeFp2) {
    std::memcpy(destination, bytes, 2);
  } else if (type == kTypeString) {
    std::memset(destination, 0, kTextSlotSize);
    LoggerSeconds stamp{LoadAt<uint32_t>(bytes), LoadAt<uint32_t>(bytes + 4) / 1000};
    FormatTimeStamp(stamp, reinterpret_cast<char*>(destination), kTextSlotSize, 3, 0);
  } else {
    std::memcpy(destination, bytes, 8);
  }
}

void FloatsToText(const void* source, int32_t count, char* destination, bool asInteger) {
  const auto* values = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i) {
    // Element i is written in its own slot starting i * kTextSlotSize bytes in.
    char* slot = destination + static_cast<ptrdiff_t>(i) * kTextSlotSize;
    if (asInteger) {
      FormatIntoSlot(slot, "%d", LoadAt<int32_t>(values + 4 * i));
    } else {
      FormatIntoSlot(slot, "%.7G", static_cast<double>(LoadAt<float>(values + 4 * i)));
    }
  }
}

void DoublesToText(const void* source, int32_t count, char* destination) {
  const auto* values = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < count; ++i) {
    FormatIntoSlot(destination + static_cast<ptrdiff_t>(i) * kTextSlotSize, "%.12G",
                   LoadAt<double>(values + 8 * i));
  }
}

int TextToDouble(const char* text, double* out) {
  if (IsHexPrefix(text)) {
    uint32_t bits = 0;
    if (ScanHex(text + 2, &bits)) {
      *out = static_cast<int32_t>(bits);
      return 1;
    }
    // After "&H" a failed hex read gives NaN without trying a decimal reading.
    StoreAt<uint64_t>(out, kDoubleNanBits);
    return 0;
  }
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text) {
    StoreAt<uint64_t>(out, kDoubleNanBits);
    return 0;
  }
  *out = value;
  return 1;
}

int TextToFloat(const char* text, float* out) {
  if (IsHexPrefix(text)) {
    uint32_t bits = 0;
    if (ScanHex(text + 2, &bits)) {
      *out = static_cast<float>(static_cast<int32_t>(bits));
      return 1;
    }
    *out = BitsToFloat(kNanBits);
    return 0;
  }
  char* end = nullptr;
  float value = std::strtof(text, &end);
  if (end == text) {
    *out = BitsToFloat(kNanBits);
    return 0;
  }
  *out = value;
  return 1;
}

int TextToLong(const char* text, int32_t* out) {
  if (IsHexPrefix(text)) {
    uint32_t bits = 0;
    bool read = ScanHex(text + 2, &bits);
    *out = static_cast<int32_t>(read ? bits : kLongNoValue);
    return read ? 1 : 0;
  }
  // This comparison is case-sensitive, unlike the TRUE/FALSE tests below.
  if (std::strcmp(text, "+INF") == 0) {
    *out = kLongPlusInf;
    return 1;
  }
  // A return of 0 from StrEqualNoCase is taken as a match.
  if (StrEqualNoCase(text, "TRUE") == 0) {
    *out = -1;
    return 1;
  }
  if (StrEqualNoCase(text, "FALSE") == 0) {
    *out = 0;
    return 1;
  }
  if (ScanDecimalLong(text, out)) return 1;
  *out = static_cast<int32_t>(kLongNoValue);
  return 0;
}
