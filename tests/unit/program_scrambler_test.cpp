#include "expr/program_scrambler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/diagnostics.h"

namespace {

std::string Scrambled(std::string text) {
  ScrambleBytes(kSignatureSeed, text.data(), static_cast<int32_t>(text.size()));
  return text;
}

std::FILE* FileWith(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

struct ReadLine {
  std::string text;
  int lineAfter;     // gCurrentLine after the read (starting from 0 for every line)
  int commentAt;     // offset of the comment apostrophe, -1 when none
};

// How the reader gets its bytes: plain text through the stream's buffer or a file-data buffer of its
// own, or the scrambled form.
enum class Form { kStream, kBuffered, kScrambled };
constexpr Form kForms[] = {Form::kStream, Form::kBuffered, Form::kScrambled};

// Reads every logical line of `bytes` in that form, with a line buffer (and file-data buffer) of `size`
// bytes.
std::vector<ReadLine> ReadAll(const std::string& bytes, Form form, int32_t size = 512) {
  bool scrambled = form == Form::kScrambled;
  std::FILE* f = FileWith(scrambled ? Scrambled(bytes) : bytes);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  std::vector<char> line(static_cast<size_t>(size));
  LogicalLineReader reader;
  reader.file = f;
  if (form != Form::kStream) reader.data = data.data();
  if (scrambled) {
    reader.scrambled = true;
    reader.state = kSignatureSeed;
  }
  std::vector<ReadLine> lines;
  for (;;) {
    gCurrentLine = 0;
    char* comment = nullptr;
    char* got = ReadLogicalLine(line.data(), size, &reader, &comment);
    if (got == nullptr) break;
    lines.push_back({got, gCurrentLine, comment == nullptr ? -1 : static_cast<int>(comment - got)});
  }
  std::fclose(f);
  return lines;
}

TEST(ProgramScrambler, KeyStreamStartsFromTheSignatureSeed) {
  // Seed 0x5A3C: first key (0x5A + rotl(0x3C)) = 0xD2, then (0x3C + rotl(0xD2) = 0x3C + 0xA5) = 0xE1.
  uint8_t bytes[3] = {0x00, 0x00, 'A'};
  uint16_t state = ScrambleBytes(kSignatureSeed, bytes, 2);
  EXPECT_EQ(bytes[0], 0xD2);
  EXPECT_EQ(bytes[1], 0xE1);
  EXPECT_EQ(state, 0xD2E1);
  // Any text scrambled from the seed starts with a byte whose high bit is set.
  for (int c = 0; c < 0x80; ++c) {
    uint8_t b = static_cast<uint8_t>(c);
    ScrambleBytes(kSignatureSeed, &b, 1);
    EXPECT_NE(b & 0x80, 0) << c;
  }
}

TEST(ProgramScrambler, ScramblingTwiceGivesTheTextBackAndPiecesChain) {
  std::string text = "BeginProg\r\n  Scan (1,Sec,3,0)\r\nNextScan\r\nEndProg\r\n";
  std::string once = Scrambled(text);
  EXPECT_NE(once, text);
  EXPECT_EQ(Scrambled(once), text);
  std::string pieces = text;
  uint16_t state = ScrambleBytes(kSignatureSeed, pieces.data(), 7);
  ScrambleBytes(state, pieces.data() + 7, static_cast<int32_t>(pieces.size() - 7));
  EXPECT_EQ(pieces, once);
}

TEST(ProgramScrambler, ContinuationTest) {
  struct Case {
    const char* line;
    int expected;         // offset of the "_" returned, -1 for null
    int comment;          // offset stored through the comment word, -1 for null
    int withoutComment;   // result without a comment word
  } cases[] = {
      {"a = 1 _\n", 6, -1, 6},
      {"a = 1 \t_ \r\n", 7, -1, 7},
      {"a = 1 _ ' note\n", 6, 8, -1},
      {"a = 1 ' note _\n", -1, 6, -1},
      {"s = \"it's\" _\n", 11, -1, 11},
      {"a = 1_\n", -1, -1, -1},
      {"_\n", -1, -1, -1},
      {" _", 1, -1, 1},
      {"'_\n", -1, 0, -1},
  };
  for (const Case& c : cases) {
    std::string s = c.line;
    char* start = s.data();
    char* last = start + s.size() - 1;
    char* comment = reinterpret_cast<char*>(1);
    char* got = IsContinuationLine(start, last, &comment);
    EXPECT_EQ(got == nullptr ? -1 : got - start, c.expected) << c.line;
    EXPECT_EQ(comment == nullptr ? -1 : comment - start, c.comment) << c.line;
    got = IsContinuationLine(start, last, nullptr);
    EXPECT_EQ(got == nullptr ? -1 : got - start, c.withoutComment) << c.line;
  }
}

TEST(ProgramScrambler, PlainAndScrambledFilesReadTheSameLogicalLines) {
  std::string lf = "BeginProg\nx = 1 + _ ' first part\n  2 ' sum\ny = \"a'b\" ' c\nlast _\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::vector<ReadLine> expected = {
      {"BeginProg\n", 0, -1},
      {"x = 1 +   2 ' sum\n", 1, 12},
      {"y = \"a'b\" ' c\n", 0, 10},
      {"last ", 0, -1},  // the file ends after a continuation: the line stops before its "_"
  };
  for (const std::string& text : {lf, crlf}) {
    for (Form form : kForms) {
      int f = static_cast<int>(form);
      std::vector<ReadLine> got = ReadAll(text, form);
      ASSERT_EQ(got.size(), expected.size()) << f;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << i << " form " << f;
        EXPECT_EQ(got[i].lineAfter, expected[i].lineAfter) << i;
        EXPECT_EQ(got[i].commentAt, expected[i].commentAt) << i;
      }
    }
  }
}

