// The system's own printf: bounded output, single-precision floating conversions unless `L` is given,
// and the extra conversions b, I, j, y and z.
#pragma once

#include <cstdarg>

// Formats into buf (size bytes including the terminating zero, which is always written when size > 0).
// Returns the number of characters stored.
int FormatBounded(char* buf, int size, const char* format, ...);
int FormatBoundedV(char* buf, int size, const char* format, va_list args);
