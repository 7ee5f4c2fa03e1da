// Numeric conversions, number-to-text and text-to-number conversions, and the text operations that
// write into their text temporary records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "expr/eval_machine.h"
#include "values/value_conversions.h"

namespace {

// The text temporary record of a text operation: its first word is the operation word.
struct TextTemp {
  uint32_t* rec;
  char* buffer;  // null when the record has no usable buffer
  int32_t size;
};

TextTemp TakeTextTemp(EvalState& s) {
  TextTemp t{s.pc - 1, nullptr, 0};
  s.pc += kTextTempWords - 1;
  auto size = static_cast<int32_t>(t.rec[kTempSize]);
  char* buffer = HostPtr<char>(t.rec[kTempBuffer]);
  if (buffer != nullptr && size >= 1) {
    t.buffer = buffer;
    t.size = size;
  }
  return t;
}

// Puts the result text on top: the buffer, or an empty text when the record has none.
void PushResult(EvalState& s, const TextTemp& t) {
  *s.stk = t.buffer != nullptr ? AddrOf(t.buffer) : StaticZeroWord();
  TextEnd(s);
}

// A growable buffer: grows the record's buffer to hold `needed` bytes. A growth that fails (past the
// allocation bound or with no room) reports "Out of memory." and answers false; the buffer stays.
bool GrowTextTemp(TextTemp& t, int64_t needed) {
  if (needed <= t.size) return true;
  if (needed > kMaxAllocation) {
    ReportError("Out of memory.");
    return false;
  }
  void* grown = MemRealloc(t.buffer, static_cast<int32_t>(needed));
  if (grown == nullptr) return false;
  t.buffer = static_cast<char*>(grown);
  t.size = static_cast<int32_t>(needed);
  t.rec[kTempBuffer] = AddrOf(grown);
  t.rec[kTempSize] = static_cast<uint32_t>(t.size);
  return true;
}

// Writes length bytes of text into the buffer and terminates. The compiler sizes the buffer from the
// text sizes it knows; a text made at run time (a Function's text, a grown concatenation) can be longer,
// so the buffer grows to hold the result, and only a failed growth cuts it to what the buffer holds.
void WriteText(TextTemp& t, const char* text, size_t length) {
  GrowTextTemp(t, static_cast<int64_t>(length) + 1);
  if (t.buffer == nullptr) return;
  size_t room = static_cast<size_t>(t.size) - 1;
  if (length > room) length = room;
  std::memmove(t.buffer, text, length);
  t.buffer[length] = '\0';
}

void NumberToText(EvalState& s) {
  TextTemp t = TakeTextTemp(s);
  char text[64];
  uint32_t flags = s.op == kOpFloatToText ? 0 : s.op == kOpLongToText ? kOpLong : kOpDouble;
  NumberText(flags, s.stk, text, sizeof text);
  WriteText(t, text, std::strlen(text));
  PushResult(s, t);
}

// Text concatenation. The first run rewrites the operation word to the grown form, which runs the
// same way from then on (it too grows its buffer instead of writing past it).
void Concatenate(EvalState& s) {
  TextTemp t = TakeTextTemp(s);
  LoggerAddr left = s.stk[-1];
  LoggerAddr right = s.stk[0];
  --s.stk;
  if (left == 0 || right == 0) return PushResult(s, t);
  const char* a = TextAt(left);
  const char* b = TextAt(right);
  size_t lengthA = std::strlen(a);
  size_t lengthB = std::strlen(b);
  int64_t needed = static_cast<int64_t>(lengthA + lengthB) + 1;
  if (needed > t.size) {
    // The source texts may live in the old buffer: keep them before it moves.
    std::string keepA(a, lengthA);
    std::string keepB(b, lengthB);
    bool grown = GrowTextTemp(t, needed);
    if (!grown || gErrorCount != 0) return End(s, StaticZeroWord());
    if (s.op == kOpTextConcat) t.rec[kTempOp] = kOpTextConcatGrown;
    std::memcpy(t.buffer, keepA.data(), lengthA);
    std::memcpy(t.buffer + lengthA, keepB.data(), lengthB);
    t.buffer[lengthA + lengthB] = '\0';
    *s.stk = AddrOf(t.buffer);
    return TextEnd(s);
  }
  if (s.op == kOpTextConcat) t.rec[kTempOp] = kOpTextConcatGrown;
  // Either text may be the buffer itself: the right text moves first when it lies there.
  if (b >= t.buffer && b < t.buffer + t.size) {
    std::memmove(t.buffer + lengthA, b, lengthB);
    std::memmove(t.buffer, a, lengthA);
  } else {
    std::memmove(t.buffer, a, lengthA);
    std::memmove(t.buffer + lengthA, b, lengthB);
  }
  t.buffer[lengthA + lengthB] = '\0';
  *s.stk = AddrOf(t.buffer);
  TextEnd(s);
}

// Grows the buffer for a result that is written whole afterwards: the old content is not carried over.
// Failures as GrowTextTemp.
bool GrowTextTempFresh(TextTemp& t, int64_t needed) {
  if (needed <= t.size) return true;
  if (needed > kMaxAllocation) {
    ReportError("Out of memory.");
    return false;
  }
  auto* fresh = static_cast<char*>(MemRealloc(nullptr, static_cast<int32_t>(needed)));
  if (fresh == nullptr) return false;
  MemFree(t.buffer);
  t.buffer = fresh;
  t.size = static_cast<int32_t>(needed);
  t.rec[kTempBuffer] = AddrOf(fresh);
  t.rec[kTempSize] = static_cast<uint32_t>(t.size);
  return true;
}

size_t CountMatches(std::string_view text, std::string_view find) {
  if (find.size() == 1) return static_cast<size_t>(std::count(text.begin(), text.end(), find[0]));
  size_t count = 0;
  for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + find.size()))
    ++count;
  return count;
}

