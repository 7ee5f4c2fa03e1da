// The operand compiler: literals, variables and array elements (with the multi-element forms of the
// instructions that process several elements), qualified names, parenthesised sub-expressions, unary
// minus, NOT and plus, the Is of a Case, and calls of built-in functions. An operand wider than its
// context converts the left operand; one narrower is loaded converted, so that the binary operator that
// follows finds both sides of one type.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/text_util.h"
#include "expr/builtin_run_tables.h"
#include "expr/emitter.h"
#include "expr/expr_compiler.h"
#include "expr/expr_code.h"
#include "expr/family_services.h"
#include "expr/function_table.h"
#include "expr/table_field_operand.h"
#include "expr/tokenizer.h"
#include "expr/sequence_state.h"
#include "values/address_lookup.h"
#include "values/table_record.h"
#include "values/variables.h"

namespace {

constexpr int kMaxOperandNesting = 10;
// The part of a qualified name that the field record keeps.
constexpr int32_t kQualifiedNameLimit = 60;
int operandNesting = 0;
bool insideIndex = false;
// The variable compiled last: the pointer variable that an address is assigned to.
int32_t lastVariableIndex = -1;
// (!P)(arguments): set while the operand right after "(" is a dereference, and the pointer record of a
// Function pointer whose call waits for the arguments after the ")".
bool pointerParenOpen = false;
int32_t pendingCallAt = -1;
SubRecord* pendingCallSub = nullptr;
// The structure type of the structure variable that the field operand being compiled names whole,
// else 0.
uint32_t structureType = 0;

int32_t LevelWord(int32_t sub) { return ExprKind() * 8 + sub; }

// Access opcodes by index count 0..3.
const uint32_t kFloatLoads[4] = {36, 46, 51, 53};
const uint32_t kFloatAsDouble[4] = {583, 584, 585, 586};
const uint32_t kTextLoads[4] = {164, 174, 179, 181};
const uint32_t kLongAsFloat[4] = {71, 72, 73, 74};
const uint32_t kLongAsDouble[4] = {595, 596, 597, 598};
const uint32_t kLongLoads[4] = {292, 302, 307, 309};
const uint32_t kDoubleLoads[4] = {548, 558, 563, 565};
const uint32_t kByteLoads[4] = {0x8124, 0x812E, 0x8133, 0x8135};

bool InCaseList() { return ExprKind() == static_cast<int32_t>(kKindCaseList); }

void SkipToCloseParen() {
  int depth = 1;
  while (gToken != kTokEnd) {
    if (gToken == kTokOpenParen) ++depth;
    else if (gToken == kTokCloseParen && --depth == 0) return;
    NextExpressionToken();
  }
}

// Is, or a comparison operator where an operand stands in a Case list: the Select value is pushed.
void PushSelectValue() {
  if (SelectTypeCount() == 0) {
    SetExprError(kExprInvalid);
    return;
  }
  uint32_t select = CurrentSelectType();
  emitOpcode(44 | select);
  gCaseComparison = true;
}

// The size of the last dimension that is not 1 (for a text the last one before its length).
int32_t MultiElementSize(const uint32_t* record, bool text) {
  int32_t d[3] = {static_cast<int32_t>(record[3]), static_cast<int32_t>(record[4]),
                  static_cast<int32_t>(record[5])};
  int last = 2;
  while (last > 0 && d[last] == 1) --last;
  if (text && last > 0) --last;
  while (last > 0 && d[last] == 1) --last;
  return d[last];
}

bool IsVariableToken(int32_t token) {
  return token == kTokFloatVariable || token == kTokTextVariable || token == kTokLongVariable ||
         token == kTokBooleanVariable || token == kTokDoubleVariable || token == kTokByteVariable;
}

// The multi-element count of an operand: the statement takes the smallest.
void NoteMultiElementCount(int32_t count) {
  if (!gElementSeen || count < gMultiElementCount) gMultiElementCount = count;
  gElementSeen = true;
}

// An index compiled to a lone LONG constant: where its value word lies, else -1.
struct IndexConstant {
  int32_t at = -1;
  int32_t value = 0;
};

IndexConstant ReadIndexConstant(int32_t indexStart) {
  IndexConstant c;
  if (gCodeOverflow) return c;
  if (gCodePos == indexStart + 2 && gCodeBuffer[indexStart] == 291) {
    c.at = indexStart + 1;
    c.value = static_cast<int32_t>(gCodeBuffer[c.at]);
  }
  return c;
}

// The array form of an element written with constant indices: 89 moves one index on by the repetition.
// That is the last index, or one written with a leading minus before it; a text's character position
// is never stepped. The count runs from the index to the end of its dimension.
void CompileSteppedIndex(const TokenValues& var, bool text, IndexConstant* constants, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (constants[i].at < 0) {
      expressionError("Cannot process multiple elements in a variably indexed array");
      return;
    }
  }
  int32_t stepped = text && count == 3 ? 2 : count;
  if (stepped < 1) return;
  int32_t marked = stepped - 1;
  for (int32_t i = 0; i + 1 < stepped; ++i) {
    if (constants[i].value < 0) {
      marked = i;
      break;
    }
  }
  IndexConstant& index = constants[marked];
  int64_t magnitude = index.value < 0 ? -int64_t{index.value} : index.value;
  // The adjustment adds the repetition to the last index and subtracts the value of any other one, so
  // that index carries its minus sign; a minus on the last index is dropped.
  int32_t sign = marked == count - 1 ? 1 : -1;
  gCodeBuffer[index.at] = static_cast<uint32_t>(sign * magnitude);  // wraps only for -2^31
  emitOpcode(89);
  emitWord(static_cast<uint32_t>(marked + 1 - count));
  int32_t size = static_cast<int32_t>(var.record[3 + (marked < 3 ? marked : 2)]);
  NoteMultiElementCount(static_cast<int32_t>(std::max<int64_t>(size - (magnitude - 1), INT32_MIN)));
}

