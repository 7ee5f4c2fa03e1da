// The system's own printf: bounded output, single-precision floating conversions unless `L` is given,
// and the extra conversions b (binary), I (dotted IPv4), j (JSON string body), y (signed fixed point)
// and z (a number fitted into a field width).
//
// Every entry keeps its bound: output that does not fit is dropped, the argument list is still consumed
// in order, and the text is always terminated. Internal callers use the variadic forms with constant
// formats; a format that comes from a program goes through `FormatBoundedArgs`, whose argument list is
// an array with a count, so such a format can never read an argument that was not passed.
//
// There is no printf format attribute on these entries: the extra conversions would trip -Wformat.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// How floating arguments travel in a va_list: by value (a double, also for "%L" conversions), or by
// pointer to a float or to a double.
enum FormatArgMode : int { kFormatByValue = 0, kFormatFloatPointer = 1, kFormatDoublePointer = 2 };

// One argument of a bounded argument list.
struct FormatArg {
  enum Kind : uint8_t { kInt, kReal, kText };
  Kind kind = kInt;
  int64_t i = 0;
  double d = 0.0;
  const char* s = nullptr;

  static FormatArg Int(int64_t v) {
    FormatArg a;
    a.i = v;
    return a;
  }
  static FormatArg Real(double v) {
    FormatArg a;
    a.kind = kReal;
    a.d = v;
    return a;
  }
  static FormatArg Text(const char* v) {
    FormatArg a;
    a.kind = kText;
    a.s = v;
    return a;
  }
};

// The engine itself. With a stream, the buffer [cursor, end] is written out before each format character
// and the result is the total written to the stream (-1 once a write failed). With no end, the first int
// of the list is the buffer size (0 or less returns 0 at once).
int FormatEngine(std::FILE* stream, int mode, char* end, char* cursor, const char* format, va_list args);

// Formats into buf (size bytes including the terminating zero, written whenever size > 0).
// Returns the number of characters stored; size 0 writes nothing and returns 0.
int FormatBounded(char* buf, int size, const char* format, ...);
int FormatBoundedV(char* buf, int size, const char* format, va_list args);
// As FormatBounded, floating arguments passed by pointer (mode kFormatFloatPointer or
// kFormatDoublePointer).
int FormatBoundedIndirect(int mode, char* buf, int size, const char* format, ...);
// As FormatBounded with a bounded argument list: an argument beyond `count` reads as 0, an empty text
// or NaN. An argument of another kind than the conversion wants is converted (a number for a text
// conversion reads as an empty text).
int FormatBoundedArgs(char* buf, int size, const char* format, const FormatArg* args, int count);
// Writes through `buf` (size bytes) to the stream; returns the characters written or -1.
int FormatToStream(std::FILE* stream, char* buf, int size, const char* format, va_list args);

// Write "+INF", "-INF" or "NAN" at cursor (never past end) and advance it; return 1. A finite value
// writes nothing and returns 0.
int FormatFloatSpecial(float value, char*& cursor, char* end);
int FormatDoubleSpecial(double value, char*& cursor, char* end);
