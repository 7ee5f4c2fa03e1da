// The precedence parser: five binary levels, lowest first, over the token stream; the statement-level
// assignment and the compound assignments; the item lists of Case; and the folding of every constant
// sub-expression into one constant by running the evaluator at compile time.
#include <cstring>

#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "expr/emitter.h"
#include "expr/evaluator.h"
#include "expr/expr_compiler.h"
#include "expr/tokenizer.h"
#include "base/compile_state.h"
#include "values/data_types.h"

namespace {

// Levels call one another for parentheses, indices and arguments; each nesting takes at least one
// character of the 512-byte text, so this bound is never reached by a text that fits.
constexpr int kMaxLevelNesting = kExprTextSize + 8;
int levelNesting = 0;

uint32_t* selectTypes = nullptr;
int32_t selectCount = 0;
int32_t selectCapacity = 0;

// Runs the constant code that starts at `entry`; the address of its result, or null.
const uint32_t* FoldEvaluate(uint32_t* entry) {
  LoggerAddr result = EvaluateExpression(AddrOf(entry), 0, 0);
  return HostPtr<const uint32_t>(result);
}

int32_t Kind(int32_t levelWord) { return levelWord >> 3; }
int32_t SubKind(int32_t levelWord) { return levelWord & 7; }

bool IsLevel0Operator(int32_t token) {
  return token == kTokOr || token == kTokXor || token == kTokAnd || token == kTokEqv || token == kTokImp ||
         token == kTokShiftLeft || token == kTokShiftRight;
}
uint32_t Level0Op(int32_t token) {
  switch (token) {
    case kTokOr: return 11;
    case kTokXor: return 12;
    case kTokAnd: return 13;
    case kTokEqv: return 42;
    case kTokImp: return 43;
    case kTokShiftLeft: return 23;
    default: return 22;
  }
}

bool IsComparison(int32_t token) {
  return token == kTokGreater || token == kTokLess || token == kTokLessEqual || token == kTokGreaterEqual ||
         token == kTokNotEqual || token == kTokEquals;
}
// The FLOAT and text opcodes of a comparison.
void ComparisonOps(int32_t token, uint32_t* op, uint32_t* textOp) {
  switch (token) {
    case kTokGreater: *op = 15; *textOp = 61; break;
    case kTokLess: *op = 19; *textOp = 65; break;
    case kTokLessEqual: *op = 18; *textOp = 64; break;
    case kTokGreaterEqual: *op = 16; *textOp = 62; break;
    case kTokNotEqual: *op = 17; *textOp = 63; break;
    default: *op = 20; *textOp = 66; break;
  }
}

// A variable access with 0..3 indices: its index count, or -1.
int32_t LoadIndexCount(uint32_t op) {
  switch (op & 0x7F) {
    case 36: return 0;
    case 46: return 1;
    case 51: return 2;
    case 53: return 3;
    default: return -1;
  }
}
bool IsFunctionRecord(uint32_t op) {
  uint32_t plain = op & ~(kOpByte | kOpBooleanMark);
  return plain == 28 || plain == 284 || plain == 540 || plain == 156;
}
bool IsVariableLoad(uint32_t op) {
  if (op == kNoOperand) return false;
  if (LoadIndexCount(op) < 0) return false;
  // Loads that convert on the way (71-74, 583-586, 595-598) are never destinations.
  return true;
}

// The record that ends the code, when the last operation emitted was a 6-word record.
uint32_t* LastRecord() { return gCodePos >= 8 ? &gCodeBuffer[gCodePos - 6] : nullptr; }

// The destination of a compound assignment X op= Y: a variable or a Function's result (kind 1), a table
// field or structure (kind 2), or none (kind 0, the error is set).
struct CompoundTarget {
  int32_t kind = 0;
  uint32_t destination = kNoOperand;
};

// CheckCompoundAssignment: the left operand is the destination of X op= Y.
CompoundTarget CheckCompoundAssignment() {
  gCompoundPending = false;
  gAssignmentMade = true;
  uint32_t left = TopOp();
  if (IsVariableLoad(left) || IsFunctionRecord(left)) {
    emitOpcode(OpIsText(left) ? 161 : 33);
    SetTopOp(left);
    return {1, left};
  }
  uint32_t base = left == kNoOperand ? 0 : left & 0x7F;
  if (base == 57 || base == 75) {
    emitOpcode(356);
    SetTopOp(left);
    return {2, left};
  }
  SetExprError(kExprInvalidAssignment);
  return {};
}

void StoreCompound(const CompoundTarget& target) {
  if (target.kind == 0) return;
  // A field's store takes the value's type from its own flags, text as well, like the plain field
  // assignment.
  if (target.kind == 2) {
    emitOpcode(37u | (OpType(TopOp()) & (kOpText | kOpLong | kOpDouble)));
    return;
  }
  // X op= Y stores what X = X op Y stores: the value is converted to the destination's declared type
  // as the plain assignment converts it (a number into a text becomes its text, a text into a number is
  // read as a number of the destination's type, a DOUBLE destination takes the DOUBLE store 546), and a
  // BOOLEAN variable receives -1 for any value that is not 0. The store finds the destination through
  // the record that its save remembered. The conversion is code that the logger's compiler does not
  // write: it does not count against the block's limit.
  uint32_t dest = target.destination;
  uint32_t flags = (dest & kOpByte) != 0 ? kOpLong : dest & (kOpLong | kOpDouble);
  BeginAddedWords();
  if (OpIsText(dest)) {
    ConvertTopToText();
    flags = 0;
  } else {
    ConvertTopToNumber(flags);
    ConvertTopToType(flags);
    if ((dest & kOpBooleanMark) != 0 && !IsFunctionRecord(dest)) {
      emitLongConstant(0);
      emitOpcode(kOpNotEqual | kOpLong);
    }
  }
  EndAddedWords();
  emitOpcode(kOpCompoundStore | flags);
}

// The structure type of a Function that returns a structure, else 0.
uint32_t FunctionStructureType(const SubRecord* sub) {
  if (sub == nullptr || (sub->returnType & 0x7F) != static_cast<int32_t>(kTypeStructureMark)) return 0;
  return static_cast<uint32_t>(sub->returnType) >> 8;
}

// The structure type of the right side compiled from `start` when it is a structure whole: a structure
// variable alone (without a field), or the call of a Function that returns a structure; else 0.
uint32_t StructureTypeFrom(int32_t start) {
  const StructureOperand& s = gLastStructureOperand;
  if (s.start == start && s.end == gCodePos) return s.type;
  uint32_t* record = LastRecord();
  if (record == nullptr || gCodeOverflow || !IsFunctionRecord(TopOp())) return 0;
  return FunctionStructureType(HostPtr<const SubRecord>(record[kFnSubRecord]));
}

// A structure is assigned only to a structure, and only from one of its own type (`destination` the
// destination's structure type, 0 when it is no structure).
void CheckStructureAssignment(uint32_t destination, int32_t rightStart) {
  uint32_t right = StructureTypeFrom(rightStart);
  if (destination == 0) {
    if (right != 0) expressionError("Illegal structure type assignment");
  } else if (right != destination) {
    expressionError("Structured Variable assignment illegal, wrong type");
  }
}

// A table field or structure as the destination: its read becomes the destination 100, and the store
// takes the right side's type.
void CompileFieldAssignment(int32_t levelWord, uint32_t dest) {
  uint32_t* record = &gCodeBuffer[gCodePos - kFieldRecordWords];
  // Field 0 names a structure variable whole: the operand just compiled.
  const StructureOperand& named = gLastStructureOperand;
  uint32_t structure = record[kFieldField] == 0 && named.end == gCodePos ? named.type : 0;
  record[kFieldOp] = kOpFieldDestination;
  gStackDepth += StackChange(kOpFieldDestination) - StackChange(dest);
  SetTopOp(kOpFieldDestination);
  int32_t rightStart = gCodePos;
  ParseExpressionLevel(Kind(levelWord) * 8);
  uint32_t right = TopOp();
  if (right == kNoOperand) return;
  CheckStructureAssignment(structure, rightStart);
  // A table's time stamp into a text field is stored as text.
  const uint32_t* last =
      gCodePos >= 2 + kFieldRecordWords ? &gCodeBuffer[gCodePos - kFieldRecordWords] : nullptr;
  bool timeStamp =
      last != nullptr && OpIsLong(right) && OpBase(right) == kOpFieldRead && last[kFieldField] == 3;
  emitOpcode(kOpFieldStore | (OpIsText(dest) && timeStamp ? kOpText : OpType(right)));
}

// The statement-level assignment: the destination is the operand just compiled.
void CompileAssignment(int32_t levelWord) {
  gAssignmentMade = true;
  uint32_t dest = TopOp();
  bool charFlag = gLastOperandCharFlag != 0;
  bool literalSeen = gCaseTextLiteral;
  NextExpressionToken();
  if (dest != kNoOperand && OpBase(dest) == kOpDereference) {
    CompilePointerStore(levelWord);
    return;
  }
  int32_t count = LoadIndexCount(dest);
  bool function = IsFunctionRecord(dest);
  uint32_t* record = LastRecord();
  uint32_t destBase = dest == kNoOperand ? 0 : dest & 0x7F;
  if ((destBase == kOpLongBelowToFloatField || destBase == kOpFieldRead) && !gCodeOverflow &&
      gCodePos >= 2 + kFieldRecordWords) {
    CompileFieldAssignment(levelWord, dest);
    return;
  }
  if ((count < 0 && !function) || record == nullptr || gCodeOverflow) {
    SetExprError(kExprInvalidAssignment);
    return;
  }
  uint32_t saved[6];
  std::memcpy(saved, record, sizeof saved);
  std::memset(record, 0, sizeof saved);
  gCodePos -= 6;
  // The load pushed its value; the store takes the indices that stay below.
  if (!function) {
    static const int32_t loadChange[4] = {1, 0, -1, -2};
    gStackDepth -= loadChange[count] + (OpIsDouble(dest) ? 1 : 0);
    if (gStackDepth < 0) gStackDepth = 0;
  } else {
    gStackDepth -= OpIsDouble(dest) ? 2 : 1;
    if (gStackDepth < 0) gStackDepth = 0;
  }
  bool text = OpIsText(dest);
  uint32_t storeOp;
  if (function) {
    uint32_t plain = dest & ~(kOpByte | kOpBooleanMark);
    storeOp = plain == 156 ? 157 : (plain + 1) | (dest & kOpByte);
  } else if (text) {
    static const uint32_t textStores[4] = {175, 176, 180, 182};
    storeOp = textStores[count];
  } else if ((dest & kOpBooleanMark) != 0) {
    static const uint32_t booleanStores[4] = {332, 333, 334, 335};
    storeOp = booleanStores[count];
  } else {
    static const uint32_t stores[4] = {47, 48, 52, 54};
    storeOp = stores[count] | (dest & (kOpLong | kOpDouble | kOpByte));
  }
  if (text) {
    if (count == 0 && literalSeen && !function) {
      SetExprError(kExprInvalidAssignment);
      return;
    }
    SetTopOp(dest);
    int32_t rightStart = gCodePos;
    ParseExpressionLevel(Kind(levelWord) * 8 + 3);
    CheckStructureAssignment(0, rightStart);
    ConvertTopToText();
    emitOperandRecord(saved, storeOp);
    if (!function) emitWord(charFlag ? storeOp : 0);
    return;
  }
  int32_t rightStart = gCodePos;
  ParseExpressionLevel(Kind(levelWord) * 8);
  // The result of a Function that returns a structure is a structure destination.
  CheckStructureAssignment(function ? FunctionStructureType(HostPtr<const SubRecord>(saved[kFnSubRecord])) : 0,
                           rightStart);
  uint32_t flags = dest & (kOpLong | kOpDouble);
  if ((dest & kOpByte) != 0) flags = kOpLong;
  ConvertTopToNumber(flags);
  ConvertTopToType(flags);
  emitOperandRecord(saved, storeOp);
}

// Joins a Case item with the Select value when no comparison operator was written.
void CompareWithSelect(bool comparisonGiven) {
  if (SelectTypeCount() == 0) {
    expressionError("Case outside Select.");
    return;
  }
  if (comparisonGiven) {
    expressionError("Case is requires comparison operator.");
    return;
  }
  uint32_t select = CurrentSelectType();
  uint32_t item = TopOp();
  if (item == kNoOperand) return;
  bool itemText = OpIsText(item);
  bool selectText = select == kOpText;
  if (!itemText && !selectText) {
    emitOpcode(58 | OpType(item));
  } else if (itemText && selectText) {
    emitOpcode(21);
  } else if (!itemText) {
    uint32_t flags = OpType(item);
    emitOpcode(44 | kOpText);
    emitOpcode(60 | flags);
    emitOpcode(20 | flags);
  } else {
    emitOpcode(60 | select);
    emitOpcode(58 | select);
  }
}

// The folded value, as the constant of the type that the context wants.
void EmitFolded(uint32_t resultOp, const uint32_t* value, uint32_t context) {
  bool contextDouble = OpIsDouble(context);
  bool contextFloat = OpIsFloat(context);
  bool contextLong = OpIsLong(context);
  if (OpIsDouble(resultOp)) {
    double d = LoadAt<double>(value);
    if (contextLong || contextFloat) ConvertLeftToDouble();
    emitDoubleConstant(d);
  } else if (OpIsLong(resultOp)) {
    int32_t n = static_cast<int32_t>(value[1]);
    if (contextDouble) emitDoubleConstant(n);
    else if (contextFloat) emitFloatConstant(static_cast<float>(n));
    else emitLongConstant(n);
  } else {
    float f = BitsToFloat(value[1]);
    if (contextDouble) {
      emitDoubleConstant(f);
    } else {
      if (contextLong) ConvertLeftToFloat();
      emitFloatConstant(f);
    }
  }
}

void Fold(int32_t start, int32_t startDepth, uint32_t context) {
  uint32_t result = TopOp();
  if (gCodePos <= start || gCodeOverflow || result == kNoOperand) return;
  bool text = OpIsText(result);
  if (text && !(OpBase(result) == 5 && context == kNoOperand)) return;
  // Nothing to fold in a lone constant.
  if (!text && gCodePos == start + (result == 547 ? 3 : 2) && (result & 0x7F) == 35) return;
  uint32_t savedWords[2] = {gCodeBuffer[start - 2], gCodeBuffer[start - 1]};
  // The end operation has no text form: after a text the plain one hands back the text's address.
  emitOpcode(text ? 39u : 39u | OpType(result));
  if (gCodeOverflow) return;
  const uint32_t* value = FoldEvaluate(&gCodeBuffer[start]);
  // The result slot: words 0 and 1 for a DOUBLE, word 1 for a 32-bit value.
  uint32_t slot[2] = {0, 0};
  bool have = value != nullptr;
  // A text result is the address of the text itself, which may lie in the result slot: the constant
  // gets a copy of its own.
  if (have && text) {
    const char* result = reinterpret_cast<const char*>(value);
    int32_t length = static_cast<int32_t>(strnlen(result, kCodeBufferWords * 4));
    char* copy = static_cast<char*>(MemAlloc(length + 1));
    std::memcpy(copy, result, length);
    slot[1] = AddrOf(copy);
  }
  else if (have && OpIsDouble(result)) std::memcpy(slot, value, 8);
  else if (have) slot[1] = value[0];
  // The slot lay over the last words of the code before the start: put them back first, since the
  // conversion of a constant left operand reads them.
  gCodeBuffer[start - 2] = savedWords[0];
  gCodeBuffer[start - 1] = savedWords[1];
  std::memset(&gCodeBuffer[start], 0, (gCodePos - start) * sizeof(uint32_t));
  gCodePos = start;
  gStackDepth = startDepth;
  LeftOperand* left = CurrentLeftOperand();
  gOpHistory[0] = (left != nullptr && left->end == start) ? left->op : kNoOperand;
  if (!have) {
    SetExprError(kExprInternal);
    return;
  }
  if (text) {
    emitOpcode(166);
    emitWord(slot[1]);
    return;
  }
  EmitFolded(result, slot, context);
}

// Conversions toward the context type of a result that cannot be folded.
void ConvertToContext(uint32_t context) {
  uint32_t result = TopOp();
  if (!OpIsNumeric(context) || !OpIsNumeric(result)) return;
  LeftOperand* left = CurrentLeftOperand();
  if (left == nullptr) return;
  BalanceOperands(left->end, left->op);
}

}  // namespace

