// MessagesEnable: the switch of the logger's log ring.
#include "program/log_ring_instructions.h"

#include "statements/executors.h"
#include "statements/handlers/log_ring_instructions.h"
#include "statements/param_access.h"
#include "base/text_util.h"
#include "expr/evaluator.h"

LoggerAddr CompileMessagesEnable(uint32_t* header) {
  auto* record = NewRecord<MessagesEnableRecord>(kExecutorMessagesEnable);
  record->parameter = header[1];
  LoggerAddr code = 0;
  record->value = GetParam(&code, header[1]);
  // The log stays off until the program runs the statement.
  gLogEnable = 0;
  return AddrOf(record);
}

LoggerAddr RunMessagesEnable(LoggerAddr address) {
  auto* record = HostPtr<MessagesEnableRecord>(address);
  LoggerAddr value = record->value;
  if (value == 0) {
    LoggerAddr code = 0;
    GetParam(&code, record->parameter);
    if (code != 0) value = EvaluateExpression(code, 0, 0);
  }
  if (value != 0) gLogEnable = LoadAt<uint32_t>(HostPtr<void>(value));
  return record->next;
}
