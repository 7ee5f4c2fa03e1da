#include "expr/emitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "expr/expr_compiler.h"
#include "expr/tokenizer.h"

uint32_t* gCodeBuffer = nullptr;
int32_t gCodePos = 2;
uint32_t gOpHistory[5] = {kNoOperand, kNoOperand, kNoOperand, kNoOperand, kNoOperand};
int32_t gStackDepth = 0;
bool gCodeOverflow = false;
int32_t gTextSizeHistory[3] = {0, 0, 0};
int32_t gConstArgMode = 0;

namespace {

// Binary operators nest at most as deep as the text is long.
constexpr int kMaxLeftOperands = kExprTextSize + 8;
LeftOperand leftOperands[kMaxLeftOperands];
int leftOperandCount = 0;
// Where each open expression level began: its first word and the stack depth there. A conversion of a
// left operand that lies before a level's start (the 5 of 5 + (2R), widened when the DOUBLE is read)
// writes ahead of the level's code, and the start and depth move with it, so that folding the level
// rewinds to the level's own first word.
struct LevelMark {
  int32_t start;
  int32_t depth;
};
LevelMark levelMarks[kMaxLeftOperands];
int levelMarkCount = 0;

// Words inserted (count > 0) or taken out (count < 0) at `position` move every level that starts there
// or behind it, and the stack depth before it changes by `depthChange`.
void MoveLevelMarks(int32_t position, int32_t count, int32_t depthChange) {
  for (int i = 0; i < levelMarkCount; ++i) {
    if (levelMarks[i].start < position) continue;
    levelMarks[i].start += count;
    levelMarks[i].depth += depthChange;
  }
}
bool depthReported = false;
// One past the highest word of the compile buffer that may have been written since it was last
// cleared. Every write at or past the write position asks EnsureCodeRoom first, which raises the mark,
// so the buffer is zero from the mark up and a new expression clears only what the last ones used.
int32_t codeHighWater = kCodeBufferWords;
// The words of this expression that this compiler adds to the logger's code, and where the ones being
// written began (-1: none is).
int32_t addedWords = 0;
int32_t addedFrom = -1;

// The text sizes carry from one expression to the next within a compile, and start empty in each.
void ResetTextSizeHistory() {
  for (int32_t& size : gTextSizeHistory) size = 0;
}
CompileStateReset gTextSizeReset(&ResetTextSizeHistory);

uint32_t FloatWord(float f) { return FloatBits(f); }
float WordFloat(uint32_t w) { return BitsToFloat(w); }
double WordsDouble(const uint32_t* w) { return LoadAt<double>(w); }
void PutDouble(uint32_t* w, double d) { StoreAt<double>(w, d); }


// The stack effect of an operation whose byte and Boolean marks are cleared.
constexpr int32_t StackChangeOf(uint32_t op) {
  switch (op) {
    case 67: case 324: case 60: case 316: case 31: case 287: case 356: case 27: case 283:
    case 231: case 487: case 240: case 497: case 33: case 161: case 89: case 10: case 266: case 522:
    case 14: case 270: case 526: case 58: case 314: case 570: case 21: case 57:
      return 0;
    case 579: case 606: case 572: case 100: case 41:
      return 1;
    case 96: case 351: case 743: case 185: case 441: case 697: case 203:
      return -1;
    case 88: case 216:
      return -2;
    case 280: case 281: case 282:
      return -3;
    default:
      break;
  }
  uint32_t base = op & 0x7F;
  bool text = (op & kOpText) != 0;
  int32_t w = (!text && (op & kOpDouble) != 0) ? 2 : 1;
  switch (base) {
    case 35: case 36: case 38: case 44:
      return w;
    case 46: return w - 1;
    case 51: return w - 2;
    case 53: return w - 3;
    case 71: case 83: return text ? 0 : w;
    case 72: case 84: return text ? 0 : w - 1;
    case 73: case 85: return text ? 0 : w - 2;
    case 74: case 86: return text ? 0 : w - 3;
    case 75: return w - 2;
    case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 15: case 16: case 17:
    case 18: case 19: case 20: case 22: case 23: case 42: case 43: case 59: case 80: case 45: case 81:
    case 61: case 62: case 63: case 64: case 65: case 66:
      return -w;
    default:
      return 0;
  }
}

// StackChangeOf of every operation below the Boolean mark, worked out once at compile time: every
// emitted word asks for its effect.
struct StackChangeTable {
  int8_t change[kOpBooleanMark];
};
constexpr StackChangeTable MakeStackChangeTable() {
  StackChangeTable t{};
  for (uint32_t op = 0; op < kOpBooleanMark; ++op) t.change[op] = static_cast<int8_t>(StackChangeOf(op));
  return t;
}
constexpr StackChangeTable kStackChanges = MakeStackChangeTable();

}  // namespace

