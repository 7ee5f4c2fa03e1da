// Variable and routine declarations. A declaration list is read from a copy of its text, so that an
// initializer list that goes on over further program lines can take those lines in without touching the
// line buffer that the statement came from.
#include "statements/declarations.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "statements/pass1_handoff.h"
#include "statements/param_constants.h"
#include "base/text_util.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_compiler.h"
#include "expr/function_table.h"
#include "expr/family_services.h"
#include "values/table_record.h"
#include "values/variables.h"
#include "statements/instruction_index.h"

namespace {

ListLineReader listLineReader = nullptr;

constexpr int32_t kSubNameLimit = 39;
constexpr int32_t kMaxShownValue = 200;

// Pointer forms of the TYPE! declarations and the result flags of a Function pointer.
constexpr uint16_t kPointerLong = 347;
constexpr uint16_t kPointerString = 219;
constexpr uint16_t kPointerFloat = 91;
constexpr uint16_t kPointerDouble = 603;
constexpr uint16_t kPointerUint1 = 32859;
constexpr uint16_t kResultFlagUint1 = 0x8000;
constexpr uint16_t kResultFlagLong = 0x100;
constexpr uint16_t kResultFlagString = 0x80;
constexpr uint16_t kResultFlagDouble = 0x200;


// A text shown in a message: cut so that the message stays readable.
std::string Shown(const std::string& s) {
  return s.size() > static_cast<size_t>(kMaxShownValue) ? s.substr(0, kMaxShownValue) : s;
}

// A whole quoted literal: its characters, a doubled quote standing for one.
bool Unquote(const std::string& s, std::string* out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == '"') {
      if (i + 2 >= s.size() || s[i + 1] != '"') return false;
      ++i;
    }
    out->push_back(s[i]);
  }
  return true;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), IsNameChar);
}

bool NameIs(const char* name, const VariableRecord& v) {
  return StrEqualNoCase(name, HostPtr<const char>(v.descriptor.name)) == 0;
}

// Where the item that starts at `from` ends: at a "," outside parentheses, braces and quotes, at a ")"
// or "}" that closes more than was opened, or at the end. npos for an unterminated quote.
size_t ItemEnd(const std::string& text, size_t from) {
  const char* start = text.c_str();
  const char* end = FindOutsideBrackets(start + from, start + text.size(), ',', ExtraClose::kEnds);
  return end == nullptr ? std::string::npos : static_cast<size_t>(end - start);
}

// The first `c` of `text` outside quotes and parentheses, or npos.
size_t FindTopLevel(const std::string& text, char c) {
  const char* start = text.c_str();
  const char* found = FindOutsideBrackets(start, start + text.size(), c, ExtraClose::kUnbalances);
  return found == nullptr || *found != c ? std::string::npos : static_cast<size_t>(found - start);
}

// ---- one declaration list ----

struct ListState {
  std::string text;       // what is left to read; replaced by the next line when a list goes on
  size_t pos = 0;
  uint8_t kind = kKindDim;
  bool parameters = false;  // a Sub or Function parameter list
  bool isFunction = false;
  bool optionalSeen = false;
  bool members = false;     // a Dim inside a StructureType: each item is also a member of the type
  bool ended = false;       // the statement ends here
  std::string statement;    // for messages that show the statement
};

// Reads the next program line for an initializer list that goes on. False when there is none.
bool ReadListContinuation(ListState& s) {
  char* line = listLineReader != nullptr ? listLineReader() : nullptr;
  if (line == nullptr) return false;
  s.text = line;
  s.pos = 0;
  return true;
}

struct InitTarget {
  const char* name;
  DataType type;
  uint8_t* block;
  uint32_t step;      // bytes an element
  uint32_t elements;  // elements the block holds
};

