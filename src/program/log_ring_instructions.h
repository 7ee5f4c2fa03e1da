// MessagesEnable: switches the logger's time-stamped log ring at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

struct MessagesEnableRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  LoggerAddr value;    // the parameter's value when known at compile time, else 0
  uint32_t parameter;  // the parameter word
};
static_assert(sizeof(MessagesEnableRecord) == 20);
static_assert(offsetof(MessagesEnableRecord, value) == 12);

// Reads the parameter (from its address, or by evaluating it), stores it in gLogEnable and passes on.
LoggerAddr RunMessagesEnable(LoggerAddr record);
