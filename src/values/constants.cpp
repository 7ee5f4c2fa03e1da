/*
 * Keeps one growing table of constant records, filled first with the predefined constants and the
 * station-name record, then with the program's own constants, and turns literal and constant texts
 * into stored values. Records are added in two steps, NewConstRecord then CommitConstRecord, and
 * each commit links the record into the name index, whose chains keep every record of a name in
 * table order. Lookups take the first record of a name, while CheckConstName and the substitution
 * functions walk the whole chain and use gBuiltinConstCount to tell built-in records from the
 * program's. ParseNumber tries a constant name first, then &B/&H literals, then decimal text, and
 * answers a token code. A compile-state reset empties the table and the index.
 */
#include "values/constants.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/name_index.h"
#include "base/diagnostics.h"
#include "base/text_util.h"
#include "base/compile_state.h"

ConstRecord* gConstTable = nullptr;
int32_t gConstCount = 0;
int32_t gConstCapacity = 0;
// Set by InitConstTable to the count after the station-name record; records at or past it are the
// program's own, which CheckConstName and ConstSubstituteUser rely on.
int32_t gBuiltinConstCount = 0;

// InitConstTable loads these in this order into the first table slots. Only entries marked
// protected feed PredefinedConstHashes; an unprotected name such as LONG passes CheckConstName, so
// a program constant of that name joins the chain behind the predefined record and FindConst still
// returns the predefined one.
const PredefinedConst kPredefinedConstants[kPredefinedConstCount] = {
    // structure words
    {"While", 1, nullptr, true}, {"Until", 0, nullptr, true}, {"Select", 0, nullptr, true},
    {"Case", 2, nullptr, true}, {"If", 0, nullptr, true}, {"SUB", 3, nullptr, true},
    {"FUNCTION", 3, nullptr, true}, {"PROG", 4, nullptr, true}, {"TABLE", 5, nullptr, true},
    {"SCAN", 6, nullptr, true}, {"SUBSCAN", 7, nullptr, true}, {"DO", 8, nullptr, true},
    {"FOR", 9, nullptr, true},
    // truth
    {"TRUE", -1, nullptr, true}, {"FALSE", 0, nullptr, true},
    // thermocouple types
    {"TypeT", 0, nullptr, true}, {"TypeE", 1, nullptr, true}, {"TypeK", 2, nullptr, true},
    {"TypeJ", 3, nullptr, true}, {"TypeB", 4, nullptr, true}, {"TypeR", 5, nullptr, true},
    {"TypeS", 6, nullptr, true}, {"TypeN", 7, nullptr, true},
    // time units
    {"usec", 0, nullptr, true}, {"msec", 1, nullptr, true}, {"sec", 2, nullptr, true},
    {"min", 3, nullptr, true}, {"hr", 4, nullptr, true}, {"day", 5, nullptr, true},
    {"MON", 6, nullptr, true},
    // data types
    {"IEEE8", 18, nullptr, false}, {"DOUBLE", 18, nullptr, false}, {"IEEE4", 9, nullptr, false},
    {"FLOAT", 9, nullptr, false}, {"LONG", 6, nullptr, false}, {"BOOLEAN", 28, nullptr, false},
    {"BOOL8", 17, nullptr, false}, {"UINT2", 2, nullptr, false}, {"UINT4", 3, nullptr, false},
    {"UINT1", 1, nullptr, false}, {"FP2", 7, nullptr, true}, {"STRING", 11, nullptr, true},
    {"NSEC", 14, nullptr, false},
    // others
    {"EVENT", -1, nullptr, true}, {"_50hz", 50, nullptr, true}, {"_60hz", 60, nullptr, true},
    // logger models
    {"QL2100", 1, nullptr, false}, {"QL1600", 2, nullptr, false}, {"QL2600", 3, nullptr, false},
    {"QL2700", 4, nullptr, false}, {"QL2800E", 5, nullptr, false}, {"QL4", 6, nullptr, false},
    {"BASALT4", 60, nullptr, false}, {"QL1200", 7, nullptr, false}, {"QL2400", 8, nullptr, false},
    {"QL7", 9, nullptr, false}, {"BASALT7", 9, nullptr, false}, {"BASALT8", 10, nullptr, false},
    {"QL1450", 11, nullptr, false}, {"QL_BIRCH", 12, nullptr, false}, {"LoggerType", 8, nullptr, false},
    // excitation and switched outputs
    {"VX1", 601, nullptr, true}, {"VX2", 602, nullptr, true}, {"VX3", 603, nullptr, true},
    {"VX4", 604, nullptr, true}, {"SW12_1", 501, nullptr, true}, {"SW12_2", 502, nullptr, true},
    // communication ports
    {"ComRS232", 1, nullptr, true}, {"ComME", 2, nullptr, true}, {"Com517", 3, nullptr, true},
    {"ComVBL7", 4, nullptr, true}, {"ComVBL8", 5, nullptr, true}, {"Com527", 6, nullptr, true},
    {"ComVBL10", 7, nullptr, true}, {"ComVBL11", 8, nullptr, true}, {"ComC1", 9, nullptr, true},
    {"ComC3", 10, nullptr, true}, {"ComC5", 11, nullptr, true}, {"ComC7", 12, nullptr, true},
    {"ComUSB", 13, nullptr, true}, {"ComRF", 14, nullptr, true},
    // terminals and buses
    {"C1", 101, nullptr, true}, {"C2", 102, nullptr, true}, {"C3", 103, nullptr, true},
    {"C4", 104, nullptr, true}, {"C5", 105, nullptr, true}, {"C6", 106, nullptr, true},
    {"C7", 107, nullptr, true}, {"C8", 108, nullptr, true}, {"P1", 301, nullptr, true},
    {"P2", 302, nullptr, true}, {"RG1", 401, nullptr, true}, {"RG2", 402, nullptr, true},
    {"KXB_BUSA", 0, nullptr, true}, {"KXB_BUSB", 1000, nullptr, true}, {"KXE_BUS", 2000, nullptr, true},
    // measurement modules
    {"XMD_AV5", 220, nullptr, false}, {"XMD_AV9", 221, nullptr, false}, {"VOLT42", 222, nullptr, false},
    {"VOLT46", 223, nullptr, false}, {"TEMP50", 224, nullptr, false}, {"VOLT64V1", 225, nullptr, false},
    {"VOLT64V10", 226, nullptr, false}, {"VOLT64V60", 227, nullptr, false},
    {"TEMP64J", 228, nullptr, false}, {"TEMP64K", 229, nullptr, false}, {"TEMP64T", 230, nullptr, false},
    {"CURRENT64", 231, nullptr, false}, {"XMD_VX520", 200, nullptr, false},
    {"XMD_VX525", 201, nullptr, false}, {"VXWIRE525", 202, nullptr, false},
    {"SPECTRUM73", 260, nullptr, false}, {"SPECTRUM79", 261, nullptr, false},
    // analog ranges
    {"mv10000", 850, nullptr, true}, {"mv5000", 800, nullptr, true}, {"mv2500", 801, nullptr, true},
    {"mv1000", 802, nullptr, true}, {"mv250", 803, nullptr, true}, {"mv200", 804, nullptr, true},
    {"mv50", 805, nullptr, true}, {"mv25", 806, nullptr, true}, {"mv20", 807, nullptr, true},
    {"ma20", 807, nullptr, true}, {"mv7_5", 808, nullptr, true}, {"mv2_5", 809, nullptr, true},
    {"AutoRange", 810, nullptr, true}, {"Auto", 810, nullptr, true}, {"mv5000c", 820, nullptr, true},
    {"mv2500c", 821, nullptr, true}, {"mv1000C", 822, nullptr, true}, {"mv250c", 823, nullptr, true},
    {"mv200c", 824, nullptr, true}, {"mv50c", 825, nullptr, true}, {"mv25c", 826, nullptr, true},
    {"mv20c", 827, nullptr, true}, {"mv7_5c", 828, nullptr, true}, {"mv2_5c", 829, nullptr, true},
    {"AutoRangec", 830, nullptr, true}, {"Autoc", 830, nullptr, true},
    // multiplexer
    {"X1", 1, nullptr, true}, {"X2", 2, nullptr, true}, {"X3", 3, nullptr, true}, {"X4", 4, nullptr, true},
    // version
    {"OSVERSION", 0, "06.01", false},
};

