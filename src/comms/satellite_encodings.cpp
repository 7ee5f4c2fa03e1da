/*
 * Turns the values of one table field, read from a record image, into the characters a satellite
 * transmitter takes. It covers FP2 words as pseudo-binary or ASCII, 18-bit and n-character
 * pseudo-binary integers, fixed-width and decimal texts, and raw strings. FormatTransmitRecord
 * reads each value through Fp2WordAt or FloatAt and hands it to one renderer. Every renderer
 * writes through an Emitter, which either stops at an end pointer or, when there is none, passes
 * each 7-bit character through OddParityTable. Beside the encoders sit the status texts looked up
 * by code, the time-of-day parser and PackBits, which fills 32-bit words for bit-packed messages.
 */
#include "comms/satellite_encodings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/fp2.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

// Sets bit 7 when the seven low bits hold an even number of ones, so every result has an odd
// count: 0x41 (two ones) becomes 0xC1, while 0x43 (three ones) stays 0x43.
constexpr uint8_t OddParityOf(uint8_t code) {
  int ones = 0;
  for (uint8_t c = code; c != 0; c >>= 1) ones += c & 1;
  return static_cast<uint8_t>((ones % 2 == 0) ? (code | 0x80) : code);
}

// Built entirely at compile time, so OddParityTable below can be filled from constant expressions.
struct ParityTable {
  uint8_t bytes[128];
  constexpr ParityTable() : bytes() {
    for (int i = 0; i < 128; ++i) bytes[i] = OddParityOf(static_cast<uint8_t>(i));
  }
};
constexpr ParityTable kParity;

// TransmitterStatusTextOf indexes this with the status code plus one: entry 0 is code -1 and entry
// 1 is code 0.
constexpr const char* kStatusTexts[24] = {
    "No Output",
    "Success",
    "Write error",
    "Timed out waiting for STX character from transmitter after VBL addressing.",
    "Wrong character received after VBL addressing.",
    "Something other than ACK or OK returned.",
    "Timed out waiting for ACK or OK.",
    "QX I/O port not available; GOES not attached.",
    "ACK or OK not returned.",
    "Buffer control error.",
    "COM7415 not communicating.",
    "Buffer control error.",
    "Message Window error.",
    "Channel error.",
    "baud error.",
    "Random count error.",
    "Illegal format",
    "Illegal format ascii",
    "Timed Interval error",
    "Timed Offset_error",
    "Random Interval error",
    "Platform ID error",
    "Transmitter not set up",
    "Datasize too large",
};

// The widest text a decimal rendering may take; the renderer keeps at most 13 characters of it.
constexpr int kMaxDecimalWidth = 13;

