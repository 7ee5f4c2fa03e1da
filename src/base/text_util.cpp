/*
 * Case-insensitive comparison and search of names and texts, bounded copies, searches that skip
 * quoted text and brackets, and a ring of dated log lines. The comparisons answer 0 for a match
 * and -1 otherwise, except WildcardMatchNoCase, which answers 1. LogPrintfV writes each line into
 * sLogRing at sLogCursor and moves the cursor past it. Lines follow one another until one would
 * not fit, and then writing starts again at the front. LogLine and LogPrintf both go through
 * LogPrintfV.
 */
#include "base/text_util.h"

#include <cstring>

#include "base/diagnostics.h"
#include "base/format.h"

// The enable that LogLine passes on; 0 makes it log nothing.
uint32_t gLogEnable = 0;

namespace {

bool EndsName(char c) { return c == '\0' || IsBlank(c); }
bool OnlyBlanks(const char* s) {
  while (IsBlank(*s)) ++s;
  return *s == '\0';
}
bool SameLetter(char a, char b) { return ToUpper(a) == ToUpper(b); }

// Log lines, each ended by a line feed; sLogCursor is where the next line is written.
char sLogRing[kLogRingSize];
int32_t sLogCursor = 0;

}  // namespace

// Letters are compared until either name reaches a blank or its end, and then the other text may
// hold only blanks. So "ab" against "AB  " gives 0, and "ab" against "AB x" gives -1.
int StrCmpNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || *a == '\0') return -1;
  while (!EndsName(*a) && !EndsName(*b)) {
    if (!SameLetter(*a, *b)) return -1;
    ++a;
    ++b;
  }
  if (EndsName(*a)) return OnlyBlanks(b) ? 0 : -1;
  return OnlyBlanks(a) ? 0 : -1;
}

// The name runs to the first blank or the end; clean tells whether only blanks follow it. For
// example, "AB C" gives length 2 with clean false.
NamePart NamePartOf(const char* name) {
  NamePart part;
  if (name == nullptr) return part;
  part.text = name;
  while (!EndsName(name[part.length])) ++part.length;
  part.clean = OnlyBlanks(name + part.length);
  return part;
}

// Unlike StrCmpNoCase, blanks count as characters, and both texts must end at the same place.
int StrEqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || *a == '\0') return -1;
  for (; *a != '\0' || *b != '\0'; ++a, ++b) {
    if (!SameLetter(*a, *b)) return -1;
  }
  return 0;
}

// Compares at most n characters and stops early at a shared terminator. So "ab" and "AB" agree for
// any n, and n of 0 or less gives 0.
int StrNCmpNoCase(const char* a, const char* b, int32_t n) {
  if (a == nullptr || b == nullptr || *a == '\0') return -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!SameLetter(a[i], b[i])) return -1;
    if (a[i] == '\0') break;
  }
  return 0;
}

// Tries each start position in turn and returns the first where every pattern letter matches; an
// empty pattern matches at the start.
const char* StrFindNoCase(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || *text == '\0') return nullptr;
  if (*pattern == '\0') return text;
  for (; *text != '\0'; ++text) {
    size_t i = 0;
    while (pattern[i] != '\0' && SameLetter(text[i], pattern[i])) ++i;
    if (pattern[i] == '\0') return text;
  }
  return nullptr;
}

// Gives 0 when text begins with prefix in any case; an empty prefix gives -1.
int StrPrefixNoCase(const char* text, const char* prefix) {
  if (text == nullptr || prefix == nullptr || *prefix == '\0') return -1;
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (!SameLetter(*text, *prefix)) return -1;
  }
  return 0;
}

// The text before the first separator must equal the whole word. On a match, rest points past the
// last separator: "a.b.c" with word "A" and '.' gives rest "c". Rest stays null when there is no
// separator.
int CompareUpToSeparator(const char* text, const char* word, char separator, const char** rest) {
  if (rest != nullptr) *rest = nullptr;
  if (text == nullptr || word == nullptr || *text == '\0') return -1;
  const char* t = text;
  for (; *t != '\0' && *t != separator; ++t, ++word) {
    if (!SameLetter(*t, *word)) return -1;
  }
  if (*word != '\0') return -1;
  if (*t == separator && separator != '\0' && rest != nullptr) *rest = std::strrchr(t, separator) + 1;
  return 0;
}

