// The evaluator's calls: the built-in functions through the run-time tables, the user Functions of the
// program with the stores into a Function's result, and the operations with their own argument handling
// (IIF, FINDSPA and the file built-ins).
#include <cstring>
#include <string>

#include "base/numeric.h"
#include "expr/builtin_run_tables.h"
#include "expr/eval_machine.h"
#include "expr/family_services.h"
#include "values/sub_table.h"
#include "values/value_conversions.h"

namespace {

// The last slot that holds a value: after a DOUBLE operation followed by a DOUBLE one the top is the
// first slot of that DOUBLE.
uint32_t* LastOccupied(const EvalState& s) {
  return s.stk + (DoubleBelowAtFirstSlot(s) && (s.op & kOpDouble) != 0 ? 1 : 0);
}

// 28, 284, 540, 156, 30 and 542: runs the Function when the call was written with parentheses, takes
// its arguments off the stack and puts its result (or, without parentheses, its current result) where
// the first argument began.
void RunFunctionOp(EvalState& s) {
  uint32_t* rec = s.pc - 1;
  s.pc += kFunctionRecordWords - 1;
  auto* sub = HostPtr<SubRecord>(rec[kFnSubRecord]);
  if (sub == nullptr) return End(s, 0);
  uint32_t op = s.op;
  bool paren = (rec[kFnParentheses] & kFnWithParentheses) != 0;
  // Called under !: the result is a pointer whose element is read.
  bool pointer = (rec[kFnParentheses] & kFnUnderPointer) != 0;
  s.fp = rec[kFnSubRecord];
  // Read as the destination of a compound assignment inside its body: the save that follows remembers
  // this record, and the store that ends the statement goes to the Function's result through it.
  if ((NextOp(s) & kOpBaseMask) == kOpCompoundSave) s.element = rec;
  uint32_t* last = LastOccupied(s);
  int32_t slots = paren ? gFamilyServices.functionArgumentSlots(sub) : 0;
  uint32_t* base = last + 1 - slots;
  if (base < s.stackBase + 1) return End(s, 0);
  LoggerAddr result = sub->result;
  if (paren) result = gFamilyServices.runUserFunction(last + 1, s.stackBase + 1, rec[kFnSubRecord]);
  if (result == 0) return End(s, 0);
  s.f = result;
  bool callsFunction = (sub->flags & kSubCallsFunction) != 0;
  const auto* value = HostPtr<const uint8_t>(result);
  s.stk = base;
  switch (op) {
    case kOpFunctionCall:
      *s.stk = callsFunction && IsStructureType(static_cast<DataType>(sub->returnType))
                   ? result
                   : LoadAt<uint32_t>(value);
      return;
    case kOpFunctionCall | kOpLong:
      *s.stk = LoadAt<uint32_t>(value);
      if (pointer) DereferenceTopAsLong(s);
      return;
    case kOpFunctionLongAsFloat:
      *s.stk = LongToFloatWord(LoadAt<uint32_t>(value));
      return;
    case kOpFunctionCall | kOpDouble:
      std::memcpy(s.stk, value, 8);
      if (callsFunction) sub->result = result;
      return FinishDouble(s);
    case kOpFunctionLongAsFloat | kOpDouble: {
      uint32_t bits = LoadAt<uint32_t>(value);
      StoreDouble(s.stk, IsNan(bits) ? DoubleNan() : static_cast<double>(AsFloat(bits)));
      return FinishDouble(s);
    }
    default: {  // 156, text
      auto* buffer = HostPtr<char>(rec[kFnBuffer]);
      auto size = static_cast<int32_t>(rec[kFnBufferSize]);
      if (buffer != nullptr && size > 0) {
        CopyStringBounded(buffer, TextAt(result), size - 1);
        if (callsFunction) sub->result = rec[kFnBuffer];
      }
      *s.stk = sub->result;
      return TextEnd(s);
    }
  }
}

// IIF (88 and the text form 216): the condition and the addresses of the two candidates.
void RunIif(EvalState& s) {
  uint32_t* condition = s.stk - 2;
  int32_t truth = TruncateToLong(AsFloat(*condition));
  bool second = truth != 0 && static_cast<uint32_t>(truth) != kLongNan;
  LoggerAddr chosen = second ? s.stk[-1] : s.stk[0];
  if (s.op == kOpIif) {
    uint32_t flags = *s.pc++;
    uint32_t type = second ? flags >> 16 : flags & kOpMask;
    const auto* value = HostPtr<const uint8_t>(chosen);
    uint32_t v = value != nullptr ? LoadAt<uint32_t>(value) : 0;
    if ((type & kOpByte) != 0) {
      // A byte element is one byte at its address: the bytes after it belong to the next elements.
      *condition = value != nullptr ? FloatWord(static_cast<float>(*value)) : 0;
    } else if ((type & kOpDouble) != 0) {
      // A DOUBLE variable is passed by its address like the others: its 8 bytes, narrowed to FLOAT.
      *condition = value != nullptr ? FloatWord(static_cast<float>(LoadAt<double>(value))) : 0;
    } else {
      *condition = (type & kOpLong) != 0 ? LongToFloatWord(v) : v;
    }
    s.stk = condition;
    return;
  }
  *condition = chosen;
  s.stk = condition;
  TextEnd(s);
}

// True when the address lies in a DOUBLE variable or field.
bool IsDoubleElementAddress(LoggerAddr address) {
  LoggerAddr descriptor = FindVariableByAddress(address);
  return descriptor != 0 && HostPtr<const FieldRecord>(descriptor)->type == kTypeDouble;
}

// The sought value of the number search: a DOUBLE's value, else the FLOAT word's.
double SoughtNumber(LoggerAddr address) {
  const auto* p = HostPtr<const uint8_t>(address);
  return IsDoubleElementAddress(address) ? LoadAt<double>(p) : double{LoadAt<float>(p)};
}

// The sought value of the LONG search: a byte's zero-extended value, else the word.
int32_t SoughtLong(LoggerAddr address, bool byte) {
  const auto* p = HostPtr<const uint8_t>(address);
  return byte ? int32_t{*p} : LoadAt<int32_t>(p);
}

// FINDSPA (280 FLOAT, 281 LONG, 282 text): from the deepest slot the addresses of the sought low and high
// values, the step and the address of the first element; the search ends with the variable whose access
// pushed that address. The LONG search over a byte variable steps one byte an element, and the number
// search over a DOUBLE variable (three DOUBLE arguments compile to it) eight bytes, comparing DOUBLEs.
void RunFindSpa(EvalState& s) {
  uint32_t* slots = s.stk - 3;
  s.stk = slots;
  const uint32_t* rec = s.element;
  int32_t step = static_cast<int32_t>(slots[2]);
  if (step < 1) step = 1;
  LoggerAddr first = slots[3];
  LoggerAddr lowAddress = slots[0];
  LoggerAddr highAddress = slots[1];
  *slots = 0;
  if (rec == nullptr || lowAddress == 0 || highAddress == 0) return;
  int32_t area = RecordArea(rec[kVarOp]);
  if (area < 0 || area > 1) return;
  uint64_t base = gDataAreaBase[area] + 4ull * rec[kVarOffset] + RecordByteInWord(rec[kVarOp]);
  bool text = s.op == kOpFindSpa + 2;
  bool longs = s.op == kOpFindSpa + 1;
  bool bytes = longs && IsByteElementAddress(first);
  bool doubles = !text && !longs && IsDoubleElementAddress(first);
  uint64_t size = text ? static_cast<uint64_t>(std::max(LastDimension(static_cast<int32_t>(rec[kVarD1]),
                                                                      static_cast<int32_t>(rec[kVarD2]),
                                                                      static_cast<int32_t>(rec[kVarD3])),
                                                        1))
                       : bytes ? 1 : doubles ? 8 : 4;
  uint64_t end = base + (text || bytes ? rec[kVarCount] : (doubles ? 8ull : 4ull) * rec[kVarCount]);
  if (end > gDataAreaEnd[area]) end = gDataAreaEnd[area];
  uint64_t stride = size * static_cast<uint64_t>(step);
  std::string low, high;
  int32_t lowLong = 0, highLong = 0;
  double lowNumber = 0, highNumber = 0;
  if (text) {
    low = TextAt(lowAddress);
    high = TextAt(highAddress);
  } else if (longs) {
    lowLong = SoughtLong(lowAddress, IsByteElementAddress(lowAddress));
    highLong = SoughtLong(highAddress, IsByteElementAddress(highAddress));
  } else {
    lowNumber = SoughtNumber(lowAddress);
    highNumber = SoughtNumber(highAddress);
  }
  for (uint64_t at = first; at >= base && at + size <= end; at += stride) {
    const auto* element = HostPtr<const uint8_t>(static_cast<LoggerAddr>(at));
    bool match;
    if (text) {
      const char* c = reinterpret_cast<const char*>(element);
      std::string e(c, strnlen(c, size));
      match = e == low || (low != high && e >= low && e <= high);
    } else if (longs) {
      int32_t e = bytes ? int32_t{*element} : LoadAt<int32_t>(element);
      match = lowLong == highLong ? e == lowLong : lowLong <= e && e <= highLong;
    } else {
      double e = doubles ? LoadAt<double>(element) : double{LoadAt<float>(element)};
      match = lowNumber == highNumber ? e == lowNumber : lowNumber <= e && e <= highNumber;
    }
    if (match) {
      *slots = static_cast<uint32_t>((at - base) / stride + 1);
      return;
    }
  }
}

}  // namespace

