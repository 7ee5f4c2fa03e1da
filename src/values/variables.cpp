// The symbol table: gVariables grows in place inside a span of its own, so descriptor addresses that
// went into words stay valid for the whole compile. Sizes are computed in 64 bits and the area counters
// saturate: a declaration whose size cannot be allocated makes its area too large when pass 1 ends,
// instead of wrapping to a small size.
#include "values/variables.h"

#include "values/constants.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "base/diagnostics.h"
#include "base/name_index.h"
#include "base/text_util.h"
#include "base/compile_state.h"

// Of the constant table: 0 when a new name may be taken, -1 after reporting that a constant has it.

VariableRecord* gVariables = nullptr;
int32_t gVariableCount = 0;
uint32_t gDataAreaNext[2] = {4, 4};
LoggerAddr gDataAreaBase[2] = {0, 0};
LoggerAddr gDataAreaEnd[2] = {kDataAreaOpenEnd, kDataAreaOpenEnd};
uint8_t gFoundDimCount = 0;
uint8_t gFoundCharFlag = 0;
SubRecord* gCurrentSub = nullptr;
LoggerAddr gCurrentStructureType = 0;

namespace {

int32_t gVariableCapacity = 0;

LoggerAddr EmptyText() {
  static LoggerAddr text = AddrOf(StaticAlloc(1));
  return text;
}

LoggerAddr DummyWord() {
  static LoggerAddr word = AddrOf(StaticAlloc(8));
  return word;
}

bool EndsName(char c) { return c == 0 || c == ' ' || c == '(' || c == '\t'; }

// The name cut at its end, for messages. Bounded: a name of any length reads safely.
void CutName(const char* name, int32_t length, char* to, int32_t size) {
  int32_t n = std::min(length, size - 1);
  std::memcpy(to, name, static_cast<size_t>(n));
  to[n] = 0;
}

// d1 x d2 x d3, saturated well above any size that could be allocated, and low enough that a count times
// a 32-bit element size stays within 64 bits.
uint64_t ElementCount(const uint32_t dims[3]) {
  constexpr uint64_t kSaturated = UINT32_MAX;
  uint64_t n = 1;
  for (int i = 0; i < 3; ++i) n = std::min<uint64_t>(n * dims[i], kSaturated);
  return n;
}

bool GrowVariables() {
  if (gVariableCapacity + kVariableGrowth > kVariableCapacityLimit) {
    ReportError("Out of memory.");
    return false;
  }
  int32_t bytes = (gVariableCapacity + kVariableGrowth) * static_cast<int32_t>(sizeof(VariableRecord));
  if (gVariables == nullptr) {
    gVariables = static_cast<VariableRecord*>(
        MemAllocSpan(bytes, kVariableCapacityLimit * static_cast<int32_t>(sizeof(VariableRecord))));
  } else if (MemRealloc(gVariables, bytes) == nullptr) {
    return false;
  }
  gVariableCapacity += kVariableGrowth;
  return true;
}

struct Sizes {
  uint64_t count;
  uint64_t bytes;
  uint64_t words;
};

// Count, bytes and words by type; a STRING's length becomes an extra innermost dimension.
Sizes SizesByType(uint32_t dims[3], uint64_t n, uint32_t dimCount, uint32_t size, DataType type,
                  const char* name) {
  uint64_t s = size;
  switch (type) {
    case kTypeString: {
      if (dims[2] != 1) {
        ReportError("Variable %s(%d,%d,%d) of type String illegally dimensioned.", name,
                    static_cast<int32_t>(dims[0]), static_cast<int32_t>(dims[1]),
                    static_cast<int32_t>(dims[2]));
      }
      if (dims[1] == 1 && dimCount != 2) {
        if (dims[0] == 1 && dimCount != 1) dims[0] = size;
        else dims[1] = size;
      } else {
        dims[2] = size;
      }
      // Words cover every byte even for a length that is not a multiple of 4.
      return {s * n, s * n, (s * n + 3) / 4};
    }
    case kTypeUint1:
      return {n, (n + 3) / 4 * 4, (n + 3) / 4};
    case kTypeDouble:
      // Eight bytes an element whatever size the caller gives.
      return {n, 8 * n, 2 * n};
    case kTypeFp2:
    case kTypeUint2:
      return {n, 2 * n, (n + 1) / 2};
    default:
      // One word an element, or more when the elements are larger than a word.
      return {n, s * n, std::max(n, (s * n + 3) / 4)};
  }
}

bool NameMatches(const char* name, const VariableRecord& v) {
  return StrCmpNoCase(name, HostPtr<const char>(v.descriptor.name)) == 0;
}

// The first variable of each name that is no routine local, by the upper-cased name, so that a lookup
// costs the same however many variables a program declares. Records are never renamed or removed but
// all at once, so the first record of a name stays the first.
NameIndex gFirstGlobalOfName;

// The variables of each data area in table order, which is also the order of their word offsets (the
// area counter only grows), and the aliases, which share storage with other variables.
std::vector<int32_t> gAreaVariables[2];
std::vector<int32_t> gAliasVariables;

// The byte position of a variable's value in its data area.
uint64_t BytePosition(const VariableRecord& v) { return uint64_t{v.wordOffset} * 4 + v.byteInWord; }

// Links alias `index` into the chain of its target, which is sorted by position (word offset, and byte
// within the word for the aliases of a byte array).
void LinkAlias(int32_t index, int32_t target) {
  VariableRecord& alias = gVariables[index];
  int32_t previous = -1;
  int32_t next = gVariables[target].descriptor.aliasLink < 0 ? -gVariables[target].descriptor.aliasLink : 0;
  while (next != 0 && BytePosition(gVariables[next]) <= BytePosition(alias)) {
    if (BytePosition(gVariables[next]) == BytePosition(alias)) {
      ReportError("Duplicate Alias");
      return;
    }
    previous = next;
    next = gVariables[next].descriptor.aliasLink;
  }
  alias.descriptor.aliasLink = next;
  if (previous < 0) gVariables[target].descriptor.aliasLink = -index;
  else gVariables[previous].descriptor.aliasLink = index;
}

}  // namespace