int32_t ParseExpressionLevel(int32_t levelWord) {
  if (levelNesting >= kMaxLevelNesting) {
    expressionError("Expression nesting level exceeded, break up expression.");
    SetExprError(kExprIncomplete);
    gToken = kTokEnd;
    return 0;
  }
  ++levelNesting;
  int32_t sub = SubKind(levelWord);
  int32_t kind = Kind(levelWord);
  int32_t start = gCodePos;
  int32_t startDepth = gStackDepth;
  PushLevelStart();
  uint32_t context = (sub == 2 || sub == 3) ? TopOp() : kNoOperand;
  if (sub != 3) SetTopOp(kNoOperand);
  bool caseComparison = false;
  int32_t result = 0;
  ParseLevel1(levelWord);
  caseComparison = gCaseComparison || gCaseRange;
  if (gExprDeferred) {
    PopLevelStart(&start, &startDepth);
    --levelNesting;
    return 0;
  }
  while (IsLevel0Operator(gToken)) {
    CompoundTarget compound;
    if ((gToken == kTokShiftLeft || gToken == kTokShiftRight) && gCompoundPending)
      compound = CheckCompoundAssignment();
    uint32_t op = Level0Op(gToken);
    PushLeftOperand();
    emitBinaryOperator(TopOp(), gCodePos, op, -(levelWord + 1));
    PopLeftOperand();
    StoreCompound(compound);
    if (gExprDeferred) {
      PopLevelStart(&start, &startDepth);
      --levelNesting;
      return 0;
    }
  }
  bool fold = true;
  if (gToken == kTokEnd) {
    if (kind == static_cast<int32_t>(kKindCaseList)) {
      result = 1;
      fold = false;
    }
  } else if (gToken == kTokComma) {
    if (kind == static_cast<int32_t>(kKindCaseList) && sub == 1) {
      while (gToken == kTokComma) {
        NextExpressionToken();
        PushLeftOperand();
        // The items so far are a truth value that the next one is ORed with: a text item after it
        // must not turn it into a text.
        if (LeftOperand* items = CurrentLeftOperand(); items != nullptr) items->keepNumeric = true;
        ParseLevel1(levelWord);
        uint32_t flags = BalanceOperands(gCodePos, TopOp());
        emitOpcode(11 | flags);
        PopLeftOperand();
        if (gExprDeferred) break;
      }
      if (gToken != kTokEnd) SetExprError(kExprIncomplete);
      result = 1;
      fold = false;
    } else if (sub == 1) {
      SetExprError(kExprIncomplete);
    }
  } else if (sub == 1) {
    SetExprError(kExprIncomplete);
  }
  // The start moved when a left operand before it was widened.
  PopLevelStart(&start, &startDepth);
  if (fold && gExprError == 0 && gErrorCount == 0 && sub != 3 && !gExprDeferred) {
    uint32_t top = TopOp();
    bool foldable = gExprConstFlags == 0 && !caseComparison;
    if (OpIsNumeric(top) && foldable) {
      Fold(start, startDepth, context);
    } else if (OpIsText(top) && foldable && OpBase(top) == 5 && context == kNoOperand) {
      Fold(start, startDepth, context);
    } else if (sub == 2) {
      ConvertToContext(context);
    }
  }
  --levelNesting;
  return result;
}

