#include "statements/run_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/compile_state.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "expr/bounds_warning.h"
#include "expr/evaluator.h"
#include "expr/expr_compiler.h"
#include "expr/expr_code.h"
#include "expr/family_services.h"
#include "expr/table_field_operand.h"
#include "statements/param_access.h"
#include "values/address_lookup.h"
#include "values/fp2.h"
#include "values/table_record.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

// The once-only flags of records that have no byte of their own for one.
std::unordered_map<LoggerAddr, uint8_t> recordWarned;
void ForgetRecordWarned() { recordWarned.clear(); }
CompileStateReset gRecordWarnedReset(&ForgetRecordWarned);

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The record words that composed statements store into (MarkComposedDestination).
std::unordered_set<LoggerAddr> composedDestinations;
void ForgetComposedDestinations() { composedDestinations.clear(); }
CompileStateReset gComposedDestinationsReset(&ForgetComposedDestinations);

// An operation that converts the one value on top of the stack to another numeric class.
bool ConversionOp(uint32_t op) {
  switch (op) {
    case kOpLongToFloat:
    case kOpDoubleToFloat:
    case kOpLongToDouble:
    case kOpFloatToDouble:
    case kOpFloatToLong:
    case kOpFloatToLongEnd:
    case kOpDoubleToLong:
      return true;
    default:
      return false;
  }
}

DataType TypeOfClass(uint32_t typeClass) {
  if (IsByteElementClass(typeClass)) return kTypeUint1;
  if ((typeClass & kParamString) != 0) return kTypeString;
  if ((typeClass & kParamDouble) != 0) return kTypeDouble;
  if ((typeClass & kParamLong) != 0) return kTypeLong;
  return kTypeFloat;
}

// The last word of a code (its end operation), from the block it was allocated in; -1 for an empty one.
int32_t LastCodeWord(const uint32_t* ops) { return MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords - 1; }

// The type class of the value a compiled code gives: a constant's, a short form's element, or the end
// operation's.
uint32_t CodeValueClass(LoggerAddr code) {
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  uint32_t op = OpOf(ops[0]);
  if ((op & kOpBaseMask) != kOpConstantFollows) {
    int32_t words = LastCodeWord(ops) + 1;
    if (words < 1) return 0;
    op = OpOf(ops[words - 1]);
    if ((op & kOpBaseMask) != kOpEnd && words > kVarRecordWords) op = OpOf(ops[words - kVarRecordWords]);
  }
  if ((op & kOpText) != 0) return kParamString;
  if ((op & kOpDouble) != 0) return kParamDouble;
  if ((op & kOpByte) != 0) return kFieldClassByte;
  return (op & kOpLong) != 0 ? kParamLong : 0;
}

// A load of a variable or element: its index count, the type flags of the element it reads, whether it
// converts the value itself (the LONG-as-FLOAT and as-DOUBLE loads) and the words of its record; `indices`
// is -1 for any other operation. A structure member's element is read through a table-field record, whose
// two indices are the element's and the structure's.
struct LoadForm {
  int32_t indices = -1;
  uint32_t flags = 0;
  bool converts = false;
  bool field = false;
};

LoadForm LoadFormOf(uint32_t op) {
  if ((op & kOpText) != 0) return {};
  if ((op & kOpBaseMask) == kOpFieldRead && (op & ~(kOpBaseMask | kOpTypeFlags)) == 0)
    return {2, op & (kOpLong | kOpDouble | kOpByte), false, true};
  for (int32_t n = 0; n < 4; ++n) {
    auto k = static_cast<uint32_t>(n);
    if ((op & kOpBaseMask) == kLoadOps[n] && (op & ~(kOpBaseMask | kOpTypeFlags)) == 0)
      return {n, op & (kOpLong | kOpDouble | kOpByte), false};
    if (op == kOpLoadLongAsFloat0 + k || op == kOpLoadLongAsDouble0 + k) return {n, kOpLong, true};
    if (op == kOpLoadFloatAsDouble0 + k) return {n, 0, true};
  }
  return {};
}

// The indices of a text element load, 0 for any other operation.
int32_t TextLoadIndices(uint32_t op) {
  for (int32_t n = 1; n < 4; ++n)
    if ((op & ~(kOpLong | kOpDouble | kOpByte)) == (kLoadOps[n] | kOpText)) return n;
  return 0;
}