// Reads one value into element `e`. False after reporting.
bool StoreInitialValue(const InitTarget& t, uint32_t e, const std::string& value) {
  uint8_t* at = t.block + static_cast<size_t>(e) * t.step;
  ConstValue v;
  ConstKind kind = t.type == kTypeFloat    ? ConstKind::kFloat
                   : t.type == kTypeString ? ConstKind::kText
                   : t.type == kTypeDouble ? ConstKind::kDouble
                                           : ConstKind::kLong;
  ConstRead r = ReadConstValue(value.c_str(), kind, &v);
  if (r != ConstRead::kValue) {
    if (r == ConstRead::kVariable) ReportConstReadFailure(r, value.c_str());
    ReportError("Variable initialization of %s has bad syntax.", t.name);
    return false;
  }
  switch (t.type) {
    case kTypeFloat:
      StoreAt<float>(at, v.f);
      break;
    case kTypeDouble:
      StoreAt<double>(at, v.d);
      break;
    case kTypeString: {
      size_t n = std::min<size_t>(v.text.size(), t.step - 1);
      std::memcpy(at, v.text.data(), n);
      at[n] = 0;
      break;
    }
    case kTypeUint1:
      *at = static_cast<uint8_t>(v.l);
      break;
    case kTypeBoolean:
      StoreAt<int32_t>(at, v.l != 0 ? -1 : 0);
      break;
    default:
      StoreAt<int32_t>(at, v.l);
      break;
  }
  return true;
}

// Skips the rest of an initializer list up to its "}" (over further lines when it goes on).
void SkipRestOfList(ListState& s) {
  for (;;) {
    size_t end = s.pos;
    while ((end = ItemEnd(s.text, end)) != std::string::npos && end < s.text.size() && s.text[end] == ',')
      ++end;
    if (end != std::string::npos && end < s.text.size()) {
      s.pos = end + 1;  // past the "}" (or a ")" that closes more than was opened)
      return;
    }
    if (!ReadListContinuation(s)) {
      s.pos = s.text.size();
      return;
    }
  }
}

// The initial values after "=" at s.pos: one value up to `itemEnd`, or a list in braces. Leaves s.pos
// after what it read.
void ReadInitialValues(ListState& s, const InitTarget& t, size_t itemEnd) {
  while (s.pos < s.text.size() && IsBlank(s.text[s.pos])) ++s.pos;
  if (s.pos >= s.text.size() || s.text[s.pos] != '{') {
    std::string value = Trimmed(s.text.substr(s.pos, itemEnd - s.pos));
    s.pos = itemEnd;
    StoreInitialValue(t, 0, value);
    return;
  }
  ++s.pos;
  uint32_t e = 0;
  for (;;) {
    while (s.pos < s.text.size() && (IsSpace(s.text[s.pos]) || s.text[s.pos] == ',')) ++s.pos;
    if (s.pos >= s.text.size()) {
      if (!ReadListContinuation(s)) {
        ReportError("Variable initialization of %s has bad syntax.", t.name);
        s.pos = s.text.size();
        s.ended = true;
        return;
      }
      continue;
    }
    if (s.text[s.pos] == '}') {
      ++s.pos;
      return;
    }
    size_t end = ItemEnd(s.text, s.pos);
    if (end == std::string::npos) {
      ReportError("Variable initialization of %s has bad syntax.", t.name);
      s.pos = s.text.size();
      return;
    }
    std::string value = Trimmed(s.text.substr(s.pos, end - s.pos));
    s.pos = end;
    if (e >= t.elements) {
      ReportWarning("Attempt to initialize variable out of bounds.");
      SkipRestOfList(s);
      return;
    }
    if (!StoreInitialValue(t, e, value)) {
      SkipRestOfList(s);
      return;
    }
    ++e;
  }
}

// The dimensions between "(" and ")" of `text`; returns how many were written (at most 3 kept).
int ReadDimensions(const std::string& list, const std::string& name, const ListState& s, uint32_t dims[3]) {
  int count = 0;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = ItemEnd(list, pos);
    if (end == std::string::npos) end = list.size();
    std::string value = Trimmed(list.substr(pos, end - pos));
    if (count == 3) {
      ReportError("Variable %s dimension exceeds max of %d.", name.c_str(), 3);
      break;
    }
    int32_t d = 1;
    if (!ParseConstParameter(value.c_str(), &d)) d = 1;
    if (d < 1) {
      ReportError("Illegally dimension: %s", s.statement.c_str());
      d = 1;
    }
    dims[count++] = static_cast<uint32_t>(d);
    pos = end + 1;
  }
  return count;
}