void ParseLevel1(int32_t levelWord) {
  gCaseComparison = false;
  gCaseRange = false;
  gCaseTextLiteral = false;
  int32_t kind = Kind(levelWord);
  int32_t sub = SubKind(levelWord);
  bool caseItem = kind == static_cast<int32_t>(kKindCaseList) && sub == 1;
  ParseLevel2(levelWord);
  if (gExprDeferred) return;
  if (caseItem && SelectTypeCount() > 0) {
    // The item takes the wider of its own type and the Select type.
    uint32_t select = CurrentSelectType();
    uint32_t item = TopOp();
    if (select != kOpText && OpIsNumeric(item)) {
      if (select == kOpDouble) ConvertTopToType(kOpDouble);
      else if (select == 0 && OpIsLong(item)) ConvertTopToType(0);
    }
  }
  if (gToken == kTokEquals && kind == static_cast<int32_t>(kKindStatement) && sub == 1) {
    CompileAssignment(levelWord);
    return;
  }
  bool operatorGiven = false;
  while (IsComparison(gToken) || gToken == kTokTo) {
    operatorGiven = true;
    uint32_t op, textOp;
    if (gToken == kTokTo) {
      op = 45;
      textOp = 0;
      gCaseRange = true;
    } else {
      ComparisonOps(gToken, &op, &textOp);
    }
    PushLeftOperand();
    emitBinaryOperator(TopOp(), gCodePos, op, static_cast<int32_t>(textOp));
    PopLeftOperand();
    if (gExprDeferred) return;
  }
  if (caseItem) {
    if (!operatorGiven) {
      CompareWithSelect(gCaseComparison);
    } else if (OpIsText(TopOp())) {
      emitOpcode(21);
    } else if (!gCaseRange && !gCaseComparison) {
      emitOpcode(58 | OpType(TopOp()));
    }
  } else if (gCaseComparison) {
    SetExprError(kExprInvalid);
  }
}

