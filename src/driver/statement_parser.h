// The statement parser: turns one statement into a StatementRecord by working through its instruction's
// ParamSpec. Constant parameters are evaluated at once, expression and variable parameters are compiled
// to code, and the instruction's parse hook sees the finished record while no error has been counted.
//
// Parameter texts come from one cursor that runs through the statement: the splitter has cut off the
// first word, and each parameter is taken from where the previous one ended.
#pragma once

#include "statements/param_constants.h"

#include <cstdint>

// Appends the StatementRecord of instruction `index`. `params` is the text after the instruction word (null
// for the end-of-program statement), `statement` the whole statement (the Call name and an Expr statement
// are read from it), `parenAfterName` 1 when the character after the instruction word was not "(" (the
// first parameter may then skip one opening parenthesis). Returns where the cursor stopped in the text.
char* CompileParameters(char* statement, char* params, int index, int parenAfterName);

// Makes the StatementRecord of instruction `index`: `statement` is the statement with its first word ended
// by a zero, `params` where its parameters start (both null for the end-of-program statement), and
// `parenAfterName` 1 when the character after the instruction word was not "(".
void CompileStatement(int index, char* statement, char* params, int parenAfterName);

// Cuts one parameter from `text`: blanks, tabs and commas are skipped (several commas count as one), and
// with `paren` one "(" too; the parameter ends at a "," outside brackets and quotes, at a ")" or "}" that
// closes more than was opened, or at the end. The terminator becomes the string end and `*next` points
// after it. Null (and `*next` untouched) when a double-quoted text is not closed.
char* SplitParameter(char* text, int paren, char** next);
