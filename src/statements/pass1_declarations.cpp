// The declarations that pass 1 carries out as it reads them, and its counting. Each declaration checks
// everything before it leaves anything behind: a failing Const makes no constant, a failing Alias name no
// alias, a failing Units name no units record.
#include "statements/pass1_declarations.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/compile_state.h"
#include "values/constants.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "base/numeric.h"
#include "statements/param_constants.h"
#include "base/text_util.h"
#include "base/text_util.h"
#include "statements/pass1_counts.h"
#include "expr/family_services.h"
#include "values/variables.h"
#include "statements/instruction_index.h"

// The ConstTable descriptor (0 until a ConstTable opens one) and how deeply ConstTable statements
// are open. Entries are added only while both are nonzero.
LoggerAddr gConstTableDescriptor = 0;
uint8_t gConstTableDepth = 0;
// Data and DataLong values as raw 32-bit words (LONG or FLOAT bits), with a parallel byte array
// that marks each LONG one. Both arrays grow together, by kDataValuesStep at a time.
uint32_t* gDataValues = nullptr;
uint8_t* gDataValueIsLong = nullptr;
int32_t gDataValueCount = 0;
int32_t gDataPosition = 0;
// The Units records, grown by kUnitsStep at a time.
UnitsRecord* gUnitsList = nullptr;
int32_t gUnitsCount = 0;
// How many Calibrate, AbortScan and PreserveVariables statements pass 1 has met.
int32_t gCalibrateCount = 0;
int32_t gAbortScanCount = 0;
int32_t gPreserveVariablesCount = 0;

namespace {

// The longest Const name accepted. A longer one is reported showing only its first 39 characters.
constexpr size_t kConstNameLimit = 38;
// An item in a Units name list of this many characters or more is refused.
constexpr size_t kUnitsNameRefused = 79;
constexpr int32_t kLongFloatLimit = 16777216;  // 2^24: a LONG at or beyond it has no exact FLOAT

int32_t gDataCapacity = 0;
int32_t gUnitsCapacity = 0;
LoggerAddr gConstTableTail = 0;  // the last entry, 0 when none

// Splits at "," outside quotes, parentheses and braces; empty pieces are dropped.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  const char* end = text.c_str() + text.size();
  for (const char* p = text.c_str();;) {
    const char* comma = FindOutsideBrackets(p, end, ',', ExtraClose::kForgotten);
    if (comma == nullptr) comma = end;  // an open quote runs to the end
    // Each piece is trimmed, so "1, (2,3), ,4" gives "1", "(2,3)" and "4".
    std::string part = Trimmed(std::string(p, comma));
    if (!part.empty()) parts.push_back(part);
    if (comma == end) break;
    p = comma + 1;
  }
  return parts;
}

// The word at the start of `text` (after blanks) up to one of `stops`.
std::string FirstWord(const std::string& text, const char* stops, size_t* end = nullptr) {
  // Blanks are skipped only in front of the word. `*end` is the index of the stop character in
  // `text`, so a caller can carry on from there. Example: "  X = 5" with stops " =" gives "X", and
  // `*end` is 3.
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  size_t e = b;
  while (e < text.size() && std::strchr(stops, text[e]) == nullptr) ++e;
  if (end != nullptr) *end = e;
  return text.substr(b, e - b);
}

bool NameIs(const char* name, const VariableRecord& v) {
  // Names are compared without regard to case; StrEqualNoCase gives 0 when they are equal.
  return StrEqualNoCase(name, HostPtr<const char>(v.descriptor.name)) == 0;
}

// A variable of that name that is no routine local, or -1.
int32_t FindNonLocal(const char* name) {
  // The first match in declaration order wins.
  for (int32_t i = 0; i < gVariableCount; ++i)
    if (gVariables[i].kind != kKindLocal && NameIs(name, gVariables[i])) return i;
  return -1;
}

// Where an Alias looks for its target: inside a routine from the routine's first variable on, elsewhere
// among all variables but the routines' locals.
int32_t FindAliasScope(const char* name) {
  if (gCurrentSub == nullptr) return FindNonLocal(name);
  // A negative firstVariable starts the search at 0, so every variable is searched, locals
  // included.
  for (int32_t i = std::max(gCurrentSub->firstVariable, 0); i < gVariableCount; ++i)
    if (NameIs(name, gVariables[i])) return i;
  return -1;
}

float FloatOf(double d) {
  // A double beyond FLOAT's range becomes a signed infinity instead of being cast.
  if (d > FLT_MAX) return INFINITY;
  if (d < -FLT_MAX) return -INFINITY;
  return static_cast<float>(d);
}

int32_t LongOf(double d) {
  // Inside the LONG range the value is truncated toward zero, so -2.7 gives -2. Outside it, the
  // FLOAT form goes to FloatToLongSaturated.
  if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return FloatToLongSaturated(FloatOf(d));
}

