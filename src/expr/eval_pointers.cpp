// Pointers: the address-of operations that make a pointer value, the text naming of what a pointer
// designates, and the loads and stores through a pointer. A pointer value is a LONG whose bits 20-31
// hold the designated variable's number + 1 and bits 0-19 the element offset within it (texts of a text
// array, elements otherwise); 0x800 in bits 20-31 marks a table-field pointer, whose field record, index
// and records-back number the pointer variable keeps (its option word and pointer state). A Function
// pointer is the address of the Function's SubRecord; a variable declared as a pointer to a Function
// keeps that SubRecord in its option word, and the dereference calls the Function that the value names.
#include "expr/eval_pointers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "expr/eval_fields.h"
#include "expr/eval_machine.h"
#include "values/value_conversions.h"
#include "values/address_lookup.h"
#include "values/fp2.h"

namespace {

constexpr uint32_t kVariableShift = 20;
constexpr uint32_t kOffsetMask = 0xFFFFF;
constexpr uint32_t kFieldPointerNumber = kPointerFieldNumber;
constexpr int32_t kNameTextBytes = 88;
// A name read from a text: a variable name or Table.Field, with its indices.
constexpr size_t kNamedPointerText = 160;
constexpr uint32_t kFieldPointerValue = kFieldPointerNumber << kVariableShift;

int IndexCountOf(uint32_t access) {
  switch (access & kOpBaseMask) {
    case kOpLoad1: return 1;
    case kOpLoad2: return 2;
    case kOpLoad3: return 3;
    default: return 0;
  }
}

bool IsText(const VariableRecord& v) { return v.descriptor.type == kTypeString; }

// The text length of a text variable (its last dimension).
int32_t TextLength(const VariableRecord& v) {
  return LastDimension(static_cast<int32_t>(v.d1), static_cast<int32_t>(v.d2), static_cast<int32_t>(v.d3));
}

int32_t ElementBytes(const VariableRecord& v) {
  if (IsText(v)) return TextLength(v);
  if (v.descriptor.type == kTypeDouble) return 8;
  if (v.descriptor.type == kTypeUint1) return 1;
  return 4;
}

// Elements of the variable (texts of a text variable).
int64_t ElementCount(const VariableRecord& v) {
  if (!IsText(v)) return v.count;
  int32_t length = TextLength(v);
  return length > 0 ? v.count / static_cast<uint32_t>(length) : 0;
}

// The dimensions that count elements: a text variable's text length is left out.
void ElementDims(const VariableRecord& v, int64_t dims[3]) {
  dims[0] = static_cast<int32_t>(v.d1);
  dims[1] = static_cast<int32_t>(v.d2);
  dims[2] = static_cast<int32_t>(v.d3);
  if (IsText(v)) {
    if (v.d3 > 1) {
      dims[2] = 1;
    } else if (v.d2 > 1) {
      dims[1] = 1;
    } else {
      dims[0] = 1;
    }
  }
}

// One 0-based index against its dimension: true when inside or clamped. `report` selects the bounds
// policy of the element accesses (a message while compiling); otherwise out of range is silent.
bool IndexInside(EvalState& s, int64_t* index, int64_t dimension, bool report) {
  if (*index >= 0 && *index < dimension) return true;
  if (gRunState == kRunStateClamp) {
    *index = *index < 0 || dimension < 1 ? 0 : dimension - 1;
    return true;
  }
  if (report) BoundsFailure(s);
  else End(s, 0);
  return false;
}

// The element offset of n indices (the first deepest on the stack) over dims.
bool OffsetOf(EvalState& s, const int64_t dims[3], const uint32_t* idx, int n, bool report, int64_t* out) {
  int64_t result = 0;
  for (int k = 0; k < n; ++k) {
    int64_t i = static_cast<int64_t>(static_cast<int32_t>(idx[k])) - 1;
    if (!IndexInside(s, &i, dims[k], report)) return false;
    result = k == 0 ? i : result * dims[k] + i;
  }
  *out = result;
  return true;
}

// The data areas exist only once pass 1 has ended.
bool AreaReady(const VariableRecord& v) {
  int area = v.area & 1;
  return gDataAreaBase[area] != 0 && gDataAreaEnd[area] != kDataAreaOpenEnd;
}

LoggerAddr ElementAddress(const VariableRecord& v, int64_t offset) {
  return VariableValueAddress(v) + static_cast<LoggerAddr>(offset * ElementBytes(v));
}

// The pointer value made from a variable number and an element offset; false when it does not fit.
bool MakePointer(int32_t variable, int64_t offset, uint32_t* value) {
  if (!PointerNumberFits(variable) || offset < 0 || offset > kOffsetMask)
    return false;
  *value = (static_cast<uint32_t>(variable + 1) << kVariableShift) + static_cast<uint32_t>(offset);
  return true;
}

bool IsFunctionPointer(const VariableRecord& p) {
  return p.option != 0 && p.pointerState[1] == -1 && IsDeclaredFunction(p.option);
}

// Binds the pointer variable `receiver` to a field record with its index and records-back number; a
// variable that points to a Function keeps its Function.
bool BindFieldPointer(int32_t receiver, uint32_t* field, uint32_t index, uint32_t back) {
  if (receiver < 0 || receiver >= gVariableCount) return false;
  VariableRecord& p = gVariables[receiver];
  if (IsFunctionPointer(p)) return false;
  p.option = AddrOf(field);
  p.pointerState[0] = static_cast<int32_t>(index);
  p.pointerState[1] = static_cast<int32_t>(back);
  return true;
}

// 355: the address of a table field, for the pointer variable named after the record; the index and
// records-back slots become the field-pointer value.
void AddressOfField(EvalState& s) {
  uint32_t* rec = s.pc - 1;
  s.pc += kFieldRecordWords;
  auto receiver = static_cast<int32_t>(rec[kFieldRecordWords]);
  uint32_t* pair = s.stk - 1;
  if (!BindFieldPointer(receiver, rec, pair[0], pair[1])) return End(s, 0);
  s.stk = pair;
  *s.stk = kFieldPointerValue;
}

// 346: the address of a variable element; word 2 holds the base access and (variable + 1) << 20.
void AddressOf(EvalState& s) {
  uint32_t* rec = s.pc - 1;
  s.pc += kVarRecordWords - 1;
  s.element = rec;
  uint32_t word = rec[kVarCount];
  // A Function's address: its SubRecord.
  if ((word & kOffsetMask) == 0) {
    *++s.stk = rec[kVarD1];
    return;
  }
  int n = IndexCountOf(word);
  int32_t variable = static_cast<int32_t>(word >> kVariableShift) - 1;
  if (variable < 0 || variable >= gVariableCount) return End(s, 0);
  const VariableRecord& v = gVariables[variable];
  int64_t dims[3];
  ElementDims(v, dims);
  uint32_t* idx = s.stk - (n - 1);
  if (!AreaReady(v)) return End(s, 0);
  int64_t offset = 0;
  if (!OffsetOf(s, dims, idx, n, true, &offset)) return;
  uint32_t value = 0;
  if (!MakePointer(variable, offset, &value)) return End(s, 0);
  if (n == 0) *++s.stk = value;
  else *(s.stk = idx) = value;
}

// Reads up to three decimal indices "(i, j, k)" that follow a name; returns how many.
int ReadTextIndices(const char* p, int64_t out[3]) {
  int n = 0;
  if (*p != '(') return 0;
  ++p;
  while (n < 3) {
    char* end = nullptr;
    long long value = std::strtoll(p, &end, 10);
    if (end == p) break;
    out[n++] = value;
    p = end;
    while (*p == ' ') ++p;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

// 349: the address of the variable whose name a text holds, with optional indices "(i,j,k)".
void AddressOfNamed(EvalState& s) {
  uint32_t* rec = s.pc - 1;
  // The variable record, the field record for a name that is no variable, the receiving variable.
  s.pc += kVarRecordWords - 1 + kFieldRecordWords + 1;
  s.element = rec;
  int n = IndexCountOf(rec[kVarCount]);
  int32_t area = RecordArea(rec[kVarOp]);
  if (area < 0 || area > 1 || gDataAreaBase[area] == 0 || gDataAreaEnd[area] == kDataAreaOpenEnd) return End(s, 0);
  // The text element that holds the name.
  int32_t d1 = static_cast<int32_t>(rec[kVarD1]), d2 = static_cast<int32_t>(rec[kVarD2]),
          d3 = static_cast<int32_t>(rec[kVarD3]);
  int32_t length = LastDimension(d1, d2, d3);
  // The texts of the variable: its dimensions without the text length.
  int64_t dims[3] = {d3 > 1 || d2 > 1 ? d1 : 1, d3 > 1 ? d2 : 1, 1};
  uint32_t* idx = s.stk - (n - 1);
  int64_t row = 0;
  if (n > 0 && !OffsetOf(s, dims, idx, n > 2 ? 2 : n, true, &row)) return;
  LoggerAddr text = gDataAreaBase[area] + 4 * rec[kVarOffset] + static_cast<LoggerAddr>(row * length);
  if (length < 1 || text + static_cast<uint64_t>(length) > gDataAreaEnd[area]) return BoundsFailure(s);
  char name[kNamedPointerText] = {};
  std::memcpy(name, HostPtr<const char>(text), std::min<size_t>(sizeof name - 1, static_cast<size_t>(length)));
  char* open = std::strchr(name, '(');
  int64_t given[3] = {1, 1, 1};
  int indices = 0;
  if (open != nullptr) {
    indices = ReadTextIndices(open, given);
    *open = '\0';
  }
  int32_t found = -1;
  for (int32_t i = 0; i < gVariableCount && found < 0; ++i) {
    const char* candidate = FieldName(&gVariables[i].descriptor);
    if (candidate != nullptr && StrCmpNoCase(candidate, name) == 0) found = i;
  }
  if (found < 0) {
    uint32_t* field = rec + kVarRecordWords;
    auto receiver = static_cast<int32_t>(rec[kVarRecordWords + kFieldRecordWords]);
    int32_t index = indices > 0 ? static_cast<int32_t>(given[0]) : 1;
    int32_t back = indices > 1 ? static_cast<int32_t>(given[1]) : 1;
    if (!ResolveNamedFieldPointer(field, name) || !BindFieldPointer(receiver, field, static_cast<uint32_t>(index),
                                                             static_cast<uint32_t>(back)))
      return End(s, 0);
    if (n == 0) *++s.stk = kFieldPointerValue;
    else *(s.stk = idx) = kFieldPointerValue;
    return;
  }
  const VariableRecord& v = gVariables[found];
  int64_t vd2 = static_cast<int32_t>(v.d2), vd3 = static_cast<int32_t>(v.d3);
  int64_t i1 = given[0], i2 = indices > 1 ? given[1] : 1, i3 = indices > 2 ? given[2] : 1;
  int64_t offset;
  if (IsText(v)) offset = v.d3 > 1 ? (i1 - 1) * vd2 + i2 - 1 : v.d2 > 1 ? i1 - 1 : 0;
  else offset = ((i1 - 1) * vd2 + i2 - 1) * vd3 + i3 - 1;
  // An offset outside the variable would reach into the variable number: no pointer.
  uint32_t value = 0;
  if (offset >= ElementCount(v) || !MakePointer(found, offset, &value)) return End(s, 0);
  if (n == 0) *++s.stk = value;
  else *(s.stk = idx) = value;
}

// 255: the name of what the pointer variable designates.
void PointerNameText(EvalState& s) {
  uint32_t* rec = s.pc - 1;
  s.pc += kVarRecordWords - 1 + 2;
  s.element = rec;
  int n = IndexCountOf(rec[kVarCount]);
  char* buffer = HostPtr<char>(rec[kVarRecordWords]);
  int32_t pointer = static_cast<int32_t>(rec[kVarRecordWords + 1]);
  if (buffer == nullptr || pointer < 0 || pointer >= gVariableCount) return End(s, 0);
  const VariableRecord& p = gVariables[pointer];
  if (!AreaReady(p)) return End(s, 0);
  int64_t dims[3] = {static_cast<int32_t>(p.d1), static_cast<int32_t>(p.d2), static_cast<int32_t>(p.d3)};
  uint32_t* idx = s.stk - (n - 1);
  int64_t element = 0;
  if (!OffsetOf(s, dims, idx, n, true, &element)) return;
  if (element >= p.count) return BoundsFailure(s);
  uint32_t value = *HostPtr<uint32_t>(VariableValueAddress(p) + static_cast<LoggerAddr>(element * 4));
  uint32_t number = value >> kVariableShift;
  if (number == kFieldPointerNumber) {
    const uint32_t* field = HostPtr<const uint32_t>(p.option);
    if (field == nullptr) return End(s, 0);
    FieldPointerName(field, p.pointerState[0], p.pointerState[1], buffer, kNameTextBytes);
  } else {
    if (number < 1 || static_cast<int32_t>(number) > gVariableCount) return BoundsFailure(s);
    const char* name = FieldName(&gVariables[number - 1].descriptor);
    uint32_t offset = value & kOffsetMask;
    if (offset == 0) std::snprintf(buffer, kNameTextBytes, "%s", name != nullptr ? name : "");
    else std::snprintf(buffer, kNameTextBytes, "%s(%u)", name != nullptr ? name : "", offset + 1);
  }
  if (n == 0) *++s.stk = AddrOf(buffer);
  else *(s.stk = idx) = AddrOf(buffer);
  TextEnd(s);
}

// The leading decimal integer of a text, saturated to 32 bits.
int32_t LeadingInteger(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// What a dereference found: the designated element (a field pointer's value buffer) and its type.
struct Target {
  DataType type = kTypeFloat;
  LoggerAddr address = 0;
  int32_t textLength = 0;
  int64_t elements = 0;  // what ARRAYLENGTH answers
};

}  // namespace

const FieldRecord* dereferencePointer(LoggerAddr* f, const uint32_t* record, uint32_t** element, uint32_t* stk,
                                      LoggerAddr* functionPointer) {
  int32_t pointer = static_cast<int32_t>(record[1]);
  if (pointer < 0 || pointer >= gVariableCount) return nullptr;
  const VariableRecord& p = gVariables[pointer];
  if (!AreaReady(p)) return nullptr;
  uint32_t value = *HostPtr<uint32_t>(VariableValueAddress(p));
  if (IsFunctionPointer(p)) {
    // The Function the value names is handed back for the call that follows.
    if (functionPointer != nullptr && IsDeclaredFunction(value)) *functionPointer = value;
    return nullptr;
  }
  uint32_t number = value >> kVariableShift;
  if (number < 1 || static_cast<int32_t>(number) > gVariableCount) return nullptr;
  const VariableRecord& v = gVariables[number - 1];
  if (!AreaReady(v)) return nullptr;
  int n = IndexCountOf(record[3]);
  int64_t offset = value & kOffsetMask;
  const uint32_t* idx = stk - (n - 1);
  if (n == 1) {
    offset += static_cast<int64_t>(static_cast<int32_t>(idx[0])) - 1;
  } else if (n > 1) {
    int64_t dims[3];
    ElementDims(v, dims);
    int64_t moved = 0;
    for (int k = 0; k < n; ++k) {
      int64_t i = static_cast<int64_t>(static_cast<int32_t>(idx[k])) - 1;
      if (i < 0 || i >= dims[k]) {
        if (gRunState != kRunStateClamp) return nullptr;
        i = i < 0 || dims[k] < 1 ? 0 : dims[k] - 1;
      }
      moved = k == 0 ? i : moved * dims[k] + i;
    }
    offset += moved;
  }
  if (offset < 0 || offset >= ElementCount(v) || offset > kOffsetMask) return nullptr;
  *f = ElementAddress(v, offset);
  *element = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(&v));
  return &v.descriptor;
}

LoggerAddr PointerElementAddress(uint32_t value, LoggerAddr* address, uint32_t** element) {
  int32_t variable = static_cast<int32_t>(value >> kVariableShift) - 1;
  if (variable < 0 || variable >= gVariableCount) return 0;
  const VariableRecord& v = gVariables[variable];
  int64_t offset = value & kOffsetMask;
  if (offset >= ElementCount(v) || !AreaReady(v)) return 0;
  *address = ElementAddress(v, offset);
  *element = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(&v));
  return AddrOf(&v);
}

namespace {

bool IsEnd(uint32_t op) {
  op &= ~kOpByte;
  return op == kOpEnd || op == (kOpEnd | kOpLong) || op == (kOpEnd | kOpDouble);
}

// The index and records-back number of a field pointer, moved by the indices written on the pointer:
// one index moves the records-back number, two move the index and the records-back number.
void FieldPointerPair(const VariableRecord& p, uint32_t value, const uint32_t* idx, int n, uint32_t pair[2]) {
  int64_t index = p.pointerState[0];
  int64_t back = p.pointerState[1];
  if (n == 1) {
    back += static_cast<int32_t>(idx[0]) - int64_t{1};
  } else if (n > 1) {
    index += static_cast<int32_t>(idx[0]) - int64_t{1};
    back += static_cast<int32_t>(idx[1]) - int64_t{1};
  }
  index += value & kOffsetMask;
  pair[0] = static_cast<uint32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
  pair[1] = static_cast<uint32_t>(std::clamp<int64_t>(back, INT32_MIN, INT32_MAX));
}

// A field pointer's load: the field read into its record's value buffer.
bool DesignateField(uint32_t* field, const uint32_t pair[2], Target* target) {
  FieldValue value;
  if (!ReadFieldForPointer(field, pair, &value)) return false;
  target->type = value.type;
  target->address = value.address;
  target->textLength = value.textLength;
  target->elements = value.elements;
  return true;
}

enum class Designated { kEnded, kElement, kFunction };

// The dereference common to loads and stores. A store (`value` its slot) through a field pointer is
// done here and ends the evaluation. A Function pointer's load writes the Function into the call that
// follows the pointer record and drops the pointer's indices.
Designated Designate(EvalState& s, const uint32_t* record, uint32_t* idxTop, Target* target,
                     const uint32_t* value) {
  int32_t pointer = static_cast<int32_t>(record[1]);
  int n = IndexCountOf(record[3]);
  uint32_t* idx = idxTop - (n - 1);
  if (pointer >= 0 && pointer < gVariableCount) {
    VariableRecord& p = gVariables[pointer];
    if (!AreaReady(p)) {
      End(s, 0);
      return Designated::kEnded;
    }
    uint32_t pointerValue = *HostPtr<uint32_t>(VariableValueAddress(p));
    if (IsFunctionPointer(p)) {
      LoggerAddr function = 0;
      LoggerAddr f = 0;
      uint32_t* element = nullptr;
      dereferencePointer(&f, record, &element, idxTop, &function);
      uint32_t* call = const_cast<uint32_t*>(record) + kPointerRecordWords + record[2];
      if (value != nullptr || function == 0 || call[kFnMarker] != kFunctionRecordMarker) {
        End(s, 0);
        return Designated::kEnded;
      }
      call[kFnSubRecord] = function;
      s.stk = idx - 1;
      return Designated::kFunction;
    }
    if ((pointerValue >> kVariableShift) == kFieldPointerNumber) {
      auto* field = HostPtr<uint32_t>(p.option);
      uint32_t pair[2];
      FieldPointerPair(p, pointerValue, idx, n, pair);
      if (field != nullptr && value != nullptr) StoreTableFieldOperand(field, s.op, pair, value);
      if (field == nullptr || value != nullptr || !DesignateField(field, pair, target)) {
        End(s, 0);
        return Designated::kEnded;
      }
      s.f = target->address;
      return Designated::kElement;
    }
  }
  LoggerAddr f = 0;
  uint32_t* element = nullptr;
  const FieldRecord* found = dereferencePointer(&f, record, &element, idxTop, nullptr);
  if (found == nullptr) {
    End(s, 0);
    return Designated::kEnded;
  }
  s.f = f;
  s.element = element;
  const VariableRecord& v = *VariableRecordOf(found);
  target->type = v.descriptor.type;
  target->address = f;
  target->textLength = TextLength(v);
  target->elements = ElementCount(v);
  return Designated::kElement;
}

// Pushes a DOUBLE in place of n index slots (or above the top), with the DOUBLE slot discipline.
void PushDouble(EvalState& s, uint32_t* idx, int n, double value, bool finish) {
  if (n != 0) s.stk = idx;
  else s.stk += DoubleBelowAtFirstSlot(s) ? 2 : 1;
  StoreDouble(s.stk, value);
  if (finish) FinishDouble(s);
}

void PushWord(EvalState& s, uint32_t* idx, int n, uint32_t value) {
  if (n == 0) *++s.stk = value;
  else *(s.stk = idx) = value;
}

void PointerStore(EvalState& s, const uint32_t* record);

// The start of a dereference load: the pointer record read, the indices written on the pointer (n of
// them, the first at *idx) and what they designate. False when the evaluation ended or went on into the
// call of a Function pointer.
bool BeginLoad(EvalState& s, int* n, uint32_t** idx, Target* t) {
  const uint32_t* record = s.pc - 1;
  s.pc += kPointerRecordWords - 1;
  *n = IndexCountOf(record[3]);
  *idx = s.stk - (*n - 1);
  return Designate(s, record, s.stk, t, nullptr) == Designated::kElement;
}

// An integer element of a field or variable (UINT1, BOOL8, UINT2, LONG, BOOLEAN, UINT4, NSEC seconds).
bool IntegerAt(DataType type, const uint8_t* p, int64_t* out) {
  switch (type) {
    case kTypeUint1:
    case kTypeBool8: *out = *p; return true;
    case kTypeUint2: *out = LoadAt<uint16_t>(p); return true;
    case kTypeUint4: *out = LoadAt<uint32_t>(p); return true;
    case kTypeLong:
    case kTypeBoolean:
    case kTypeNsec: *out = LoadAt<int32_t>(p); return true;
    default: return false;
  }
}

// Loads 91, 219, 603 and byte 91: the designated value, converted to the type the code expects so
// that the stack keeps the shape the compiler counted.
void DereferenceLoad(EvalState& s) {
  int n;
  uint32_t* idx;
  Target t;
  if (!BeginLoad(s, &n, &idx, &t)) return;
  DataType type = t.type;
  const uint8_t* p = HostPtr<const uint8_t>(t.address);
  uint32_t op = s.op & ~kOpByte;
  if (op == (kOpDereference | kOpText)) {
    if (type != kTypeString) return End(s, 0);
    PushWord(s, idx, n, t.address);
    return TextEnd(s);
  }
  double value;
  int64_t integer = 0;
  if (type == kTypeString) {
    double d = 0;
    TextToDouble(reinterpret_cast<const char*>(p), &d);
    value = d;
  } else if (type == kTypeDouble) {
    value = LoadAt<double>(p);
  } else if (type == kTypeLong || type == kTypeBoolean) {
    value = AsFloat(LongToFloatWord(LoadAt<uint32_t>(p)));
  } else if (IntegerAt(type, p, &integer)) {
    value = static_cast<double>(integer);
  } else {
    value = AsFloat(LoadAt<uint32_t>(p));
  }
  if (op == (kOpDereference | kOpDouble)) return PushDouble(s, idx, n, value, true);
  if ((s.op & kOpByte) != 0) return PushWord(s, idx, n, static_cast<uint32_t>(TruncateToLong(value)));
  PushWord(s, idx, n, FloatWord(static_cast<float>(value)));
}

void LongDereferenceOf(EvalState& s, uint32_t* idx, int n, const Target& t);

// 347: the LONG dereference adapts to the designated type and to the operation that follows.
void DereferenceLong(EvalState& s) {
  int n;
  uint32_t* idx;
  Target t;
  if (!BeginLoad(s, &n, &idx, &t)) return;
  LongDereferenceOf(s, idx, n, t);
}

void LongDereferenceOf(EvalState& s, uint32_t* idx, int n, const Target& t) {
  DataType type = t.type;
  const uint8_t* p = HostPtr<const uint8_t>(t.address);
  // ARRAYLENGTH and TYPEOF of a dereference answer from the designated variable or field.
  uint32_t* c = s.pc;
  if (OpOf(c[0]) == (kOpByReference | kOpLong) && OpOf(c[2]) == kOpPushInline &&
      OpOf(c[4]) == (kOpCall | kOpLong) && (c[5] == 86 || c[5] == 95)) {
    uint32_t answer = c[5] == 86 ? static_cast<uint32_t>(t.elements) : type;
    s.pc += 6;
    return PushWord(s, idx, n, answer);
  }
  uint32_t next = NextOp(s);
  if (IsEnd(next)) return End(s, t.address);
  int64_t integer = 0;
  if (IntegerAt(type, p, &integer)) return PushWord(s, idx, n, static_cast<uint32_t>(integer));
  if (type == kTypeFloat || type == kTypeFp2 || type == kTypeDouble) {
    bool isDouble = type == kTypeDouble;
    double value = isDouble ? LoadAt<double>(p) : type == kTypeFp2 ? FP2ToFloat(p) : AsFloat(LoadAt<uint32_t>(p));
    if (next == kOpLongToText) {
      ++s.pc;
      s.op = isDouble ? kOpDoubleToText : kOpFloatToText;
      if (isDouble) PushDouble(s, idx, n, value, false);
      else PushWord(s, idx, n, FloatWord(static_cast<float>(value)));
      return RunConversionOp(s);
    }
    if (next == kOpLongToFloat) {
      ++s.pc;
      return PushWord(s, idx, n, FloatWord(static_cast<float>(value)));
    }
    if (next == kOpLongToDouble) {
      ++s.pc;
      return PushDouble(s, idx, n, value, true);
    }
    if (next == (kOpPointerStore | kOpLong)) {
      ++s.pc;
      s.op = isDouble ? (kOpPointerStore | kOpDouble) : kOpPointerStore;
      if (isDouble) PushDouble(s, idx, n, value, false);
      else PushWord(s, idx, n, FloatWord(static_cast<float>(value)));
      return PointerStore(s, s.pc - 1);
    }
    return PushWord(s, idx, n, static_cast<uint32_t>(TruncateToLong(value)));
  }
  // Any other type is read as text.
  const char* text = reinterpret_cast<const char*>(p);
  if (next == kOpLongToText) {
    s.pc += kTextTempWords;
    PushWord(s, idx, n, t.address);
    return TextEnd(s);
  }
  if (next == kOpLongToFloat) {
    ++s.pc;
    float value = 0;
    TextToFloat(text, &value);
    return PushWord(s, idx, n, FloatWord(value));
  }
  if (next == kOpLongToDouble) {
    ++s.pc;
    double value = 0;
    TextToDouble(text, &value);
    return PushDouble(s, idx, n, value, true);
  }
  int32_t value = 0;
  TextToLong(text, &value);
  PushWord(s, idx, n, static_cast<uint32_t>(value));
}

// Stores 92, 348, 220, 604 (byte 92 as 348): the value on top goes into the designated element,
// converted to its type.
void PointerStore(EvalState& s, const uint32_t* record) {
  s.pc = const_cast<uint32_t*>(record) + kPointerRecordWords;
  uint32_t op = s.op & ~kOpByte;
  if ((s.op & kOpByte) != 0) op = kOpPointerStore | kOpLong;
  bool doubleValue = op == (kOpPointerStore | kOpDouble);
  bool textValue = op == (kOpPointerStore | kOpText);
  bool longValue = op == (kOpPointerStore | kOpLong);
  uint32_t* valueSlot = s.stk;
  uint32_t* idxTop = s.stk - 1;
  Target t;
  if (Designate(s, record, idxTop, &t, valueSlot) != Designated::kElement) return;
  uint8_t* p = HostPtr<uint8_t>(t.address);
  const char* text = textValue ? TextAt(*valueSlot) : nullptr;
  double number = doubleValue ? LoadDouble(valueSlot)
                  : longValue ? static_cast<double>(static_cast<int32_t>(*valueSlot))
                              : static_cast<double>(AsFloat(*valueSlot));
  switch (t.type) {
    case kTypeUint1:
      *p = static_cast<uint8_t>(textValue ? LeadingInteger(text)
                                          : longValue ? static_cast<int32_t>(*valueSlot) : TruncateToLong(number));
      break;
    case kTypeLong:
    case kTypeBoolean:
      StoreAt<int32_t>(p, textValue ? LeadingInteger(text)
                                    : longValue ? static_cast<int32_t>(*valueSlot) : TruncateToLong(number));
      break;
    case kTypeString: {
      int32_t length = t.textLength;
      if (length < 1) break;
      char formatted[64];
      if (textValue) {
        CopyStringBounded(reinterpret_cast<char*>(p), text, length - 1);
        break;
      }
      if (doubleValue) std::snprintf(formatted, sizeof formatted, "%.15g", number);
      else if (longValue) std::snprintf(formatted, sizeof formatted, "%d", static_cast<int32_t>(*valueSlot));
      else std::snprintf(formatted, sizeof formatted, "%.7g", number);
      CopyStringBounded(reinterpret_cast<char*>(p), formatted, length - 1);
      break;
    }
    case kTypeDouble: {
      double d = number;
      if (textValue) TextToDouble(text, &d);
      else if (longValue && *valueSlot == kLongNan) d = DoubleNan();
      StoreAt<double>(p, d);
      break;
    }
    default: {
      float value;
      if (textValue) TextToFloat(text, &value);
      else if (longValue) value = AsFloat(LongToFloatWord(*valueSlot));
      else value = static_cast<float>(number);
      StoreAt<float>(p, value);
      break;
    }
  }
  End(s, t.address);
}

}  // namespace

void DereferenceTopAsLong(EvalState& s) {
  LoggerAddr address = 0;
  uint32_t* element = nullptr;
  LoggerAddr found = PointerElementAddress(*s.stk, &address, &element);
  if (found == 0) return End(s, 0);
  const auto& v = *HostPtr<const VariableRecord>(found);
  s.f = address;
  s.element = element;
  Target t;
  t.type = v.descriptor.type;
  t.address = address;
  t.textLength = TextLength(v);
  t.elements = ElementCount(v);
  LongDereferenceOf(s, s.stk, 1, t);
}

void RunPointerOp(EvalState& s) {
  uint32_t op = s.op & ~kOpByte;
  switch (op) {
    case kOpAddressOf:
      return AddressOf(s);
    case kOpAddressOfIndexed:
      return AddressOfNamed(s);
    case kOpAddressOfField:
      return AddressOfField(s);
    case kOpPointerNameText:
      return PointerNameText(s);
    case kOpDereference | kOpLong:
      if ((s.op & kOpByte) == 0) return DereferenceLong(s);
      return DereferenceLoad(s);
    case kOpDereference:
    case kOpDereference | kOpText:
    case kOpDereference | kOpDouble:
      return DereferenceLoad(s);
    case kOpPointerStore:
    case kOpPointerStore | kOpLong:
    case kOpPointerStore | kOpText:
    case kOpPointerStore | kOpDouble:
      return PointerStore(s, s.pc - 1);
    default:
      return End(s, AddrOf(s.pc));
  }
}
