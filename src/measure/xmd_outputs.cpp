/*
 * Compiles and runs module output instructions: delays, excitation, multiplexer select, port
 * pulses and switched outputs. Each compile handler fills its record's embedded bus command
 * payload, registers it with the module through CompileBusModuleUse and takes the command time
 * from the module check. Most handlers return 0 when the pipeline check or the module use fails,
 * and also for constant arguments outside sequential mode, so no run-time record exists. A
 * variable argument sets a flag and stores the module's next variable-state index in its payload
 * word; the executor then sends the evaluated value in a command frame, and in sequential mode it
 * starts the command's bus scan.
 */
#include "measure/xmd_outputs.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/xmd_outputs.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/param_values.h"
#include "measure/xmd_power_tc.h"
#include "measure/xmd_rules.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"

namespace {

// The header index of XMD_ExciteI; any other index compiles as the voltage kind.
constexpr int kIndexExciteI = 53;
constexpr uint16_t kKindExciteI = 17;
constexpr uint16_t kKindExciteV = 18;
// Logger delays must stay below one day; module delays may reach 3600 s.
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kMaxModuleDelaySeconds = 3600;

// A value parameter that may be constant: its operand pair and class; true with `value` (truncated) when
// the parameter is a constant.
bool ConstantOrVariable(uint32_t* word, LoggerAddr* address, LoggerAddr* code, uint32_t* typeClass,
                        int32_t* value) {
  *address = GetParamType(code, *word, typeClass);
  // A constant with no address is evaluated through its code. A false result means the value is
  // known only at run time.
  if (ConstantIntValue(*word, *address, *typeClass, value)) return true;
  if (*address != 0 || !IsConstParam(word)) return false;
  *value = OperandIntValue(0, *code, *typeClass);
  return true;
}

// The module's next variable-state index.
int32_t TakeVariableStateIndex(BusModuleRecord* module) { return module->variableSwitchCount++; }

// An interval value of any class in seconds and microseconds: integers exactly, others through a float.
SecUsec IntervalOf(LoggerAddr address, uint32_t typeClass, int32_t units) {
  const bool byte = (typeClass & kFieldClassByte) == kParamByteElement;
  const bool integer = (typeClass & kParamLong) != 0 && (typeClass & kParamString) == 0 &&
                       (typeClass & kParamByteElement) == 0;
  // Integers and bytes convert exactly. A DOUBLE is narrowed to float first, so it keeps only
  // float precision.
  if (integer) return IntervalToSecUsec(LoadAt<int32_t>(HostPtr(address)), units);
  if (byte) return IntervalToSecUsec(LoadAt<uint8_t>(HostPtr(address)), units);
  if ((typeClass & kParamDouble) != 0)
    return FloatIntervalToSecUsec(static_cast<float>(LoadAt<double>(HostPtr(address))), units);
  return FloatIntervalToSecUsec(LoadAt<float>(HostPtr(address)), units);
}

// Returns the direct address when present, otherwise the code's evaluated address, and 0 when
// there is neither.
LoggerAddr ValueAddress(LoggerAddr address, LoggerAddr code) {
  if (address != 0) return address;
  return code != 0 ? EvaluateExpression(code, 0, 0) : 0;
}

// Each frame waits for the command's bus synchronisation before the hardware send.
void SendBusCommandFrame(BusCommandRecord* command, int32_t a, int32_t b, int32_t value) {
  WaitBusSynchronised(command);
  HwKxbSendCommand(a, b, value);
}

void SendBusRequestFrame(BusCommandRecord* command) {
  WaitBusSynchronised(command);
  HwKxbSendRequest(command->receiveRecord, command->indexWord);
}

}  // namespace

