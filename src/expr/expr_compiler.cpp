#include "expr/expr_compiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "base/checksums.h"
#include "base/compile_state.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/memory.h"
#include "expr/emitter.h"
#include "expr/expr_code.h"
#include "expr/family_services.h"
#include "expr/expr_services.h"
#include "expr/tokenizer.h"
#include "values/address_lookup.h"
#include "values/statement_record.h"
#include "expr/table_field_operand.h"
#include "values/table_record.h"
#include "values/variables.h"

const char* const ExprErrorText[kExprErrorCount] = {
    "NO ERROR",
    "Invalid, or out of place expression",
    "Parameter must be a variable",
    "Invalid symbol in expression",
    "ERR_IDENT",
    "ERR_FUNC",
    "Divide by zero in expression",
    "ERR_OUT_OF_RANGE",
    "Negative log in expression",
    "Negative sqr in expression",
    "Negative exponent in expression",
    "ERR_OP",
    "No Matching, or out of place ) in expression",
    "Expression expects ( ",
    "Incomplete expression",
    "Invalid . in expression",
    "Expression expects , ",
    "Parameter must be a constant integer",
    "Insufficient memory",
    "Invalid number",
    "Invalid assignment in expression",
    "ERR_PTR",
    "Dimensions not declared",
    "ERR_INTERNAL",
};

const char* ExprErrorTextOf(int32_t code) {
  return (code >= 0 && code < kExprErrorCount) ? ExprErrorText[code] : ExprErrorText[kExprInternal];
}

int32_t gExprTextSize = 0;
LoggerAddr gExprFieldRecord = 0;
int32_t gExprLastFieldTable = -1;
uint32_t gExprLastFieldWord = 0;
uint32_t gExprStructureType = 0;
uint32_t gExprElementOp = 0;
bool gExprSettingsName = false;
int32_t gRepsCompile = 0;
int32_t gRepsCount = 0;
uint32_t gExprConstFlags = 0;
uint32_t gExprOutFlags = 0;
bool gMultiElementAllowed = false;
bool gArrayFormStatement = false;
bool gRepetitionFormAllowed = false;
int32_t gMultiElementCount = 0;
bool gElementSeen = false;
bool gVariableMemoryPending = false;
ExprMode gExprMode = 0;
bool gExprDeferred = false;
bool gExprNameFailed = false;
bool gFunctionSeen = false;
bool gAssignmentMade = false;
bool gCaseComparison = false;
bool gCaseRange = false;
bool gCaseTextLiteral = false;

namespace {
// A compile that ends inside an expression (out of memory) leaves the callers' settings behind: the next
// compile of the process starts from the defaults.
void ResetExpressionSettings() {
  gExprTextSize = 0;
  gExprFieldRecord = 0;
  gExprLastFieldTable = -1;
  gExprLastFieldWord = 0;
  gExprStructureType = 0;
  gExprElementOp = 0;
  gExprSettingsName = false;
  gRepsCompile = 0;
  gRepsCount = 0;
  gMultiElementAllowed = false;
  gRepetitionFormAllowed = false;
  gMultiElementCount = 0;
  gElementSeen = false;
  gVariableMemoryPending = false;
  gExprDeferred = false;
  gExprNameFailed = false;
}
CompileStateReset gExpressionSettingsReset(&ResetExpressionSettings);
}  // namespace

void ClearExprError() { gExprError = 0; }

void expressionError(const char* format, ...) {
  if (gExprDeferred || gExprNameFailed) return;
  va_list args;
  va_start(args, format);
  ReportMessage(1, format, args);
  va_end(args);
}

namespace {

bool IsFunctionToken(int32_t token) {
  return token == kTokNumericFunction || token == kTokGeneralFunction || token == kTokTextFunction ||
         token == kTokDoubleFunction;
}

// A block of {ExprMode, the text as written} compiled on first use.
int32_t Defer(const char* text, uint32_t* result, ExprMode mode, uint32_t* outFlags) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(length + 5));
  StoreAt<uint32_t>(block, mode);
  std::memcpy(block + 4, text, length + 1);
  uint32_t index = static_cast<uint32_t>(RegisterCodeBlock(AddrOf(block)));
  result[0] = index | kHandleDeferred;
  if (outFlags != nullptr) *outFlags = 0;
  return 0;
}

