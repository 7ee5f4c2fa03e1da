#include "program/move.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "expr/bounds_warning.h"
#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "base/format.h"
#include "statements/handlers/move.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "statements/run_values.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/value_conversions.h"

namespace {

const FieldRecord* Descriptor(LoggerAddr d) { return HostPtr<const FieldRecord>(d); }

// The integer at a value address, or the evaluated count when it is not fixed; false when the evaluation
// failed.
bool ReadCount(LoggerAddr address, LoggerAddr code, int32_t* count) {
  if (address == 0) address = code != 0 ? EvaluateExpression(code, 0, 0) : 0;
  if (address == 0) return false;
  *count = LoadAt<int32_t>(HostPtr<void>(address));
  return true;
}

// A decimal floating-point number at the start of a text (leading blanks, sign, digits, point,
// exponent); reading stops at the first other character and no number gives 0.
double ReadDecimalReal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  char number[80];
  int n = 0;
  auto take = [&](char c) {
    if (n < static_cast<int>(sizeof number) - 1) number[n++] = c;
  };
  const char* p = text;
  if (*p == '+' || *p == '-') take(*p++);
  bool digits = false;
  while (*p >= '0' && *p <= '9') take(*p++), digits = true;
  if (*p == '.') {
    take(*p++);
    while (*p >= '0' && *p <= '9') take(*p++), digits = true;
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      take(*p++);
      if (*p == '+' || *p == '-') take(*p++);
      while (*p >= '0' && *p <= '9') take(*p++);
    }
  }
  number[n] = 0;
  return std::strtod(number, nullptr);
}

