#include "measure/param_values.h"

#include "base/host_platform.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"

namespace {

// The value at `address` as an integer: by the declared type of the variable that holds it (a UINT1
// element is its one byte whatever the class word says), else by the class; a whole number's own 32
// bits, a FLOAT or DOUBLE truncated and saturated.
int32_t IntAt(LoggerAddr address, uint32_t typeClass) {
  const ValueRun run = ParamValueRun(address, typeClass, nullptr);
  if (run.size == 1) return static_cast<int32_t>(ReadRunValue(run, 0));
  switch (run.type) {
    case kTypeDouble:
    case kTypeIeee8L:
      return FloatToLongSaturated(static_cast<float>(LoadAt<double>(HostPtr(address))));
    case kTypeFloat:
    case kTypeIeee4L:
      return FloatToLongSaturated(LoadAt<float>(HostPtr(address)));
    case kTypeLong:
    case kTypeLongL:
    case kTypeUint4:
    case kTypeUlong:
    case kTypeBoolean:
      return LoadAt<int32_t>(HostPtr(address));
    default:
      return FloatToLongSaturated(static_cast<float>(ReadRunValue(run, 0)));
  }
}

}  // namespace

bool ConstantIntValue(uint32_t word, LoggerAddr address, uint32_t typeClass, int32_t* value) {
  if (word == 0 || word == kOmittedParam || (word & kParamNotConstant) != 0 || address == 0) return false;
  *value = IntAt(address, typeClass);
  return true;
}

int32_t OperandIntValue(LoggerAddr address, LoggerAddr code, uint32_t typeClass) {
  LoggerAddr at = address != 0 ? address : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
  return at != 0 ? IntAt(at, typeClass) : 0;
}

uint32_t IntegerClass(uint32_t typeClass) {
  if ((typeClass & kParamLong) == 0 || (typeClass & kParamString) != 0) return 0;
  return typeClass & kFieldClassByte;
}

