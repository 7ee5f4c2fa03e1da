/*
 * Tests ScanString, a sscanf-like reader that stores into typed destinations, and its helpers
 * ScanSetMatch, ScanInteger, ScanDecimal and DigitValue. Every destination starts at a known
 * pattern, so a stored value can be told apart from one left alone. ScanString returns -1 for
 * empty or null input. Otherwise it returns the number of conversions stored and stops at the
 * first mismatch or missing destination. Text destinations are cut to their size, while the input
 * is still consumed as the format says.
 */
#include "base/string_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// This pattern shows whether a destination was written at all.
constexpr int32_t kUntouched = 0x5A5A5A5A;

TEST(StringScannerTest, EmptyInputReturnsMinusOne) {
  int32_t v = kUntouched;
  EXPECT_EQ(ScanString("", "%d", v), -1);
  EXPECT_EQ(ScanString("", "abc"), -1);
  EXPECT_EQ(ScanString(nullptr, "%d", v), -1);
  EXPECT_EQ(v, kUntouched);
}

TEST(StringScannerTest, IntegerConversions) {
  struct Case {
    const char* input;
    const char* format;
    int result;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {" 42", "%d", 1, 42},
      {"  \t\n7", "%d", 1, 7},
      {"12345", "%2d", 1, 12},
      {"-17", "%d", 1, -17},
      {"12", "%5ld", 1, 12},
      {"0x1F", "%i", 1, 31},
      {"017", "%i", 1, 15},
      {"0,", "%i", 1, 0},
      {"-0x10", "%i", 1, -16},
      {"+17", "%o", 1, 15},
      {"ff", "%x", 1, 255},
      {"0XfF", "%X", 1, 255},
      {"0x", "%x", 0, kUntouched},
      {"0x1F", "%2x", 0, kUntouched},  // the width takes the prefix, no digit is left
      {"1F", "%Fx", 1, 31},
      {"99999999999", "%d", 1, 0x7FFFFFFF},
      {"-99999999999", "%d", 1, static_cast<int32_t>(0x80000000)},
      {"77777777777777", "%o", 1, 0x7FFFFFFF},
      {"FFFFFFFF", "%x", 1, -1},
      {"100000000", "%x", 1, static_cast<int32_t>(0x80000000)},
      {"-FFFFFFFF", "%x", 1, static_cast<int32_t>(0x80000000)},
      {"4294967295", "%u", 1, -1},
      {"4294967296", "%u", 1, 0x7FFFFFFF},
      {"-4294967296", "%u", 1, static_cast<int32_t>(0x80000000)},
      {"-5", "%u", 1, -5},
      {"zz", "%d", 0, kUntouched},
      {"- 5", "%d", 0, kUntouched},
      {"zz", "%p", 1, 0},
      {"1a", "%Np", 1, 0x1A},
      {"3.5", "%f", 0, kUntouched},
      {"3.5", "%Lg", 0, kUntouched},
      {"5", "%1234567890d", 0, kUntouched},  // nine width digits at most: "0" is the conversion
  };
  for (const Case& c : cases) {
    int32_t v = kUntouched;
    EXPECT_EQ(ScanString(c.input, c.format, v), c.result) << c.input << " " << c.format;
    EXPECT_EQ(v, c.value) << c.input << " " << c.format;
  }
}

TEST(StringScannerTest, WidthArgumentAndSizes) {
  int32_t v = kUntouched;
  // ScanArg::Width supplies the "*" width, so only "123" is read.
  EXPECT_EQ(ScanString("12345", "%*d", ScanArg::Width(3), v), 1);
  EXPECT_EQ(v, 123);
  // "h" stores 16 bits, leaving the rest of a wider destination alone.
  v = kUntouched;
  // "h" stores only the low 16 bits of 70000 and leaves the upper half of v as it was.
  EXPECT_EQ(ScanString("70000", "%hd", v), 1);
  EXPECT_EQ(v, (kUntouched & ~0xFFFF) | (70000 & 0xFFFF));
  int16_t h = 0;
  EXPECT_EQ(ScanString("-2", "%hi", h), 1);
  EXPECT_EQ(h, -2);
  // A destination narrower than the store keeps the low bits and nothing beyond it.
  EXPECT_EQ(ScanString("70000", "%d", h), 1);
  EXPECT_EQ(h, static_cast<int16_t>(70000 & 0xFFFF));
}

