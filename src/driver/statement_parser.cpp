#include "driver/statement_parser.h"

#include <bit>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "values/constants.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "base/memory.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "expr/expr_compiler.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "program/scan_timing.h"
#include "values/data_types.h"
#include "tables/structure_types.h"
#include "values/variables.h"
#include "statements/instruction_index.h"

namespace {

// How much of a parameter an "Unmatched" message shows.
constexpr int kUnmatchedShown = 472;

// The cursor through the statement: where the next parameter starts.
char* cursor = nullptr;
// 1 while the first parameter may skip an opening parenthesis.
int parenAfterName = 0;
// The "(" that ended the last word cut off (the instruction word or a keyword such as While), now the
// string end; a condition that starts right after it takes it back.
char* cutParen = nullptr;
// Set once a parameter was stored as omitted: a missing word then no longer means too few parameters.
bool omittedSeen = false;
// Set once the statement's reverse-excitation parameter made an excitation calibration entry.
bool excitationMarked = false;

inline bool IsWordSeparator(char c) {
  return c == '\r' || IsStatementSeparator(c);
}

// The next word at the cursor (separators before it skipped), cut at the separator that ends it; null
// when none is left or an unterminated quote starts there.
char* NextParamWord() {
  if (cursor == nullptr) return nullptr;
  char* p = cursor;
  while (IsWordSeparator(*p)) ++p;
  cursor = p;
  if (*p == 0 || (*p == '"' && SkipQuoted(p) == nullptr)) return nullptr;
  char* start = p;
  while (*p != 0 && !IsWordSeparator(*p)) ++p;
  cutParen = *p == '(' ? p : nullptr;
  if (*p != 0) *p++ = 0;
  cursor = p;
  return start;
}

// The next name: a bare word, or the text between double quotes (an unclosed quote is reported and the
// rest of the statement is the name). Null when nothing is left.
char* NextNameParam() {
  if (cursor == nullptr) return nullptr;
  char* p = cursor;
  while (*p == '(' || IsBlank(*p) || *p == ',') ++p;
  cursor = p;
  if (*p != '"') return NextParamWord();
  const char* close = SkipQuoted(p);
  if (close == nullptr) {
    ReportError("Unmatched \" in parameter: %.*s...", kUnmatchedShown, p);
    cursor = p + std::strlen(p);
    return p + 1;
  }
  char* end = const_cast<char*>(close);
  *end = 0;
  cursor = end + 1;
  return p + 1;
}

// The next parameter's text, or null when none is left (or its quote is not closed).
char* GetRestOfLine() {
  if (cursor == nullptr) return nullptr;
  char* next = nullptr;
  char* text = SplitParameter(cursor, parenAfterName, &next);
  if (text == nullptr) {
    cursor += std::strlen(cursor);
    return nullptr;
  }
  cursor = next;
  return text;
}

bool IsEmptyText(const char* text) {
  if (text == nullptr) return true;
  while (IsBlank(*text) || *text == '\r' || *text == '\n') ++text;
  return *text == 0;
}

// ---------------------------------------------------------------------------------------------------
// The record being written.

int32_t specCount = 0;
int32_t extraWords = 0;  // words beyond one per parameter code
int32_t position = 0;    // word of the parameter being stored

void Put(uint32_t value) { PutStatementWord(position, value); }
void PutAt(int32_t pos, uint32_t value) { PutStatementWord(pos, value); }
// The parameter takes `n` words beyond its own.
void Grow(int32_t n) {
  extraWords += n;
  SetStatementLength(specCount + 2 + extraWords);
}
// Stores a text in place at the current parameter.
void PutText(const char* text) {
  int32_t words = PutStatementText(position, text, static_cast<int32_t>(std::strlen(text)));
  Grow(words - 1);
  position += words - 1;
}

// What one parameter asks of the statement.
enum Outcome { kGoOn, kEndStatement, kRecordFinished };

// An empty parameter: required ends the statement, optional stores `omittedWord`.
Outcome EmptyParameter(bool optional, uint32_t omittedWord) {
  if (!optional) {
    ReportError("Invalid or missing parameter.");
    return kEndStatement;
  }
  Put(omittedWord);
  omittedSeen = true;
  return kGoOn;
}

// ---------------------------------------------------------------------------------------------------
// Parameter kinds.

// The word of the parameter being stored; valid until the next word is written.
uint32_t* CurrentParamWord() { return OpenStatementHeader() + (position - 1); }

Outcome ConstantParam(int index, int32_t kind, bool optional) {
  char* text = GetRestOfLine();
  if (IsEmptyText(text)) return EmptyParameter(optional, kOmittedParam);
  if (kind == kParamConstant || kind == kParamIntervalUnit) {
    // A StructureType name gives its type code, marked by bit 7.
    if (kind == kParamConstant) {
      std::string name = Trimmed(text);
      if (uint32_t id = name.empty() ? 0 : FindStructureType(name.c_str(), 0)) {
        Put(StructureTypeCode(id) | 0x80);
        return kGoOn;
      }
    }
    int32_t value = 0;
    int ok = ParseConstParameter(text, &value);
    Put(static_cast<uint32_t>(value));
    if (!ok) return kEndStatement;
    if (kind == kParamIntervalUnit) {
      int32_t interval = static_cast<int32_t>(StatementWord(position - 1));
      SecUsec su = IntervalToSecUsec(interval, value);
      gScanInterval.seconds = su.seconds;
      gScanInterval.microseconds = su.microseconds;
      gScanInterval.declaredValue = interval;
      gScanInterval.unitsCode = value;
    }
    return kGoOn;
  }
  float value = 0;
  int ok = ParseConstFloat(text, &value);
  Put(std::bit_cast<uint32_t>(value));
  if (!ok) return kEndStatement;
  if (kind == kParamRangeCode) {
    MarkCalibrationRangesForRangeCode(index, CurrentParamWord(), excitationMarked);
  } else if (kind == kParamSignalMillivolts) {
    // The expected signal over the preceding value (both floats) chooses the range; the code replaces it.
    float previous = std::bit_cast<float>(StatementWord(position - 1));
    float millivolts = static_cast<float>(1.5554 * value / previous);
    Put(static_cast<uint32_t>(RangeCodeForMillivolts(millivolts)));
  }
  return kGoOn;
}

// Compiles an expression parameter with `mode` and marks what the compile saw.
Outcome ExpressionParam(uint32_t mode, bool optional, bool multiElement, int32_t wordsTaken) {
  char* text = GetRestOfLine();
  if (IsEmptyText(text)) {
    Outcome outcome = EmptyParameter(optional, 0);
    if (wordsTaken > 1) Grow(wordsTaken - 1);
    position += wordsTaken - 1;
    return outcome;
  }
  text = SkipBlanks(text);
  gMultiElementAllowed = multiElement;
  uint32_t words[3] = {0, 0, 0};
  if (CompileParamExpression(text, words, mode) == 0) {
    if (gElementSeen) words[0] |= kParamMultiElement;
    if ((gExprConstFlags & (kConstFlagVariable | kConstFlagFunction)) != 0) words[0] |= kParamNotConstant;
  }
  gMultiElementAllowed = false;
  Put(words[0]);
  if (wordsTaken == 2) {  // the voice phrase form of the same text
    uint32_t voice[3] = {0, 0, 0};
    CompileParamExpression(text, voice, kModeVoiceTextExpr);
    Grow(1);
    PutAt(++position, voice[0]);
  }
  return kGoOn;
}

// A parameter that the handler may take one element per repetition: an array written X() marks the word.
Outcome RepetitionFormParam(bool optional) {
  gRepetitionFormAllowed = true;
  Outcome outcome = ExpressionParam(0, optional, false, 1);
  gRepetitionFormAllowed = false;
  return outcome;
}

Outcome VariableParam(uint32_t mode, bool optional) {
  char* text = GetRestOfLine();
  bool textVariable = (mode & kModeTextVariableDest) != 0;
  uint32_t words[3] = {0, 0, 0};
  Outcome outcome = kGoOn;
  if (IsEmptyText(text)) {
    outcome = EmptyParameter(optional, 0);
  } else if (optional) {
    CompileParamExpression(text, words, mode);
  } else if (CompileParamExpression(text, words, mode + kModeDestination) == 0 && IsConstParam(words)) {
    ReportError("Invalid Variable or Array: %s.", text);
  }
  if (outcome == kGoOn) Put(words[0]);
  // A text variable keeps its word offset and size beside its code.
  if (textVariable) {
    Grow(2);
    PutAt(position + 1, words[1]);
    PutAt(position + 2, words[2]);
    position += 2;
  }
  return outcome;
}

// The word after End or Exit.
Outcome EndWordParam(int index) {
  char* word = NextParamWord();
  int32_t value = 4;
  if (word != nullptr && ParseNumber(word, &value, kNumberLong) == 0) value = 10;
  switch (value) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
      break;
    default:
      ReportError("Illegal END or EXIT %s.", word != nullptr ? word : "");
  }
  if (value == 3 && index == instr::kEnd) gCurrentSub = nullptr;
  Put(static_cast<uint32_t>(value));
  return kGoOn;
}

