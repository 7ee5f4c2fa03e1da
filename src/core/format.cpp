// Placeholder engine until the firmware's own formatter lands: the bound is kept.
#include "core/format.h"

#include <cstdio>

int FormatBoundedV(char* buf, int size, const char* format, va_list args) {
  if (size <= 0) return 0;
  int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
  if (n < 0) {
    buf[0] = 0;
    return 0;
  }
  return n < size ? n : size - 1;
}

int FormatBounded(char* buf, int size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = FormatBoundedV(buf, size, format, ap);
  va_end(ap);
  return n;
}