TEST(StringScannerTest, SequencesAndWhereTheScanEnds) {
  int32_t a = kUntouched, b = kUntouched;
  // %f is not converted, so the scan stops there with one conversion and b untouched.
  EXPECT_EQ(ScanString("7 3.5", "%d %f", a, b), 1);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, kUntouched);

  EXPECT_EQ(ScanString("12:34", "%d:%d", a, b), 2);
  EXPECT_EQ(b, 34);
  b = kUntouched;
  // The literal ':' in the format does not match '-', so the second %d never runs.
  EXPECT_EQ(ScanString("12-34", "%d:%d", a, b), 1);
  EXPECT_EQ(b, kUntouched);
  EXPECT_EQ(ScanString("a%9", "a%%%d", a), 1);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(ScanString("ab", "a%%%d", a), 0);
  EXPECT_EQ(ScanString("x \t\n 5", "x %d", a), 1);
  EXPECT_EQ(a, 5);

  char s[8] = "XXXXXXX";
  int32_t n = kUntouched;
  // %n stores the 2 characters consumed so far, and it is not counted in the result.
  EXPECT_EQ(ScanString("ab cd", "%s%n", s, n), 1);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(n, 2);
  std::strcpy(s, "keep");
  EXPECT_EQ(ScanString("ab cd", "%n%s", n, s), 0);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(s, "keep");
  // White space only is consumed by %s, which stores an empty text and counts.
  EXPECT_EQ(ScanString("   ", "%s", s), 1);
  EXPECT_STREQ(s, "");
  // %3s takes "abc", then %s reads "def" into the same buffer.
  EXPECT_EQ(ScanString("abcdef", "%3s%s", s, s), 2);
  EXPECT_STREQ(s, "def");
}

TEST(StringScannerTest, CharactersAndScansets) {
  char c[8] = "XXXXXXX";
  EXPECT_EQ(ScanString("xyz", "%c", c), 1);
  EXPECT_STREQ(c, "xXXXXXX");
  EXPECT_EQ(ScanString(" ab", "%3c", c), 1);  // no white-space skipping, no terminator
  EXPECT_STREQ(c, " abXXXX");
  EXPECT_EQ(ScanString("ab", "%5c%d", c, c), 1);  // stops at the input's end

  char s[8];
  char t[8];
  EXPECT_EQ(ScanString("abc1", "%[a-z]", s), 1);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(ScanString("x,y", "%[^,],%s", s, t), 2);
  EXPECT_STREQ(s, "x");
  EXPECT_STREQ(t, "y");
  // The width 2 limits the scanset to "ab", which leaves "c" for %s.
  EXPECT_EQ(ScanString("abc", "%2[abc]%s", s, t), 2);
  EXPECT_STREQ(s, "ab");
  EXPECT_STREQ(t, "c");
  std::strcpy(s, "keep");
  EXPECT_EQ(ScanString("123", "%[a-z]", s), 0);
  EXPECT_STREQ(s, "keep");
  // A scanset with no closing "]" reads up to the format's end.
  EXPECT_EQ(ScanString("aab", "%[a", s), 1);
  EXPECT_STREQ(s, "aa");
}