TEST(ProgramScrambler, LongLinesStopWithAFullBuffer) {
  // A buffer of 16 bytes holds 15 characters; the rest of the physical line is the next read.
  std::string text = std::string(20, 'a') + "\r\nb\r\n";
  for (Form form : kForms) {
    std::vector<ReadLine> got = ReadAll(text, form, 16);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, std::string(15, 'a'));
    EXPECT_EQ(got[1].text, "aaaaa\n");
    EXPECT_EQ(got[2].text, "b\n");
  }
  for (Form form : {Form::kStream, Form::kBuffered}) {
    // A CR without LF stays in a plain line (the scrambled reader drops every CR), also at the end.
    std::vector<ReadLine> lone = ReadAll("a\rb _\r\nc\r", form);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].text, "a\rb c\r");
    EXPECT_EQ(lone[0].lineAfter, 1);
    // A CR LF whose LF just fits is read as the line end.
    std::vector<ReadLine> got = ReadAll(std::string(14, 'c') + "\r\n", form, 16);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, std::string(14, 'c') + "\n");
    // A CR that is the last byte of a 16-byte file-data buffer, its LF or other byte in the next one.
    got = ReadAll("aaaaa\nbbbbbbbbb\r\nc", form, 16);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].text, "bbbbbbbbb\n");
    EXPECT_EQ(got[2].text, "c");
    got = ReadAll("aaaaa\nbbbbbbbbb\rc\n", form, 16);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].text, "bbbbbbbbb\rc\n");
    // NUL bytes are kept as they are.
    got = ReadAll(std::string("a\0b\nc", 5), form);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "a");  // the line as a C string ends at the NUL
    EXPECT_EQ(got[1].text, "c");
  }
}

TEST(ProgramScrambler, WrittenBlocksReadBackAndThePlainReaderRefusesCommentedContinuations) {
  std::FILE* f = std::tmpfile();
  uint16_t state = kSignatureSeed;
  std::string a = "one _\n";
  std::string b = "two\n' three _\nfour\n";
  EXPECT_EQ(WriteScrambledBlock(f, &state, a.data(), static_cast<int32_t>(a.size())), 6);
  EXPECT_EQ(WriteScrambledBlock(f, &state, b.data(), static_cast<int32_t>(b.size())),
            static_cast<int32_t>(b.size()));
  std::rewind(f);
  char line[64];
  LogicalLineReader reader;
  reader.file = f;
  uint8_t data[64];
  reader.data = data;
  reader.scrambled = true;
  reader.state = kSignatureSeed;
  EXPECT_STREQ(ReadLogicalLine(line, 64, &reader, nullptr), "one two\n");
  // The "_" stands inside the comment: no continuation.
  EXPECT_STREQ(ReadLogicalLine(line, 64, &reader, nullptr), "' three _\n");
  EXPECT_STREQ(ReadLogicalLine(line, 64, &reader, nullptr), "four\n");
  EXPECT_EQ(ReadLogicalLine(line, 64, &reader, nullptr), nullptr);
  std::fclose(f);

  std::FILE* plain = FileWith("x _ ' c\ny\n");
  EXPECT_STREQ(ReadLogicalLinePlain(line, 64, plain), "x _ ' c\n");
  EXPECT_STREQ(ReadLogicalLinePlain(line, 64, plain), "y\n");
  EXPECT_EQ(ReadLogicalLinePlain(line, 64, plain), nullptr);
  std::fclose(plain);
}

}  // namespace