void CompileVariable(int32_t token) {
  TokenValues var = gTokenValues;
  uint32_t context = TopOp();
  const uint32_t* loads;
  uint32_t mark = 0;
  switch (token) {
    case kTokFloatVariable:
      if (OpIsDouble(context)) {
        loads = kFloatAsDouble;
      } else {
        ConvertLeftToFloat();
        loads = kFloatLoads;
      }
      break;
    case kTokTextVariable:
      ConvertLeftToText();
      loads = kTextLoads;
      break;
    case kTokLongVariable:
    case kTokBooleanVariable:
      if (token == kTokBooleanVariable) mark = kOpBooleanMark;
      if (token == kTokLongVariable && OpIsFloat(context)) loads = kLongAsFloat;
      else if (token == kTokLongVariable && OpIsDouble(context)) loads = kLongAsDouble;
      else loads = kLongLoads;
      break;
    case kTokDoubleVariable:
      ConvertLeftToDouble();
      loads = kDoubleLoads;
      break;
    default:
      loads = kByteLoads;
      break;
  }
  if (insideIndex) gExprOutFlags |= kOutFlagIndexVariable;
  lastVariableIndex = var.variableIndex;
  bool text = token == kTokTextVariable;
  NextExpressionToken();
  int32_t count = 0;
  bool multi = gMultiElementAllowed;
  // Only an Expr statement in the array form steps the elements written with constant indices.
  bool arrayForm = multi && gArrayFormStatement;
  bool array = var.dimCount - (text ? 1 : 0) >= 1;
  if (gToken == kTokOpenParen) {
    NextExpressionToken();
    if (gToken == kTokCloseParen) {
      // X() of an array, with the multi-element interface: the element of the current repetition.
      NextExpressionToken();
      if (multi && array) {
        emitOpcode(41);
        count = 1;
        NoteMultiElementCount(MultiElementSize(var.record, text));
      } else if (gRepetitionFormAllowed && array) {
        gElementSeen = true;
      }
      if (gToken == kTokOpenParen) SetExprError(kExprNoDimensions);
    } else {
      IndexConstant constants[3];
      for (;;) {
        if (count == 3) {
          SetExprError(kExprNoDimensions);
          break;
        }
        bool saved = insideIndex;
        insideIndex = true;
        int32_t indexStart = gCodePos;
        // In the array form a constant index folds, so that its value is known here. An index that
        // starts with a variable has set the flags as its first token was read, and stays as it is.
        uint32_t savedConstFlags = gExprConstFlags;
        bool variableFirst = IsVariableToken(gToken) || gToken == kTokQualifiedName || gToken == kTokInvalid;
        if (arrayForm && !variableFirst) gExprConstFlags = 0;
        ParseExpressionLevel(LevelWord(0));
        gExprConstFlags |= savedConstFlags;
        insideIndex = saved;
        ConvertTopToNumber(kOpLong);
        ConvertTopToType(kOpLong);
        constants[count] = ReadIndexConstant(indexStart);
        ++count;
        if (gToken == kTokComma) {
          NextExpressionToken();
          continue;
        }
        if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
        else NextExpressionToken();
        break;
      }
      if (count > var.dimCount && !(text && count == 3) && !gPointerCast) SetExprError(kExprNoDimensions);
      if (arrayForm && gExprError == 0) CompileSteppedIndex(var, text, constants, count);
    }
  }
  if (count > 3) count = 3;
  emitOperandRecord(var.record, loads[count] | mark);
  gLastOperandCharFlag = var.charFlag;
  // A text function sizes its result buffer from the texts before it: a text variable gives its
  // declared length, kept as the dimension after the written ones.
  if (text) PushTextSize(static_cast<int32_t>(var.record[3 + std::clamp(var.dimCount - 1, 0, 2)]));
}

// A literal of the given kind in the current context.
void CompileLiteral(int32_t token) {
  uint32_t context = TopOp();
  TokenValues v = gTokenValues;
  switch (token) {
    case kTokFloatLiteral:
      if (OpIsDouble(context)) {
        emitDoubleConstant(v.doubleValue);
      } else {
        if (OpIsLong(context)) ConvertLeftToFloat();
        emitFloatConstant(v.floatValue);
      }
      break;
    case kTokLongLiteral:
      if (OpIsFloat(context)) emitFloatConstant(static_cast<float>(v.longValue));
      else if (OpIsDouble(context)) emitDoubleConstant(v.longValue);
      else emitLongConstant(v.longValue);
      break;
    case kTokDoubleLiteral:
      ConvertLeftToDouble();
      emitDoubleConstant(v.doubleValue);
      break;
    default:  // text
      ConvertLeftToText();
      emitOpcode(166);
      emitWord(v.textValue);
      PushTextSize(v.longValue < 0 ? 0 : v.longValue + 1);
      gCaseTextLiteral = true;
      break;
  }
  NextExpressionToken();
}

// The functions with a double-precision implementation: those the run table gives one
// (GetDoubleFunctionSlot), numbers 1-9, 15-17 and 19-30.
bool HasDoubleSlot(int32_t number) { return GetDoubleFunctionSlot(number) != nullptr; }

// The default of an omitted parameter as a constant of the parameter's type: a text by its address.
void EmitParameterDefault(const VariableRecord& parameter) {
  const auto* value = HostPtr<const uint8_t>(parameter.initialValues);
  switch (parameter.descriptor.type) {
    case kTypeString:
      emitOpcode(291);
      emitWord(parameter.initialValues);
      break;
    case kTypeLong:
    case kTypeBoolean:
      emitOpcode(291);
      emitWord(LoadAt<uint32_t>(value));
      break;
    case kTypeUint1:
      emitOpcode(291);
      emitWord(*value);
      break;
    case kTypeDouble:
      emitOpcode(547);
      emitDoubleWords(LoadAt<double>(value));
      break;
    default:
      emitOpcode(35);
      emitWord(LoadAt<uint32_t>(value));
      break;
  }
}

// How an argument is converted for a parameter: text 1, LONG 2 (a byte parameter takes a LONG, whose low
// byte it keeps), DOUBLE 4, FLOAT 0 (as convertArgument counts them).
int32_t ParameterKind(const VariableRecord& parameter) {
  switch (parameter.descriptor.type) {
    case kTypeString: return 1;
    case kTypeLong:
    case kTypeBoolean:
    case kTypeUint1: return 2;
    case kTypeDouble: return 4;
    default: return 0;
  }
}

// The argument of a Function's structure parameter: a whole structure variable of the parameter's type,
// whose record address the call copies into the Function's instance.
void CompileStructureArgument(uint32_t typeId) {
  if (gToken == kTokComma || gToken == kTokCloseParen) {
    expressionError("Call argument required.");
    return;
  }
  int32_t start = gCodePos;
  gLastStructureOperand = {-1, -1, 0};
  ParseExpressionLevel(LevelWord(0));
  if (gExprError != 0 || gExprDeferred) return;
  const StructureOperand& last = gLastStructureOperand;
  if (last.start != start || last.end != gCodePos || last.type != typeId) expressionError("Variable type missmatch");
}

