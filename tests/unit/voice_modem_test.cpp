// The voice modem: phrase codes of numbers, the word list beside the compiler, the phrase texts of
// VoicePhrases at compile and run time, and the voice sequence's checks.
#include "comms/voice_modem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comms_fixture.h"
#include "statements/executors.h"
#include "driver/entry.h"
#include "expr/evaluator.h"
#include "program/general_instructions.h"

namespace {

std::string Codes(std::vector<int> codes) {
  std::string s;
  for (int c : codes) {
    s += '\x01';
    s += std::to_string(c);
    s += '&';
  }
  return s;
}

std::string LongPhrases(int32_t v) {
  char text[kVoiceNumberTextSize];
  char* end = FormatNumberAsVoicePhrases(text, &v, 497);
  EXPECT_EQ(end, text + std::strlen(text));
  return text;
}

std::string FloatPhrases(float v) {
  char text[kVoiceNumberTextSize];
  FormatNumberAsVoicePhrases(text, &v, 240);
  return text;
}

TEST(VoiceNumbers, GroupsOfMillionsThousandsAndHundreds) {
  const std::vector<std::pair<int32_t, std::vector<int>>> cases = {
      {0, {0}},
      {15, {15}},
      {42, {22, 2}},
      {305, {3, 28, 5}},
      {1200, {1, 29, 2, 28}},
      {2000000, {2, 30}},
      {-7, {67, 7}},
      {20, {20}},
      {999999, {9, 28, 27, 9, 29, 9, 28, 27, 9}},
      // Millions of a thousand or more keep their hundreds: 1,234,567,890.
      {1234567890, {1, 29, 2, 28, 21, 4, 30, 5, 28, 24, 7, 29, 8, 28, 27}},
      // The smallest LONG has a magnitude: minus 2,147,483,648.
      {INT_MIN, {67, 2, 29, 1, 28, 22, 7, 30, 4, 28, 26, 3, 29, 6, 28, 22, 8}},
  };
  for (const auto& [value, codes] : cases) EXPECT_EQ(LongPhrases(value), Codes(codes)) << value;
}

TEST(VoiceNumbers, FloatsTakeTheirWholePart) {
  EXPECT_EQ(FloatPhrases(-0.5f), Codes({67, 0}));
  EXPECT_EQ(FloatPhrases(42.9f), Codes({22, 2}));
  EXPECT_EQ(FloatPhrases(NAN), Codes({332, 199, 79}));
  EXPECT_EQ(FloatPhrases(-INFINITY), Codes({332, 199, 79}));
  // Beyond what can be said: the largest that can, 999,999,999,999.
  std::string largest = Codes({9, 28, 27, 9, 29, 9, 28, 27, 9, 30, 9, 28, 27, 9, 29, 9, 28, 27, 9});
  EXPECT_EQ(FloatPhrases(1e30f), largest);
  EXPECT_LT(largest.size(), static_cast<size_t>(kVoiceNumberTextSize));
}

class VoiceTest : public CommsTest {
 protected:
  void SetUp() override {
    CommsTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("orlc_voice_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::snprintf(gCompilerPath, sizeof gCompilerPath, "%s/orlc", dir.c_str());
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    gCompilerPath[0] = '\0';
    CommsTest::TearDown();
  }
  void WriteWordList(const std::string& text) {
    std::FILE* f = std::fopen((dir / "VOICE.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::filesystem::path dir;
};

TEST_F(VoiceTest, WordListLinesAreWordNumbers) {
  // CR LF line ends read as text; the last line has no line feed.
  WriteWordList("ZERO\r\nONE\nTWO\nTHREE");
  char* phrase = LoadVoiceWordList("two", nullptr);
  EXPECT_EQ(VoiceWordListState(), kWordListLoaded);
  ASSERT_NE(phrase, nullptr);
  EXPECT_EQ(std::string(phrase), Codes({2}));
  phrase = LoadVoiceWordList("Three", phrase);
  phrase = LoadVoiceWordList("zero", phrase);
  EXPECT_EQ(std::string(phrase), Codes({2, 3, 0}));
  // A word matches a whole line only.
  for (const char* word : {"tw", "twos", "ZER", "ONE TWO"}) EXPECT_EQ(FindVoiceWord(word), -1) << word;
  EXPECT_EQ(LoadVoiceWordList("four", phrase), phrase);
  EXPECT_EQ(LoadVoiceWordList("four", nullptr), nullptr);
}

TEST_F(VoiceTest, MissingWordListChangesNothing) {
  char* phrase = LoadVoiceWordList("one", nullptr);
  EXPECT_EQ(phrase, nullptr);
  EXPECT_EQ(VoiceWordListState(), kWordListMissing);
  // The file is not looked for again.
  WriteWordList("ONE\n");
  EXPECT_EQ(LoadVoiceWordList("one", nullptr), nullptr);
  EXPECT_EQ(Messages(), "");
}

TEST_F(VoiceTest, PhrasesBuiltWhileCompiling) {
  WriteWordList("ZERO\nONE\nTWO\nTHREE\n");
  auto* r = One<VoicePhrasesRecord>("VoicePhrases(SA, \"  one two,three, nine\")");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorVoicePhrases);
  ASSERT_EQ(r->phraseCount, 3);
  EXPECT_EQ(std::string(HostPtr<char>(r->phrases[0])), Codes({1, 2}));
  EXPECT_EQ(std::string(HostPtr<char>(r->phrases[1])), Codes({3}));
  EXPECT_EQ(r->phrases[2], 0u);  // no known word
  EXPECT_EQ(r->destination, AddressOf("SA"));
  EXPECT_EQ(r->elementSize, 8u);
  EXPECT_EQ(r->destinationEnd, AddressOf("SA") + 24);
  // At run time the phrase texts go into the elements; the third is empty.
  EXPECT_EQ(ExecVoicePhrases(AddrOf(r)), r->next);
  const char* sa = HostPtr<char>(AddressOf("SA"));
  EXPECT_EQ(std::string(sa), Codes({1, 2}).substr(0, 7));  // cut to the 8-byte element
  EXPECT_EQ(std::string(sa + 8), Codes({3}));
  EXPECT_EQ(std::string(sa + 16), "");
  EXPECT_EQ(Messages(), "");
  // A variable text builds nothing now and is warned about once the list is loaded.
  r = One<VoicePhrasesRecord>("VoicePhrases(SA, S)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->phraseCount, 0);
  EXPECT_EQ(Messages(), "line 1: Warning: COM517 word list cannot be a variable.\r\n");
}

TEST_F(VoiceTest, AtMostThirtyTwoPhrases) {
  WriteWordList("ONE\n");
  std::string text;
  for (int i = 0; i < 33; ++i) text += i == 0 ? "one" : ",one";
  auto* r = One<VoicePhrasesRecord>("VoicePhrases(SA, \"" + text + "\")");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->phraseCount, kMaxVoicePhrases);
  EXPECT_EQ(Messages(), "line 1: Maximum number of words is 32\r\n");
}

TEST_F(VoiceTest, RunTimeTextFillsElementsUntilTheEnd) {
  auto* r = One<VoicePhrasesRecord>("VoicePhrases(SA, S)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");  // the list was never loaded
  std::strcpy(HostPtr<char>(AddressOf("S")), "alpha,beta-long,c,d");
  EXPECT_EQ(ExecVoicePhrases(AddrOf(r)), r->next);
  const char* sa = HostPtr<char>(AddressOf("SA"));
  EXPECT_EQ(std::string(sa), "alpha");
  EXPECT_EQ(std::string(sa + 8), "beta-lo");  // cut to the element
  EXPECT_EQ(std::string(sa + 16), "c");
  // The warning names SA, not R declared after it.
  EXPECT_NE(Messages().find("Variable SA out of bounds."), std::string::npos) << Messages();
  EXPECT_EQ(r->warned, 1);
}

// A destination of 40 elements and a source text long enough for 33 phrases: at run time the count,
// not the destination, stops the copy.
class VoiceManyPhrasesTest : public VoiceTest {
 protected:
  void DeclareMoreVariables() override {
    VoiceTest::DeclareMoreVariables();
    DeclareArray("Words", kTypeString, 4, {40, 1, 1}, 1);
    DeclareArray("Text", kTypeString, 100, {1, 1, 1}, 0);
  }
};

TEST_F(VoiceManyPhrasesTest, RunTimeTextKeepsThirtyTwoPhrases) {
  auto* r = One<VoicePhrasesRecord>("VoicePhrases(Words, Text)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  std::string text;
  for (int i = 0; i < 33; ++i) {
    if (i != 0) text += ',';
    text += static_cast<char>('0' + i % 10);
  }
  std::strcpy(HostPtr<char>(AddressOf("Text")), text.c_str());
  gRunState = kRunStateRunning;
  EXPECT_EQ(ExecVoicePhrases(AddrOf(r)), r->next);
  gRunState = kRunStateCompiling;
  const char* words = HostPtr<char>(AddressOf("Words"));
  EXPECT_EQ(std::string(words + 31 * 4), "1");  // phrase 32 is "31" % 10
  EXPECT_EQ(std::string(words + 32 * 4), "");   // the 33rd is not kept
  EXPECT_EQ(Messages(), "Warning: Maximum number of words is 32\r\n");
}

TEST_F(VoiceTest, VoiceSequenceAndSettings) {
  Compile({"EndVoice", "VoiceBeg", "VoiceBeg", "EndVoice"});
  EXPECT_EQ(Messages(),
            "line 1: EndVoice without Voice\r\n"
            "line 3: Voice sequence already declared\r\n");
  EXPECT_NE(VoiceSequenceRecord(), 0u);
  EXPECT_EQ(gDeclarationBlocks.voice, 0);
  Compile({"VoiceBeg"});
  EXPECT_EQ(gDeclarationBlocks.voice, 1);

  EXPECT_EQ(One<uint32_t>("VoiceSetup(1, -2, 3, 4, 261, L)"), nullptr);
  const VoiceSettings& v = StoredVoiceSettings();
  EXPECT_EQ(v.values[0], 1);
  EXPECT_EQ(v.values[1], INT_MIN);  // negative: not set
  EXPECT_EQ(v.values[2], 3);
  EXPECT_EQ(v.fourthPlus10, 14);
  EXPECT_EQ(v.byte, 5);
  EXPECT_EQ(v.variable, AddressOf("L"));
}

TEST_F(VoiceTest, SpeakRecord) {
  auto* r = One<VoiceSpeakRecord>("VoiceSpeak(\"x\" + X, 9)");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(r->executor, kExecutorNextRecord);
  EXPECT_EQ(r->flags[0], 1);
  EXPECT_EQ(r->flags[1], '7');
  EXPECT_EQ(r->flags[2], ' ');
  EXPECT_NE(r->code, 0u);
  EXPECT_NE(r->voiceCode, 0u);
  EXPECT_EQ(r->sub, 0u);
  EXPECT_NE(SpeechBuffer(), 0u);
  EXPECT_EQ(One<VoiceSpeakRecord>("VoiceSpeak(X, -1)")->flags[1], '0');
}

}  // namespace