// Option 1, which sequential mode forces, makes a logger delay with a record. Option 0 makes a
// module delay that lives in the module's schedule, so that path always returns 0.
LoggerAddr CompileXMD_Delay(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdDelayRecord>(kExecutorXmdDelay);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  // An option above 1 is reported, and outside sequential mode compilation goes on along the
  // module-delay path.
  uint8_t option = static_cast<uint8_t>(header[3] & 0xFF);
  if (option > 1) ReportError("Illegal option %d", option);
  if (gSequentialMode != 0) option = 1;
  r->units = static_cast<uint8_t>(header[5] & 0xFF);
  r->delayAddress = GetParamType(&r->delayCode, header[4], &r->delayClass);
  if ((r->delayClass & kParamString) != 0) ReportError("Delay interval cannot be of type String.");
  const LoggerAddr constant = IsConstParam(&header[4]) != 0 && (r->delayClass & kParamString) == 0
                                 ? ValueAddress(r->delayAddress, r->delayCode)
                                 : 0;
  if (option == 1) {
    r->option = 1;
    // A variable interval sets no loggerDelay here; the executor reads the interval on each run.
    if (constant == 0) return AddrOf(r);
    const SecUsec t = IntervalOf(constant, r->delayClass, r->units);
    // A zero delay needs no record.
    if (t.seconds == 0 && t.microseconds == 0) return 0;
    if (t.seconds < kSecondsPerDay) {
      const int64_t ms = int64_t{t.seconds} * 1000 + t.microseconds / 1000;
      // A delay under 3 ms is kept in microseconds with kDelayMicroseconds: 0 s and 2500 µs gives
      // ms 2, so 2500 is stored. Otherwise ms + 1 is stored, so 1.5 s gives 1501.
      if (ms < 3) {
        r->option |= kDelayMicroseconds;
        r->loggerDelay = static_cast<uint32_t>(t.microseconds);
      } else {
        r->loggerDelay = static_cast<uint32_t>(ms + 1);
      }
    } else {
      ReportError("Max Delay is 24 Hours.");
    }
    return AddrOf(r);
  }
  // A module delay is compiled into the module's schedule, so its interval must be constant.
  if (constant == 0) {
    ReportError("Measurement delay must have constant interval.");
    return 0;
  }
  MarkModuleScanRun();
  SetBusCommandShape(&r->command, 36, 1);
  const SecUsec t = IntervalOf(constant, r->delayClass, r->units);
  // Exactly 3600 s passes; 3600 s and 1 µs does not.
  if (t.seconds < 0 || t.microseconds < 0 || t.seconds > kMaxModuleDelaySeconds ||
      (t.seconds == kMaxModuleDelaySeconds && t.microseconds > 0))
    ReportError("Measurement Delay Exceeds 60 min.");
  // Out of the 32-bit range the payload saturates, so that the module check limits it as well.
  const int64_t us = int64_t{t.seconds} * 1000000 + t.microseconds;
  // 3600 s is 3600000000 µs, which still fits in 32 bits.
  r->delay = us >= 0 && us <= 0xFFFFFFFF ? static_cast<uint32_t>(us) : 0xFFFFFFFFu;
  if (CompileBusModuleUse(address, type, &r->command) != nullptr) {
    // The check receives the delay by pointer and returns the command time.
    if (IsAnalogFamilyType(type))
      r->command.time = CheckXmdDelay(type, &r->delay);
    else if (type == 224)
      r->command.time = CheckTemp50Delay(type, &r->delay);
    else
      ReportError("XMD_Delay instruction not supported by module %s.", ModuleNameText(type));
  }
  // The pipeline check result does not change the return value.
  CheckPipeLineContext(InstructionNameOf(header));
  return 0;
}

LoggerAddr CompileXMD_ExciteI(uint32_t* header) {
  MarkModuleScanRun();
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdExciteRecord>(kExecutorXmdExcite);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  // Excitation by current or by voltage, chosen by the header index.
  const uint16_t kind = HeaderIndex(header[0]) == kIndexExciteI ? kKindExciteI : kKindExciteV;
  SetBusCommandShape(&r->command, kind, kExciteWords);
  int32_t* p = r->payload;
  // The channel comes from header[3] and the delay from header[5]. The magnitude, header[4], is
  // either stored or flagged as variable.
  p[kExChannel] = static_cast<int32_t>(header[3]);
  p[kExDelay] = static_cast<int32_t>(header[5]);
  int32_t magnitude = 0;
  const bool constant =
      ConstantOrVariable(&header[4], &r->magnitudeAddress, &r->magnitudeCode, &r->magnitudeClass, &magnitude);
  if (constant)
    p[kExMagnitude] = magnitude;
  else
    p[kExFlags] |= kExFlagVariable;
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return 0;
  if (IsGeneralVoltType(type))
    r->command.time = CheckXmdExcitation(type, kind, p);
  else
    ReportError("XMD_Excite instruction not supported by module %s.", ModuleNameText(type));
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  // A constant excitation keeps a record only in sequential mode, where the executor starts the
  // scan.
  if (constant) return gSequentialMode != 0 ? AddrOf(r) : 0;
  // Set after the check, the magnitude word carries the state index that the run-time frame
  // addresses.
  p[kExMagnitude] = TakeVariableStateIndex(module);
  return AddrOf(r);
}

