// Variable access: element addressing with its bounds rules, loads, element and address results,
// stores, the compound-assignment pair and the repetition-index operations.
#include <cstring>

#include "base/clock.h"
#include "base/numeric.h"
#include "expr/eval_machine.h"
#include "expr/sequence_state.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

constexpr LoggerAddr kAreaOpenEnd = 0x7FFFFFFF;

// Number of indices of an access operation by its base.
int IndexCount(uint32_t base) {
  switch (base) {
    case kOpLoad1:
    case kOpStore1:
    case kOpShort1:
    case 84:
      return 1;
    case kOpLoad2:
    case kOpStore2:
    case kOpShort2:
    case 85:
      return 2;
    case kOpLoad3:
    case kOpStore3:
    case kOpShort3:
    case 86:
      return 3;
    default:
      return 0;
  }
}

// Element 0 of the record's variable (an alias of a byte element starts inside its word). The areas
// exist only once pass 1 has ended: before that, or for an area number that names no area, the
// evaluation ends with null.
bool RecordBase(EvalState& s, const uint32_t* rec, LoggerAddr* base) {
  int32_t area = RecordArea(rec[kVarOp]);
  if (area < 0 || area > 1 || gDataAreaBase[area] == 0 || gDataAreaEnd[area] == kAreaOpenEnd) {
    End(s, 0);
    return false;
  }
  *base = gDataAreaBase[area] + 4 * rec[kVarOffset] + RecordByteInWord(rec[kVarOp]);
  return true;
}

// True when [address, address + bytes) lies inside the record's data area; otherwise the access is
// refused as out of bounds (a record that does not fit its area is never followed).
bool InsideArea(EvalState& s, const uint32_t* rec, uint64_t address, uint64_t bytes) {
  int32_t area = RecordArea(rec[kVarOp]);
  if (address >= gDataAreaBase[area] && address + bytes <= gDataAreaEnd[area]) return true;
  BoundsFailure(s);
  return false;
}

// Checks one 0-based index against its dimension; under clamp it is moved into range.
bool CheckIndex(EvalState& s, int64_t* index, int64_t dimension) {
  if (*index >= 0 && *index < dimension) return true;
  if (gRunState == kRunStateClamp) {
    *index = *index < 0 || dimension < 1 ? 0 : dimension - 1;
    return true;
  }
  BoundsFailure(s);
  return false;
}

// The element offset of n indices (the first at idx[0], deepest on the stack).
bool ElementOffset(EvalState& s, const uint32_t* rec, const uint32_t* idx, int n, int32_t* offset) {
  if (n == 0) {
    *offset = 0;
    return true;
  }
  int64_t dims[3] = {static_cast<int32_t>(rec[kVarD1]), static_cast<int32_t>(rec[kVarD2]),
                     static_cast<int32_t>(rec[kVarD3])};
  int64_t result = 0;
  for (int k = 0; k < n; ++k) {
    int64_t i = static_cast<int64_t>(static_cast<int32_t>(idx[k])) - 1;
    if (!CheckIndex(s, &i, dims[k])) return false;
    result = k == 0 ? i : result * dims[k] + i;
  }
  *offset = static_cast<int32_t>(result);
  return true;
}

// The repetition check of the element results: offset + reps within [0, count].
bool CheckRepetitions(EvalState& s, const uint32_t* rec, int32_t offset) {
  int64_t last = static_cast<int64_t>(offset) + s.reps;
  if ((last >= 0 && last <= static_cast<int32_t>(rec[kVarCount])) || gRunState == kRunStateClamp) return true;
  BoundsFailure(s);
  return false;
}

int32_t TextSize(const uint32_t* rec) {
  return LastDimension(static_cast<int32_t>(rec[kVarD1]), static_cast<int32_t>(rec[kVarD2]),
                       static_cast<int32_t>(rec[kVarD3]));
}