namespace {

// Names are found through an index of their upper-case forms: the first record of a name, and for
// each record the next record of the same name (-1 at the end), so that the first record still wins
// and a lookup costs the same however many constants a program declares.
NameIndex gFirstOfName;
// Indexed by table position and pushed once per CommitConstRecord; CommitConstRecord and both
// resets keep its length equal to gConstCount.
std::vector<int32_t> gNextOfName;

// Built on the first call of PredefinedConstHashes and never rebuilt, since the predefined names
// do not change.
int32_t gProtectedHashes[kProtectedConstCount];
bool gProtectedHashesBuilt = false;

int32_t FirstConstIndex(const char* name) {
  return gFirstOfName.Find(name);
}

// The same function hashes the protected names and the names being checked, so both sides agree;
// the result is cast to signed so the table sorts and searches as int32_t.
int32_t NameCrc(const char* name) {
  return static_cast<int32_t>(Crc32NoCase(name, static_cast<int32_t>(std::strlen(name)), 0));
}

// Write raw bit patterns, used for the all-ones NaN values.
void StoreFloatBits(void* value, uint32_t bits) { StoreAt<uint32_t>(value, bits); }
void StoreDoubleBits(void* value, uint64_t bits) { StoreAt<uint64_t>(value, bits); }

// The end of a decimal number at text (white space, sign, digits with at most one point, and an
// exponent that has digits), or null when there is no digit in the mantissa.
const char* ScanDecimal(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    ++p;
    digits = true;
  }
  if (*p == '.') {
    ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      ++p;
      digits = true;
    }
  }
  // A lone sign or point, such as "-." or ".", has no digit and is refused here.
  if (!digits) return nullptr;
  // The exponent is taken only when digits follow the e and its optional sign; for "2e" or "2e+" p
  // stays at the e, so the caller sees "e" as trailing text and rejects it.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  return p;
}

