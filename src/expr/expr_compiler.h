// The expression compiler: turns one expression text of a statement into a block of postfix stack code
// and hands back an ExprHandle that names the block and carries the type of its result.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "expr/expr_code.h"

// What the place in the statement wants of the result.
using ExprMode = uint32_t;
constexpr ExprMode kModeKindMask = 0x7F;
constexpr ExprMode kKindStatement = 1;      // an assignment or a call; the result is not used
constexpr ExprMode kKindCaseList = 2;       // the item list of a Case
constexpr ExprMode kKindDestination = 3;    // a destination variable
constexpr ExprMode kKindVoiceText = 4;      // text temporaries of 128 bytes, voice phrase codes
constexpr ExprMode kModeTextAllowed = 0x80;
constexpr ExprMode kModeLongAccepted = 0x100;
constexpr ExprMode kModeDoubleAccepted = 0x200;
constexpr ExprMode kModeWantText = 0x800;
constexpr ExprMode kModeTextVariable = 0x1000;
constexpr ExprMode kModeLongRequired = 0x2000;
constexpr ExprMode kModeDoubleRequired = 0x4000;

// The expression error code (ExprError, gExprError, SetExprError) is the code format's.
extern const char* const ExprErrorText[kExprErrorCount];
// The text of a code; any code outside the table gives "ERR_INTERNAL".
const char* ExprErrorTextOf(int32_t code);

// Withdraws the code (the optional arguments of some built-ins).
void ClearExprError();

// Reports through ReportError unless the expression is being deferred; sets no ExprError.
void expressionError(const char* format, ...);

// The text size of a LONG or text result, kept for the caller (set only at the end of a compile).
extern int32_t gExprTextSize;
// The table-field record that ends the expression, else 0.
extern LoggerAddr gExprFieldRecord;
// The data table (its number) and the field word of the last qualified name the expression named, -1 and
// 0 when it named none; a structure variable names its table with field 0. The output instructions read
// them to tell a table field or a whole record as their source.
extern int32_t gExprLastFieldTable;
extern uint32_t gExprLastFieldWord;
// The structure type when the expression is a structure variable, else 0.
extern uint32_t gExprStructureType;
// The operation word (type flags kept) of the element short form that the expression ended in, when it
// names one variable or element alone, whatever its indices; else 0. It stands last in the code, after
// the index code, so a caller that asks whether an expression names a variable reads it here.
extern uint32_t gExprElementOp;
// Whether the last qualified name compiled began with "SETTINGS".
extern bool gExprSettingsName;
// The repetition state set by the parameter access: 0 normally, 1 while a parameter is compiled for
// several repetitions, 2 or more the size of the value buffer wanted for a table-field result.
extern int32_t gRepsCompile;
extern int32_t gRepsCount;
// Bit 0: a variable was referenced; bit 1: a function was called. Read by the statement parser.
extern uint32_t gExprConstFlags;
constexpr uint32_t kConstFlagVariable = 1;
constexpr uint32_t kConstFlagFunction = 2;
// Bit 31: a variable was referenced inside an array index.
extern uint32_t gExprOutFlags;
constexpr uint32_t kOutFlagIndexVariable = 0x80000000u;
// The multi-element interface with the statement parser. While gMultiElementAllowed is set, an array
// written with empty parentheses, X(), takes the element of the current repetition; an Expr statement in
// the array form (gArrayFormStatement) also steps elements written with constant indices. The count is
// the smallest of the statement's multi-element operands; gElementSeen tells that there was one.
extern bool gMultiElementAllowed;
extern bool gArrayFormStatement;
// Set while a parameter that a handler may step per repetition is compiled: an array written with empty
// parentheses, X(), still compiles as the variable whole (its first element), and gElementSeen tells the
// parser to mark the parameter word as in the repetition form.
extern bool gRepetitionFormAllowed;
extern int32_t gMultiElementCount;
extern bool gElementSeen;
// Whether an Expr statement is in the array form: one of its operands is an array variable written with
// empty parentheses (a Function or built-in called F() does not count).
bool StatementIsArrayForm(const char* text);
// Set while the variable data areas do not exist yet (pass 1): qualified names are then deferred.
extern bool gVariableMemoryPending;

// Compiles `text`; result[0] receives the handle, and for kModeTextVariable result[1] the text variable's
// word offset and result[2] its size. Returns the ExprError code (0 success); a statement that is no
// assignment and no call returns 1. `outFlags` may be null.
int32_t CompileExpression(const char* text, uint32_t* result, ExprMode mode, uint32_t* outFlags);

// The type class of each open SELECT ... CASE: text 0x80, LONG 0x100, DOUBLE 0x200, FLOAT 0.
void PushSelectType(uint32_t handle);
void PopSelectType();
int32_t SelectTypeCount();
uint32_t CurrentSelectType();
// Test support: forgets every open Select.
void ResetSelectTypes();

// Inside the compiler: the state of the expression being compiled.
extern ExprMode gExprMode;
extern bool gExprDeferred;
// A qualified name that did not resolve: its own message stands alone, and the expression stops there.
extern bool gExprNameFailed;
extern bool gFunctionSeen;
extern bool gAssignmentMade;
// Case state of the current item.
extern bool gCaseComparison;
extern bool gCaseRange;
extern bool gCaseTextLiteral;

inline int32_t ExprKind() { return static_cast<int32_t>(gExprMode & kModeKindMask); }

// The parser's levels and the operand compiler.
int32_t ParseExpressionLevel(int32_t levelWord);
void ParseLevel1(int32_t levelWord);
void ParseLevel2(int32_t levelWord);
void ParseLevel3(int32_t levelWord);
void ParseLevel4(int32_t levelWord);
void CompileOperand();
// Gives a table-field record its value buffer (words 3 and 4); a record that has one keeps it.
void AllocFieldValueBuffer(uint32_t* record);
// Makes the value just compiled an argument by reference.
void PassByReference();
// The value just compiled must be a LONG or BOOLEAN variable access; it becomes its address form.
void RequireLongVariable();
// The assignment to a pointer dereference (the operand just compiled): the value, then the store
// through the pointer.
void CompilePointerStore(int32_t levelWord);
// Resets the operand compiler's per-expression state; the nesting count alone at every level-2 entry.
void ResetOperandState();
void ResetOperandNesting();
// The one-character flag of the variable operand compiled last (a text store writes one more word).
extern uint8_t gLastOperandCharFlag;
// The structure variable compiled whole (without a field) last: where its code (indices, record and the
// conversion its context asked for) starts and ends, and its structure type; start -1 when none.
struct StructureOperand {
  int32_t start;
  int32_t end;
  uint32_t type;
};
extern StructureOperand gLastStructureOperand;