Outcome NextWordParam() {
  char* word = NextParamWord();
  int32_t value = 10;
  if (word != nullptr && ParseNumber(word, &value, kNumberLong) != 0) {
    if (value != 6 && value != 7) {
      ReportError("Illegal NEXT %s.", word);
      value = 10;
    }
  } else {
    value = 10;
  }
  Put(static_cast<uint32_t>(value));
  return kGoOn;
}

// The first "THEN" (any case) with a blank, tab or ")" before it and a blank, tab, "(", line end or the
// end of the text after it, or null.
// Case-blind search in a text that the parser may cut.
char* FindNoCase(char* text, const char* pattern) { return const_cast<char*>(StrFindNoCase(text, pattern)); }

char* FindThen(char* text) {
  for (char* p = FindNoCase(text, "THEN"); p != nullptr; p = FindNoCase(p + 1, "THEN")) {
    if (p == text) continue;
    char before = p[-1];
    char after = p[4];
    if ((IsBlank(before) || before == ')') &&
        (after == 0 || IsBlank(after) || after == '(' || after == '\r' || after == '\n')) {
      return p;
    }
  }
  return nullptr;
}

// The expression of Expr, If, WHILE, SELECT, CASE and the conditions of Do, Loop and Else.
Outcome ConditionParam(int index, char* statement) {
  if (index == instr::kExpr) {
    // Only a statement in the array form repeats over elements; in any other each element is one.
    bool arrayForm = StatementIsArrayForm(statement);
    gMultiElementAllowed = gArrayFormStatement = arrayForm;
    gMultiElementCount = 0;
    uint32_t words[3] = {0, 0, 0};
    CompileParamExpression(statement, words, kModeStatementExpr);
    gMultiElementAllowed = gArrayFormStatement = false;
    // A statement deferred until the tables exist is counted again when it is compiled.
    if (gElementSeen || (arrayForm && HandleIsDeferred(words[0]))) {
      Put(words[0] | kParamMultiElement);
      Grow(1);
      PutAt(++position, static_cast<uint32_t>(gMultiElementCount));
    } else {
      Put(words[0]);
    }
    gMultiElementCount = 0;
    return kRecordFinished;
  }
  // "If(x > 1) Then", "Do While(y > 5)": the parenthesis that ended the keyword opens the condition.
  if (cursor != nullptr && cutParen != nullptr && cutParen + 1 == cursor) {
    *cutParen = '(';
    cursor = cutParen;
  }
  char* text = cursor == nullptr ? nullptr : cursor;
  if (text != nullptr) {
    while (IsBlank(*text) || *text == '=') ++text;
    cursor = text + std::strlen(text);
  }
  if (text == nullptr || *text == 0) {
    ReportError("Invalid or missing expression.");
    return kEndStatement;
  }
  if (index == instr::kCASE && StrNCmpNoCase(text, "ELSE", 4) == 0) {
    Put(0);
    return kGoOn;
  }
  if (index == instr::kSELECT && StrNCmpNoCase(text, "CASE", 4) == 0) text = SkipBlanks(text + 4);
  if (char* then = FindThen(text)) *then = 0;
  uint32_t mode = index == instr::kCASE ? kModeCaseItems : index == instr::kSELECT ? kModeTextOrNumber : 0;
  uint32_t words[3] = {0, 0, 0};
  if (CompileParamExpression(text, words, mode) == 0) {
    // Compiled a second time: the record keeps the second block, and both count in the code signature.
    uint32_t again[3] = {0, 0, 0};
    if (CompileParamExpression(text, again, mode) == 0) words[0] = again[0];
    if (index == instr::kSELECT) PushSelectType(words[0]);
  }
  Put(words[0]);
  return kGoOn;
}

