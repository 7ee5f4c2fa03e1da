#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using A = FormatArg;

std::string Fmt(const char* format, std::vector<FormatArg> args = {}) {
  char buf[256];
  std::memset(buf, 'X', sizeof buf);
  int n = FormatBoundedArgs(buf, sizeof buf, format, args.data(), static_cast<int>(args.size()));
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << format;
  return buf;
}

template <typename... T>
std::string Va(const char* format, T... args) {
  char buf[256];
  int n = FormatBounded(buf, sizeof buf, format, args...);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << format;
  return buf;
}

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST(FormatTest, IntegerConversionsFlagsAndPadding) {
  const std::vector<Case> cases = {
      {"%d|%i|%d", {A::Int(42), A::Int(-42), A::Int(std::numeric_limits<int32_t>::min())},
       "42|-42|-2147483648"},
      {"%ld", {A::Int(std::numeric_limits<int64_t>::min())}, "-9223372036854775808"},
      {"%+d|% d|%+ d|% +d", {A::Int(5), A::Int(5), A::Int(5), A::Int(5)}, "+5| 5|+5|+5"},
      {"%.0d|%5.3d|%-05d|%05d|%-5d|", {A::Int(0), A::Int(-7), A::Int(42), A::Int(-42), A::Int(42)},
       "0| -007|42000|-0042|42   |"},
      {"%*d|%*d|%.*d", {A::Int(4), A::Int(1), A::Int(-4), A::Int(1), A::Int(-3), A::Int(7)}, "   1|1|7"},
      {"%hd|%hu|%hx", {A::Int(0x18000), A::Int(0xFFFF8000), A::Int(0x12345)}, "-32768|32768|2345"},
      {"%u|%lu|%+u", {A::Int(-1), A::Int(-1), A::Int(3)}, "4294967295|4294967295|3"},
      {"%x|%X|%#x|%#X|%#x|%#.4x", {A::Int(255), A::Int(255), A::Int(255), A::Int(255), A::Int(0), A::Int(10)},
       "ff|FF|0xff|0XFF|0|0x000a"},
      {"%o|%#o|%#o|%#.4o", {A::Int(8), A::Int(8), A::Int(0), A::Int(8)}, "10|010|0|0010"},
      {"%b|%#b|%#b|%#.6b|%b", {A::Int(5), A::Int(5), A::Int(0), A::Int(5), A::Int(-1)},
       "101|0101|0|000101|11111111111111111111111111111111"},
      {"%I|%.3I|%hI|%16I|", {A::Int(0xC0A80001), A::Int(0xC0A8010A), A::Int(0x1234), A::Int(0x0A000001)},
       "192.168.0.1|192.168.001.010|0.0.18.52|        10.0.0.1|"},
      {"%p|%Np|%Fp|%P|%12p", {A::Int(26), A::Int(26), A::Int(26), A::Int(0xDEADBEEF), A::Int(1)},
       "0000001A|001A|0000001A|DEADBEEF|    00000001"},
      {"%c%c%-3c|", {A::Int('a'), A::Int(0x142), A::Int('z')}, "aBz  |"},
      {"%q|%5q|%D|%n", {A::Int(99)}, "q|    q|D|n"},
      {"100%%|%5%|%-3%|", {}, "100%|    %|%  |"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, TextConversions) {
  const std::vector<Case> cases = {
      {"%s|%.3s|%5s|%-5s|%.0s|", {A::Text("abcdefghij"), A::Text("abcdefghij"), A::Text("ab"),
                                  A::Text("ab"), A::Text("ab")},
       "abcdefghij|abc|   ab|ab   ||"},
      {"%s|%j|%Ns|%Fj", {A::Text(nullptr), A::Text(nullptr), A::Text("n"), A::Text("f")}, "NULL|NULL|n|f"},
      {"%j", {A::Text("q\"s/t\tn\nr\rb\bf\fx\\")}, R"(q\"s\/t\tn\nr\rb\bf\fx\\)"},
      {"%j|%j", {A::Text("\x01\x1f\x7f"), A::Text("\xc3\xa9")}, "\\u0001\\u001F\\u007F|\xc3\xa9"},
      // Each source character takes a unit; an escape takes its further units after it is written whole.
      {"%.2j|%.3j|%.1j|%.2j|%.5j|", {A::Text("abc"), A::Text("\"ab"), A::Text("\"ab"), A::Text("\"ab"),
                                      A::Text("\x01z")},
       "ab|\\\"a|\\\"|\\\"|\\u0001|"},
      {"%8j|%-6j|", {A::Text("a\"b"), A::Text("/")}, "    a\\\"b|\\/    |"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, FloatingConversionsInSingleAndDoublePrecision) {
  const std::vector<Case> cases = {
      {"%.2f|%.9f|%.7f|%.0f|%.1f", {A::Real(123.456), A::Real(2.123456789), A::Real(0.000123456789),
                                    A::Real(2.7), A::Real(99.96)},
       "123.46|2.123457000|0.0001234568|2|100.0"},
      {"%f|%f|%.2f|%.3f", {A::Real(1.5), A::Real(0.1), A::Real(0.0004), A::Real(0.0005)},
       "1.500000|0.100000|0.00|0.001"},
      {"%.7g|%g|%.2g|%.0g|%.0g|%.3g|%.2g", {A::Real(1e7), A::Real(0.00001), A::Real(0.0001234), A::Real(2.5),
                                            A::Real(0.5), A::Real(123456), A::Real(9.96)},
       "1e+07|1e-05|0.00012|2|5e-01|1.23e+05|10"},
      {"%g|%g|%g|%G|%#g", {A::Real(100), A::Real(1234567), A::Real(0.0001), A::Real(1e-10), A::Real(2)},
       "100|1.23457e+06|0.0001|1E-10|2"},
      {"%e|%E|%.0e|%.2e|%e", {A::Real(123456), A::Real(0.00123), A::Real(9.9), A::Real(9.999), A::Real(0)},
       "1.234560e+05|1.230000E-03|9e+00|1.00e+01|0.000000e+00"},
      {"%.4Le|%Le|%.15Lg|%Lf|%.3Lg", {A::Real(123.456), A::Real(1e-300), A::Real(0.1), A::Real(-0.0),
                                      A::Real(1e300)},
       "1.2346e+002|1.000000e-300|0.1|-0.000000|1e+300"},
      // Eighteen significant digits in double precision, seven in single.
      // 1/3 scaled to nineteen digits in double precision is 3333333333333332992: its digits end in 299.
      {"%.20Lf|%.12f", {A::Real(1.0 / 3), A::Real(1.0 / 3)}, "0.33333333333333329900|0.333333300000"},
      {"%f|%+f|%+f|%f|%5f|%e", {A::Real(NAN), A::Real(-INFINITY), A::Real(INFINITY), A::Real(-0.0),
                                A::Real(NAN), A::Real(1e39)},
       "NAN|-INF|+INF|0.000000|  NAN|+INF"},
      {"%08.2f|%-8.2f|%+.1f|% .1f|%010.3e", {A::Real(-1.5), A::Real(1.5), A::Real(2), A::Real(2),
                                             A::Real(-12.5)},
       "-0001.50|1.50    |+2.0| 2.0|-1.250e+01"},
      // The smallest single-precision values are exact, not lost in scaling.
      {"%e|%.3g", {A::Real(1.401298464324817e-45), A::Real(1.1754943508222875e-38)}, "1.401298e-45|1.18e-38"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, FittedAndSignedFixedPoint) {
  const std::vector<Case> cases = {
      {"%7.6z|%7.6z|%7.6z|%7.6z|%7.6z", {A::Real(3.14159), A::Real(123456.7), A::Real(0.000123),
                                         A::Real(-42.5), A::Real(1.23e7)},
       "3.14159| 123457|1.2e-04|-42.500|1.2e+07"},
      {"%7.6Z|%7z|%07.6z|%7.6z|%7.6z", {A::Real(1.23e7), A::Real(2.5), A::Real(-1.5), A::Real(NAN),
                                        A::Real(0)},
       "1.2E+07|2.50000|-1.5000|    NAN|0.00000"},
      {"%7.14Lz", {A::Real(3.14159)}, "3.14159"},
      {"%y|%y|%y|%y|%y|%y", {A::Real(123.4567), A::Real(1e9), A::Real(0.0000001), A::Real(-2.5), A::Real(0),
                             A::Real(-INFINITY)},
       "+123.457|+9999999|+0|-2.5|+0|-9999999"},
      // Rounding half to even on the eighth digit; six decimals at most; the integer part in full.
      {"%.1y|%.1y|%.9y|%.2y|%10y|%#.3y", {A::Real(2.5), A::Real(3.5), A::Real(1.25), A::Real(1234),
                                          A::Real(1), A::Real(1)},
       "+2|+4|+1.25|+1234|+1|+1"},
      {"%.8y|%Ly", {A::Real(1.0 / 3), A::Real(12345678.0)}, "+0.333333|+12345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, VariadicListConsumesTheArgumentSizes) {
  // %ld takes 64 bits, %lu and %lx 32; %Lg takes a double on this host.
  EXPECT_EQ(Va("%ld|%d", static_cast<long long>(1) << 40, 7), "1099511627776|7");
  EXPECT_EQ(Va("%lu|%lx|%d", 7u, 0xABu, 9), "7|ab|9");
  EXPECT_EQ(Va("%hd|%hu", 0x18000, 0x18000), "-32768|32768");
  EXPECT_EQ(Va("%.3f|%.15Lg|%s", 0.5, 0.1, "t"), "0.500|0.1|t");
  EXPECT_EQ(Va("%s%c%j", static_cast<const char*>(nullptr), 'x', "\""), "NULLx\\\"");

  float f = 1.5f;
  double d = 2.25;
  char buf[64];
  EXPECT_EQ(FormatBoundedIndirect(kFormatFloatPointer, buf, sizeof buf, "%*.*f|%d|%Lf", 8, 2, &f, 3, &f), 19);
  EXPECT_STREQ(buf, "    1.50|3|1.500000");
  FormatBoundedIndirect(kFormatDoublePointer, buf, sizeof buf, "%Lg|%g|%y", &d, &d,
                        static_cast<const double*>(nullptr));
  EXPECT_STREQ(buf, "2.25|2.25|+9999999");
  EXPECT_EQ(FormatBoundedIndirect(kFormatFloatPointer, buf, 0, "%f", &f), 0);
}

TEST(FormatTest, BoundedArgumentListNeverReadsPastItsCount) {
  EXPECT_EQ(Fmt("%d|%s|%f|%y|", {}), "0||NAN|+9999999|");
  EXPECT_EQ(Fmt("%d %d %d", {A::Int(1)}), "1 0 0");
  // An argument of another kind is converted, never reinterpreted.
  EXPECT_EQ(Fmt("%d|%d|%f|%s|%u", {A::Real(3.9), A::Real(1e12), A::Int(2), A::Int(5), A::Real(-1)}),
            "3|2147483647|2.000000||4294967295");
  EXPECT_EQ(Fmt("%ld|%d", {A::Real(-1e30), A::Text("x")}), "-9223372036854775808|0");
  char buf[8];
  EXPECT_EQ(FormatBoundedArgs(buf, sizeof buf, "%d%s", nullptr, 5), 1);
  EXPECT_STREQ(buf, "0");
  // A missing %c argument is the character 0, still counted.
  EXPECT_EQ(FormatBoundedArgs(buf, sizeof buf, "a%cb", nullptr, 0), 3);
  EXPECT_EQ(std::string(buf, 3), std::string("a\0b", 3));
}

TEST(FormatTest, TheBoundIsAlwaysKept) {
  char buf[16];
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(FormatBounded(buf, 0, "abc"), 0);
  EXPECT_EQ(buf[0], 'X');
  EXPECT_EQ(FormatBounded(buf, 1, "abc%d", 5), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 'X');
  EXPECT_EQ(FormatBounded(buf, 2, "abc"), 1);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(FormatBounded(buf, -5, "abc"), 0);

  // Each format writes into a buffer of every small size: never past it, always terminated, and the
  // text is the prefix of the full text.
  const char* formats[] = {"%10d", "%-10d", "%010.3f", "%s", "%.40j", "%e", "%7.6z", "%y", "%I", "%#b",
                           "%.100000f", "%100000d", "%.99999999Lf", "%99999999.99999999z"};
  for (const char* format : formats) {
    char full[512];
    std::vector<FormatArg> args = {A::Real(-12.5), A::Text("a\"b\tcdef")};
    if (std::strchr("dIb", format[std::strlen(format) - 1]) != nullptr) args = {A::Int(-12345)};
    else if (std::strchr("sj", format[std::strlen(format) - 1]) != nullptr) args = {A::Text("a\"b\tcdef")};
    int fullLen = FormatBoundedArgs(full, sizeof full, format, args.data(), static_cast<int>(args.size()));
    for (int size = 1; size <= 12; ++size) {
      std::vector<char> small(static_cast<size_t>(size) + 4, 'X');
      int n = FormatBoundedArgs(small.data(), size, format, args.data(), static_cast<int>(args.size()));
      int expect = fullLen < size - 1 ? fullLen : size - 1;
      EXPECT_LE(n, expect) << format << " size " << size;
      EXPECT_EQ(small[static_cast<size_t>(n)], 0) << format;
      for (size_t i = static_cast<size_t>(size); i < small.size(); ++i) ASSERT_EQ(small[i], 'X') << format;
      // Right-justified and zero-padded fields are built within the room, so only plain prefixes compare.
      if (std::strchr(format, '-') != nullptr || format[1] == 's' || format[1] == 'e' || format[1] == 'y') {
        const size_t len = static_cast<size_t>(n);
        EXPECT_EQ(std::string(small.data(), len), std::string(full, len)) << format;
      }
    }
  }
  // Padding is cut to the room left: the field is moved right within it.
  EXPECT_EQ(FormatBounded(buf, 6, "%10d", 1), 5);
  EXPECT_STREQ(buf, "    1");
  EXPECT_EQ(FormatBounded(buf, 6, "ab%05d", -7), 5);
  EXPECT_STREQ(buf, "ab-07");
  EXPECT_EQ(FormatBounded(buf, 6, "ab%08.1f", -1.5), 5);
  EXPECT_STREQ(buf, "ab-1.");
}

TEST(FormatTest, FormatEndingInsideASpecificationStopsAtItsEnd) {
  const std::vector<Case> cases = {
      {"abc%", {}, "abc"}, {"x%-0", {}, "x"}, {"%5.", {}, ""}, {"%5.3l", {}, ""}, {"a%*", {A::Int(3)}, "a"},
      {"%5.3.d", {}, "    .d"}, {"%5*d", {A::Int(1)}, "    *d"}, {"%hhd", {A::Int(1)}, "hd"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

int StreamFormat(std::FILE* f, char* buf, int size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = FormatToStream(f, buf, size, format, ap);
  va_end(ap);
  return n;
}

TEST(FormatTest, StreamSinkCountsWhatReachesTheStream) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  char buf[4];
  auto run = [&](const char* format, int number, const char* a, const char* b) {
    return StreamFormat(f, buf, sizeof buf, format, number, a, b);
  };
  // The buffer holds three characters: text wider than that between two format characters is cut, but a
  // text argument goes to the stream whole.
  EXPECT_EQ(run("ab%5d|%s|%.2s", 1234567, "a long text", "xyz"), 2 + 3 + 1 + 11 + 1 + 3);
  std::rewind(f);
  char got[64] = {};
  size_t n = std::fread(got, 1, sizeof got - 1, f);
  EXPECT_EQ(std::string(got, n), "ab123|a long text|xyz");
  std::fclose(f);
}

TEST(FormatTest, SpecialValueHelpersKeepTheirBound) {
  char buf[8] = "XXXXXXX";
  char* cur = buf;
  EXPECT_EQ(FormatFloatSpecial(1.5f, cur, buf + 7), 0);
  EXPECT_EQ(cur, buf);
  EXPECT_EQ(FormatFloatSpecial(-INFINITY, cur, buf + 7), 1);
  EXPECT_EQ(std::string(buf, cur), "-INF");
  EXPECT_EQ(FormatDoubleSpecial(NAN, cur, buf + 6), 1);
  EXPECT_EQ(std::string(buf, cur), "-INFNA");
  // A double counts as infinite only when its fraction is zero.
  EXPECT_EQ(FormatDoubleSpecial(std::numeric_limits<double>::max(), cur, buf + 7), 0);
}

// The digits a value keeps are made in its own precision: scaled to an integer of eight digits (nineteen
// with L), whose last digit rounds the others half-up. A shorter precision cuts these digits and rounds
// half-up once more, so a value can round up twice.
TEST(FormatTest, FloatingDigitsAreRoundedAtTheirLengthThenCut) {
  const std::vector<Case> cases = {
      // 1.2345645 as FLOAT is 1.23456454...: eight digits 12345645, kept 1234565, cut to 1.23457.
      {"%g|%.7g|%.5e", {A::Real(1.2345645f), A::Real(1.2345645f), A::Real(1.2345645f)},
       "1.23457|1.234565|1.23457e+00"},
      // 2.675 as FLOAT is 2.67499995...; times 10^7 in single precision it is 26750000, so 2.68; 1.005
      // (1.00499999...) gives 10050000 and 1.01.
      {"%.2f|%.2f|%.1f", {A::Real(2.675f), A::Real(1.005f), A::Real(0.25f)}, "2.68|1.01|0.3"},
      // 2.675 as DOUBLE times 10^18 is 2675000000000000000; 1.005 gives 100499999999999987|2.
      {"%.2Lf|%.2Le|%.2Lf", {A::Real(2.675), A::Real(2.675), A::Real(1.005)}, "2.68|2.68e+000|1.00"},
      // A carry through the cut: 9.999999 as FLOAT (9.99999904...) scales to 99999992, kept 9999999;
      // 0.99999994 likewise.
      {"%.6f|%.3g|%g", {A::Real(9.999999f), A::Real(9.999999f), A::Real(0.99999994f)}, "9.999999|10|1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

// Half-up on a digit string: the first n digits, raised by one when digit n is 5 or more.
std::string RoundDigits(const std::string& digits, size_t n) {
  std::string kept = digits.substr(0, n);
  if (n < digits.size() && digits[n] >= '5') {
    size_t i = n;
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) kept.insert(kept.begin(), '1');
    else ++kept[i - 1];
  }
  return kept;
}

// The mantissa digits of an "e" conversion ("-1.234560e+05" gives 1234560).
std::string MantissaDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// For any value, a shorter precision (1 on) is the half-up cut of the full digits (7 single, 18 double).
TEST(FormatTest, ShorterPrecisionsCutTheFullDigits) {
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 4000; ++i) {
    uint64_t bits = rng();
    bool single = i % 2 == 0;
    double v;
    if (single) {
      float f;
      auto low = static_cast<uint32_t>(bits);
      std::memcpy(&f, &low, sizeof f);
      v = f;
    } else {
      std::memcpy(&v, &bits, sizeof v);
    }
    if (!std::isfinite(v) || v == 0 || (single && !std::isfinite(static_cast<float>(v)))) continue;
    const int kept = single ? 7 : 18;
    std::string full = MantissaDigits(Fmt(single ? "%.6e" : "%.17Le", {A::Real(v)}));
    ASSERT_EQ(full.size(), static_cast<size_t>(kept)) << v;
    // Precision 0 drops the decimals unrounded; from 1 on a cut rounds.
    const int p = 1 + static_cast<int>(rng() % static_cast<uint64_t>(kept - 2));
    char format[16];
    std::snprintf(format, sizeof format, single ? "%%.%de" : "%%.%dLe", p);
    std::string cut = MantissaDigits(Fmt(format, {A::Real(v)}));
    std::string want = RoundDigits(full, static_cast<size_t>(p + 1));
    // A carry out of the first digit gives one more digit, of which the layout keeps p + 1.
    EXPECT_EQ(cut, want.substr(0, static_cast<size_t>(p + 1))) << format << " of " << full;
  }
}

}  // namespace