// A call of a user Function, or (without parentheses) a read of its current result: the arguments one
// per parameter, an omitted one replaced by the parameter's default, then the 6-word Function record.
// `atName` is false for the call through a Function pointer, whose arguments start at the current
// token; `argumentsLength` receives the words of the arguments' code.
void CompileUserFunction(int32_t token, const TokenValues& fn, bool atName = true,
                         int32_t* argumentsLength = nullptr) {
  SubRecord* sub = fn.sub;
  uint32_t context = TopOp();
  gExprConstFlags |= kConstFlagFunction;
  int32_t depthBefore = gStackDepth;
  if (atName) NextExpressionToken();
  bool paren = gToken == kTokOpenParen;
  int32_t argumentsStart = gCodePos;
  if (paren) {
    // The routine whose body is compiled: a Function that calls a Function, never itself.
    if (gCurrentSub != nullptr && gCurrentSub->returnType != 0) {
      if (gCurrentSub == sub) expressionError("Cannot recursively call functions.");
      gCurrentSub->flags |= kSubCallsFunction;
    }
    NextExpressionToken();
    uint32_t savedHistory[5];
    std::memcpy(savedHistory, gOpHistory, sizeof savedHistory);
    int32_t savedSizes[3];
    std::memcpy(savedSizes, gTextSizeHistory, sizeof savedSizes);
    BeginCallArguments();
    // A structure parameter is an instance of its own with no variable: the variables count only the
    // other parameters.
    int32_t variable = 0;
    for (int32_t i = 0; i < sub->paramCount; ++i) {
      SetTopOp(kNoOperand);
      if (uint32_t id = gFamilyServices.structureInstanceId(AddrOf(sub), i + 1, 0); id != 0) {
        CompileStructureArgument(id & 0xFFFF);
      } else {
        int32_t index = sub->firstVariable + variable++;
        if (sub->firstVariable < 0 || index >= gVariableCount) break;
        const VariableRecord& parameter = gVariables[index];
        if (gToken == kTokComma || gToken == kTokCloseParen) {
          if (parameter.initialValues == 0) expressionError("Call argument required.");
          else EmitParameterDefault(parameter);
        } else {
          ParseExpressionLevel(LevelWord(0));
          convertArgument(gCodePos, ParameterKind(parameter));
        }
      }
      if (i < sub->paramCount - 1 && gToken == kTokComma) {
        NextExpressionToken();
      } else if (i < sub->paramCount - 1 && gToken != kTokCloseParen) {
        SetExprError(kExprExpectsComma);
        break;
      }
    }
    if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
    else NextExpressionToken();
    EndCallArguments();
    std::memcpy(gOpHistory, savedHistory, sizeof savedHistory);
    std::memcpy(gTextSizeHistory, savedSizes, sizeof savedSizes);
  }
  if (argumentsLength != nullptr) *argumentsLength = gCodePos - argumentsStart;
  sub->flags |= (1u << gCurrentSequence) & kSubSequenceMask;

  if (token == kTokTextFunction) {
    ConvertLeftToText();
    int32_t size = static_cast<int32_t>(fn.functionCode >> 9);
    if (size < 1) size = 1;
    int32_t at = gCodePos;
    gStackDepth = depthBefore;
    EmitTextTemporary(156, size);
    if (!gCodeOverflow && gCodePos == at + kFunctionRecordWords) {
      gCodeBuffer[at + kFnSubRecord] = AddrOf(sub);
      gCodeBuffer[at + kFnParentheses] = paren ? 1 : 0;
      gCodeBuffer[at + kFnMarker] = kFunctionRecordMarker;
    }
    gStackDepth = depthBefore;
    AdjustStackDepth(1);
    PushTextSize(size);
    return;
  }
  uint32_t callOp;
  if (token == kTokNumericFunction) callOp = OpIsDouble(context) ? kOpCallFloatAsDouble : kOpCall;
  else if (token == kTokGeneralFunction)
    callOp = OpIsFloat(context)    ? kOpCallIntegerAsFloat
             : OpIsDouble(context) ? kOpCallIntegerAsDouble
                                   : kOpCallLong;
  else callOp = kOpCallDouble;
  if (OpIsDouble(callOp)) ConvertLeftToDouble();
  else if (OpIsFloat(callOp)) ConvertLeftToFloat();
  uint32_t op = fn.functionCode & 0x3FF;
  if (token == kTokGeneralFunction && OpIsFloat(context)) op = kOpFunctionLongAsFloat;
  else if (token == kTokNumericFunction && OpIsDouble(context)) op = kOpFunctionLongAsFloat | kOpDouble;
  gStackDepth = depthBefore;
  emitOpcode(op);
  emitWord(0);
  emitWord(0);
  emitWord(AddrOf(sub));
  emitWord(paren ? 1 : 0);
  emitWord(kFunctionRecordMarker);
  gStackDepth = depthBefore;
  AdjustStackDepth(OpIsDouble(op) ? 2 : 1);
}

// The opcode that calls a built-in function in the context of its left operand; 0 for a text function.
uint32_t BuiltinCallOp(int32_t token, uint32_t context) {
  if (token == kTokNumericFunction) return OpIsDouble(context) ? kOpCallFloatAsDouble : kOpCall;
  if (token == kTokGeneralFunction)
    return OpIsFloat(context)    ? kOpCallIntegerAsFloat
           : OpIsDouble(context) ? kOpCallIntegerAsDouble
                                 : kOpCallLong;
  return 0;
}

// A built-in function call while its arguments are compiled.
struct BuiltinCall {
  bool paren = false;      // the name is followed by an argument list
  bool readClose = false;  // the function's own check read the closing parenthesis
  int32_t slot = 0;
  uint32_t callOp = 0;
  uint32_t argTypes[4] = {0, 0, 0, 0};
  int32_t argSizes[3] = {0, 0, 0};
};

// The arguments as the function's own check reads them. Its result names the slot, with the top bit set
// when it read the closing parenthesis. False for a type conversion (CTYPE), whose converted argument
// is the whole call.
bool CheckArguments(const TokenValues& fn, BuiltinCall& call, uint32_t errorsBefore) {
  gCurrentFunction = {fn.functionNumber, fn.argumentCode, fn.check, fn.functionName};
  int32_t result = fn.check(gToken);
  call.readClose = (static_cast<uint32_t>(result) & 0x80000000u) != 0;
  call.slot = result & 0x7FFFFFFF;
  if (gErrorCount != errorsBefore && call.paren && !call.readClose) SkipToCloseParen();
  if ((call.slot & 0x7F) == kCTypeNumber) return false;
  if (call.slot == kAbsLongNumber) call.callOp = kOpCallLong;
  if (call.slot == kAbsNumber && OpIsDouble(TopOp())) call.callOp = kOpCallDouble;
  return true;
}

// A DOUBLE argument after FLOAT ones: the arguments before argument i are widened as well.
void WidenEarlierArguments(int32_t* argEnds, int32_t i) {
  for (int32_t j = i - 1; j >= 0; --j) {
    uint32_t word = kOpFloatToDouble;
    if (InsertWords(argEnds[j], &word, 1)) {
      for (int32_t k = j + 1; k < i; ++k) ++argEnds[k];
      AdjustStackDepth(1);
    }
  }
}

// The arguments one by one as the argument code lists their kinds: passed by reference, or converted for
// the call. The types of the first four and the text sizes of the first three are kept for the call.
void CompileArguments(const TokenValues& fn, bool text, BuiltinCall& call) {
  int32_t n = ArgumentCount(fn.argumentCode);
  bool doubleSlot = !text && HasDoubleSlot(fn.functionNumber) && fn.functionNumber != kIifNumber;
  int32_t argEnds[16];
  for (int32_t i = 0; i < n; ++i) {
    ArgumentKind kind = ArgumentKindAt(fn.argumentCode, i);
    ParseExpressionLevel(LevelWord(0));
    // An argument passed by reference keeps its type: its address form carries none.
    uint32_t argType = TopOp();
    if (kind == kArgByReference) {
      PassByReference();
    } else {
      uint32_t before = call.callOp;
      convertCallArgument(gCodePos, static_cast<int32_t>(kind), doubleSlot, &call.callOp);
      if (before != kOpCallDouble && call.callOp == kOpCallDouble) WidenEarlierArguments(argEnds, i);
    }
    argEnds[i] = gCodePos;
    if (kind != kArgByReference) argType = TopOp();
    if (i < 4) call.argTypes[i] = argType;
    if (i < 3) call.argSizes[i] = OpIsText(TopOp()) ? gTextSizeHistory[0] : 0;
    if (i < n - 1) {
      if (gToken != kTokComma) {
        SetExprError(kExprExpectsComma);
        break;
      }
      NextExpressionToken();
    }
  }
}

// A text function's result goes to a text temporary, sized from its first argument unless the function
// has a size of its own; `lastTextSize` is the size of the last text value compiled (the format of a
// format call).
void EmitTextFunctionCall(int32_t functionNumber, int32_t depthBefore, int32_t lastTextSize,
                          const BuiltinCall& call) {
  ConvertLeftToText();
  int32_t size;
  switch (functionNumber) {
    case kOpFormatFloat: case kOpFormatLong: case kOpFormatLongLong:
      size = JoinedTextSize(lastTextSize, 60);
      break;
    case kOpReplace: size = JoinedTextSize(JoinedTextSize(call.argSizes[0], -1), call.argSizes[2]); break;
    case kOpChr: size = 2; break;
    case kOpPppOpen: case kOpIpInfo: size = 104; break;
    case kOpDate: size = 40; break;
    default: size = call.argSizes[0]; break;
  }
  if (size < 1) size = 1;
  gStackDepth = depthBefore;
  EmitTextTemporary(static_cast<uint32_t>(functionNumber), size);
  gStackDepth = depthBefore;
  AdjustStackDepth(1);
  PushTextSize(size);
}