// FOR variable = start TO end [STEP step]: four words.
Outcome ForClauseParam() {
  char* text = cursor;
  if (text != nullptr) cursor = text + std::strlen(text);
  Grow(3);
  char* equals = text == nullptr ? nullptr : FindUnquoted(text, '=');
  char* rest = equals == nullptr ? nullptr : SkipBlanks(equals + 1);
  char* to = rest == nullptr ? nullptr : FindNoCase(rest, " TO ");
  if (equals == nullptr || *rest == 0 || to == nullptr) {
    ReportError("Invalid or missing parameter.");
    return kEndStatement;
  }
  *equals = 0;
  for (char* last = equals - 1; last >= text && IsBlank(*last); --last) *last = 0;
  *to = 0;
  char* endText = to + 4;
  char* stepText = nullptr;
  if (char* step = FindNoCase(endText, " STEP ")) {
    *step = 0;
    stepText = step + 6;
  }
  uint32_t variable[3] = {0, 0, 0};
  // The counter is a variable or one of its elements, whatever its indices: the code ends in an element
  // short form, after the code of any index. A structure member or a table's field is none.
  if (CompileParamExpression(text, variable, kModeLongOk) == 0) {
    if (gExprElementOp == 0) ReportError("%s is not a variable", SkipBlanks(text));
    // A byte element is stepped as one byte: its mark stands on the element's operation, not on the
    // index code that comes first.
    if ((gExprElementOp & kOpByte) != 0) variable[0] |= kParamByteElement;
  }
  uint32_t mode = (variable[0] & kParamLong) != 0 ? kModeLong : 0;
  uint32_t start[3] = {0, 0, 0};
  uint32_t end[3] = {0, 0, 0};
  uint32_t step[3] = {0, 0, 0};
  CompileParamExpression(rest, start, mode);
  CompileParamExpression(endText, end, mode);
  if (stepText != nullptr) CompileParamExpression(stepText, step, mode);
  PutAt(position, variable[0]);
  PutAt(position + 1, start[0]);
  PutAt(position + 2, end[0]);
  PutAt(position + 3, step[0]);
  position += 3;
  return kGoOn;
}