int32_t StackChange(uint32_t op) {
  op &= ~(kOpByte | kOpBooleanMark);
  return op < kOpBooleanMark ? kStackChanges.change[op] : StackChangeOf(op);
}

namespace {

void ShiftHistory(uint32_t op) {
  for (int i = 4; i > 0; --i) gOpHistory[i] = gOpHistory[i - 1];
  gOpHistory[0] = op;
}


// Rewrites the constant that ends at `end` (its opcode `op`) to the type `to` (0 FLOAT, kOpLong,
// kOpDouble); returns the words added (-1, 0 or 1). A widening that finds no room changes nothing.
int32_t ConvertConstantAt(int32_t end, uint32_t op, uint32_t to) {
  int32_t start = end - (op == 547 ? 3 : 2);
  double value;
  if (op == 291) value = static_cast<int32_t>(gCodeBuffer[start + 1]);
  else if (op == 35) value = WordFloat(gCodeBuffer[start + 1]);
  else value = WordsDouble(&gCodeBuffer[start + 1]);
  if (to == kOpDouble) {
    if (op == 547) return 0;
    uint32_t words[1] = {0};
    if (!InsertWords(end, words, 1)) return 0;
    MoveLevelMarks(end + 1, 0, 1);
    gCodeBuffer[start] = 547;
    double widened = op == 35 ? static_cast<double>(WordFloat(gCodeBuffer[start + 1])) : value;
    PutDouble(&gCodeBuffer[start + 1], widened);
    return 1;
  }
  uint32_t word;
  if (to == kOpLong) {
    float f = op == 35 ? WordFloat(gCodeBuffer[start + 1]) : static_cast<float>(value);
    word = op == 291 ? gCodeBuffer[start + 1] : static_cast<uint32_t>(FloatToLongSaturated(f));
    gCodeBuffer[start] = 291;
  } else {
    word = op == 35 ? gCodeBuffer[start + 1] : FloatWord(static_cast<float>(value));
    gCodeBuffer[start] = 35;
  }
  gCodeBuffer[start + 1] = word;
  if (op != 547) return 0;
  // One word shorter: the code behind it moves down.
  std::memmove(&gCodeBuffer[start + 2], &gCodeBuffer[start + 3], (gCodePos - start - 3) * sizeof(uint32_t));
  --gCodePos;
  gCodeBuffer[gCodePos] = 0;
  for (int i = 0; i < leftOperandCount; ++i)
    if (leftOperands[i].end >= end) --leftOperands[i].end;
  MoveLevelMarks(end, -1, -1);
  return -1;
}

uint32_t RankType(uint32_t op) {
  if (OpIsDouble(op)) return 2;
  if (OpIsLong(op)) return 0;
  return 1;
}
uint32_t RankFlags(uint32_t rank) { return rank == 2 ? kOpDouble : rank == 0 ? kOpLong : 0; }

// Puts the conversion word after the left operand `left`, which becomes the conversion's result.
void InsertLeftConversion(LeftOperand* left, uint32_t conversion) {
  bool atTop = left->end == gCodePos && gOpHistory[0] == left->op;
  uint32_t word = conversion;
  if (!InsertWords(left->end, &word, 1)) return;
  int32_t change = StackChange(conversion);
  if (change > 0) {
    AdjustStackDepth(change);
    MoveLevelMarks(left->end + 1, 0, change);
  }
  left->op = conversion;
  if (atTop) gOpHistory[0] = conversion;
}

// Converts the innermost left operand to `to` (a wider numeric type).
void ConvertLeftTo(uint32_t to) {
  LeftOperand* left = CurrentLeftOperand();
  if (left == nullptr || gCodeOverflow || !OpIsNumeric(left->op)) return;
  uint32_t from = OpType(left->op) & (kOpLong | kOpDouble);
  if (from == to) return;
  if (!IsConstantPushOp(left->op)) {
    InsertLeftConversion(left, to == kOpDouble ? (from == kOpLong ? 606 : 579) : 67);
    return;
  }
  bool atTop = left->end == gCodePos && gOpHistory[0] == left->op;
  int32_t added = ConvertConstantAt(left->end, left->op, to);
  if (added > 0) ++left->end;  // InsertWords moved it already when it lay behind
  uint32_t newOp = to == kOpDouble ? 547 : to == kOpLong ? 291 : 35;
  gStackDepth += added;
  left->op = newOp;
  if (atTop) gOpHistory[0] = newOp;
}

}  // namespace

