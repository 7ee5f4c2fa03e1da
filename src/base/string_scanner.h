// The system's own scanf-style reader of a text: integer, character, text and scanset conversions, no
// floating ones. Every destination carries its size, so a conversion never writes past it: a text that
// does not fit is cut (the input is still consumed as the width says), an integer store keeps its low
// bytes when the destination is narrower.
#pragma once

#include <cstddef>
#include <cstdint>

// One argument of a scan: a destination with its size in bytes, or the value of a "*" width.
struct ScanArg {
  void* dest = nullptr;
  int size = 0;
  int width = 0;

  ScanArg() = default;
  ScanArg(int32_t& v) : dest(&v), size(4) {}    // NOLINT(google-explicit-constructor)
  ScanArg(uint32_t& v) : dest(&v), size(4) {}   // NOLINT(google-explicit-constructor)
  ScanArg(int16_t& v) : dest(&v), size(2) {}    // NOLINT(google-explicit-constructor)
  ScanArg(uint16_t& v) : dest(&v), size(2) {}   // NOLINT(google-explicit-constructor)
  template <size_t N>
  ScanArg(char (&text)[N]) : dest(text), size(static_cast<int>(N)) {}  // NOLINT(google-explicit-constructor)
  ScanArg(char* text, int bytes) : dest(text), size(text != nullptr && bytes > 0 ? bytes : 0) {}

  static ScanArg Width(int w) {
    ScanArg a;
    a.width = w;
    return a;
  }
};

// Matches `format` against `text`; returns the number of conversions that stored a value, or -1 when the
// text is empty. A conversion whose destination is missing (beyond `count`, or a width argument) ends the
// scan.
int ScanStringV(const char* text, const char* format, const ScanArg* args, int count);

template <typename... A>
int ScanString(const char* text, const char* format, A&&... args) {
  ScanArg list[sizeof...(A) + 1] = {ScanArg(args)..., ScanArg()};
  return ScanStringV(text, format, list, static_cast<int>(sizeof...(A)));
}

// Reads an integer of at most `width` characters (below 1: no limit) in base 0, 8, 10 or 16. Returns 0
// and leaves the cursor alone when no digit was read.
int32_t ScanInteger(const char*& cursor, int width, int base);
// Reads a decimal number for "%u" (values up to 4294967295 are kept).
int32_t ScanDecimal(const char*& cursor, int width);
// 1 when the scanset (the text after "[") accepts the character; the NUL character never matches.
int ScanSetMatch(const char* set, int c);
// 0-9 for digits, 10-35 for letters of either case; -1 otherwise or when not below the base.
int DigitValue(int c, int base);