// The end conversion of step 8: what the place in the statement wants of the result.
void ConvertResult() {
  ExprMode mode = gExprMode;
  if ((mode & (kModeWantText | kModeTextVariable)) != 0) {
    ConvertTopToText();
    return;
  }
  if (ExprKind() != static_cast<int32_t>(kKindVoiceText) && (mode & kModeTextAllowed) == 0)
    ConvertTopToNumber(0);
  uint32_t top = TopOp();
  if ((mode & kModeLongRequired) != 0) {
    ConvertTopFloatToLong(325);
    ConvertTopDoubleToLong();
  } else if (OpIsLong(top)) {
    if ((mode & (kModeLongAccepted | kModeLongRequired)) == 0) {
      if ((mode & (kModeDoubleRequired | kModeDoubleAccepted)) != 0) ConvertTopLongToDouble();
      else ConvertTopLongToFloat();
    }
  } else if (OpIsDouble(top)) {
    if ((mode & (kModeLongAccepted | kModeDoubleAccepted | kModeLongRequired | kModeDoubleRequired)) == 0)
      ConvertTopDoubleToFloat();
  } else if (OpIsFloat(top) && (mode & kModeDoubleRequired) != 0) {
    ConvertTopFloatToDouble();
  }
}

// Where the table-field record that ends the expression starts in the buffer, -1 when none.
int32_t fieldRecordAt = -1;

// A field compiled for several repetitions must hold them all.
void CheckFieldReps(const uint32_t* record) {
  uint32_t field = record[kFieldField];
  auto selector = static_cast<int32_t>(record[kFieldTable]);
  if (field < kFieldCodeLimit) return;
  const TableRecord* table = nullptr;
  const char* tableName = "";
  if (selector == kSelectorSettings) {
    tableName = "Settings";
  } else if (selector == kSelectorConstTable) {
    tableName = gFamilyServices.constTableName() != nullptr ? gFamilyServices.constTableName() : "";
  } else if (selector == kSelectorPublic) {
    tableName = "Public";
  } else if (selector > 0) {
    tableName = "DataTableInfo";
  } else {
    table = gFamilyServices.selectedTable(selector, field);
    if (table != nullptr) tableName = table->name;
  }
  if (table != nullptr && (table->flags & kTableStructure) != 0) return;
  const auto* f = HostPtr<const FieldRecord>(field);
  if (static_cast<int64_t>(gRepsCount) * ElementSize(f) > f->bytes)
    expressionError("%d reps is larger than size of %s.%s", static_cast<int>(gRepsCount), tableName,
                    FieldName(f));
}

// Step 10: a lone constant or variable element ends in its short form; anything else in the end operation.
bool FinishCode() {
  uint32_t top = TopOp();
  if (top == kNoOperand) {
    SetExprError(kExprIncomplete);
    return false;
  }
  uint32_t flags = top & (kOpLong | kOpDouble | kOpByte);
  uint32_t plain = top & ~(kOpLong | kOpDouble | kOpByte | kOpBooleanMark);
  if (plain == 35) {
    int32_t at = gCodePos - (OpIsDouble(top) ? 3 : 2);
    gCodeBuffer[at] = 40 | flags;
    return true;
  }
  int32_t shortForm = plain == 36 ? 49 : plain == 46 ? 50 : plain == 51 ? 55 : plain == 53 ? 56 : 0;
  if (shortForm != 0) {
    uint32_t* record = &gCodeBuffer[gCodePos - 6];
    record[0] = (record[0] & 0xFFFF0000u) | static_cast<uint32_t>(shortForm) | flags;
    gExprElementOp = OpOf(record[0]);
    return true;
  }
  bool fieldShortForm = false;
  uint32_t base = OpBase(top);
  if ((base == kOpFieldRead || base == kOpLongBelowToFloatField) && gCodePos >= 2 + kFieldRecordWords &&
      !ReadsNumberAsText(&gCodeBuffer[gCodePos - kFieldRecordWords])) {
    uint32_t* record = &gCodeBuffer[gCodePos - kFieldRecordWords];
    fieldRecordAt = gCodePos - kFieldRecordWords;
    if (gRepsCompile != 0 || ExprKind() == static_cast<int32_t>(kKindDestination)) {
      CheckFieldReps(record);
      AllocFieldValueBuffer(record);
      fieldShortForm = true;
    }
  }
  // The end operation has no text form: after a text the plain one hands back the text's address.
  emitOpcode(OpIsText(top) ? 39u : 39u | (top & (kOpLong | kOpDouble)));
  return fieldShortForm;
}

}  // namespace