// Writes characters into the output, dropping what reaches its end, translating when there is none.
class Emitter {
 public:
  // With end null the output is unbounded and translated; otherwise characters are copied as they
  // are until end.
  Emitter(char* out, const char* end) : out_(out), end_(end) {}
  void Put(char c) {
    if (end_ != nullptr) {
      // Characters at or past end are dropped silently, and At then reports end as the position
      // reached.
      if (out_ < end_) *out_++ = c;
      return;
    }
    // Only 7-bit codes are translated; bytes from 128 up go out unchanged.
    auto code = static_cast<uint8_t>(c);
    *out_++ = static_cast<char>(code < 128 ? OddParityTable[code] : code);
  }
  void Put(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  // Six bits as a pseudo-binary character: bit 6 set, 0x7F sent as "?".
  void Binary(uint32_t sixBits) {
    // Setting bit 6 keeps every character in 0x40..0x7F, so 0 gives '@'. Six bits of 0x3F would
    // give 0x7F, which is replaced by '?' (0x3F).
    auto c = static_cast<uint8_t>((sixBits & 0x3F) | 0x40);
    Put(static_cast<char>(c == 0x7F ? 0x3F : c));
  }
  char* At() const { return out_; }

 private:
  char* out_;
  const char* end_;
};

struct FixedWidthMode {
  int integerDigits;
  int width;
  double low;
  double high;
};
constexpr FixedWidthMode kFixedWidthModes[5] = {
    {3, 5, -99, 999}, {2, 5, -9, 99}, {1, 5, -0.999, 9}, {3, 3, -99, 999}, {5, 5, -9999, 99999},
};

// The time of day of an NSEC value as hour x 100 + minute.
int32_t NsecHourMinute(const uint8_t* source) {
  // Only the first four bytes, the whole seconds, are read; 45296 s is 12:34:56 of its day and
  // gives 1234.
  uint32_t seconds = LoadAt<uint32_t>(source);
  uint32_t ofDay = seconds % 86400u;
  return static_cast<int32_t>(ofDay / 3600u * 100u + ofDay % 3600u / 60u);
}

// For FP2 (2 bytes) and NSEC (8 bytes) this moves cursor past the value. Any other type is decoded
// as a float and converted with FloatToFP2Word.
uint16_t Fp2WordAt(const uint8_t*& cursor, DataType type, int32_t textLength) {
  if (type == kTypeFp2) {
    uint16_t word = 0;
    ReadBigEndianWord(&cursor, &word);
    return word;
  }
  if (type == kTypeNsec) {
    int32_t hm = NsecHourMinute(cursor);
    cursor += 8;
    return LongToFP2Word(hm);
  }
  // Only the first decoded value is used; the array gives DecodeValueToFloat room for more.
  float values[9] = {};
  DecodeValueToFloat(cursor, type, textLength, values);
  return FloatToFP2Word(values[0]);
}

// Works like Fp2WordAt but yields a float; an NSEC value becomes its hour x 100 + minute, such as
// 1234.
float FloatAt(const uint8_t*& cursor, DataType type, int32_t textLength) {
  if (type == kTypeNsec) {
    int32_t hm = NsecHourMinute(cursor);
    cursor += 8;
    return static_cast<float>(hm);
  }
  float values[9] = {};
  DecodeValueToFloat(cursor, type, textLength, values);
  return values[0];
}

// Writes count (clamped to 1..4) pseudo-binary characters holding a signed (count x 6)-bit integer
// of value x 10^decimals, most significant six bits first.
void EmitPseudoBinaryInteger(Emitter& e, float value, int count, int decimals) {
  double v = value;
  // Scaling stops once the product overflows to infinity, which the next branch handles.
  for (int i = 0; i < decimals && std::isfinite(v); ++i) v *= 10.0;
  count = count < 1 ? 1 : (count > 4 ? 4 : count);
  uint32_t bits = 0;
  if (!std::isfinite(v)) {
    // A non-finite value sends only the field's top bit, its most negative number; with count 3
    // that is 0x20000, the same marker as the 18-bit encoding.
    bits = 0x20u << (6 * (count - 1));
  } else {
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    double rounded = std::trunc(v > 0 ? v + 0.5 : v - 0.5);
    double high = static_cast<double>((1 << (6 * count - 1)) - 1);
    double low = -high - 1;
    rounded = rounded > high ? high : (rounded < low ? low : rounded);
    bits = static_cast<uint32_t>(static_cast<int32_t>(rounded));
  }
  for (int k = count - 1; k >= 0; --k) e.Binary(bits >> (6 * k));
}

void EmitDecimalText(Emitter& e, float value, int width, int decimals, char separator) {
  // A width of 0 leaves only the separator for a finite value, since any text is too long and the
  // nines are repeated zero times.
  width = width < kMaxDecimalWidth ? width : kMaxDecimalWidth;
  if (!std::isfinite(value)) {
    e.Repeat('/', width);
  } else {
    // The decimals word can be as large as 2^24: the text would not fit anyway.
    decimals = decimals > kMaxDecimalWidth ? kMaxDecimalWidth : decimals;
    char text[64];
    // text holds any float: the 39 integer digits of the largest float, plus sign, point and 13
    // decimals, stay under 64 characters.
    int length = snprintf(text, sizeof text, "%*.*f", width, decimals, static_cast<double>(value));
    if (length > width) {
      // Each extra character costs one decimal, and -1 still fits because dropping the last
      // decimal drops the point too. 123.456 at width 5 with 3 decimals prints 7 characters, so
      // decimals becomes 1 and the text is "123.5". 12.3 at width 2 with 1 decimal gets -1, then
      // 0, giving "12".
      decimals -= length - width;
      if (decimals == -1) decimals = 0;
      if (decimals >= 0) length = snprintf(text, sizeof text, "%*.*f", width, decimals, static_cast<double>(value));
      // Rounding can add a digit again (9999.7 at width 4): such a value does not fit either.
      if (decimals < 0 || length > width || length < 0) {
        e.Repeat('9', width);
        if (separator != 0) e.Put(separator);
        return;
      }
    }
    e.Put(text);
  }
  if (separator != 0) e.Put(separator);
}

}  // namespace

// Copies the compile-time table element by element, so the exported array holds only constant
// values.
const uint8_t OddParityTable[128] = {
#define ROW(b) kParity.bytes[b], kParity.bytes[b + 1], kParity.bytes[b + 2], kParity.bytes[b + 3], \
               kParity.bytes[b + 4], kParity.bytes[b + 5], kParity.bytes[b + 6], kParity.bytes[b + 7]
    ROW(0),  ROW(8),  ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
};

