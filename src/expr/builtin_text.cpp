/*
 * Implements the text built-ins that the expression evaluator calls. Each Builtin slot pops its
 * arguments off the evaluation stack, last-pushed first, calls a helper and returns one 32-bit
 * result word. INSTR picks a scanning helper by option % 100. Each helper returns a pointer into
 * the text, which PositionOf turns into a position counted from 1. CHECKSUM runs a ChecksumState
 * through Begin, Add and End, over memory bounded by its variable or over a named file's bytes.
 * SPRINTF decodes a packed type word into FormatArg values and formats the format piece by piece
 * into a destination bounded by its variable's element.
 */
#include "expr/builtin_text.h"

#include <cstring>
#include <string>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "base/format.h"
#include "base/memory.h"
#include "base/string_scanner.h"
#include "base/text_util.h"
#include "expr/builtin_run_tables.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/variables.h"

namespace {

// Result for an unknown checksum type and for a hex text that does not scan.
constexpr int32_t kLongNanValue = INT32_MIN;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Upper-cases first so that a to f match as A to F.
bool IsHexDigit(char c) {
  char u = ToUpper(c);
  return IsDigit(u) || (u >= 'A' && u <= 'F');
}
// A dot counts as a number start, so ".5" is found at its dot; a lone dot also counts.
bool StartsDigits(const char* p) { return IsDigit(*p) || *p == '.'; }

// The hundreds band only switches on quote skipping in the delimiter searches; InStr's dispatch
// ignores it through option % 100.
bool SkipsQuotes(int32_t option) { return option >= 100 && option <= 199; }

// Past the quoted text that starts at p (a double quote): after its closing quote, or at the end.
const char* PastQuotedText(const char* p) {
  // Steps over the opening quote.
  ++p;
  while (*p != '\0') {
    if (*p == '"') {
      // A doubled quote is an escaped quote inside the text, so only a single quote closes it;
      // example: from the first quote of "a""b" c the result is the blank after the closing quote.
      if (p[1] != '"') return p + 1;
      p += 2;
    } else {
      ++p;
    }
  }
  // An unclosed quote runs to the terminator.
  return p;
}

// A position counted from 1 from the start of the text, or 0 at the end of the text.
int32_t PositionOf(const char* text, const char* p) {
  // Counted from the start of the whole text, not from the search start; example: text "ab12" with
  // p at '1' gives 3.
  return *p == '\0' ? 0 : static_cast<int32_t>(p - text) + 1;
}

// The last occurrence of search at or after p, or null.
const char* FindLast(const char* p, const char* search, bool noCase) {
  // An empty search never matches, so INSTR options 9 and 10 give 0 for it.
  size_t n = std::strlen(search);
  if (n == 0) return nullptr;
  const char* found = nullptr;
  // Scans to the end and keeps overwriting found, so the rightmost match starting at or after p
  // wins.
  for (const char* q = p; *q != '\0'; ++q) {
    // The case-insensitive test also requires at least n characters left at q, so a match cannot
    // reach past the terminator.
    bool match = noCase ? StrNCmpNoCase(q, search, static_cast<int32_t>(n)) == 0 && std::strlen(q) >= n
                        : std::strncmp(q, search, n) == 0;
    if (match) found = q;
  }
  return found;
}

// Mirrors the 8 bits of b so that bit 0 becomes bit 7; types 14 to 17 feed the mirrored byte into
// the reflected step.
uint16_t ReverseBits8(uint8_t b) {
  uint16_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint16_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// Shift-left step with polynomial 0x1021: the byte goes into the high 8 bits, then 8 rounds shift
// and xor, and the result is masked back to 16 bits.
uint32_t Crc16Normal(uint32_t v, uint8_t byte) {
  v ^= static_cast<uint32_t>(byte) << 8;
  for (int i = 0; i < 8; ++i) v = (v & 0x8000) != 0 ? (v << 1) ^ 0x1021 : v << 1;
  return v & 0xFFFF;
}

// Shift-right step: the byte goes into the low bits, and each round xors the polynomial when the
// bit shifted out was 1.
uint32_t Crc16Reflected(uint32_t v, uint8_t byte, uint32_t polynomial) {
  v ^= byte;
  for (int i = 0; i < 8; ++i) v = (v & 1) != 0 ? (v >> 1) ^ polynomial : v >> 1;
  return v & 0xFFFF;
}

// Start value per checksum type; types not listed start at 0.
uint32_t StartValue(int32_t type) {
  switch (type) {
    case 2: case 11: case 13: case 15: case 17: case 18: case 21: return 0xFFFF;
    case 5: case 6: return kSignatureSeed;
    case 19: return 0xFFFF;  // a start of 0, complemented
    default: return 0;
  }
}

// ChecksumEnd gives kLongNanValue for anything outside 1 to 24, and ChecksumAdd leaves the value
// unchanged for such types.
bool KnownType(int32_t type) { return type >= 1 && type <= 24; }

// The bytes from `address` that the argument may cover: to the end of its variable, or for a text
// outside the variables (a literal) its length and terminator.
int32_t BytesAvailable(LoggerAddr address) {
  const char* p = HostPtr<const char>(address);
  if (p == nullptr) return 0;
  // Inside a variable, the variable's end bounds the read; otherwise the text is measured with its
  // terminator.
  LoggerAddr end = VariableEndAddress(address);
  if (end > address) return static_cast<int32_t>(end - address);
  return static_cast<int32_t>(std::strlen(p)) + 1;
}

// A text of at most `limit` bytes: its length without the terminator.
int32_t BoundedLength(const char* p, int32_t limit) {
  // Stops at limit even without a terminator, so a full buffer with no '\0' gives limit.
  int32_t n = 0;
  while (n < limit && p[n] != '\0') ++n;
  return n;
}

int32_t FileChecksum(int32_t type, const char* name) {
  ChecksumState state = ChecksumBegin(type);
  int32_t handle = OsFileOpen(name, "rb");
  // A name that cannot be opened is checksummed as its own text, without the terminator.
  if (handle == 0) return ChecksumOfBytes(type, name, static_cast<int32_t>(std::strlen(name)));
  // Reads 40 bytes at a time into one running state, until a read returns 0 or less.
  uint8_t piece[40];
  for (int32_t n; (n = OsFileRead(handle, piece, static_cast<int32_t>(sizeof piece))) > 0;)
    ChecksumAdd(state, piece, n);
  OsFileClose(handle);
  return ChecksumEnd(state);
}

// The descriptor of the variable that holds `address`, following ARRAYLENGTH's and TYPEOF's lookup.
const FieldRecord* DescriptorAt(LoggerAddr address) {
  LoggerAddr record = 0;
  // record stays 0 when no variable holds the address.
  FindVariableRecordByAddress(address, &record);
  const auto* v = HostPtr<const VariableRecord>(record);
  return v == nullptr ? nullptr : &v->descriptor;
}

// Where SPRINTF may write: the size to use for the destination, or -1 when it is no text variable.
int32_t SprintfDestinationSize(LoggerAddr destination, int32_t declared) {
  LoggerAddr descriptorAddr = FindVariableByAddress(destination);
  const auto* descriptor = HostPtr<const FieldRecord>(descriptorAddr);
  int32_t size = declared;
  // A declared size of -1 means none was given; the destination must then be a string variable,
  // and the size is its innermost dimension.
  if (size == -1) {
    if (descriptor == nullptr || descriptor->type != kTypeString) return -1;
    size = InnermostDimension(descriptor);
  }
  // Never past the end of the element that holds the destination.
  LoggerAddr end = ElementEndAddress(destination);
  // Example: a declared size of 80 at an address 20 bytes before its element's end is cut to 20.
  if (end > destination && static_cast<int64_t>(end - destination) < size)
    size = static_cast<int32_t>(end - destination);
  return size;
}

// The end of SPRINTF's next piece: past the next conversion (a % that is not doubled), with the count of
// "*" arguments it takes; the end of the format when it has no more conversions.
const char* NextConversionEnd(const char* p, int* stars, bool* hasConversion) {
  *stars = 0;
  *hasConversion = false;
  while (*p != '\0') {
    if (*p != '%') {
      ++p;
      continue;
    }
    // %% is literal and stays in the piece, so it takes no argument.
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    ++p;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#') ++p;
    // A '*' width takes one argument before the value.
    if (*p == '*') {
      ++*stars;
      ++p;
    } else {
      while (IsDigit(*p)) ++p;
    }
    // A '*' precision likewise takes one argument.
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++*stars;
        ++p;
      } else {
        while (IsDigit(*p)) ++p;
      }
    }
    // At most one length letter is accepted, and it stays in the piece.
    if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'F' || *p == 'N') ++p;
    // A format ending inside a conversion returns at the terminator with hasConversion false, so
    // that piece takes only its star arguments.
    if (*p == '\0') return p;
    *hasConversion = true;
    // Past the conversion letter; example: in "x=%5.*f;" the piece ends after 'f' with stars 1.
    return p + 1;
  }
  // No conversion is left: the rest of the format is one piece.
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

