// The bounds warning shared by the evaluator and the table-field reads.
#pragma once

#include <cstdint>

#include "base/memory.h"

// Out-of-bounds events counted at run time.
extern uint32_t gOutOfBoundsCount;

// Does nothing when indexes are clamped silently (run state 2). Otherwise counts the event and, while
// `onceFlag` is clear, sets it and warns "Variable %s out of bounds." with `name`, or with the name of
// the variable or field holding `address` when no name is given; no warning when neither is known.
void WarnOutOfBounds(uint8_t* onceFlag, const char* name, LoggerAddr address);