// "As type" alone in a Function header gives the Function's result type and ends the list. False when
// the item is something else.
bool TakeFunctionResultType(ListState& s, const std::string& item) {
  if (!s.parameters || !s.isFunction || item.size() <= 2 || StrNCmpNoCase(item.c_str(), "AS", 2) != 0 ||
      !IsBlank(item[2]))
    return false;
  AsType as;
  const char* end = nullptr;
  DataType type = ParseAsType(item.c_str() + 3, false, &as, &end);
  // A result text larger than any block has no data area to wait for.
  if (!as.failed && as.size > static_cast<uint32_t>(kMaxAllocation)) {
    ReportError("Out of memory.");
    as.failed = true;
  }
  if (!as.failed && gCurrentSub != nullptr) {
    gCurrentSub->returnType =
        type < kTypeStructureMark ? static_cast<int32_t>((as.size << 9) | type) : static_cast<int32_t>(type);
  }
  s.ended = true;
  return true;
}

// A parameter's "Optional" word, taken off the item; once one parameter is optional, all after it must
// be. True when the item was optional.
bool TakeOptionalWord(ListState& s, std::string& item, size_t& itemStart) {
  if (!s.parameters) return false;
  if (StrNCmpNoCase(item.c_str(), "OPTIONAL ", 9) == 0) {
    size_t b = 9;
    while (b < item.size() && IsBlank(item[b])) ++b;
    item.erase(0, b);
    itemStart += b;
    return true;
  }
  if (s.optionalSeen) ReportError("All arguments after the first optional paramter must be optional.");
  return false;
}

// The part of an item before any "=": the name, its dimensions, and the rest (the As clause).
struct ItemDeclaration {
  std::string name;
  uint32_t dims[3] = {1, 1, 1};
  int dimCount = 0;
  std::string rest;
};

// Reads the name (the first word) and the dimensions in parentheses; a "*" before "(" makes the
// parentheses part of a pointer type instead. False after reporting.
bool ReadItemDeclaration(const std::string& decl, const std::string& shownItem, const ListState& s,
                         ItemDeclaration& d) {
  size_t nameEnd = 0;
  while (nameEnd < decl.size() && !IsBlank(decl[nameEnd]) && decl[nameEnd] != '(' && decl[nameEnd] != '\r' &&
         decl[nameEnd] != '\n')
    ++nameEnd;
  d.name = decl.substr(0, nameEnd);
  d.rest = decl.substr(nameEnd);
  size_t open = decl.find('(');
  bool hasDims = open != std::string::npos;
  if (hasDims) {
    size_t b = open;
    while (b > 0 && IsBlank(decl[b - 1])) --b;
    if (b >= 2 && decl[b - 1] == '*' && IsBlank(decl[b - 2])) hasDims = false;
  }
  if (hasDims) {
    size_t close = ItemEnd(decl, open + 1);
    while (close != std::string::npos && close < decl.size() && decl[close] == ',')
      close = ItemEnd(decl, close + 1);
    if (close == std::string::npos || close >= decl.size() || decl[close] != ')') {
      ReportError("%s is missing the ) character.", shownItem.c_str());
      return false;
    }
    d.dimCount = ReadDimensions(decl.substr(open + 1, close - open - 1), d.name, s, d.dims);
    // What stands between the name and "(" still counts: "x As LONG (3)" keeps its type.
    d.rest = decl.substr(nameEnd, open - nameEnd) + decl.substr(close + 1);
  }
  if (d.name.empty()) {
    ReportError("Invalid Variable declaration %s.", shownItem.c_str());
    return false;
  }
  return true;
}