int32_t CompileExpression(const char* text, uint32_t* result, ExprMode mode, uint32_t* outFlags) {
  // 1. The state of a new expression.
  uint32_t errorsBefore = gErrorCount;
  gExprMode = mode;
  gExprError = 0;
  gExprDeferred = false;
  gExprNameFailed = false;
  gFunctionSeen = false;
  gAssignmentMade = false;
  gCompoundPending = false;
  gExprConstFlags = 0;
  gExprOutFlags = 0;
  gExprFieldRecord = 0;
  gExprLastFieldTable = -1;
  gExprLastFieldWord = 0;
  gExprStructureType = 0;
  gExprElementOp = 0;
  fieldRecordAt = -1;
  gCaseComparison = gCaseRange = gCaseTextLiteral = false;
  ResetEmitter();
  ResetOperandState();
  // 2. The text must fit its private copy.
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length >= static_cast<size_t>(kExprTextSize)) {
    expressionError("Expression exceeds max length of %d.", kExprTextSize);
    return 0;
  }
  // 3. The first token.
  std::memset(gExprText, 0, sizeof gExprText);
  if (text != nullptr) std::memcpy(gExprText, text, length);
  gExprTextPos = 0;
  NextExpressionToken();
  gFirstTokenFunction = IsFunctionToken(gToken);
  gFunctionSeen = gFirstTokenFunction;
  // 4. The whole expression.
  int32_t kind = static_cast<int32_t>(mode & kModeKindMask);
  ParseExpressionLevel(kind * 8 + 1);
  // 5. Deferred until variable memory exists.
  if (gExprDeferred) return Defer(text, result, mode, outFlags);
  // A name that did not resolve ended the expression: its message is the only one, and no code is kept
  // (the caller sees the error count rise).
  if (gExprNameFailed) {
    result[0] = 0;
    if (outFlags != nullptr) *outFlags = 0;
    return 0;
  }
  // A structure variable (or element) standing alone is the whole expression: callers that pass or
  // store it whole learn its type here, whatever its index.
  if (gLastStructureOperand.start == kBlockHeaderWords && gLastStructureOperand.end == gCodePos)
    gExprStructureType = gLastStructureOperand.type;
  // 6. A statement must assign or call.
  if (kind == static_cast<int32_t>(kKindStatement) && !gFirstTokenFunction && !gAssignmentMade) return 1;
  // 7. The first error code wins.
  if (gExprError != 0) return gExprError;
  // A limit passed: the code is incomplete and is not kept (the message counted the error). Nor is an
  // operand that left no code after reporting its own fault: its message stands alone.
  if (gCodeOverflow || (TopOp() == kNoOperand && gErrorCount != errorsBefore)) {
    result[0] = 0;
    return 0;
  }
  // 8. The end conversion.
  if (kind != static_cast<int32_t>(kKindStatement) && gRepsCompile == 0) ConvertResult();
  // 9. A text variable destination.
  if ((mode & kModeTextVariable) != 0 && gRepsCompile == 0) {
    uint32_t top = TopOp();
    uint32_t plain = top & ~kOpByte;
    if (plain == 164 || plain == 174 || plain == 179 || plain == 181) {
      const uint32_t* record = &gCodeBuffer[gCodePos - 6];
      result[1] = record[1];
      result[2] = static_cast<uint32_t>(LastDimension(static_cast<int32_t>(record[3]),
                                                      static_cast<int32_t>(record[4]),
                                                      static_cast<int32_t>(record[5])));
    } else {
      expressionError("A string variable destination is required");
    }
  }
  uint32_t top = TopOp();
  // 10. Short forms and the end operation.
  bool shortForm = FinishCode();
  // 11. A destination must be a variable element.
  if (mode == kKindDestination && !shortForm && gExprStructureType == 0)
    expressionError("Illegal destination variable type, expecting Float.");
  if (gCodeOverflow || gExprError != 0) {
    result[0] = 0;
    return gExprError;
  }
  // 12. The block, its signature and its registration.
  uint32_t* block = static_cast<uint32_t*>(MemAlloc(gCodePos * 4));
  std::memcpy(block, gCodeBuffer, gCodePos * sizeof(uint32_t));
  gCodeSignature = CalcSignature(static_cast<uint16_t>(gCodeSignature), block + 2, block + gCodePos);
  if (fieldRecordAt >= 0) gExprFieldRecord = AddrOf(block + fieldRecordAt);
  uint32_t index = static_cast<uint32_t>(RegisterCodeBlock(AddrOf(block + 2)));
  result[0] = index;
  // 13. Out flags and type bits.
  if (outFlags != nullptr) *outFlags = gExprOutFlags;
  if ((mode & (kModeLongAccepted | kModeLongRequired)) != 0 && OpIsLong(top)) {
    result[0] |= kParamLong;
    if ((top & kOpBooleanMark) != 0) result[0] |= kParamBoolean;
    gExprTextSize = gTextSizeHistory[0];
  } else if ((mode & kModeTextAllowed) != 0 && OpIsText(top)) {
    result[0] |= kParamString;
    gExprTextSize = gTextSizeHistory[0];
  } else if (OpIsDouble(top)) {
    result[0] |= kParamDouble;
  } else if ((top & kOpByte) != 0) {
    result[0] |= kParamByteElement;
  }
  return gExprError;
}