bool IsDeclaredFunction(LoggerAddr address) { return IsFunctionRecord(address); }

void RunCallOp(EvalState& s) {
  switch (s.op & ~kOpByte) {
    case kOpFunctionStore:
    case kOpFunctionStore | kOpLong:
    case kOpFunctionStore | kOpDouble:
    case kOpFunctionStore | kOpText:
      return RunFunctionResultStore(s, s.pc - 1);
    case kOpFunctionCall:
    case kOpFunctionCall | kOpLong:
    case kOpFunctionCall | kOpDouble:
    case kOpFunctionCall | kOpText:
    case kOpFunctionLongAsFloat:
    case kOpFunctionLongAsFloat | kOpDouble:
      return RunFunctionOp(s);
    case kOpIif:
    case kOpIif | kOpText:
      return RunIif(s);
    case kOpFindSpa:
    case kOpFindSpa + 1:
    case kOpFindSpa + 2:
      return RunFindSpa(s);
    default:  // the built-in calls and the file built-ins
      return RunBuiltinCallOp(s);
  }
}

void RunFunctionResultStore(EvalState& s, uint32_t* record) {
  auto* sub = HostPtr<SubRecord>(record[kFnSubRecord]);
  if (sub == nullptr) return End(s, 0);
  uint32_t kind = s.op & ~kOpByte;
  bool byte = (s.op & kOpByte) != 0;
  uint32_t value[2] = {s.stk[0], 0};
  if ((kind & kOpBaseMask) == kOpCompoundStore) {
    // A compound assignment reaches here with its store operation and the Function's read record; the
    // compiler converted its value to the result's declared type, as for the plain store.
    uint32_t read = OpOf(record[kFnOp]);
    byte = (read & kOpByte) != 0;
    kind = (read & ~kOpByte) + 1;
  }
  if (kind == (kOpFunctionStore | kOpDouble)) value[1] = s.stk[1];
  uint32_t* block = s.entry - kBlockHeaderWords;
  switch (kind) {
    case kOpFunctionStore | kOpDouble:
      block[0] = value[0];
      block[1] = value[1];
      sub->result = AddrOf(block);
      break;
    case kOpFunctionStore | kOpText: {
      auto* buffer = HostPtr<char>(record[kFnBuffer]);
      auto size = static_cast<int32_t>(record[kFnBufferSize]);
      if (buffer == nullptr || size < 1) return End(s, 0);
      CopyStringBounded(buffer, TextAt(*s.stk), size - 1);
      sub->result = record[kFnBuffer];
      break;
    }
    default:  // 29 and 285; the byte form keeps the low byte
      block[1] = byte ? (value[0] & 0xFF) : value[0];
      sub->result = AddrOf(block + 1);
      break;
  }
  s.f = sub->result;
  End(s, sub->result);
}