int32_t FindGlobalVariableIndex(const char* name, bool exact) {
  if (name == nullptr || EndsName(*name)) return -1;
  size_t length = 0;
  while (!EndsName(name[length])) ++length;
  // An exact comparison sees the blanks too, and no variable's name holds one.
  if (exact && name[length] != '\0') return -1;
  // Otherwise the name ends at its first blank or tab, and only blanks and tabs may follow.
  if (!exact) {
    for (size_t i = length; name[i] != '\0'; ++i)
      if (name[i] != ' ' && name[i] != '\t') return -1;
  }
  return gFirstGlobalOfName.Find(name, length);
}

const std::vector<int32_t>& VariablesOfArea(int area) { return gAreaVariables[area & 1]; }
const std::vector<int32_t>& AliasVariables() { return gAliasVariables; }

void ResetVariables() {
  gFirstGlobalOfName.Clear();
  gAreaVariables[0].clear();
  gAreaVariables[1].clear();
  gAliasVariables.clear();
  MemFree(gVariables);
  gVariables = nullptr;
  gVariableCount = 0;
  gVariableCapacity = 0;
  for (int area = 0; area < 2; ++area) {
    gDataAreaNext[area] = 4;
    gDataAreaBase[area] = DummyWord();
    gDataAreaEnd[area] = kDataAreaOpenEnd;
  }
}

void AllocateDataAreas() {
  for (int area = 0; area < 2; ++area) {
    // A counter at kDataAreaWordsRefused asks one word more than MemAlloc gives: "Out of memory." here,
    // at the line that ends pass 1.
    auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(gDataAreaNext[area] * 4)));
    gDataAreaBase[area] = AddrOf(block) + kDataAreaHeaderBytes;
    gDataAreaEnd[area] = gDataAreaBase[area] + (gDataAreaNext[area] - 4) * 4;
  }
}

FieldRecord* CreateVariable(uint32_t dims[3], const char* name, uint32_t* out, uint32_t kindWord,
                            uint32_t size, uint32_t wordOffset, DataType type, int32_t aliasOf,
                            uint32_t option, uint32_t byteInWord) {
  while (*name == ' ' || *name == '\t') ++name;
  // The name is measured only as far as messages show it, so that its whole message fits the work area.
  char shown[kMessageWorkSize / 2];
  int32_t length = 0;
  while (!EndsName(name[length]) && length < static_cast<int32_t>(sizeof shown) - 1) ++length;
  CutName(name, length, shown, sizeof shown);
  if (*name >= '0' && *name <= '9') ReportError("Variable name %s illegal, starts with a number.", shown);
  if (length > kVariableNameLimit) {
    ReportError("Name %s is too large, limit is %d characters.", shown, kVariableNameLimit);
    return nullptr;
  }

  uint8_t kind = static_cast<uint8_t>(kindWord & 0xFF);
  uint32_t dimCount = kindWord >> 24;
  uint64_t n = ElementCount(dims);
  bool isAlias = aliasOf >= 0 && aliasOf < gVariableCount && out != OutsideTable();
  uint16_t area = kind == kKindPublic ? 1 : 0;
  // An alias shares its target's storage, so it lives in the target's area.
  if (isAlias) area = gVariables[aliasOf].area;
  if (!isAlias) wordOffset = gDataAreaNext[area] - 4;

  CheckConstName(shown);

  Sizes sizes = SizesByType(dims, n, dimCount, size, type, shown);

  VariableRecord* v;
  int32_t index = -1;
  if (out == OutsideTable()) {
    v = static_cast<VariableRecord*>(MemAlloc(sizeof(VariableRecord)));
  } else {
    if (gVariableCount == gVariableCapacity && !GrowVariables()) return nullptr;
    index = gVariableCount++;
    v = &gVariables[index];
    std::memset(v, 0, sizeof *v);
    if (kind != kKindLocal) gFirstGlobalOfName.Add(name, static_cast<size_t>(length), index);
  }
  auto* nameCopy = static_cast<char*>(MemAlloc(length + 1));
  std::memcpy(nameCopy, name, static_cast<size_t>(length));

  FieldRecord& d = v->descriptor;
  d.name = AddrOf(nameCopy);
  d.firstIndex = 1;
  d.units = EmptyText();
  d.description = EmptyText();
  d.type = type;
  d.word15 = area;
  v->wordOffset = wordOffset;
  v->area = static_cast<uint8_t>(area);
  v->byteInWord = isAlias ? static_cast<uint8_t>(byteInWord & 3) : 0;
  v->count = d.count = static_cast<uint32_t>(std::min<uint64_t>(sizes.count, INT32_MAX));
  d.bytes = static_cast<uint32_t>(std::min<uint64_t>(sizes.bytes, INT32_MAX));
  v->d1 = d.d1 = dims[0];
  v->d2 = d.d2 = dims[1];
  v->d3 = d.d3 = dims[2];
  d.offset = wordOffset * 4 + v->byteInWord;
  v->pointerState[1] = -1;
  if (option > 1) v->option = option;
  if (kind != 0) {
    v->kind = kind;
    v->dimCount = static_cast<uint8_t>(dimCount);
  }

  if (index >= 0) (isAlias ? gAliasVariables : gAreaVariables[area & 1]).push_back(index);
  if (isAlias) {
    v->aliasOf = aliasOf;
    v->oneCharFlag = gVariables[aliasOf].oneCharFlag;
    LinkAlias(index, aliasOf);
  } else {
    gDataAreaNext[area] =
        static_cast<uint32_t>(std::min<uint64_t>(gDataAreaNext[area] + sizes.words, kDataAreaWordsRefused));
    v->aliasOf = -1;
    v->declarationLine = gCurrentStructureType != 0 ? 0 : static_cast<uint32_t>(gCurrentLine);
  }

  if (out != nullptr && out != OutsideTable()) {
    if (option == 1) {
      v->flags |= kVariableNotReferenced;
      out[0] = AddrOf(v);
    } else {
      std::memcpy(out, v, kOperandHeadWords * 4);
    }
  }
  return &d;
}