// A numeric function's call, after a narrower left operand is converted. The range search and the
// two-operand comparison without a check of their own pick their opcode by their argument types.
void EmitNumericFunctionCall(const TokenValues& fn, const BuiltinCall& call) {
  uint32_t callOp = call.callOp;
  if (OpIsDouble(callOp)) ConvertLeftToDouble();
  else if (OpIsFloat(callOp)) ConvertLeftToFloat();
  const uint32_t* argTypes = call.argTypes;
  if (fn.functionNumber == kFindSpaNumber && fn.check == nullptr) {
    uint32_t t0 = OpType(argTypes[0]), t1 = OpType(argTypes[1]), t3 = OpType(argTypes[3]);
    // DOUBLE arguments take the FLOAT search, which reads their words as FLOAT elements.
    if (t0 != t1 || t0 != t3)
      expressionError("SoughtLow, SoughtHigh, and Source data types must be identical.");
    emitOpcode(t0 == kOpLong ? kOpFindSpaLong : t0 == kOpText ? kOpFindSpaText : kOpFindSpa);
  } else if (fn.functionNumber == kIifNumber && fn.check == nullptr) {
    bool t1 = OpIsText(argTypes[1]), t2 = OpIsText(argTypes[2]);
    if (t1 != t2) expressionError("type mismatch");
    if (t1 && t2) {
      emitOpcode(kOpTextIif);
    } else {
      emitOpcode(kOpIif);
      emitWord(((OpType(argTypes[1]) | (argTypes[1] & kOpByte)) << 16) | OpType(argTypes[2]) |
               (argTypes[2] & kOpByte));
    }
  } else if (call.slot == kFileSizeNumber || call.slot == kFileTimeNumber) {
    // The file-size and file-time call always gives its LONG result.
    emitOpcode(kOpFileCall);
    emitWord(OpType(argTypes[0]));
    emitWord(callOp);
    emitWord(static_cast<uint32_t>(call.slot));
    SetTopOp(kOpCall | kOpLong);
  } else {
    emitOpcode(callOp);
    emitWord(static_cast<uint32_t>(call.slot));
  }
}

void CompileFunction(int32_t token) {
  TokenValues fn = gTokenValues;
  uint32_t context = TopOp();
  if (fn.sub != nullptr) {
    CompileUserFunction(token, fn);
    return;
  }
  bool text = token == kTokTextFunction;
  BuiltinCall call;
  call.callOp = BuiltinCallOp(token, context);
  gExprConstFlags |= kConstFlagFunction;
  int32_t depthBefore = gStackDepth;
  uint32_t errorsBefore = gErrorCount;
  NextExpressionToken();
  call.paren = gToken == kTokOpenParen;
  if (call.paren) NextExpressionToken();
  else if (fn.argumentCode != 0) SetExprError(kExprExpectsOpen);

  // The arguments start with no context; the caller's is put back afterwards.
  uint32_t savedHistory[5];
  std::memcpy(savedHistory, gOpHistory, sizeof savedHistory);
  int32_t savedSizes[3];
  std::memcpy(savedSizes, gTextSizeHistory, sizeof savedSizes);
  SetTopOp(kNoOperand);
  BeginCallArguments();

  call.slot = fn.functionNumber;
  if (fn.check != nullptr) {
    if (!CheckArguments(fn, call, errorsBefore)) {
      EndCallArguments();
      std::memcpy(gOpHistory + 1, savedHistory + 1, sizeof(uint32_t) * 4);
      if (call.paren && !call.readClose) NextExpressionToken();
      return;
    }
  } else if (call.paren) {
    CompileArguments(fn, text, call);
  }
  if (call.paren && !call.readClose) {
    if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
    else NextExpressionToken();
  }
  EndCallArguments();
  // The last text value compiled: the format of a format call.
  int32_t lastTextSize = gTextSizeHistory[0];
  std::memcpy(gOpHistory, savedHistory, sizeof savedHistory);
  std::memcpy(gTextSizeHistory, savedSizes, sizeof savedSizes);

  if (text) {
    EmitTextFunctionCall(fn.functionNumber, depthBefore, lastTextSize, call);
    return;
  }
  EmitNumericFunctionCall(fn, call);
  gStackDepth = depthBefore;
  AdjustStackDepth(OpIsDouble(call.callOp) ? 2 : 1);
}

// The buffer word 5 holds for a field: the qualified name while compiling (at least 32 bytes, so that a
// FLOAT field read as text finds room for its digits there), or a text buffer; word 7 keeps its size.
void SetFieldText(uint32_t* record, const char* text, int32_t size) {
  auto length = static_cast<int32_t>(std::strlen(text));
  size = std::max({size, length + 1, 32});
  auto* buffer = static_cast<char*>(MemAlloc(size));
  std::memcpy(buffer, text, static_cast<size_t>(length));
  record[kFieldText] = AddrOf(buffer);
  record[kFieldSpare] = static_cast<uint32_t>(size);
}

// Emits the table-field record of the qualified name `name`, whose two index values are on the stack;
// `context` is the type of the left operand. Returns false when nothing was emitted.
bool CompileFieldOperand(uint32_t context, int32_t firstIndex, const char* name) {
  uint32_t record[kFieldRecordWords] = {};
  SetFieldText(record, name, 0);
  uint32_t op;
  if (int32_t table = gFamilyServices.findStructureVariable(name, &structureType); table != 0) {
    record[kFieldTable] = static_cast<uint32_t>(table);
    record[kFieldField] = 0;
    gExprLastFieldTable = table;
    gExprLastFieldWord = 0;
    op = kOpLongFieldRead;
    AllocFieldValueBuffer(record);
  } else {
    uint32_t errorsBefore = gErrorCount;
    int32_t type = gFamilyServices.findRecordParam(record, firstIndex, kFindCompile);
    if (type < 1 && gErrorCount != errorsBefore) gExprNameFailed = true;
    if ((type >= 1 || type == kBareTableName) && (record[kFieldTable] & kSelectorTableBit) != 0) {
      gExprLastFieldTable = static_cast<int32_t>(record[kFieldTable] & ~kSelectorTableBit);
      gExprLastFieldWord = record[kFieldField];
    }
    if (type < 1) return false;
    uint32_t field = record[kFieldField];
    const FieldRecord* f = field >= kFieldCodeLimit ? HostPtr<const FieldRecord>(field) : nullptr;
    if (f == nullptr) {
      if (field == kInfoTimeStamp) SetFieldText(record, "", kTimeStampSize);
      op = kOpLongFieldRead;
    } else {
      switch (f->type) {
        case kTypeUint1: case kTypeUint2: case kTypeUint4: case kTypeLong: case kTypeBool8: case kTypeBoolean:
          op = kOpLongFieldRead;
          break;
        case kTypeNsec:
          SetFieldText(record, "", kTimeStampSize);
          op = kOpLongFieldRead;
          break;
        case kTypeString: {
          PushTextSize(InnermostDimension(f));
          auto bytes = static_cast<int32_t>(std::min<uint32_t>(f->bytes, kMaxAllocation - 1));
          SetFieldText(record, "", bytes + 1);
          record[kFieldText2] = AddrOf(MemAlloc(20));
          // A number on the left compares as text with the field (185, 441); a DOUBLE reads the text.
          bool numeric = OpIsFloat(context) || OpIsLong(context);
          op = numeric ? (kOpLongBelowToFloatField | kOpText | OpType(context)) : kOpTextFieldRead;
          break;
        }
        case kTypeDouble:
          op = kOpFieldRead | kOpDouble;
          break;
        default:
          op = kOpFieldRead;
          break;
      }
    }
  }
  if (!EnsureCodeRoom(kFieldRecordWords)) return false;
  emitOpcode(op);
  for (int i = 1; i < kFieldRecordWords; ++i) emitWord(record[i]);
  if (OpIsText(op)) return true;
  if (OpIsLong(op)) {
    if (OpIsText(context)) ConvertTopToText();
    else if (OpIsDouble(context)) ConvertTopLongToDouble();
    else if (OpIsFloat(context)) ConvertTopLongToFloat();
  } else if (OpIsDouble(op)) {
    if (OpIsText(context)) ConvertTopToText();
    else ConvertLeftToDouble();
  } else {
    if (OpIsText(context)) ConvertTopToText();
    else if (OpIsLong(context)) ConvertLeftToFloat();
    else if (OpIsDouble(context)) ConvertTopFloatToDouble();
  }
  return true;
}

