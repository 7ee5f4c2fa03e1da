// Statement splitting and instruction lookup: a logical line is cut into statements at ":" outside
// quotes, a one-line If is rewritten into separate statements, and the first word of each statement
// decides where it goes (a pass-1 declaration, the conditional-compilation frames, an include, or a
// StatementRecord through the statement parser).
#pragma once

#include <cstdint>

// The characters that end the first word of a statement and the words found by FindKeyword.
constexpr const char kStatementSeparators[] = ",:() =\n\t>";

// The running signature of the statement texts read, for the built-in SIGNATURE, and its switch.
extern uint16_t gLineSignature;
extern uint8_t gLineSignatureOn;

// The first `c` of `text` outside double-quoted strings (a doubled quote stays inside its string), or
// null; an unterminated quote ends the search with null.
char* FindUnquoted(char* text, char c);
const char* FindUnquoted(const char* text, char c);
// At a double quote: its closing quote, or null when there is none. Elsewhere: `p` itself.
const char* SkipQuoted(const char* p);
// The separator before the first occurrence of `keyword` (its first `length` characters, any case)
// outside quotes that is preceded and followed by a separator (the end of the text counts as one), or
// null.
char* FindKeyword(char* text, const char* keyword, int length);

// Processes one logical line (in the line buffer of the program reader): every statement of it in order.
void ProcessLogicalLine(char* line);
