// Statement splitting and instruction lookup: a logical line is cut into statements at ":" outside
// quotes, a one-line If is rewritten into separate statements, and the first word of each statement
// decides where it goes (a pass-1 declaration, the conditional-compilation frames, an include, or a
// StatementRecord through the statement parser).
#pragma once

#include <cstdint>

#include "base/checksums.h"
#include "base/text_util.h"

// The separator before the first occurrence of `keyword` (its first `length` characters, any case)
// outside quotes that is preceded and followed by a separator (the end of the text counts as one), or
// null.
char* FindKeyword(char* text, const char* keyword, int length);

// Processes one logical line (in the line buffer of the program reader): every statement of it in order.
void ProcessLogicalLine(char* line);