// The FLOAT field of a LONG constant: none when FLOAT cannot hold the value exactly.
float FloatFieldOfLong(int32_t l) {
  // The value is widened to 64 bits first, so the magnitude of INT32_MIN does not overflow.
  int64_t magnitude = std::llabs(static_cast<int64_t>(l));
  // Example: 16777215 keeps 16777215.0f, while 16777216 and -16777216 give 0.0f.
  return magnitude >= kLongFloatLimit && l != INT32_MAX ? 0.0f : static_cast<float>(l);
}

LoggerAddr StoreText(const std::string& text) {
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(text.size() + 1)));
  std::memcpy(copy, text.data(), text.size());
  return AddrOf(copy);
}

// Puts every pass 1 declaration global back to empty, along with this file's capacities and
// ConstTable tail.
void ResetPass1Declarations() {
  gConstTableDescriptor = 0;
  gConstTableDepth = 0;
  gConstTableTail = 0;
  gDataValues = nullptr;
  gDataValueIsLong = nullptr;
  gDataValueCount = gDataPosition = gDataCapacity = 0;
  gUnitsList = nullptr;
  gUnitsCount = gUnitsCapacity = 0;
  gCalibrateCount = gAbortScanCount = gPreserveVariablesCount = 0;
}
CompileStateReset gPass1DeclarationsReset(&ResetPass1Declarations);

// Fills the typed value of a Const; false after reporting.
bool ReadTypedConst(const std::string& typeWord, const std::string& valueText, ConstRecord* record,
                    int32_t* type) {
  auto is = [&](const char* w) { return StrEqualNoCase(typeWord.c_str(), w) == 0; };
  // The type word is checked before the value, so an unknown type is reported even when the value
  // is missing.
  bool known = is("LONG") || is("BOOLEAN") || is("FLOAT") || is("DOUBLE") || is("STRING");
  if (!known) {
    ReportError("%s unknown Const type", typeWord.c_str());
    return false;
  }
  if (valueText.empty()) {
    ReportError("Const missing value");
    return false;
  }
  if (is("LONG") || is("BOOLEAN")) {
    int32_t l = 0;
    if (!ParseConstParameter(valueText.c_str(), &l)) return false;
    if (is("BOOLEAN")) {
      // A BOOLEAN is normalised to -1 for true, so a value of 5 is stored as -1.
      l = l != 0 ? -1 : 0;
      *type = kTypeBoolean;
    } else {
      *type = kTypeLong;
    }
    record->intValue = l;
    // A BOOLEAN's float field is -1.0 or 0.0. A LONG's float field comes from FloatFieldOfLong and
    // is 0 beyond 2^24.
    record->floatValue =
        *type == static_cast<int32_t>(kTypeLong) ? FloatFieldOfLong(l) : static_cast<float>(l);
  } else if (is("FLOAT")) {
    float f = 0.0f;
    if (!ParseConstFloat(valueText.c_str(), &f)) return false;
    record->floatValue = f;
    // The LONG field of a FLOAT is its saturated conversion.
    record->intValue = FloatToLongSaturated(f);
    *type = kTypeFloat;
  } else if (is("DOUBLE")) {
    double d = 0.0;
    if (!ParseConstDouble(valueText.c_str(), &d)) return false;
    // Example: DOUBLE 3.9 stores 3.9f and 3. A DOUBLE beyond FLOAT's range stores an infinity and
    // a saturated LONG.
    record->floatValue = FloatOf(d);
    record->intValue = LongOf(d);
    *type = kTypeDouble;
  } else {
    // The helper's text lasts only until its next call, so it is copied into logger memory by
    // StoreText.
    const char* text = ParseConstString(valueText.c_str(), nullptr, 0);
    if (text == nullptr) return false;
    record->text = StoreText(text);
    *type = kTypeString;
  }
  return true;
}

// "{ b, b, ... }": the bytes of a text.
bool ReadByteArray(const std::string& value, ConstRecord* record) {
  // Anything after the first '}' is ignored.
  size_t close = value.find('}');
  if (close == std::string::npos) {
    ReportError("Missing end brace");
    return false;
  }
  std::string bytes;
  // Each byte is a LONG constant expression. Example: "{1, 2*3, 255}" gives the bytes 1, 6, 255. A
  // value of -1 or 256 is refused, and empty braces give an empty text.
  for (const std::string& part : SplitList(value.substr(1, close - 1))) {
    int32_t b = 0;
    if (!ParseConstParameter(part.c_str(), &b)) return false;
    if (b < 0 || b > 255) {
      ReportError("Illegal array of bytes");
      return false;
    }
    bytes.push_back(static_cast<char>(b));
  }
  record->text = StoreText(bytes);
  return true;
}

