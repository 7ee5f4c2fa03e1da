// The head of every compiled statement record: executor index, next record, source line. Program,
// measurement and table records begin with it, so it sits below them all.
#pragma once

#include <cstdint>

#include "base/memory.h"

struct RecordHead {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
};
static_assert(sizeof(RecordHead) == 12);