bool StatementIsArrayForm(const char* text) {
  if (text == nullptr) return false;
  auto cls = [](char c) { return CharClassTable[static_cast<uint8_t>(c)]; };
  // Only a word followed by "()" (blanks allowed between) makes the form, and most statements hold no
  // such pair anywhere, not even in a quoted text: those need no walk word by word.
  bool emptyParentheses = false;
  for (const char* open = std::strchr(text, '('); open != nullptr && !emptyParentheses;
       open = std::strchr(open + 1, '(')) {
    const char* q = open + 1;
    while (cls(*q) == kTokBlank) ++q;
    emptyParentheses = *q == ')';
  }
  if (!emptyParentheses) return false;
  const char* p = text;
  while (*p != '\0') {
    if (cls(*p) == kTokQuote) {
      for (++p; *p != '\0' && cls(*p) != kTokQuote;) ++p;
      if (*p != '\0') ++p;
      continue;
    }
    if (cls(*p) != kTokLetter) {
      ++p;
      continue;
    }
    // A word as the tokenizer reads it; a dotted one is a qualified name. Only a word followed by
    // "()" is copied and looked up.
    const char* start = p;
    bool dotted = false;
    for (; cls(*p) == kTokLetter || cls(*p) == kTokDigit || cls(*p) == kTokDot; ++p) {
      if (*p == '.') dotted = true;
    }
    const char* q = p;
    while (cls(*q) == kTokBlank) ++q;
    if (dotted || *q != '(') continue;
    for (++q; cls(*q) == kTokBlank;) ++q;
    if (*q != ')') continue;
    char word[kTokenTextSize];
    auto length = static_cast<int32_t>(std::min<ptrdiff_t>(p - start, kTokenTextSize - 1));
    std::memcpy(word, start, static_cast<size_t>(length));
    word[length] = '\0';
    // A named constant comes before a variable of the same name.
    alignas(8) uint8_t value[8] = {};
    if (ParseNumber(word, value, kNumberOwnType) != 0) continue;
    uint32_t head[6];
    const FieldRecord* field = FindVariable(word, head, nullptr);
    if (field == nullptr || IsStructureType(field->type)) continue;
    int32_t dims = gFoundDimCount - (field->type == kTypeString ? 1 : 0);
    if (dims >= 1) return true;
  }
  return false;
}