// Table.Field, Public.x, Settings.x and the like, with up to two indices: the element index and the
// records-back number, both 1 when not written.
void CompileQualifiedName() {
  const char* name = gTokenValues.text;
  const char* dot = std::strchr(name, '.');
  bool settings = dot != nullptr && dot - name == 8 && StrNCmpNoCase(name, "SETTINGS", 8) == 0;
  gExprSettingsName = settings;
  if (gVariableMemoryPending && !settings) {
    gExprDeferred = true;
    gToken = kTokEnd;
    return;
  }
  char text[kQualifiedNameLimit + 1];
  StrCopyBounded(text, name, sizeof text);
  uint32_t context = TopOp();
  int32_t startPos = gCodePos;
  int32_t startDepth = gStackDepth;
  uint32_t startHistory[5];
  std::memcpy(startHistory, gOpHistory, sizeof startHistory);
  int32_t firstIndex = kNoElementIndex;
  NextExpressionToken();
  bool open = gToken == kTokOpenParen;
  if (open) NextExpressionToken();
  if (!open || gToken == kTokCloseParen) {
    if (open) NextExpressionToken();
    emitLongConstant(1);
    emitLongConstant(1);
  } else {
    for (int i = 0; i < 2; ++i) {
      int32_t indexStart = gCodePos;
      ParseExpressionLevel(LevelWord(0));
      uint32_t top = TopOp();
      bool lone = gCodePos == indexStart + 2 && !gCodeOverflow;
      ConvertTopToNumber(kOpLong);
      ConvertTopToType(kOpLong);
      if (i == 0 && lone && (top == 291 || top == 35) && TopOp() == 291)
        firstIndex = static_cast<int32_t>(gCodeBuffer[indexStart + 1]);
      if (i == 0 && gToken == kTokCloseParen) {
        emitLongConstant(1);
        break;
      }
      if (i == 0 && gToken != kTokComma) {
        SetExprError(kExprExpectsComma);
        break;
      }
      if (i == 0) NextExpressionToken();
    }
    if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
    else NextExpressionToken();
  }
  if (gExprError != 0 || gExprDeferred) return;
  structureType = 0;
  if (!CompileFieldOperand(context, firstIndex, text)) {
    // Nothing of the operand stays: its message has been given.
    for (int32_t i = startPos; i < gCodePos; ++i) gCodeBuffer[i] = 0;
    gCodePos = startPos;
    gStackDepth = startDepth;
    std::memcpy(gOpHistory, startHistory, sizeof startHistory);
    // A name that did not resolve ends the expression, its message alone.
    if (gExprNameFailed) gToken = kTokEnd;
  } else if (structureType != 0) {
    gLastStructureOperand = {startPos, gCodePos, structureType};
  }
}


// ---- pointers ----

// A plain variable access (36, 46, 51 or 53 with any type flags): its index count, else -1.
int32_t AccessIndexCount(uint32_t op) {
  if (op == kNoOperand) return -1;
  switch (op & ~(kOpTypeMask | kOpByte | kOpBooleanMark)) {
    case 36: return 0;
    case 46: return 1;
    case 51: return 2;
    case 53: return 3;
    default: return -1;
  }
}

// Compiles the variable at the current token without the context's conversions (the pointer forms
// replace its access); returns its access operation, or kNoOperand when there is no record to rewrite.
// The caller's opcode history is put back.
uint32_t CompileBareVariable() {
  uint32_t saved[5];
  std::memcpy(saved, gOpHistory, sizeof saved);
  SetTopOp(kNoOperand);
  CompileVariable(gToken);
  uint32_t load = TopOp();
  std::memcpy(gOpHistory, saved, sizeof saved);
  if (gCodeOverflow || gCodePos < 8 || AccessIndexCount(load) < 0) return kNoOperand;
  return load;
}

// The variable operand of a pointer form, then the ) that closes it when `closed`; ExprError 21 when it
// left no record.
uint32_t CompilePointerVariable(bool closed) {
  uint32_t load = CompileBareVariable();
  if (closed) {
    if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
    else NextExpressionToken();
  }
  if (load == kNoOperand) SetExprError(kExprPtr);
  return load;
}

// The first variable that lives at the record's word offset (and byte within it) in its area.
int32_t VariableAt(const uint32_t* record) {
  int32_t area = RecordArea(record[0]);
  uint32_t byte = RecordByteInWord(record[0]);
  for (int32_t i = 0; i < gVariableCount; ++i) {
    const VariableRecord& v = gVariables[i];
    if (v.wordOffset == record[1] && v.area == area && v.byteInWord == byte) return i;
  }
  return -1;
}

void SkipOperandToken() {
  if (gToken != kTokEnd && gToken != kTokCloseParen && gToken != kTokComma) NextExpressionToken();
}

// While compiling, only a declaration as a pointer to a Function (As F!) sets a variable's option word.
bool IsFunctionPointerVariable(int32_t index) {
  if (index < 0 || index >= gVariableCount) return false;
  const VariableRecord& v = gVariables[index];
  return v.option != 0 && v.pointerState[1] == -1;
}

bool IsUserFunctionToken(int32_t token) {
  return (token == kTokNumericFunction || token == kTokGeneralFunction || token == kTokTextFunction ||
          token == kTokDoubleFunction) &&
         gTokenValues.sub != nullptr;
}

// @F: the address of a user Function, its SubRecord (346 with 0xFFF00000 in word 2).
void CompileFunctionAddress(int32_t receiver) {
  SubRecord* sub = gTokenValues.sub;
  NextExpressionToken();
  gExprConstFlags |= kConstFlagFunction;
  if (!EnsureCodeRoom(kVarRecordWords)) return;
  int32_t depth = gStackDepth;
  emitOpcode(kOpAddressOf);
  emitWord(0);
  emitWord(kFunctionAddressWord);
  emitWord(AddrOf(sub));
  emitWord(static_cast<uint32_t>(receiver));
  emitWord(0);
  gStackDepth = depth;
  AdjustStackDepth(1);
}