bool IsConstantPushOp(uint32_t op) { return op == 35 || op == 291 || op == 547; }

void EmitTextTemporary(uint32_t op, int32_t size) {
  if (!EnsureCodeRoom(6)) return;
  void* buffer = MemAlloc(size < 1 ? 1 : size);
  emitOpcode(op);
  gCodeBuffer[gCodePos++] = AddrOf(buffer);
  gCodeBuffer[gCodePos++] = static_cast<uint32_t>(size);
  gCodeBuffer[gCodePos++] = 0;
  gCodeBuffer[gCodePos++] = 0;
  gCodeBuffer[gCodePos++] = 0;
}

void PushLevelStart() {
  if (levelMarkCount >= kMaxLeftOperands) return;
  levelMarks[levelMarkCount++] = {gCodePos, gStackDepth};
}
void PopLevelStart(int32_t* start, int32_t* depth) {
  if (levelMarkCount == 0) return;
  --levelMarkCount;
  *start = levelMarks[levelMarkCount].start;
  *depth = levelMarks[levelMarkCount].depth;
}

void PushLeftOperand() {
  if (leftOperandCount >= kMaxLeftOperands) return;
  leftOperands[leftOperandCount++] = {gCodePos, gOpHistory[0], gStackDepth, false};
}
void PopLeftOperand() {
  if (leftOperandCount > 0) --leftOperandCount;
}
LeftOperand* CurrentLeftOperand() {
  return leftOperandCount > 0 ? &leftOperands[leftOperandCount - 1] : nullptr;
}
void BeginCallArguments() {
  if (leftOperandCount >= kMaxLeftOperands) return;
  leftOperands[leftOperandCount++] = {gCodePos, kNoOperand, gStackDepth, false};
}
void EndCallArguments() { PopLeftOperand(); }

void ResetEmitter() {
  if (gCodeBuffer == nullptr)
    gCodeBuffer = static_cast<uint32_t*>(StaticAlloc(kCodeBufferWords * sizeof(uint32_t)));
  std::memset(gCodeBuffer, 0, codeHighWater * sizeof(uint32_t));
  codeHighWater = 2;
  gCodePos = 2;
  for (uint32_t& h : gOpHistory) h = kNoOperand;
  gStackDepth = 0;
  gCodeOverflow = false;
  depthReported = false;
  leftOperandCount = 0;
  levelMarkCount = 0;
  addedWords = 0;
  addedFrom = -1;
}

uint32_t TopOp() { return gOpHistory[0]; }
void SetTopOp(uint32_t op) { gOpHistory[0] = op; }

int32_t JoinedTextSize(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX - 1));
}

void PushTextSize(int32_t size) {
  gTextSizeHistory[2] = gTextSizeHistory[1];
  gTextSizeHistory[1] = gTextSizeHistory[0];
  gTextSizeHistory[0] = size;
}

bool EnsureCodeRoom(int32_t words) {
  if (gCodeOverflow) return false;
  // The logger's words: up to the added ones being written, or with these words.
  const int32_t loggerWords = (addedFrom >= 0 ? addedFrom : gCodePos + words) - addedWords;
  if (loggerWords <= kCodeLimitWords && gCodePos + words <= kCodeBufferWords) {
    codeHighWater = std::max(codeHighWater, gCodePos + words);
    return true;
  }
  gCodeOverflow = true;
  expressionError("Expression too long, break it up.");
  return false;
}