// The Sub name of a Call, copied from the text after "Call ": blanks, tabs and "(" before it are
// skipped, blanks and tabs inside it left out; it ends at the end, a line end, ")" or "(" (skipped).
// The argument list starts where the name ends.
void CallNameParam(char* params) {
  std::string name;
  char* p = params;
  while (IsBlank(*p) || *p == '(') ++p;
  for (; *p != 0 && *p != '\n' && *p != '\r' && *p != ')' && *p != '('; ++p) {
    if (!IsBlank(*p)) name += *p;
  }
  if (*p == '(') ++p;
  cursor = p;
  PutText(name.c_str());
}

// The argument list of a Call: the count, then one word per argument (0 for an empty one).
Outcome CallArgumentsParam() {
  int32_t countPosition = position;
  int32_t count = 0;
  char* p = cursor == nullptr ? const_cast<char*>("") : cursor;
  for (;;) {
    p = SkipBlanks(p);
    if (*p == 0 || *p == '\n' || *p == '\r') break;
    if (*p == ')') {
      if (count > 0) PutAt(countPosition + 1 + count++, 0);
      ++p;
      break;
    }
    if (*p == ',') {
      PutAt(countPosition + 1 + count++, 0);
      ++p;
      continue;
    }
    char* next = nullptr;
    char* argument = SplitParameter(p, 0, &next);
    if (argument == nullptr) {
      ReportError("Invalid or malformed function argument.");
      break;
    }
    uint32_t words[3] = {0, 0, 0};
    CompileParamExpression(argument, words, kModeLongOrDoubleOk);
    PutAt(countPosition + 1 + count++, words[0]);
    p = next;
  }
  if (cursor != nullptr) cursor = p;
  PutAt(countPosition, static_cast<uint32_t>(count));
  Grow(count);
  position += count;
  return kGoOn;
}