LoggerAddr CompileXMD_MuxSelect(uint32_t* header) {
  MarkModuleScanRun();
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdMuxSelectRecord>(kExecutorXmdMuxSelect);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  SetBusCommandShape(&r->command, 21, kMuxSelectWords);
  int32_t* p = r->payload;
  p[kMuxClockPort] = static_cast<int32_t>(header[3]);
  p[kMuxResetPort] = static_cast<int32_t>(header[4]);
  p[kMuxWidth] = static_cast<int32_t>(header[5]);
  p[kMuxResetOption] = static_cast<int32_t>(header[7]);
  int32_t channel = 0;
  // A variable channel is checked with 32 pulses, and a constant one with its low byte, so channel
  // 0x105 gives 5.
  int32_t pulses = 32;
  const bool constant =
      ConstantOrVariable(&header[6], &r->channelAddress, &r->channelCode, &r->channelClass, &channel);
  if (constant) {
    p[kMuxChannel] = channel;
    pulses = channel & 0xFF;
  } else {
    p[kMuxFlags] |= kMuxFlagVariable;
  }
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return 0;
  if (IsGeneralVoltType(type))
    r->command.time = CheckXmdMuxSelect(type, p, pulses);
  else
    ReportError("XMD_MuxSel instruction not supported by module %s.", ModuleNameText(type));
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  if (constant) return gSequentialMode != 0 ? AddrOf(r) : 0;
  p[kMuxChannel] = TakeVariableStateIndex(module);
  return AddrOf(r);
}

LoggerAddr CompileXMD_PulsePort(uint32_t* header) {
  MarkModuleScanRun();
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdPulsePortRecord>(kExecutorXmdPulsePort);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  SetBusCommandShape(&r->command, 25, 2);
  r->payload[0] = static_cast<int32_t>(header[3]);
  r->payload[1] = static_cast<int32_t>(header[4]);
  if (IsGeneralVoltType(type))
    r->command.time = CheckXmdPulsePort(type, r->payload);
  else
    ReportError("XMD_PulsePort instruction not supported by module %s.", ModuleNameText(type));
  CompileBusModuleUse(address, type, &r->command);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  // A pulse command has no run-time value, so only sequential mode keeps a record.
  return gSequentialMode != 0 ? AddrOf(r) : 0;
}