void BeginAddedWords() { addedFrom = gCodePos; }
void EndAddedWords() {
  if (addedFrom >= 0) addedWords += gCodePos - addedFrom;
  addedFrom = -1;
}

void AdjustStackDepth(int32_t change) {
  gStackDepth += change;
  if (gStackDepth < 0) gStackDepth = 0;
  if (gStackDepth >= kStackDepthLimit && !depthReported) {
    depthReported = true;
    gCodeOverflow = true;
    expressionError("Expression nesting level exceeded, break up expression.");
  }
}

void emitOpcode(uint32_t op) {
  ShiftHistory(op);
  if (!EnsureCodeRoom(1)) return;
  gCodeBuffer[gCodePos++] = op & 0xFFFF & ~kOpBooleanMark;
  AdjustStackDepth(StackChange(op));
}

void emitWord(uint32_t word) {
  if (!EnsureCodeRoom(1)) return;
  gCodeBuffer[gCodePos++] = word;
}

void emitDoubleWords(double value) {
  if (!EnsureCodeRoom(2)) return;
  PutDouble(&gCodeBuffer[gCodePos], value);
  gCodePos += 2;
}

void emitFloatOfInt(int32_t value) { emitWord(FloatWord(static_cast<float>(value))); }

void emitOperandRecord(const uint32_t* record, uint32_t op) {
  if (!EnsureCodeRoom(6)) {
    ShiftHistory(op);
    return;
  }
  int32_t at = gCodePos;
  emitOpcode(op);
  gCodeBuffer[at] = (record[0] & 0xFFFF0000u) | (op & 0xFFFF & ~kOpBooleanMark);
  for (int i = 1; i < 6; ++i) gCodeBuffer[gCodePos++] = record[i];
}

void emitIfText(uint32_t op) {
  if (OpIsText(TopOp())) emitOpcode(op);
}

void emitFloatConstant(float value) {
  if (!EnsureCodeRoom(2)) {
    ShiftHistory(35);
    return;
  }
  emitOpcode(35);
  emitWord(FloatWord(value));
}
void emitLongConstant(int32_t value) {
  if (!EnsureCodeRoom(2)) {
    ShiftHistory(291);
    return;
  }
  emitOpcode(291);
  emitWord(static_cast<uint32_t>(value));
}
void emitDoubleConstant(double value) {
  if (!EnsureCodeRoom(3)) {
    ShiftHistory(547);
    return;
  }
  emitOpcode(547);
  emitDoubleWords(value);
}

bool InsertWords(int32_t position, const uint32_t* words, int32_t count) {
  if (!EnsureCodeRoom(count)) return false;
  if (position < 2 || position > gCodePos) return false;
  std::memmove(&gCodeBuffer[position + count], &gCodeBuffer[position],
               (gCodePos - position) * sizeof(uint32_t));
  std::memcpy(&gCodeBuffer[position], words, count * sizeof(uint32_t));
  gCodePos += count;
  for (int i = 0; i < leftOperandCount; ++i)
    if (leftOperands[i].end > position) leftOperands[i].end += count;
  MoveLevelMarks(position, count, 0);
  return true;
}

// Conversions of the value on top.
namespace {
void ConvertTop(uint32_t to, uint32_t op) {
  uint32_t top = TopOp();
  if (IsConstantPushOp(top) && !gCodeOverflow) {
    int32_t added = ConvertConstantAt(gCodePos, top, to);
    gStackDepth += added;
    SetTopOp(to == kOpDouble ? 547 : to == kOpLong ? 291 : 35);
    return;
  }
  emitOpcode(op);
}
}  // namespace

