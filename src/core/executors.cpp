/*
 * Runs compiled records: the first 32-bit word of each record indexes ExecutorTable, and that
 * executor returns the address of the next record, with 0 ending the chain. RunRecordChain and
 * RunCompiledProgram walk such chains. RunCompiledProgram first finishes the data tables and sets
 * gRunState to 1.
 */
#include "core/executors.h"

#include "host/entry.h"
#include "program/control_structures.h"
#include "measure/analog_measurement.h"
#include "measure/background_sequence.h"
#include "program/scan_executors.h"
#include "program/statement_keywords.h"
#include "tables/tables_services.h"

// A record's stored index is its position here, so inserting an entry shifts every later index.
const Executor ExecutorTable[kExecutorCount] = {
    nullptr,           // invalid
    nullptr,           // reserved
    RunEndOfProgram,   // the end-of-program statement
    ExecBeginProg,
    ExecSequence,
    ExecEndSequence,
    ExecScanPipeLine,
    ExecScanSequential,
    ExecNextScanPipeLine,
    ExecNextScanSequential,
    ExecExitScan,
    ExecContinueScan,
    ExecExpression,
    ExecExpressionSwath,
    // control structures
    ExecIf,
    ExecSelect,
    ExecAlternative,
    ExecEndIf,
    ExecDo,
    ExecLoop,
    ExecForLong,
    ExecForFloat,
    ExecForDouble,
    ExecNextLong,
    ExecNextFloat,
    ExecNextDouble,
    ExecExitDo,
    ExecExitFor,
    ExecStop,
    ExecLocalAnalogMeasurement,
    ExecBattery,
    ExecPanelTemp,
    ExecCalibrate,
};

// A null record, an index past the table or a null slot (0 and 1) answers 0, which ends any chain.
LoggerAddr RunExecutor(LoggerAddr record) {
  if (record == 0) return 0;
  uint32_t index = LoadAt<uint32_t>(HostPtr(record));
  if (index >= kExecutorCount || ExecutorTable[index] == nullptr) return 0;
  return ExecutorTable[index](record);
}

// Returns 0 whatever record the chain ends on.
LoggerAddr RunRecordChain(LoggerAddr first) {
  for (LoggerAddr r = first; r != 0;) r = RunExecutor(r);
  return 0;
}

LoggerAddr RunCompiledProgram(LoggerAddr first) {
  FinishDataTables();
  gRunState = 1;
  LoggerAddr result = 0;
  // The loop stops only when an executor answers 0, so `result` is 0 on return.
  for (LoggerAddr r = first; r != 0; r = result) result = RunExecutor(r);
  return result;
}

// When the program stops, partial frames of card tables are written out.
LoggerAddr RunEndOfProgram(LoggerAddr) {
  FlushTablesToCard(1);
  return 0;
}
