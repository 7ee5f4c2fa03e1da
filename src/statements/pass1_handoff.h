// Where pass 1 hands a statement to the parts that give it meaning beside the statement parser: the
// pass-1 declarations and counters, the constant table, the Sub table, structure types and the
// expression compiler.
#pragma once

#include <cstdint>

// The current statement's text as the program reader read it (a line buffer while pass 1 runs,
// null otherwise); the declaration lists quote it in their messages.
extern char* gStatementCopy;

// The declarations that take effect in pass 1 and leave no record: CONST, Data, DataLong, Alias, Units
// and ReadOnly.
void DeclareInPass1(int index, char* text);

// The pass-1 action that precedes the record of some instructions (counting sequences, scans and a few
// statements, mode words, ConstTable bookkeeping, ESS and SNMP declarations). Returns false when the
// action could not be done; the statement has then been refused and makes no record.
bool Pass1InstructionAction(int index, char* text);

// The text of the Include statement's parameter, a constant text expression, into `name` (`size`
// bytes). Returns false after reporting why not.
bool EvaluateIncludeName(char* text, int parenAfterName, char* name, int size);

// The services that pass 1 asks while reading; a test may stand in for one.
struct Pass1Services {
  // 1 when a constant of that name exists, 0 when not.
  int (*constDefined)(const char* name);
  // Compiles and evaluates a constant condition: 0 with its 32 bits in `*bits` (a DOUBLE's two words
  // ORed), -1 after a compile error
  // (reported), -2 when it refers to a variable, -3 when it cannot be evaluated.
  int (*evaluateCondition)(const char* text, uint32_t* bits);
  // 4 (the index of Call) when `word` names a declared Sub (not a Function), else 0.
  int (*findSubForCall)(const char* word);
  // A StructureType declaration is open.
  bool (*structureTypeOpen)();
};
extern Pass1Services gPass1Services;
// The services as built.
Pass1Services DefaultPass1Services();