const char* SkipToNumber(const char* p) {
  // Example: in "ab-3" the scan stops at '-', while in "a-b" it passes the '-'.
  for (; *p != '\0'; ++p) {
    if (StartsDigits(p)) return p;
    if ((*p == '+' || *p == '-') && StartsDigits(p + 1)) return p;
  }
  return p;
}

const char* SkipNumber(const char* p) {
  const char* q = p;
  // The sign is taken only when a digit or a dot follows it.
  if ((*q == '+' || *q == '-') && StartsDigits(q + 1)) ++q;
  // Returning p itself signals that no number starts here.
  if (!StartsDigits(q)) return p;
  while (StartsDigits(q)) ++q;
  // The exponent counts only with at least one digit after its optional sign, so for "12e+" the
  // result stays just past 12; dots may repeat, so "1.2.3" is consumed whole.
  if (*q == 'E' || *q == 'e') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      q = e;
    }
  }
  return q;
}

const char* SkipToHexDigit(const char* p) {
  while (*p != '\0' && !IsHexDigit(*p)) ++p;
  return p;
}

// Unlike SkipToHexDigit, stops at the first non-hex character, which may be the terminator.
const char* SkipHexDigits(const char* p) {
  while (IsHexDigit(*p)) ++p;
  return p;
}

