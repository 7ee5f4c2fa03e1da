#include "measure/param_values.h"

#include "base/host_platform.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"

namespace {

int32_t IntAt(LoggerAddr address, uint32_t typeClass) {
  typeClass = HeldClass(typeClass, address);
  if (IsByteElementClass(typeClass)) return LoadAt<uint8_t>(HostPtr(address));
  if ((typeClass & kFieldClassLong) != 0 && (typeClass & kFieldClassText) == 0)
    return LoadAt<int32_t>(HostPtr(address));
  if ((typeClass & kFieldClassDouble) != 0) {
    double d = LoadAt<double>(HostPtr(address));
    return FloatToLongSaturated(static_cast<float>(d));
  }
  return FloatToLongSaturated(LoadAt<float>(HostPtr(address)));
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
  if ((typeClass & kFieldClassLong) == 0 || (typeClass & kFieldClassText) != 0) return 0;
  return typeClass & kFieldClassByte;
}

void StoreNumber(LoggerAddr destination, uint32_t typeClass, double value) {
  if (destination == 0) return;
  typeClass = HeldClass(typeClass, destination);
  // A byte element takes the low byte of the value truncated toward zero; the bytes after it are the
  // next elements.
  if (IsByteElementClass(typeClass))
    *HostPtr<uint8_t>(destination) = static_cast<uint8_t>(DoubleToInt(value));
  else if ((typeClass & kFieldClassLong) != 0 && (typeClass & kFieldClassText) == 0)
    StoreAt<int32_t>(HostPtr(destination), static_cast<int32_t>(value));
  else if ((typeClass & kFieldClassDouble) != 0)
    StoreAt<double>(HostPtr(destination), value);
  else
    StoreAt<float>(HostPtr(destination), static_cast<float>(value));
}