// A decimal integer at the start of a text (leading blanks, optional sign, digits); no digits give 0.
// Saturates at 32 bits as the logger's library does.
int32_t ReadDecimalInteger(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// The texts of a source element are read bounded: a text element that fills its storage may lack a
// terminator.
std::vector<char> BoundedText(const uint8_t* s, int32_t size) {
  int32_t n = size > 0 ? size : 0;
  std::vector<char> text(static_cast<size_t>(n) + 1, 0);
  if (n > 0) std::memcpy(text.data(), s, static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (text[static_cast<size_t>(i)] == 0) break;
  text[static_cast<size_t>(n)] = 0;
  return text;
}

enum class Conversion {
  kMixed,
  kStringToString,
  kLongToString,
  kBooleanToString,
  kFloatToString,
  kSameType,
  kToBoolean,
  kStringToBoolean,
  kLongToFloat,
  kStringToFloat,
  kFloatToLong,
  kStringToLong,
};

bool DestinationIsText(Conversion c) {
  return c == Conversion::kStringToString || c == Conversion::kLongToString ||
         c == Conversion::kBooleanToString || c == Conversion::kFloatToString;
}

// A resolved side: first and last element, element size and count; for a numeric side, the run of values
// of the variable that holds it (its declared type and end).
struct Side {
  uint8_t* start = nullptr;
  uint8_t* last = nullptr;
  int32_t size = 0;
  int32_t count = 0;
  ValueRun run;
  bool typed = false;  // its values are read and stored by the declared type (see TypedByDeclaration)
};

// The bytes of one value of a numeric class as the conversions read and write it.
int32_t ClassValueBytes(uint32_t typeClass) {
  if ((typeClass & kParamDouble) != 0) return 8;
  return (typeClass & kParamByteElement) != 0 ? 1 : 4;
}

// A variable whose declared type holds a value in other bytes than its class gives it (a UINT1 variable
// of LONG class, a UINT2 or FP2 structure member of FLOAT class) is read and stored by that type,
// through a value of the class: four bytes a value would reach into the next element or member.
bool TypedByDeclaration(const ValueRun& run, uint32_t typeClass) {
  return run.variable && run.size != ClassValueBytes(typeClass);
}

// A value of a numeric class in the bytes the conversions read, and back.
void PutClassValue(uint8_t* at, uint32_t typeClass, double v) {
  if ((typeClass & kParamDouble) != 0)
    StoreAt<double>(at, v);
  else if ((typeClass & kParamByteElement) != 0)
    *at = static_cast<uint8_t>(DoubleToInt(v));
  else if ((typeClass & kParamLong) != 0)
    StoreAt<int32_t>(at, DoubleToLongStored(v));
  else
    StoreAt<float>(at, static_cast<float>(v));
}
double ClassValue(const uint8_t* at, uint32_t typeClass) {
  if ((typeClass & kParamDouble) != 0) return LoadAt<double>(at);
  if ((typeClass & kParamByteElement) != 0) return *at;
  if ((typeClass & kParamLong) != 0) return LoadAt<int32_t>(at);
  return LoadAt<float>(at);
}

// The run of a numeric side's variable; false, with the once-only warning, when the elements from its
// first to its last do not all lie inside the variable: then nothing is moved. The elements are counted
// in the run's own values: a text element of a mixed move (a number read from or written as text) spans
// several of the run's words. A source field of a table read for several values (from `code`) holds its
// elements in the read's value buffer, in the field's own type: they are stepped, and read as a variable
// of that type would be.
bool BoundNumeric(Side& side, uint32_t typeClass, uint8_t* warned, LoggerAddr code = 0) {
  side.run = ParamValueRun(AddrOf(side.start), typeClass, warned);
  if (ValueRun buffer = FieldBufferRun(code, AddrOf(side.start), warned); !side.run.variable && buffer.at != 0) {
    int64_t steps = side.size > 0 ? (side.last - side.start) / side.size : 0;
    side.run = buffer;
    side.typed = buffer.size != ClassValueBytes(typeClass);
    side.size = buffer.size;
    side.last = side.start + steps * side.size;
    return true;
  }
  if (!side.run.variable) return true;
  side.typed = TypedByDeclaration(side.run, typeClass);
  int64_t bytes = (side.last - side.start) + std::max(side.size, 1);
  int64_t values = (bytes + side.run.size - 1) / side.run.size;
  return RunFits(side.run, static_cast<int32_t>(std::min<int64_t>(values, INT32_MAX)));
}

// The numeric resolution of a side (also the destination and source of ExecMoveMixed). A destination
// whose descriptor cannot be found ends the executor; a constant source is one value, repeated. A source
// that no variable holds (an expression's result, a field read's value buffer), given its class, is a run
// of values of that class: what it holds is bounded when it is read (BoundNumeric).
bool ResolveNumeric(MoveOperand& op, Side& side, const uint32_t* sourceClass = nullptr) {
  if (!ReadCount(op.repsAddress, op.repsCode, &side.count)) return false;
  LoggerAddr address = op.address;
  if (address == 0 || op.repsDynamic != 0) {
    address = EvaluateExpression(op.code, side.count, 0);
    if (address == 0) return false;
    if (op.descriptor == 0) op.descriptor = FindVariableByAddress(address);
    if (op.descriptor != 0) {
      op.elementSize = ElementSize(Descriptor(op.descriptor));
    } else if (op.refers != 0 && sourceClass == nullptr) {
      return false;
    }
  }
  side.start = HostPtr<uint8_t>(address);
  side.size = op.elementSize;
  if (op.descriptor == 0 && op.refers != 0 && sourceClass != nullptr)
    side.size = ClassValueBytes(*sourceClass);
  // A count of 0 or less gives no element at all (the caller moves nothing): no last one is formed from it.
  bool single = (op.refers == 0 && op.descriptor == 0) || side.count <= 0;
  int64_t steps = single ? 0 : int64_t{side.count} - 1;
  side.last = side.start + steps * side.size;
  return true;
}

bool ResolveText(uint8_t* warned, MoveOperand& op, Side& side) {
  LoggerAddr start, last;
  if (!ResolveStringRange(warned, &op, &start, &last)) return false;
  ReadCount(op.repsAddress, op.repsCode, &side.count);
  side.start = HostPtr<uint8_t>(start);
  side.last = HostPtr<uint8_t>(last);
  side.size = op.elementSize;
  return true;
}

// ---- element conversions ----

void PutInt(uint8_t* d, int32_t v) { StoreAt<int32_t>(d, v); }
void PutFloat(uint8_t* d, float v) { StoreAt<float>(d, v); }
void PutDouble(uint8_t* d, double v) { StoreAt<double>(d, v); }

// The mixed conversions by source class and destination type; pairs not listed do nothing.
void ConvertMixed(uint8_t* d, int32_t dSize, const uint8_t* s, int32_t sSize, uint32_t sourceClass,
                  DataType type) {
  bool toByte = type == kTypeUint1;
  bool toLong = type == kTypeLong;
  bool toFloat = type == kTypeFloat;
  bool toText = type == kTypeString;
  bool toDouble = type == kTypeDouble;
  if ((sourceClass & kParamByteElement) != 0) {
    uint8_t b = s[0];
    if (toByte) d[0] = b;
    if (toLong) PutInt(d, b);
    if (toFloat) PutFloat(d, static_cast<float>(b));
    if (toText) FormatBounded(reinterpret_cast<char*>(d), dSize, "%0x", static_cast<unsigned>(b));
    if (toDouble) PutDouble(d, b);
  } else if ((sourceClass & kParamDouble) != 0) {
    double v = LoadAt<double>(s);
    if (toByte) d[0] = static_cast<uint8_t>(DoubleToInt(v));
    if (toLong) PutInt(d, DoubleToInt(v));
    if (toFloat) PutFloat(d, static_cast<float>(v));
    if (toText) FormatBounded(reinterpret_cast<char*>(d), dSize, "%.15Lg", v);
    if (toDouble) PutDouble(d, v);
  } else if ((sourceClass & kParamString) != 0) {
    int32_t v = ReadDecimalInteger(BoundedText(s, sSize).data());
    if (toByte) d[0] = static_cast<uint8_t>(v);
    if (toDouble) PutDouble(d, v);
  } else if ((sourceClass & kParamLong) != 0) {
    int32_t v = LoadAt<int32_t>(s);
    if (toByte) d[0] = static_cast<uint8_t>(v);
    if (toDouble) PutDouble(d, v);
  } else {
    float v = LoadAt<float>(s);
    if (toByte) d[0] = static_cast<uint8_t>(FloatToInt(v));
    if (toDouble) PutDouble(d, v);
  }
}

struct Converter {
  Conversion kind;
  uint32_t sourceClass;
  DataType destinationType;
  bool perElementText;  // "%.7g" in the per-element form

  void operator()(uint8_t* d, int32_t dSize, const uint8_t* s, int32_t sSize) const {
    switch (kind) {
      case Conversion::kMixed:
        ConvertMixed(d, dSize, s, sSize, sourceClass, destinationType);
        break;
      case Conversion::kStringToString:
        if (dSize > 0) {
          std::vector<char> text = BoundedText(s, sSize > 0 ? sSize : dSize);
          CopyStringBounded(reinterpret_cast<char*>(d), text.data(), dSize - 1);
        }
        break;
      case Conversion::kLongToString:
        FormatBounded(reinterpret_cast<char*>(d), dSize, "%d", LoadAt<int32_t>(s));
        break;
      case Conversion::kBooleanToString:
        FormatBounded(reinterpret_cast<char*>(d), dSize, "%s", LoadAt<int32_t>(s) != 0 ? "TRUE" : "FALSE");
        break;
      case Conversion::kFloatToString:
        FormatBounded(reinterpret_cast<char*>(d), dSize, perElementText ? "%.7g" : "%.7G",
                      static_cast<double>(LoadAt<float>(s)));
        break;
      case Conversion::kSameType:
        std::memmove(d, s, 4);
        break;
      case Conversion::kToBoolean:
        PutInt(d, LoadAt<uint32_t>(s) != 0 ? -1 : 0);
        break;
      case Conversion::kStringToBoolean:
        PutInt(d, StrEqualNoCase(BoundedText(s, sSize).data(), "TRUE") == 0 ? -1 : 0);
        break;
      case Conversion::kLongToFloat:
        PutFloat(d, static_cast<float>(LoadAt<int32_t>(s)));
        break;
      case Conversion::kStringToFloat:
        PutFloat(d, static_cast<float>(ReadDecimalReal(BoundedText(s, sSize).data())));
        break;
      case Conversion::kFloatToLong:
        PutInt(d, FloatToInt(LoadAt<float>(s)));
        break;
      case Conversion::kStringToLong:
        PutInt(d, ReadDecimalInteger(BoundedText(s, sSize).data()));
        break;
    }
  }
};

// One evaluated numeric source value in the bytes of its class: an element of a variable whose declared
// type holds it otherwise is read by that type.
void LoadSourceValue(uint8_t* out, LoggerAddr at, uint32_t sourceClass) {
  ValueRun run = ParamValueRun(at, sourceClass, nullptr);
  if (TypedByDeclaration(run, sourceClass))
    PutClassValue(out, sourceClass, ReadRunValue(run, 0));
  else
    std::memcpy(out, HostPtr<const uint8_t>(at), static_cast<size_t>(ClassValueBytes(sourceClass)));
}

// The bytes of one evaluated source value kept for the per-element form: texts up to their terminator
// (at most this or the destination element size), numbers 8 bytes.
constexpr int32_t kKeptTextBytes = 256;

LoggerAddr RunMove(LoggerAddr record, Conversion kind) {
  auto* r = HostPtr<MoveRecord>(record);
  Side dst;
  Side src;
  bool dstText = DestinationIsText(kind);
  if (!(dstText ? ResolveText(&r->warned, r->destination, dst) : ResolveNumeric(r->destination, dst)))
    return r->head.next;
  if (dst.count <= 0 || dst.last < dst.start) return r->head.next;
  if (!dstText && !BoundNumeric(dst, r->destinationClass, &r->warned)) return r->head.next;
  Converter convert{kind, r->sourceClass, 0, r->perElement != 0};
  if (kind == Conversion::kMixed) {
    const FieldRecord* d = Descriptor(r->destination.descriptor);
    convert.destinationType = d != nullptr ? d->type : kTypeFloat;
    // A value stored by the declared type is first formed in the destination's class.
    if (dst.typed) convert.destinationType = (r->destinationClass & kParamLong) != 0 ? kTypeLong : kTypeFloat;
  }
  int32_t dStep = dst.size > 0 ? dst.size : 0;
  // One element converted: a typed source value is read by its declared type into a value of its class,
  // and a typed destination value formed in its class and stored by its declared type.
  auto put = [&](uint8_t* d, const uint8_t* s, int32_t sSize) {
    uint8_t sourceValue[8];
    // A value that a source no variable holds does not hold (past a field's end or an expression's one
    // value) reads as NaN in the source's class, not as the bytes that lie there.
    auto index = s != nullptr && src.size > 0 ? static_cast<int32_t>((s - src.start) / src.size) : 0;
    bool notHeld = src.run.at != 0 && !src.run.variable && src.size > 0 && !RunHolds(src.run, index);
    // A field read's value buffer holds each value where its own field's type puts it, and in that type.
    DataType type = src.run.type;
    if (s != nullptr && src.run.fieldRead != 0 && !notHeld) s = RunValueAt(src.run, index, &type);
    if (s != nullptr && (src.typed || notHeld || type != src.run.type)) {
      PutClassValue(sourceValue, r->sourceClass, ReadRunValue(src.run, index));
      s = sourceValue;
    }
    if (!dst.typed) return convert(d, dst.size, s, sSize);
    uint8_t value[8] = {};
    convert(value, ClassValueBytes(r->destinationClass), s, sSize);
    StoreRunValue(dst.run, static_cast<int32_t>((d - dst.start) / dst.size),
                  ClassValue(value, r->destinationClass));
  };

  if (r->perElement != 0) {
    int32_t n = 0;
    if (!ReadCount(r->source.repsAddress, r->source.repsCode, &n)) return r->head.next;
    // A source count of 0 or less gives no value: the destination is left as it is.
    if (n <= 0) return r->head.next;
    bool text = (r->sourceClass & kParamString) != 0;
    size_t keep = text ? static_cast<size_t>(std::max(dst.size, kKeptTextBytes)) + 1 : 8;
    // Each element is stored before the next value is evaluated, so a source that reads the destination
    // (A()+1 into A(2) onwards) sees the elements stored before it. The latest value is kept for the
    // elements after the n-th.
    std::vector<uint8_t> latest(keep, 0);
    int32_t& index = gRepetitionNumber[CurrentSequence()];
    index = 0;
    for (uint8_t* d = dst.start; d <= dst.last; d += dStep) {
      if (n > 0) {
        index += 1;
        LoggerAddr at = EvaluateExpression(r->source.code, 0, 0);
        if (at == 0) return r->head.next;
        if (text)
          CopyStringBounded(reinterpret_cast<char*>(latest.data()), HostPtr<const char>(at),
                            static_cast<int32_t>(keep - 1));
        else
          LoadSourceValue(latest.data(), at, r->sourceClass);
        --n;
      }
      put(d, latest.data(), static_cast<int32_t>(keep - 1));
      if (dStep == 0) break;
    }
    return r->head.next;
  }

  // A text source is resolved as a text whatever the destination (a byte member or a DOUBLE takes it through
  // the mixed conversions): one that no variable holds is one element, as into a LONG or a FLOAT.
  bool srcText = (r->sourceClass & kParamString) != 0;
  if (!(srcText ? ResolveText(&r->warned, r->source, src) : ResolveNumeric(r->source, src, &r->sourceClass)))
    return r->head.next;
  // A source count of 0 or less gives no element, as in the per-element form: the destination is left as it
  // is, and no source element before the one named is read.
  if (src.count <= 0) return r->head.next;
  // Text elements that run past their variable (the warning given) are converted into numbers of a mixed
  // move all or not at all, as numeric elements are.
  if (kind == Conversion::kMixed && srcText && r->source.descriptor != 0 && src.size > 0 &&
      (src.last - src.start) / src.size + 1 < src.count)
    return r->head.next;
  // A text that no variable holds (a Function's result, a concatenation, a field read's value buffer) is
  // read as far as it goes, not as far as a destination element reaches.
  if (srcText && src.size == 0)
    src.size = static_cast<int32_t>(ValueBytesHeld(AddrOf(src.start), r->source.code, kParamString));
  if (!srcText && !BoundNumeric(src, r->sourceClass, &r->warned, r->source.code)) return r->head.next;
  int32_t sStep = src.size > 0 ? src.size : 0;
  bool backward = dst.start > src.start;
  if (dstText && srcText) backward = dst.start > src.start && dst.start < src.last;
  if (!backward) {
    uint8_t* s = src.start;
    for (uint8_t* d = dst.start; d <= dst.last; d += dStep) {
      put(d, s, src.size);
      if (s < src.last) s += sStep;
      if (dStep == 0) break;
    }
    return r->head.next;
  }
  // Backward, so that a move within one array never reads an element it has already overwritten. The
  // destination element that takes the source's last one lies as many elements on as that one, counted
  // in the destination's own element size (a text or DOUBLE destination of a LONG source steps further).
  int64_t sourceSteps = sStep > 0 ? (src.last - src.start) / sStep : 0;
  uint8_t* corresponding = dst.start + sourceSteps * dStep;
  uint8_t* s = src.last;
  for (uint8_t* d = dst.last;; d -= dStep) {
    put(d, s, src.size);
    if (d <= corresponding && s > src.start) s -= sStep;
    if (dStep == 0 || d - dst.start < dStep) break;
  }
  return r->head.next;
}

// Strips the BOOLEAN mark from a class read with a known count: such a class never shows it.
uint32_t WithoutBooleanMark(uint32_t typeClass) { return typeClass & ~kParamBoolean; }

uint32_t ChooseMoveExecutor(uint32_t x, uint32_t y) {
  if (((x | y) & (kParamDouble | kParamByteElement)) != 0) return kExecutorMoveMixed;
  bool xText = (x & kParamString) != 0;
  bool yText = (y & kParamString) != 0;
  if (xText && yText) return kExecutorMoveStringToString;
  if (xText && y == kParamLong) return kExecutorMoveLongToString;
  if (xText && (y & kParamBoolean) != 0) return kExecutorMoveBooleanToString;
  if (xText) return kExecutorMoveFloatToString;
  if (x == (y & ~kParamBoolean)) return kExecutorMoveSameType;
  if ((x & kParamBoolean) != 0) return yText ? kExecutorMoveStringToBoolean : kExecutorMoveToBoolean;
  if ((x & kParamLong) == 0) return yText ? kExecutorMoveStringToFloat : kExecutorMoveLongToFloat;
  return yText ? kExecutorMoveStringToLong : kExecutorMoveFloatToLong;
}

LoggerAddr Resolve(LoggerAddr code) { return code != 0 ? EvaluateExpression(code, 0, 0) : 0; }

}  // namespace

void SetupMoveOperand(MoveOperand* op, uint32_t variableWord, uint32_t repsWord, uint32_t refers,
                      uint32_t* typeClass) {
  op->refers = refers;
  op->repsAddress = GetParam(&op->repsCode, repsWord);
  op->elementSize = 0;
  op->repsDynamic = (repsWord & kParamNotConstant) != 0 ? 1 : 0;
  if (op->repsDynamic == 0 && op->repsAddress != 0) {
    int32_t reps = LoadAt<int32_t>(HostPtr<void>(op->repsAddress));
    op->address = GetParamRepsType(&op->code, variableWord, reps, typeClass);
    *typeClass = WithoutBooleanMark(*typeClass);
  } else {
    op->address = GetParamType(&op->code, variableWord, typeClass);
  }
  op->descriptor = gParamField;
  if ((*typeClass & kParamString) == 0) {
    if (op->descriptor == 0) op->descriptor = FindVariableByAddress(op->address);
    if (op->descriptor != 0) op->elementSize = TypeSize(Descriptor(op->descriptor)->type);
    return;
  }
  if (refers != 0) {
    // A text variable is found at run time: its address is not known while compiling.
    if (op->address == 0) return;
    if (op->descriptor == 0) op->descriptor = FindVariableByAddress(op->address);
    const FieldRecord* d = Descriptor(op->descriptor);
    if (d == nullptr) return;
    op->elementSize = InnermostDimension(d);
    if (op->repsAddress != 0 && op->repsDynamic == 0) {
      int64_t reps = LoadAt<int32_t>(HostPtr<void>(op->repsAddress));
      int64_t end = VariableEndAddress(op->address);
      if (end < int64_t{op->address} + int64_t{op->elementSize} * reps)
        ReportError("%s out of bounds", d->name != 0 ? HostPtr<const char>(d->name) : "");
    }
    return;
  }
  // A text constant or expression: its length and terminator.
  const char* text = HostPtr<const char>(op->address);
  op->elementSize = text != nullptr ? static_cast<int32_t>(std::strlen(text)) + 1 : 0;
}

LoggerAddr CompileMove(uint32_t* header) {
  auto* r = static_cast<MoveRecord*>(MemAlloc(sizeof(MoveRecord)));
  r->warned = 0;
  uint32_t x = 0, y = 0;
  SetupMoveOperand(&r->destination, header[1], header[2], 1, &x);
  uint32_t sourceWord = header[3];
  SetupMoveOperand(&r->source, sourceWord, header[4], (sourceWord & kParamNotConstant) != 0 ? 1 : 0, &y);
  r->perElement = (sourceWord & kParamMultiElement) != 0 ? 1 : 0;
  // A source whose count is known only at run time is compiled for one value, and so is a name after
  // "Settings.", compiled as the program is read: a field of a table read by name then leaves its elements
  // in a value buffer, so that the move steps the field's own elements. A read compiled for its count has
  // its buffer already and keeps its code.
  if (r->perElement == 0) r->source.code = FieldElementsCode(r->source.code);
  r->head.executor = ChooseMoveExecutor(x, y);
  r->sourceClass = y;
  r->destinationClass = x;
  return AddrOf(r);
}

bool ResolveStringRange(uint8_t* warned, MoveOperand* op, LoggerAddr* start, LoggerAddr* last) {
  int32_t count = 0;
  if (!ReadCount(op->repsAddress, op->repsCode, &count)) return false;
  LoggerAddr first = op->address != 0 ? op->address : EvaluateExpression(op->code, 0, 0);
  if (first == 0) return false;
  *start = *last = first;
  if (op->refers == 0) {
    if (op->elementSize == 0)
      op->elementSize = static_cast<int32_t>(std::strlen(HostPtr<const char>(first))) + 1;
    return true;
  }
  if (op->descriptor == 0) op->descriptor = FindVariableByAddress(first);
  const FieldRecord* d = Descriptor(op->descriptor);
  if (d == nullptr) return true;
  if (op->elementSize == 0) op->elementSize = InnermostDimension(d);
  int64_t end = int64_t{first} + int64_t{count} * op->elementSize;
  int64_t limit = VariableEndAddress(first);
  if (limit < end) {
    WarnOutOfBounds(warned, nullptr, first);
    end = limit;
  }
  int64_t l = end - op->elementSize;
  *last = static_cast<LoggerAddr>(l < 0 ? 0 : l);
  return true;
}

LoggerAddr ExecMoveMixed(LoggerAddr r) { return RunMove(r, Conversion::kMixed); }
LoggerAddr ExecMoveStringToString(LoggerAddr r) { return RunMove(r, Conversion::kStringToString); }
LoggerAddr ExecMoveLongToString(LoggerAddr r) { return RunMove(r, Conversion::kLongToString); }
LoggerAddr ExecMoveBooleanToString(LoggerAddr r) { return RunMove(r, Conversion::kBooleanToString); }
LoggerAddr ExecMoveFloatToString(LoggerAddr r) { return RunMove(r, Conversion::kFloatToString); }
LoggerAddr ExecMoveSameType(LoggerAddr r) { return RunMove(r, Conversion::kSameType); }
LoggerAddr ExecMoveToBoolean(LoggerAddr r) { return RunMove(r, Conversion::kToBoolean); }
LoggerAddr ExecMoveStringToBoolean(LoggerAddr r) { return RunMove(r, Conversion::kStringToBoolean); }
LoggerAddr ExecMoveLongToFloat(LoggerAddr r) { return RunMove(r, Conversion::kLongToFloat); }
LoggerAddr ExecMoveStringToFloat(LoggerAddr r) { return RunMove(r, Conversion::kStringToFloat); }
LoggerAddr ExecMoveFloatToLong(LoggerAddr r) { return RunMove(r, Conversion::kFloatToLong); }
LoggerAddr ExecMoveStringToLong(LoggerAddr r) { return RunMove(r, Conversion::kStringToLong); }

// ---- MoveBytes ----

LoggerAddr CompileMoveBytes(uint32_t* header) {
  auto* r = static_cast<MoveBytesRecord*>(MemAlloc(sizeof(MoveBytesRecord)));
  r->destination = GetParam(&r->destinationCode, header[1]);
  r->destinationOffset = GetParam(&r->destinationOffsetCode, header[2]);
  r->sourceOffset = GetParam(&r->sourceOffsetCode, header[4]);
  r->count = GetParam(&r->countCode, header[5]);
  int32_t size = 1;
  if (r->count != 0 && (header[5] & kParamNotConstant) == 0) size = LoadAt<int32_t>(HostPtr<void>(r->count));
  r->source = GetParamSized(&r->sourceCode, header[3], size);
  // A structure named whole is read as far as its last member, not only its first.
  r->wholeSource = ParamStructureTable() != 0 ? 1 : 0;
  r->sourceClass = static_cast<uint8_t>((ParamTypeFlags & kParamTypeClassMask) >> kSourceClassShift);
  int32_t option = header[6] == kOmittedParam ? 0 : static_cast<int32_t>(header[6]);
  if (option == 3) r->mode = 2;
  if (option == 4) r->mode = 4;
  if (option > 4) ReportError("Invalid transfer option %d, must be 0..4.", option);
  r->head.executor = kExecutorMoveBytesFirst;
  return AddrOf(r);
}

LoggerAddr ExecMoveBytesFirst(LoggerAddr record) {
  auto* r = HostPtr<MoveBytesRecord>(record);
  LoggerAddr destination = r->destination != 0 ? r->destination : Resolve(r->destinationCode);
  if (destination == 0) return r->head.next;
  r->destinationEnd = VariableEndAddress(destination);
  if (r->destinationEnd == 0) {
    WarnOutOfBounds(&r->warned, nullptr, destination);
    return r->head.next;
  }
  r->head.executor = kExecutorMoveBytes;
  return ExecMoveBytes(record);
}

LoggerAddr ExecMoveBytes(LoggerAddr record) {
  auto* r = HostPtr<MoveBytesRecord>(record);
  LoggerAddr destination = r->destination != 0 ? r->destination : Resolve(r->destinationCode);
  LoggerAddr source = r->source != 0 ? r->source : Resolve(r->sourceCode);
  LoggerAddr dOffset = r->destinationOffset != 0 ? r->destinationOffset : Resolve(r->destinationOffsetCode);
  LoggerAddr sOffset = r->sourceOffset != 0 ? r->sourceOffset : Resolve(r->sourceOffsetCode);
  LoggerAddr countAt = r->count != 0 ? r->count : Resolve(r->countCode);
  if (destination == 0 || source == 0 || dOffset == 0 || sOffset == 0 || countAt == 0) return r->head.next;
  auto magnitude = [](LoggerAddr at) {
    int64_t v = LoadAt<int32_t>(HostPtr<void>(at));
    return v < 0 ? -v : v;
  };
  int64_t d = int64_t{destination} + magnitude(dOffset);
  int64_t s = int64_t{source} + magnitude(sOffset);
  int64_t count = magnitude(countAt);
  if (d + count > r->destinationEnd) {
    WarnOutOfBounds(&r->warned, nullptr, destination);
    return r->head.next;
  }
  // The source range is bounded as well: a copy never reads past the source variable, and the warning
  // names the source when it is the side that would be overrun.
  const char* sourceName = nullptr;
  int64_t sourceEnd = r->wholeSource != 0 ? StructureEndAddress(source, &sourceName) : 0;
  // A constant or an expression's result holds its own value's bytes only, a field read its buffer's.
  if (sourceEnd == 0)
    sourceEnd = int64_t{source} + ValueBytesHeld(source, r->sourceCode, uint32_t{r->sourceClass} << kSourceClassShift);
  if (s + count > sourceEnd) {
    WarnOutOfBounds(&r->warned, sourceName, source);
    return r->head.next;
  }
  if (count == 0) return r->head.next;
  uint8_t* to = HostPtr<uint8_t>(static_cast<LoggerAddr>(d));
  const uint8_t* from = HostPtr<const uint8_t>(static_cast<LoggerAddr>(s));
  auto n = static_cast<int32_t>(count);
  if (r->mode == 0) {
    std::memmove(to, from, static_cast<size_t>(n));
    return r->head.next;
  }
  std::vector<uint8_t> copy(from, from + n);
  if (r->mode == 2)
    SwapBytes16(to, copy.data(), n);
  else
    SwapBytes32(to, copy.data(), n);
  return r->head.next;
}

void SwapBytes32(uint8_t* destination, const uint8_t* source, int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    destination[i] = source[i + 3];
    destination[i + 1] = source[i + 2];
    destination[i + 2] = source[i + 1];
    destination[i + 3] = source[i];
  }
  for (; i < count; ++i) destination[i] = source[i];
}

void SwapBytes16(uint8_t* destination, const uint8_t* source, int32_t count) {
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    destination[i] = source[i + 1];
    destination[i + 1] = source[i];
  }
  for (; i < count; ++i) destination[i] = source[i];
}

// ---- Erase ----

LoggerAddr CompileErase(uint32_t* header) {
  auto* r = NewRecord<EraseRecord>(kExecutorErase);
  r->address = GetParam(&r->code, header[1]);
  r->end = r->address != 0 ? VariableEndAddress(r->address) : 0;
  return AddrOf(r);
}

LoggerAddr ExecErase(LoggerAddr record) {
  auto* r = HostPtr<EraseRecord>(record);
  LoggerAddr address = r->address != 0 ? r->address : Resolve(r->code);
  if (address == 0) return r->head.next;
  LoggerAddr end = r->end != 0 ? r->end : VariableEndAddress(address);
  if (r->address != 0) r->end = end;
  // An address in no variable has no end: nothing is cleared.
  if (end > address) std::memset(HostPtr<uint8_t>(address), 0, end - address);
  return r->head.next;
}