// Example: set ",", text "a,,b" gives the first ',' with *out at 'b'.
const char* FindAnyDelimiter(const char** out, const char* p, const char* set, int32_t option) {
  bool quotes = SkipsQuotes(option);
  while (*p != '\0') {
    if (quotes && *p == '"') {
      p = PastQuotedText(p);
      continue;
    }
    // strchr would also match the terminator, but the loop condition keeps *p non-zero here.
    if (std::strchr(set, *p) != nullptr) break;
    ++p;
  }
  const char* after = p;
  // Steps over a found delimiter only, so a search that reaches the terminator leaves *out there
  // too.
  if (*after != '\0') ++after;
  while (*after != '\0' && std::strchr(set, *after) != nullptr) ++after;
  *out = after;
  return p;
}

const char* FindDelimiterString(const char** out, const char* p, const char* delimiter, int32_t option) {
  bool quotes = SkipsQuotes(option);
  size_t n = std::strlen(delimiter);
  while (*p != '\0') {
    // Quotes are not skipped when the delimiter itself starts with a quote, so a quote delimiter
    // can still be found.
    if (quotes && *p == '"' && (n == 0 || delimiter[0] != '"')) {
      p = PastQuotedText(p);
      continue;
    }
    // An empty delimiter matches at once at p, with *out equal to p.
    if (std::strncmp(p, delimiter, n) == 0) {
      *out = p + n;
      return p;
    }
    ++p;
  }
  *out = p;
  return p;
}

int32_t InStr(int32_t start, const char* text, const char* search, int32_t option) {
  // A null text gives 0, and a null search is treated as empty.
  if (text == nullptr) return 0;
  if (search == nullptr) search = "";
  int64_t length = static_cast<int64_t>(std::strlen(text));
  // start counts from 1; widening to 64 bits keeps start - 1 from overflowing at INT32_MIN. A
  // start of 0 or one past the last character gives 0.
  int64_t offset = int64_t{start} - 1;
  if (offset < 0 || offset >= length) return 0;
  const char* p = text + offset;
  const char* out = p;
  // Quote skipping from options 100 to 199 affects only cases 2 to 6.
  switch (option % 100) {
    case 0: return PositionOf(text, SkipToNumber(p));
    case 1: return PositionOf(text, SkipNumber(p));
    // Cases 2 and 3 give the delimiter's own position; 4 gives the position after it and 6 the
    // position after the whole delimiter run. A result at the terminator gives 0.
    case 2: return PositionOf(text, FindDelimiterString(&out, p, search, option));
    case 3: return PositionOf(text, FindAnyDelimiter(&out, p, search, option));
    case 4:
      FindDelimiterString(&out, p, search, option);
      return PositionOf(text, out);
    case 6:
      FindAnyDelimiter(&out, p, search, option);
      return PositionOf(text, out);
    case 8: return PositionOf(text, SkipToHexDigit(p));
    case 9:
    case 10: {
      // Option 9 matches case exactly, 10 ignores case.
      const char* found = FindLast(p, search, option % 100 == 10);
      return found == nullptr ? 0 : static_cast<int32_t>(found - text) + 1;
    }
    // Any other option, such as 5 or 7, returns start itself.
    default: return static_cast<int32_t>(offset) + 1;
  }
}