// Gives 0 when the pattern matches all of the text, with "*" for any run of characters and "?" for
// any one character.
int WildcardMatchNoCase(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return 1;
  // One remembered restart point: the pattern after the last "*" and the text position it was tried at.
  const char* star = nullptr;
  const char* retry = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = ++pattern;
      retry = text;
    } else if (*pattern != '\0' && (*pattern == '?' || SameLetter(*pattern, *text))) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // The last "*" takes one more character. For "a*c" on "abbc", it tries c at "bbc", then
      // "bc", then "c", which matches.
      pattern = star;
      text = ++retry;
    } else {
      return 1;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0' ? 0 : 1;
}

// The destination must hold strlen(text)+1 bytes; the returned length leaves out the terminator.
int32_t StrCopyLen(char* destination, const char* text) {
  size_t n = std::strlen(text);
  std::memcpy(destination, text, n + 1);
  return static_cast<int32_t>(n);
}

// Copies at most size-1 characters and always terminates when size is positive. For example,
// "hello" into 4 bytes gives "hel" and returns 3.
int32_t StrCopyBounded(char* destination, const char* text, int32_t size) {
  if (size <= 0) return 0;
  int32_t n = 0;
  while (n < size - 1 && text[n] != '\0') {
    destination[n] = text[n];
    ++n;
  }
  destination[n] = '\0';
  return n;
}

// Appends text after the present contents and drops the oldest whole lines from the front to make
// room. A text longer than the buffer replaces everything. Returns how many bytes of text were
// kept.
int32_t AppendKeepTail(char* buffer, int32_t size, const char* text, int32_t length) {
  if (size <= 0) return 0;
  if (length < 0) length = 0;
  if (length > size - 1) {
    // Room for the terminator: the last size-1 bytes of the text.
    std::memcpy(buffer, text + (length - (size - 1)), static_cast<size_t>(size - 1));
    buffer[size - 1] = '\0';
    return size - 1;
  }
  auto present = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(size - 1)));
  // The number of bytes that must go. With size 10, 6 bytes present and 5 to add, over is 2, so
  // the line-feed search starts at index 1.
  int32_t over = present + length + 1 - size;
  if (over > 0) {
    // Drop whole lines: through the first line feed at or after the last byte that must go.
    const void* lf = std::memchr(buffer + over - 1, '\n', static_cast<size_t>(present - (over - 1)));
    // Without a line feed, the whole old content is dropped.
    int32_t drop = lf != nullptr ? static_cast<int32_t>(static_cast<const char*>(lf) - buffer) + 1 : present;
    std::memmove(buffer, buffer + drop, static_cast<size_t>(present - drop));
    present -= drop;
  }
  std::memcpy(buffer + present, text, static_cast<size_t>(length));
  buffer[present + length] = '\0';
  return length;
}

void LogPrintfV(const LoggerSeconds& now, uint32_t enable, const char* format, va_list args) {
  if (enable == 0) return;
  // An empty or null format restarts the ring: the cursor goes back to 0 and the first byte ends
  // the text.
  if (format == nullptr || *format == '\0') {
    sLogCursor = 0;
    sLogRing[0] = '\0';
    return;
  }
  LoggerTime t = SecondsToTime(now);
  char line[kLogLineMax + 1];
  auto u = [](int v) { return static_cast<unsigned>(v); };
  // Each line starts with the date, the time and subSecond/1000 as three digits, then two spaces.
  int len = FormatBounded(line, sizeof line, "%4.4u/%2.2u/%2.2u %2.2u:%2.2u:%2.2u.%3.3u  ", u(t.year),
                          u(t.month), u(t.day), u(t.hour), u(t.minute), u(t.second), now.subSecond / 1000);
  len += FormatBoundedV(line + len, static_cast<int>(sizeof line) - len, format, args);
  // The +2 keeps room for the line feed that ends the line and one more byte; a line that lacks it
  // starts again at the front.
  if (sLogCursor + len + 2 >= kLogRingSize) sLogCursor = 0;
  std::memcpy(sLogRing + sLogCursor, line, static_cast<size_t>(len));
  sLogCursor += len;
  // Blank what is left of the older line under the new one; its line feed (or the text's end, turned
  // into one) ends the new line. Nothing is written past the ring's end.
  while (sLogCursor < kLogRingSize) {
    char c = sLogRing[sLogCursor];
    if (c == '\n') {
      ++sLogCursor;
      break;
    }
    if (c == '\0') {
      sLogRing[sLogCursor++] = '\n';
      break;
    }
    sLogRing[sLogCursor++] = ' ';
  }
}

