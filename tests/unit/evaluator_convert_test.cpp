// Numeric and text conversions and the text operations.
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "evaluator_fixture.h"

namespace evaltest {
namespace {

using ConvertTest = EvaluatorTest;

TEST_F(ConvertTest, NumericConversions) {
  const float inf = std::numeric_limits<float>::infinity();
  auto toLong = [](float v) {
    Code c;
    c.Float(v).Op(kOpFloatToLong).Op(kOpEnd | kOpLong);
    return *HostPtr<uint32_t>(EvaluateExpression(c.Block(), 0, 0));
  };
  EXPECT_EQ(toLong(2.9f), 2u);
  EXPECT_EQ(toLong(-2.9f), L(-2));
  EXPECT_EQ(toLong(AsF(kNanBits)), 0x80000000u);
  EXPECT_EQ(toLong(inf), 0x80000000u);
  EXPECT_EQ(toLong(3e9f), 0x80000000u);
  // 325 converts and ends.
  Code end;
  end.Float(-7.5f).Op(kOpFloatToLongEnd).Op(kOpNop);
  LoggerAddr entry = end.Block();
  EXPECT_EQ(EvaluateExpression(entry, 0, 0), entry - 4);
  EXPECT_EQ(LongAt(entry - 4), -7);
  // LONG 0x80000000 is NaN as FLOAT and as DOUBLE.
  Code nan;
  nan.Long(-2147483647 - 1).Op(kOpLongToFloat).Op(kOpEnd);
  EXPECT_EQ(Word(Run(nan)), kNanBits);
  Code dnan;
  dnan.Long(-2147483647 - 1).Op(kOpLongToDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(LoadAt<uint64_t>(HostPtr<uint8_t>(Run(dnan))), ~uint64_t{0});
  Code widen;
  widen.Float(0.1f).Op(kOpFloatToDouble).Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(widen)), static_cast<double>(0.1f));
  Code narrow;
  narrow.Double(1e300).Op(kOpDoubleToFloat).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(narrow)), inf);
  Code dlong;
  dlong.Double(-123456.9).Op(kOpDoubleToLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(LongAt(Run(dlong)), -123456);
  Code dlongNan;
  dlongNan.Double(std::nan("")).Op(kOpDoubleToLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(Word(Run(dlongNan)), 0x80000000u);
}

TEST_F(ConvertTest, TextToNumber) {
  Code f;
  f.Text("2.5").Op(kOpTextToNumber).Op(kOpEnd);
  EXPECT_EQ(FloatAt(Run(f)), 2.5f);
  Code bad;
  bad.Text("abc").Op(kOpTextToNumber | kOpLong).Op(kOpEnd | kOpLong);
  EXPECT_EQ(Word(Run(bad)), 0x80000000u);
  // Text on the left of a comparison with a number: 31 converts the slot below the top.
  Code below;
  below.Text("3").Float(2.0f).Op(kOpTextToNumberBelow).Op(kOpGreater).Op(kOpEnd);
  EXPECT_EQ(Word(Run(below)), 0xBF800000u);
  // The DOUBLE form puts the two DOUBLEs side by side: "1.5" < 2.0.
  Code dbelow;
  dbelow.Text("1.5").Double(2.0).Op(kOpTextToNumberBelow | kOpDouble).Op(kOpLess | kOpDouble);
  dbelow.Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(dbelow)), -1.0);
  Code dminus;
  dminus.Text("10.5").Double(0.25).Op(kOpTextToNumberBelow | kOpDouble).Op(kOpSubtract | kOpDouble);
  dminus.Op(kOpEnd | kOpDouble);
  EXPECT_EQ(DoubleAt(Run(dminus)), 10.25);
}

TEST_F(ConvertTest, NumberToText) {
  auto text = [](Code c, uint32_t op) {
    c.Temp(op, kNumberTextSize).Op(kOpEnd);
    return std::string(HostPtr<char>(EvaluateExpression(c.Block(), 0, 0)));
  };
  EXPECT_EQ(text(Code().Float(1.0f / 3.0f), kOpFloatToText), "0.3333333");
  EXPECT_EQ(text(Code().Float(1e10f), kOpFloatToText), "1e+10");
  EXPECT_EQ(text(Code().Long(-42), kOpLongToText), "-42");
  EXPECT_EQ(text(Code().Long(-2147483647 - 1), kOpLongToText), "NAN");
  EXPECT_EQ(text(Code().Double(1.0 / 3.0), kOpDoubleToText), "0.333333333333333");
  EXPECT_EQ(text(Code().Double(0.1), kOpDoubleToText), "0.1");
  EXPECT_EQ(text(Code().Double(std::nan("")), kOpDoubleToText), "NAN");
  // A text result that goes on: "x" & 5.
  Code joined;
  joined.Text("x").Long(5).Temp(kOpLongToText, kNumberTextSize).Temp(kOpTextConcat, 3).Op(kOpEnd);
  EXPECT_EQ(TextAtResult(Run(joined)), "x5");
}

