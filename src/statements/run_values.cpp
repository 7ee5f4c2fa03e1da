#include "statements/run_values.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/compile_state.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "expr/bounds_warning.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "statements/param_access.h"
#include "values/address_lookup.h"
#include "values/fp2.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

// The once-only flags of records that have no byte of their own for one.
std::unordered_map<LoggerAddr, uint8_t> recordWarned;
void ForgetRecordWarned() { recordWarned.clear(); }
CompileStateReset gRecordWarnedReset(&ForgetRecordWarned);

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// What the bounds warning names when the parameter is no variable at all.
constexpr const char* kNotAVariable = "(not a variable)";

// Bytes a value of a numeric type takes; 0 for a type that holds no number (text, NSEC, structures).
int32_t NumericSize(DataType type) {
  switch (type) {
    case kTypeUint1:
    case kTypeBool:
    case kTypeBool8:
      return 1;
    case kTypeUint2:
    case kTypeUshort:
    case kTypeFp2:
      return 2;
    case kTypeUint4:
    case kTypeUlong:
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
    case kTypeFloat:
    case kTypeIeee4L:
      return 4;
    case kTypeDouble:
    case kTypeIeee8L:
      return 8;
    default:
      return 0;
  }
}

DataType TypeOfClass(uint32_t typeClass) {
  if (IsByteElementClass(typeClass)) return kTypeUint1;
  if ((typeClass & kFieldClassText) != 0) return kTypeString;
  if ((typeClass & kFieldClassDouble) != 0) return kTypeDouble;
  if ((typeClass & kFieldClassLong) != 0) return kTypeLong;
  return kTypeFloat;
}

// The type class of the value a compiled code gives: a constant's, a short form's element, or the end
// operation's.
uint32_t CodeValueClass(LoggerAddr code) {
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  uint32_t op = OpOf(ops[0]);
  if ((op & kOpBaseMask) != kOpConstantFollows) {
    int32_t words = MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords;
    if (words < 1) return 0;
    op = OpOf(ops[words - 1]);
    if ((op & kOpBaseMask) != kOpEnd && words > kVarRecordWords) op = OpOf(ops[words - kVarRecordWords]);
  }
  if ((op & kOpText) != 0) return kFieldClassText;
  if ((op & kOpDouble) != 0) return kFieldClassDouble;
  if ((op & kOpByte) != 0) return kFieldClassByte;
  return (op & kOpLong) != 0 ? kFieldClassLong : 0;
}

// The short form (the element's address) of a load of a variable or element; 0 for any other operation.
uint32_t ShortFormOf(uint32_t op) {
  constexpr uint32_t kShort[4] = {kOpShort0, kOpShort1, kOpShort2, kOpShort3};
  for (uint32_t n = 0; n < 4; ++n) {
    if (op == kOpLoadLongAsFloat0 + n || op == kOpLoadLongAsDouble0 + n) return kShort[n] | kOpLong;
    if (op == kOpLoadFloatAsDouble0 + n) return kShort[n];
  }
  if ((op & kOpText) != 0) return 0;
  uint32_t flags = op & (kOpLong | kOpDouble | kOpByte);
  switch (op & ~flags) {
    case kOpLoad0: return kShort[0] | flags;
    case kOpLoad1: return kShort[1] | flags;
    case kOpLoad2: return kShort[2] | flags;
    case kOpLoad3: return kShort[3] | flags;
    default: return 0;
  }
}

void Warn(const ValueRun& run) {
  WarnOutOfBounds(run.warned, run.variable ? nullptr : kNotAVariable, run.variable ? run.at : 0);
}

void StampNothing(LoggerAddr, LoggerAddr) {}

}  // namespace

LoggerAddr RunBoundsByAddress(LoggerAddr address, LoggerAddr* descriptor) {
  *descriptor = 0;
  if (address == 0) return 0;
  auto* stamp = gStampRecordService;
  gStampRecordService = &StampNothing;
  LoggerAddr runEnd = 0;
  LoggerAddr end = VariableBoundsByAddress(address, &runEnd, descriptor);
  gStampRecordService = stamp;
  if (runEnd != 0) return runEnd;
  if (end == 0 || *descriptor == 0) return end;
  // The storage of a variable is rounded up to whole words: its values end with its last element.
  const auto* d = HostPtr<const FieldRecord>(*descriptor);
  int64_t elementBytes = int64_t{d->count} * NumericSize(d->type);
  if (elementBytes > 0 && elementBytes < d->bytes) end -= static_cast<LoggerAddr>(d->bytes - elementBytes);
  return end;
}