// The text element of n indices. Sets s.strptr (0 when a clamped access falls outside the variable:
// then there is no text) and the bytes from it to the end of its text.
bool TextElement(EvalState& s, const uint32_t* rec, LoggerAddr base, const uint32_t* idx, int n,
                 int32_t* rest) {
  int64_t size = TextSize(rec);
  int64_t i1 = static_cast<int64_t>(static_cast<int32_t>(idx[0])) - 1;
  int64_t offset;
  if (n == 1) {
    offset = i1 * size;
  } else {
    int64_t i2 = static_cast<int64_t>(static_cast<int32_t>(idx[1])) - 1;
    int64_t row = i1 * static_cast<int32_t>(rec[kVarD2]) + i2;
    if (n == 2) {
      offset = row * size;
    } else {
      int64_t i3 = static_cast<int64_t>(static_cast<int32_t>(idx[2])) - 1;
      size = static_cast<int32_t>(rec[kVarD3]);
      offset = row * size + i3;
    }
  }
  if (size < 1 || offset < 0 || offset >= static_cast<int32_t>(rec[kVarCount])) {
    if (gRunState != kRunStateClamp) {
      BoundsFailure(s);
      return false;
    }
    s.strptr = 0;
    *rest = 0;
    return true;
  }
  s.strptr = base + static_cast<LoggerAddr>(offset);
  *rest = static_cast<int32_t>(size - offset % size);
  return true;
}

// Loads of 32-bit, DOUBLE and converted values.
void Load(EvalState& s, uint32_t* rec, LoggerAddr base, int n) {
  uint32_t* idx = s.stk - (n - 1);
  int32_t offset;
  if (!ElementOffset(s, rec, idx, n, &offset)) return;
  s.array = offset;
  bool doubleValue = s.op >= kOpLoadFloatAsDouble0 || (s.op & kOpDouble) != 0;
  bool doubleElement = doubleValue && s.op < kOpLoadFloatAsDouble0;
  LoggerAddr address = base + static_cast<LoggerAddr>(offset) * (doubleElement ? 8 : 4);
  if (!InsideArea(s, rec, address, doubleElement ? 8 : 4)) return;
  const auto* p = HostPtr<const uint32_t>(address);
  if (!doubleValue) {
    uint32_t value = *p;
    if (s.op >= kOpLoadLongAsFloat0 && s.op < kOpLoadLongAsFloat0 + 4)
      value = LongToFloatWord(value);
    if (n == 0)
      *++s.stk = value;
    else
      *(s.stk = idx) = value;
    return;
  }
  double value;
  if (s.op >= kOpLoadLongAsDouble0)
    value = static_cast<double>(static_cast<int32_t>(*p));
  else if (s.op >= kOpLoadFloatAsDouble0)
    value = static_cast<double>(AsFloat(*p));
  else
    value = LoadDouble(p);
  if (n != 0)
    s.stk = idx;
  else if (s.op >= kOpLoadFloatAsDouble0 || DoubleBelowAtFirstSlot(s))
    s.stk += 2;
  else
    s.stk += 1;
  StoreDouble(s.stk, value);
  FinishDouble(s);
}

void ElementResult(EvalState& s, uint32_t* rec, LoggerAddr base, int n) {
  int32_t offset;
  if (!ElementOffset(s, rec, s.stk - (n - 1), n, &offset)) return;
  s.array = offset;
  if (!CheckRepetitions(s, rec, offset)) return;
  uint32_t size = (s.op & kOpDouble) != 0 ? 8 : 4;
  LoggerAddr address = base + static_cast<LoggerAddr>(offset) * size;
  if (!InsideArea(s, rec, address, size)) return;
  End(s, address);
}

void Store(EvalState& s, uint32_t* rec, LoggerAddr base, int n, bool boolean) {
  int32_t offset;
  if (!ElementOffset(s, rec, s.stk - n, n, &offset)) return;
  bool doubleValue = (s.op & kOpDouble) != 0;
  uint32_t size = doubleValue ? 8 : 4;
  LoggerAddr address = base + static_cast<LoggerAddr>(offset) * size;
  if (!InsideArea(s, rec, address, size)) return;
  auto* p = HostPtr<uint32_t>(address);
  if (doubleValue)
    StoreDouble(p, LoadDouble(s.stk));
  else
    *p = boolean ? LongTruth(*s.stk != 0) : *s.stk;
  s.f = address;
  End(s, address);
}