void ConvertTopLongToFloat() {
  if (OpIsLong(TopOp())) ConvertTop(0, 67);
}
void ConvertTopLongToDouble() {
  if (OpIsLong(TopOp())) ConvertTop(kOpDouble, 606);
}
void ConvertTopFloatToDouble() {
  if (OpIsFloat(TopOp())) ConvertTop(kOpDouble, 579);
}
void ConvertTopDoubleToFloat() {
  if (OpIsDouble(TopOp())) ConvertTop(0, 96);
}
void ConvertTopFloatToLong(uint32_t op) {
  if (OpIsFloat(TopOp())) ConvertTop(kOpLong, op);
}
void ConvertTopDoubleToLong() {
  if (OpIsDouble(TopOp())) ConvertTop(kOpLong, 351);
}
void ConvertTopToNumber(uint32_t typeFlags) {
  if (!OpIsText(TopOp())) return;
  emitOpcode(typeFlags == kOpLong ? 316 : typeFlags == kOpDouble ? 572 : 60);
}
void ConvertTopToType(uint32_t typeFlags) {
  uint32_t top = TopOp();
  if (!OpIsNumeric(top)) return;
  if (typeFlags == kOpLong) {
    ConvertTopFloatToLong(324);
    ConvertTopDoubleToLong();
  } else if (typeFlags == kOpDouble) {
    ConvertTopLongToDouble();
    ConvertTopFloatToDouble();
  } else {
    ConvertTopLongToFloat();
    ConvertTopDoubleToFloat();
  }
}

void ConvertLeftToFloat() {
  LeftOperand* left = CurrentLeftOperand();
  if (left != nullptr && OpIsLong(left->op)) ConvertLeftTo(0);
}
void ConvertLeftToDouble() {
  LeftOperand* left = CurrentLeftOperand();
  if (left != nullptr && (OpIsLong(left->op) || OpIsFloat(left->op))) ConvertLeftTo(kOpDouble);
}
void ConvertLeftToText() {
  LeftOperand* left = CurrentLeftOperand();
  if (left == nullptr || !OpIsNumeric(left->op) || left->keepNumeric) return;
  ConvertToTextTemp(left->end, OpType(left->op));
}

void ConvertToTextTemp(int32_t position, uint32_t type) {
  LeftOperand* left = CurrentLeftOperand();
  bool atTop = position == gCodePos;
  // A left operand that is still the top of the stack (a text literal or text variable opens the right
  // side) is converted in place at the top, and it is the left operand that becomes text: the operator
  // after it must see a text left side, and must not convert it a second time.
  bool isLeft = left != nullptr && position == left->end && (!atTop || left->op == TopOp());
  uint32_t op = isLeft ? left->op : atTop ? TopOp() : kNoOperand;
  if (op == kNoOperand || OpIsText(op) || gCodeOverflow) return;
  // A FLOAT-class field read (a FLOAT or FP2 field, member or Public name) that ends there becomes a
  // read of the field as text, which writes the value as into a text destination: "%.7G", an FP2's own
  // text, "NAN" for a record not there. A FLOAT held elsewhere takes the temporary's "%.7g" below.
  if (op == kOpFieldRead && position >= 2 + kFieldRecordWords) {
    uint32_t& word = gCodeBuffer[position - kFieldRecordWords];
    if (OpOf(word) == kOpFieldRead) {
      word = (word & ~kOpMask) | kOpTextFieldRead;
      if (isLeft) left->op = kOpTextFieldRead;
      if (position == gCodePos) SetTopOp(kOpTextFieldRead);
      PushTextSize(30);
      return;
    }
  }
  bool voice = ExprKind() == static_cast<int32_t>(kKindVoiceText);
  int32_t size = voice ? 128 : 24;
  uint32_t tempOp = (voice ? 240u : 231u) | (type & (kOpLong | kOpDouble));
  if (!EnsureCodeRoom(6)) return;
  void* buffer = MemAlloc(size);
  uint32_t words[6] = {tempOp, AddrOf(buffer), static_cast<uint32_t>(size), 0, 0, 0};
  if (atTop) {
    emitOpcode(tempOp);
    for (int i = 1; i < 6; ++i) gCodeBuffer[gCodePos++] = words[i];
    if (isLeft) {
      MoveLevelMarks(position, 6, StackChange(tempOp));
      left->end = gCodePos;
      left->op = tempOp;
    }
  } else {
    if (!InsertWords(position, words, 6)) return;
    AdjustStackDepth(StackChange(tempOp));
    MoveLevelMarks(position + 6, 0, StackChange(tempOp));
    left->end = position + 6;
    left->op = tempOp;
    if (left->end == gCodePos) SetTopOp(tempOp);
  }
  PushTextSize(size);
}