bool ReadUntypedConst(const std::string& value, ConstRecord* record, int32_t* type) {
  // A value that starts with a brace is read as a byte text, never as an expression.
  if (!value.empty() && value[0] == '{') {
    *type = kTypeString;
    return ReadByteArray(value, record);
  }
  ConstValue v;
  switch (ReadConstValue(value.c_str(), ConstKind::kOwn, &v)) {
    case ConstRead::kValue:
      break;
    case ConstRead::kVariable:
      ReportError("Variable used in CONST expression.");
      return false;
    case ConstRead::kEmpty:
      ReportError("CONST needs assignment.");
      return false;
    // A failed read is reported by ReadConstValue itself, so nothing more is said here.
    case ConstRead::kFailed:
      return false;
  }
  *type = static_cast<int32_t>(v.type);
  switch (v.type) {
    case kTypeString:
      record->text = StoreText(v.text);
      break;
    case kTypeLong:
      record->intValue = v.l;
      record->floatValue = FloatFieldOfLong(v.l);
      break;
    case kTypeDouble:
      record->floatValue = FloatOf(v.d);
      record->intValue = LongOf(v.d);
      break;
    // Every other type is taken as a FLOAT from `v.f`, with its LONG field saturated.
    default:
      record->floatValue = v.f;
      record->intValue = FloatToLongSaturated(v.f);
      break;
  }
  return true;
}

// Element bytes of a STRING variable's text (its innermost dimension) and its element dimensions.
uint32_t TextSize(const VariableRecord& v) {
  // The innermost dimension holds the text length: d1 for a single text, d2 for a one-dimensional
  // array, d3 otherwise. A length of 0 counts as 1.
  uint32_t n = v.dimCount == 0 ? v.d1 : v.dimCount == 1 ? v.d2 : v.d3;
  return n == 0 ? 1 : n;
}

void AppendUnits(int32_t element, const std::string& name, const std::string& units) {
  if (gUnitsCount == gUnitsCapacity) {
    gUnitsCapacity += kUnitsStep;
    gUnitsList = static_cast<UnitsRecord*>(
        MemGrow(gUnitsList, gUnitsCapacity * static_cast<int32_t>(sizeof(UnitsRecord))));
  }
  UnitsRecord& r = gUnitsList[gUnitsCount++];
  // The record is zeroed first, so text fields shorter than their arrays are padded with
  // terminators.
  std::memset(&r, 0, sizeof r);
  r.element = element;
  r.line = gCurrentLine;
  // A name or units text longer than its field is cut to fit by StrCopyBounded.
  StrCopyBounded(r.name, name.c_str(), sizeof r.name);
  StrCopyBounded(r.units, units.c_str(), sizeof r.units);
  r.inStructure = gCurrentStructureType != 0 ? 1 : 0;
}

}  // namespace

// ---- constants ----

void DeclareConst(char* text) {
  NewConstRecord();  // room for the record before anything is read
  std::string all = text != nullptr ? text : "";
  size_t nameEnd = 0;
  std::string name = FirstWord(all, " \t=\r\n", &nameEnd);
  // Both a name and an '=' outside quotes are needed, so "Const X" is refused.
  if (name.empty() || FindUnquoted(all.c_str(), '=') == nullptr) {
    ReportError("Const with no assignment.");
    return;
  }
  if (name.size() > kConstNameLimit) {
    // Example: a 40-character name is shown as its first 39 characters followed by "..".
    ReportError("Const Name %s.. is too large, limit is %d characters.",
                name.substr(0, kConstNameLimit + 1).c_str(), static_cast<int>(kConstNameLimit));
    return;
  }
  bool ok = checkNewName(name.c_str()) >= 0;
  // Both checks always run, so each one can report its own message before the result is combined.
  ok = CheckConstName(name.c_str()) == 0 && ok;
  if (name[0] >= '0' && name[0] <= '9') {
    ReportError("Const name %s illegal, starts with a number.", name.c_str());
    ok = false;
  }
  if (!ok) return;

  // The value text: what follows the name's separator. Its trailing blanks stay: an expression's
  // messages show it as written.
  std::string value = nameEnd < all.size() ? all.substr(nameEnd + 1) : std::string();
  value.erase(0, value.find_first_not_of(" \t\r\n"));
  if (value.empty()) {
    ReportError("CONST needs assignment.");
    return;
  }
  ConstRecord record{};
  SetConstName(&record, name.c_str());
  // This default is always replaced by the reader that succeeds.
  int32_t type = kTypeFloat;
  // Example: "AS LONG = 5" leaves the rest "LONG = 5", the type word "LONG", and, once the blanks
  // and '=' after it are skipped, the value "5".
  if (value.size() > 2 && StrNCmpNoCase(value.c_str(), "AS", 2) == 0 && IsBlank(value[2])) {
    size_t typeEnd = 0;
    std::string rest = value.substr(3);
    std::string typeWord = FirstWord(rest, " \t=", &typeEnd);
    size_t v = typeEnd;
    while (v < rest.size() && (IsBlank(rest[v]) || rest[v] == '=')) ++v;
    if (!ReadTypedConst(typeWord, Trimmed(rest.substr(v)), &record, &type)) return;
  } else {
    size_t v = 0;
    while (v < value.size() && (IsBlank(value[v]) || value[v] == '=')) ++v;
    if (!ReadUntypedConst(value.substr(v), &record, &type)) return;
  }
  // For a number whose float field is infinite or NaN, the LONG field is taken again from that
  // float, saturated.
  if (!std::isfinite(record.floatValue) && type != static_cast<int32_t>(kTypeString))
    record.intValue = FloatToLongSaturated(record.floatValue);

  // The record is built locally and goes into its slot only after every check has passed, so an
  // early return commits nothing.
  ConstRecord* slot = NewConstRecord();
  *slot = record;
  // This adds an entry only while a ConstTable is open.
  AddConstTableEntry(*slot, type);
  CommitConstRecord();
}