// The type after the name: FLOAT when nothing follows, else an "As" clause and nothing after it. False
// after reporting (or when the clause reported).
bool ReadItemType(const std::string& rest, const std::string& shownItem, AsType& as, DataType& type) {
  std::string after = Trimmed(rest);
  if (after.empty()) return true;
  if (after.size() < 2 || StrNCmpNoCase(after.c_str(), "AS", 2) != 0 ||
      (after.size() != 2 && !IsBlank(after[2]))) {
    ReportError("Invalid Variable declaration %s.", shownItem.c_str());
    return false;
  }
  const char* end = nullptr;
  type = ParseAsType(after.c_str() + 2, gCurrentStructureType != 0, &as, &end);
  if (as.failed) return false;
  if (!Trimmed(end).empty()) {
    ReportError("Invalid Variable declaration %s.", shownItem.c_str());
    return false;
  }
  return true;
}

// A parameter counts for its routine; an optional one needs its default, a required one has none.
void CountParameter(ListState& s, bool optional, bool hasInit, const std::string& name) {
  if (gCurrentSub != nullptr) ++gCurrentSub->paramCount;
  if (optional) {
    s.optionalSeen = true;
    if (!hasInit) ReportError("Optional parameter %s requires initialization.", name.c_str());
  } else if (hasInit) {
    ReportError("Required parameter p cannot be initialized.");
  }
}

// A variable of a StructureType: its element count, and its place in the parameter list when it is one.
void DeclareStructureItem(const ListState& s, DataType type, const AsType& as, const ItemDeclaration& d) {
  uint64_t count = 1;
  for (uint32_t dim : d.dims) count = std::min<uint64_t>(count * dim, INT32_MAX);
  if (gCurrentStructureType == 0) gFamilyServices.findStructureType(as.structureName.c_str(), 1);
  int32_t position = s.parameters && gCurrentSub != nullptr ? gCurrentSub->paramCount : 0;
  gFamilyServices.declareStructureVariable(StructureTypeId(type), d.name.c_str(), static_cast<int32_t>(count),
                                           s.kind, position);
}

// A member of the open StructureType takes its initial values into the type's record.
void AddOpenStructureMember(const ListState& s, FieldRecord* d, const uint8_t* initial) {
  if (s.members && gCurrentStructureType != 0)
    gFamilyServices.addStructureField(HostPtr<StructureTypeRecord>(gCurrentStructureType), d, initial);
}

// The initial values after the item's "=" at `eqAt` into a block of their own. When the list took
// further lines, the declaration list goes on after its "}".
void ReadItemInitialValues(ListState& s, FieldRecord* d, const char* name, DataType type, const AsType& as,
                           size_t eqAt, size_t itemEnd) {
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(d->bytes)));
  VariableRecordOf(d)->initialValues = AddrOf(block);
  InitTarget t{name, type, block, 4, d->count};
  if (type == kTypeDouble) t.step = 8;
  if (type == kTypeUint1) t.step = 1;
  if (type == kTypeString) {
    t.step = std::max<uint32_t>(as.size, 1);
    t.elements = d->bytes / t.step;
  }
  std::string before = s.text;
  s.pos = eqAt + 1;
  ReadInitialValues(s, t, itemEnd);
  AddOpenStructureMember(s, d, block);
  if (s.text != before || s.pos > itemEnd) {
    size_t next = ItemEnd(s.text, s.pos);
    s.pos = next == std::string::npos ? s.text.size() : next;
  } else {
    s.pos = itemEnd;
  }
}