std::string TextOp(Code c, uint32_t op, int32_t size = 40) {
  c.Temp(op, size).Op(kOpEnd);
  LoggerAddr result = EvaluateExpression(c.Block(), 0, 0);
  return result == 0 ? "<null>" : std::string(HostPtr<char>(result));
}

TEST_F(ConvertTest, TextOperations) {
  struct Case {
    Code code;
    uint32_t op;
    const char* expected;
  };
  const Case cases[] = {
      {Code().Text("abcdef").Long(3).Long(2), kOpMid, "cd"},
      {Code().Text("abc").Long(4).Long(1), kOpMid, ""},
      {Code().Text("abc").Long(0).Long(1), kOpMid, ""},
      {Code().Text("abc").Long(2).Long(10), kOpMid, "bc"},
      {Code().Text("abc").Long(5), kOpRight, "abc"},
      {Code().Text("abc").Long(2), kOpRight, "bc"},
      {Code().Text("abc").Long(0), kOpLeft, ""},
      {Code().Text("abc").Long(2), kOpLeft, "ab"},
      {Code().Text("  a \tb  "), kOpTrim, "a \tb"},
      {Code().Text("  a  "), kOpLTrim, "a  "},
      {Code().Text("  a  "), kOpRTrim, "  a"},
      {Code().Text("aBc1"), kOpUpperCase, "ABC1"},
      {Code().Text("aBc1"), kOpLowerCase, "abc1"},
      {Code().Long(65), kOpChr, "A"},
      {Code().Long(255), kOpHex, "FF"},
      {Code().Long(-1), kOpHex, "FFFFFFFF"},
      {Code().Text("aaa").Text("aa").Text("b"), kOpReplace, "ba"},
      {Code().Text("abc").Text("").Text("x"), kOpReplace, "abc"},
      {Code().Long(0).Long(4), kOpDate, "1990-01-01 00:00:00"},  // style - 1: 3
      {Code().Long(86400).Long(3), kOpDate, "02/01/1990 00:00:00"},
      {Code().Float(2.5f).Text("%6.2f"), kOpFormatFloat, "  2.50"},
      {Code().Long(42).Text("<%05d>"), kOpFormatLong, "<00042>"},
      {Code().Long(42).Text("%ld%%"), kOpFormatLong, "42%"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOp(c.code, c.op), c.expected) << c.op << " " << c.expected;
  // A formatted number is cut at the buffer's end.
  EXPECT_EQ(TextOp(Code().Float(1.0f).Text("%40f"), kOpFormatFloat, 8), "       ");
  // A format with a conversion of another kind, or more than one, gives an empty text.
  for (const char* format : {"%s", "%n", "%d%d", "%*d", "%1$d"})
    EXPECT_EQ(TextOp(Code().Long(1).Text(format), kOpFormatLong), "") << format;
  EXPECT_EQ(TextOp(Code().Float(1.0f).Text("%d"), kOpFormatFloat), "");
  // A format without a conversion reads no value.
  EXPECT_EQ(TextOp(Code().Float(1.5f).Text("abc"), kOpFormatFloat), "abc");
  EXPECT_EQ(TextOp(Code().Float(1.5f).Text("%%"), kOpFormatFloat), "%");
  EXPECT_EQ(TextOp(Code().Long(7).Text("no conversion"), kOpFormatLong), "no conversion");
  // Any length of format; a width or precision far beyond the buffer shows what the buffer holds at once.
  std::string longFormat = std::string(300, '-') + "%.2f";
  EXPECT_EQ(TextOp(Code().Float(0.25f).Text(longFormat.c_str()), kOpFormatFloat, 400),
            std::string(300, '-') + "0.25");
  EXPECT_EQ(TextOp(Code().Float(1.5f).Text("%.999999999f"), kOpFormatFloat, 12), "1.500000000");
  EXPECT_EQ(TextOp(Code().Float(1.5f).Text("%999999999.1f"), kOpFormatFloat, 8), "       ");
  EXPECT_EQ(TextOp(Code().Float(1.5f).Text("%-999999999.1f|"), kOpFormatFloat, 8), "1.5    ");
  EXPECT_EQ(TextOp(Code().Long(5).Text("%.99999999999d"), kOpFormatLong, 6), "00000");
}

TEST_F(ConvertTest, TextResultsLongerThanTheirBufferGrowIt) {
  // The compiler sizes these buffers from the text sizes it knows; a longer text at run time grows the
  // buffer, which the record keeps, instead of being cut.
  struct Case {
    Code code;
    uint32_t op;
    const char* expected;
  } cases[] = {
      {Code().Text("abcdefgh").Long(8), kOpLeft, "abcdefgh"},
      {Code().Text("abcdefgh").Long(6), kOpRight, "cdefgh"},
      {Code().Text("abcdefgh").Long(2).Long(6), kOpMid, "bcdefg"},
      {Code().Text("  abcdefgh "), kOpTrim, "abcdefgh"},
      {Code().Text("abcdefgh"), kOpUpperCase, "ABCDEFGH"},
  };
  for (Case& c : cases) {
    c.code.Temp(c.op, 4).Op(kOpEnd);
    LoggerAddr entry = c.code.Block();
    EXPECT_EQ(TextAtResult(EvaluateExpression(entry, 0, 0)), c.expected) << c.op;
    const uint32_t* rec = HostPtr<uint32_t>(entry) + c.code.words.size() - 7;
    ASSERT_EQ(rec[0], c.op);
    EXPECT_EQ(rec[2], std::strlen(c.expected) + 1) << c.op;
  }
}

TEST_F(ConvertTest, ReplaceGrowsItsBuffer) {
  Code c;
  c.Text("a-b-c").Text("-").Text("<dash>").Temp(kOpReplace, 4).Op(kOpEnd);
  LoggerAddr entry = c.Block();
  EXPECT_EQ(TextAtResult(EvaluateExpression(entry, 0, 0)), "a<dash>b<dash>c");
  // The record keeps the grown buffer and its size.
  const uint32_t* rec = HostPtr<uint32_t>(entry) + 6;
  EXPECT_EQ(rec[0], kOpReplace);
  EXPECT_GE(rec[2], 16u);
}

TEST_F(ConvertTest, ConcatenationGrowsOnceAndRewritesItself) {
  Code c;
  c.Text("abcdef").Text("ghij").Temp(kOpTextConcat, 4).Op(kOpEnd);
  LoggerAddr entry = c.Block();
  uint32_t* rec = HostPtr<uint32_t>(entry) + 4;
  EXPECT_EQ(TextAtResult(EvaluateExpression(entry, 0, 0)), "abcdefghij");
  EXPECT_EQ(rec[0], kOpTextConcatGrown);
  EXPECT_EQ(TextAtResult(EvaluateExpression(entry, 0, 0)), "abcdefghij");
  // A null text leaves the buffer as it is.
  Code n;
  n.Op(kOpPushInline).Word(0).Text("x").Temp(kOpTextConcat, 8).Op(kOpEnd);
  EXPECT_EQ(TextAtResult(Run(n)), "");
}

TEST_F(ConvertTest, FormatLongLongPrintsTheEightByteValue) {
  auto* value = static_cast<uint64_t*>(MemAlloc(8));
  *value = (uint64_t{1} << 32) + 5;
  Code c;
  c.Op(kOpPushInline).Word(AddrOf(value));
  EXPECT_EQ(TextOp(c, kOpFormatLongLong), "4294967301");
  *value = 0;
  EXPECT_EQ(TextOp(c, kOpFormatLongLong), "0");
}

TEST_F(ConvertTest, NumberToVoicePhrases) {
  auto voice = [](Code c, uint32_t op, int32_t size) {
    c.Temp(op, size).Op(kOpEnd);
    return std::string(HostPtr<char>(EvaluateExpression(c.Block(), 0, 0)));
  };
  // The operation word tells the slot's type: -0.5 as a FLOAT is minus zero, 42 as a LONG forty two.
  EXPECT_EQ(voice(Code().Float(-0.5f), kOpFloatToVoice, 128), "\x01" "67&\x01" "0&");
  EXPECT_EQ(voice(Code().Long(42), kOpLongToVoice, 128), "\x01" "22&\x01" "2&");
  // The text is cut to the buffer: five bytes hold the first code only.
  EXPECT_EQ(voice(Code().Long(42), kOpLongToVoice, 5), "\x01" "22&");
  EXPECT_EQ(gErrorCount, 0u);
}

}  // namespace
}  // namespace evaltest
