/*
 * Tests of the text helpers: case-insensitive comparison, search and wildcard matching, blank
 * classes, trimming, bracket-aware search, bounded copies, a buffer append that keeps the tail,
 * and the log ring. The compare helpers return 0 for a match and -1 otherwise, and an empty or
 * null text never matches. Case folding touches ASCII letters only, so the bytes above 0x7F
 * compare exactly. The log ring tests run through the LogRingTest fixture, which clears the ring
 * and gLogEnable before each test.
 */
#include "base/text_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "base/diagnostics.h"

namespace {

// One comparison case: two texts, either of which may be null, and the expected result.
struct PairCase {
  const char* a;
  const char* b;
  int result;
};

// Only 'a'..'z' and 'A'..'Z' change case. The neighbours just outside those ranges, and bytes
// above 0x7F, come back unchanged.
TEST(TextUtilTest, CaseOfAsciiLettersOnly) {
  EXPECT_EQ(ToUpper('a'), 'A');
  EXPECT_EQ(ToUpper('z'), 'Z');
  EXPECT_EQ(ToUpper('A'), 'A');
  EXPECT_EQ(ToUpper('_'), '_');
  EXPECT_EQ(ToUpper('\xE4'), '\xE4');
  EXPECT_EQ(ToLower('\xC4'), '\xC4');
  EXPECT_EQ(ToLower('Q'), 'q');
  EXPECT_EQ(ToLower('@'), '@');  // just below 'A'
  EXPECT_EQ(ToUpper('`'), '`');  // just below 'a'
}

TEST(TextUtilTest, StrCmpNoCase) {
  // Read from the cases: the first text counts only up to its first blank (space or tab), and the
  // second may add only blanks after the match. So "abc d" matches "abc", but "abc" does not match
  // "abc d". An empty word, including one that starts with a blank such as " a", never matches.
  const PairCase cases[] = {
      {"Temp", "TEMP  ", 0}, {"", "", -1},         {"abc d", "abc", 0},     {"abc", "abc d", -1},
      {"abc", "ABC", 0},     {"abc\t", "abc ", 0}, {"abc", "abc\t \t", 0}, {"abcx", "abc", -1},
      {"abc", "abcx", -1},   {"a", "", -1},        {nullptr, "a", -1},      {"a", nullptr, -1},
      {"\xE4x", "\xC4X", -1}, {"\xE4x", "\xE4X", 0}, {" a", " a", -1},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(StrCmpNoCase(c.a, c.b), c.result) << (c.a ? c.a : "null") << " | " << (c.b ? c.b : "null");
  }
}

TEST(TextUtilTest, StrEqualAndStrNCmpNoCase) {
  // StrEqualNoCase needs both texts to end together, and blanks inside the text are compared like
  // letters.
  const PairCase equal[] = {{"Abc", "abc", 0}, {"abc", "abcd", -1}, {"abcd", "abc", -1}, {"", "", -1},
                            {"a", nullptr, -1}, {nullptr, "a", -1}, {"a b", "A B", 0}};
  for (const PairCase& c : equal) EXPECT_EQ(StrEqualNoCase(c.a, c.b), c.result) << (c.a ? c.a : "null");
  // StrNCmpNoCase compares at most n characters. Both texts ending together before n ("Sc" against
  // "SC") is a match, but only one of them ending is not.
  EXPECT_EQ(StrNCmpNoCase("Scan", "SCANNER", 4), 0);
  EXPECT_EQ(StrNCmpNoCase("Sc", "SCAN", 4), -1);
  EXPECT_EQ(StrNCmpNoCase("Sc", "SC", 4), 0);
  EXPECT_EQ(StrNCmpNoCase("Scan", "Scat", 3), 0);
  EXPECT_EQ(StrNCmpNoCase("Scan", "Scat", 4), -1);
  EXPECT_EQ(StrNCmpNoCase("", "", 1), -1);
  EXPECT_EQ(StrNCmpNoCase("a", nullptr, 1), -1);
}

TEST(TextUtilTest, FindPrefixAndSeparator) {
  const char* name = "PROG.Orl";
  // StrFindNoCase returns a pointer into the first text at the first match, the start for an empty
  // pattern, and null when nothing matches. The "aab" case checks that a partial match at "a" is
  // retried one character later.
  EXPECT_EQ(StrFindNoCase(name, ".ORL"), name + 4);
  EXPECT_EQ(StrFindNoCase(name, ""), name);
  EXPECT_EQ(StrFindNoCase("", "a"), nullptr);
  EXPECT_EQ(StrFindNoCase(name, ".ORLX"), nullptr);
  const char* aab = "aab";
  EXPECT_EQ(StrFindNoCase(aab, "AB"), aab + 1);

  // StrPrefixNoCase gives 0 when the first text starts with the second. An empty prefix gives -1.
  EXPECT_EQ(StrPrefixNoCase("Scanner", "SCAN"), 0);
  EXPECT_EQ(StrPrefixNoCase("Sc", "SCAN"), -1);
  EXPECT_EQ(StrPrefixNoCase("abc", ""), -1);

  const char* text = "Tab.Fld.Sub";
  const char* rest = text;
  EXPECT_EQ(CompareUpToSeparator(text, "TAB", '.', &rest), 0);
  EXPECT_STREQ(rest, "Sub");  // after the LAST separator
  EXPECT_EQ(CompareUpToSeparator(text, "TA", '.', &rest), -1);
  EXPECT_EQ(rest, nullptr);
  EXPECT_EQ(CompareUpToSeparator(text, "TAB.F", '.', &rest), -1);
  rest = text;
  EXPECT_EQ(CompareUpToSeparator("Tab", "tab", '.', &rest), 0);
  EXPECT_EQ(rest, nullptr);
  EXPECT_EQ(CompareUpToSeparator("Tab", "tabx", '.', nullptr), -1);
  EXPECT_EQ(CompareUpToSeparator("", "", '.', nullptr), -1);
  // A separator at the very end leaves rest at the terminating NUL.
  EXPECT_EQ(CompareUpToSeparator("Tab.", "TAB", '.', &rest), 0);
  EXPECT_STREQ(rest, "");
}

TEST(TextUtilTest, WildcardMatchNoCase) {
  // '?' takes exactly one character, so it fails on "". '*' takes any run, including an empty one,
  // and a repeated '*' acts as one. Only zero against nonzero is compared, as the loop shows.
  const PairCase cases[] = {
      {"Temp1", "temp?", 0},  {"Temperature", "T*E", 0},       {"abc", "a*d", 1},   {"abcabd", "*ABD", 0},
      {"", "*", 0},           {"", "?", 1},                     {"ab", "ab*", 0},    {"ab", "a", 1},
      {"a", "ab", 1},         {"mississippi", "m*iss*ppi", 0}, {"abc", "**c", 0},   {"abc", "*?", 0},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(WildcardMatchNoCase(c.a, c.b) == 0 ? 0 : 1, c.result) << c.a << " | " << c.b;
  }
}

// The three blank sets differ only in the line ends and in \v and \f.
TEST(TextUtilTest, BlankSets) {
  struct Case {
    char c;
    bool blank, space, white;
  };
  // Space and tab are blank. IsSpace adds CR and LF, and IsWhiteSpace also adds \v and \f. Other
  // control bytes, NUL and 0xA0 belong to none of them.
  const Case cases[] = {{' ', true, true, true},     {'\t', true, true, true},    {'\n', false, true, true},
                        {'\r', false, true, true},   {'\v', false, false, true},  {'\f', false, false, true},
                        {'\x08', false, false, false}, {'\x0E', false, false, false}, {'\0', false, false, false},
                        {'a', false, false, false},  {'\xA0', false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlank(c.c), c.blank) << static_cast<int>(c.c);
    EXPECT_EQ(IsSpace(c.c), c.space) << static_cast<int>(c.c);
    EXPECT_EQ(IsWhiteSpace(c.c), c.white) << static_cast<int>(c.c);
  }
  char line[] = " \t x\t";
  EXPECT_EQ(SkipBlanks(line), line + 3);
  EXPECT_STREQ(SkipBlanks("\r\nx"), "\r\nx");
  EXPECT_STREQ(SkipBlanks(""), "");
}

TEST(TextUtilTest, TrimmedShedsBlanksAndLineEndsOnly) {
  // Trimmed sheds spaces, tabs, CRs and LFs at both ends, keeping \v, \f and the quotes with the
  // blanks inside them.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {" \t\r\n", ""}, {"\t a  b \r\n", "a  b"}, {"x", "x"}, {"\va\f", "\va\f"}, {" \"a \" ", "\"a \""}};
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(Trimmed(text), trimmed) << text;
}

// FindOutsideBrackets: the offset found, -1 for an open quote.
TEST(TextUtilTest, FindOutsideBrackets) {
  // stop is the character searched for, extra says what a stray ')' does, and braces says whether
  // '{' and '}' count as brackets. found is the offset expected, with -1 standing for a null
  // result.
  struct Case {
    const char* text;
    char stop;
    ExtraClose extra;
    bool braces;
    int found;
  };
  constexpr ExtraClose kEnds = ExtraClose::kEnds;
  // With no stop found, the result is the end of the text (offset 3 for "abc"). With kEnds, a
  // stray ")" ends the search at itself, so "a),b" gives 1. With kUnbalances, the depth goes below
  // zero and no stop counts until a "(" brings it back, so "a),b" runs to its end at 4. With
  // braces off, "{a,b}" is plain text and its comma is found at 2.
  const Case cases[] = {
      {"a,b", ',', kEnds, true, 1},
      {"", ',', kEnds, true, 0},
      {"abc", ',', kEnds, true, 3},
      {"f(a,b),c", ',', kEnds, true, 6},
      {"\"x,y\",z", ',', kEnds, true, 5},
      {"(\"a)\",b),c", ',', kEnds, true, 8},        // a quoted ")" inside parentheses closes nothing
      {"\"say \"\"hi\"\"\",x", ',', kEnds, true, 12},  // doubled quotes stay inside the text
      {"\"open,b", ',', kEnds, true, -1},
      {"(a,\"b", ',', kEnds, true, -1},
      {"a),b", ',', kEnds, true, 1},
      {"a),b", ',', ExtraClose::kUnbalances, true, 4},
      {"a)(,b", ',', ExtraClose::kUnbalances, true, 3},  // back at depth zero
      {"a),b", ',', ExtraClose::kForgotten, true, 2},
      {"a)(,b),c", ',', ExtraClose::kForgotten, true, 3},
      {"{a,b},c", ',', kEnds, true, 5},
      {"{a,b},c", ',', kEnds, false, 2},
      {"a,{b),c", 0, kEnds, false, 4},
      {"x(1)=2", '=', ExtraClose::kUnbalances, true, 4},
  };
  for (const Case& c : cases) {
    const char* found = FindOutsideBrackets(c.text, nullptr, c.stop, c.extra, c.braces);
    EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text), c.found) << c.text;
  }
  // An end before the NUL ends the search there; the writable overload finds the same place.
  char text[] = "a(b)c,d";
  // An end of text+3 stops the search at the ')' before any comma, returning the end.
  EXPECT_EQ(FindOutsideBrackets(text, text + 3, ',', kEnds), text + 3);
  EXPECT_EQ(FindOutsideBrackets(text, nullptr, ',', kEnds), text + 5);
  // Within an end, a NUL is a character like any other; a stop of NUL stops nowhere.
  const char withNul[] = "a\0(,),b";
  // Scanning up to the explicit end passes the embedded NUL and skips the comma inside "(,)",
  // finding the one at offset 5.
  EXPECT_EQ(FindOutsideBrackets(withNul, withNul + 7, ',', kEnds), withNul + 5);
  EXPECT_EQ(FindOutsideBrackets(withNul, withNul + 7, 0, kEnds), withNul + 7);
  const char open[] = "a(b";
  // An unclosed "(" is not an error: only an open quote gives null. The search returns the end at
  // offset 3.
  EXPECT_EQ(FindOutsideBrackets(open, nullptr, 0, kEnds), open + 3);
}

