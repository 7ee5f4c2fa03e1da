/*
 * Reads the text of a test's `.run` script, one line at a time, into a list of Directive values.
 * Each line is tokenized, with its quotes, escapes, parenthesised names and `#` comments handled.
 * ParseLine then chooses a case by the line's first word and fills in one Directive, passing the
 * many `expect` forms to ParseExpect. A helper that rejects a line throws LineError. ParseScript
 * catches it, records the error with the file name and line number, and moves on to the next line,
 * so one pass collects every bad line. Lines with no tokens are skipped, and any `run` line sets
 * the script's hasRun.
 */
#include "run_script.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "support/host_bench.h"

namespace run {
namespace {

// One piece of a line. `text` marks a quoted token, so a quoted "=" or a quoted number is never
// taken as syntax by ExpectNameAndEquals or NumberOf.
struct Token {
  std::string chars;
  bool text = false;  // a quoted text, escapes taken
};

// A line's failure: its message becomes "<file>:<line>: <message> -- got <text>".
struct LineError {
  std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Gives 0 to 15 for a hex digit in either case, or -1 for any other character, which callers treat
// as a failure. For example, 'B' gives 11.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Splits a line into tokens: blanks separate, "=" stands alone, a quoted text is one token (with the
// escapes \r \n \t \\ \" \xHH), parentheses hold blanks and "=" inside a name, "#" outside quotes ends
// the line. `kept` receives the line without its comment.
std::vector<Token> Tokenize(const std::string& line, std::string* kept) {
  std::vector<Token> tokens;
  size_t i = 0;
  size_t n = line.size();
  while (i < n) {
    char c = line[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    // The scan stops with i on the '#', so `kept` ends up as the text before the comment.
    if (c == '#') break;
    if (c == '=') {
      tokens.push_back({"=", false});
      ++i;
      continue;
    }
    if (c == '"') {
      Token t{"", true};
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.chars += d;
          continue;
        }
        // A backslash at the end of the line leaves the quote unclosed, so it is reported as a
        // text without its closing quote.
        if (i >= n) break;
        char e = line[i++];
        switch (e) {
          case 'r': t.chars += '\r'; break;
          case 'n': t.chars += '\n'; break;
          case 't': t.chars += '\t'; break;
          case '\\': t.chars += '\\'; break;
          case '"': t.chars += '"'; break;
          case 'x': {
            // Each digit is checked against the end of the line before it is read, so a short
            // "\x4" fails. For example, "\x41" gives 4*16+1 = 65.
            int high = i < n ? HexDigit(line[i]) : -1;
            int low = i + 1 < n ? HexDigit(line[i + 1]) : -1;
            if (high < 0 || low < 0) throw LineError{"a \\x escape takes two hex digits"};
            t.chars += static_cast<char>(high * 16 + low);
            i += 2;
            break;
          }
          default:
            throw LineError{std::string("an unknown escape \\") + e};
        }
      }
      if (!closed) throw LineError{"a text without its closing quote"};
      tokens.push_back(t);
      continue;
    }
    Token t;
    int depth = 0;
    // A bare word runs until a blank, "=", "#" or quote. Inside parentheses none of these stop it,
    // and blanks are dropped there, so "f(a, b)" becomes the single token "f(a,b)".
    while (i < n && (depth > 0 || (!IsBlank(line[i]) && line[i] != '=' && line[i] != '#' && line[i] != '"'))) {
      if (line[i] == '(') ++depth;
      if (line[i] == ')') --depth;
      if (depth > 0 && IsBlank(line[i])) {
        ++i;
        continue;
      }
      t.chars += line[i++];
    }
    // A ')' before its '(' drives the depth negative and fails here. An unclosed '(' swallows the
    // rest of the line, including any '#', and then fails here too.
    if (depth != 0) throw LineError{"a name with unbalanced parentheses"};
    tokens.push_back(t);
  }
  *kept = line.substr(0, i);
  while (!kept->empty() && IsBlank(kept->back())) kept->pop_back();
  return tokens;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number: decimal (integer or float), nan, inf, -inf, or hex 0x...
bool ParseNumber(const std::string& s, Value* v) {
  // `chars` keeps the form as written, while `number` and `integer` come from the lowered copy.
  // The nan and inf forms leave `integer` as it was, which is false for a fresh Value.
  v->text = false;
  v->chars = s;
  std::string l = Lower(s);
  if (l == "nan" || l == "+nan" || l == "-nan") {
    v->number = NAN;
    return true;
  }
  if (l == "inf" || l == "+inf") {
    v->number = INFINITY;
    return true;
  }
  if (l == "-inf") {
    v->number = -INFINITY;
    return true;
  }
  // Hex takes only digits after "0x", at most 16 of them, with a value up to 0xFFFFFFFF. For
  // example, 0xFFFFFFFF gives integerValue 4294967295, while 0x100000000 is refused. A bare "0x"
  // falls through to the decimal path and fails there.
  if (l.size() > 2 && l.compare(0, 2, "0x") == 0) {
    for (size_t k = 2; k < l.size(); ++k)
      if (HexDigit(l[k]) < 0) return false;
    if (l.size() > 18) return false;
    errno = 0;
    unsigned long long u = std::strtoull(l.c_str() + 2, nullptr, 16);
    if (errno != 0 || u > 0xFFFFFFFFull) return false;
    v->integer = true;
    v->integerValue = static_cast<int64_t>(u);
    v->number = static_cast<double>(u);
    return true;
  }
  if (l.empty()) return false;
  const char* start = l.c_str();
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(start, &end);
  // The whole string must be consumed, and values that strtod reports as out of range are refused.
  if (end == start || *end != 0 || errno == ERANGE) return false;
  // strtod reads words and hex that the form does not allow.
  for (char c : l)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == '+' || c == '-')) return false;
  v->number = d;
  // A number counts as an integer only when written without '.' or 'e'. So "12" is the integer 12,
  // while "12.0" and "1e3" are not integers.
  v->integer = l.find_first_of(".e") == std::string::npos;
  if (v->integer) {
    // Keeps the magnitude below the int64_t limit before strtoll reads the same text again.
    if (std::fabs(d) > 9.2e18) return false;
    v->integerValue = std::strtoll(start, nullptr, 10);
  }
  return true;
}

// A quoted text never counts as a number, even when its characters would parse as one.
Value NumberOf(const Token& t) {
  Value v;
  if (t.text || !ParseNumber(t.chars, &v)) throw LineError{"a number -- got \"" + t.chars + "\""};
  return v;
}

// Needs an integer as written, within [low, high]. So "3.0" fails even though its value is whole.
int64_t IntegerOf(const Token& t, int64_t low, int64_t high) {
  Value v = NumberOf(t);
  if (!v.integer || v.integerValue < low || v.integerValue > high)
    throw LineError{"a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " -- got " +
                    t.chars};
  return v.integerValue;
}

// Values of a set or expect list: numbers and quoted texts.
std::vector<Value> ValuesOf(const std::vector<Token>& tokens, size_t from) {
  std::vector<Value> values;
  for (size_t k = from; k < tokens.size(); ++k) {
    // Quoted texts keep their escaped characters. Every other token must parse as a number, or the
    // whole line fails.
    if (tokens[k].text) {
      Value v;
      v.text = true;
      v.chars = tokens[k].chars;
      values.push_back(v);
    } else {
      values.push_back(NumberOf(tokens[k]));
    }
  }
  return values;
}

// Bytes: hex pairs and quoted texts.
std::vector<uint8_t> BytesOf(const std::vector<Token>& tokens, size_t from) {
  std::vector<uint8_t> bytes;
  for (size_t k = from; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.text) {
      // A quoted text adds its characters as bytes, one byte per character, escapes already
      // applied.
      bytes.insert(bytes.end(), t.chars.begin(), t.chars.end());
      continue;
    }
    // A bare token must be exactly two hex digits. For example, "0a" gives 10, while "a" and "0a1"
    // both fail.
    int high = t.chars.size() == 2 ? HexDigit(t.chars[0]) : -1;
    int low = t.chars.size() == 2 ? HexDigit(t.chars[1]) : -1;
    if (high < 0 || low < 0) throw LineError{"a byte as two hex digits or a quoted text -- got " + t.chars};
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

RawToken RawTokenOf(const Token& t) {
  RawToken r;
  size_t at = t.chars.find('@');
  // A raw word has no '@'. It may be any integer from INT32_MIN to UINT32_MAX, and negatives keep
  // their two's-complement bits, so -1 becomes 0xFFFFFFFF.
  if (t.text) throw LineError{"a raw word or a reading N@R -- got \"" + t.chars + "\""};
  if (at == std::string::npos) {
    Value v = NumberOf(t);
    if (!v.integer || v.integerValue < INT32_MIN || v.integerValue > UINT32_MAX)
      throw LineError{"a 32-bit raw word -- got " + t.chars};
    r.word = static_cast<uint32_t>(v.integerValue);
    return r;
  }
  r.reading = true;
  // With '@', the part before it is the average (finite and not negative) and the part after it is
  // a range index from 0 to 3. For example, "12.5@2" gives average 12.5 and range 2.
  Value average = NumberOf({t.chars.substr(0, at), false});
  if (!std::isfinite(average.number) || average.number < 0)
    throw LineError{"an average of counts that is finite and not negative -- got " + t.chars};
  r.average = average.number;
  r.range = static_cast<uint32_t>(IntegerOf({t.chars.substr(at + 1), false}, 0, 3));
  return r;
}

// The expected-value list after "=", with an optional `~<tol>` at its end.
void ReadExpectedValues(const std::vector<Token>& tokens, size_t from, Directive* d) {
  size_t end = tokens.size();
  // Only the last token can be a tolerance, and only when it is bare and starts with '~'. For
  // example, "~0.01" sets tolerance 0.01 and is left out of the values.
  if (end > from && !tokens[end - 1].text && !tokens[end - 1].chars.empty() && tokens[end - 1].chars[0] == '~') {
    Value tol = NumberOf({tokens[end - 1].chars.substr(1), false});
    // Writing !(x >= 0) also refuses nan, because nan compares false.
    if (!(tol.number >= 0) || !std::isfinite(tol.number))
      throw LineError{"a tolerance ~<number> -- got " + tokens[end - 1].chars};
    d->tolerance = tol.number;
    --end;
  }
  d->values = ValuesOf(std::vector<Token>(tokens.begin() + static_cast<ptrdiff_t>(from),
                                          tokens.begin() + static_cast<ptrdiff_t>(end)),
                       0);
  if (d->values.empty()) throw LineError{"at least one value after \"=\""};
}

// Turns a failed check into a LineError whose message says what was wanted. ParseScript then
// appends the whole line to it.
void Expect(bool ok, const std::string& what) {
  if (!ok) throw LineError{what};
}

// "<name> =" at tokens[at], tokens[at + 1].
void ExpectNameAndEquals(const std::vector<Token>& tokens, size_t at, const char* what) {
  Expect(tokens.size() > at + 1 && !tokens[at].text && tokens[at].chars != "=" && tokens[at + 1].chars == "=" &&
             !tokens[at + 1].text,
         std::string(what) + " then \"=\"");
}

void ParseClock(const std::vector<Token>& t, Directive* d) {
  Expect(t.size() == 3, "clock YYYY-MM-DD HH:MM:SS[.fraction]");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  char dash1 = 0, dash2 = 0, colon1 = 0, colon2 = 0;
  std::istringstream date(t[1].chars);
  date >> year >> dash1 >> month >> dash2 >> day;
  std::istringstream time(t[2].chars);
  double second = 0;
  time >> hour >> colon1 >> minute >> colon2 >> second;
  // The peek() checks make any trailing characters fail, so "1990-01-01x" is refused.
  Expect(!date.fail() && !time.fail() && dash1 == '-' && dash2 == '-' && colon1 == ':' && colon2 == ':' &&
             date.peek() == EOF && time.peek() == EOF,
         "clock YYYY-MM-DD HH:MM:SS[.fraction]");
  Expect(year >= 1990 && year <= 2037 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
             hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60,
         "a clock from 1990 to 2037 with fields in their ranges");
  // Days since 1990-01-01 from the civil date.
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t dd) {
    // Counts each year from March so that the leap day falls at its end. Each 400-year era holds
    // 146097 days.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  // Counting from 1990-01-01 makes 1990-01-02 day 1, so "1990-01-02 00:00:01" gives 86401 seconds.
  // Dates up to 2037 fit in uint32 seconds.
  int64_t days = daysFromCivil(year, month, day) - daysFromCivil(1990, 1, 1);
  auto whole = static_cast<int64_t>(second);
  d->seconds = static_cast<uint32_t>(days * 86400 + hour * 3600 + minute * 60 + whole);
  // The fraction is rounded to microseconds. A fraction such as .9999996 rounds to 1000000, and it
  // is capped at 999999 rather than carried into the seconds.
  d->microseconds = static_cast<uint32_t>(std::llround((second - static_cast<double>(whole)) * 1e6));
  if (d->microseconds >= 1000000) d->microseconds = 999999;
}

void ParseExpect(const std::vector<Token>& t, Directive* d) {
  Expect(t.size() >= 2, "expect <what>");
  // A variable may bear the name of a kind of check: "expect record = 1" names the variable.
  const bool variable = t.size() > 2 && !t[2].text && t[2].chars == "=";
  // `what` is empty for a quoted word, or when t[2] is "=". Both cases reach the final branch,
  // which treats t[1] as a variable name.
  const std::string what = t[1].text || variable ? "" : t[1].chars;
  if (what == "record") {
    d->kind = Kind::kExpectRecord;
    // Here t[5] must be "=" (checked by ExpectNameAndEquals at index 4), and the values start at
    // t[6].
    Expect(t.size() >= 6, "expect record <table> <number> <field> = <values>");
    d->name = t[2].chars;
    d->number = IntegerOf(t[3], 0, UINT32_MAX);
    ExpectNameAndEquals(t, 4, "a field name");
    d->field = t[4].chars;
    ReadExpectedValues(t, 6, d);
  } else if (what == "records") {
    d->kind = Kind::kExpectRecords;
    ExpectNameAndEquals(t, 2, "expect records <table>");
    // Accepts exactly "<table> = n", or that followed by "oldest m".
    Expect(t.size() == 5 || (t.size() == 7 && t[5].chars == "oldest"), "expect records <table> = <next> [oldest <n>]");
    d->name = t[2].chars;
    d->number = IntegerOf(t[4], 0, UINT32_MAX);
    if (t.size() == 7) {
      d->hasOldest = true;
      d->oldest = IntegerOf(t[6], 0, UINT32_MAX);
    }
  } else if (what == "card" || what == "card-next") {
    d->kind = what == "card" ? Kind::kExpectCard : Kind::kExpectCardNext;
    ExpectNameAndEquals(t, 2, "a table name");
    d->name = t[2].chars;
    d->values = ValuesOf(t, 4);
    // Each card value must be a non-negative integer as written. For `expect card` the list may
    // also be empty.
    for (const Value& v : d->values) Expect(v.integer && v.integerValue >= 0, "record numbers");
    if (d->kind == Kind::kExpectCardNext) Expect(d->values.size() == 1, "expect card-next <table> = <number>");
  } else if (what == "sent") {
    d->kind = Kind::kExpectSent;
    ExpectNameAndEquals(t, 2, "a channel");
    // Channel names are lowered before the lookup, just as `input` lowers its channel in
    // ParseLine.
    d->name = Lower(t[2].chars);
    // Only the bench's channels record what the logger sends: an expectation on another could never fail.
    Expect(BenchRecordsSent(d->name), "a channel whose sent bytes the bench records (" + BenchSentChannelNames() + ")");
    d->bytes = BytesOf(t, 4);
  } else if (what == "file") {
    d->kind = Kind::kExpectFile;
    ExpectNameAndEquals(t, 2, "a file name");
    d->name = t[2].chars;
    d->bytes = BytesOf(t, 4);
  } else if (what == "no-file") {
    d->kind = Kind::kExpectNoFile;
    Expect(t.size() == 3 && !t[2].text, "expect no-file <drive:name>");
    d->name = t[2].chars;
  } else if (what == "warning" || what == "compile-warning") {
    d->kind = what == "warning" ? Kind::kExpectWarning : Kind::kExpectCompileWarning;
    Expect(t.size() == 3 && t[2].text, "expect " + what + " \"<text>\"");
    d->name = t[2].chars;
  } else if (what == "log") {
    d->kind = Kind::kExpectLog;
    Expect(t.size() == 3 && t[2].text, "expect log \"<text>\"");
    d->name = t[2].chars;
  } else if (what == "no-warnings" || what == "no-other-warnings") {
    d->kind = what == "no-warnings" ? Kind::kExpectNoWarnings : Kind::kExpectNoOtherWarnings;
    Expect(t.size() == 2, "expect " + what + " alone");
  } else {
    // Any other first word is taken as a variable name and must be followed by "=".
    d->kind = Kind::kExpectVariable;
    ExpectNameAndEquals(t, 1, "expect <variable>");
    d->name = t[1].chars;
    ReadExpectedValues(t, 3, d);
  }
}

Directive ParseLine(const std::vector<Token>& t) {
  Directive d;
  // t is never empty here, because ParseScript skips lines that have no tokens.
  Expect(!t[0].text, "a directive");
  const std::string& word = t[0].chars;
  if (word == "clock") {
    d.kind = Kind::kClock;
    ParseClock(t, &d);
  } else if (word == "set") {
    d.kind = Kind::kSet;
    ExpectNameAndEquals(t, 1, "set <variable>");
    d.name = t[1].chars;
    d.values = ValuesOf(t, 3);
    Expect(!d.values.empty(), "at least one value after \"=\"");
  } else if (word == "raw") {
    d.kind = Kind::kRaw;
    Expect(t.size() >= 3, "raw <line> <words>");
    // Line 0: the background sequence's measurements, which stand on no line of the program.
    d.number = IntegerOf(t[1], 0, INT32_MAX);
    for (size_t k = 2; k < t.size(); ++k) d.raw.push_back(RawTokenOf(t[k]));
  } else if (word == "calibration") {
    d.kind = Kind::kCalibration;
    Expect(t.size() == 4, "calibration <range> <offset> <gain>");
    // Calibration takes a range from 0 to 2. `values` holds the offset first, then the gain.
    d.number = IntegerOf(t[1], 0, 2);
    d.values = {NumberOf(t[2]), NumberOf(t[3])};
  } else if (word == "excitation") {
    d.kind = Kind::kExcitation;
    Expect(t.size() == 3, "excitation <slot> <value>");
    d.number = IntegerOf(t[1], 1, INT32_MAX);
    d.values = {NumberOf(t[2])};
  } else if (word == "ports") {
    d.kind = Kind::kPorts;
    Expect(t.size() == 2, "ports <levels>");
    d.number = IntegerOf(t[1], 0, 0xFFFF);
  } else if (word == "battery") {
    d.kind = Kind::kBattery;
    Expect(t.size() == 2, "battery <volts>");
    d.values = {NumberOf(t[1])};
  } else if (word == "input" || word == "file") {
    d.kind = word == "input" ? Kind::kInput : Kind::kFile;
    Expect(t.size() >= 2 && !t[1].text, word + " <name> <bytes>");
    // Input channel names are lowered, while file names keep their case. A file may have no bytes,
    // but an input must have some.
    d.name = word == "input" ? Lower(t[1].chars) : t[1].chars;
    d.bytes = BytesOf(t, 2);
    if (word == "input") Expect(!d.bytes.empty(), "input <channel> <bytes>");
  } else if (word == "pulses") {
    d.kind = Kind::kPulses;
    Expect(t.size() >= 3 && !t[1].text, "pulses <channel> <counts>");
    d.name = t[1].chars;
    // The pulses channel is upper-cased, unlike the input and sent channels, which are lowered.
    for (char& c : d.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t k = 2; k < t.size(); ++k)
      d.values.push_back({false, t[k].chars, 0, true, IntegerOf(t[k], 0, UINT32_MAX)});
  } else if (word == "run") {
    d.kind = Kind::kRun;
    Expect(t.size() == 2, "run <passes>");
    d.number = IntegerOf(t[1], 1, 100000000);
  } else if (word == "expect") {
    ParseExpect(t, &d);
  } else {
    throw LineError{"a directive (clock, set, raw, calibration, excitation, ports, battery, input, pulses, file, run, expect) -- got " +
                    word};
  }
  return d;
}

}  // namespace

Script ParseScript(const std::string& text, const std::string& fileName) {
  Script script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Lines are numbered from 1, counting blank and comment lines, so the numbers on directives and
  // errors match the file.
  while (std::getline(in, line)) {
    ++number;
    try {
      std::string kept;
      std::vector<Token> tokens = Tokenize(line, &kept);
      if (tokens.empty()) continue;
      Directive d = ParseLine(tokens);
      d.line = number;
      d.text = kept;
      // hasRun records whether any run directive was read. Lines that failed do not count.
      if (d.kind == Kind::kRun) script.hasRun = true;
      script.directives.push_back(d);
    } catch (const LineError& e) {
      std::string message = e.message;
      // Messages that already quote the bad token keep it. Others get the whole line, trimmed, for
      // example "f.run:4: clock YYYY-MM-DD HH:MM:SS[.fraction] -- got \"clock 1990\"".
      if (message.find(" -- got ") == std::string::npos) {
        std::string kept = line;
        while (!kept.empty() && IsBlank(kept.back())) kept.pop_back();
        message += " -- got \"" + kept + "\"";
      }
      script.errors.push_back(fileName + ":" + std::to_string(number) + ": " + message);
    }
  }
  return script;
}

}  // namespace run
