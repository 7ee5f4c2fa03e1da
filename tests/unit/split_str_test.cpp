// SplitStr: the split modes, quoting, right-justification and the conversions, run on compiled records.
#include "program/split_str.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/numeric.h"
#include "general_program_fixture.h"

namespace {

class SplitStrTest : public GeneralProgramTest {
 protected:
  // Compiles and runs one SplitStr on the text in S.
  void Split(const std::string& statement, const char* text) {
    records.clear();
    ResetDiagnostics();
    LoggerAddr head = Compile({statement});
    ASSERT_EQ(Messages(), "") << statement;
    SetText("S", text);
    ASSERT_GT(Run(head), 0);
  }
};

TEST_F(SplitStrTest, NumbersAndTextBetweenThem) {
  Split("SplitStr (R(), S, \"\", 2, 0)", "T=21.5 RH=40");
  EXPECT_EQ(ElementOf("R", 0), 21.5f);
  EXPECT_EQ(ElementOf("R", 1), 40.0f);
  // Mode 8 reads the first run of hexadecimal digits, a label's letters included.
  Split("SplitStr (M(), S, \"\", 1, 8)", "Ch 1F");
  EXPECT_EQ(LongElementOf("M", 0), 0xC);
}

TEST_F(SplitStrTest, DelimiterCharactersStringsAndSingleCharacters) {
  Split("SplitStr (T(), S, \",\", 2, 7)", "a,,b");
  EXPECT_EQ(TextOf("T", 0), "a");
  EXPECT_EQ(TextOf("T", 1), "b");
  Split("SplitStr (T(), S, \",\", 3, 2)", "a,,b");
  EXPECT_EQ(TextOf("T", 0), "a");
  EXPECT_EQ(TextOf("T", 1), "");
  EXPECT_EQ(TextOf("T", 2), "b");
  Split("SplitStr (T(), S, \",;\", 2, 3)", "1,2;3");
  EXPECT_EQ(TextOf("T", 0), ",");
  EXPECT_EQ(TextOf("T", 1), ";");
}

TEST_F(SplitStrTest, QuotedItemsKeepTheirDelimiters) {
  Split("SplitStr (T(), S, \",\", 2, 107)", "\"ab\",\"c,d\"");
  EXPECT_EQ(TextOf("T", 0), "ab");
  EXPECT_EQ(TextOf("T", 1), "c,d");
}

TEST_F(SplitStrTest, RightJustifiedLongsAndMissingValues) {
  Split("SplitStr (M(), S, \",\", 4, 17)", "1,2");
  EXPECT_EQ(static_cast<uint32_t>(LongElementOf("M", 0)), 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(LongElementOf("M", 1)), 0x80000000u);
  EXPECT_EQ(LongElementOf("M", 2), 1);
  EXPECT_EQ(LongElementOf("M", 3), 2);
  // Pieces that are no number give NaN in a float array.
  Split("SplitStr (R(), S, \",\", 2, 7)", "x,3");
  EXPECT_TRUE(IsNan(FloatBits(ElementOf("R", 0))));
  EXPECT_EQ(ElementOf("R", 1), 3.0f);
}

TEST_F(SplitStrTest, OptionMessages) {
  Compile({"SplitStr (R(), S, \",\", 2, -1)"});
  EXPECT_EQ(Messages(), "line 1: Invalid option -1\r\n");
}

}  // namespace