// a and b start at 0 for every type.
ChecksumState ChecksumBegin(int32_t type) { return {type, StartValue(type), 0, 0}; }

void ChecksumAdd(ChecksumState& s, const uint8_t* data, int32_t length) {
  // No data, or a length of 0 or less, leaves the state unchanged.
  if (data == nullptr || length <= 0) return;
  switch (s.type) {
    case 2:
    case 3:
      // Types 2 and 3 differ only in their start value; 5 and 6 differ only in their ending.
      s.value = ModbusCrc16(static_cast<uint16_t>(s.value), data, data + length);
      return;
    case 4:
      // Type 4 passes the running value into each call.
      s.value = Crc32(data, length, s.value);
      return;
    case 5:
    case 6:
      s.value = CalcSignature(static_cast<uint16_t>(s.value), data, data + length);
      return;
    default:
      break;
  }
  // The remaining types work byte by byte.
  for (int32_t i = 0; i < length; ++i) {
    uint8_t byte = data[i];
    switch (s.type) {
      // Types 1, 18 and 19 share this step; 18 starts at 0xFFFF, and 19 also has its result
      // complemented.
      case 1: case 18: case 19: s.value = Crc16Normal(s.value, byte); break;
      // Type 7 keeps a byte sum mod 256, type 8 a sum mod 8192, type 9 an xor of all bytes.
      case 7: s.value = (s.value + byte) & 0xFF; break;
      case 8: s.value = (s.value + byte) % 8192; break;
      case 9: s.value ^= byte; break;
      // Pairs 10 and 11, 12 and 13, 14 and 15, 16 and 17 differ only in their start of 0 or
      // 0xFFFF; 21 starts at 0xFFFF and has its bytes swapped at the end.
      case 10: case 11: case 21: s.value = Crc16Reflected(s.value, byte, 0xA001); break;
      case 12: case 13: s.value = Crc16Reflected(s.value, byte, 0x8408); break;
      case 14: case 15: s.value = Crc16Reflected(s.value, static_cast<uint8_t>(ReverseBits8(byte)), 0xA001); break;
      case 16: case 17: s.value = Crc16Reflected(s.value, static_cast<uint8_t>(ReverseBits8(byte)), 0x8408); break;
      // Type 20 puts byte bits 0 to 6 into bits 9 to 15, then runs 7 shift rounds with polynomial
      // 0x8005, masking to 16 bits each time.
      case 20:
        s.value ^= (static_cast<uint32_t>(byte) << 9) & 0xFF00;
        for (int k = 0; k < 7; ++k) {
          s.value <<= 1;
          if ((s.value & 0x10000) != 0) s.value ^= 0x8005;
          s.value &= 0xFFFF;
        }
        break;
      case 22: s.value = Crc16Reflected(s.value, byte, 0xA6BC); break;
      // Type 23 is an unmasked 32-bit sum that wraps.
      case 23: s.value += byte; break;
      // Type 24 keeps a, the sum of the bytes, and b, the sum of the successive values of a.
      case 24:
        s.a += byte;
        s.b += s.a;
        break;
      default: break;
    }
  }
}

int32_t ChecksumEnd(const ChecksumState& s) {
  if (!KnownType(s.type)) return kLongNanValue;
  switch (s.type) {
    // Example: a value of 0x1234 gives h 18 and l 52, so low is 204 and high is 256 - 122 = 134,
    // for a result of 134 * 256 + 204 = 34508.
    case 6: {
      uint32_t h = (s.value >> 8) & 0xFF;
      uint32_t l = s.value & 0xFF;
      uint32_t low = (256 - l) % 256;
      // The high part runs from 1 to 256: a signature that needs the byte 0 there gives 256, and the
      // result is then 0x10000 + the low byte (its low 16 bits are still the two completing bytes).
      uint32_t high = l < 128 ? 256 - ((h + 2 * l) % 256) : 256 - ((h + 2 * l + 1) % 256);
      return static_cast<int32_t>(high * 256 + low);
    }
    // Types 19 and 22 return the complemented 16-bit value.
    case 19: case 22: return static_cast<int32_t>(~s.value & 0xFFFF);
    // Type 21 swaps the two bytes; example: 0x1234 becomes 0x3412.
    case 21: return static_cast<int32_t>(((s.value & 0xFF) << 8) | ((s.value >> 8) & 0xFF));
    // Example: bytes 1 and 2 give a = 3 and b = 4, so the result is 3 * 256 + 4 = 772.
    case 24: return static_cast<int32_t>((s.a % 256) * 256 + s.b % 256);
    default: return static_cast<int32_t>(s.value);
  }
}

