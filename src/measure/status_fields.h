// Status table values that measurement records read or write, or that handlers set while compiling.
#pragma once

#include <cstdint>

#include "base/memory.h"

// The address of element `element` (from 0, `elementBytes` apart) of the Status field `name`, or 0 when
// the Status table has no values yet or no field of that name.
LoggerAddr StatusFieldAddress(const char* name, int32_t element, int32_t elementBytes);
// Writes `value` into element `element` of a Status field of 4-byte values (nothing when the field or
// its values do not exist).
template <typename T>
void SetStatusValue(const char* name, int32_t element, T value) {
  static_assert(sizeof(T) == 4);
  if (LoggerAddr at = StatusFieldAddress(name, element, 4); at != 0) StoreAt<T>(HostPtr(at), value);
}