// A decimal number converted as a double; *rest is what follows it.
bool ReadDecimal(const char* text, double* number, const char** rest) {
  const char* end = ScanDecimal(text);
  if (end == nullptr) return false;
  // The scanned span is copied so strtod converts exactly what was scanned: for "0x10" only "0" is
  // converted and "x10" is left in *rest, so strtod's own hex and infinity forms are never read.
  std::string digits(text, end);
  *number = std::strtod(digits.c_str(), nullptr);
  *rest = end;
  return true;
}

// The whole text as a decimal integer, saturated at 32 bits.
bool ReadExactInteger(const char* text, int32_t* number) {
  long long wide = 0;
  // Plain digit strings of up to 15 digits are read here; a sign, white space or a longer string
  // goes through strtoll.
  if (!ReadShortDigits(text, &wide)) {
    // strtoll reads nothing unless a digit follows the white space and the sign; names, the most
    // frequent texts here, end at that test.
    const char* p = text;
    while (IsWhiteSpace(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    // strtoll saturates at the long long limits on overflow and the clamp then brings the value to
    // 32 bits, e.g. "99999999999" gives INT32_MAX.
    wide = std::strtoll(text, &end, 10);
    // Trailing text such as "12.5" or "12 " fails here, leaving decimals to ReadDecimal.
    if (end == text || *end != '\0') return false;
  }
  *number = static_cast<int32_t>(std::clamp<long long>(wide, INT32_MIN, INT32_MAX));
  return true;
}

bool IsNanText(const char* text) { return StrEqualNoCase(text, "NAN") == 0; }

// "&B" and "&H" literals, read from the last digit backwards; digits beyond 32 bits drop out.
bool ReadBinaryOrHex(const char* text, uint32_t* number) {
  char letter = ToUpper(text[1]);
  uint32_t base = letter == 'B' ? 2 : 16;
  uint32_t shiftStep = letter == 'B' ? 1 : 4;
  const char* digits = text + 2;
  uint32_t value = 0;
  uint32_t shift = 0;
  // Walking from the last character makes each digit's shift its place value: in "&H1F", F goes in
  // at shift 0 and 1 at shift 4, giving 31. "&H" with no digits reads 0.
  for (size_t i = std::strlen(digits); i-- > 0;) {
    char c = ToUpper(digits[i]);
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Also refuses digits too large for the base, such as '2' or 'A' in a "&B" literal.
    if (digit >= base) return false;
    // A shift of 32 or more is undefined for uint32_t, so higher digits are dropped: "&H100000000"
    // gives 0.
    if (shift < 32) value |= digit << shift;
    shift += shiftStep;
  }
  *number = value;
  return true;
}

int32_t ParseConstValue(const ConstRecord& constant, void* value, int32_t kind) {
  switch (kind) {
    case kNumberLong:
      StoreAt<int32_t>(value, constant.intValue);
      // Reports when floatValue is non-zero and differs from intValue, so a fraction the LONG
      // store loses is not dropped silently.
      if (constant.floatValue != 0.0f &&
          static_cast<double>(constant.floatValue) != static_cast<double>(constant.intValue)) {
        ReportError("Parameter %g is integer type.", static_cast<double>(constant.floatValue));
      }
      return kTokenFloatLiteral;
    case kNumberFloat:
      StoreAt<float>(value, constant.floatValue);
      return kTokenFloatLiteral;
    case kNumberDouble:
      StoreAt<double>(value, static_cast<double>(constant.floatValue));
      return kTokenDoubleLiteral;
    default:
      break;
  }
  // For the own-type kind a text constant stores its text address before any numeric test.
  if (constant.text != 0) {
    StoreAt<LoggerAddr>(value, constant.text);
    return kTokenTextConstant;
  }
  // Taken in 64 bits so INT32_MIN has a magnitude. Integral constants stay LONG, and so do those
  // of magnitude 2^24 or more, where a float no longer holds every integer; INT32_MAX is kept out
  // of that second test and goes on to the float checks.
  int64_t magnitude = std::abs(static_cast<int64_t>(constant.intValue));
  if (static_cast<double>(constant.floatValue) == static_cast<double>(constant.intValue) ||
      (magnitude >= 16777216 && constant.intValue != INT32_MAX)) {
    StoreAt<int32_t>(value, constant.intValue);
    return kTokenLongLiteral;
  }
  // A NaN constant becomes the all-ones double pattern that NAN text also gets for the DOUBLE
  // kind.
  if (std::isnan(constant.floatValue)) {
    StoreDoubleBits(value, ~0ull);
    return kTokenDoubleLiteral;
  }
  StoreAt<float>(value, constant.floatValue);
  return kTokenFloatLiteral;
}

int32_t ParseDecimal(const char* text, void* value, int32_t kind) {
  int32_t integer = 0;
  double number = 0.0;
  const char* rest = nullptr;
  switch (kind) {
    case kNumberLong:
      // Only a whole integer is taken; "1.5" answers 0 rather than being truncated.
      if (!ReadExactInteger(text, &integer)) return 0;
      StoreAt<int32_t>(value, integer);
      return kTokenLongLiteral;
    case kNumberFloat:
      if (IsNanText(text)) {
        StoreFloatBits(value, 0xFFFFFFFF);
        return kTokenFloatLiteral;
      }
      if (!ReadDecimal(text, &number, &rest)) return 0;
      // FLOAT accepts one trailing F or f, as in "2.5f"; DOUBLE accepts only an upper-case R.
      if ((*rest == 'F' || *rest == 'f') && rest[1] == '\0') ++rest;
      if (*rest != '\0') return 0;
      StoreAt<float>(value, static_cast<float>(number));
      return kTokenFloatLiteral;
    case kNumberDouble:
      if (IsNanText(text)) {
        StoreDoubleBits(value, ~0ull);
        return kTokenDoubleLiteral;
      }
      if (!ReadDecimal(text, &number, &rest)) return 0;
      if (*rest == 'R' && rest[1] == '\0') ++rest;
      if (*rest != '\0') return 0;
      StoreAt<double>(value, number);
      return kTokenDoubleLiteral;
    default:
      break;
  }
  // Own type: NAN, then an integer, then a decimal, in that order.
  if (IsNanText(text)) {
    StoreFloatBits(value, 0xFFFFFFFF);
    return kTokenFloatLiteral;
  }
  // ReadExactInteger clamps rather than fails, so "3000000000" becomes a LONG of INT32_MAX here
  // and never reaches the decimal path.
  if (ReadExactInteger(text, &integer)) {
    StoreAt<int32_t>(value, integer);
    return kTokenLongLiteral;
  }
  if (!ReadDecimal(text, &number, &rest)) return 0;
  bool asDouble;
  if (*rest == 'R' && rest[1] == '\0') {
    asDouble = true;
  } else if ((*rest == 'F' || *rest == 'f') && rest[1] == '\0') {
    asDouble = false;
  } else if (*rest == '\0') {
    // Without a suffix a number becomes DOUBLE only when a float would change it: "0.5" is exact
    // in a float and stays FLOAT, while "0.1" is not and becomes DOUBLE.
    asDouble = static_cast<double>(static_cast<float>(number)) != number;
  } else {
    return 0;
  }
  if (asDouble) {
    StoreAt<double>(value, number);
    return kTokenDoubleLiteral;
  }
  StoreAt<float>(value, static_cast<float>(number));
  return kTokenFloatLiteral;
}

}  // namespace

const int32_t* PredefinedConstHashes() {
  if (!gProtectedHashesBuilt) {
    int32_t count = 0;
    for (const PredefinedConst& constant : kPredefinedConstants) {
      // The count is capped at kProtectedConstCount so further protected entries cannot write past
      // the array.
      if (constant.isProtected && count < kProtectedConstCount) {
        gProtectedHashes[count++] = NameCrc(constant.name);
      }
    }
    // Sorted as signed values because FindSortedInt compares int32_t keys.
    std::sort(gProtectedHashes, gProtectedHashes + count);
    gProtectedHashesBuilt = true;
  }
  return gProtectedHashes;
}

ConstRecord* NewConstRecord() {
  // The table grows by kConstTableStep records at a time, e.g. the first call reserves 100.
  // gConstTable is replaced by MemGrow's result, so record pointers taken before this call are not
  // updated by it.
  if (gConstCount >= gConstCapacity) {
    int32_t capacity = gConstCapacity + kConstTableStep;
    gConstTable = static_cast<ConstRecord*>(
        MemGrow(gConstTable, capacity * static_cast<int32_t>(sizeof(ConstRecord))));
    gConstCapacity = capacity;
  }
  // The cursor does not advance until CommitConstRecord runs.
  ConstRecord* record = &gConstTable[gConstCount];
  // Zeroing leaves text at 0 and both values at 0, which ParseConstValue and SubstituteFrom read
  // as a numeric constant with no text.
  std::memset(record, 0, sizeof *record);
  return record;
}

void CommitConstRecord() {
  int32_t index = gConstCount++;
  gNextOfName.push_back(-1);
  // Add answers the first index already held for the name, or this index when the name is new; a
  // repeat is appended at the chain's end by walking it, so chains stay in table order.
  int32_t first = gFirstOfName.Add(gConstTable[index].name, index);
  if (first != index) {
    int32_t last = first;
    while (gNextOfName[static_cast<size_t>(last)] >= 0) last = gNextOfName[static_cast<size_t>(last)];
    gNextOfName[static_cast<size_t>(last)] = index;
  }
}

bool SetConstName(ConstRecord* record, const char* name) {
  // strnlen stops at kConstNameSize, so a name of 40 characters or more gives 40 and a false
  // result; a 45-character name keeps its first 39 characters.
  size_t length = strnlen(name, kConstNameSize);
  size_t copied = std::min<size_t>(length, kConstNameSize - 1);
  std::memcpy(record->name, name, copied);
  // The rest of the field is zero-filled, so nothing from an earlier name remains after the
  // terminator.
  std::memset(record->name + copied, 0, kConstNameSize - copied);
  return length < kConstNameSize;
}

LoggerAddr StoreConstText(const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(length + 1)));
  std::memcpy(copy, text, length);
  return AddrOf(copy);
}

