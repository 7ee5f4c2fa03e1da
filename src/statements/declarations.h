// Variable and routine declarations: the lists of Dim and Public, the headers of Sub and Function with
// their parameter lists, As clauses and initial values, and the Sub table. Also the reading of constant
// values that declarations share (dimensions, initial values, Const values).
#pragma once

#include <cstdint>
#include <string>

#include "base/memory.h"
#include "values/statement_record.h"
#include "values/sub_table.h"
#include "values/data_types.h"

// ---- the Sub table ----

// gSubTable, gSubCount, FindSub and IsFunctionRecord are in values/sub_table.h.
// 4 (the index of Call) when `word` names a declared Sub that is no Function, else 0.
int FindSubForCall(const char* word);
// The word a Function's result is kept in while compiling.
LoggerAddr StaticResultWord();

// ---- declarations ----

// The header of a Sub (isFunction false) or Function: `text` is the statement after the instruction
// word. Makes the SubRecord, makes it gCurrentSub and declares the parameters. Returns false when there
// is no name (after reporting "Too few parameters in instruction.").
bool DeclareRoutine(bool isFunction, char* text);
// The declaration list of Dim (kKindDim) or Public (kKindPublic): `text` is the rest of the statement.
void DeclareVariableList(uint8_t kind, char* text);
// Reads the next program line for a declaration list whose initial values go on over further lines: the
// line, or null when the list cannot go on. The program reader installs it when pass 1 starts; without
// one a list ends with its own line.
using ListLineReader = char* (*)();
void SetListLineReader(ListLineReader reader);

// What ParseAsType found besides the type code.
struct AsType {
  uint32_t size = 4;          // element bytes; a STRING's stored length
  uint8_t oneByteString = 0;  // declared As String * 1
  uint16_t pointerOp = 0;     // the pointer form of a TYPE! or name! type
  SubRecord* routine = nullptr;  // the Function a name! type refers to
  std::string structureName;     // the StructureType a name type names
  bool failed = false;        // refused: nothing may be declared
};
// Reads the type word at `text` (the word after As) and what follows it up to "," or "=" or the end.
// `structureAllowed`: FP2 and UINT2 are types here (inside a StructureType). `*end` receives where the
// reading stopped.
DataType ParseAsType(const char* text, bool structureAllowed, AsType* as, const char** end);

// 0 when a new variable or constant may take `name`; negative after reporting why not. 0 also after
// reporting "%s already declared as a function." (the caller goes on).
int checkNewName(const char* name);

// ---- constant values ----
//
// Values that declarations need at once. A number, a constant's name or a quoted text is read directly;
// anything else is compiled as an expression and evaluated.

// kOwn: the value's own type (a Const); kData: a number whose LONG result stays LONG (Data, DataLong).
enum class ConstKind { kLong, kFloat, kDouble, kText, kOwn, kData };
// kFailed: the expression compiler or the evaluator refused the value and has reported why.
enum class ConstRead { kValue, kVariable, kEmpty, kFailed };
struct ConstValue {
  DataType type = kTypeFloat;  // kTypeLong, kTypeFloat, kTypeDouble or kTypeString
  int32_t l = 0;
  float f = 0.0f;
  double d = 0.0;
  std::string text;
};
// Reads `text` (blanks and line ends around it ignored) as `kind`; reports only what the expression
// compiler reports.
ConstRead ReadConstValue(const char* text, ConstKind kind, ConstValue* value);
// Reports what a failed ReadConstValue means for a parameter: "Variable illegal in Parameter: %s." or
// "Invalid or missing parameter." (a compile failure has been reported already).
void ReportConstReadFailure(ConstRead result, const char* text);
// The index of the variable of that name visible here (the current routine's own first, then every
// variable that is no routine local), or -1; the variable is not marked as referenced.
int32_t LookupVariableIndex(const char* name);
