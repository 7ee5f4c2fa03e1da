/*
 * Compiles one parameter's text and reports a failed compile, runs constant code at once, and
 * turns a parameter text into a LONG, FLOAT, DOUBLE or text value while compiling. Each constant
 * helper calls CompileConstant, which compiles through CompileParamExpression, refuses a variable
 * or deferred handle, takes the address from GetParam and falls back to EvaluateConstantCode. The
 * helper then reads the value at that address and releases the code block with ReleaseParamCode.
 * ParseConstString copies its text into a string in this file, which the next ParseConstString
 * that finds a text replaces.
 */
#include "statements/param_constants.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "statements/param_access.h"

namespace {

// The longest expression text that still fits a message beside its error text.
constexpr size_t kMessageTextLimit = 512;

// Compiles a constant parameter; the word is left in `*word`. 0 when it failed (reported, or no value).
LoggerAddr CompileConstant(const char* text, uint32_t mode, uint32_t* word) {
  uint32_t words[3] = {0, 0, 0};
  *word = 0;
  if (CompileParamExpression(text, words, mode) != 0) return 0;
  *word = words[0];
  if ((gExprConstFlags & kConstFlagVariable) != 0 || HandleIsDeferred(words[0])) {
    ReportError("Variable illegal in Parameter: %s.", text);
    return 0;
  }
  LoggerAddr code = 0;
  LoggerAddr address = GetParam(&code, words[0]);
  // A constant expression that is no short form (a built-in call that was not folded) runs once now.
  if (address == 0) address = EvaluateConstantCode(code, text);
  return address;
}

std::string constText;

}  // namespace

void ReportExpressionError(int32_t code, const char* text) {
  const char* errorText = ExprErrorTextOf(code);
  size_t errorLength = std::strlen(errorText);
  size_t textLength = std::strlen(text);
  // The message is cut when error text, expression and about 25 characters of formatting would
  // pass the limit. Example: an error text of 20 characters and an expression of 470 give 515, at
  // least 513, so 512 - 50 = 462 characters of the expression are shown, followed by "....".
  if (errorLength + textLength + 25 >= kMessageTextLimit + 1) {
    int shown = static_cast<int>(kMessageTextLimit) - static_cast<int>(errorLength + 30);
    // An error text longer than 482 characters would make the count negative, so no expression
    // text is shown at all.
    if (shown < 0) shown = 0;
    ReportError("%s: %.*s....", errorText, shown, text);
  } else {
    ReportError("%s: %s.", errorText, text);
  }
}

LoggerAddr EvaluateConstantCode(LoggerAddr code, const char* text) {
  if (code == 0) return 0;
  // The error state is cleared first, so a nonzero gExprError afterwards can only come from this
  // evaluation.
  ClearExprError();
  LoggerAddr address = EvaluateExpression(code, 0, 0);
  if (gExprError == 0) return address;
  ReportExpressionError(gExprError, text);
  // After the report the error state is cleared again, leaving it as it was on entry.
  ClearExprError();
  return 0;
}

int CompileParamExpression(const char* text, uint32_t* words, uint32_t mode) {
  gElementSeen = false;
  // An error counted in some other way during the compile gives 2, even when CompileExpression
  // itself returns 0.
  uint32_t errorsBefore = gErrorCount;
  uint32_t outFlags = 0;
  int32_t code = CompileExpression(text, words, mode, &outFlags);
  if (code != 0) {
    ReportExpressionError(code, text);
    return 1;
  }
  if (gErrorCount != errorsBefore) return 2;
  // The compiler's extra flags are merged into the first word only after a compile that succeeded.
  words[0] |= outFlags;
  return 0;
}

int ParseConstParameter(const char* text, int32_t* value) {
  uint32_t word = 0;
  LoggerAddr address = CompileConstant(text, kModeLong, &word);
  *value = address == 0 ? 0 : LoadAt<int32_t>(HostPtr<void>(address));
  ReleaseParamCode(word);
  return address == 0 ? 0 : 1;
}

int ParseConstFloat(const char* text, float* value) {
  uint32_t word = 0;
  LoggerAddr address = CompileConstant(text, 0, &word);
  *value = address == 0 ? 0.0f : LoadAt<float>(HostPtr<void>(address));
  ReleaseParamCode(word);
  return address == 0 ? 0 : 1;
}

int ParseConstDouble(const char* text, double* value) {
  uint32_t word = 0;
  LoggerAddr address = CompileConstant(text, kModeDouble, &word);
  *value = address == 0 ? 0.0 : LoadAt<double>(HostPtr<void>(address));
  ReleaseParamCode(word);
  return address == 0 ? 0 : 1;
}

const char* ParseConstString(const char* text, char* destination, int32_t size) {
  uint32_t word = 0;
  LoggerAddr address = CompileConstant(text, kModeText, &word);
  const char* result = nullptr;
  if (address != 0) {
    // A lone text constant gives the word that holds the text's address; any other text code the text.
    LoggerAddr entry = CodeBlockEntry(HandleIndex(word));
    // A code block whose first operation is the constant-follows form is a lone text constant.
    bool shortForm = entry != 0 && (HostPtr<const uint32_t>(entry)[0] & kOpBaseMask) == kOpConstantFollows;
    // For that form the value at `address` is itself the address of the text, so it is loaded once
    // more.
    LoggerAddr textAddress = shortForm ? LoadAt<LoggerAddr>(HostPtr<void>(address)) : address;
    if (textAddress != 0) {
      // The text is copied before ReleaseParamCode runs, so the copy stays readable after the code
      // block is freed.
      constText = HostPtr<const char>(textAddress);
      result = constText.c_str();
    }
  }
  ReleaseParamCode(word);
  if (destination != nullptr && size > 0) {
    // Example: a `size` of 8 and the text "ABCDEFGHIJ" copy 7 characters and put the terminator at
    // index 7. With no text, only the terminator is written.
    size_t length = result != nullptr ? std::min(constText.size(), static_cast<size_t>(size - 1)) : 0;
    if (length > 0) std::memcpy(destination, result, length);
    destination[length] = 0;
  }
  return result;
}