void InitConstTable(LoggerAddr stationName) {
  // Starting from a null table makes the first NewConstRecord allocate anew.
  gConstTable = nullptr;
  gConstCount = 0;
  gConstCapacity = 0;
  gFirstOfName.Clear();
  gNextOfName.clear();
  for (const PredefinedConst& constant : kPredefinedConstants) {
    ConstRecord* record = NewConstRecord();
    SetConstName(record, constant.name);
    // Both fields get the same value, so a predefined constant is integral and the own-type path
    // of ParseConstValue stores it as LONG, e.g. TRUE gives -1.
    record->floatValue = static_cast<float>(constant.value);
    record->intValue = constant.value;
    if (constant.text != nullptr) record->text = StoreConstText(constant.text);
    CommitConstRecord();
  }
  ConstRecord* station = NewConstRecord();
  SetConstName(station, "StationNameSetting");
  station->text = stationName != 0 ? stationName : AddrOf(MemAlloc(kStationNameSize));
  CommitConstRecord();
  // Taken after the station record is committed, so that record counts as built in.
  gBuiltinConstCount = gConstCount;
}

ConstRecord* FindConst(const char* name) {
  int32_t index = FirstConstIndex(name);
  return index < 0 ? nullptr : &gConstTable[index];
}

bool ReadShortDigits(const char* text, long long* value) {
  constexpr int32_t kExactDigits = 15;
  long long n = 0;
  int32_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    // The 16th digit is refused before it is added, so n never exceeds fifteen nines.
    if (i == kExactDigits) return false;
    n = n * 10 + (text[i] - '0');
  }
  // Empty text, or any non-digit such as a sign or point, gives false.
  if (i == 0 || text[i] != '\0') return false;
  *value = n;
  return true;
}