void ReadBigEndianWord(const uint8_t** cursor, uint16_t* out) {
  *out = static_cast<uint16_t>(((*cursor)[0] << 8) | (*cursor)[1]);
  *cursor += 2;
}

// The point goes after digit 4 - exponent. 0x44D2 has the sign bit clear, exponent 2 and mantissa
// 1234, giving "+12.34"; exponent 0 leaves a trailing point, as in "+1234.".
void FormatFp2Ascii(uint16_t fp2, char* buffer, bool comma) {
  int exponent = (fp2 >> 13) & 3;
  char digits[8];
  // The 13-bit mantissa is at most 8191, so "%.4d" always yields exactly four digits.
  snprintf(digits, sizeof digits, "%.4d", fp2 & 0x1FFF);
  // buffer needs eight characters: sign, four digits, point, comma and terminator.
  char* out = buffer;
  *out++ = (fp2 & 0x8000) != 0 ? '-' : '+';
  for (int i = 0; i < 4; ++i) {
    *out++ = digits[i];
    if (i + 1 == 4 - exponent) *out++ = '.';
  }
  if (comma) *out++ = ',';
  *out = '\0';
}

void FormatFixedWidth(float value, char* buffer, uint32_t mode, char separator) {
  // Modes 4..8 pick an entry of kFixedWidthModes; any other mode uses mode 4's entry.
  const FixedWidthMode& m = kFixedWidthModes[mode >= 4 && mode <= 8 ? mode - 4 : 0];
  char printed[64];
  // Zero padding to 12 characters with 5 decimals puts at least five digit places before the
  // point, enough for the widest integer part of any entry.
  snprintf(printed, sizeof printed, "%012.5f ", static_cast<double>(value));
  const char* point = strchr(printed, '.');
  double whole = std::trunc(static_cast<double>(value));
  bool inRange = point != nullptr && whole >= m.low && whole <= m.high;
  long start = point != nullptr ? (point - printed) - m.integerDigits : -1;
  // Copies width characters starting integerDigits before the point. This truncates the integer
  // part instead of rounding it: mode 4 shows 12.345 as "012.3" and mode 7 shows 12.7 as "012".
  if (inRange && start >= 0) {
    for (int i = 0; i < m.width; ++i) {
      char c = printed[start + i];
      // The first character is overwritten with the sign, so mode 4 shows -5.5 as "-05.5" and mode
      // 6 shows -0.5 as "-.500".
      if (i == 0 && value < 0) c = '-';
      if (i > 0 && c == '-') c = buffer[i - 1];
      buffer[i] = c;
    }
  } else {
    bool below = whole < m.low;
    // Out of range gives nines with the point at its usual place. Mode 4 shows 1234 as "999.9" and
    // -150 as "-99.9"; mode 7, whose width ends at the point, shows "999".
    for (int i = 0; i < m.width; ++i) buffer[i] = i == m.integerDigits ? '.' : '9';
    if (below) buffer[0] = '-';
  }
  // At most five characters, the separator and the terminator: no more than seven of the eight
  // bytes.
  int n = m.width;
  if (separator != 0) buffer[n++] = separator;
  buffer[n] = '\0';
}

const char* TransmitterStatusTextOf(int32_t code) {
  // 64-bit arithmetic keeps -1 - code from overflowing for the most negative code. Codes below -1
  // mirror onto the positive ones: -2 reads like 1 and -21 like 20.
  int64_t index = code >= -1 ? code : -1 - static_cast<int64_t>(code);
  // A code outside the table reads as no output.
  if (index < -1 || index > 22) index = -1;
  return kStatusTexts[index + 1];
}

void TransmitterStatusText(int32_t code, char* destination, const char* end) {
  // A null destination or no room writes nothing; room keeps one byte for the terminator.
  if (destination == nullptr || end <= destination) return;
  size_t room = static_cast<size_t>(end - destination - 1);
  const char* text = TransmitterStatusTextOf(code);
  size_t n = strnlen(text, room);
  memcpy(destination, text, n);
  destination[n] = '\0';
}

int32_t ParseTimeOfDay(const char* text, uint8_t out[3], const char* format) {
  // A field that sscanf does not convert keeps 255 and fails the limits below, so all three fields
  // must be read.
  int hour = 255;
  int minute = 255;
  int second = 255;
  // sscanf returns a negative count only when input ends before any conversion, as with an empty
  // text.
  if (text == nullptr || sscanf(text, format, &hour, &minute, &second) < 0) return -1;
  if (hour < 0 || minute < 0 || second < 0) return -1;
  // Hour 24 is accepted only as 24:00:00, giving 86400; "12_30_15" read with "%d_%d_%d" gives
  // 45015.
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0)) || minute > 59 || second > 59) return -1;
  out[0] = static_cast<uint8_t>(hour);
  out[1] = static_cast<uint8_t>(minute);
  out[2] = static_cast<uint8_t>(second);
  return hour * 3600 + minute * 60 + second;
}