// @Table.Field: the table-field record becomes 355 with its value buffer and the pointer variable
// that receives the address; its index and records-back slots become the pointer value. A name met
// before the tables exist defers its expression in CompileQualifiedName, but a settings name is
// compiled at once, as its read is, and so is its address.
void CompileFieldAddress(int32_t receiver) {
  uint32_t saved[5];
  std::memcpy(saved, gOpHistory, sizeof saved);
  SetTopOp(kNoOperand);
  int32_t depth = gStackDepth;
  int32_t start = gCodePos;
  CompileQualifiedName();
  std::memcpy(gOpHistory, saved, sizeof saved);
  if (gExprError != 0 || gExprDeferred || gCodeOverflow || gCodePos < start + kFieldRecordWords) return;
  uint32_t* record = &gCodeBuffer[gCodePos - kFieldRecordWords];
  // A whole structure has no field to point at. An expression that read no variable before the field has
  // no receiver: its record binds nothing when it runs, nor does it bind a Function pointer.
  if (record[kFieldField] == 0) {
    SetExprError(kExprPtr);
    return;
  }
  record[0] = RecordWord0(kOpAddressOfField, 0);
  AllocFieldValueBuffer(record);
  if (!EnsureCodeRoom(1)) return;
  emitWord(static_cast<uint32_t>(receiver));
  SetTopOp(kOpAddressOfField);
  gStackDepth = depth;
  AdjustStackDepth(1);
}

// The at sign: the pointer value of a variable element (346), of a table field (355), of a user
// Function (346), or of what a text variable written in parentheses names (349).
void CompileAddressOf() {
  int32_t receiver = lastVariableIndex;
  NextExpressionToken();
  bool named = gToken == kTokOpenParen;
  if (named) NextExpressionToken();
  if (!named && IsUserFunctionToken(gToken)) {
    CompileFunctionAddress(receiver);
    return;
  }
  if (!IsVariableToken(gToken)) {
    if (gToken == kTokQualifiedName && !named) {
      CompileFieldAddress(receiver);
      return;
    }
    if (gVariableMemoryPending) {
      // Compiled again, and reported, once the tables exist.
      gExprDeferred = true;
      gToken = kTokEnd;
      return;
    }
    expressionError("@ operator must operate on a variable or on tablename.fieldname");
    SkipOperandToken();
    return;
  }
  bool text = gToken == kTokTextVariable;
  int32_t depth = gStackDepth;
  uint32_t load = CompilePointerVariable(named);
  if (load == kNoOperand) return;
  uint32_t* record = &gCodeBuffer[gCodePos - 6];
  uint32_t base = load & 0x7F;
  uint32_t op;
  if (named) {
    if (!text) {
      expressionError("Variable must be of type STRING");
      return;
    }
    int32_t bytes = std::max(1, static_cast<int32_t>(record[2]));
    op = kOpAddressOfIndexed;
    record[0] = RecordWord0(op, RecordArea(record[0]));
    record[2] = base;
    // A table-field record follows, for a name that is no variable: its name buffer (word 5, its size in
    // word 7) holds the name while it is looked up. Then the pointer variable that receives the address.
    if (EnsureCodeRoom(kFieldRecordWords + 1)) {
      for (int i = 0; i < kFieldRecordWords; ++i) {
        uint32_t word = 0;
        if (i == kFieldText) word = AddrOf(MemAlloc(bytes));
        if (i == kFieldSpare) word = static_cast<uint32_t>(bytes);
        emitWord(word);
      }
      emitWord(static_cast<uint32_t>(receiver));
    }
  } else {
    int32_t variable = VariableAt(record);
    // The number + 1 must fit 12 bits without being the field-pointer mark, the offset 20 bits.
    if (!PointerNumberFits(variable) || record[2] > 0x100000u) SetExprError(kExprPtr);
    op = kOpAddressOf;
    record[0] = RecordWord0(op, RecordArea(record[0]));
    record[2] = base + (static_cast<uint32_t>(variable + 1) << 20);
  }
  SetTopOp(op);
  gStackDepth = depth;
  AdjustStackDepth(1);
}

// The dereference operation of a pointer token: a cast, the member's or the pointer's own form, or 91
// with the pointer's type flags.
uint32_t DereferenceOp(int32_t castToken, const TokenValues& pointer, int32_t variableToken) {
  switch (castToken) {
    case kTokCastFloat: return kOpDereference;
    case kTokCastString: return kOpDereference | kOpText;
    case kTokCastLong: return kOpDereference | kOpLong;
    case kTokCastDouble: return kOpDereference | kOpDouble;
    case kTokCastUint1: return kOpDereference | kOpLong | kOpByte;
    default: break;
  }
  if (pointer.memberOp != 0) return pointer.memberOp;
  // The form given at the declaration: a dereference opcode with its type flags.
  uint32_t form = pointer.record[0] & 0x7FFF;
  if (form != 0 && (form & 0x7F) == kOpDereference && (form >> 10) == 0) return form;
  switch (variableToken) {
    case kTokTextVariable: return kOpDereference | kOpText;
    case kTokLongVariable:
    case kTokBooleanVariable:
    case kTokByteVariable: return kOpDereference | kOpLong;
    case kTokDoubleVariable: return kOpDereference | kOpDouble;
    default: return kOpDereference;
  }
}

// !(p): the name of what the pointer variable p designates, as a text.
void CompilePointerNameText() {
  NextExpressionToken();
  if (!IsVariableToken(gToken)) {
    SetExprError(kExprPtr);
    SkipToCloseParen();
    NextExpressionToken();
    return;
  }
  int32_t variable = gTokenValues.variableIndex;
  ConvertLeftToText();
  int32_t depth = gStackDepth;
  uint32_t load = CompilePointerVariable(true);
  if (load == kNoOperand) return;
  uint32_t* record = &gCodeBuffer[gCodePos - 6];
  record[0] = RecordWord0(kOpPointerNameText, RecordArea(record[0]));
  record[2] = load & 0x7F;
  constexpr int32_t kNameTextBytes = 88;
  if (EnsureCodeRoom(2)) {
    emitWord(AddrOf(MemAlloc(kNameTextBytes)));
    emitWord(static_cast<uint32_t>(variable));
  }
  SetTopOp(kOpPointerNameText);
  gStackDepth = depth;
  AdjustStackDepth(1);
  PushTextSize(kNameTextBytes);
}

// The call through a Function pointer whose 4-word pointer record ends at the write position: the
// pointer record's word 2 receives the distance to the call's Function record.
void CompilePointerCall(SubRecord* sub) {
  TokenValues saved = gTokenValues;
  SubRecord* bound = sub;
  int32_t cls = ResolveUserFunction(nullptr, &bound);
  TokenValues fn = gTokenValues;
  gTokenValues = saved;
  if (cls == kTokInvalid) {
    SetExprError(kExprPtr);
    return;
  }
  int32_t arguments = 0;
  CompileUserFunction(cls, fn, false, &arguments);
  // Conversions of the left operand may have moved the pointer record: it lies just before the
  // arguments, which lie just before the Function record.
  int32_t pointerAt = gCodePos - kFunctionRecordWords - arguments - kPointerRecordWords;
  if (!gCodeOverflow && pointerAt >= 2 && OpBase(gCodeBuffer[pointerAt]) == kOpDereference)
    gCodeBuffer[pointerAt + 2] = static_cast<uint32_t>(arguments);
}