int32_t ParseNumber(const char* text, void* value, int32_t kind) {
  if (text == nullptr || value == nullptr) return 0;
  unsigned char first = static_cast<unsigned char>(text[0]);
  // Text starting with a digit or a point skips the name lookup and goes straight to decimal
  // reading; a sign, as in "-5", also falls through to ParseDecimal.
  if (!std::isdigit(first) && first != '.') {
    // A constant comes before every literal form, so a name held in the table is always read as
    // that constant.
    if (const ConstRecord* constant = FindConst(text)) return ParseConstValue(*constant, value, kind);
    if (first == '&') {
      char letter = ToUpper(text[1]);
      if (letter != 'B' && letter != 'H') return 0;
      uint32_t bits = 0;
      if (!ReadBinaryOrHex(text, &bits)) return 0;
      // The bits are read as signed, so "&HFFFFFFFF" gives -1, also when converted to FLOAT or
      // DOUBLE.
      int32_t number = static_cast<int32_t>(bits);
      if (kind == kNumberFloat) {
        StoreAt<float>(value, static_cast<float>(number));
        return kTokenFloatLiteral;
      }
      if (kind == kNumberDouble) {
        StoreAt<double>(value, static_cast<double>(number));
        return kTokenDoubleLiteral;
      }
      StoreAt<int32_t>(value, number);
      return kTokenLongLiteral;
    }
    // A word that is no constant is no number either, unless it is NAN.
    if (std::isalpha(first) && ToUpper(static_cast<char>(first)) != 'N') return 0;
  }
  return ParseDecimal(text, value, kind);
}

