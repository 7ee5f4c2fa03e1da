#include "statements/run_values.h"

#include <cmath>
#include <limits>

#include "base/host_platform.h"
#include "base/numeric.h"
#include "expr/bounds_warning.h"
#include "statements/param_access.h"
#include "values/address_lookup.h"
#include "values/fp2.h"
#include "values/value_conversions.h"
#include "values/variables.h"

namespace {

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

void Warn(const ValueRun& run) {
  WarnOutOfBounds(run.warned, run.variable ? nullptr : kNotAVariable, run.variable ? run.at : 0);
}

}  // namespace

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
  LoggerAddr runEnd = 0;
  LoggerAddr descriptor = 0;
  LoggerAddr end = VariableBoundsByAddress(at, &runEnd, &descriptor);
  if (end == 0 || descriptor == 0) return TypedValueRun(at, TypeOfClass(typeClass), 1, false, warned);
  const auto* d = HostPtr<const FieldRecord>(descriptor);
  int32_t size = NumericSize(d->type);
  // The storage of a variable is rounded up to whole words: its values end with its last element.
  int64_t elementBytes = int64_t{d->count} * size;
  if (runEnd != 0)
    end = runEnd;
  else if (size > 0 && elementBytes < d->bytes)
    end -= static_cast<LoggerAddr>(d->bytes - elementBytes);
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