// !P of a pointer to a user Function: the pointer record (91, the pointer variable, the distance to the
// call, the pointer's access), then the call of the Function, whose SubRecord the run time takes from
// P's value. Written (!P)(arguments), the arguments follow the ")".
void CompileFunctionPointer(const TokenValues& pointer, bool direct) {
  auto* sub = HostPtr<SubRecord>(gVariables[pointer.variableIndex].option);
  uint32_t saved[5];
  std::memcpy(saved, gOpHistory, sizeof saved);
  int32_t depth = gStackDepth;
  bool savedCast = gPointerCast;
  gPointerCast = true;
  uint32_t load = CompilePointerVariable(false);
  gPointerCast = savedCast;
  if (load == kNoOperand) return;
  int32_t count = AccessIndexCount(load);
  std::memset(&gCodeBuffer[gCodePos - 6], 0, 6 * sizeof(uint32_t));
  gCodePos -= 6;
  emitOpcode(kOpDereference);
  emitWord(static_cast<uint32_t>(pointer.variableIndex));
  emitWord(0);
  emitWord(kLoadOps[count]);
  // The pointer's indices are dropped before the arguments are pushed.
  gStackDepth = depth;
  std::memcpy(gOpHistory, saved, sizeof saved);
  if (direct && gToken == kTokCloseParen) {
    pendingCallAt = gCodePos - kPointerRecordWords;
    pendingCallSub = sub;
    return;
  }
  CompilePointerCall(sub);
}

// ! and the casts: the value that the pointer variable designates.
void CompileDereference(int32_t token) {
  bool direct = pointerParenOpen;
  pointerParenOpen = false;
  NextExpressionToken();
  if (token == kTokBang && gToken == kTokOpenParen) {
    CompilePointerNameText();
    return;
  }
  // !F(arguments): a Function whose result is a pointer, read through it.
  if (token == kTokBang && IsUserFunctionToken(gToken)) {
    TokenValues fn = gTokenValues;
    CompileUserFunction(gToken, fn);
    if (!gCodeOverflow && gCodePos >= 2 + kFunctionRecordWords)
      gCodeBuffer[gCodePos - kFunctionRecordWords + kFnParentheses] |= kFnUnderPointer;
    return;
  }
  if (!IsVariableToken(gToken)) {
    SetExprError(kExprPtr);
    SkipOperandToken();
    return;
  }
  TokenValues pointer = gTokenValues;
  uint32_t op = DereferenceOp(token, pointer, gToken);
  // A pointer to a user Function calls it.
  if (IsFunctionPointerVariable(pointer.variableIndex)) {
    CompileFunctionPointer(pointer, direct);
    return;
  }
  // The context converts as it does for a variable of the result's type.
  uint32_t context = TopOp();
  if (OpIsText(op)) ConvertLeftToText();
  else if (OpIsDouble(op)) ConvertLeftToDouble();
  else if (OpIsFloat(op) && OpIsLong(context)) ConvertLeftToFloat();
  int32_t depth = gStackDepth;
  bool savedCast = gPointerCast;
  gPointerCast = true;
  uint32_t load = CompilePointerVariable(false);
  gPointerCast = savedCast;
  if (load == kNoOperand) return;
  // The pointer's record is taken off; its indices stay below the dereference.
  int32_t count = AccessIndexCount(load);
  std::memset(&gCodeBuffer[gCodePos - 6], 0, 6 * sizeof(uint32_t));
  gCodePos -= 6;
  LoggerAddr member = 0;
  if (pointer.memberName[0] != '\0') {
    size_t length = std::strlen(pointer.memberName);
    auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(length) + 1));
    std::memcpy(copy, pointer.memberName, length + 1);
    member = AddrOf(copy);
  }
  int32_t indexDepth = depth + count;
  emitOpcode(op);
  emitWord(static_cast<uint32_t>(pointer.variableIndex));
  emitWord(member);
  emitWord(kLoadOps[count]);
  gStackDepth = indexDepth - count;
  AdjustStackDepth(OpIsDouble(op) ? 2 : 1);
  // The designated text's size is known only at run time.
  if (OpIsText(op)) PushTextSize(0);
  gLastOperandCharFlag = 0;
}

// A parenthesised sub-expression. (!p)(arguments) calls the user Function that p points to; without
// arguments it reads its result.
void CompileParenthesised() {
  NextExpressionToken();
  bool pointer = gToken == kTokBang || (gToken >= kTokCastFloat && gToken <= kTokCastUint1);
  uint32_t history[5];
  std::memcpy(history, gOpHistory, sizeof history);
  int32_t outerPending = pendingCallAt;
  pendingCallAt = -1;
  pointerParenOpen = pointer;
  ParseExpressionLevel(LevelWord(2));
  pointerParenOpen = false;
  if (gExprDeferred) return;
  if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
  else NextExpressionToken();
  if (pendingCallAt >= 0) {
    bool alone = gCodePos == pendingCallAt + kPointerRecordWords;
    pendingCallAt = -1;
    std::memcpy(gOpHistory, history, sizeof history);
    if (alone) CompilePointerCall(pendingCallSub);
    else SetExprError(kExprPtr);
  }
  pendingCallAt = outerPending;
}

// Unary minus or NOT on the operand that follows, with its type flags. A text operand gets an operation
// the evaluator has no text form of, which ends the evaluation there.
void CompileNegation(int32_t token) {
  NextExpressionToken();
  ParseLevel4(LevelWord(0));
  uint32_t top = TopOp();
  if (top != kNoOperand) emitOpcode((token == kTokMinus ? 10 : 14) | OpType(top));
}

// &H.. and &B..: a literal read by the number reader.
void CompileRadixLiteral() {
  int32_t start = gTokenValues.start;
  int32_t end = start + 1;
  while (CharClassTable[static_cast<uint8_t>(gExprText[end])] == kTokLetter ||
         CharClassTable[static_cast<uint8_t>(gExprText[end])] == kTokDigit)
    ++end;
  char word[kTokenTextSize];
  int32_t length = end - start < kTokenTextSize - 1 ? end - start : kTokenTextSize - 1;
  std::memcpy(word, gExprText + start, length);
  word[length] = '\0';
  alignas(8) uint8_t value[8] = {};
  int32_t kind = ParseNumber(word, value, kNumberOwnType);
  RewindExpressionText(end);
  if (kind == 0) {
    SetExprError(kExprInvalidNumber);
    NextExpressionToken();
    return;
  }
  gTokenValues.longValue = LoadAt<int32_t>(value);
  gTokenValues.floatValue =
      kind == kTokenFloatLiteral ? LoadAt<float>(value) : static_cast<float>(gTokenValues.longValue);
  gTokenValues.doubleValue = kind == kTokenDoubleLiteral ? LoadAt<double>(value) : gTokenValues.floatValue;
  CompileLiteral(kind == kTokenLongLiteral     ? kTokLongLiteral
                 : kind == kTokenDoubleLiteral ? kTokDoubleLiteral
                                               : kTokFloatLiteral);
}

// A token that starts no operand. In a Case list a comparison operator starts one against the Select
// value; anything else is an error.
void CompileOtherOperand(int32_t token) {
  if (InCaseList() && SelectTypeCount() > 0 &&
      (token == kTokGreater || token == kTokLess || token == kTokLessEqual || token == kTokGreaterEqual ||
       token == kTokNotEqual || token == kTokEquals)) {
    PushSelectValue();
    return;
  }
  SetExprError(kExprInvalid);
  if (token != kTokEnd && token != kTokCloseParen && token != kTokComma) NextExpressionToken();
}
}  // namespace