int FindSortedInt(const int32_t* table, int32_t first, int32_t last, int32_t key) {
  while (first <= last) {
    // Taking the midpoint this way keeps first + last from overflowing; an empty range (first >
    // last) answers -1 at once.
    int32_t middle = first + (last - first) / 2;
    if (table[middle] == key) return 0;
    if (table[middle] < key) {
      first = middle + 1;
    } else {
      last = middle - 1;
    }
  }
  return -1;
}

int CheckConstName(const char* name) {
  // Protected names are matched by their CRC alone, not by comparing text.
  if (FindSortedInt(PredefinedConstHashes(), 0, kProtectedConstCount - 1, NameCrc(name)) == 0) {
    ReportError("%s is a predefined CONST.", name);
    return -1;
  }
  // Every record of the name is walked and built-in records are passed over, so only a repeat of a
  // program constant is refused: declaring LONG is allowed, declaring the same program constant
  // twice is not.
  for (int32_t i = FirstConstIndex(name); i >= 0; i = gNextOfName[static_cast<size_t>(i)]) {
    if (i >= gBuiltinConstCount) {
      ReportError("%s is already declared as a CONST.", name);
      return -1;
    }
  }
  return 0;
}

namespace {

const char* SubstituteFrom(const char* name, int32_t firstIndex) {
  // Takes the first record at or after firstIndex in the name's chain that has text; numeric
  // records are skipped, and a name with no such record comes back unchanged.
  for (int32_t i = FirstConstIndex(name); i >= 0; i = gNextOfName[static_cast<size_t>(i)]) {
    if (i >= firstIndex && gConstTable[i].text != 0) return HostPtr<const char>(gConstTable[i].text);
  }
  return name;
}

}  // namespace

// Starting at 0 also finds the built-in texts of OSVERSION and StationNameSetting.
const char* ConstSubstitute(const char* name) { return SubstituteFrom(name, 0); }
const char* ConstSubstituteUser(const char* name) { return SubstituteFrom(name, gBuiltinConstCount); }

namespace {
// Clears what InitConstTable clears but adds no records, so until InitConstTable runs again no
// name is found.
void ForgetConstTable() {
  gConstTable = nullptr;
  gConstCount = 0;
  gConstCapacity = 0;
  gFirstOfName.Clear();
  gNextOfName.clear();
}
CompileStateReset gConstTableReset(&ForgetConstTable);
}  // namespace