void OpenConstTable(char* text) {
  // The depth rises even for a refused second ConstTable, so its EndConstTable still has something
  // to close. It stops at 255 instead of wrapping.
  if (gConstTableDepth < UINT8_MAX) ++gConstTableDepth;
  if (gConstTableDescriptor != 0) {
    ReportError("Only one ConstTable allowed.");
    return;
  }
  auto* d = static_cast<ConstTableDescriptor*>(MemAlloc(sizeof(ConstTableDescriptor)));
  gConstTableDescriptor = AddrOf(d);
  std::string all = text != nullptr ? text : "";
  size_t p = 0;
  while (p < all.size() && std::strchr(kStatementSeparators, all[p]) != nullptr) ++p;
  size_t e = p;
  while (e < all.size() && std::strchr(kStatementSeparators, all[e]) == nullptr) ++e;
  std::string name = all.substr(p, e - p);
  while (e < all.size() && std::strchr(kStatementSeparators, all[e]) != nullptr) ++e;
  d->flagAndName[0] = e < all.size() && all[e] == '1' ? 1 : 0;
  // The name is stored after the flag byte, cut to the room that is left.
  StrCopyBounded(d->flagAndName + 1, name.c_str(), sizeof d->flagAndName - 1);
}

void CloseConstTable() {
  if (gConstTableDepth == 0) {
    ReportError("EndConstTable with no ConstTable.");
    return;
  }
  // Once the depth is back to 0, AddConstTableEntry stops adding entries.
  --gConstTableDepth;
}

void AddConstTableEntry(const ConstRecord& constant, int32_t type) {
  // A Const outside an open ConstTable, or while the table was refused, gets no entry.
  if (gConstTableDepth == 0 || gConstTableDescriptor == 0) return;
  auto* entry = static_cast<ConstTableEntry*>(MemAlloc(sizeof(ConstTableEntry)));
  entry->constant = constant;
  StrCopyBounded(entry->fileName, gIncludeName != nullptr ? gIncludeName : "", sizeof entry->fileName);
  entry->line = gCurrentLine;
  entry->type = type;
  // Entries are chained in declaration order. The first one is hung on the descriptor, and each
  // later one on the tail.
  if (gConstTableTail == 0)
    HostPtr<ConstTableDescriptor>(gConstTableDescriptor)->firstEntry = AddrOf(entry);
  else
    HostPtr<ConstTableEntry>(gConstTableTail)->next = AddrOf(entry);
  gConstTableTail = AddrOf(entry);
}

// ---- Data and DataLong ----

void DeclareData(char* text, bool isLong) {
  for (const std::string& value : SplitList(text != nullptr ? text : "")) {
    uint32_t bits = 0;
    // A plain number is turned straight into LONG or FLOAT bits. Anything else is read as a Data
    // constant expression.
    if (ParseNumber(value.c_str(), &bits, isLong ? kNumberLong : kNumberFloat) == 0) {
      ConstValue v;
      ConstRead r = ReadConstValue(value.c_str(), ConstKind::kData, &v);
      // A text or unreadable item is reported and skipped, and the items after it are still
      // stored.
      if (r != ConstRead::kValue || v.type == kTypeString) {
        ReportError("Illegal Data parameter %s.", value.c_str());
        continue;
      }
      double d = v.type == kTypeLong ? v.l : v.type == kTypeDouble ? v.d : static_cast<double>(v.f);
      // The value goes through a double. Example: a DOUBLE 2.9 read this way gives 2 for DataLong
      // and the FLOAT bits of 2.9 for Data.
      bits = isLong ? static_cast<uint32_t>(LongOf(d)) : FloatBits(FloatOf(d));
    }
    if (gDataValueCount == gDataCapacity) {
      gDataCapacity += kDataValuesStep;
      // Values are 4 bytes each, and the marks 1 byte each, at the same capacity.
      gDataValues = static_cast<uint32_t*>(MemGrow(gDataValues, gDataCapacity * 4));
      gDataValueIsLong = static_cast<uint8_t*>(MemGrow(gDataValueIsLong, gDataCapacity));
    }
    gDataValueIsLong[gDataValueCount] = isLong ? 1 : 0;
    gDataValues[gDataValueCount++] = bits;
  }
}

