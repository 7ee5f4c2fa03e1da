/*
 * Tests the statement-record helpers: parameter specs parsed into zero-ended code arrays, the
 * packing of header words, and the statement buffer that pass 1 fills. StatementBufferTest resets
 * diagnostics and the buffer before each test. Its records are opened, extended with
 * PutStatementWord or PutStatementText, closed, and then walked with FirstStatementHeader and
 * NextStatementHeader. In each record the word before the header holds the line number, and
 * parameter position pos is read at h[pos - 1]. The growth tests check that the buffer grows in
 * 10000-byte steps, zeroes the new part and keeps every earlier word in place.
 */
#include "values/statement_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {

// Each case checks the count returned, each code, the zero written after the last code, and that a
// code counts as optional (at or above kOptionalParam) exactly when its value is above 100.
TEST(ParamSpec, ReadsCodesAndEndsThemWithZero) {
  struct Case {
    const char* paramSpec;
    int count;
    int32_t codes[4];
  };
  const Case cases[] = {
      {"", 0, {0}},
      {nullptr, 0, {0}},
      {"108", 1, {108, 0}},
      {"1,39,1,1", 4, {1, 39, 1, 1}},
      {"29,27,127", 3, {29, 27, 127, 0}},
      {"26,25,125", 3, {26, 25, 125, 0}},
  };
  for (const Case& c : cases) {
    int32_t codes[kMaxSpecCodes + 1];
    // The 0x55 fill shows that the zero checked at codes[n] was written by ParseParamSpec and is
    // not a leftover.
    std::memset(codes, 0x55, sizeof codes);
    int n = ParseParamSpec(c.paramSpec, codes);
    ASSERT_EQ(n, c.count) << (c.paramSpec ? c.paramSpec : "null");
    for (int k = 0; k < n; ++k) EXPECT_EQ(codes[k], c.codes[k]) << c.paramSpec << " " << k;
    EXPECT_EQ(codes[n], 0);
    for (int k = 0; k < n; ++k) {
      bool optional = codes[k] >= kOptionalParam;
      EXPECT_EQ(optional, c.codes[k] > 100);
    }
  }
}

// Nineteen codes fill codes[0] to codes[18], and the terminator lands in codes[19]. A spec of 30
// codes still returns 19, so the array of kMaxSpecCodes + 1 entries is never overrun.
TEST(ParamSpec, NineteenCodesFillTheArrayAndMoreAreNotRead) {
  const char* longest = "1,1,1,29,29,29,29,29,29,29,29,29,29,129,129,129,129,129,129";
  int32_t codes[kMaxSpecCodes + 1];
  EXPECT_EQ(ParseParamSpec(longest, codes), 19);
  EXPECT_EQ(codes[18], 129);
  EXPECT_EQ(codes[19], 0);
  std::string tooLong;
  // Builds "2,2,...,2" with 30 codes.
  for (int k = 0; k < 30; ++k) tooLong += k ? ",2" : "2";
  EXPECT_EQ(ParseParamSpec(tooLong.c_str(), codes), 19);
  EXPECT_EQ(codes[19], 0);
}

TEST(ParameterWord, HeaderAndTypeClassBits) {
  // The index sits in the low 10 bits and the length starts at bit 10, so 392 and 1023 pack to 392
  // | 1023 << 10.
  uint32_t h = MakeHeader(392, 1023);
  EXPECT_EQ(HeaderIndex(h), 392);
  EXPECT_EQ(HeaderLength(h), 1023);
  EXPECT_EQ(h, 392u | (1023u << 10));
  EXPECT_EQ(ParamTypeClass(0xFFFFFFFFu), 0x0EC00000u);
  // ParamTypeClass keeps only the type-class bits, so the not-constant flag and the low value 5
  // drop out.
  EXPECT_EQ(ParamTypeClass(kParamLong | kParamNotConstant | 5), kParamLong);
  EXPECT_EQ(kParamTypeClassDeferredMask, kParamTypeClassMask | kParamDeferred);
  EXPECT_EQ(ParamKindWords(kParamTextVariable), 3);
  EXPECT_EQ(ParamKindWords(kParamForClause), 4);
  EXPECT_EQ(ParamKindWords(kParamDimList), 0);
  // Kinds with no known word count give -1, while a dim list gives 0 words.
  EXPECT_EQ(ParamKindWords(15), -1);
  EXPECT_EQ(ParamKindWords(101), -1);
}

class StatementBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetDiagnostics();
    ResetStatementBuffer();
  }
  // Adds a record of `words` words (line = its number) whose parameters hold 1000 * number + position.
  static void AddFilled(int index, int words) {
    // Records are numbered 1, 2, 3 in the order they are added. Each word's value, 1000 * number +
    // pos, names both its record and its position, so ExpectFilled can catch any word that a
    // growth moved or lost.
    int number = gStatementCount + 1;
    OpenStatementRecord(index, number, 2);  // the words then extend it one by one
    for (int pos = 2; pos < words; ++pos) PutStatementWord(pos, static_cast<uint32_t>(1000 * number + pos));
    CloseStatementRecord();
  }
  static void ExpectFilled(int count) {
    uint32_t* h = FirstStatementHeader();
    for (int number = 1; number <= count; ++number) {
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(h[-1], static_cast<uint32_t>(number));
      for (int pos = 2; pos < HeaderLength(*h); ++pos) {
        ASSERT_EQ(h[pos - 1], static_cast<uint32_t>(1000 * number + pos)) << number << " " << pos;
      }
      h = NextStatementHeader(h);
    }
  }
};