// REPLACE. The running length starts at the text's length + 1 and changes by the replacement's length
// less the found text's per match; the buffer must hold the largest it reaches, and a growth that fails
// stops the replacing with the text built so far. Counting the matches first gives that largest length,
// so the buffer grows once, to it, and the result is written straight into it. When that growth fails,
// the replacing gets as far as the matches whose running length a buffer can still hold.
void Replace(EvalState& s, TextTemp& t) {
  std::string_view source = TextAt(s.stk[-2]);
  std::string_view find = TextAt(s.stk[-1]);
  std::string_view repl = TextAt(s.stk[0]);
  s.stk -= 2;
  if (t.buffer == nullptr) return PushResult(s, t);
  // A text that lies in the buffer itself is kept before the buffer is written or replaced.
  std::string kept[3];
  std::string_view* views[3] = {&source, &find, &repl};
  for (int i = 0; i < 3; ++i) {
    const char* p = views[i]->data();
    if (p >= t.buffer && p < t.buffer + t.size) {
      kept[i].assign(*views[i]);
      *views[i] = kept[i];
    }
  }
  if (find.empty()) {
    WriteText(t, source.data(), source.size());
    return PushResult(s, t);
  }
  const int64_t matches = static_cast<int64_t>(CountMatches(source, find));
  const int64_t delta = static_cast<int64_t>(repl.size()) - static_cast<int64_t>(find.size());
  const int64_t start = static_cast<int64_t>(source.size()) + 1;
  int64_t peak = start + (delta >= 0 ? matches * delta : (matches > 0 ? delta : 0));
  int64_t replaced = matches;
  bool whole = GrowTextTempFresh(t, peak);
  if (!whole) {
    // Only a longer replacement raises the running length past what a buffer can hold.
    replaced = 0;
    if (delta > 0) {
      int64_t room = std::max<int64_t>(kMaxAllocation, t.size);
      replaced = room >= start ? std::min(matches, (room - start) / delta) : 0;
      if (!GrowTextTempFresh(t, start + replaced * delta))
        replaced = t.size >= start ? std::min(matches, (t.size - start) / delta) : 0;
    }
  }
  char* out = t.buffer;
  size_t position = 0;
  if (find.size() == 1) {
    // One character sought: copied byte by byte, with no search call per match.
    for (int64_t i = 0; i < replaced; ++position) {
      const char c = source[position];
      if (c != find[0]) {
        *out++ = c;
        continue;
      }
      for (char r : repl) *out++ = r;
      ++i;
    }
  } else {
    for (int64_t i = 0; i < replaced; ++i) {
      size_t match = source.find(find, position);
      std::memcpy(out, source.data() + position, match - position);
      out += match - position;
      std::memcpy(out, repl.data(), repl.size());
      out += repl.size();
      position = match + find.size();
    }
  }
  if (whole) {
    std::memcpy(out, source.data() + position, source.size() - position);
    out += source.size() - position;
  }
  *out = '\0';
  PushResult(s, t);
}