// The expression of Return, in the type the routine returns.
Outcome ReturnParam(bool optional) {
  if (gCurrentSub == nullptr) {
    ReportError("Return outside of Function.");
    GetRestOfLine();
    return kGoOn;
  }
  int32_t type = gCurrentSub->returnType;
  uint32_t mode = 0;
  if (IsStructureType(static_cast<DataType>(type))) {
    mode = kModeLongOrDoubleOk;
  } else {
    switch (type & 0x1FF) {
      case kTypeLong:
      case kTypeBoolean:
        mode = kModeLong;
        break;
      case kTypeString:
        mode = kModeText;
        break;
      case kTypeDouble:
        mode = kModeDouble;
        break;
      default:
        break;
    }
  }
  return ExpressionParam(mode, optional, false, 1);
}

// A name; before a call's arguments, the called routine's name.
Outcome NameParam(int32_t nextCode, char* params) {
  if (nextCode == kParamCallArguments) {
    CallNameParam(params);
    return kGoOn;
  }
  char* name = NextNameParam();
  PutText(name == nullptr || std::strstr(name, "\"\"") != nullptr ? "" : name);
  return kGoOn;
}

// The rest of the line as a name, without its trailing blanks.
Outcome SourceNameParam() {
  char* text = GetRestOfLine();
  std::string name = text == nullptr ? "" : text;
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  PutText(name.c_str());
  return kGoOn;
}

// The rest of the line as it stands; the record ends with it.
Outcome RestOfLineParam() {
  PutText(cursor == nullptr ? "" : cursor);
  if (cursor != nullptr) cursor += std::strlen(cursor);
  return kRecordFinished;
}

// A Dim or Public list: the whole rest is the list; it may take further program lines, so nothing reads
// it afterwards.
Outcome DeclarationListParam(int32_t kind) {
  char none[1] = {0};
  DeclareVariableList(kind == kParamDimList ? kKindDim : kKindPublic, cursor != nullptr ? cursor : none);
  return kRecordFinished;
}

// A Sub or Function header: the routine is declared from the rest of the line.
Outcome RoutineDeclarationParam(int32_t kind) {
  char none[1] = {0};
  bool declared = DeclareRoutine(kind == kParamFunctionDeclaration, cursor != nullptr ? cursor : none);
  return declared ? kRecordFinished : kEndStatement;
}

// An excitation: a constant one is noted for the excitation calibration.
Outcome ExcitationParam() {
  char* word = NextParamWord();
  if (word == nullptr && !omittedSeen) {
    ReportError("Too few parameters in instruction.");
    return kEndStatement;
  }
  int32_t value = 0;
  if (word != nullptr && ParseNumber(word, &value, kNumberLong) != 0) {
    Put(static_cast<uint32_t>(value));
    AddExcitationCalEntry(CurrentParamWord());
    excitationMarked = true;
    return kGoOn;
  }
  Put(static_cast<uint32_t>(value));
  return kGoOn;
}

