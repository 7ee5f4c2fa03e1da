#include "measure/other_logger.h"

#include <cstring>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/other_logger.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/terminal_usage.h"
#include "measure/xmd_factory_cal.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/task_code.h"

namespace {

constexpr int32_t kQrbSecondGroup = 4;  // C5


}  // namespace

// Pass 1: QRBBeginPort (terminal C1 or C5) books the terminal group of the device bus.
void CheckQrbBeginPort(int index, uint32_t* header) {
  const char* name = InstructionTable[index].name;
  int32_t terminal = CheckPortC(Param(header, 1), name, kPortUseQrb, 1);
  if (terminal == 0 || terminal == kQrbSecondGroup)
    HwSetQrbPort(terminal);
  else
    ReportError("QRBBeginPort must be C1 or C5.");
}

LoggerAddr CompileQRBBeginPort(uint32_t* header) {
  (void)header;
  if (gBeginProgRecord != 0) ReportError("QRBBeginPort must be declared before BeginProg");
  return 0;
}

LoggerAddr CompileAbortScan(uint32_t* header) {
  if (gSequentialMode == 0) {
    CheckPipeLineContext(InstructionTable[HeaderIndex(*header)].name);
    EmitEndScan(kEndAbortScan, 0);
    return 0;
  }
  auto* r = NewRecord<AbortScanRecord>(kExecutorAbortScan);
  r->firstTaskWord = TaskWordAddr(gTaskIndex);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// FactCal (destination, mode, value, security code).
LoggerAddr CompileFactCal(uint32_t* header) {
  auto* r = NewRecord<FactCalRecord>(kExecutorFactCal);
  r->destination = GetParam(&r->destinationCode, header[1]);
  r->value = GetParamType(&r->valueCode, header[3], &r->valueType);
  if (gCurrentSequence != 0) ReportError("FactCal not allowed in slow sequence");
  r->mode = static_cast<uint8_t>(Param(header, 2));
  // The logger's factory-calibration access codes, the same for its own calibration as for a module's.
  auto code = static_cast<uint32_t>(Param(header, 4));
  if (r->mode == kFactCalErase) {
    if (code == kFactCalEraseCode)
      ReportWarning("This program will erase factory stored Calibration values.");
    else
      ReportError("FactCal Incorrect Security Code");
  } else if (code != kFactCalWriteCode) {
    ReportError("FactCal Incorrect Security Code");
  }
  return AddrOf(r);
}

// RTCData (destination).
LoggerAddr CompileRTCData(uint32_t* header) {
  auto* r = NewRecord<RTCDataRecord>(kExecutorRTCData);
  GetParamType(&r->destinationCode, header[1], &r->destinationType);
  bool isLong = (r->destinationType & kParamLong) != 0 && (r->destinationType & kParamString) == 0;
  r->count = isLong ? kRtcWideValues : kRtcFields;
  r->destination = GetParamReps(&r->destinationCode, header[1], r->count);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

LoggerAddr CompileLEDOff(uint32_t* header) {
  (void)header;
  return AddrOf(NewRecord<ServiceRecord>(kExecutorLEDOff));
}

// MinionsTest (destination, constant, text variable).
LoggerAddr CompileMinionsTest(uint32_t* header) {
  auto* r = NewRecord<ServiceRecord>(kExecutorMinionsTest);
  r->destination = GetParam(&r->destinationCode, header[1]);
  r->constant = Param(header, 2);
  r->third = GetParam(&r->thirdCode, header[3]);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// ---- run time ----

RtcRegisterBlock ReadRtcRegisters() {
  RtcRegisterBlock b{};
  LoggerSeconds now = OsGetTime();
  LoggerTime t = SecondsToTime(now);
  b.seconds = static_cast<uint32_t>(now.seconds);
  b.subSecond = static_cast<uint32_t>(now.subSecond);
  b.year = static_cast<uint16_t>(t.year);
  b.month = static_cast<uint8_t>(t.month);
  b.day = static_cast<uint8_t>(t.day);
  b.rest[0] = static_cast<uint32_t>(t.hour);
  b.rest[1] = static_cast<uint32_t>(t.minute);
  b.rest[2] = static_cast<uint32_t>(t.second);
  return b;
}

// The scan task stays in this record until the logger stops or restarts it from outside; no task is
// stopped that way on the host, so the record ends its chain instead of waiting for ever.
LoggerAddr ExecAbortScan(LoggerAddr) { return 0; }

LoggerAddr ExecFactCal(LoggerAddr record) { return HostPtr<FactCalRecord>(record)->next; }

LoggerAddr ExecRTCData(LoggerAddr record) {
  auto& r = *HostPtr<RTCDataRecord>(record);
  // The destination must hold every value: an element too near its variable's end stops the evaluation,
  // and a constant's slot or an expression's result takes nothing (the once-only warning each time).
  ValueRun run = ParamRunNow(r.destination, r.destinationCode, r.count, &r.warned);
  int32_t values = r.count == kRtcFields ? (kRtcFields * 4 + run.size - 1) / run.size : r.count;
  if (run.at == 0 || !RunFits(run, values)) return r.next;
  RtcRegisterBlock b = ReadRtcRegisters();
  if (r.count == kRtcFields) {
    std::memcpy(HostPtr<uint8_t>(run.at), &b, sizeof b);
    return r.next;
  }
  uint32_t wide[kRtcWideValues] = {b.seconds, b.subSecond, b.year, b.month, b.day};
  for (int32_t i = 0; i < kRtcFields - 3; ++i) wide[5 + i] = b.rest[i];
  // Each value by the destination's declared type: a LONG as it is, a byte its low byte.
  for (int32_t i = 0; i < kRtcWideValues; ++i) {
    if (run.type == kTypeLong || run.type == kTypeBoolean)
      StoreAt<uint32_t>(HostPtr<uint8_t>(run.at + 4u * static_cast<uint32_t>(i)), wide[i]);
    else
      StoreRunValue(run, i, wide[i]);
  }
  return r.next;
}
