/*
 * Compiles PortSet, Sw12, SwVx, ExciteV and SetDac into records plus words of the scan's task
 * code, and executes those records. A constant state or voltage is built into the task word;
 * outside sequential mode such a statement then returns no record. A run-time operand leaves the
 * task word's address in the record (stateWord, dacWord), and the executor patches that word each
 * time it runs. In sequential mode a record keeps its first task word and its sequence, and the
 * executor runs that task program itself. The immediate form emits no task code, and its executor
 * drives the output directly.
 */
#include "measure/switched_outputs.h"

#include <cmath>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/switched_outputs.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/analog_checks.h"
#include "measure/analog_measurement.h"
#include "measure/analog_ranges.h"
#include "measure/param_values.h"
#include "measure/status_fields.h"
#include "measure/terminal_usage.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"

namespace {

constexpr int32_t kSw12First = 501;
constexpr int32_t kSwitchedOutputs = 2;
// Only these first seven terminals get "Output" written into their PortConfig Status element; C8
// is not marked.
constexpr int32_t kMarkedTerminals = 7;  // PortConfig marks C1..C7
// Each PortConfig element is 12 bytes, which leaves room for "Output" and its terminator (7
// bytes).
constexpr int32_t kPortConfigBytes = 12;
// The flag bit that marks a state known only at run time.
constexpr int32_t kRunTimeState = 128;
constexpr int32_t kImmediateForm = 1;
constexpr uint8_t kVxWithOption = 4;
constexpr int32_t kExcitationFlags = 129;
// A run-time voltage is checked against the excitation limit as 5 mV, so it always passes that
// check at compile time.
constexpr float kRunTimeMillivolts = 5.0f;
// Durations above 10 microseconds get a long delay of the excess; for example, 500 gives a delay
// of 490.
constexpr int32_t kLongDelayFrom = 10;

// True inside a slow sequence when the program is not in sequential mode.
bool SlowPipeLine() { return gCurrentSequence != 0 && gSequentialMode == 0; }

// The value of a run-time operand as a float.
float OperandFloat(LoggerAddr address, LoggerAddr code) {
  // A direct address is used first, then the result of evaluating the code; with neither, the
  // value is 0.0.
  LoggerAddr at = address != 0 ? address : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
  return at != 0 ? LoadAt<float>(HostPtr(at)) : 0.0f;
}

}  // namespace

LoggerAddr CompileSwitchedOutput(uint32_t* header, int32_t kind) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<SwitchRecord>(kExecutorSwitchedOutput);
  r->kind = static_cast<uint8_t>(kind);
  int32_t port = Param(header, 1);
  int32_t output = 0;
  if (kind == kSwitchPortSet) {
    output = CheckPortC(port, name, kPortUseOutput, 1);
    if (output >= 0 && output < kMarkedTerminals) {
      LoggerAddr config = StatusFieldAddress("PortConfig", output, kPortConfigBytes);
      if (config != 0) std::memcpy(HostPtr(config), "Output", sizeof "Output");
    }
    // A refused terminal (negative index) is still compiled, as output 0.
    if (output < 0) output = 0;
  } else if (kind == kSwitchSw12) {
    // For example, SW12_1 (501) gives output 0 and SW12_2 (502) gives output 1.
    if (port < kSw12First || port >= kSw12First + kSwitchedOutputs)
      ReportError("Invalid port %d, must be SW12_1 or SW12_2.", static_cast<int>(port));
    else
      output = port - kSw12First;
  } else if (port < kVx1 || port >= kVx1 + kExcitationOutputs) {
    ReportError("Invalid port %d, must use VX1..VX4.", static_cast<int>(port));
  } else {
    output = port - kVx1;
    // A Vx already used for excitation is refused; otherwise it is marked as switched, so that a
    // later excitation use can detect it.
    if (VxUseTable[output] == kVxUsedForExcitation)
      ReportError("Vx%d already in use as excitation.", static_cast<int>(output + 1));
    else
      VxUseTable[output] = kVxSwitched;
  }
  // SwVx has its option at position 3 and so its immediate flag at 4; the other two have the
  // immediate flag at 3.
  int immediatePosition = kind == kSwitchSwVx ? 4 : 3;
  bool withOption = kind == kSwitchSwVx && Param(header, 3) != 0;
  // The option moves the output code up by 4; for example, VX2 with the option gives 1 + 4 = 5.
  if (withOption) output += kVxWithOption;

  uint32_t typeClass = 0;
  r->state = GetParamType(&r->stateCode, header[2], &typeClass);
  int32_t state = 0;
  bool constant = ConstantIntValue(header[2], r->state, typeClass, &state);
  // For example, a constant 0 gives flag 0, a constant nonzero gives 1, and a run-time state gives
  // 128.
  int32_t flag = (constant ? 0 : kRunTimeState) + (constant && state != 0 ? 1 : 0);
  r->sequence = gCurrentSequence;

  // The immediate form returns before any task code is emitted; the executor then drives
  // outputCode itself.
  if (Param(header, immediatePosition) == kImmediateForm) {
    r->immediate = 1;
    r->outputCode = static_cast<uint8_t>(output);
    return AddrOf(r);
  }
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  CheckPipeLineContext(name);
  // Recorded before emitting: the word after the instruction's first word is the state word that
  // the executor patches.
  if (!constant) r->stateWord = TaskWordAddr(gTaskIndex + 1);
  if (kind == kSwitchPortSet)
    EmitControlPortSet(output, flag, 0);
  else if (kind == kSwitchSw12)
    EmitSw12(output, flag);
  else
    EmitSwVx(output, flag);
  if (gCurrentSequence == 0) AddScanTime(1);
  // In a slow sequence outside sequential mode, the statement adds a time slot of 100 and ends the
  // slow scan.
  if (SlowPipeLine()) {
    AppendSlowScanTimeSlot(100);
    EmitEndScan(kEndSlowScan, 0);
  }
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  // A constant outside sequential mode is fully handled by the task code, so no record is
  // returned.
  if (constant && gSequentialMode == 0) return 0;
  return AddrOf(r);
}