void ParseLevel2(int32_t levelWord) {
  ResetOperandNesting();
  ParseLevel3(levelWord);
  while (gToken == kTokPlus || gToken == kTokMinus || gToken == kTokAmpersand) {
    if (gExprDeferred) return;
    int32_t token = gToken;
    CompoundTarget compound = gCompoundPending ? CheckCompoundAssignment() : CompoundTarget{};
    if (token == kTokAmpersand) {
      ConvertTopToText();
      PushLeftOperand();
      NextExpressionToken();
      ParseLevel3(levelWord);
      ConvertTopToText();
      int32_t size = JoinedTextSize(gTextSizeHistory[0], gTextSizeHistory[1]);
      PushTextSize(size);
      EmitTextTemporary(133, size + 1);
    } else {
      PushLeftOperand();
      NextExpressionToken();
      ParseLevel3(levelWord);
      LeftOperand* left = CurrentLeftOperand();
      emitAdditive(left->end, left->op, token == kTokPlus ? 5 : 6, token == kTokPlus ? 133 : 81, 0);
    }
    PopLeftOperand();
    StoreCompound(compound);
  }
}

void ParseLevel3(int32_t levelWord) {
  ParseLevel4(levelWord);
  while (gToken == kTokTimes || gToken == kTokDivide || gToken == kTokMod || gToken == kTokIntDivide) {
    if (gExprDeferred) return;
    int32_t token = gToken;
    if (OpIsText(TopOp())) expressionError("Illegal String operand");
    CompoundTarget compound = gCompoundPending ? CheckCompoundAssignment() : CompoundTarget{};
    PushLeftOperand();
    NextExpressionToken();
    ParseLevel4(levelWord);
    LeftOperand* left = CurrentLeftOperand();
    if (token == kTokDivide && OpIsLong(left->op) && OpIsLong(TopOp())) {
      emitOpcode(80);
    } else {
      uint32_t op = token == kTokTimes ? 7 : token == kTokMod ? 9 : 8;
      emitArithmetic(left->end, left->op, op);
      if (token == kTokIntDivide) {
        ConvertTopFloatToLong(324);
        ConvertTopDoubleToLong();
      }
    }
    PopLeftOperand();
    StoreCompound(compound);
  }
}