FieldRecord* FindVariable(const char* name, uint32_t* head, int32_t* index) {
  int32_t found = -1;
  if (gCurrentSub != nullptr) {
    int32_t wanted = gCurrentSub->paramCount + gCurrentSub->localCount;
    int32_t seen = 0;
    for (int32_t i = std::max(gCurrentSub->firstVariable, 0); i < gVariableCount && seen < wanted; ++i) {
      if (NameMatches(name, gVariables[i])) {
        found = i;
        break;
      }
      if (gVariables[i].kind == kKindLocal) ++seen;
    }
  }
  if (found < 0) found = FindGlobalVariableIndex(name, false);
  if (found < 0) return nullptr;

  VariableRecord& v = gVariables[found];
  v.flags &= static_cast<uint16_t>(~kVariableNotReferenced);
  if (head == nullptr) return &v.descriptor;
  std::memcpy(head, &v, kOperandHeadWords * 4);
  if (index != nullptr) *index = found;
  if (v.aliasOf >= 0 && v.aliasOf < gVariableCount) {
    // An alias reaches on to its target's end, and no further: its count is what the target holds from
    // the alias's first element on (texts count bytes).
    VariableRecord& target = gVariables[v.aliasOf];
    uint64_t unit = target.descriptor.type == kTypeString ? 1 : std::max(TypeSize(target.descriptor.type), 1);
    uint64_t before = BytePosition(v) > BytePosition(target) ? (BytePosition(v) - BytePosition(target)) / unit : 0;
    head[2] = before < target.count ? static_cast<uint32_t>(target.count - before) : 0;
    target.flags &= static_cast<uint16_t>(~kVariableNotReferenced);
  }
  gFoundDimCount = static_cast<uint8_t>(v.dimCount + (v.descriptor.type == kTypeString ? 1 : 0));
  gFoundCharFlag = v.oneCharFlag;
  return &v.descriptor;
}

namespace {
const VariableRecord* VariableStartingAt(uint32_t wordOffset, uint32_t area) {
  for (int32_t i = 0; i < gVariableCount; ++i)
    if (gVariables[i].wordOffset == wordOffset && gVariables[i].area == area) return &gVariables[i];
  return nullptr;
}
}  // namespace

const char* VariableNameAt(uint32_t wordOffset, uint32_t area) {
  const VariableRecord* v = VariableStartingAt(wordOffset, area);
  const char* name = v != nullptr ? FieldName(&v->descriptor) : nullptr;
  return name != nullptr ? name : " ";
}

uint32_t AddressedElementBytes(uint32_t wordOffset, uint32_t area) {
  const VariableRecord* v = VariableStartingAt(wordOffset, area);
  if (v == nullptr) return 4;
  return v->descriptor.type == kTypeDouble ? 8 : v->descriptor.type == kTypeUint1 ? 1 : 4;
}

namespace {
// A new run starts with no variables; the heap they lived in is started afresh by the reset itself.
void ForgetVariables() {
  gVariables = nullptr;
  ResetVariables();
  gCurrentSub = nullptr;
}
CompileStateReset gVariablesReset(&ForgetVariables);
}  // namespace