TEST(TextUtilTest, Copies) {
  char buf[8];
  // StrCopyLen returns the number of characters copied, without the NUL.
  EXPECT_EQ(StrCopyLen(buf, "hello"), 5);
  EXPECT_STREQ(buf, "hello");
  // The bound counts the NUL, so a bound of 4 keeps 3 characters and a bound of 1 leaves an empty
  // string.
  EXPECT_EQ(StrCopyBounded(buf, "hello", 4), 3);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(StrCopyBounded(buf, "hello", 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(StrCopyBounded(buf, "hello", 8), 5);
  EXPECT_STREQ(buf, "hello");
}

TEST(TextUtilTest, AppendKeepTail) {
  char buf[16] = "";
  // Arguments: buffer, its size including the NUL, the text, and the number of bytes to append.
  // The return value is the number of bytes appended.
  EXPECT_EQ(AppendKeepTail(buf, 16, "abc", 3), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(AppendKeepTail(buf, 16, "defghijklmnop", 12), 12);  // 3 + 12 + NUL: exactly fits
  EXPECT_STREQ(buf, "abcdefghijklmno");

  std::strcpy(buf, "line1\nline2\n");
  // 12 + 4 + NUL = 17 exceeds 16, so whole leading lines are dropped until the text fits. Dropping
  // "line1\n" leaves 6 + 4 = 10 bytes.
  EXPECT_EQ(AppendKeepTail(buf, 16, "xyz\n", 4), 4);
  EXPECT_STREQ(buf, "line2\nxyz\n");  // the first whole line dropped

  std::strcpy(buf, "abcdefghij");
  // 10 + 8 = 18 bytes do not fit, and the buffer has no line end to cut at.
  EXPECT_EQ(AppendKeepTail(buf, 16, "12345678", 8), 8);
  EXPECT_STREQ(buf, "12345678");  // no line end: the present text goes

  // The text alone exceeds the 15 bytes available, so only its last 15 bytes are kept, and 15 is
  // returned.
  EXPECT_EQ(AppendKeepTail(buf, 16, "0123456789ABCDEFGHIJ", 20), 15);
  EXPECT_STREQ(buf, "56789ABCDEFGHIJ");  // the text's tail, terminated
}

class LogRingTest : public ::testing::Test {
 protected:
  // Each test starts with an empty ring and logging disabled, and TearDown disables logging again.
  void SetUp() override {
    ResetLogRing();
    gLogEnable = 0;
  }
  void TearDown() override { gLogEnable = 0; }
  // Ring copies the bytes [from, to) of the ring into a string.
  static std::string Ring(int from, int to) { return std::string(LogRingData() + from, LogRingData() + to); }
};

constexpr LoggerSeconds kLeapDay{1078056000, 123456};  // 2024-02-29 12:00:00.123456

TEST_F(LogRingTest, LinesAreStampedAndEndInLineFeeds) {
  // The second argument enables the line, so 0 writes nothing.
  LogPrintf(kLeapDay, 0, "ignored");
  EXPECT_EQ(LogRingCursor(), 0);
  LogPrintf(kLeapDay, 1, "Hello %d", 5);
  // A 23-character stamp, two spaces, the text and a line feed: 23 + 2 + 7 + 1 = 33 bytes.
  EXPECT_EQ(Ring(0, 33), "2024/02/29 12:00:00.123  Hello 5\n");
  EXPECT_EQ(LogRingCursor(), 33);
  // The cursor sits just past the line feed, and the byte there is kept NUL.
  EXPECT_EQ(LogRingData()[33], '\0');
  // A zero stamp prints as the start of the stamp's count: 27 bytes, from 33 to 60.
  LogPrintf({0, 0}, 1, "x");
  EXPECT_EQ(Ring(33, 60), "1990/01/01 00:00:00.000  x\n");
  // An empty format clears the ring.
  LogPrintf(kLeapDay, 1, "");
  EXPECT_EQ(LogRingCursor(), 0);
  EXPECT_EQ(LogRingData()[0], '\0');
}

TEST_F(LogRingTest, LogLineFollowsTheEnableWord) {
  LogLine("one");
  EXPECT_EQ(LogRingCursor(), 0);
  gLogEnable = 1;
  LogLine("two %s", "2");
  EXPECT_EQ(Ring(0, 31), "1990/01/01 00:00:00.000  two 2\n");
}

TEST_F(LogRingTest, LongLinesAreBoundedAndTheRingWraps) {
  std::string longText(300, 'm');
  LogPrintf(kLeapDay, 1, "%s", longText.c_str());
  // Overlong text is cut so that the line, with its line feed, takes kLogLineMax + 1 bytes.
  EXPECT_EQ(LogRingCursor(), kLogLineMax + 1);
  EXPECT_EQ(LogRingData()[kLogLineMax], '\n');

  ResetLogRing();
  std::string msg(99, 'a');  // 25 + 99 = 124 bytes a line
  LogPrintf(kLeapDay, 1, "%s", msg.c_str());
  LogPrintf(kLeapDay, 1, "%s", msg.c_str());
  // Each line is 125 bytes with its line feed, so two of them bring the cursor to 250.
  EXPECT_EQ(LogRingCursor(), 250);
  // 250 bytes used: the next line starts at the ring's start and blanks the rest of the old first line
  // up to its line feed.
  LogPrintf(kLeapDay, 1, "X");
  EXPECT_EQ(Ring(0, 26), "2024/02/29 12:00:00.123  X");
  EXPECT_EQ(Ring(26, 124), std::string(98, ' '));
  EXPECT_EQ(LogRingData()[124], '\n');
  // The cursor ends after the old first line's line feed, at the start of the old second line,
  // which is still intact.
  EXPECT_EQ(LogRingCursor(), 125);
  EXPECT_EQ(Ring(125, 130), "2024/");
}

// Lines of every length, with line feeds and zero bytes inside, and clears in between: the cursor
// never leaves the ring (the sanitizer build also catches any write past it).
TEST_F(LogRingTest, NeverWritesPastTheRing) {
  // The fixed seed makes the 5000 steps repeat exactly. One kind in 20 clears the ring and one in
  // 20 writes a NUL and a line feed inside the text. The rest write one letter repeated 0..229
  // times.
  std::mt19937 rng(11);
  for (int i = 0; i < 5000; ++i) {
    int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      LogPrintf(kLeapDay, 1, "");
    } else if (kind == 1) {
      LogPrintf(kLeapDay, 1, "a%cb\nc", 0);
    } else {
      std::string msg(rng() % 230, static_cast<char>('a' + rng() % 26));
      LogPrintf(kLeapDay, 1, "%s", msg.c_str());
    }
    // ASSERT stops at the first step whose cursor leaves [0, kLogRingSize].
    ASSERT_GE(LogRingCursor(), 0);
    ASSERT_LE(LogRingCursor(), kLogRingSize);
  }
}

}  // namespace