int32_t RecordWords(const LoadForm& form) { return form.field ? kFieldRecordWords : kVarRecordWords; }

// The words of an operation that may read an element or compute its indices (a constant, a load, a
// conversion), with the values it leaves on the evaluator's stack less those it takes; 0 for any other.
int32_t StepWords(uint32_t word, int32_t* depth) {
  uint32_t op = OpOf(word);
  if ((op & kOpText) == 0 && (op & kOpBaseMask) == kOpPushConstant) {
    ++*depth;
    return (op & kOpDouble) != 0 ? 3 : 2;
  }
  if (LoadForm form = LoadFormOf(op); form.indices >= 0) {
    *depth += 1 - form.indices;
    return RecordWords(form);
  }
  return ConversionOp(op) ? 1 : 0;
}

// A table-field record that reads an element of a numeric member of a structure variable: one that, when
// it ends the code, gives the element where it lies.
bool StructureMemberRecord(const uint32_t* r) {
  // A member's record names its structure's table by index (bit 31 set); a plain number is the
  // table-information table's.
  auto selector = static_cast<int32_t>(r[kFieldTable]);
  if (r[kFieldField] < kFieldCodeLimit || selector >= 0) return false;
  const TableRecord* table = gFamilyServices.selectedTable(selector, r[kFieldField]);
  return table != nullptr && (table->flags & kTableStructure) != 0 &&
         NumericTypeSize(HostPtr<const FieldRecord>(r[kFieldField])->type) > 0;
}

// A constant's slot or an expression's result has no name to give: the access is counted, unwarned.
void Warn(const ValueRun& run) { WarnOutOfBounds(run.warned, nullptr, run.variable ? run.at : 0); }

void StampNothing(LoggerAddr, LoggerAddr) {}

}  // namespace

// The end of the values of a run of structure fields that starts with `first` (whose storage ends at
// `firstEnd`) and whose storage ends at `runEnd`. A field's storage is rounded up to whole words like a
// variable's: the values end with the last element of the run's last field (five UINT1 elements take
// eight bytes, and the three after them are no element).
namespace {
LoggerAddr RunValuesEnd(const FieldRecord* first, LoggerAddr firstEnd, LoggerAddr runEnd) {
  int64_t values = int64_t{firstEnd} - first->offset - first->bytes;
  for (const FieldRecord* f = first; f == first || f->type == first->type; ++f) {
    if (values + f->offset + f->bytes != runEnd) continue;
    int64_t elementBytes = int64_t{f->count} * NumericTypeSize(f->type);
    if (elementBytes > 0 && elementBytes < f->bytes) return runEnd - static_cast<LoggerAddr>(f->bytes - elementBytes);
    break;
  }
  return runEnd;
}
}  // namespace

namespace {
// The end of the values at `address`: of the run of same-type structure fields that holds it when
// `wholeRun` is set, else of its member alone; of its variable outside a structure.
LoggerAddr ValuesEnd(LoggerAddr address, LoggerAddr* descriptor, bool wholeRun) {
  *descriptor = 0;
  if (address == 0) return 0;
  auto* stamp = gStampRecordService;
  gStampRecordService = &StampNothing;
  LoggerAddr runEnd = 0;
  LoggerAddr end = VariableBoundsByAddress(address, &runEnd, descriptor);
  gStampRecordService = stamp;
  // A run of same-type structure fields (or a field alone) ends with the last element of its last field.
  if (runEnd != 0) return RunValuesEnd(HostPtr<const FieldRecord>(*descriptor), end, wholeRun ? runEnd : end);
  if (end == 0 || *descriptor == 0) return end;
  // The storage of a variable or field is rounded up to whole words: its values end with its last element.
  const auto* d = HostPtr<const FieldRecord>(*descriptor);
  int64_t elementBytes = int64_t{d->count} * NumericTypeSize(d->type);
  if (elementBytes > 0 && elementBytes < d->bytes) end -= static_cast<LoggerAddr>(d->bytes - elementBytes);
  return end;
}
}  // namespace

LoggerAddr RunBoundsByAddress(LoggerAddr address, LoggerAddr* descriptor) {
  return ValuesEnd(address, descriptor, true);
}

