// How Orlang names compare: only ASCII letters change case, every other byte (128-255 included) is
// taken as it is. Each helper has its own rule for blanks and empty texts. Also the logger's
// time-stamped log ring.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"

inline char ToUpper(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}
inline char ToLower(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c;
}

// Three sets of blanks. Statement words are separated by blanks and tabs; the pieces of a declaration
// also shed line ends; the runtime library's number readers skip its white space (\t to \r too).
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }
inline bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The first character at or after p that is no blank or tab.
inline const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}
inline char* SkipBlanks(char* p) { return const_cast<char*>(SkipBlanks(static_cast<const char*>(p))); }
// The text without the blanks, tabs and line ends (IsSpace) at either end.
std::string Trimmed(const std::string& s);

// The name comparison of the whole system: 0 equal, -1 not. A name ends at NUL, blank or tab; trailing
// blanks and tabs on either side are ignored and nothing after the first blank of a is looked at
// ("abc d" equals "abc", "abc" does not equal "abc d"). A null name or an empty a is never equal.
int StrCmpNoCase(const char* a, const char* b);
// A name as StrCmpNoCase sees it: its name part (the bytes before the first NUL, blank or tab) and
// whether only blanks and tabs follow. StrCmpNoCase(a, b) is 0 exactly when a is not empty, the name
// parts are equal ignoring case and b is clean; a null name has no text.
struct NamePart {
  const char* text = nullptr;
  size_t length = 0;
  bool clean = false;
};
NamePart NamePartOf(const char* name);
// 0 when the whole texts are equal ignoring case; -1 otherwise, or when a is null or empty, or b is null.
int StrEqualNoCase(const char* a, const char* b);
// 0 when the first n characters are equal ignoring case (shorter texts compare up to their ends); -1
// otherwise, or when a is null or empty, or b is null.
int StrNCmpNoCase(const char* a, const char* b, int32_t n);
// The first occurrence of pattern in text ignoring case, or null; an empty text gives null, an empty
// pattern the text's start.
const char* StrFindNoCase(const char* text, const char* pattern);
// 0 when text starts with prefix ignoring case; -1 otherwise or when prefix is empty.
int StrPrefixNoCase(const char* text, const char* prefix);
// 0 when the part of text before its first separator (the whole text when it has none) equals word
// ignoring case, else -1. When rest is given it is set to null, or, when the separator was found, to
// the text after the LAST separator.
int CompareUpToSeparator(const char* text, const char* word, char separator, const char** rest);
// 0 when text matches pattern ignoring case ("?" one character, "*" any run), nonzero otherwise.
int WildcardMatchNoCase(const char* text, const char* pattern);
// Copies the text with its NUL; returns its length.
int32_t StrCopyLen(char* destination, const char* text);
// Copies at most size-1 characters and always terminates (when size > 0); returns the length copied.
int32_t StrCopyBounded(char* destination, const char* text, int32_t size);
// Appends length bytes of text to the text in buffer (size bytes). A text that cannot fit at all leaves
// its last size-1 bytes; otherwise whole lines are dropped from the start of the present text until it
// fits. Always terminated; returns the length appended.
int32_t AppendKeepTail(char* buffer, int32_t size, const char* text, int32_t length);

// The log ring: 256 bytes of text lines separated by line feeds.
constexpr int kLogRingSize = 256;
// Longest line, time stamp included.
constexpr int kLogLineMax = 198;
// Nonzero: LogLine writes to the ring.
extern uint32_t gLogEnable;

// Writes one line "yyyy/mm/dd hh:mm:ss.mmm  message" stamped with now (sub-second in microseconds,
// as the host clock gives it) when enable is nonzero; an empty format clears the ring.
void LogPrintf(const LoggerSeconds& now, uint32_t enable, const char* format, ...);
void LogPrintfV(const LoggerSeconds& now, uint32_t enable, const char* format, va_list args);
// The ring as at start-up: all zero, the cursor at the start.
void ResetLogRing();
// The ring's bytes and its write cursor.
const char* LogRingData();
int32_t LogRingCursor();

// The characters that end the first word of a statement and the words found by FindKeyword.
constexpr const char kStatementSeparators[] = ",:() =\n\t>";
// A set of bytes, for searches that test every character of every line.
struct ByteSet {
  bool member[256] = {};
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) member[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
};
// Whether c is one of kStatementSeparators (the string end is not).
inline constexpr ByteSet kStatementSeparatorSet{kStatementSeparators};
inline bool IsStatementSeparator(char c) { return kStatementSeparatorSet.Has(c); }


// The first `c` of `text` outside double-quoted strings (a doubled quote stays inside its string), or
// null; an unterminated quote ends the search with null.
char* FindUnquoted(char* text, char c);
const char* FindUnquoted(const char* text, char c);
// At a double quote: its closing quote, or null when there is none. Elsewhere: `p` itself.
const char* SkipQuoted(const char* p);

// What a search for a separator outside quotes and brackets does at a ")" (or "}") that closes more than
// the search opened.
enum class ExtraClose {
  kEnds,        // the search ends there: the close belongs to the list the text stands in
  kUnbalances,  // the depth goes below zero, and the separator counts only back at depth zero
  kForgotten,   // the separator counts at any depth at or below zero
};
// The first `stop` at or after `p` that stands outside double-quoted texts (as SkipQuoted reads them),
// parentheses and, with `braces`, braces. The search ends at `end`, or at the NUL when `end` is null; a
// `stop` of 0 finds nothing. Returns the stop, the extra close that ended the search (kEnds) or the end;
// null when a quote is left open.
const char* FindOutsideBrackets(const char* p, const char* end, char stop, ExtraClose extraClose,
                                bool braces = true);
char* FindOutsideBrackets(char* p, const char* end, char stop, ExtraClose extraClose, bool braces = true);
