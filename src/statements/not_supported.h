// The one placeholder for instruction families and built-in function checks that are not built yet.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Reports "%s is not supported yet." with the name of the statement's instruction; returns 0 (no record),
// so that a handler can return it.
LoggerAddr ReportNotSupportedYet(uint32_t* header);
// Reports "Function %s is not supported yet." for the built-in function `functionName`; returns 0.
int ReportNotSupportedYet(const char* functionName);