void PackBits(int32_t* bitPosition, uint32_t** cursor, uint32_t value, int32_t bits) {
  // Widths above 32 are cut to 32, and zero or negative widths add nothing.
  if (bits <= 0) return;
  if (bits > 32) bits = 32;
  auto low = [](uint32_t v, int32_t n) { return n >= 32 ? v : (v & ((1u << n) - 1u)); };
  // bitPosition counts the bits already in *cursor; they gather at the low end and move up as more
  // arrive. The 64-bit copy makes a shift by a full 32 bits defined.
  uint64_t word = **cursor;
  int32_t used = *bitPosition;
  // Whatever the word held before is shifted out once 32 bits have gone in, so the first word
  // needs no clearing.
  if (used + bits <= 32) {
    **cursor = static_cast<uint32_t>((word << bits) | low(value, bits));
    *bitPosition = used + bits;
    return;
  }
  // With 28 bits used, 8 bits of 0xAB put 0xA into this word and start the next with 0xB, leaving
  // bitPosition at 4.
  int32_t first = 32 - used;
  int32_t rest = bits - first;
  uint64_t bitsOfValue = low(value, bits);
  **cursor = static_cast<uint32_t>((word << first) | (bitsOfValue >> rest));
  ++*cursor;
  **cursor = low(value, rest);
  *bitPosition = rest;
}

char* FormatTransmitRecord(uint32_t mode, const FieldRecord* field, const uint8_t* source, char* output,
                           const char* outputEnd, char separator) {
  Emitter e(output, outputEnd);
  if (field == nullptr) return output;
  const uint8_t* cursor = source;
  // Mode 0x352 gives kind 2, width 5 and 3 decimals. That is decimal text, because only the bare
  // value 2 selects the 18-bit form.
  uint32_t kind = mode & 0xF;
  int width = static_cast<int>((mode >> 4) & 0xF);
  int decimals = static_cast<int>(mode >> 8 > 255 ? 255 : mode >> 8);
  // For strings the innermost dimension is one string's length, so a field of several strings is
  // walked one string at a time.
  int32_t textLength = field->type == kTypeString ? InnermostDimension(field) : 0;
  for (uint32_t i = 0; i < field->count;) {
    if (field->type == kTypeString) {
      // Without a dimension the whole field is one string of count characters.
      int32_t length = textLength > 0 ? textLength : static_cast<int32_t>(field->count);
      // Stops at the first NUL but still skips the full length, so the next string starts at its
      // fixed place.
      for (int32_t k = 0; k < length && cursor[k] != '\0'; ++k) e.Put(static_cast<char>(cursor[k]));
      if (separator != 0) e.Put(separator);
      cursor += length;
      i += static_cast<uint32_t>(length);
      continue;
    }
    ++i;
    // Both FP2 forms ignore separator; the ASCII form ends each value with a comma instead.
    if (mode == kEncodeFp2Binary || mode == kEncodeFp2Ascii) {
      uint16_t word = Fp2WordAt(cursor, field->type, textLength);
      if (mode == kEncodeFp2Binary) {
        // word >> 12 leaves 4 bits, so the 16-bit word goes out as 4 + 6 + 6 bits.
        e.Binary(word >> 12);
        e.Binary(word >> 6);
        e.Binary(word);
      } else {
        char text[12];
        FormatFp2Ascii(word, text, true);
        e.Put(text);
      }
      continue;
    }
    float value = FloatAt(cursor, field->type, textLength);
    if (mode == kEncodeInteger18) {
      uint32_t bits = 0x20000;
      if (std::isfinite(value)) {
        double t = std::trunc(static_cast<double>(value));
        // Clamping keeps the int32 cast defined for large floats.
        t = t > 2147483647.0 ? 2147483647.0 : (t < -2147483648.0 ? -2147483648.0 : t);
        bits = static_cast<uint32_t>(static_cast<int32_t>(t));
      }
      e.Binary(bits >> 12);
      e.Binary(bits >> 6);
      e.Binary(bits);
      if (separator != 0) e.Put(separator);
    } else if (mode >= 4 && mode <= 8) {
      char text[16];
      FormatFixedWidth(value, text, mode, separator);
      e.Put(text);
    } else if (kind == 4 || kind == 5) {
      EmitPseudoBinaryInteger(e, value, width, decimals);
    } else {
      EmitDecimalText(e, value, width, decimals, separator);
    }
  }
  return e.At();
}
