#include "core/pass1_handoff.h"

#include <cstring>

#include "core/constants.h"
#include "core/declarations.h"
#include "core/diagnostics.h"
#include "core/instruction_table.h"
#include "core/not_supported.h"
#include "core/pass1_declarations.h"
#include "core/statement_record.h"
#include "core/statement_splitter.h"

namespace {

// Refuses a statement whose pass-1 work belongs to a part not built yet.
void NotSupportedYet(int index) {
  uint32_t header = MakeHeader(index, 2);
  ReportNotSupportedYet(&header);
}

// The next word of a parameter text (after "(", blanks, tabs, commas and line ends), cut at its end; null
// when there is none.
char* NextWord(char* text) {
  char* p = text;
  while (*p != 0 && std::strchr(kStatementSeparators, *p) != nullptr) ++p;
  if (*p == 0) return nullptr;
  char* end = p;
  while (*end != 0 && std::strchr(kStatementSeparators, *end) == nullptr) ++end;
  *end = 0;
  return p;
}

// The predefined constants, "StationNameSetting" and the program's constants declared so far.
int ConstDefined(const char* name) { return FindConst(name) != nullptr ? 1 : 0; }
int ConditionNotEvaluated(const char*, uint32_t*) { return -3; }
// StructureType statements are refused until structure types are built, so none is ever open.
bool NoStructureTypeOpen() { return false; }

}  // namespace

Pass1Services DefaultPass1Services() {
  return Pass1Services{ConstDefined, ConditionNotEvaluated, FindSubForCall, NoStructureTypeOpen};
}
Pass1Services gPass1Services = DefaultPass1Services();

void CompileStatement(int index, char* statement, char* params, int parenAfterName) {
  (void)statement;
  (void)parenAfterName;
  int32_t at = gStatementCursor;
  OpenStatementRecord(index, gCurrentLine, 2);
  CloseStatementRecord();
  if (params == nullptr) return;  // the end-of-program statement

  const InstructionRecord& instruction = InstructionTable[index];
  if (instruction.spec != nullptr && instruction.spec[0] != 0) {
    NotSupportedYet(index);
    return;
  }
  if (char* extra = NextWord(params)) {
    ReportError("Too many parameters:  %s.", extra);
    return;
  }
  uint32_t* header = gStatementBuffer + at / 4 + 1;
  if (gErrorCount == 0 && instruction.hook != nullptr) instruction.hook(index, header);
}

void DeclareInPass1(int index, char* text) { DeclareInPass1Statement(index, text); }

bool Pass1InstructionAction(int index, char* text) {
  switch (index) {
    case 1:    // SlowSequence: counts the sequence
    case 2:    // Scan: counts a scan of the current sequence
    case 5:    // Calibrate: counted
    case 136:  // AbortScan: counted
    case 192:  // ConstTable
    case 193:  // EndConstTable
    case 279:  // PreserveVariables: counted
      return Pass1DeclarationAction(index, text);
    case 82:   // SequentialMode: the mode word becomes sequential
    case 83:   // AllowSpecialComms: the special-comms byte becomes 255
    case 84:   // PipeLineMode: the pipeline analysis is switched off
    case 204:  // NEXTSCAN: the pending scan interval is cleared
    case 214:  // ExitScan: likewise
    case 278:  // AngleDegrees: angles in degrees from now on
    case 351:  // ESSVariables: CheckEssVariables
    case 369:  // SnmpVariable: ParseSnmpVariable
    case 389:  // MQTTPublishConstTable: must stand in a ConstTable
      NotSupportedYet(index);
      return false;
    default:
      return true;
  }
}

bool EvaluateIncludeName(char* text, int parenAfterName, char* name, int size) {
  // A text literal is its own value: the characters between the quotes, a doubled quote standing for
  // one. Anything else needs the expression compiler.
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
  ReportError("%s is not supported yet.", "Include");
  return false;
}