// One item of a list, from s.pos to itemEnd.
void DeclareItem(ListState& s, size_t itemEnd) {
  size_t itemStart = s.pos;
  while (itemStart < itemEnd && IsSpace(s.text[itemStart])) ++itemStart;
  std::string item = s.text.substr(itemStart, itemEnd - itemStart);
  s.pos = itemEnd;
  const std::string shownItem = Trimmed(item);
  if (TakeFunctionResultType(s, item)) return;
  bool optional = TakeOptionalWord(s, item, itemStart);

  size_t eq = FindTopLevel(item, '=');
  ItemDeclaration decl;
  if (!ReadItemDeclaration(item.substr(0, eq), shownItem, s, decl)) return;
  AsType as;
  DataType type = kTypeFloat;
  if (!ReadItemType(decl.rest, shownItem, as, type)) return;
  uint8_t kind = s.kind;
  if (kind != kKindLocal && checkNewName(decl.name.c_str()) < 0) return;
  bool hasInit = eq != std::string::npos;
  if (s.parameters) CountParameter(s, optional, hasInit, decl.name);
  if (IsStructureType(type)) {
    DeclareStructureItem(s, type, as, decl);
    return;
  }

  uint32_t head[kOperandHeadWords] = {};
  uint32_t kindWord = (static_cast<uint32_t>(decl.dimCount) << 24) | kind;
  FieldRecord* d = CreateVariable(decl.dims, decl.name.c_str(), head, kindWord, as.size, 0, type, -1, 1);
  if (d == nullptr) {
    s.ended = true;
    return;
  }
  VariableRecord* v = VariableRecordOf(d);
  if (as.routine != nullptr) v->option = AddrOf(as.routine);
  v->flags |= as.pointerOp;
  v->oneCharFlag = as.oneByteString;
  if (!s.parameters && kind == kKindLocal && gCurrentSub != nullptr) ++gCurrentSub->localCount;
  if (!hasInit || d->bytes == 0) {
    AddOpenStructureMember(s, d, nullptr);
    return;
  }
  ReadItemInitialValues(s, d, decl.name.c_str(), type, as, itemStart + eq, itemEnd);
}

void ReadDeclarationList(ListState& s) {
  while (!s.ended) {
    while (s.pos < s.text.size() && (IsSpace(s.text[s.pos]) || s.text[s.pos] == ',')) ++s.pos;
    if (s.pos >= s.text.size()) return;
    size_t end = ItemEnd(s.text, s.pos);
    if (end == std::string::npos) return;
    if (end == s.pos) {  // a ")" or "}" that closes nothing
      ++s.pos;
      continue;
    }
    DeclareItem(s, end);
    if (s.pos < s.text.size()) ++s.pos;  // past the "," or ")" that ended the item
  }
}

std::string StatementForMessages(const char* text) {
  const char* statement = gStatementCopy != nullptr && gStatementCopy[0] != 0 ? gStatementCopy : text;
  return Trimmed(statement);
}

}  // namespace

void SetListLineReader(ListLineReader reader) { listLineReader = reader; }

// ---- the Sub table ----

int FindSubForCall(const char* word) {
  SubRecord* sub = FindSub(word);
  return sub != nullptr && sub->returnType == 0 ? instr::kCall : 0;
}

LoggerAddr StaticResultWord() {
  static LoggerAddr word = AddrOf(StaticAlloc(8));
  return word;
}

// ---- declarations ----

bool DeclareRoutine(bool isFunction, char* text) {
  char* p = text;
  while (*p == '(' || IsBlank(*p) || *p == ',') ++p;
  char* end = p;
  while (*end != 0 && std::strchr(kStatementSeparators, *end) == nullptr) ++end;
  if (end == p) {
    ReportError("Too few parameters in instruction.");
    return false;
  }
  std::string name(p, end);

  SubRecord* sub = NewSub();
  gCurrentSub = sub;
  if (name.size() > static_cast<size_t>(kSubNameLimit)) {
    ReportError("Subroutine name %s... is too large; max is %d characters.",
                name.substr(0, kSubNameLimit + 1).c_str(), kSubNameLimit);
  }
  uint8_t number[8];
  if (ParseNumber(name.c_str(), number, kNumberOwnType) != 0)
    ReportError("Subroutine name %s illegal; cannot be numeric.", name.c_str());
  StrCopyBounded(sub->name, name.c_str(), sizeof sub->name);
  sub->result = StaticResultWord();
  sub->firstVariable = gVariableCount;
  sub->returnType = isFunction ? static_cast<int32_t>(kTypeFloat) : 0;
  NameNewestSub();

  ListState s;
  s.kind = kKindLocal;
  s.parameters = true;
  s.isFunction = isFunction;
  s.statement = StatementForMessages(text);
  char* list = end;
  while (IsBlank(*list) || *list == '(' || *list == ')') ++list;
  s.text = list;
  ReadDeclarationList(s);
  return true;
}