// Shared by XMD_SW12, XMD_SW5 and XMD_SWPower. checkType names the module whose port rules apply,
// and it can differ from the statement's module.
LoggerAddr CompileModuleSwitch(uint32_t* header, int32_t base, int32_t checkType) {
  MarkModuleScanRun();
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdSwitchRecord>(kExecutorXmdSwitch);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  SetBusCommandShape(&r->command, 28, kSwitchWords);
  int32_t* p = r->payload;
  // Only a value of exactly 1 in header[5] marks an always switch.
  const bool always = header[5] == 1;
  p[kSwAlways] = always ? 1 : 0;
  // The port number is the base plus the statement port: base 1200 and port 3 give 1203.
  p[kSwPort] = static_cast<int32_t>(static_cast<uint32_t>(base) + header[3]);
  int32_t state = 0;
  const bool constant =
      ConstantOrVariable(&header[4], &r->stateAddress, &r->stateCode, &r->stateClass, &state);
  // Any nonzero constant state becomes 1.
  if (constant)
    p[kSwState] = state != 0 ? 1 : 0;
  else
    p[kSwFlags] |= kSwFlagVariable;
  // Always switches skip the pipeline check.
  if (!always && CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return 0;
  if (IsGeneralVoltType(checkType))
    r->command.time = CheckXmdSwitchPort(checkType, p, p[kSwAlways]);
  else
    ReportError("SW instruction not supported by module %s.", ModuleNameText(checkType));
  if (!constant) p[kSwState] = TakeVariableStateIndex(module);
  // The record is kept when the switch is always, in sequential mode, or variable. A constant
  // pipeline switch lives only in the module schedule.
  return always || gSequentialMode != 0 || !constant ? AddrOf(r) : 0;
}

LoggerAddr CompileXMD_SW12(uint32_t* header) {
  return CompileModuleSwitch(header, 1200, static_cast<int32_t>(header[1]));
}

LoggerAddr CompileXMD_SW5(uint32_t* header) {
  return CompileModuleSwitch(header, 500, static_cast<int32_t>(header[1]));
}

LoggerAddr CompileXMD_SWPower(uint32_t* header) {
  const auto type = static_cast<int32_t>(header[1]);
  // The rebuilt statement: header, module, address, port, state, always flag.
  uint32_t s[6] = {header[0], header[1], header[2], 1, header[3], header[4]};
  int32_t checkType = type;
  // Types 225 to 227 switch port 2 (1202 after the base) under the port rules of type 223. Other
  // types are reported and go on with port 1 and their own type as checkType.
  if (type >= 225 && type <= 227) {
    s[3] = 2;
    checkType = 223;
  } else {
    ReportError("XMD_SWPower instruction not supported by module %s.", ModuleNameText(type));
  }
  return CompileModuleSwitch(s, 1200, checkType);
}

// ---- run time ----

LoggerAddr ExecXmdDelay(LoggerAddr record) {
  auto* r = HostPtr<XmdDelayRecord>(record);
  // A constant delay was resolved at compile time: microseconds are busy-waited with HwDelay, and
  // milliseconds are slept.
  if (r->loggerDelay != 0) {
    if ((r->option & kDelayMicroseconds) != 0)
      HwDelay(static_cast<int32_t>(r->loggerDelay), 1);
    else
      OsSleep(OsCurrentTask(), 1, static_cast<int32_t>(r->loggerDelay));
    return r->next;
  }
  const LoggerAddr at = ValueAddress(r->delayAddress, r->delayCode);
  // A variable interval with no address gives no delay.
  if (at == 0) return r->next;
  const SecUsec t = IntervalOf(at, r->delayClass, r->units);
  const int64_t ms = int64_t{t.seconds} * 1000 + t.microseconds / 1000;
  // From 1 to 3 ms the executor busy-waits in microseconds (2.5 ms waits 2500 µs). From 4 ms up it
  // sleeps ms + 1, clamped to INT32_MAX. Under 1 ms nothing happens.
  if (ms >= 1 && ms <= 3)
    HwDelay(t.microseconds + t.seconds * 1000000, 1);
  else if (ms >= 4)
    OsSleep(OsCurrentTask(), 1, static_cast<int32_t>(std::min<int64_t>(ms + 1, INT32_MAX)));
  return r->next;
}

LoggerAddr ExecXmdExcite(LoggerAddr record) {
  auto* r = HostPtr<XmdExciteRecord>(record);
  // A variable magnitude is sent before the scan starts, addressed by the index word and the state
  // index.
  if ((r->payload[kExFlags] & kExFlagVariable) != 0)
    SendBusCommandFrame(&r->command, static_cast<int32_t>(r->command.indexWord), r->payload[kExMagnitude],
                        OperandIntValue(r->magnitudeAddress, r->magnitudeCode, r->magnitudeClass));
  if (gSequentialMode != 0) StartBusScan(&r->command);
  return r->next;
}

LoggerAddr ExecXmdMuxSelect(LoggerAddr record) {
  auto* r = HostPtr<XmdMuxSelectRecord>(record);
  if ((r->payload[kMuxFlags] & kMuxFlagVariable) != 0)
    SendBusCommandFrame(&r->command, static_cast<int32_t>(r->command.indexWord), r->payload[kMuxChannel],
                        OperandIntValue(r->channelAddress, r->channelCode, r->channelClass));
  if (gSequentialMode != 0) StartBusScan(&r->command);
  return r->next;
}

LoggerAddr ExecXmdPulsePort(LoggerAddr record) {
  auto* r = HostPtr<XmdPulsePortRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  return r->next;
}

LoggerAddr ExecXmdSwitch(LoggerAddr record) {
  auto* r = HostPtr<XmdSwitchRecord>(record);
  if ((r->payload[kSwFlags] & kSwFlagVariable) != 0)
    SendBusCommandFrame(&r->command, static_cast<int32_t>(r->command.indexWord), r->payload[kSwState],
                        OperandIntValue(r->stateAddress, r->stateCode, r->stateClass));
  // An always switch sends a request frame on every run; other switches start the scan only in
  // sequential mode.
  if (r->payload[kSwAlways] == 1)
    SendBusRequestFrame(&r->command);
  else if (gSequentialMode != 0)
    StartBusScan(&r->command);
  return r->next;
}