TEST_F(StatementBufferTest, RecordLayout) {
  EXPECT_EQ(StatementBufferSize(), 10000);
  EXPECT_EQ(FirstStatementHeader(), nullptr);

  OpenStatementRecord(9, 3, 2);  // BEGINPROG: no parameters
  CloseStatementRecord();
  OpenStatementRecord(2, 4, 6);  // Scan (1, Sec, 3, 0)
  PutStatementWord(2, 1);
  PutStatementWord(3, 2);
  PutStatementWord(4, 3);
  PutStatementWord(5, 0);
  CloseStatementRecord();
  OpenStatementRecord(4, 5, 4);  // a name of 3 characters, then one of 4, then an empty one
  int32_t pos = 2;
  // The text words returned here are 2 for "abc", 3 for "abcd" and 2 for "", which matches
  // TextParamWords and the zero padding in `expected`.
  pos += PutStatementText(pos, "abc", 3);
  EXPECT_EQ(pos, 4);
  pos += PutStatementText(pos, "abcd", 4);
  EXPECT_EQ(pos, 7);
  pos += PutStatementText(pos, "", 0);
  EXPECT_EQ(pos, 9);
  PutStatementWord(pos, kOmittedParam);
  CloseStatementRecord();

  EXPECT_EQ(gStatementCount, 3);
  // The cursor counts bytes, and each record's length includes its line word and header: (2 + 6 +
  // 10) words * 4 = 72.
  EXPECT_EQ(gStatementCursor, (2 + 6 + 10) * 4);
  uint32_t* h = FirstStatementHeader();
  EXPECT_EQ(h[-1], 3u);
  EXPECT_EQ(*h, MakeHeader(9, 2));
  h = NextStatementHeader(h);
  EXPECT_EQ(h[-1], 4u);
  EXPECT_EQ(HeaderIndex(*h), 2);
  EXPECT_EQ(HeaderLength(*h), 6);
  EXPECT_EQ(h[1], 1u);
  EXPECT_EQ(h[4], 0u);
  h = NextStatementHeader(h);
  EXPECT_EQ(HeaderLength(*h), 10);
  const auto* bytes = reinterpret_cast<const uint8_t*>(h + 1);
  const uint8_t expected[] = {'a', 'b', 'c', 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  // The omitted marker was put at position 9, so it is read at h[8].
  EXPECT_EQ(h[8], kOmittedParam);
  EXPECT_EQ(TextParamWords(3), 2);
  EXPECT_EQ(TextParamWords(4), 3);
}

TEST_F(StatementBufferTest, GrowsByAStepWhenFewerThanTheReserveIsFree) {
  // 225 records of 10 words leave exactly 1000 bytes free: no growth yet.
  for (int k = 0; k < 225; ++k) AddFilled(6, 10);
  // 225 records * 10 words * 4 bytes = 9000 bytes, which leaves 1000 of the 10000 bytes free.
  EXPECT_EQ(gStatementCursor, 9000);
  AddFilled(6, 1);
  EXPECT_EQ(StatementBufferSize(), 10000);
  // 9008 bytes used: the next statement grows the buffer before it is added.
  EXPECT_EQ(gStatementCursor, 9008);
  // With only 992 bytes free, fewer than the 1000-byte reserve, this statement grows the buffer by
  // one 10000-byte step.
  AddFilled(6, 10);
  EXPECT_EQ(StatementBufferSize(), 20000);
  ExpectFilled(gStatementCount);
  // The new part is zeroed.
  const auto* bytes = reinterpret_cast<const uint8_t*>(gStatementBuffer);
  for (int32_t b = gStatementCursor; b < StatementBufferSize(); ++b) ASSERT_EQ(bytes[b], 0) << b;
}

TEST_F(StatementBufferTest, ALongRecordNeverOverrunsTheBuffer) {
  // 1000 bytes free before the statement, then a record of 1000 words (an argument list of hundreds).
  for (int k = 0; k < 225; ++k) AddFilled(6, 10);
  ASSERT_EQ(StatementBufferSize(), 10000);
  // 1000 words are 4000 bytes, more than the 1000 bytes free, so the buffer must grow while the
  // words are being put.
  AddFilled(4, 1000);
  EXPECT_EQ(StatementBufferSize(), 20000);
  // A further one of the largest length, and long texts, each grow by whole steps as they go.
  AddFilled(4, kMaxStatementWords);
  OpenStatementRecord(4, gStatementCount + 1, 2);
  std::string text(4000, 'x');
  int32_t pos = 2;
  for (int k = 0; k < 3; ++k) pos += PutStatementText(pos, text.c_str(), 300);
  CloseStatementRecord();
  // However large the records, the size stays a whole number of 10000-byte steps, and the cursor
  // never passes it.
  EXPECT_EQ(StatementBufferSize() % 10000, 0);
  EXPECT_GE(StatementBufferSize(), gStatementCursor);
  // The last record holds text, not the AddFilled pattern, so it is left out of the check.
  ExpectFilled(gStatementCount - 1);
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(StatementBufferTest, WordsBeyondTheLengthFieldAreRefused) {
  OpenStatementRecord(4, 1, 2);
  // A word at position kMaxStatementWords is refused and the length stays 2. A word one position
  // lower stretches the length to kMaxStatementWords.
  PutStatementWord(kMaxStatementWords, 7);
  EXPECT_EQ(HeaderLength(*OpenStatementHeader()), 2);
  PutStatementWord(kMaxStatementWords - 1, 7);
  EXPECT_EQ(HeaderLength(*OpenStatementHeader()), kMaxStatementWords);
  CloseStatementRecord();
  EXPECT_EQ(gStatementCursor, kMaxStatementWords * 4);
}

}  // namespace