LoggerAddr OwnValuesEnd(LoggerAddr address, LoggerAddr* descriptor) { return ValuesEnd(address, descriptor, false); }

ValueRun MemberValueRun(ValueRun run) {
  if (!run.variable || run.descriptor == 0) return run;
  LoggerAddr descriptor = 0;
  LoggerAddr end = OwnValuesEnd(run.at, &descriptor);
  int64_t bytes = static_cast<int64_t>(end) - run.at;
  run.count = std::min(run.count, bytes > 0 ? static_cast<int32_t>(bytes / run.size) : 0);
  return run;
}

DataType ResultSlotType(LoggerAddr code, LoggerAddr at) {
  if (code == 0 || at == 0) return 0;
  LoggerAddr slot = BlockResultSlot(code);
  if (at == slot) return kTypeDouble;
  if (at != slot + 4) return 0;
  return (CodeValueClass(code) & kParamLong) != 0 ? kTypeLong : kTypeFloat;
}

namespace {

// The table-field read that ends the code; null when it ends otherwise.
const uint32_t* EndingFieldRecord(LoggerAddr code) {
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  int32_t last = LastCodeWord(ops);
  if (last < kFieldRecordWords || (OpOf(ops[last]) & kOpBaseMask) != kOpEnd) return nullptr;
  const uint32_t* r = ops + last - kFieldRecordWords;
  return (OpOf(r[kFieldOp]) & kOpBaseMask) == kOpFieldRead ? r : nullptr;
}

// The table-field record that ends the code, when `at` is its value buffer; null otherwise.
const uint32_t* BufferedFieldRecord(LoggerAddr code, LoggerAddr at) {
  if (code == 0 || at == 0) return nullptr;
  const uint32_t* r = EndingFieldRecord(code);
  return r != nullptr && r[kFieldBuffer] == at ? r : nullptr;
}

}  // namespace

uint32_t FieldValueBufferBytes(LoggerAddr code, LoggerAddr at) {
  const uint32_t* r = BufferedFieldRecord(code, at);
  return r != nullptr ? r[kFieldBufferSize] & kCopyBytesMask : 0;
}

uint32_t FieldValueBufferElementBytes(LoggerAddr code, LoggerAddr at) {
  const uint32_t* r = BufferedFieldRecord(code, at);
  return r != nullptr ? FieldBufferElementBytes(r) : 0;
}

ValueRun FieldBufferRun(LoggerAddr code, LoggerAddr at, uint8_t* warned) {
  // A field of a table read for several values leaves its elements in the read's value buffer: those
  // from the element named to the field's end, then those of the fields that continue its name, each in
  // its own field's type (the buffer's bytes after them are the next fields' or none), a value past them
  // reading as NaN. A structure member's read gives its element where it lies, in no buffer.
  const uint32_t* r = BufferedFieldRecord(code, at);
  if (r != nullptr && r[kFieldField] >= kFieldCodeLimit && !StructureMemberRecord(r)) {
    DataType type = HostPtr<const FieldRecord>(r[kFieldField])->type;
    if (NumericTypeSize(type) > 0) {
      ValueRun run = TypedValueRun(at, type, 0, false, warned);
      run.fieldRead = AddrOf(r);
      // The values held are those before the first one the buffer does not hold (each takes a byte at
      // least): found by halving.
      uint32_t offset = 0;
      int64_t low = 0;
      int64_t high = r[kFieldBufferSize] & kCopyBytesMask;
      while (low < high) {
        int64_t middle = (low + high) / 2;
        if (FieldBufferElement(r, middle, &offset) != nullptr)
          low = middle + 1;
        else
          high = middle;
      }
      run.count = static_cast<int32_t>(low);
      return run;
    }
  }
  return TypedValueRun(0, kTypeFloat, 0, false, warned);
}

void MarkComposedDestination(LoggerAddr at) { composedDestinations.insert(at); }

ValueRun TypedValueRun(LoggerAddr at, DataType type, int32_t count, bool variable, uint8_t* warned) {
  ValueRun run;
  run.at = at;
  run.type = type;
  int32_t size = NumericTypeSize(type);
  run.size = size > 0 ? size : 4;
  run.count = at != 0 ? count : 0;
  run.variable = variable;
  run.warned = warned;
  return run;
}

