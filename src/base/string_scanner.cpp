#include "base/string_scanner.h"

#include <cstring>
#include <limits>

namespace {

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The remaining width as a count; a width below 1 has no limit.
long long WidthLeft(int width) { return width < 1 ? std::numeric_limits<long long>::max() : width; }

void StoreInteger(const ScanArg& a, uint32_t v, bool half) {
  if (half || a.size < 4) {
    if (a.size >= 2) {
      uint16_t h = static_cast<uint16_t>(v);
      std::memcpy(a.dest, &h, 2);
    } else if (a.size == 1) {
      uint8_t b = static_cast<uint8_t>(v);
      std::memcpy(a.dest, &b, 1);
    }
    return;
  }
  std::memcpy(a.dest, &v, 4);
}

// A number being read: leading blanks, tabs and line feeds are skipped (not counted against the width), a
// sign is counted.
struct Number {
  const char* p;
  long long left;
  bool negative = false;
  uint64_t acc = 0;
  bool overflow = false;
};

Number ReadSign(const char* cursor, int width) {
  Number n{cursor, WidthLeft(width)};
  while (IsScanSpace(*n.p)) ++n.p;
  if (*n.p == '+' || *n.p == '-') {
    n.negative = *n.p == '-';
    ++n.p;
    --n.left;
  }
  return n;
}

// Accumulates the digits valid in the base while the width lasts; beyond `limit` the value overflows.
// Returns whether any digit was read.
bool ReadDigits(Number& n, int base, uint64_t limit) {
  bool any = false;
  for (int d; n.left > 0 && (d = DigitValue(static_cast<unsigned char>(*n.p), base)) >= 0; ++n.p, --n.left) {
    any = true;
    if (!n.overflow) {
      n.acc = n.acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      if (n.acc > limit) n.overflow = true;
    }
  }
  return any;
}

}  // namespace

int DigitValue(int c, int base) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'z') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
  else return -1;
  return v < base ? v : -1;
}

int ScanSetMatch(const char* set, int c) {
  unsigned char ch = static_cast<unsigned char>(c);
  if (ch == 0 || set == nullptr) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(set);
  bool invert = false;
  if (*s == '^') {
    invert = true;
    ++s;
  }
  const unsigned char* first = s;
  bool match = false;
  for (; *s != 0 && *s != ']'; ++s) {
    // "a-z" is a range only when it rises; otherwise the "-" is an ordinary member.
    if (*s == '-' && s != first && s[1] != 0 && s[1] != ']' && s[1] > s[-1]) {
      if (ch >= s[-1] && ch <= s[1]) match = true;
      ++s;
      continue;
    }
    if (*s == ch) match = true;
  }
  return match != invert ? 1 : 0;
}

int32_t ScanInteger(const char*& cursor, int width, int base) {
  Number n = ReadSign(cursor, width);
  const char* p = n.p;
  bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && n.left >= 2;
  if (base == 0) base = hexPrefix ? 16 : p[0] == '0' ? 8 : 10;
  if (base == 16 && hexPrefix) {
    n.p += 2;
    n.left -= 2;
  }
  // A positive value saturates at the largest signed value, except in hexadecimal where all 32 bits are
  // kept and an overflow gives 0x80000000; a negative value saturates at 0x80000000.
  if (!ReadDigits(n, base, n.negative ? 0x80000000u : base == 16 ? 0xFFFFFFFFu : 0x7FFFFFFFu)) return 0;
  cursor = n.p;
  uint32_t v;
  if (n.overflow) v = (n.negative || base == 16) ? 0x80000000u : 0x7FFFFFFFu;
  else v = n.negative ? 0u - static_cast<uint32_t>(n.acc) : static_cast<uint32_t>(n.acc);
  return static_cast<int32_t>(v);
}