void ConvertTopToText() {
  uint32_t top = TopOp();
  if (OpIsNumeric(top)) ConvertToTextTemp(gCodePos, OpType(top));
}

uint32_t BalanceOperands(int32_t, uint32_t) {
  LeftOperand* left = CurrentLeftOperand();
  uint32_t right = TopOp();
  if (left != nullptr && OpIsText(left->op) && OpIsDouble(right)) {
    // A text left operand (a power's, which converts no text) is read as the FLOAT form reads its
    // word; beside a DOUBLE that word is widened, so that the DOUBLE operation finds two slots of its
    // own and does not take the slot below the text (a field destination's record) for half of it.
    // The word is added only where it fits without a message: the verdict stays the letter's.
    bool room = gCodePos + 1 <= kCodeLimitWords && gStackDepth + StackChange(579) < kStackDepthLimit;
    if (room && !gCodeOverflow) InsertLeftConversion(left, 579);
    return kOpDouble;
  }
  if (left == nullptr || !OpIsNumeric(left->op)) return OpType(right) & (kOpLong | kOpDouble);
  uint32_t lr = RankType(left->op), rr = RankType(right);
  if (lr < rr) {
    ConvertLeftTo(RankFlags(rr));
    return RankFlags(rr);
  }
  if (rr < lr) ConvertTopToType(RankFlags(lr));
  return RankFlags(lr);
}

void emitArithmetic(int32_t position, uint32_t leftOp, uint32_t op) {
  if (OpIsText(TopOp())) {
    expressionError("Illegal operand of type STRING");
    return;
  }
  uint32_t flags = BalanceOperands(position, leftOp);
  emitOpcode(op | flags);
}

void emitTextOperation(uint32_t leftOp, uint32_t op, uint32_t textOp, int32_t) {
  LeftOperand* left = CurrentLeftOperand();
  bool leftText = left != nullptr && OpIsText(left->op);
  if (!leftText && !OpIsText(TopOp())) {
    emitArithmetic(left != nullptr ? left->end : gCodePos, leftOp, op);
    return;
  }
  ConvertLeftToText();
  ConvertTopToText();
  int32_t size = JoinedTextSize(gTextSizeHistory[0], gTextSizeHistory[1]);
  PushTextSize(size);
  if (textOp == 133) EmitTextTemporary(133, size + 1);
  else emitOpcode(textOp);
}

void emitAdditive(int32_t position, uint32_t leftOp, uint32_t op, uint32_t textOp, int32_t size) {
  LeftOperand* left = CurrentLeftOperand();
  uint32_t top = TopOp();
  bool rightFieldText = OpIsText(top) && OpBase(top) == 57;
  if ((left != nullptr && OpIsText(left->op)) || OpIsText(top) || rightFieldText)
    emitTextOperation(leftOp, op, textOp, size);
  else
    emitArithmetic(position, leftOp, op);
}

void emitBinaryOperator(uint32_t leftOp, int32_t position, uint32_t op, int32_t textOpOrLevel) {
  // A text op (0 or more) is a comparison, whose right side is compiled at level 2; a negative argument
  // is a logical operator, whose right side is compiled at level 1 with the level word it carries.
  // A FLOAT-class field read on the left compares as text with a text right side, so that one may turn.
  if (LeftOperand* left = CurrentLeftOperand(); left != nullptr && OpBase(left->op) != 75)
    left->keepNumeric = true;
  NextExpressionToken();
  bool comparison = textOpOrLevel >= 0;
  if (comparison) ParseLevel2(static_cast<int32_t>(ExprKind()) * 8);
  else ParseLevel1(-textOpOrLevel - 1);
  if (gExprDeferred) return;
  LeftOperand* left = CurrentLeftOperand();
  uint32_t l = left != nullptr ? left->op : leftOp;
  uint32_t r = TopOp();
  // A side that compiled to nothing (an unknown name, a field not found) has set or reported its own
  // error: there is no type to judge here.
  if (l == kNoOperand || r == kNoOperand) return;
  if (OpIsNumeric(l) && OpIsNumeric(r)) {
    uint32_t flags = BalanceOperands(position, l);
    emitOpcode(op | flags);
    return;
  }
  if (OpIsNumeric(l) && OpIsText(r) && OpBase(r) == 57) {
    // The field read has turned the number into text: both sides compare as texts.
    emitOpcode(comparison && textOpOrLevel > 0 ? static_cast<uint32_t>(textOpOrLevel) : op);
    return;
  }
  if (comparison && OpIsText(l) && OpIsNumeric(r)) {
    uint32_t flags = OpType(r);
    emitOpcode(31 | flags);
    emitOpcode(op | flags);
    return;
  }
  if (comparison && OpIsText(r) && textOpOrLevel > 0) {
    if (OpIsNumeric(l) && OpBase(l) != 75) {
      uint32_t flags = OpType(l);
      emitOpcode(60 | flags);
      emitOpcode(op | flags);
    } else {
      emitOpcode(static_cast<uint32_t>(textOpOrLevel));
    }
    return;
  }
  expressionError("String is illegal here");
}