ValueRun ParamValueRun(LoggerAddr at, uint32_t typeClass, uint8_t* warned) {
  if (at == 0) return TypedValueRun(0, TypeOfClass(typeClass), 0, false, warned);
  LoggerAddr descriptor = 0;
  LoggerAddr end = RunBoundsByAddress(at, &descriptor);
  if (end == 0 || descriptor == 0) {
    if (composedDestinations.contains(at)) return TypedValueRun(at, kTypeFloat, 1, true, warned);
    return TypedValueRun(at, TypeOfClass(typeClass), 1, false, warned);
  }
  const auto* d = HostPtr<const FieldRecord>(descriptor);
  int32_t size = NumericTypeSize(d->type);
  ValueRun run = TypedValueRun(at, size > 0 ? d->type : TypeOfClass(typeClass), 0, true, warned);
  int64_t bytes = static_cast<int64_t>(end) - at;
  run.count = bytes > 0 ? static_cast<int32_t>(bytes / run.size) : 0;
  run.descriptor = descriptor;
  return run;
}

const uint8_t* RunValueAt(const ValueRun& run, int32_t index, DataType* type) {
  if (!RunHolds(run, index)) return nullptr;
  *type = run.type;
  if (run.fieldRead == 0) return HostPtr<const uint8_t>(run.at + static_cast<uint32_t>(index) * run.size);
  uint32_t offset = 0;
  const FieldRecord* f = FieldBufferElement(HostPtr<const uint32_t>(run.fieldRead), index, &offset);
  if (f == nullptr) return nullptr;
  *type = f->type;
  return HostPtr<const uint8_t>(run.at + offset);
}

double ReadRunValue(const ValueRun& run, int32_t index) {
  DataType type = 0;
  const uint8_t* p = RunValueAt(run, index, &type);
  if (p == nullptr) return kNoValue;
  switch (type) {
    case kTypeUint1:
    case kTypeBool8:
      return *p;
    case kTypeBool:
      return *p != 0 ? -1.0 : 0.0;
    case kTypeUint2:
    case kTypeUshort:
      return LoadAt<uint16_t>(p);
    case kTypeFp2:
      return FP2ToFloat(p);
    case kTypeUint4:
    case kTypeUlong:
      return LoadAt<uint32_t>(p);
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
      return LongToDoubleValue(LoadAt<uint32_t>(p));
    case kTypeDouble:
    case kTypeIeee8L:
      return LoadAt<double>(p);
    case kTypeFloat:
    case kTypeIeee4L:
      return LoadAt<float>(p);
    default:
      return kNoValue;
  }
}

float RunFloatOperand(const ValueRun& run, float fallback) {
  if (run.at == 0) return fallback;
  // Nothing held at all (a text too short for one word): a value not held.
  if (!RunHolds(run, 0)) return static_cast<float>(kNoValue);
  bool word = run.variable ? run.type == kTypeFloat || run.type == kTypeIeee4L : run.type != kTypeDouble;
  return word ? LoadAt<float>(HostPtr(run.at)) : static_cast<float>(ReadRunValue(run, 0));
}

bool StoreRunValue(const ValueRun& run, int32_t index, double value) {
  if (!run.variable || !RunHolds(run, index)) {
    if (run.at != 0) Warn(run);
    return false;
  }
  uint8_t* p = HostPtr<uint8_t>(run.at + static_cast<uint32_t>(index) * run.size);
  switch (run.type) {
    case kTypeUint1:
      // The low byte of the value truncated toward zero.
      *p = static_cast<uint8_t>(DoubleToInt(value));
      return true;
    case kTypeBool:
      *p = std::isnan(value) || value != 0.0 ? 0xFF : 0;
      return true;
    case kTypeDouble:
    case kTypeIeee8L:
      StoreAt<double>(p, value);
      return true;
    case kTypeLong:
    case kTypeLongL:
      StoreAt<int32_t>(p, DoubleToLongStored(value));
      return true;
    default:
      StoreFloatAsType(static_cast<float>(value), run.type, 0, p);
      return true;
  }
}

bool FillRunAllOnes(const ValueRun& run, int32_t index) {
  if (!run.variable || !RunHolds(run, index)) {
    if (run.at != 0) Warn(run);
    return false;
  }
  std::memset(HostPtr<uint8_t>(run.at + static_cast<uint32_t>(index) * run.size), 0xFF,
              static_cast<size_t>(run.size));
  return true;
}