// ---- Alias, Units, ReadOnly ----

int ParseDimList(const char* text, int32_t dims[3], const char** end) {
  // The result is the number of values read (1 to 3), or 4 for any failure.
  if (text == nullptr || *text != '(') return 4;
  // Only parentheses nest here: a brace inside the list is a character of its value.
  const char* close = FindOutsideBrackets(text + 1, nullptr, 0, ExtraClose::kEnds, false);
  if (close == nullptr || *close != ')') return 4;
  // `*end` points past ')' even when a value below fails.
  if (end != nullptr) *end = close + 1;
  std::vector<std::string> values = SplitList(std::string(text + 1, close));
  if (values.empty() || values.size() > 3) return 4;
  int n = 0;
  for (const std::string& value : values) {
    // A value that fails leaves the earlier entries of `dims` already written. Example: "(2, 3)"
    // returns 2 with dims 2 and 3.
    if (!ParseConstParameter(value.c_str(), &dims[n])) return 4;
    ++n;
  }
  return n;
}

namespace {

// The variable an Alias names, and how its elements lie: row-major over the element dimensions (a
// STRING's text length is not one of them).
struct AliasTarget {
  // The target's index in gVariables, with -1 for none. A copy of the target's record is kept.
  int32_t index = -1;
  VariableRecord t;
  bool isText = false;
  uint32_t textSize = 0;
  // Strides of the element dimensions, and how many elements the target has in all.
  int64_t e2 = 1;
  int64_t e3 = 1;
  int64_t total = 0;
};

// The target named first on the left of "="; it must be declared and not an Alias itself. False after
// reporting.
bool FindAliasTarget(const std::string& targetName, AliasTarget& target) {
  target.index = FindAliasScope(targetName.c_str());
  if (target.index < 0) {
    ReportError("%s not yet declared so cannot be aliased.", targetName.c_str());
    return false;
  }
  // A nonnegative aliasOf marks a variable that is itself an Alias.
  if (gVariables[target.index].aliasOf >= 0) {
    ReportError("Cannot Alias an Alias.");
    return false;
  }
  const VariableRecord& t = target.t = gVariables[target.index];
  target.isText = t.descriptor.type == kTypeString;
  target.textSize = target.isText ? TextSize(t) : 0;
  target.e2 = t.d2;
  target.e3 = t.d3;
  target.total = t.count;
  if (target.isText) {
    // A text target indexes only its element dimensions. Its count divided by the text size gives
    // the number of texts, so a count of 80 with texts of 16 gives 5.
    target.e2 = t.dimCount >= 2 ? t.d2 : 1;
    target.e3 = 1;
    target.total = t.count / target.textSize;
  }
  return true;
}

// The element the first alias starts at: the indices after the target's name, else its first element.
// False after reporting.
bool AliasStartElement(const std::string& left, size_t targetEnd, const AliasTarget& target,
                       int64_t& element) {
  element = 0;
  size_t open = left.find('(', targetEnd);
  // With no parenthesis, the aliases start at element 0.
  if (open == std::string::npos) return true;
  int32_t index[3] = {1, 1, 1};
  int n = ParseDimList(left.c_str() + open, index);
  // A text target takes at most as many indices as it has element dimensions, since its text
  // length cannot be indexed.
  if (n == 4 || (target.isText && n >= target.t.dimCount + 1)) {
    ReportError("Alias is illegally dimensioned.");
    return false;
  }
  // Indices are 1-based and row-major. Example: with e2 5 and e3 1, the indices (2,3) give
  // ((2-1)*5 + 2)*1 + 0 = 7.
  element = ((static_cast<int64_t>(index[0]) - 1) * target.e2 + (index[1] - 1)) * target.e3 + (index[2] - 1);
  return true;
}

// One name on the right of "=", with its count.
struct AliasName {
  std::string name;
  int32_t count;  // 0: no count given
};

// The names, each with its count; the whole right side is checked before any alias is made. False after
// reporting.
bool ReadAliasNames(const std::string& right, const std::string& targetName, std::vector<AliasName>& names) {
  if (right.empty()) {
    ReportError("Nothing after '=' in alias definition: %s.", targetName.c_str());
    return false;
  }
  // A quote anywhere on the right side is refused, and the message shows the text from the quote
  // on.
  size_t quote = right.find('"');
  if (quote != std::string::npos) {
    ReportError("Invalid text; %s, after Alias declaration.", right.substr(quote).c_str());
    return false;
  }
  size_t p = 0;
  while (p < right.size()) {
    while (p < right.size() && (IsBlank(right[p]) || right[p] == ',')) ++p;
    if (p >= right.size()) break;
    size_t e = p;
    while (e < right.size() && !IsBlank(right[e]) && right[e] != ',' && right[e] != '(') ++e;
    AliasName a{right.substr(p, e - p), 0};
    size_t q = e;
    while (q < right.size() && IsBlank(right[q])) ++q;
    // A count must be a single value of at least 1. "B(3)" gives 3, while "B(2,2)" and "B(0)" are
    // refused.
    if (q < right.size() && right[q] == '(') {
      int32_t dims[3] = {1, 1, 1};
      const char* after = nullptr;
      int n = ParseDimList(right.c_str() + q, dims, &after);
      if (n != 1 || dims[0] < 1) {
        ReportError("Alias is illegally dimensioned.");
        return false;
      }
      a.count = dims[0];
      q = static_cast<size_t>(after - right.c_str());
      while (q < right.size() && IsBlank(right[q])) ++q;
    }
    // After a name and its count, only a comma or the end may follow. "A B" is refused, and the
    // message shows the text from "B".
    if (a.name.empty() || (q < right.size() && right[q] != ',')) {
      ReportError("Invalid text; %s, after Alias declaration.", right.substr(a.name.empty() ? p : q).c_str());
      return false;
    }
    names.push_back(a);
    p = q;
  }
  // A right side of nothing but commas and blanks names nothing.
  if (names.empty()) {
    ReportError("Nothing after '=' in alias definition: %s.", targetName.c_str());
    return false;
  }
  return true;
}

// An alias name may not repeat an Alias of the same kind nor a variable other than a local one. Every
// clash is reported.
bool AliasNameRefused(const std::string& name, uint8_t kind) {
  bool refused = false;
  // The scan stops at the first clash, which is reported.
  for (int32_t i = 0; i < gVariableCount && !refused; ++i) {
    const VariableRecord& v = gVariables[i];
    if (!NameIs(name.c_str(), v)) continue;
    // An Alias of another kind under the same name is allowed.
    if (v.aliasOf >= 0 && v.kind == kind) {
      ReportError("Duplicate Alias Name: %s.", name.c_str());
      refused = true;
    } else if (v.aliasOf < 0 && v.kind != kKindLocal) {
      ReportError("%s already declared as a variable.", name.c_str());
      refused = true;
    }
  }
  return refused;
}

}  // namespace

