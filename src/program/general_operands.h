// Operand helpers of the general instructions. A record keeps each value parameter as a pair {address,
// code}: the address when the value's place was known while compiling, else 0 and the executor evaluates
// the code each time. A constant text parameter names its characters directly.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "program/scan.h"
#include "base/host_platform.h"
#include "statements/run_values.h"

// The place of an operand now: its fixed address, or where its code points (0 when there is neither).
// `reps` values are wanted from the place.
inline LoggerAddr OperandAt(LoggerAddr fixed, LoggerAddr code, int32_t reps = 0) {
  if (fixed != 0) return fixed;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// The one value of an operand, read by the type that holds it: a FLOAT or LONG word as it is, the element
// of a byte, UINT2, FP2 or DOUBLE variable by its declared type (four bytes from a byte element would
// reach into the next ones; the first four of a DOUBLE are no FLOAT). A value no variable holds (a
// constant's slot, an expression's result) is the word the caller asks for, unless its code gives a
// DOUBLE.
inline float FloatOperand(LoggerAddr fixed, LoggerAddr code, float fallback = 0.0f) {
  return RunFloatOperand(ParamRunNow(fixed, code, 0, nullptr), fallback);
}

inline int32_t LongOperand(LoggerAddr fixed, LoggerAddr code, int32_t fallback = 0) {
  ValueRun run = ParamRunNow(fixed, code, 0, nullptr);
  if (run.at == 0) return fallback;
  bool word = run.variable ? run.type == kTypeLong || run.type == kTypeLongL || run.type == kTypeBoolean
                           : run.type != kTypeDouble;
  return word ? LoadAt<int32_t>(HostPtr(run.at)) : DoubleToInt(ReadRunValue(run, 0));
}

// A value read as its class gives it: LONG words as integers, DOUBLE as doubles, the rest as floats.
inline double NumberAt(LoggerAddr at, uint32_t typeClass) {
  if (at == 0) return 0.0;
  if ((typeClass & kParamLong) != 0) return LoadAt<int32_t>(HostPtr(at));
  if ((typeClass & kParamDouble) != 0) return LoadAt<double>(HostPtr(at));
  return LoadAt<float>(HostPtr(at));
}

// Whether a parameter word refers to a variable (or anything else known only at run time).
inline bool RefersToVariable(uint32_t word) { return (word & kParamNotConstant) != 0; }

// The characters of a parameter written as a text constant, else null.
inline const char* ConstantTextParam(uint32_t word) {
  if (word == 0 || word == kOmittedParam || (word & (kParamNotConstant | kParamDirectValue)) != 0)
    return nullptr;
  LoggerAddr entry = CodeBlockEntry(HandleIndex(word));
  if (entry == 0) return nullptr;
  const uint32_t* ops = HostPtr<const uint32_t>(entry);
  if (OpOf(ops[0]) != kOpPushText || (OpOf(ops[2]) & ~(kOpLong | kOpDouble | kOpByte)) != kOpEnd)
    return nullptr;
  return HostPtr<const char>(ops[1]);
}

template <typename Record>
Record& RecordOf(LoggerAddr record) {
  return *HostPtr<Record>(record);
}
