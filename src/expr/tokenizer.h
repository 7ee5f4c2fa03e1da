// The expression tokenizer: reads the private copy of the expression text one character at a time and
// delivers one token at a time, deciding while it reads an identifier what the name is (a named constant,
// a variable, a built-in, a user Function or a qualified name). It rewrites the text in two places: a
// compound assignment and a member of an element of a structure array.
#pragma once

#include <cstdint>

#include "values/statement_record.h"
#include "expr/function_table.h"

enum ExprToken : int32_t {
  kTokOpenParen = 256,
  kTokCloseParen = 257,
  kTokEquals = 258,
  kTokPlus = 259,
  kTokMinus = 260,
  kTokTimes = 261,
  kTokDivide = 262,
  kTokMod = 263,
  kTokOr = 264,
  kTokXor = 265,
  kTokAnd = 266,
  kTokNot = 267,
  kTokGreater = 268,
  kTokLess = 269,
  kTokFloatLiteral = 270,
  kTokLessEqual = 271,
  kTokGreaterEqual = 272,
  kTokNotEqual = 273,
  kTokEnd = 274,
  kTokBlank = 278,
  kTokInvalid = 281,
  kTokQuote = 282,
  kTokComma = 287,
  kTokDot = 288,
  kTokDigit = 289,
  kTokLetter = 291,
  kTokNumericFunction = 295,
  kTokFloatVariable = 296,
  kTokEndClass = 297,
  kTokEqv = 299,
  kTokImp = 300,
  kTokIs = 301,
  kTokTo = 302,
  kTokQualifiedName = 303,
  kTokPower = 304,
  kTokTextLiteral = 305,
  kTokTextVariable = 306,
  kTokLongVariable = 307,
  kTokLongLiteral = 308,
  kTokGeneralFunction = 309,
  kTokBooleanVariable = 310,
  kTokIntDivide = 311,
  kTokTextFunction = 312,
  kTokAmpersand = 313,
  kTokShiftLeft = 314,
  kTokShiftRight = 315,
  kTokAt = 316,
  kTokBang = 317,
  kTokDoubleVariable = 318,
  kTokDoubleLiteral = 319,
  kTokDoubleFunction = 320,
  kTokCastFloat = 321,
  kTokCastLong = 322,
  kTokCastString = 323,
  kTokCastDouble = 324,
  kTokCastUint1 = 325,
  kTokByteVariable = 326,
};

extern const int16_t CharClassTable[256];

// The private copy of the expression text: 512 bytes, room for the ) that a compound assignment
// appends, and the terminator.
constexpr int32_t kExprTextSize = 512;
constexpr int32_t kTokenTextSize = 92;  // 91 characters and the terminator

struct TokenValues {
  char text[kTokenTextSize];
  float floatValue;
  int32_t longValue;
  double doubleValue;
  LoggerAddr textValue;  // a text literal's characters
  uint32_t record[6];    // a variable's operand head
  int32_t variableIndex;
  uint32_t memberOp;     // a pointer's or structure member's dereference opcode, 0 for none
  char memberName[kTokenTextSize];
  uint8_t dimCount;      // a variable's dimension count (plus one for a text), and its one-character flag
  uint8_t charFlag;
  uint32_t type;         // a variable's DataType
  int32_t start;         // where the token began in the text
  int32_t functionNumber;
  uint32_t argumentCode;
  FunctionCheck check;
  const char* functionName;
  SubRecord* sub;        // a user Function
  uint32_t functionCode; // a user Function's code (28, 284, 156 | size << 9, 540)
};

extern int32_t gToken;
extern TokenValues gTokenValues;
extern char gExprText[kExprTextSize + 4];
extern int32_t gExprTextPos;
// Set when a compound assignment was read: the binary level stores the result back.
extern bool gCompoundPending;
// Set while the operand of ! or a pointer cast is read.
extern bool gPointerCast;
extern bool gFirstTokenFunction;

// Takes the character at the current position and its class; the end is read again and again.
int32_t ReadExpressionChar(char* c);
// Delivers the next token into gToken and gTokenValues and returns it.
int32_t NextExpressionToken();
// Re-reads the text from `position` (the & of a literal written as &H.. or &B..).
void RewindExpressionText(int32_t position);

// The token class of a user Function (295, 309, 312, 320) or 281; a null name takes `sub` as given.
// Sets the current function's ArgumentCode.
int32_t ResolveUserFunction(const char* name, SubRecord** sub);