void TextLoad(EvalState& s, uint32_t* rec, LoggerAddr base, int n) {
  int32_t size = TextSize(rec);
  if (n == 0) {
    s.strptr = base;
    if (size >= 1) {
      if (!InsideArea(s, rec, base, static_cast<uint32_t>(size))) return;
      HostPtr<char>(base)[size - 1] = '\0';
    }
    *++s.stk = base;
    uint32_t next = NextOp(s) & ~kOpByte;
    if (next == kOpEnd || next == (kOpEnd | kOpLong)) {
      if (s.reps > 1) {
        int64_t start = static_cast<int64_t>(s.reps - 1) * size;
        if (start >= static_cast<int32_t>(rec[kVarCount])) {
          BoundsFailure(s);
          return;
        }
      }
      End(s, base);
    }
    return;
  }
  uint32_t* idx = s.stk - (n - 1);
  int32_t rest;
  if (!TextElement(s, rec, base, idx, n, &rest)) return;
  s.stk = idx;
  *s.stk = s.strptr != 0 ? s.strptr : StaticZeroWord();
  TextEnd(s);
}

void TextStore(EvalState& s, uint32_t* rec, LoggerAddr base, int n) {
  // The word after the record repeats the operation when the destination holds one character.
  bool oneCharacter = *s.pc == OpOf(rec[kVarOp]);
  ++s.pc;
  const char* source = TextAt(*s.stk);
  LoggerAddr destination;
  int32_t count;
  if (n == 0) {
    destination = base;
    count = TextSize(rec) - 1;
  } else {
    int32_t rest;
    if (!TextElement(s, rec, base, s.stk - n, n, &rest)) return;
    destination = s.strptr;
    count = rest - 1;
    if (destination == 0) {
      End(s, 0);
      return;
    }
  }
  if (oneCharacter) count = 1;
  if (count < 0) count = 0;
  if (!InsideArea(s, rec, destination, static_cast<uint32_t>(count) + 1)) return;
  CopyStringBounded(HostPtr<char>(destination), source, count);
  s.f = destination;
  End(s, destination);
}

// The store that ends a compound assignment, into the element remembered by the save.
void CompoundStore(EvalState& s) {
  uint32_t* rec = s.elementOpeq;
  if (rec == nullptr) {
    End(s, 0);
    return;
  }
  if (rec[kFnMarker] == kFunctionRecordMarker) {
    RunFunctionResultStore(s, rec);
    return;
  }
  uint32_t recOp = OpOf(rec[kVarOp]);
  if ((recOp & kOpText) != 0) {
    if (s.strptrOpeq == 0) {
      End(s, 0);
      return;
    }
    LoggerAddr base;
    if (!RecordBase(s, rec, &base)) return;
    // As in the plain text store, a destination inside a text (an element with a character index)
    // keeps to the rest of that text: it never writes into the texts or the variables after it.
    int32_t size = TextSize(rec);
    int32_t count = size - 1;
    if (size >= 1 && s.strptrOpeq >= base)
      count -= static_cast<int32_t>((s.strptrOpeq - base) % static_cast<uint32_t>(size));
    if (count < 0) count = 0;
    if (!InsideArea(s, rec, s.strptrOpeq, static_cast<uint32_t>(count) + 1)) return;
    CopyStringBounded(HostPtr<char>(s.strptrOpeq), TextAt(*s.stk), count);
    End(s, s.strptrOpeq);
    return;
  }
  LoggerAddr base;
  if (!RecordBase(s, rec, &base)) return;
  // The destination's type is the type of the variable that the remembered load read; the converting
  // loads read a LONG (71-74, 595-598) or a FLOAT (583-586) variable.
  bool byteDestination = (recOp & kOpByte) != 0;
  bool longAsOther = (recOp >= kOpLoadLongAsFloat0 && recOp < kOpLoadLongAsFloat0 + 4) ||
                     (recOp >= kOpLoadLongAsDouble0 && recOp < kOpLoadLongAsDouble0 + 4);
  bool floatAsDouble = recOp >= kOpLoadFloatAsDouble0 && recOp < kOpLoadFloatAsDouble0 + 4;
  bool longDestination = (recOp & kOpLong) != 0 || longAsOther;
  bool doubleDestination = (recOp & kOpDouble) != 0 && !longAsOther && !floatAsDouble;
  uint32_t elementSize =
      byteDestination ? 1 : (doubleDestination && s.op == (kOpCompoundStore | kOpDouble) ? 8 : 4);
  LoggerAddr address = base + static_cast<LoggerAddr>(s.arrayOpeq) * elementSize;
  if (!InsideArea(s, rec, address, elementSize)) return;
  uint8_t* p = HostPtr<uint8_t>(address);
  if (s.op == kOpCompoundStore) {
    float value = AsFloat(*s.stk);
    if (byteDestination)
      *p = static_cast<uint8_t>(TruncateToLong(value));
    else
      StoreAt<uint32_t>(p, longDestination ? static_cast<uint32_t>(TruncateToLong(value)) : *s.stk);
  } else if (s.op == (kOpCompoundStore | kOpLong)) {
    uint32_t value = *s.stk;
    if (byteDestination)
      *p = static_cast<uint8_t>(value);
    else
      StoreAt<uint32_t>(p,
                        longDestination ? value : FloatWord(static_cast<float>(static_cast<int32_t>(value))));
  } else {
    double value = LoadDouble(s.stk);
    if (byteDestination)
      *p = static_cast<uint8_t>(TruncateToLong(value));
    else if (longDestination)
      StoreAt<uint32_t>(p, static_cast<uint32_t>(TruncateToLong(value)));
    else if (doubleDestination)
      StoreAt<double>(p, value);
    else
      StoreAt<float>(p, static_cast<float>(value));
  }
  s.f = address;
  End(s, address);
}

