#include "core/executors.h"

#include "host/entry.h"
#include "tables/tables_services.h"

const Executor ExecutorTable[kExecutorCount] = {
    nullptr,           // invalid
    nullptr,           // reserved
    RunEndOfProgram,   // the end-of-program statement
    RunNextRecord,     // OpenInterval, FillStop, DataTime, ApplyAndRestartSequence
    nullptr,           // DataTable node
    nullptr,           // DataTable node called outside a scan
    nullptr,           // EndTable
    nullptr,           // CardOut
    nullptr,           // CallTable
    nullptr,           // EditTable
    nullptr,           // ResetTable
    nullptr,           // FileMark
    nullptr,           // DataEvent
    nullptr,           // WorstCase
    nullptr,           // MetaData
    nullptr,           // DataTableNames
    RunEndChain,       // EndApplyAndRestartSequence
};

LoggerAddr RunNextRecord(LoggerAddr record) { return LoadAt<uint32_t>(HostPtr<uint32_t>(record) + 1); }

LoggerAddr RunEndChain(LoggerAddr) { return 0; }

LoggerAddr RunExecutor(LoggerAddr record) {
  if (record == 0) return 0;
  uint32_t index = LoadAt<uint32_t>(HostPtr(record));
  if (index >= kExecutorCount || ExecutorTable[index] == nullptr) return 0;
  return ExecutorTable[index](record);
}

LoggerAddr RunRecordChain(LoggerAddr first) {
  for (LoggerAddr r = first; r != 0;) r = RunExecutor(r);
  return 0;
}

LoggerAddr RunCompiledProgram(LoggerAddr first) {
  FinishDataTables();
  gRunState = 1;
  LoggerAddr result = 0;
  for (LoggerAddr r = first; r != 0; r = result) result = RunExecutor(r);
  return result;
}

// When the program stops, partial frames of card tables are written out.
LoggerAddr RunEndOfProgram(LoggerAddr) {
  FlushTablesToCard(1);
  return 0;
}