bool StoreRunWord(const ValueRun& run, int32_t index, uint32_t bits, bool isLong) {
  if (run.variable && run.size == 4 && RunHolds(run, index)) {
    StoreAt<uint32_t>(HostPtr<uint8_t>(run.at + static_cast<uint32_t>(index) * 4u), bits);
    return true;
  }
  double value = isLong ? static_cast<double>(static_cast<int32_t>(bits))
                        : static_cast<double>(std::bit_cast<float>(bits));
  return StoreRunValue(run, index, value);
}

void StoreNumber(LoggerAddr destination, uint32_t typeClass, double value) {
  if (destination == 0) return;
  // A variable takes the value by its declared type (a UINT1 element its one byte, whatever the class).
  if (const ValueRun run = ParamValueRun(destination, typeClass, nullptr); run.variable) {
    StoreRunValue(run, 0, value);
    return;
  }
  // A byte element takes the low byte of the value truncated toward zero; the bytes after it are the
  // next elements.
  if (IsByteElementClass(typeClass))
    *HostPtr<uint8_t>(destination) = static_cast<uint8_t>(DoubleToInt(value));
  else if ((typeClass & kParamLong) != 0 && (typeClass & kParamString) == 0)
    StoreAt<int32_t>(HostPtr(destination), static_cast<int32_t>(value));
  else if ((typeClass & kParamDouble) != 0)
    StoreAt<double>(HostPtr(destination), value);
  else
    StoreAt<float>(HostPtr(destination), static_cast<float>(value));
}

void WarnRunBounds(const ValueRun& run) {
  if (run.at != 0) Warn(run);
}

bool RunFits(const ValueRun& run, int32_t count) {
  if (run.at != 0 && count <= run.count) return true;
  if (run.at != 0) Warn(run);
  return false;
}

namespace {

// `bytes`, or the `held` bytes with the once-only warning when they are fewer.
uint32_t BytesWithin(const ValueRun& run, uint32_t bytes, uint32_t held) {
  if (bytes <= held) return bytes;
  Warn(run);
  return held;
}

}  // namespace

uint32_t RunBytesHeld(const ValueRun& run, uint32_t bytes) {
  if (run.at == 0 || bytes == 0) return 0;
  LoggerAddr descriptor = 0;
  LoggerAddr end = run.variable ? RunBoundsByAddress(run.at, &descriptor) : 0;
  return BytesWithin(run, bytes, end > run.at ? end - run.at : 0);
}

uint32_t RunBytesReadable(const ValueRun& run, uint32_t bytes) {
  if (run.at == 0 || bytes == 0 || run.variable) return RunBytesHeld(run, bytes);
  // A field read's values, each in its own field's size, end with the last one held; a text's bytes end
  // with its terminator.
  DataType type = 0;
  const uint8_t* last = run.fieldRead != 0 ? RunValueAt(run, run.count - 1, &type) : nullptr;
  int64_t held = last != nullptr      ? last - HostPtr<const uint8_t>(run.at) + NumericTypeSize(type)
                 : run.textBytes != 0 ? int64_t{run.textBytes}
                                      : int64_t{run.count} * run.size;
  return BytesWithin(run, bytes, static_cast<uint32_t>(held));
}

uint32_t SourceBytesHeld(LoggerAddr at, uint32_t bytes, uint8_t* warned) {
  ValueRun run = ParamValueRun(at, 0, warned);
  return run.variable ? RunBytesHeld(run, bytes) : bytes;
}

uint32_t NumericSourceBytesHeld(LoggerAddr at, LoggerAddr code, uint32_t bytes, uint8_t* warned) {
  if (ParamValueRun(at, 0, warned).variable) return SourceBytesHeld(at, bytes, warned);
  if (FieldValueBufferBytes(code, at) != 0) return std::min(bytes, FieldValueBufferElementBytes(code, at));
  return bytes;
}