void RepetitionAdjust(EvalState& s) {
  auto k = static_cast<int32_t>(*s.pc++);
  uint32_t r = static_cast<uint32_t>(gRepetitionNumber[CurrentSequence()]);
  if (k > 0 || k < -static_cast<int32_t>(s.stk - s.stackBase - 1)) {
    End(s, 0);  // a slot outside the values: not code the compiler writes
    return;
  }
  uint32_t* slot = s.stk + k;
  *slot = k == 0 ? *slot + r - 1 : r - 1 - *slot;
}

}  // namespace

void RunAccessOp(EvalState& s) {
  switch (s.op) {
    case kOpRepetitionIndex:
      *++s.stk = static_cast<uint32_t>(gRepetitionNumber[CurrentSequence()]);
      return;
    case kOpRepetitionAdjust:
      RepetitionAdjust(s);
      return;
    case kOpFieldCompoundSave:
      // The read before it kept what the store needs; the operation after it finds the read's value as
      // the read left it, so it is told of the read as the operation before it (a DOUBLE read leaves
      // stk at its first slot when a DOUBLE operation follows the save).
      s.op = s.previousOp;
      return;
    case kOpCompoundSave:
      s.elementOpeq = s.element;
      s.arrayOpeq = s.array;
      // A DOUBLE destination made text next (`&=`, or a text on the right of `+=` or `-=`): its read,
      // followed by the save, which is no DOUBLE operation, left stk at the DOUBLE's second slot, where
      // the conversion, a DOUBLE operation, looks for its first.
      if ((s.previousOp & kOpDouble) != 0 && NextOp(s) == kOpDoubleToText) --s.stk;
      return;
    case kOpCompoundSave | kOpText:
      s.elementOpeq = s.element;
      s.strptrOpeq = s.strptr;
      return;
    case kOpCompoundStore:
    case kOpCompoundStore | kOpLong:
    case kOpCompoundStore | kOpDouble:
      CompoundStore(s);
      return;
    default:
      break;
  }
  // The record's first word is the operation word itself.
  uint32_t* rec = s.pc - 1;
  s.pc += kVarRecordWords - 1;
  s.element = rec;
  LoggerAddr base;
  if (!RecordBase(s, rec, &base)) return;
  uint32_t op = s.op;
  if (op >= kOpLoadLongAsFloat0 && op < kOpLoadLongAsFloat0 + 4)
    return Load(s, rec, base, op - kOpLoadLongAsFloat0);
  if (op >= kOpLoadFloatAsDouble0 && op < kOpLoadFloatAsDouble0 + 4)
    return Load(s, rec, base, op - kOpLoadFloatAsDouble0);
  if (op >= kOpLoadLongAsDouble0 && op < kOpLoadLongAsDouble0 + 4)
    return Load(s, rec, base, op - kOpLoadLongAsDouble0);
  if (op >= kOpBooleanStore0 && op < kOpBooleanStore0 + 4)
    return Store(s, rec, base, op - kOpBooleanStore0, true);
  uint32_t b = op & kOpBaseMask;
  int n = IndexCount(b);
  if (op >= kAddressOps[0] && op <= kAddressOps[3]) {
    int32_t offset;
    uint32_t* idx = s.stk - (n - 1);
    if (!ElementOffset(s, rec, idx, n, &offset)) return;
    s.array = offset;
    // The element size is looked up only for an element past the first: a plain variable needs none.
    uint32_t area = static_cast<uint32_t>(RecordArea(rec[kVarOp]));
    uint32_t step = offset == 0 ? 4 : AddressedElementBytes(rec[kVarOffset], area);
    LoggerAddr address = base + static_cast<LoggerAddr>(offset) * step;
    if (n == 0)
      *++s.stk = address;
    else
      *(s.stk = idx) = address;
    return;
  }
  if ((op & kOpText) != 0) {
    if (b == kOpLoad0 || b == kOpLoad1 || b == kOpLoad2 || b == kOpLoad3) return TextLoad(s, rec, base, n);
    return TextStore(s, rec, base, n);
  }
  switch (b) {
    case kOpLoad0:
    case kOpLoad1:
    case kOpLoad2:
    case kOpLoad3:
      return Load(s, rec, base, n);
    case kOpShort0:
    case kOpShort1:
    case kOpShort2:
    case kOpShort3:
      return ElementResult(s, rec, base, n);
    default:
      return Store(s, rec, base, n, false);
  }
}

