#include "driver/statement_splitter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int Offset(const char* found, const std::string& s) { return found == nullptr ? -1 : int(found - s.data()); }

TEST(StatementSplitter, FindUnquotedSkipsQuotedTexts) {
  struct Case {
    const char* text;
    char c;
    int expected;
  } cases[] = {
      {"a = 1 : b = 2", ':', 6},
      {"s = \"x:y\" : b", ':', 10},
      {"s = \"say \"\"hi:\"\" now\" : b", ':', 22},
      {"s = \"open: b", ':', -1},  // an unterminated quote ends the search
      {"no colon", ':', -1},
      {"x = 1 ' c", '\'', 6},
      {"s = \"it's\" ' c", '\'', 11},
      {"\"a:\"\":\"b:\":c", ':', 8},  // a doubled quote does not end the first text
      {"abcdefghijklmnopqrstuvwxyz0123456789\"::::::::::::::::::::\"x:", ':', 59},  // past long runs
      {"x = \"ab\" c", '"', 7},  // a quote is found as the end of the first text
      {"", ':', -1},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(Offset(FindUnquoted(s.data(), c.c), s), c.expected) << c.text;
  }
  std::string q = "\"ab\"\"c\" d";
  EXPECT_EQ(Offset(SkipQuoted(q.data()), q), 6);
  EXPECT_EQ(Offset(SkipQuoted(q.data() + 7), q), 7);
  std::string open = "\"abc";
  EXPECT_EQ(SkipQuoted(open.data()), nullptr);
}

TEST(StatementSplitter, FindKeywordNeedsSeparatorsOnBothSides) {
  struct Case {
    const char* text;
    const char* keyword;
    int expected;
  } cases[] = {
      {"If x > 1 Then y = 2", "THEN", 8},
      {"If (x)then y", "THEN", 5},
      {"If x Then", "THEN", 4},             // the end of the text ends the keyword
      {"If xThen y", "THEN", -1},
      {"If x Thenx y", "THEN", -1},
      {"If s = \" then \" Then", "THEN", 15},
      {"y = 1 else z", "ELSE", 5},
      {"If x", "THEN", -1},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(Offset(FindKeyword(s.data(), c.keyword, 4), s), c.expected) << c.text;
  }
}

}  // namespace