void DeclareVariableList(uint8_t kind, char* text) {
  std::string list = Trimmed(text != nullptr ? text : "");
  // Inside a StructureType the statement itself is the member list, with or without its leading Dim.
  if (gCurrentStructureType != 0 && list.size() > 4 && StrNCmpNoCase(list.c_str(), "DIM", 3) == 0 &&
      IsBlank(list[3]))
    list = Trimmed(list.substr(4));
  if (list.empty()) {
    ReportError("Variable not named.");
    return;
  }
  ListState s;
  s.kind = kind == kKindDim && (gCurrentSub != nullptr || gCurrentStructureType != 0) ? kKindLocal : kind;
  s.members = kind == kKindDim && gCurrentStructureType != 0;
  s.statement = StatementForMessages(text);
  s.text = list;
  ReadDeclarationList(s);
}

DataType ParseAsType(const char* text, bool structureAllowed, AsType* as, const char** end) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  const char* q = p;
  while (*q != 0 && !IsSpace(*q) && *q != ',' && *q != '=' && *q != '*' && *q != ')') ++q;
  std::string word(p, q);
  *end = q;
  bool pointer = !word.empty() && word.back() == '!';
  std::string base = pointer ? word.substr(0, word.size() - 1) : word;
  auto is = [&](const char* w) { return StrEqualNoCase(base.c_str(), w) == 0; };

  if (pointer) {
    uint16_t op = 0;
    if (is("BOOLEAN") || is("LONG")) op = kPointerLong;
    else if (is("STRING")) op = kPointerString;
    else if (is("FLOAT")) op = kPointerFloat;
    else if (is("DOUBLE")) op = kPointerDouble;
    else if (is("UINT1")) op = kPointerUint1;
    if (op == 0) {
      if (SubRecord* sub = base.empty() ? nullptr : FindSub(base.c_str())) {
        op = kPointerFloat;
        switch (static_cast<DataType>(sub->returnType) & 0x7F) {
          case kTypeUint1: op |= kResultFlagUint1; break;
          case kTypeLong: op |= kResultFlagLong; break;
          case kTypeString: op |= kResultFlagString; break;
          case kTypeDouble: op |= kResultFlagDouble; break;
          default: break;
        }
        as->routine = sub;
      } else if (uint32_t id = base.empty() ? 0 : gFamilyServices.findStructureType(base.c_str(), 0)) {
        // The flag half of a variable record holds the pointer form in its low 15 bits.
        op = static_cast<uint16_t>((id << 10) & 0x7FFF);
      } else {
        ReportError("Variable Type %s not supported", word.c_str());
        op = kPointerFloat;
      }
    }
    as->pointerOp = op;
    return kTypeLong;
  }

  if (is("BOOLEAN")) return kTypeBoolean;
  if (is("LONG")) return kTypeLong;
  if (is("FLOAT") || is("IEEE4B")) return kTypeFloat;
  if (is("DOUBLE")) return kTypeDouble;
  if (is("UINT1")) return kTypeUint1;
  if (structureAllowed && is("FP2")) return kTypeFp2;
  if (structureAllowed && is("UINT2")) return kTypeUint2;
  if (!is("STRING")) {
    if (uint32_t id = word.empty() ? 0 : gFamilyServices.findStructureType(word.c_str(), 0)) {
      as->structureName = word;
      return StructureTypeCode(id);
    }
    ReportError("Variable Type %s not supported", word.c_str());
    return kTypeFloat;
  }

  as->size = kDefaultStringLength;
  const char* r = q;
  while (IsSpace(*r)) ++r;
  if (*r == '*') {
    ++r;
    while (IsSpace(*r)) ++r;
    const char* sizeEnd = r;
    while (*sizeEnd != 0 && *sizeEnd != ',' && *sizeEnd != '=') ++sizeEnd;
    *end = sizeEnd;
    std::string sizeText = Trimmed(std::string(r, sizeEnd));
    if (sizeText.empty()) {
      ReportError("Size of string missing.");
      as->failed = true;
      return kTypeString;
    }
    int32_t n = 0;
    if (!ParseConstParameter(sizeText.c_str(), &n)) {
      as->failed = true;
      return kTypeString;
    }
    // In 64 bits: a huge length stays huge (at most 2^31 bytes) instead of wrapping to a small size. A
    // variable of it is refused with its data area when pass 1 ends.
    as->size = static_cast<uint32_t>(StringStorageLength(n));
    as->oneByteString = n == 1 ? 1 : 0;
  } else if (*r != 0 && *r != ',' && *r != '=') {
    const char* w = r;
    while (*w != 0 && !IsSpace(*w) && *w != ',' && *w != '=') ++w;
    std::string following(r, w);
    ReportError("Syntax error at %s, should be * %s.", following.c_str(), following.c_str());
    as->failed = true;
  } else {
    *end = r;
  }
  return kTypeString;
}

