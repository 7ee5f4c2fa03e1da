/*
 * Checks the function-name table and its lookup. An index of CRCs over the names is sorted by
 * signed CRC and binary-searched. LookupFunction hashes a word without regard to case, finds its
 * entry and fills gCurrentFunction with the entry's number, argument code and check. It returns
 * the token class, or kTokenNotFunction when there is no match. The cases cover every entry in
 * three casings, argument codes built by hand, the text form of SecsSince1990, words that are not
 * functions, and words that share a CRC with a function name.
 */
#include "expr/function_table.h"
#include "expr/function_rows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "crc_forge.h"

namespace {

std::string Lower(const char* name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Lowercases every second character starting from the first, so "SIN" becomes "sIn"; letters in
// odd positions are left as they are.
std::string Mixed(const char* name) {
  std::string s(name);
  for (size_t i = 0; i < s.size(); i += 2) {
    s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  }
  return s;
}

TEST(FunctionTableTest, IndexCoversEveryEntryOnceSortedAsSignedWithoutCollisions) {
  const FunctionIndexPair* index = FunctionNameIndex();
  std::vector<bool> seen(kFunctionCount);
  // Each entry must appear exactly once and the CRCs must strictly rise, so no two names share a
  // CRC and the binary search has a single answer.
  for (int i = 0; i < kFunctionCount; ++i) {
    ASSERT_GE(index[i].entry, 0);
    ASSERT_LT(index[i].entry, kFunctionCount);
    EXPECT_FALSE(seen[index[i].entry]) << index[i].entry;
    seen[index[i].entry] = true;
    if (i > 0) {
      EXPECT_LT(index[i - 1].crc, index[i].crc) << kFunctionTable[index[i].entry].name;
    }
  }
  // The signed order puts CRCs with the top bit set first.
  EXPECT_LT(index[0].crc, 0);
  EXPECT_EQ(FindFunctionIndex(index, 0, kFunctionCount - 1, index[0].crc), index[0].entry);
  // An upper bound below the lower bound is an empty range, and the search gives -1 for it.
  EXPECT_EQ(FindFunctionIndex(index, 0, -1, index[0].crc), -1);
}

TEST(FunctionTableTest, EveryNameIsFoundInAnyCaseExceptDate) {
  for (int i = 0; i < kFunctionCount; ++i) {
    const FunctionTableEntry& entry = kFunctionTable[i];
    for (const std::string& name : {std::string(entry.name), Lower(entry.name), Mixed(entry.name)}) {
      // Cleared before each lookup so that fields left over from the previous name cannot make a
      // lookup that fails to fill them pass.
      gCurrentFunction = {};
      int32_t token = LookupFunction(name.c_str());
      // DATE is an entry in the table, but looking it up by name never finds it.
      if (std::strcmp(entry.name, "DATE") == 0) {
        EXPECT_EQ(token, kTokenNotFunction);
        continue;
      }
      ASSERT_EQ(token, static_cast<int32_t>(entry.tokenClass)) << name;
      EXPECT_EQ(gCurrentFunction.number, static_cast<int32_t>(entry.number)) << name;
      EXPECT_EQ(gCurrentFunction.argumentCode, entry.argumentCode) << name;
      EXPECT_EQ(gCurrentFunction.check, entry.check) << name;
    }
  }
}

TEST(FunctionTableTest, EntriesFromTheTable) {
  struct Case {
    const char* name;
    int32_t token;
    int32_t number;
    uint32_t argumentCode;
    bool check;
  };
  // Argument codes by hand: count in bits 0-3, then F 0, S 1, L 2, R 3 two bits each from bit 4.
  const Case cases[] = {
      {"NOT", 267, 267, 0, false},
      {"<<", 314, 314, 0, false},
      {"LN", 295, 8, 1, false},
      {"LOG", 295, 8, 1, false},
      {"INTDV", 311, 8, 0, false},
      {"TANH", 295, 88, 1, false},
      {"IIF", 295, 30, 3 | 3u << 6 | 3u << 8, false},
      {"CHR$", 312, 229, 1 | 2u << 4, false},
      {"MID", 312, 230, 3 | 1u << 4 | 2u << 6 | 2u << 8, false},
      {"TIMEINTOINTERVAL", 295, 33, 3, true},
      {"ENCRYPTION", 309, 87, 177911, true},
      {"DAYLIGHTSAVING", 309, 83, 8 | 0xAAAAu << 4, false},
      {"PPPOPEN", 312, 244, 0, true},
      {"EMAILRECV", 309, 69, 6 | 0x555u << 4, true},
      {"CTYPE", 312, 93, 0, true},
      {"ABSLONG", 309, 96, 0, true},
      {"FINDSPA", 309, 280, 4 | 3u << 4 | 3u << 6 | 2u << 8 | 3u << 10, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LookupFunction(c.name), c.token) << c.name;
    EXPECT_EQ(gCurrentFunction.number, c.number) << c.name;
    EXPECT_EQ(gCurrentFunction.argumentCode, c.argumentCode) << c.name;
    EXPECT_EQ(gCurrentFunction.check != nullptr, c.check) << c.name;
  }
  // 177911 has 7 in bits 0-3. Argument 3 sits in bits 10-11, and (177911 >> 10) & 3 = 173 & 3 = 1,
  // which is text. Argument 4 sits in bits 12-13, and 43 & 3 = 3, which is by reference.
  EXPECT_EQ(ArgumentCount(177911), 7);
  EXPECT_EQ(ArgumentKindAt(177911, 3), kArgText);
  EXPECT_EQ(ArgumentKindAt(177911, 4), kArgByReference);
}

TEST(FunctionTableTest, SecsSince1990TurnsIntoTheDateTextOnlyWithTextOnTop) {
  EXPECT_EQ(LookupFunction("SecsSince1990"), 309);
  EXPECT_EQ(gCurrentFunction.number, 80);
  // With the second argument true, meaning text is on top, the same name maps to a different token
  // class and function number.
  EXPECT_EQ(LookupFunction("SecsSince1990", true), 312);
  EXPECT_EQ(gCurrentFunction.number, 253);
  EXPECT_EQ(gCurrentFunction.argumentCode, 162u);
  EXPECT_EQ(gCurrentFunction.check, nullptr);
  EXPECT_EQ(LookupFunction("date", true), kTokenNotFunction);
}

TEST(FunctionTableTest, WordsThatAreNoFunctionGive281) {
  for (const char* word : {"", "SINX", "SI", "Timer1", "Public", "DATE", "SIN "}) {
    EXPECT_EQ(LookupFunction(word), kTokenNotFunction) << word;
  }
  EXPECT_EQ(LookupFunction(nullptr), kTokenNotFunction);
}

TEST(FunctionTableTest, AWordWhoseCrcCollidesWithAFunctionNameIsNoFunction) {
  for (const char* name : {"SIN", "ABSLONG", "SecsSince1990"}) {
    // CollidingWord builds a different word with the same case-insensitive CRC. The colliding word
    // is not found while the real name is, so the lookup must compare the name itself and not rely
    // on the CRC alone.
    std::string word = CollidingWord(Crc32NoCase(name, static_cast<int32_t>(std::strlen(name)), 0));
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(LookupFunction(word.c_str()), kTokenNotFunction) << name;
    EXPECT_NE(LookupFunction(name), kTokenNotFunction) << name;
  }
}


}  // namespace