// A keyword parameter: a constant integer.
Outcome KeywordParam(int index) {
  char* word = NextParamWord();
  if (word == nullptr) return kRecordFinished;  // the caller fills the rest as omitted
  int32_t value = 0;
  if (ParseNumber(word, &value, kNumberLong) == 0) {
    ReportError("Illegal parameter %s, expecting constant integer.", word);
    Put(0);
    return kEndStatement;
  }
  Put(static_cast<uint32_t>(value));
  // A Calibrate that runs calibrates every range and both offsets.
  if (index == instr::kCalibrate && value != 0) ResetCalibrationRangeFlags();
  return kGoOn;
}

// The name of a StructureType opens the type; types do not nest.
Outcome StructureNameParam() {
  char* word = NextParamWord();
  if (gCurrentStructureType != 0) ReportError("Structure inside Structure");
  OpenStructureType(word != nullptr ? word : "");
  Put(0);
  return kGoOn;
}

// EndStructure closes the open StructureType.
Outcome EndStructureParam() {
  NextParamWord();
  if (gCurrentStructureType == 0) {
    ReportError("EndStructure without Structure");
  } else {
    gCurrentStructureType = 0;
  }
  Put(0);
  return kGoOn;
}

Outcome ParseOne(int index, int32_t code, int32_t nextCode, char* statement, char* params) {
  bool optional = code >= kOptionalParam;
  int32_t kind = optional ? code - kOptionalParam : code;
  switch (kind) {
    case kParamConstant:
    case kParamFloatConstant:
    case kParamRangeCode:
    case kParamSignalMillivolts:
    case kParamIntervalUnit:
      return ConstantParam(index, kind, optional);
    case kParamExpression:
      return ExpressionParam(0, optional, false, 1);
    case kParamLongAccepted:
      return ExpressionParam(kModeLongOk, optional, false, 1);
    case kParamLongRequired:
      return ExpressionParam(kModeLong, optional, false, 1);
    case kParamText:
      return ExpressionParam(kModeText, optional, false, 1);
    case kParamLongDouble:
      return ExpressionParam(kModeLongOrDoubleOk, optional, false, 1);
    case kParamVoiceText:
      return ExpressionParam(kModeText, optional, false, 2);
    case kParamMultiLong:
      return ExpressionParam(kModeLongOk, optional, true, 1);
    case kParamMultiLongDouble:
      return ExpressionParam(kModeLongOrDoubleOk, optional, true, 1);
    case kParamRepetitionForm:
      return RepetitionFormParam(optional);
    case kParamReturnValue:
      return ReturnParam(optional);
    case kParamVariable:
      return VariableParam(0, optional);
    case kParamVariableLongDouble:
      return VariableParam(kModeLongOrDoubleOk, optional);
    case kParamVariableLong:
      return VariableParam(kModeLongOk, optional);
    case kParamTextVariable:
      return VariableParam(kModeTextVariableDest, optional);
    case kParamVariableDouble:
      return VariableParam(kModeDoubleOk, optional);
    case kParamVariableDoubleRequired:
      return VariableParam(kModeDouble, optional);
    case kParamForClause:
      return ForClauseParam();
    case kParamCondition:
      return ConditionParam(index, statement);
    case kParamName:
      return NameParam(nextCode, params);
    case kParamSourceName:
      return SourceNameParam();
    case kParamRestOfLine:
      return RestOfLineParam();
    case kParamCallArguments:
      return CallArgumentsParam();
    case kParamDimList:
    case kParamPublicList:
      return DeclarationListParam(kind);
    case kParamSubDeclaration:
    case kParamFunctionDeclaration:
      return RoutineDeclarationParam(kind);
    case kParamExcitation:
      return ExcitationParam();
    case kParamKeyword:
      return KeywordParam(index);
    case kParamEndRoutine:
      gCurrentSub = nullptr;
      Put(0);
      return kGoOn;
    case kParamEndWord:
      return EndWordParam(index);
    case kParamNextWord:
      return NextWordParam();
    case kParamPlaceholder:
      Put(0);
      return kGoOn;
    case kParamEndSelect:
      NextParamWord();
      PopSelectType();
      Put(0);
      return kGoOn;
    case kParamIgnoredWord:
      NextParamWord();
      Put(0);
      return kGoOn;
    case kParamStructureName:
      return StructureNameParam();
    case kParamEndStructure:
      return EndStructureParam();
    default:
      Put(0);
      return kGoOn;
  }
}

}  // namespace