int checkNewName(const char* name) {
  for (const char* p = name; *p != 0; ++p) {
    if (!IsNameChar(*p)) {
      ReportError("Invalid variable or constant name: %s.", name);
      return -3;
    }
  }
  if (FindGlobalVariableIndex(name, true) >= 0) {
    ReportError("%s already declared as a variable.", name);
    return -1;
  }
  if (LookupFunction(name) != kTokenNotFunction) {
    ReportError("%s already defined as an internal function.", name);
    return -2;
  }
  if (FindSub(name) != nullptr) ReportError("%s already declared as a function.", name);
  return 0;
}

// ---- constant values ----

int32_t LookupVariableIndex(const char* name) {
  if (gCurrentSub != nullptr) {
    for (int32_t i = std::max(gCurrentSub->firstVariable, 0); i < gVariableCount; ++i)
      if (gVariables[i].kind == kKindLocal && NameIs(name, gVariables[i])) return i;
  }
  return FindGlobalVariableIndex(name, true);
}

namespace {

// Anything but a plain number, constant name or text: compiled as an expression and evaluated at once.
ConstRead CompileConstValue(const std::string& t, ConstKind kind, ConstValue* value) {
  // A value of its own type keeps a text, LONG or DOUBLE result as it is.
  ExprMode mode = kind == ConstKind::kLong     ? kModeLongRequired
                  : kind == ConstKind::kDouble ? kModeDoubleRequired
                  : kind == ConstKind::kText   ? kModeWantText
                  : kind == ConstKind::kOwn    ? kModeTextAllowed | kModeLongAccepted | kModeDoubleAccepted
                  : kind == ConstKind::kData   ? kModeLongAccepted
                                               : 0;
  uint32_t result[3] = {};
  gExprConstFlags = 0;
  int32_t error = CompileExpression(t.c_str(), result, mode, nullptr);
  if (error != 0) {
    ReportError("%s: %s.", ExprErrorTextOf(error), Shown(t).c_str());
    return ConstRead::kFailed;
  }
  uint32_t handle = result[0];
  // An expression put off until the tables exist (a table field, an address taken with @) names
  // something that has no value yet: no constant.
  if ((gExprConstFlags & kConstFlagVariable) != 0 || HandleIsDeferred(handle)) return ConstRead::kVariable;
  LoggerAddr at = (handle & kHandleData) != 0 ? HandleEntry(handle)
                                               : EvaluateConstantCode(HandleEntry(handle), Shown(t).c_str());
  if (at == 0) return ConstRead::kFailed;
  const uint8_t* p = HostPtr<const uint8_t>(at);
  if ((handle & kHandleText) != 0) {
    value->type = kTypeString;
    value->text = reinterpret_cast<const char*>(p);
  } else if ((handle & kHandleDouble) != 0) {
    value->type = kTypeDouble;
    value->d = LoadAt<double>(p);
    value->f = static_cast<float>(value->d);
  } else if ((handle & kHandleLong) != 0) {
    value->type = kTypeLong;
    value->l = LoadAt<int32_t>(p);
    value->f = static_cast<float>(value->l);
    value->d = value->l;
  } else {
    value->type = kTypeFloat;
    value->f = LoadAt<float>(p);
    value->d = value->f;
  }
  // The wanted kind takes the value as it came.
  if (kind == ConstKind::kLong && value->type != kTypeLong) value->l = FloatToLongSaturated(value->f);
  if (kind == ConstKind::kFloat && value->type == kTypeLong) value->f = static_cast<float>(value->l);
  if (kind == ConstKind::kDouble && value->type != kTypeDouble)
    value->d = value->type == kTypeLong ? value->l : value->f;
  return ConstRead::kValue;
}

}  // namespace

