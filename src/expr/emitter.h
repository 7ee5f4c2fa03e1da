// The back end of the expression compiler: the compile buffer and its emitters, the conversions between
// FLOAT, LONG, DOUBLE and text (folded into the constant when the value is a constant), the balancing of
// the two operands of a binary operator, the text temporaries, and the argument helpers that the
// built-in argument checks use.
#pragma once

#include <cstdint>

#include "expr/expr_code.h"

// The evaluator's stack has 20 slots whose first is never written.
constexpr int32_t kStackDepthLimit = 20;

// The type flags that tell FLOAT, LONG, DOUBLE and text apart.
constexpr uint32_t kOpTypeMask = kOpText | kOpLong | kOpDouble;
// The opcode history entry of "nothing on the stack".
constexpr uint32_t kNoOperand = 0xFFFFFFFFu;

inline uint32_t OpBase(uint32_t op) { return op & 0x7F; }
inline uint32_t OpType(uint32_t op) { return op == kNoOperand ? 0 : op & kOpTypeMask; }
inline bool OpIsText(uint32_t op) { return op != kNoOperand && (op & kOpText) != 0; }
inline bool OpIsLong(uint32_t op) { return op != kNoOperand && (op & kOpText) == 0 && (op & kOpLong) != 0; }
inline bool OpIsDouble(uint32_t op) { return op != kNoOperand && (op & (kOpText | kOpDouble)) == kOpDouble; }
inline bool OpIsFloat(uint32_t op) { return op != kNoOperand && (op & kOpTypeMask) == 0; }
inline bool OpIsNumeric(uint32_t op) { return op != kNoOperand && (op & kOpText) == 0; }

// The compile buffer (in the logger address space, so that folding can run the evaluator on it) and the
// write position in words; code starts at word 2.
extern uint32_t* gCodeBuffer;
extern int32_t gCodePos;
// The newest five opcodes emitted; [0] is the newest and the type of the value on top of the stack.
extern uint32_t gOpHistory[5];
// Values on the evaluator's stack after the code emitted so far.
extern int32_t gStackDepth;
// Set once a limit was passed: nothing more of this expression is written.
extern bool gCodeOverflow;
// Sizes of the last three text values compiled; [0] is the newest.
extern int32_t gTextSizeHistory[3];

// The left operand of the binary operator being compiled: where its code ends and its type. Conversions
// of "the left operand" act on the innermost one, and only while the top of the stack is that operand.
struct LeftOperand {
  int32_t end;
  uint32_t op;  // its newest opcode (kNoOperand: none)
  int32_t depth;  // stack depth after it
  bool keepNumeric;  // the left side of a comparison or logical operator: a text right side never turns it
                     // into text (the comparison converts the text instead)
};
void PushLeftOperand();
// Each expression level marks where its code starts; a conversion written ahead of that start moves the
// mark (and the stack depth it recorded) with it. PopLevelStart gives the level's start and depth.
void PushLevelStart();
void PopLevelStart(int32_t* start, int32_t* depth);
void PopLeftOperand();
LeftOperand* CurrentLeftOperand();
// The arguments of a call start with no left operand: the caller's is out of reach (no conversion of an
// argument touches it) until the arguments end. Each Begin pairs with one End.
void BeginCallArguments();
void EndCallArguments();

// Starts a new expression: buffer zeroed, position 2, history all-ones, depth 0, no left operands.
void ResetEmitter();

uint32_t TopOp();
void SetTopOp(uint32_t op);
// The size of two texts joined: kept below the largest 32-bit number, so that a chain of joins of
// large texts asks for more memory than there is instead of wrapping to a small buffer.
int32_t JoinedTextSize(int32_t a, int32_t b);
void PushTextSize(int32_t size);

// Room for `words` more words below the limit; reports "Expression too long, break it up." once when not.
bool EnsureCodeRoom(int32_t words);
// The words written between Begin and End are code that this compiler adds to what the logger's compiler
// writes (a compound store's conversion to its destination's type): the limit counts the logger's words
// alone, so that an expression is refused as too long exactly where the logger refuses it; the compile
// buffer has room for the added words past the limit.
void BeginAddedWords();
void EndAddedWords();
void AdjustStackDepth(int32_t change);

void emitOpcode(uint32_t op);
void emitWord(uint32_t word);
void emitDoubleWords(double value);
void emitFloatOfInt(int32_t value);
// Copies a 6-word operand record; its first word's low half is replaced by `op`.
void emitOperandRecord(const uint32_t* record, uint32_t op);
void emitIfText(uint32_t op);
void emitFloatConstant(float value);
void emitLongConstant(int32_t value);
void emitDoubleConstant(double value);
// A text temporary record: op, a buffer of `size` bytes, the size, three further words.
void EmitTextTemporary(uint32_t op, int32_t size);
bool IsConstantPushOp(uint32_t op);
// The stack effect of one operation (0 for calls, whose depth the operand compiler sets).
int32_t StackChange(uint32_t op);

// Inserts `count` words at `position`, moving the code behind it up. False when there is no room.
bool InsertWords(int32_t position, const uint32_t* words, int32_t count);

// Conversions of the value on top (constants in place). Each acts only when the top has the source type.
void ConvertTopLongToFloat();
void ConvertTopLongToDouble();
void ConvertTopFloatToDouble();
void ConvertTopDoubleToFloat();
void ConvertTopFloatToLong(uint32_t op);  // op 324 or 325
void ConvertTopDoubleToLong();
void ConvertTopToNumber(uint32_t typeFlags);  // text to FLOAT (0), LONG or DOUBLE
// Any numeric top to the given numeric type flags (0 FLOAT, kOpLong, kOpDouble); FLOAT to LONG by 324.
void ConvertTopToType(uint32_t typeFlags);

// Conversions of the innermost left operand (in place for a constant, else a conversion word inserted
// behind it). Act only when the left operand has the source type.
void ConvertLeftToFloat();
void ConvertLeftToDouble();
void ConvertLeftToText();

// Converts the numeric value that ends at `position` (the innermost left operand when it ends there, else
// the top) to a text temporary.
void ConvertToTextTemp(int32_t position, uint32_t type);
void ConvertTopToText();

// Binary operators. `leftOp` is the opcode that ended the left operand, `position` where it ended.
void emitBinaryOperator(uint32_t leftOp, int32_t position, uint32_t op, int32_t textOpOrLevel);
void emitAdditive(int32_t position, uint32_t leftOp, uint32_t op, uint32_t textOp, int32_t size);
void emitArithmetic(int32_t position, uint32_t leftOp, uint32_t op);
void emitTextOperation(uint32_t leftOp, uint32_t op, uint32_t textOp, int32_t size);
// Converts the narrower operand to the wider type; returns the type flags of the result.
uint32_t BalanceOperands(int32_t position, uint32_t leftOp);

// Argument helpers of the built-in calls and their checks.
// How constantIntegerArgument treats a non-constant: 0 constant only, 1 expressions allowed, 2 allowed
// with a truncation warning. A check that sets 1 or 2 sets it back to 0 once its arguments are read.
extern int32_t gConstArgMode;
bool parseArgument(int32_t separator, int32_t errorCode);
void convertArgument(int32_t position, int32_t kind);
void convertCallArgument(int32_t position, int32_t kind, bool hasDoubleSlot, uint32_t* callOp);
int32_t constantIntegerArgument(int32_t separator, int32_t errorCode);
int32_t constantIntegerArgumentComma();
void expectCloseParen();