char* SplitParameter(char* text, int paren, char** next) {
  char* p = text;
  while (IsBlank(*p) || *p == ',') ++p;
  if (paren != 0 && *p == '(') ++p;
  char* start = p;
  p = FindOutsideBrackets(start, nullptr, ',', ExtraClose::kEnds);
  if (p == nullptr) return nullptr;
  if (*p != 0) {
    *p = 0;
    *next = p + 1;
  } else {
    *next = p;
  }
  return start;
}

namespace {

// Each instruction's parameter codes, read from its comma-separated code list in the instruction table when a
// statement of it first comes.
struct ParsedSpec {
  bool parsed = false;
  int count = 0;
  int32_t codes[kMaxSpecCodes + 1] = {};
};
ParsedSpec gParsedSpecs[kInstructionCount];

}  // namespace

char* CompileParameters(char* statement, char* params, int index, int parenAfter) {
  ParsedSpec& spec = gParsedSpecs[index];
  if (!spec.parsed) {
    spec.count = ParseParamSpec(InstructionTable[index].spec, spec.codes);
    spec.parsed = true;
  }
  const int32_t* codes = spec.codes;
  specCount = spec.count;
  extraWords = 0;
  omittedSeen = false;
  excitationMarked = false;
  // The line end that a statement read last on its line keeps is no part of any parameter.
  if (params != nullptr) {
    size_t length = std::strlen(params);
    while (length > 0 && (params[length - 1] == '\n' || params[length - 1] == '\r')) params[--length] = 0;
  }
  cursor = params;
  parenAfterName = parenAfter;
  // The separator that ended the instruction word stands right before its parameters.
  bool parenCut = parenAfter == 0 && params != nullptr && params > statement && params[-1] == 0;
  cutParen = parenCut ? params - 1 : nullptr;
  int32_t recordStart = gStatementCursor;
  OpenStatementRecord(index, gCurrentLine, specCount + 2);

  bool finished = true;
  position = 2;
  for (int i = 0; i < specCount; ++i) {
    Outcome outcome = ParseOne(index, codes[i], codes[i + 1], statement, params);
    // A placeholder takes no text: the opening parenthesis is still the next parameter's to skip.
    if (codes[i] != kParamPlaceholder) parenAfterName = 0;
    if (outcome == kEndStatement) {
      finished = false;
      break;
    }
    if (outcome == kRecordFinished) {
      // A missing keyword leaves this and every further parameter omitted.
      int32_t kind = codes[i] >= kOptionalParam ? codes[i] - kOptionalParam : codes[i];
      if (kind == kParamKeyword) {
        for (int j = i; j < specCount; ++j) PutAt(position + (j - i), kOmittedParam);
      }
      cursor = nullptr;
      break;
    }
    ++position;
  }
  if (finished && cursor != nullptr) {
    if (char* extra = NextParamWord()) ReportError("Too many parameters:  %s.", extra);
  }
  CloseStatementRecord();
  if (finished && gErrorCount == 0 && InstructionTable[index].hook != nullptr) {
    InstructionTable[index].hook(index, gStatementBuffer + recordStart / 4 + 1);
  }
  return cursor;
}

void CompileStatement(int index, char* statement, char* params, int parenAfterName) {
  CompileParameters(statement, params, index, parenAfterName);
}
