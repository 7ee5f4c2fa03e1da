// Parameter expressions that every handler and the statement parser share: compiling one parameter's
// text with the message of a failed compile, running constant code at once, and the constant helpers
// that compile a parameter as a constant of the wanted type and hand back its value while compiling.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "expr/expr_compiler.h"

// Compiles `text` with `mode` into `words` (three words for a text variable destination, one otherwise).
// 0 when compiled; 1 when the expression compiler gave an error code, which is reported here as
// "%s: %s." with the error's text and the expression; 2 when an error was counted in another way.
int CompileParamExpression(const char* text, uint32_t* words, uint32_t mode);
// Reports the expression error `code` as "%s: %s." with its text and the expression (cut to fit).
void ReportExpressionError(int32_t code, const char* text);
// Runs the constant code of `text` now and gives the address of its value, 0 when there is none. A domain
// error that the evaluation raises (the square root or logarithm of a negative number) fails the value:
// it is reported as ReportExpressionError does, and the result is 0.
LoggerAddr EvaluateConstantCode(LoggerAddr code, const char* text);

// The constant helpers: compile `text` as a constant of the wanted type and evaluate it at once. A text
// that refers to a variable is "Variable illegal in Parameter: %s."; a compile error has been reported by
// CompileParamExpression. The code block is released afterwards.
// LONG (mode LONG required): 1 with the value stored, or 0 with 0 stored.
int ParseConstParameter(const char* text, int32_t* value);
// FLOAT (4 bytes) and DOUBLE (8 bytes): 1 with the value stored, or 0 with 0 stored.
int ParseConstFloat(const char* text, float* value);
int ParseConstDouble(const char* text, double* value);
// A text: the text (valid until the next constant helper call), or null. With `size` above 0, at most
// size - 1 characters and a terminator are copied to `destination`.
const char* ParseConstString(const char* text, char* destination, int32_t size);

// The mode words of the expression compiler that the parameter readers ask for, by the parser's names.
constexpr uint32_t kModeStatementExpr = kKindStatement;
constexpr uint32_t kModeCaseItems = kKindCaseList;
constexpr uint32_t kModeDestination = kKindDestination;
constexpr uint32_t kModeVoiceTextExpr = kKindVoiceText;
constexpr uint32_t kModeTextOrNumber = kModeTextAllowed;
constexpr uint32_t kModeLongOk = kModeLongAccepted;
constexpr uint32_t kModeLongOrDoubleOk = kModeTextAllowed | kModeLongAccepted;
constexpr uint32_t kModeDoubleOk = kModeDoubleAccepted;
constexpr uint32_t kModeText = kModeWantText;
constexpr uint32_t kModeTextVariableDest = kModeTextVariable;
constexpr uint32_t kModeLong = kModeLongRequired;
constexpr uint32_t kModeDouble = kModeDoubleRequired;