TEST(StringScannerTest, ScanSetMembership) {
  struct Case {
    const char* set;
    char c;
    int match;
  };
  // A reversed range such as "z-a" matches only its three characters as literals. A dash at either
  // end is a literal, and a leading "]" closes the set. The text's terminator never matches, even
  // with "^".
  const std::vector<Case> cases = {
      {"a-z]", 'm', 1}, {"a-z]", '-', 0}, {"z-a]", 'm', 0}, {"z-a]", '-', 1}, {"z-a]", 'a', 1},
      {"^a]", 'b', 1},  {"^a]", 'a', 0},  {"^a]", '\0', 0}, {"-a]", '-', 1},  {"a-]", '-', 1},
      {"]", ']', 0},    {"^]", 'x', 1},   {"a-c-e]", 'd', 1}, {"0-9", '5', 1}, {"a]b", 'b', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanSetMatch(c.set, c.c), c.match) << c.set << " " << c.c;
}

TEST(StringScannerTest, DestinationsAreNeverOverrun) {
  struct Guarded {
    char text[4];
    char guard[4];
  };
  Guarded g{};
  std::memset(g.guard, 'G', sizeof g.guard);
  int32_t v = kUntouched;
  // The text is cut to its destination, but the input is consumed as the width says.
  EXPECT_EQ(ScanString("abcdefgh 5", "%s %d", g.text, v), 2);
  EXPECT_STREQ(g.text, "abc");
  EXPECT_EQ(v, 5);
  // %5c consumes "abcde", then %s stores "fg".
  EXPECT_EQ(ScanString("abcdefg", "%5c%s", g.text, g.text), 2);
  EXPECT_STREQ(g.text, "fg");
  EXPECT_EQ(ScanString("abcdef1", "%[a-z]%d", g.text, v), 2);
  EXPECT_STREQ(g.text, "abc");
  EXPECT_EQ(v, 1);
  EXPECT_EQ(std::string(g.guard, 4), "GGGG");

  // A destination with no room stores nothing; a missing destination ends the scan.
  char one = 'Z';
  // ScanArg(&one, 0) has no room, so nothing is stored, yet the conversion still counts.
  EXPECT_EQ(ScanString("abc", "%s", ScanArg(&one, 0)), 1);
  EXPECT_EQ(one, 'Z');
  EXPECT_EQ(ScanString("1 2", "%d %d", v), 1);
  EXPECT_EQ(ScanString("12345", "%*d"), 0);
  // The width is taken from the argument, but no destination follows, so nothing is counted.
  EXPECT_EQ(ScanString("12345", "%d", ScanArg::Width(3)), 0);
  const ScanArg none[1] = {};
  // ScanStringV takes an array and its length. An empty ScanArg or a null array ends the scan at
  // once.
  EXPECT_EQ(ScanStringV("12", "%d", none, 1), 0);
  EXPECT_EQ(ScanStringV("12", "%d", nullptr, 3), 0);
}

TEST(StringScannerTest, IntegerReadersMoveTheCursorOnlyOverADigit) {
  const char* text = "  12x";
  const char* p = text;
  // Leading blanks are skipped, and the cursor stops at 'x' after the two digits.
  EXPECT_EQ(ScanInteger(p, 0, 10), 12);
  EXPECT_EQ(p, text + 4);
  for (const char* bad : {"abc", "  -", "+x", ""}) {
    p = bad;
    EXPECT_EQ(ScanInteger(p, 0, 10), 0);
    EXPECT_EQ(p, bad);
    EXPECT_EQ(ScanDecimal(p, 0), 0);
    EXPECT_EQ(p, bad);
  }
  p = "-5";
  // With width 1 the sign fills the width, so no digit is read.
  EXPECT_EQ(ScanInteger(p, 1, 10), 0);  // the sign uses the whole width
  p = "0777";
  // Base 0 takes the leading 0 as octal, and width 3 reads "077", leaving "7".
  EXPECT_EQ(ScanInteger(p, 3, 0), 077);
  EXPECT_STREQ(p, "7");

  EXPECT_EQ(DigitValue('7', 10), 7);
  EXPECT_EQ(DigitValue('a', 16), 10);
  EXPECT_EQ(DigitValue('Z', 36), 35);
  // A digit outside its base gives -1, as '8' does in base 8.
  EXPECT_EQ(DigitValue('8', 8), -1);
  EXPECT_EQ(DigitValue('g', 16), -1);
  EXPECT_EQ(DigitValue('.', 10), -1);
}

}  // namespace