void RunByteAccessOp(EvalState& s) {
  uint32_t b = s.op & kOpBaseMask;
  if (b == kOpCompoundStore) {
    uint32_t* rec = s.elementOpeq;
    LoggerAddr base;
    if (rec == nullptr) return End(s, 0);
    if (!RecordBase(s, rec, &base)) return;
    LoggerAddr address = base + static_cast<LoggerAddr>(s.arrayOpeq);
    if (!InsideArea(s, rec, address, 1)) return;
    *HostPtr<uint8_t>(address) = static_cast<uint8_t>(*s.stk);
    s.f = address;
    return End(s, address);
  }
  // The record's first word is the operation word itself.
  uint32_t* rec = s.pc - 1;
  s.pc += kVarRecordWords - 1;
  s.element = rec;
  LoggerAddr base;
  if (!RecordBase(s, rec, &base)) return;
  int n = IndexCount(b);
  bool store = b == kOpStore0 || b == kOpStore1 || b == kOpStore2 || b == kOpStore3;
  uint32_t* idx = store ? s.stk - n : s.stk - (n - 1);
  int32_t offset;
  if (!ElementOffset(s, rec, idx, n, &offset)) return;
  s.array = offset;
  LoggerAddr address = base + static_cast<LoggerAddr>(offset);
  if (!InsideArea(s, rec, address, 1)) return;
  auto* p = HostPtr<uint8_t>(address);
  if (store) {
    *p = static_cast<uint8_t>(*s.stk);
    s.f = address;
    return End(s, address);
  }
  // A byte element handed out by its address takes no repetition check: an executor that steps bytes
  // from it bounds them by the variable's end at run time.
  if (b == kOpShort0 || b == kOpShort1 || b == kOpShort2 || b == kOpShort3) return End(s, address);
  if ((NextOp(s) & kOpBaseMask) == kOpEnd) return End(s, address);
  if (n == 0)
    *++s.stk = *p;
  else
    *(s.stk = idx) = *p;
}