int32_t ScanDecimal(const char*& cursor, int width) {
  Number n = ReadSign(cursor, width);
  if (!ReadDigits(n, 10, 0xFFFFFFFFu)) return 0;
  cursor = n.p;
  uint32_t v = n.overflow ? (n.negative ? 0x80000000u : 0x7FFFFFFFu) : static_cast<uint32_t>(n.acc);
  if (n.negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

namespace {

// An integer conversion: d decimal, i by its prefix, o octal, x, X and p hexadecimal, u unsigned decimal.
// A %p stores even when it read nothing. True when it stored.
bool ScanIntegerInto(const ScanArg& a, char conv, int width, bool half, const char*& in) {
  const char* before = in;
  int base = conv == 'd' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
  int32_t v = conv == 'u' ? ScanDecimal(in, width) : ScanInteger(in, width, base);
  if (conv == 'p') {
    StoreInteger(a, static_cast<uint32_t>(v), false);
    return true;
  }
  if (in == before) return false;
  StoreInteger(a, static_cast<uint32_t>(v), half);
  return true;
}

// %c: `width` characters (one without a width), kept as far as the destination holds them, with no
// terminating zero. True when it read any.
bool ScanCharactersInto(const ScanArg& a, int width, const char*& in) {
  long long left = width < 1 ? 1 : width;
  char* out = static_cast<char*>(a.dest);
  int k = 0;
  for (; left > 0 && *in != 0; --left, ++in, ++k) {
    if (k < a.size) out[k] = *in;
  }
  return k > 0;
}

// %s: a word after the blanks before it, cut to fit the destination with its terminating zero. True when
// it read anything, blanks included.
bool ScanWordInto(const ScanArg& a, int width, const char*& in) {
  const char* before = in;
  while (IsScanSpace(*in)) ++in;
  long long left = WidthLeft(width);
  char* out = static_cast<char*>(a.dest);
  int k = 0;
  for (; left > 0 && *in != 0 && !IsScanSpace(*in); --left, ++in, ++k) {
    if (k < a.size - 1) out[k] = *in;
  }
  if (a.size > 0) out[k < a.size - 1 ? k : a.size - 1] = 0;
  return in != before;
}

// %[...]: the characters in the set at `f`, cut to fit the destination with its terminating zero; the
// format goes on after the "]". True when it read any.
bool ScanSetInto(const ScanArg& a, int width, const char*& f, const char*& in) {
  const char* set = f;
  long long left = WidthLeft(width);
  char* out = static_cast<char*>(a.dest);
  int k = 0;
  for (; left > 0 && ScanSetMatch(set, static_cast<unsigned char>(*in)) != 0; --left, ++in, ++k) {
    if (k < a.size - 1) out[k] = *in;
  }
  if (k > 0 && a.size > 0) out[k < a.size - 1 ? k : a.size - 1] = 0;
  const char* close = std::strchr(f, ']');
  f = close != nullptr ? close + 1 : f + std::strlen(f);
  return k > 0;
}

}  // namespace

int ScanStringV(const char* text, const char* format, const ScanArg* args, int count) {
  if (text == nullptr || *text == 0) return -1;
  if (args == nullptr) count = 0;
  const char* in = text;
  const char* f = format != nullptr ? format : "";
  int next = 0;
  int assigned = 0;
  // The next destination, or null when the list is used up (which ends the scan).
  auto destination = [&]() -> const ScanArg* {
    if (next >= count) return nullptr;
    const ScanArg* a = &args[next++];
    return a->dest != nullptr ? a : nullptr;
  };

  while (*f != 0) {
    char c = *f++;
    if (IsScanSpace(c)) {
      while (IsScanSpace(*in)) ++in;
      continue;
    }
    if (c != '%') {
      if (*in != c) break;
      ++in;
      continue;
    }
    if (*f == '%') {
      ++f;
      if (*in != '%') break;
      ++in;
      continue;
    }
    int width = 0;
    if (*f == '*') {
      ++f;
      width = next < count ? args[next++].width : 0;
    } else {
      for (int k = 0; k < 9 && IsDigit(*f); ++k) width = width * 10 + (*f++ - '0');
    }
    if (*f == 'N' || *f == 'F') ++f;
    bool half = false;
    if (*f == 'h' || *f == 'l' || *f == 'L') half = *f++ == 'h';
    char conv = *f;
    if (conv == 0) break;
    ++f;

    // Floating and unknown conversions end the scan.
    if (std::strchr("dioxXupcs[n", conv) == nullptr) return assigned;
    const char* before = in;
    const ScanArg* a = destination();
    if (a == nullptr) return assigned;
    bool stored = false;
    switch (conv) {
      case 'c': stored = ScanCharactersInto(*a, width, in); break;
      case 's': stored = ScanWordInto(*a, width, in); break;
      case '[': stored = ScanSetInto(*a, width, f, in); break;
      case 'n': StoreInteger(*a, static_cast<uint32_t>(in - text), false); break;
      default: stored = ScanIntegerInto(*a, conv, width, half, in); break;
    }
    if (stored) ++assigned;
    if (in == before) break;
  }
  return assigned;
}
