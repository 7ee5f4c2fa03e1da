/*
 * Compiles and runs three instructions that act on the whole bus. QRBSpeed is an ordinary executor
 * that sets the bit period on each execution. The trigger and the QRB delay keep their bus work in
 * chain functions, QrbTriggerFrame and QrbDelayStep. In PipeLine main the scan's chain calls these
 * functions and the executors only pass control on. In other modes the executors run them through
 * QrbRunDirect.
 */
#include "measure/qrb_control.h"

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/qrb_control.h"
#include "statements/instruction_table.h"
#include "base/memory.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/param_values.h"
#include "program/clock_instructions.h"
#include "program/program_services.h"
#include "program/scan_triggers.h"

namespace {

// The kernel task that a QRB pause puts to sleep: the host layer's own task, next to the five
// slow-sequence tasks.
constexpr int32_t kQrbDelayTask = 6;

const char* CurrentName() { return InstructionTable[gCurrentInstruction].name; }

}  // namespace

// Only the low 16 bits of the saturated integer are kept, as an unsigned value. So -1 becomes
// 65535 and is cut to 2200, and 5 is raised to 8.
int32_t QrbBitPeriod(float value) {
  int32_t period = static_cast<uint16_t>(static_cast<uint32_t>(FloatToLongSaturated(value)));
  if (period > kQrbMaxBitPeriod) return kQrbMaxBitPeriod;
  if (period <= kQrbMinBitPeriod) return kQrbMinBitPeriod;
  return period;
}

// Example: 0 s and 1500 us give 1 ms, which is below 2, so the field is -1500. 0 s and 5000 us
// give 5 ms, which is stored as 6.
int32_t QrbDelayField(int32_t seconds, int32_t microseconds) {
  // The microsecond total wraps in 32 bits, as the logger's arithmetic does, without overflowing.
  auto total = static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000000u +
                                    static_cast<uint32_t>(microseconds));
  int32_t ms = total / 1000;
  if (ms < 2) return static_cast<int32_t>(0u - static_cast<uint32_t>(microseconds));
  return ms + 1;
}

LoggerAddr CompileQRBSpeed(uint32_t* header) {
  auto* r = NewRecord<QrbSpeedRecord>(kExecutorQrbSpeed);
  r->sequence = gCurrentSequence;
  r->value = GetParam(&r->valueCode, header[1]);
  return AddrOf(r);
}

// A trigger outside any Scan is refused with -1 before it is linked.
LoggerAddr CompileQRBTrigger(uint32_t*) {
  auto* r = NewRecord<QrbTriggerRecord>(kExecutorQrbTrigger);
  r->sequence = gCurrentSequence;
  r->highPriority = gProcHiPriOpen != 0 ? 1 : 0;
  r->budget = QrbTimeBudget();
  if (gOpenScanCount == 0) {
    ReportQrbOutsideScan();
    return static_cast<LoggerAddr>(-1);
  }
  // The trigger lives only in the chain, in either mode; the SubScan and conditional rules apply to it
  // in both modes.
  LinkQrbChainEntry(AddrOf(r), &r->chain, kExecutorQrbTriggerFrame);
  // The sequential mode is zeroed only around CheckQrbPlacement, which returns early outside
  // PipeLine mode. It is restored at once, so later statements see the real mode.
  int32_t mode = gSequentialMode;
  gSequentialMode = 0;
  CheckQrbPlacement(CurrentName(), 0);
  gSequentialMode = mode;
  return 0;
}

// pipeLineMain is taken before joining and decides the return value. In PipeLine main the record
// lives only in the chain and 0 is returned. Elsewhere its address is returned so that its
// executor runs it.
LoggerAddr CompileQrbDelay(uint32_t* header) {
  auto* r = NewRecord<QrbDelayRecord>(kExecutorQrbDelay);
  r->sequence = gCurrentSequence;
  r->highPriority = gProcHiPriOpen != 0 ? 1 : 0;
  bool pipeLineMain = QrbChainsRecords();
  if (!JoinQrbChain(AddrOf(r), &r->chain, kExecutorQrbDelayStep)) return static_cast<LoggerAddr>(-1);
  LoggerAddr code = 0;
  LoggerAddr address = GetParam(&code, header[2]);
  int32_t value = 0;
  ConstantIntValue(header[2], address, ParamTypeClass(header[2]), &value);
  SecUsec interval = IntervalToSecUsec(value, static_cast<int32_t>(header[3]));
  // A zero interval is reported and leaves delay at 0. QrbDelayStep runs that as a busy-wait of 0.
  if (interval.seconds == 0 && interval.microseconds == 0) {
    ReportError("Invalid time specified.");
    return 0;
  }
  if (gCurrentSequence != 0) ReportError("QRB Delay Not Allowed in Slow Sequence.");
  r->delay = QrbDelayField(interval.seconds, interval.microseconds);
  return pipeLineMain ? 0 : AddrOf(r);
}

// A compile-time address is used as it stands. Otherwise the code is evaluated now, and a result
// of 0 skips the speed change.
LoggerAddr ExecQrbSpeed(LoggerAddr record) {
  const auto* r = HostPtr<QrbSpeedRecord>(record);
  LoggerAddr at = r->value != 0 ? r->value : EvaluateExpression(r->valueCode, 0, 0);
  if (at != 0) HwQrbSetSpeed(QrbBitPeriod(LoadAt<float>(HostPtr<float>(at))));
  return r->next;
}

LoggerAddr QrbTriggerFrame(LoggerAddr record) {
  const auto* r = HostPtr<QrbTriggerRecord>(record);
  HwQrbBegin();
  HwDelay(25, 0);
  HwQrbStartFrame();
  HwQrbWriteByte(0xFF);
  HwDelay(40, 0);
  HwQrbEnd();
  return r->chain.next;
}

LoggerAddr ExecQrbTrigger(LoggerAddr record) {
  const auto* r = HostPtr<QrbTriggerRecord>(record);
  if (!QrbPipeLineMain(r->sequence)) QrbRunDirect(kExecutorQrbTriggerFrame, record, 0);
  return r->next;
}

// A positive field sleeps kQrbDelayTask for that value. Zero or a negative field busy-waits its
// magnitude, so -1500 waits 1500.
LoggerAddr QrbDelayStep(LoggerAddr record) {
  const auto* r = HostPtr<QrbDelayRecord>(record);
  if (r->delay > 0)
    OsSleep(kQrbDelayTask, 1, r->delay);
  else
    HwDelay(static_cast<int32_t>(0u - static_cast<uint32_t>(r->delay)), 1);
  return r->chain.next;
}

LoggerAddr ExecQrbDelay(LoggerAddr record) {
  const auto* r = HostPtr<QrbDelayRecord>(record);
  if (!QrbPipeLineMain(r->sequence)) QrbRunDirect(kExecutorQrbDelayStep, record, 0);
  return r->next;
}