// Reads the decimal digits at p (advancing it), saturating far above any bound used here.
int64_t ReadFormatCount(const char*& p) {
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = std::min<int64_t>(n * 10 + (*p - '0'), int64_t{1} << 40);
  return n;
}

// A program-supplied format for one value is used only when it holds at most one conversion, of the
// value's class, with flags, width and precision digits only (the "l", "h" and "L" size letters are
// dropped); a format without a conversion reads no value. Whatever its length, the result is cut to the
// buffer of `size` bytes: a width or precision too large to show more in that buffer is lowered to a
// bound that shows the same text (no value has more exact digits than 1100), so that the library's print
// never works on a field of millions of characters.
bool CheckValueFormat(const char* format, const char* allowed, int32_t size, std::string* checked) {
  const int64_t precisionBound = int64_t{size} + 1100;
  const int64_t widthBound = precisionBound + 400 + size;
  int conversions = 0;
  checked->clear();
  for (const char* p = format; *p != '\0'; ++p) {
    checked->push_back(*p);
    if (*p != '%') continue;
    if (p[1] == '%') {
      checked->push_back(*++p);
      continue;
    }
    ++p;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) checked->push_back(*p++);
    if (*p >= '0' && *p <= '9') *checked += std::to_string(std::min(ReadFormatCount(p), widthBound));
    if (*p == '.') {
      checked->push_back(*p++);
      *checked += std::to_string(std::min(ReadFormatCount(p), precisionBound));
    }
    while (*p == 'l' || *p == 'h' || *p == 'L') ++p;
    if (*p == '\0' || std::strchr(allowed, *p) == nullptr) return false;
    checked->push_back(*p);
    ++conversions;
  }
  return conversions <= 1;
}

void FormatValue(EvalState& s, const TextTemp& t) {
  const char* format = TextAt(s.stk[0]);
  uint32_t value = s.stk[-1];
  --s.stk;
  std::string checked;
  if (t.buffer != nullptr) {
    t.buffer[0] = '\0';
    if (s.op == kOpFormatFloat) {
      if (CheckValueFormat(format, "eEfFgGaA", t.size, &checked))
        std::snprintf(t.buffer, static_cast<size_t>(t.size), checked.c_str(), static_cast<double>(AsFloat(value)));
    } else if (CheckValueFormat(format, "diuxXoc", t.size, &checked)) {
      std::snprintf(t.buffer, static_cast<size_t>(t.size), checked.c_str(), static_cast<int>(value));
    }
  }
  PushResult(s, t);
}