uint32_t ValueBytesHeld(LoggerAddr address, LoggerAddr code, uint32_t typeClass) {
  if (LoggerAddr end = VariableEndAddress(address); end > address) return end - address;
  // A field read leaves the field's own bytes in its value buffer, a text with no terminator when it
  // fills its field: the buffer bounds it, whatever the field's type.
  if (uint32_t bytes = FieldValueBufferBytes(code, address); bytes != 0) return bytes;
  if ((typeClass & kParamString) != 0) return static_cast<uint32_t>(std::strlen(HostPtr<char>(address))) + 1;
  return (typeClass & kParamDouble) != 0 ? 8 : 4;
}

uint32_t TextSourceBytesHeld(LoggerAddr at, LoggerAddr code, uint32_t bytes, uint8_t* warned, bool* measured) {
  *measured = false;
  if (at == 0 || bytes == 0) return 0;
  if (ParamValueRun(at, kParamString, warned).variable) return SourceBytesHeld(at, bytes, warned);
  *measured = true;
  return std::min(bytes, ValueBytesHeld(at, code, kParamString));
}

uint8_t* RecordWarnedFlag(LoggerAddr record) { return &recordWarned[record]; }

ValueRun ParamRunNow(LoggerAddr fixed, LoggerAddr code, int32_t reps, uint8_t* warned) {
  LoggerAddr at = fixed != 0 ? fixed : code != 0 ? EvaluateExpression(code, reps, 0) : 0;
  return ParamRunAt(fixed, code, at, warned);
}

namespace {

// A text that no variable holds (a text constant, a text function's or Function's result, a
// concatenation), read as numbers of `type`: the values its bytes make up to its terminator; a value
// whose bytes the text does not all hold is one not held ("ab" holds no FLOAT).
ValueRun UnheldTextRun(LoggerAddr at, LoggerAddr code, DataType type, uint8_t* warned) {
  ValueRun run = TypedValueRun(at, type, 0, false, warned);
  run.textBytes = ValueBytesHeld(at, code, kParamString);
  run.count = static_cast<int32_t>(run.textBytes / static_cast<uint32_t>(run.size));
  return run;
}

}  // namespace

ValueRun ParamRunAt(LoggerAddr fixed, LoggerAddr code, LoggerAddr at, uint8_t* warned) {
  ValueRun run = ParamValueRun(at, 0, warned);
  // A value that no variable holds has the type its code gives; a parameter word that holds its value's
  // address directly has no code to read a class from.
  if (run.at == 0 || run.variable || code == 0 || code == fixed) return run;
  if (ValueRun buffer = FieldBufferRun(code, run.at, warned); buffer.at != 0) return buffer;
  // A text's words are read as the FLOATs that the executors read from a parameter.
  if (CodeGaveText(code)) return UnheldTextRun(run.at, code, kTypeFloat, warned);
  return ParamValueRun(run.at, CodeValueClass(code), warned);
}

ValueRun OperandValueRun(LoggerAddr address, LoggerAddr code, int32_t reps, uint32_t typeClass, uint8_t* warned) {
  LoggerAddr at = address != 0 ? address : code != 0 ? EvaluateExpression(code, reps, 0) : 0;
  ValueRun run = ParamValueRun(at, typeClass, warned);
  if (run.at == 0 || run.variable || address != 0 || (typeClass & kParamString) != 0 || !CodeGaveText(code))
    return run;
  return UnheldTextRun(run.at, code, run.type, warned);
}

LoggerAddr FieldElementsCode(LoggerAddr code, bool times) {
  const uint32_t* r = code != 0 ? EndingFieldRecord(code) : nullptr;
  if (r == nullptr || (OpOf(r[kFieldOp]) & kOpText) != 0 || r[kFieldBuffer] != 0 || r[kFieldField] < kFieldCodeLimit)
    return code;
  DataType type = HostPtr<const FieldRecord>(r[kFieldField])->type;
  if (NumericTypeSize(type) == 0 && !(times && type == kTypeNsec)) return code;
  // A structure member's read gives the element where it lies (SteppedCode): it needs no buffer.
  auto selector = static_cast<int32_t>(r[kFieldTable]);
  const TableRecord* table = selector < 0 ? gFamilyServices.selectedTable(selector, r[kFieldField]) : nullptr;
  if (table != nullptr && (table->flags & kTableStructure) != 0) return code;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  int32_t words = LastCodeWord(ops) + 1;
  auto* block = static_cast<uint32_t*>(MemAlloc((kBlockHeaderWords + words) * 4));
  uint32_t* at = block + kBlockHeaderWords;
  std::memcpy(at, ops, static_cast<size_t>(words) * sizeof(uint32_t));
  AllocFieldValueBuffer(at + (r - ops));
  return AddrOf(at);
}