void ParseLevel4(int32_t levelWord) {
  (void)levelWord;
  CompileOperand();
  while (gToken == kTokPower) {
    if (gExprDeferred) return;
    CompoundTarget compound = gCompoundPending ? CheckCompoundAssignment() : CompoundTarget{};
    ConvertTopLongToFloat();
    PushLeftOperand();
    NextExpressionToken();
    CompileOperand();
    LeftOperand* left = CurrentLeftOperand();
    emitArithmetic(left->end, left->op, 59);
    PopLeftOperand();
    StoreCompound(compound);
  }
}

void PushSelectType(uint32_t handle) {
  uint32_t type = (handle & kHandleText) != 0   ? kOpText
                  : (handle & kHandleLong) != 0 ? kOpLong
                  : (handle & kHandleDouble) != 0 ? kOpDouble
                                               : 0;
  if (selectCount >= selectCapacity) {
    selectTypes = static_cast<uint32_t*>(MemGrow(selectTypes, (selectCount + 1) * 4));
    selectCapacity = selectCount + 1;
  }
  selectTypes[selectCount++] = type;
}

void PopSelectType() {
  if (selectCount == 0) {
    ReportError("EndSelect w/o Select");
    return;
  }
  --selectCount;
}

int32_t SelectTypeCount() { return selectCount; }
uint32_t CurrentSelectType() { return selectCount > 0 ? selectTypes[selectCount - 1] : 0; }
void ResetSelectTypes() {
  selectCount = 0;
  selectTypes = nullptr;
  selectCapacity = 0;
}

namespace {
CompileStateReset gSelectTypesReset(&ResetSelectTypes);
}  // namespace
