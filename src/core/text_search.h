// Case-blind text searches of the program reader (ASCII letters only, as Orlang names compare).
#pragma once

// The first `n` characters of `text` equal those of `word` without regard to case (a shorter text
// differs).
bool EqualNoCase(const char* text, const char* word, int n);
// The first occurrence of `needle` in `text` without regard to case, or null.
const char* FindNoCase(const char* text, const char* needle);
// The first "END", one or more blanks or tabs, and "IF" in `text` without regard to case, or null.
const char* FindEndIfWords(const char* text);