LoggerAddr SteppedTextCode(LoggerAddr code) {
  if (code == 0) return code;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  const int32_t blockWords =
      std::min<int32_t>(kCodeLimitWords, MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords);
  int32_t pos = 0;
  int32_t depth = 0;
  while (pos < blockWords && OpOf(ops[pos]) != kOpEnd) {
    int32_t before = depth;
    if (int32_t n = TextLoadIndices(OpOf(ops[pos])); n > 0) {
      // A text element read as a number: the text load already ends with the element's own address,
      // from which its number is read by its declared type, within the variable.
      if (before != n || pos + kVarRecordWords + 2 > blockWords) return code;
      uint32_t convert = OpOf(ops[pos + kVarRecordWords]) & ~(kOpLong | kOpDouble);
      if (convert != kOpTextToNumber || OpOf(ops[pos + kVarRecordWords + 1]) != kOpEnd) return code;
      int32_t words = pos + kVarRecordWords + 1;
      auto* block = static_cast<uint32_t*>(MemAlloc((kBlockHeaderWords + words) * 4));
      uint32_t* at = block + kBlockHeaderWords;
      std::memcpy(at, ops, static_cast<size_t>(pos + kVarRecordWords) * sizeof(uint32_t));
      at[pos + kVarRecordWords] = ops[pos + kVarRecordWords + 1];
      return AddrOf(at);
    }
    int32_t words = StepWords(ops[pos], &depth);
    if (words == 0) return code;
    pos += words;
  }
  return code;
}

LoggerAddr SteppedCode(LoggerAddr code) {
  if (code == 0) return code;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  // Walk the code: pushes of constants, loads and conversions only, up to the end. The last load is the
  // element read; what comes before it must leave exactly its indices on the stack.
  int32_t pos = 0;
  int32_t depth = 0;
  int32_t load = -1;
  int32_t depthAtLoad = 0;
  // Never past the block, whose words end where its allocation ends.
  const int32_t blockWords =
      std::min<int32_t>(kCodeLimitWords, MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords);
  while (pos < blockWords && OpOf(ops[pos]) != kOpEnd) {
    int32_t before = depth;
    int32_t words = StepWords(ops[pos], &depth);
    if (words == 0) return code;
    if (LoadFormOf(OpOf(ops[pos])).indices >= 0) {
      load = pos;
      depthAtLoad = before;
    }
    pos += words;
  }
  if (load < 0 || depth != 1 || pos >= blockWords || OpOf(ops[pos]) != kOpEnd) return code;
  LoadForm form = LoadFormOf(OpOf(ops[load]));
  if (depthAtLoad != form.indices) return code;
  const uint32_t* r = ops + load;
  if (form.field) {
    if (!StructureMemberRecord(r)) return code;
  } else {
    // The record's count is the product of its dimensions, which no other word of a code is likely to
    // mimic.
    uint64_t elements = uint64_t{r[kVarD1]} * r[kVarD2] * r[kVarD3];
    if (elements == 0 || elements != r[kVarCount]) return code;
  }
  // After the load: the one conversion, or nothing when the load converts by itself.
  const int32_t recordWords = RecordWords(form);
  int32_t tail = pos - load - recordWords;
  if (form.converts ? tail != 0 : tail != 1 || !ConversionOp(OpOf(ops[load + recordWords]))) return code;
  // The same code with the load turned into the element's address form, which ends the evaluation (and,
  // as every element operand, ends the code); a structure member's read followed at once by the end gives
  // the element where it lies.
  int32_t words = load + recordWords + (form.field ? 1 : 0);
  auto* block = static_cast<uint32_t*>(MemAlloc((kBlockHeaderWords + words) * 4));
  uint32_t* at = block + kBlockHeaderWords;
  std::memcpy(at, ops, static_cast<size_t>(load + recordWords) * sizeof(uint32_t));
  if (form.field)
    at[load + recordWords] = ops[pos];
  else
    at[load] = (ops[load] & ~kOpMask) | form.flags | kShortOps[form.indices];
  return AddrOf(at);
}