void RunTextOp(EvalState& s) {
  if (s.op == kOpTextConcat || s.op == kOpTextConcatGrown) return Concatenate(s);
  TextTemp t = TakeTextTemp(s);
  switch (s.op) {
    case kOpChr: {
      auto* inline_bytes = reinterpret_cast<char*>(t.rec + kTempInline);
      inline_bytes[0] = static_cast<char>(*s.stk & 0xFF);
      inline_bytes[1] = '\0';
      *s.stk = AddrOf(inline_bytes);
      return TextEnd(s);
    }
    case kOpHex: {
      auto* inline_bytes = reinterpret_cast<char*>(t.rec + kTempInline);
      std::snprintf(inline_bytes, 16, "%X", *s.stk);
      *s.stk = AddrOf(inline_bytes);
      return TextEnd(s);
    }
    case kOpMid: {
      std::string text(TextAt(s.stk[-2]));
      int64_t p = static_cast<int64_t>(static_cast<int32_t>(s.stk[-1])) - 1;
      int64_t length = static_cast<int32_t>(s.stk[0]);
      s.stk -= 2;
      auto l = static_cast<int64_t>(text.size());
      if (p >= 0 && p < l && length >= 1)
        WriteText(t, text.data() + p, static_cast<size_t>(length < l - p ? length : l - p));
      else
        WriteText(t, "", 0);
      return PushResult(s, t);
    }
    case kOpLeft:
    case kOpRight: {
      std::string text(TextAt(s.stk[-1]));
      int64_t n = static_cast<int32_t>(s.stk[0]);
      --s.stk;
      auto l = static_cast<int64_t>(text.size());
      if (n < 1) n = 0;
      if (n > l) n = l;
      WriteText(t, text.data() + (s.op == kOpLeft ? 0 : l - n), static_cast<size_t>(n));
      return PushResult(s, t);
    }
    case kOpTrim:
    case kOpLTrim:
    case kOpRTrim: {
      std::string text(TextAt(*s.stk));
      size_t first = 0;
      size_t last = text.size();
      if (s.op != kOpRTrim)
        while (first < last && text[first] == ' ') ++first;
      if (s.op != kOpLTrim)
        while (last > first && text[last - 1] == ' ') --last;
      WriteText(t, text.data() + first, last - first);
      return PushResult(s, t);
    }
    case kOpUpperCase:
    case kOpLowerCase: {
      std::string text(TextAt(*s.stk));
      for (char& c : text) c = s.op == kOpUpperCase ? ToUpper(c) : ToLower(c);
      WriteText(t, text.data(), text.size());
      return PushResult(s, t);
    }
    case kOpFormatFloat:
    case kOpFormatLong:
      return FormatValue(s, t);
    case kOpFormatLongLong: {
      // The slot holds the address of an 8-byte value.
      LoggerAddr address = *s.stk;
      uint64_t value = 0;
      if (address >= kFirstAddr && static_cast<uint64_t>(address) + 8 <= kRegionSize)
        value = LoadAt<uint64_t>(HostPtr<uint8_t>(address));
      char text[24];
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
      WriteText(t, text, std::strlen(text));
      return PushResult(s, t);
    }
    case kOpDate: {
      LoggerSeconds time{s.stk[-1], 0};
      auto style = static_cast<int32_t>(s.stk[0]);
      --s.stk;
      if (t.buffer != nullptr) FormatTimeStamp(time, t.buffer, t.size, style - 1, -1);
      return PushResult(s, t);
    }
    case kOpReplace:
      return Replace(s, t);
    case kOpPppOpen:
      if (t.buffer != nullptr)
        OsStringFunction3(static_cast<int32_t>(AddrOf(t.buffer)), t.size, static_cast<int32_t>(*s.stk));
      return PushResult(s, t);
    default:  // IPINFO (a, b)
      --s.stk;
      if (t.buffer != nullptr) {
        t.buffer[0] = '\0';
        OsCopyHostText(t.buffer);
      }
      return PushResult(s, t);
  }
}