ConstRead ReadConstValue(const char* text, ConstKind kind, ConstValue* value) {
  std::string t = Trimmed(text != nullptr ? text : "");
  if (t.empty()) return ConstRead::kEmpty;
  // An expression keeps the blanks it ends with (they show in its messages); only line ends go.
  std::string expression = text;
  while (!expression.empty() && (expression.back() == '\r' || expression.back() == '\n')) expression.pop_back();
  expression.erase(0, expression.find_first_not_of(" \t"));
  std::string literal;
  if (Unquote(t, &literal)) {
    if (kind == ConstKind::kText || kind == ConstKind::kOwn || kind == ConstKind::kData) {
      value->type = kTypeString;
      value->text = literal;
      return ConstRead::kValue;
    }
  }
  uint8_t bytes[8] = {};
  int32_t token = 0;
  switch (kind) {
    case ConstKind::kLong:
      token = ParseNumber(t.c_str(), bytes, kNumberLong);
      if (token != 0) {
        value->type = kTypeLong;
        value->l = LoadAt<int32_t>(bytes);
      }
      break;
    case ConstKind::kFloat:
      token = ParseNumber(t.c_str(), bytes, kNumberFloat);
      if (token != 0) {
        value->type = kTypeFloat;
        value->f = LoadAt<float>(bytes);
      }
      break;
    case ConstKind::kDouble:
      token = ParseNumber(t.c_str(), bytes, kNumberDouble);
      if (token != 0) {
        value->type = kTypeDouble;
        value->d = LoadAt<double>(bytes);
      }
      break;
    case ConstKind::kText:
    case ConstKind::kOwn:
    case ConstKind::kData:
      token = ParseNumber(t.c_str(), bytes, kNumberOwnType);
      if (token == kTokenTextConstant) {
        value->type = kTypeString;
        const char* s = HostPtr<const char>(LoadAt<LoggerAddr>(bytes));
        value->text = s != nullptr ? s : "";
      } else if (kind == ConstKind::kText) {
        // A number given for a text needs the expression compiler's conversion.
        token = 0;
      } else if (token == kTokenLongLiteral) {
        value->type = kTypeLong;
        value->l = LoadAt<int32_t>(bytes);
      } else if (token == kTokenFloatLiteral) {
        value->type = kTypeFloat;
        value->f = LoadAt<float>(bytes);
      } else if (token == kTokenDoubleLiteral) {
        value->type = kTypeDouble;
        value->d = LoadAt<double>(bytes);
      }
      break;
  }
  if (token != 0) return ConstRead::kValue;
  if (IsIdentifier(t) && LookupVariableIndex(t.c_str()) >= 0) return ConstRead::kVariable;
  return CompileConstValue(expression, kind, value);
}

void ReportConstReadFailure(ConstRead result, const char* text) {
  std::string t = Shown(Trimmed(text != nullptr ? text : ""));
  switch (result) {
    case ConstRead::kVariable:
      ReportError("Variable illegal in Parameter: %s.", t.c_str());
      break;
    case ConstRead::kEmpty:
      ReportError("Invalid or missing parameter.");
      break;
    case ConstRead::kValue:
    case ConstRead::kFailed:
      break;
  }
}