bool parseArgument(int32_t separator, int32_t errorCode) {
  ParseExpressionLevel(static_cast<int32_t>(ExprKind()) * 8);
  if (gToken == separator) {
    NextExpressionToken();
    return true;
  }
  SetExprError(errorCode);
  return false;
}

void convertArgument(int32_t, int32_t kind) {
  uint32_t top = TopOp();
  if (top == kNoOperand) return;
  if (OpIsText(top)) {
    if (kind == 0) emitOpcode(60);
    else if (kind == 2) emitOpcode(316);
    else if (kind == 4) emitOpcode(572);
    return;
  }
  switch (kind) {
    case 1: ConvertTopToText(); break;
    case 2: ConvertTopToType(kOpLong); break;
    case 3: case 4: ConvertTopToType(kOpDouble); break;
    default: ConvertTopToType(0); break;
  }
}

void convertCallArgument(int32_t position, int32_t kind, bool hasDoubleSlot, uint32_t* callOp) {
  uint32_t top = TopOp();
  if (hasDoubleSlot && OpIsDouble(top)) {
    *callOp = 515;
    return;
  }
  convertArgument(position, kind);
  if (hasDoubleSlot && *callOp == 515) ConvertTopToType(kOpDouble);
}

int32_t constantIntegerArgument(int32_t separator, int32_t errorCode) {
  uint32_t savedFlags = gExprConstFlags;
  bool startsWithVariable = gToken == kTokFloatVariable || gToken == kTokLongVariable ||
                            gToken == kTokDoubleVariable || gToken == kTokBooleanVariable ||
                            gToken == kTokByteVariable || gToken == kTokTextVariable;
  if (!startsWithVariable) gExprConstFlags = 0;
  uint32_t savedTop = TopOp();
  int32_t start = gCodePos;
  int32_t startDepth = gStackDepth;
  ParseExpressionLevel(static_cast<int32_t>(ExprKind()) * 8);
  gExprConstFlags |= savedFlags;
  uint32_t top = TopOp();
  int32_t value = 0;
  if (top == 291 && gCodePos == start + 2 && !gCodeOverflow) {
    value = static_cast<int32_t>(gCodeBuffer[start + 1]);
    gCodeBuffer[start] = gCodeBuffer[start + 1] = 0;
    gCodePos = start;
    gStackDepth = startDepth;
    SetTopOp(savedTop);
  } else if (gConstArgMode == 1 || gConstArgMode == 2) {
    if (top == 35 || top == 547) expressionError("Parameter must be integral.");
    else if (gConstArgMode == 2 && !OpIsLong(top))
      ReportWarning("Parameter will truncate to the nearest integer.");
    ConvertTopToNumber(kOpLong);
    ConvertTopToType(kOpLong);
    value = static_cast<int32_t>(0x80000000u);
  } else {
    value = 0;
    SetExprError(kExprNotConstantInteger);
  }
  if (gToken != separator) SetExprError(errorCode);
  return value;
}

int32_t constantIntegerArgumentComma() {
  int32_t value = constantIntegerArgument(kTokComma, kExprExpectsComma);
  NextExpressionToken();
  return value;
}

void expectCloseParen() {
  ParseExpressionLevel(static_cast<int32_t>(ExprKind()) * 8);
  if (gToken != kTokCloseParen) SetExprError(kExprCloseParen);
}