// PortSet (port C1..C8, state, immediate).
LoggerAddr CompilePortSet(uint32_t* header) { return CompileSwitchedOutput(header, kSwitchPortSet); }
// Sw12 (SW12_1 or SW12_2, state, immediate).
LoggerAddr CompileSw12(uint32_t* header) { return CompileSwitchedOutput(header, kSwitchSw12); }
// SwVx (VX1..VX4, state, option, immediate).
LoggerAddr CompileSwVx(uint32_t* header) { return CompileSwitchedOutput(header, kSwitchSwVx); }

// ExciteV (output, millivolts, duration in microseconds, unused).
LoggerAddr CompileExciteV(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<ExciteVRecord>(kExecutorExciteV);
  int32_t output = CheckVxChannel(Param(header, 1), name);
  r->output = static_cast<uint8_t>(output);
  CheckPipeLineContext(name);
  if (gCurrentSequence == 0) ResultBufferSlot(0);  // the main scan has results

  uint32_t typeClass = 0;
  r->voltage = GetParamType(&r->voltageCode, header[2], &typeClass);
  // The voltage is constant only when its header word is nonzero, not flagged as non-constant, and
  // resolves to an address.
  bool constant = header[2] != 0 && (header[2] & kParamNotConstant) == 0 && r->voltage != 0;
  float millivolts = kRunTimeMillivolts;
  if (constant) {
    millivolts = (typeClass & kParamLong) != 0 ? static_cast<float>(LoadAt<int32_t>(HostPtr(r->voltage)))
                                                    : LoadAt<float>(HostPtr(r->voltage));
  }
  if (std::fabs(millivolts) > static_cast<float>(kMaxExcitationMillivolts))
    ReportError("Excitation exceeds %d.", static_cast<int>(kMaxExcitationMillivolts));
  uint16_t dac = constant ? DacCodeForMillivolts(millivolts) : 1;
  if (gSequentialMode != 0 && dac == 0) dac = 1;

  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  int32_t excitationWord = gTaskIndex;
  EmitSetExcitation(output, kExcitationFlags, dac);
  // The word after the first word of the set-excitation instruction is the DAC word that the
  // executor rewrites.
  if (dac != 0) r->dacWord = TaskWordAddr(excitationWord + 1);
  int32_t duration = Param(header, 3);
  // A nonzero duration turns the output back off with a second set-excitation at code 0, after the
  // long delay when there is one.
  if (duration != 0) {
    if (duration > kLongDelayFrom) EmitLongDelay(static_cast<uint32_t>(duration - kLongDelayFrom));
    EmitSetExcitation(output, kExcitationFlags, 0);
  }
  // For example, a duration of 0 adds 1, 250 adds 3 and 500 adds 6.
  AddScanTime(static_cast<int32_t>((int64_t{duration} + 100) / 100));
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  r->sequence = gCurrentSequence;
  if (constant && gSequentialMode == 0) return 0;
  return AddrOf(r);
}

// SetDac (one constant, not used).
LoggerAddr CompileSetDac(uint32_t* header) {
  CheckPipeLineContext(InstructionTable[HeaderIndex(*header)].name);
  if (gCurrentSequence == 0) ResultBufferSlot(0);
  auto* r = NewRecord<SetDacRecord>(kExecutorSetDac);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  // A single excitation word with output, flags and code all 0.
  EmitSetExcitation(0, 0, 0);
  if (gSequentialMode != 0) EmitEndScan(kEndSequence, 0);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr ExecSwitchedOutput(LoggerAddr record) {
  auto& r = *HostPtr<SwitchRecord>(record);
  float value = OperandFloat(r.state, r.stateCode);
  // The float state is converted with saturation, and any nonzero value counts as on.
  int32_t state = FloatToLongSaturated(value);
  if (r.immediate != 0) {
    if (r.kind == kSwitchPortSet)
      HwSetControlPort(r.outputCode, state);
    else if (r.kind == kSwitchSw12)
      HwSetSwitchOutput(r.outputCode, state);
    else
      HwSetSwitchOutputEx(r.outputCode, state, 0);
    return r.next;
  }
  // The patched word holds only 0 or 1, whatever the state's magnitude.
  if (r.stateWord != 0) StoreAt<uint16_t>(HostPtr(r.stateWord), state != 0 ? 1 : 0);
  if (gSequentialMode != 0 && r.firstTaskWord != 0) RunOwnTaskProgram(r.firstTaskWord, 0, r.sequence);
  return r.next;
}

LoggerAddr ExecExciteV(LoggerAddr record) {
  auto& r = *HostPtr<ExciteVRecord>(record);
  // The DAC code is recomputed from the operand on every run, with the same conversion used at
  // compile time.
  if (r.dacWord != 0)
    StoreAt<uint16_t>(HostPtr(r.dacWord), DacCodeForMillivolts(OperandFloat(r.voltage, r.voltageCode)));
  if (gSequentialMode != 0 && r.firstTaskWord != 0) RunOwnTaskProgram(r.firstTaskWord, 0, r.sequence);
  return r.next;
}

LoggerAddr ExecSetDac(LoggerAddr record) {
  auto& r = *HostPtr<SetDacRecord>(record);
  if (gSequentialMode != 0 && r.firstTaskWord != 0) RunOwnTaskProgram(r.firstTaskWord, 0, r.sequence);
  return r.next;
}