uint8_t gLastOperandCharFlag = 0;
StructureOperand gLastStructureOperand = {-1, -1, 0};

void ResetOperandNesting() { operandNesting = 0; }

void ResetOperandState() {
  gLastStructureOperand = {-1, -1, 0};
  operandNesting = 0;
  insideIndex = false;
  lastVariableIndex = -1;
  pointerParenOpen = false;
  pendingCallAt = -1;
  pendingCallSub = nullptr;
  gPointerCast = false;
  gLastOperandCharFlag = 0;
}

void CompileOperand() {
  if (++operandNesting > kMaxOperandNesting) {
    SetExprError(kExprInvalid);
    --operandNesting;
    return;
  }
  int32_t token = gToken;
  switch (token) {
    case kTokOpenParen:
      CompileParenthesised();
      break;
    case kTokPlus:
      NextExpressionToken();
      ParseLevel4(LevelWord(0));
      break;
    case kTokMinus:
    case kTokNot:
      CompileNegation(token);
      break;
    case kTokFloatLiteral:
    case kTokLongLiteral:
    case kTokDoubleLiteral:
    case kTokTextLiteral:
      CompileLiteral(token);
      break;
    case kTokFloatVariable:
    case kTokTextVariable:
    case kTokLongVariable:
    case kTokBooleanVariable:
    case kTokDoubleVariable:
    case kTokByteVariable:
      CompileVariable(token);
      break;
    case kTokQualifiedName:
      CompileQualifiedName();
      break;
    case kTokAt:
      CompileAddressOf();
      break;
    case kTokBang:
    case kTokCastFloat:
    case kTokCastLong:
    case kTokCastString:
    case kTokCastDouble:
    case kTokCastUint1:
      CompileDereference(token);
      break;
    case kTokIs:
      if (SelectTypeCount() == 0) {
        SetExprError(kExprInvalid);
        NextExpressionToken();
        break;
      }
      PushSelectValue();
      NextExpressionToken();
      break;
    case kTokAmpersand:
      CompileRadixLiteral();
      break;
    case kTokNumericFunction:
    case kTokGeneralFunction:
    case kTokTextFunction:
    case kTokDoubleFunction:
      CompileFunction(token);
      break;
    default:
      CompileOtherOperand(token);
      break;
  }
  --operandNesting;
}

namespace {

// A variable access on top (36, 46, 51 or 53 with any type flags but text) becomes its address form
// 83 to 86; false when the top is no such access. `longOnly` asks for a LONG or BOOLEAN variable: a
// byte variable is refused there, as the four bytes written back would overrun its element.
bool MakeAddressForm(bool longOnly) {
  uint32_t top = TopOp();
  if (top == kNoOperand || (top & kOpText) != 0) return false;
  if (longOnly && ((top & kOpLong) == 0 || (top & kOpByte) != 0)) return false;
  int32_t count = -1;
  switch (top & 0x7F) {
    case 36: count = 0; break;
    case 46: count = 1; break;
    case 51: count = 2; break;
    case 53: count = 3; break;
    default: break;
  }
  if (count < 0 || gCodePos < 8 || gCodeOverflow) return false;
  uint32_t* record = &gCodeBuffer[gCodePos - 6];
  uint32_t address = 83 + static_cast<uint32_t>(count);
  record[0] = (record[0] & 0xFFFF0000u) | address;
  gStackDepth -= StackChange(top);
  SetTopOp(address);
  AdjustStackDepth(StackChange(address));
  return true;
}

}  // namespace

void PassByReference() {
  uint32_t top = TopOp();
  if (top == kNoOperand || OpIsText(top)) return;
  if (MakeAddressForm(false)) return;
  if (OpBase(top) == kOpFieldRead && gCodePos >= 2 + kFieldRecordWords && !gCodeOverflow) {
    // A numeric field passes the address of its value buffer.
    AllocFieldValueBuffer(&gCodeBuffer[gCodePos - kFieldRecordWords]);
    return;
  }
  // The evaluator keeps a FLOAT or LONG value in the word that follows and passes its address; it has
  // no DOUBLE form of that operation, so a DOUBLE value ends the evaluation there.
  emitOpcode(27 | OpType(top));
  emitWord(0);
}

void RequireLongVariable() {
  if (!MakeAddressForm(true)) expressionError("Parameter must be a variable of type long");
}

void CompilePointerStore(int32_t levelWord) {
  uint32_t dest = TopOp();
  if (gCodeOverflow || gCodePos < 6) {
    SetExprError(kExprInvalidAssignment);
    return;
  }
  // The dereference words move behind the value.
  uint32_t words[kPointerRecordWords];
  std::memcpy(words, &gCodeBuffer[gCodePos - kPointerRecordWords], sizeof words);
  std::memset(&gCodeBuffer[gCodePos - kPointerRecordWords], 0, sizeof words);
  gCodePos -= kPointerRecordWords;
  gStackDepth -= OpIsDouble(dest) ? 2 : 1;
  if (gStackDepth < 0) gStackDepth = 0;
  SetTopOp(dest);
  int32_t kind = levelWord >> 3;
  uint32_t storeOp;
  if (OpIsText(dest)) {
    ParseExpressionLevel(kind * 8 + 3);
    ConvertTopToText();
    storeOp = kOpPointerStore | kOpText;
  } else {
    uint32_t flags = dest & (kOpLong | kOpDouble);
    ParseExpressionLevel(kind * 8);
    ConvertTopToNumber(flags);
    ConvertTopToType(flags);
    storeOp = kOpPointerStore | flags | (dest & kOpByte);
  }
  int32_t depth = gStackDepth;
  emitOpcode(storeOp);
  for (int i = 1; i < kPointerRecordWords; ++i) emitWord(words[i]);
  gStackDepth = depth;
}

void AllocFieldValueBuffer(uint32_t* record) {
  if (record[kFieldBuffer] != 0) return;
  int32_t size = 30;
  uint32_t field = record[kFieldField];
  if (gRepsCompile >= 2) {
    size = gRepsCompile;
  } else if (field >= kFieldCodeLimit) {
    // A read for several values holds the elements of the fields that continue the name as well.
    const auto* f = HostPtr<const FieldRecord>(field);
    int64_t bytes = f->bytes;
    auto selector = static_cast<int32_t>(record[kFieldTable]);
    const TableRecord* t = selector < kSelectorBusStatus ? gFamilyServices.selectedTable(selector, field) : nullptr;
    for (int32_t j = 1, n = ContinuingFields(t, f); j <= n; ++j) bytes += f[j].bytes;
    size = static_cast<int32_t>(std::clamp<int64_t>(bytes, 30, kMaxAllocation));
  } else if (field == 0) {
    const TableRecord* t = TableAt(static_cast<int32_t>(record[kFieldTable] & 0x7FFFFFFF));
    int64_t bytes = t != nullptr ? std::max(0, t->recordBytes) : 0;
    if (t != nullptr && (t->flags & kTableStructure) != 0) bytes *= std::max(1, t->ring.size);
    size = static_cast<int32_t>(std::min<int64_t>(bytes, kMaxAllocation));
  }
  size = std::max(size, 4);
  record[kFieldBuffer] = AddrOf(MemAlloc(size));
  record[kFieldBufferSize] = static_cast<uint32_t>(size);
}