void DeclareAlias(char* text) {
  std::string all = Trimmed(text != nullptr ? text : "");
  const char* eqAt = FindUnquoted(all.c_str(), '=');
  if (eqAt == nullptr) {
    ReportError("Need '=' in alias definition: %s.", all.c_str());
    return;
  }
  size_t eq = static_cast<size_t>(eqAt - all.c_str());
  std::string left = Trimmed(all.substr(0, eq));
  std::string right = Trimmed(all.substr(eq + 1));

  size_t targetEnd = 0;
  // The target's name stops at a blank, a tab or '('.
  std::string targetName = FirstWord(left, " \t(", &targetEnd);
  AliasTarget target;
  int64_t element = 0;
  std::vector<AliasName> names;
  // The target, the start element and the whole name list are checked before any alias is created.
  if (!FindAliasTarget(targetName, target) || !AliasStartElement(left, targetEnd, target, element) ||
      !ReadAliasNames(right, targetName, names))
    return;

  // Each alias names `count` elements (one without a count) from where the one before it ended. A byte
  // array's elements are single bytes: its alias keeps the byte within the word as well.
  const VariableRecord& t = target.t;
  bool bytes = t.descriptor.type == kTypeUint1;
  // The size of one element: the text length for a text, 8 for DOUBLE, 1 for UINT1, and 4 for
  // everything else.
  uint32_t size = target.isText ? target.textSize : t.descriptor.type == kTypeDouble ? 8 : bytes ? 1 : 4;
  for (const AliasName& a : names) {
    // Each alias's start must lie inside the target. An alias without a count needs nothing more.
    if (element < 0 || element >= target.total) {
      ReportError("Illegally dimensioned aliased name");
      return;
    }
    int64_t count = a.count > 0 ? a.count : 1;
    // A counted alias must end within the target as well.
    if (a.count > 0 && element + count > target.total) {
      ReportError("Alias is illegally dimensioned.");
      return;
    }
    // A refused name is skipped, but `element` still moves on, so the aliases after it keep their
    // places.
    if (!AliasNameRefused(a.name, t.kind)) {
      int64_t at = element * static_cast<int64_t>(size);
      // The word offset and the byte inside that word both come from the byte position. Example:
      // UINT1 element 6 gives `at` 6, one word past the target and byte 2; DOUBLE element 3 gives
      // 24, six words and byte 0.
      auto offset = static_cast<uint32_t>(t.wordOffset + at / 4);
      uint32_t dims[3] = {static_cast<uint32_t>(count), 1, 1};
      // Only an alias with a count is an array. Its dimension count goes in the top byte, beside
      // the kind.
      uint32_t dimCount = a.count > 0 ? 1 : 0;
      FieldRecord* d = CreateVariable(dims, a.name.c_str(), nullptr, (dimCount << 24) | t.kind, size, offset,
                                      t.descriptor.type, target.index, 0, static_cast<uint32_t>(at % 4));
      if (d == nullptr) return;
      // An alias of a local counts as one more local of the routine.
      if (t.kind == kKindLocal && gCurrentSub != nullptr) ++gCurrentSub->localCount;
    }
    element += count;
  }
}