// Single-pass form; empty or null input returns the type's end value taken from its start state.
int32_t ChecksumOfBytes(int32_t type, const void* data, int32_t length) {
  ChecksumState s = ChecksumBegin(type);
  ChecksumAdd(s, static_cast<const uint8_t*>(data), length);
  return ChecksumEnd(s);
}

// ---------------------------------------------------------------------------------------------------
// Slots.

uint32_t BuiltinInStr(uint32_t*& stk) {
  // Popped in reverse of the call order: option was pushed last.
  int32_t option = PopLong(stk);
  const char* search = HostPtr<const char>(PopWord(stk));
  const char* text = HostPtr<const char>(PopWord(stk));
  int32_t start = PopLong(stk);
  return LongResult(InStr(start, text, search, option));
}

uint32_t BuiltinStrComp(uint32_t*& stk) {
  const char* b = TextAt(PopWord(stk));
  const char* a = TextAt(PopWord(stk));
  // The sign of strcmp is reduced to -1, 0 or 1.
  int c = std::strcmp(a, b);
  return LongResult(c < 0 ? -1 : c > 0 ? 1 : 0);
}

uint32_t BuiltinLen(uint32_t*& stk) {
  return LongResult(static_cast<int32_t>(std::strlen(TextAt(PopWord(stk)))));
}

uint32_t BuiltinAscii(uint32_t*& stk) {
  // The first byte is read as unsigned, so an empty text gives 0 and bytes above 127 stay
  // positive.
  return LongResult(static_cast<unsigned char>(TextAt(PopWord(stk))[0]));
}

uint32_t BuiltinHexToDec(uint32_t*& stk) {
  const char* text = TextAt(PopWord(stk));
  uint32_t value = 0;
  // The scanned 32 bits are returned as the raw word.
  if (ScanString(text, "%x", value) != 1) return LongResult(kLongNanValue);
  return value;
}

uint32_t BuiltinCheckSum(uint32_t*& stk) {
  // The optional arguments: -1 alone, or an address and length pair above a further address.
  if (static_cast<int32_t>(PopWord(stk)) != -1) stk -= 2;
  // Then the fixed arguments, last-pushed first: length, type and the buffer's address.
  int32_t length = PopLong(stk);
  int32_t type = PopLong(stk);
  LoggerAddr buffer = PopWord(stk);
  const char* text = HostPtr<const char>(buffer);
  // A null buffer checksums no data for a known type.
  if (text == nullptr) return LongResult(KnownType(type) ? ChecksumOfBytes(type, nullptr, 0) : kLongNanValue);
  int32_t available = BytesAvailable(buffer);
  // A drive name ("CPU:...") names a file. Program text never reaches the compiler's own files: while
  // compiling the name is taken as it is, as for a file that cannot be opened.
  if (BoundedLength(text, available) >= 4 && text[3] == ':') {
    if (gRunState != kRunStateCompiling) return LongResult(FileChecksum(type, text));
    return LongResult(ChecksumOfBytes(type, text, BoundedLength(text, available)));
  }
  // Example: length 0 on a 10-character literal uses 10 bytes; a length of 100 on a 32-byte
  // variable is cut to 32.
  if (length <= 0) length = BoundedLength(text, available);
  if (length > available) length = available;
  return LongResult(ChecksumOfBytes(type, text, length));
}