ValueRun TypedValueRun(LoggerAddr at, DataType type, int32_t count, bool variable, uint8_t* warned) {
  ValueRun run;
  run.at = at;
  run.type = type;
  int32_t size = NumericSize(type);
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
  if (end == 0 || descriptor == 0) return TypedValueRun(at, TypeOfClass(typeClass), 1, false, warned);
  const auto* d = HostPtr<const FieldRecord>(descriptor);
  int32_t size = NumericSize(d->type);
  ValueRun run = TypedValueRun(at, size > 0 ? d->type : TypeOfClass(typeClass), 0, true, warned);
  int64_t bytes = static_cast<int64_t>(end) - at;
  run.count = bytes > 0 ? static_cast<int32_t>(bytes / run.size) : 0;
  run.descriptor = descriptor;
  return run;
}

double ReadRunValue(const ValueRun& run, int32_t index) {
  if (!RunHolds(run, index)) return kNoValue;
  const uint8_t* p = HostPtr<const uint8_t>(run.at + static_cast<uint32_t>(index) * run.size);
  switch (run.type) {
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

bool RunFits(const ValueRun& run, int32_t count) {
  if (run.at != 0 && count <= run.count) return true;
  if (run.at != 0) Warn(run);
  return false;
}

uint32_t RunBytesHeld(const ValueRun& run, uint32_t bytes) {
  if (run.at == 0 || bytes == 0) return 0;
  LoggerAddr descriptor = 0;
  LoggerAddr end = run.variable ? RunBoundsByAddress(run.at, &descriptor) : 0;
  uint32_t held = end > run.at ? end - run.at : 0;
  if (bytes <= held) return bytes;
  Warn(run);
  return held;
}

uint8_t* RecordWarnedFlag(LoggerAddr record) { return &recordWarned[record]; }

ValueRun ParamRunNow(LoggerAddr fixed, LoggerAddr code, int32_t reps, uint8_t* warned) {
  LoggerAddr at = fixed != 0 ? fixed : (code != 0 ? EvaluateExpression(code, reps, 0) : 0);
  ValueRun run = ParamValueRun(at, 0, warned);
  // A value that no variable holds has the type its code gives; a parameter word that holds its value's
  // address directly has no code to read a class from.
  if (at != 0 && !run.variable && code != 0 && code != fixed) run = ParamValueRun(at, CodeValueClass(code), warned);
  return run;
}

LoggerAddr SteppedCode(LoggerAddr code) {
  if (code == 0) return code;
  const uint32_t* ops = HostPtr<const uint32_t>(code);
  int32_t words = MemBlockSize(ops - kBlockHeaderWords) / 4 - kBlockHeaderWords;
  // The variable's record, then one conversion and the end operation.
  int32_t record = words - 2 - kVarRecordWords;
  if (record < 0 || (OpOf(ops[words - 1]) & kOpBaseMask) != kOpEnd) return code;
  uint32_t conversion = OpOf(ops[words - 2]);
  if (conversion != kOpLongToFloat && conversion != kOpDoubleToFloat) return code;
  uint32_t shortForm = ShortFormOf(OpOf(ops[record]));
  if (shortForm == 0) return code;
  // A whole variable's load is the code alone; an element's follows its indices. The record's count is
  // the product of its dimensions, which no other word of a code is likely to mimic.
  const uint32_t* r = ops + record;
  uint64_t elements = uint64_t{r[kVarD1]} * r[kVarD2] * r[kVarD3];
  bool whole = (shortForm & kOpBaseMask) == kOpShort0;
  if ((whole && record != 0) || (!whole && record == 0) || elements == 0 || elements != r[kVarCount])
    return code;
  int32_t kept = record + kVarRecordWords;
  auto* block = static_cast<uint32_t*>(MemAlloc((kBlockHeaderWords + kept) * 4));
  uint32_t* copy = block + kBlockHeaderWords;
  std::memcpy(copy, ops, static_cast<size_t>(kept) * sizeof(uint32_t));
  copy[record] = (copy[record] & ~kOpMask) | shortForm;
  return AddrOf(copy);
}