void DeclareUnits(char* text) {
  std::string all = Trimmed(text != nullptr ? text : "");
  const char* eqAt = FindUnquoted(all.c_str(), '=');
  if (eqAt == nullptr) {
    ReportError("Need '=' in units definition: %s.", all.c_str());
    return;
  }
  size_t eq = static_cast<size_t>(eqAt - all.c_str());
  std::string namesText = Trimmed(all.substr(0, eq));
  if (namesText.empty()) {
    ReportError("Missing or illegal variable name in Units declaration.");
    return;
  }
  std::string units = all.substr(eq + 1);
  size_t b = 0;
  while (b < units.size() && units[b] == ' ') ++b;
  size_t e = units.find_first_of("\n\t", b);
  units = units.substr(b, e == std::string::npos ? std::string::npos : e - b);
  while (!units.empty() && IsSpace(units.back())) units.pop_back();
  if (units.empty()) {
    ReportError("Nothing after '=' in units definition: %s.", all.c_str());
    return;
  }
  const char* substitute = ConstSubstitute(units.c_str());
  // A pointer other than the units text means the text names a constant. Its substitute replaces
  // it, with a warning.
  if (substitute != units.c_str()) {
    ReportWarning("Units: %s is declared as a constant, %s will be used as the units name.", units.c_str(),
                  substitute);
    units = substitute;
  }
  // The quote check runs after the substitution, so it applies to the text that will actually be
  // used.
  if (units.find('"') != std::string::npos) {
    ReportError("\" illegal in Units name");
    return;
  }
  // Units that are too long are cut to kUnitsTextLimit with a warning, not refused.
  if (units.size() > kUnitsTextLimit) {
    units.resize(kUnitsTextLimit);
    ReportWarning("Units: %s... too long will be truncated to %d chars.", units.c_str(), kUnitsTextLimit);
  }

  // Names split at commas outside parentheses, so "A(1,2), B" is two items.
  for (const std::string& item : SplitList(namesText)) {
    size_t nameEnd = 0;
    std::string name = FirstWord(item, " \t(", &nameEnd);
    // The record holds 43 characters of the name: a longer one could never name a variable.
    if (item.size() >= kUnitsNameRefused || name.empty() ||
        name.size() > static_cast<size_t>(kUnitsNameLimit)) {
      ReportError("Missing or illegal variable name in Units declaration.");
      return;
    }
    int32_t element = 0;
    size_t open = item.find('(', nameEnd);
    if (open != std::string::npos) {
      int32_t index[3] = {1, 1, 1};
      int n = ParseDimList(item.c_str() + open, index);
      // A failed index list ends the whole declaration, including the names after it.
      if (n == 4) {
        ReportError("Missing or illegal variable name in Units declaration.");
        return;
      }
      if (n == 1) {
        // With one index, the element is that index (1-based). An index below 1 gives 0.
        element = index[0] < 1 ? 0 : index[0];
      } else {
        int32_t v = LookupVariableIndex(name.c_str());
        if (v < 0) {
          ReportError("Cannot assign units to undefined multi-dimensional variable %s", name.c_str());
          // An unknown name with several indices is reported and skipped, and the other names are
          // still handled.
          continue;
        }
        int64_t d2 = gVariables[v].d2, d3 = gVariables[v].d3;
        int64_t i = index[0], j = index[1], k = index[2];
        // The element is 1-based. Example: d2 4 and (2,3) give 4 + 3 = 7; d2 4, d3 5 and (2,3,4)
        // give 20 + 10 + 4 = 34.
        int64_t number = n == 2 ? (i - 1) * d2 + j : ((i - 1) * d2) * d3 + (j - 1) * d3 + k;
        // Only the low 32 bits of the product are kept.
        element = static_cast<int32_t>(static_cast<uint32_t>(number));
      }
    }
    AppendUnits(element, name, units);
    // A member of the open StructureType carries its own copy of the units.
    if (FieldRecord* member = gFamilyServices.findOpenStructureMember(name.c_str())) {
      // The copy takes the terminator as well.
      auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(units.size()) + 1));
      std::memcpy(copy, units.c_str(), units.size() + 1);
      member->units = AddrOf(copy);
    }
  }
}