void LogPrintf(const LoggerSeconds& now, uint32_t enable, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  LogPrintfV(now, enable, format, ap);
  va_end(ap);
}

// Zeroes the whole ring, whereas an empty format clears only its first byte.
void ResetLogRing() {
  std::memset(sLogRing, 0, sizeof sLogRing);
  sLogCursor = 0;
}

const char* LogRingData() { return sLogRing; }

int32_t LogRingCursor() { return sLogCursor; }

void LogLine(const char* format, ...) {
  // The compiler's host clock never moves from the epoch.
  va_list ap;
  va_start(ap, format);
  LogPrintfV(LoggerSeconds{0, 0}, gLogEnable, format, ap);
  va_end(ap);
}

// Removes IsSpace characters from both ends; a text made only of spaces gives an empty string.
std::string Trimmed(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// With p at an opening quote, returns its closing quote and steps over doubled quotes, so "a""b"
// ends at its last quote. Returns null when the quote never closes, and p itself when p is not a
// quote.
const char* SkipQuoted(const char* p) {
  if (*p != '"') return p;
  for (const char* q = p + 1; *q != 0; ++q) {
    if (*q != '"') continue;
    if (q[1] != '"') return q;
    ++q;  // a doubled quote belongs to the text
  }
  return nullptr;
}

// Returns the first c outside double quotes, or null when there is none or a quote stays open.
// After a quoted part, the search resumes past its closing quote.
const char* FindUnquoted(const char* text, char c) {
  // Every line is searched this way, often twice: the library's span search skips the plain
  // characters up to the next quote or `c` several at a time.
  const char stops[] = {'"', c, 0};
  for (const char* p = text;; ++p) {
    p += std::strcspn(p, stops);
    if (*p == 0) return nullptr;
    p = SkipQuoted(p);
    if (p == nullptr) return nullptr;
    if (*p == c) return p;
  }
}

char* FindUnquoted(char* text, char c) {
  return const_cast<char*>(FindUnquoted(static_cast<const char*>(text), c));
}

namespace {

// The characters the bracket-aware search looks at besides its stop character: quotes, brackets and
// the string end. It steps over all others in a tight loop.
constexpr ByteSet kBracketSearchStops{std::string_view("\0\"(){}", 6)};

}  // namespace

// Returns the first stop at bracket depth 0, skipping quoted text. Parentheses count, and so do
// braces when braces is set, with either kind closing either kind. For "f(a,b),c" with stop ',',
// it returns index 6. Under ExtraClose::kEnds an unmatched closing bracket is returned; under
// kForgotten a stop below depth 0 still counts. Otherwise it returns end, or the terminator when
// end is null, and null for an unclosed quote.
const char* FindOutsideBrackets(const char* p, const char* end, char stop, ExtraClose extraClose,
                                bool braces) {
  int depth = 0;
  for (;; ++p) {
    if (end != nullptr) {
      while (p < end && !kBracketSearchStops.Has(*p) && *p != stop) ++p;
      if (p >= end) break;
    } else {
      while (!kBracketSearchStops.Has(*p) && *p != stop) ++p;
      if (*p == 0) break;
    }
    char c = *p;
    if (c == '"') {
      p = SkipQuoted(p);
      if (p == nullptr) return nullptr;
    } else if (c == '(' || (braces && c == '{')) {
      ++depth;
    } else if (c == ')' || (braces && c == '}')) {
      if (--depth < 0 && extraClose == ExtraClose::kEnds) return p;
    } else if (c == stop && stop != 0 &&
               (depth == 0 || (depth < 0 && extraClose == ExtraClose::kForgotten))) {
      return p;
    }
  }
  return p;
}

char* FindOutsideBrackets(char* p, const char* end, char stop, ExtraClose extraClose, bool braces) {
  return const_cast<char*>(FindOutsideBrackets(static_cast<const char*>(p), end, stop, extraClose, braces));
}