uint32_t BuiltinSprintf(uint32_t*& stk) {
  uint32_t typeWord = PopWord(stk);
  int32_t slots = static_cast<int32_t>(typeWord & kSprintfSlotMask);
  // Capped at the slot count that the maximum number of DOUBLE values fills.
  if (slots > 2 * kSprintfMaxValues) slots = 2 * kSprintfMaxValues;
  // valueSlots points at the first value pushed; the values lie above the format, so stk drops
  // past all of them first.
  const uint32_t* valueSlots = stk - slots + 1;
  stk -= slots;
  // A number as the format is walked as its text, as its conversion to text writes it.
  char numberFormat[64];
  const char* format = nullptr;
  switch (static_cast<SprintfFormatType>((typeWord >> kSprintfFormatShift) & 3)) {
    case kSprintfFormatFloat: format = NumberText(0, stk, numberFormat, sizeof numberFormat); break;
    case kSprintfFormatLong: format = NumberText(kOpLong, stk, numberFormat, sizeof numberFormat); break;
    case kSprintfFormatDouble:
      // A DOUBLE format occupies two slots, so stk moves down one more.
      --stk;
      format = NumberText(kOpDouble, stk, numberFormat, sizeof numberFormat);
      break;
    default: format = TextAt(*stk); break;
  }
  // Steps below the format to the destination and its declared size.
  --stk;
  LoggerAddr destinationAddr = PopWord(stk);
  int32_t declared = PopLong(stk);

  // The values in call order.
  FormatArg values[kSprintfMaxValues];
  int count = 0;
  // count counts values and used counts slots; a DOUBLE advances used by two.
  for (int32_t used = 0; count < kSprintfMaxValues && used < slots; ++count) {
    auto type = static_cast<SprintfValueType>((typeWord >> (30 - 2 * count)) & 3);
    const uint32_t* v = valueSlots + used;
    switch (type) {
      case kSprintfLong: values[count] = FormatArg::Int(static_cast<int32_t>(*v)); break;
      case kSprintfText: values[count] = FormatArg::Text(TextAt(*v)); break;
      case kSprintfDouble:
        // A DOUBLE whose second slot lies beyond the slot count reads as 0.0.
        values[count] = used + 1 < slots ? FormatArg::Real(LoadAt<double>(v)) : FormatArg::Real(0.0);
        ++used;
        break;
      // Type 0: the slot holds a FLOAT's bits.
      default: values[count] = FormatArg::Real(static_cast<double>(std::bit_cast<float>(*v))); break;
    }
    ++used;
  }

  char* destination = HostPtr<char>(destinationAddr);
  // A null destination, or one that is not a string variable when no size was declared, warns and
  // returns 0 without writing.
  int32_t size = destination == nullptr ? -1 : SprintfDestinationSize(destinationAddr, declared);
  if (size < 0) {
    ReportWarning("Sprintf destination must be a variable of type string");
    return 0;
  }
  // A size of 0 leaves the destination untouched.
  if (size == 0) return 0;
  // Emptied first, so an empty format leaves an empty text.
  destination[0] = '\0';

  // Piece by piece: the text up to and through one conversion, with the "*" arguments and the value it
  // takes. A conversion without a value of its own reads 0 or an empty text.
  int32_t total = 0;
  int next = 0;
  std::string piece;
  for (const char* p = format; *p != '\0';) {
    int stars = 0;
    bool hasConversion = false;
    const char* end = NextConversionEnd(p, &stars, &hasConversion);
    piece.assign(p, static_cast<size_t>(end - p));
    int take = stars + (hasConversion ? 1 : 0);
    // take is limited to the values left, so next never passes count.
    if (take > count - next) take = count - next;
    // Each piece writes at destination + total into the space left, so the pieces follow one
    // another.
    int written = FormatBoundedArgs(destination + total, size - total, piece.c_str(), values + next, take);
    next += take;
    total += written;
    p = end;
    // Stops once only the terminator's byte is left; example: size 10 stops when total reaches 9.
    if (total >= size - 1) break;
  }
  return LongResult(total);
}

uint32_t BuiltinArrayLength(uint32_t*& stk) {
  int32_t answer = PopLong(stk);
  LoggerAddr address = PopWord(stk);
  // Any answer other than -1 is returned as given; -1 asks for the descriptor of the variable at
  // the address.
  if (answer != -1) return LongResult(answer);
  const FieldRecord* d = DescriptorAt(address);
  if (d == nullptr) return 0;
  // A string array's bytes divided by one text's length; example: 96 bytes of 24-byte texts gives
  // 4.
  if (d->type == kTypeString) {
    int32_t textLength = InnermostDimension(d);
    return LongResult(textLength > 0 ? static_cast<int32_t>(d->bytes / static_cast<uint32_t>(textLength)) : 0);
  }
  // Other types report the descriptor's element count.
  return LongResult(static_cast<int32_t>(d->count));
}

uint32_t BuiltinTypeOf(uint32_t*& stk) {
  int32_t answer = PopLong(stk);
  LoggerAddr address = PopWord(stk);
  if (answer != -1) return LongResult(answer);
  const FieldRecord* d = DescriptorAt(address);
  // An address outside every variable gives 0.
  return d == nullptr ? 0 : LongResult(static_cast<int32_t>(d->type));
}