double TextDouble(LoggerAddr text) {
  double value;
  if (TextToDouble(TextAt(text), &value) != 1) value = DoubleNan();
  return value;
}
uint32_t TextFloat(LoggerAddr text) {
  float value;
  if (TextToFloat(TextAt(text), &value) != 1) return kNanBits;
  return FloatWord(value);
}
uint32_t TextLong(LoggerAddr text) {
  int32_t value;
  if (TextToLong(TextAt(text), &value) != 1) return kLongNan;
  return static_cast<uint32_t>(value);
}

}  // namespace

void RunConversionOp(EvalState& s) {
  uint32_t* result = s.entry - kBlockHeaderWords;
  switch (s.op) {
    case kOpLongToFloat:
      *s.stk = LongToFloatWord(*s.stk);
      return;
    case kOpLongToDouble:
      StoreDouble(s.stk, LongToDoubleValue(*s.stk));
      return FinishDouble(s);
    case kOpFloatToDouble:
      StoreDouble(s.stk, IsNan(*s.stk) ? DoubleNan() : static_cast<double>(AsFloat(*s.stk)));
      return FinishDouble(s);
    case kOpDoubleToFloat:
      // Not a DOUBLE operation: stk is at the second slot of the DOUBLE.
      --s.stk;
      *s.stk = FloatWord(static_cast<float>(LoadDouble(s.stk)));
      return;
    case kOpDoubleToLong:
      --s.stk;
      *s.stk = static_cast<uint32_t>(TruncateToLong(LoadDouble(s.stk)));
      return;
    case kOpFloatToLong:
      *s.stk = static_cast<uint32_t>(TruncateToLong(AsFloat(*s.stk)));
      return;
    case kOpFloatToLongEnd:
      result[1] = static_cast<uint32_t>(TruncateToLong(AsFloat(*s.stk)));
      return End(s, AddrOf(result + 1));
    case kOpTextToNumber:
      *s.stk = TextFloat(*s.stk);
      return;
    case kOpTextToNumber | kOpLong:
      *s.stk = TextLong(*s.stk);
      return;
    case kOpTextToNumber | kOpDouble:
      StoreDouble(s.stk, TextDouble(*s.stk));
      return FinishDouble(s);
    case kOpTextToNumberBelow:
      s.stk[-1] = TextFloat(s.stk[-1]);
      return;
    case kOpTextToNumberBelow | kOpLong:
      s.stk[-1] = TextLong(s.stk[-1]);
      return;
    case kOpTextToNumberBelow | kOpDouble: {
      // The left text becomes a DOUBLE beside the right DOUBLE (stk at its first slot). After the pushes
      // that always leave a slot free (583, 595) the text lies two slots down; otherwise it lies just
      // below and the right DOUBLE moves up one slot to make room.
      bool gap = s.previousOp == kOpLoadFloatAsDouble0 || s.previousOp == kOpLoadLongAsDouble0;
      if (!gap) {
        s.stk[2] = s.stk[1];
        s.stk[1] = s.stk[0];
        ++s.stk;
      }
      StoreDouble(s.stk - 2, TextDouble(s.stk[-2]));
      return FinishDouble(s);
    }
    case kOpFloatToText:
    case kOpLongToText:
    case kOpDoubleToText:
      return NumberToText(s);
    default:
      return RunTextOp(s);
  }
}

const char* NumberText(uint32_t typeFlags, const uint32_t* slots, char* text, size_t size) {
  if ((typeFlags & kOpDouble) != 0) {
    // The logger's "%.15Lg" prints the double itself.
    double value = LoadDouble(slots);
    if (std::isnan(value))
      std::snprintf(text, size, "NAN");
    else
      std::snprintf(text, size, "%.15g", value);
  } else if ((typeFlags & kOpLong) != 0) {
    if (*slots == kLongNan)
      std::snprintf(text, size, "NAN");
    else
      std::snprintf(text, size, "%d", static_cast<int32_t>(*slots));
  } else {
    std::snprintf(text, size, "%.7g", static_cast<double>(AsFloat(*slots)));
  }
  return text;
}
