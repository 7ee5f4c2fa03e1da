#include "statements/pass1_handoff.h"

#include <cstring>
#include <string>

#include "expr/sequence_state.h"
#include "statements/pass1_counts.h"
#include "values/constants.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "statements/instruction_index.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/pass1_declarations.h"
#include "values/statement_record.h"
#include "statements/param_constants.h"
#include "base/text_util.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_compiler.h"
#include "expr/family_services.h"
#include "values/variables.h"

char* gStatementCopy = nullptr;

namespace {

// The predefined constants, "StationNameSetting" and the program's constants declared so far.
int ConstDefined(const char* name) { return FindConst(name) != nullptr ? 1 : 0; }
// A #If or #ElseIf condition: compiled as a constant expression with LONG accepted, evaluated at once
// and its code released.
int EvaluateCondition(const char* text, uint32_t* bits) {
  uint32_t words[3] = {0, 0, 0};
  if (CompileParamExpression(text, words, kModeLongAccepted) != 0) return -1;
  int result = -2;
  if ((gExprConstFlags & kConstFlagVariable) == 0 && !HandleIsDeferred(words[0])) {
    LoggerAddr code = 0;
    LoggerAddr address = GetParam(&code, words[0]);
    if (address == 0) address = EvaluateConstantCode(code, text);
    result = -1;
    if (address != 0) {
      *bits = LoadAt<uint32_t>(HostPtr<void>(address));
      // A DOUBLE is true when any of its 64 bits is set: a true comparison gives -1.0, whose low word
      // is 0.
      if ((words[0] & kHandleDouble) != 0) *bits |= LoadAt<uint32_t>(HostPtr<uint8_t>(address) + 4);
      result = 0;
    }
  }
  ReleaseParamCode(words[0]);
  return result;
}
bool StructureTypeOpen() { return gCurrentStructureType != 0; }

// The first word of a statement's parameter text, separators before it skipped.
const char* FirstParamWord(const char* text) {
  while (*text != 0 && std::strchr(kStatementSeparators, *text) != nullptr) ++text;
  return text;
}

// Whether the word at `word` is `keyword` (any case) followed by a separator or the end.
bool WordIs(const char* word, const char* keyword) {
  size_t n = std::strlen(keyword);
  char follow = word[n];
  return StrNCmpNoCase(word, keyword, static_cast<int>(n)) == 0 &&
         (follow == 0 || follow == '\r' || std::strchr(kStatementSeparators, follow) != nullptr);
}

}  // namespace

Pass1Services DefaultPass1Services() {
  return Pass1Services{ConstDefined, EvaluateCondition, FindSubForCall, StructureTypeOpen};
}
Pass1Services gPass1Services = DefaultPass1Services();

void DeclareInPass1(int index, char* text) { DeclareInPass1Statement(index, text); }

bool Pass1InstructionAction(int index, char* text) {
  switch (index) {
    case instr::kSequentialMode:  // the mode word becomes sequential
    case instr::kPipeLineMode:  // the pipeline analysis is switched off
      gFamilyServices.pass1ModeWord(index);
      return true;
    case instr::kCalibrate:  // counted
      gCalibrateStatementCount += 1;
      return true;
    case instr::kSlowSequence:  // counts the sequence
    case instr::kScan:  // counts a scan of the current sequence
    case instr::kAbortScan:  // counted
    case instr::kConstTable:
    case instr::kEndConstTable:
    case instr::kPreserveVariables:  // counted
      return Pass1DeclarationAction(index, text);
    case instr::kAllowSpecialComms:  // the special-comms byte becomes 255
      gAllowSpecialComms = 255;
      return true;
    case instr::kNEXTSCAN:  // the pending scan interval is cleared
    case instr::kExitScan:  // likewise
      gScanInterval = ScanInterval{};
      return true;
    case instr::kExit:  // Exit Scan is ExitScan
      if (WordIs(FirstParamWord(text), "SCAN")) gScanInterval = ScanInterval{};
      return true;
    case instr::kAngleDegrees:  // angles in degrees from now on
      gAngleDegrees = 1;
      return true;
    case instr::kMQTTPublishConstTable:  // must stand in a ConstTable
      if (gConstTableDepth == 0) ReportError("MQTTPublishConstTable instruction must be in a ConstTable");
      return true;
    case instr::kESSVariables: {  // declared as Dim when the next word is DIM, else as Public
      const char* word = FirstParamWord(text);
      gFamilyServices.checkEssVariables(WordIs(word, "DIM") ? kKindDim : kKindPublic);
      // The word after ESSVariables has been read; the record is made from what follows it.
      const char* after = word;
      while (*after != 0 && std::strchr(kStatementSeparators, *after) == nullptr && *after != '\r') ++after;
      std::memmove(text, after, std::strlen(after) + 1);
      return true;
    }
    case instr::kSnmpVariable:  // the whole statement is read here; its record has no parameters
      gFamilyServices.parseSnmpVariable(text);
      text[0] = 0;
      return true;
    default:
      return true;
  }
}

bool EvaluateIncludeName(char* text, int parenAfterName, char* name, int size) {
  // A text literal is its own value: the characters between the quotes, a doubled quote standing for
  // one.
  char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool paren = parenAfterName == 0;
  if (!paren && *p == '(') {
    paren = true;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
  }
  if (*p == '"') {
    int n = 0;
    char* q = p + 1;
    for (; *q != 0; ++q) {
      if (*q == '"') {
        if (q[1] != '"') break;
        ++q;
      }
      if (n < size - 1) name[n++] = *q;
    }
    name[n] = 0;
    if (*q == '"') {
      ++q;
      while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') ++q;
      if (paren && *q == ')') {
        ++q;
        while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n') ++q;
      }
      if (*q == 0) return true;
    }
  }
  // Any other constant text expression (a text constant, a concatenation) is compiled and evaluated now.
  std::string expression = p;
  while (!expression.empty() && std::strchr(" \t\r\n", expression.back()) != nullptr) expression.pop_back();
  if (paren && !expression.empty() && expression.back() == ')') expression.pop_back();
  return ParseConstString(expression.c_str(), name, size) != nullptr;
}
