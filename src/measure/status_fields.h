// Addresses of Status table values that measurement records read or that handlers set while compiling.
#pragma once

#include <cstdint>

#include "base/memory.h"

// The address of element `element` (from 0, `elementBytes` apart) of the Status field `name`, or 0 when
// the Status table has no values yet or no field of that name.
LoggerAddr StatusFieldAddress(const char* name, int32_t element, int32_t elementBytes);
