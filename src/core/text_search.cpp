/*
 * Compares and searches text without regard to ASCII letter case; FindNoCase tries EqualNoCase at
 * each position, and FindEndIfWords walks FindNoCase's hits of END looking for blanks, then IF.
 */
#include "core/text_search.h"

#include <cstring>

namespace {
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool EqualNoCase(const char* text, const char* word, int n) {
  for (int i = 0; i < n; ++i) {
    if (Upper(text[i]) != Upper(word[i])) return false;
    if (text[i] == 0) return true;
  }
  return true;
}

const char* FindNoCase(const char* text, const char* needle) {
  int n = static_cast<int>(std::strlen(needle));
  for (const char* p = text; *p != 0; ++p)
    if (EqualNoCase(p, needle, n)) return p;
  // An empty needle matches at the start, even when the text is empty.
  return n == 0 ? text : nullptr;
}

const char* FindEndIfWords(const char* text) {
  for (const char* p = FindNoCase(text, "END"); p != nullptr; p = FindNoCase(p + 1, "END")) {
    const char* q = p + 3;
    if (*q != ' ' && *q != '\t') continue;
    while (*q == ' ' || *q == '\t') ++q;
    if (EqualNoCase(q, "IF", 2)) return p;
  }
  return nullptr;
}