void DeclareReadOnly(char* text) {
  std::string all = text != nullptr ? text : "";
  bool any = false;
  size_t p = 0;
  // '>' separates names just as commas and blanks do.
  constexpr const char* kSeparators = ", \t>\r\n";
  while (p < all.size()) {
    while (p < all.size() && std::strchr(kSeparators, all[p]) != nullptr) ++p;
    if (p >= all.size()) break;
    size_t e = p;
    while (e < all.size() && std::strchr(kSeparators, all[e]) == nullptr) ++e;
    std::string name = all.substr(p, e - p);
    any = true;
    // Locals are never found here, so they are never marked.
    int32_t v = FindNonLocal(name.c_str());
    // Inside a StructureType only the open structure's member decides; the variable search above
    // is not used.
    if (gCurrentStructureType != 0) {
      // Inside a StructureType the member of that name is marked.
      if (FieldRecord* member = gFamilyServices.findOpenStructureMember(name.c_str()))
        member->access = 1;
      else
        ReportError("%s not yet declared.", name.c_str());
    } else if (v < 0)
      ReportError("%s not yet declared.", name.c_str());
    else
      gVariables[v].descriptor.access = 1;
    p = e;
  }
  // A statement with no name at all gets one error.
  if (!any) ReportError("Missing variable name.");
}

// ---- counting ----

void CountSlowSequence() {
  Pass1ScanCounts& c = gPass1ScanCounts;
  // At the first SlowSequence, the scans counted so far belong to the main scan, and the count
  // jumps to 2 for the background slot and the new sequence.
  if (c.sequenceCount == 0) {
    c.mainScanCount = c.currentSequenceScans;
    c.sequenceCount = 2;
  } else {
    if (c.sequenceCount <= kMaxSlowSequences) {
      // Each later SlowSequence stores the scans of the sequence before it in that sequence's
      // slot. With a count of 2, index 1 receives the first slow sequence's scans.
      c.sequenceScanCounts[c.sequenceCount - 1] = static_cast<uint8_t>(c.currentSequenceScans);
    } else {
      ReportError("Too many Slow Sequences: max = %d.", kMaxSlowSequences);
    }
    // The count still rises past the limit; it stops short of wrapping.
    if (c.sequenceCount < UINT8_MAX) ++c.sequenceCount;
  }
  // Scans are counted afresh for the sequence that starts here.
  c.currentSequenceScans = 0;
}

void CountScan() { ++gPass1ScanCounts.currentSequenceScans; }

// Only counts and opens or closes ConstTables here. Every index returns true.
bool Pass1DeclarationAction(int index, char* text) {
  switch (index) {
    case instr::kSlowSequence:
      CountSlowSequence();
      break;
    case instr::kScan:
      CountScan();
      break;
    case instr::kCalibrate:
      ++gCalibrateCount;
      break;
    case instr::kAbortScan:
      ++gAbortScanCount;
      break;
    case instr::kPreserveVariables:
      ++gPreserveVariablesCount;
      break;
    case instr::kConstTable:
      OpenConstTable(text);
      break;
    case instr::kEndConstTable:
      CloseConstTable();
      break;
    default:
      break;
  }
  return true;
}

void DeclareInPass1Statement(int index, char* text) {
  switch (index) {
    case instr::kCONST:
      DeclareConst(text);
      break;
    case instr::kData:
    case instr::kDataLong:
      DeclareData(text, index == instr::kDataLong);
      break;
    case instr::kAlias:
      DeclareAlias(text);
      break;
    case instr::kUnits:
      DeclareUnits(text);
      break;
    case instr::kReadOnly:
      DeclareReadOnly(text);
      break;
    default:
      break;
  }
}

// ---- -u ----

void WarnUnusedDeclarations() {
  int32_t line = gCurrentLine;
  const char* include = gIncludeName;
  // Each warning is given at the variable's declaration line with no include name. The current
  // line and include name are saved and put back afterwards.
  gIncludeName = nullptr;
  for (int32_t i = 0; i < gVariableCount; ++i) {
    const VariableRecord& v = gVariables[i];
    // Referenced variables, aliases and variables with no declaration line are skipped.
    if ((v.flags & kVariableNotReferenced) == 0 || v.aliasOf >= 0 || v.declarationLine == 0) continue;
    gCurrentLine = static_cast<int32_t>(v.declarationLine);
    ReportWarning("%s declared but not used.", HostPtr<const char>(v.descriptor.name));
  }
  gCurrentLine = line;
  gIncludeName = include;
  for (int32_t i = 0; i < gSubCount; ++i) {
    const SubRecord* sub = HostPtr<SubRecord>(gSubTable[i]);
    // A routine with none of the sequence bits set is reported as unused.
    if ((sub->flags & kSubSequenceMask) == 0) ReportWarning("%s declared but not used.", sub->name);
  }
}
