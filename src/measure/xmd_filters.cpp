/*
 * Compiles and runs the spectrum-module read instructions. A compile handler copies statement
 * words into a record's payload, resolves the destination, sizes the command's expected result
 * bytes, registers the embedded command with the module and picks a read time-out. At run time the
 * executors read values one by one through ReadSpectrumValue and store them as FLOAT or DOUBLE
 * according to the record's wide flag, stopping at the first failed read. In pipeline mode the
 * time-outs follow the scan interval and the module's output-rate rules.
 */
#include "measure/xmd_filters.h"

#include <algorithm>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/instruction_index.h"
#include "statements/handlers/xmd_filters.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "measure/analog_measurement.h"
#include "measure/xmd_power_tc.h"
#include "measure/xmd_rules.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/subscan.h"

namespace {

constexpr uint16_t kKindFiltered = 37;
constexpr uint16_t kKindCalRead = 43;
constexpr uint16_t kKindFft = 44;
// The sequential read time-out: the FFT read uses it as is, and the filtered read uses it as a
// floor.
constexpr uint32_t kSequentialTimeout = 50;
constexpr uint32_t kFftLeastTimeout = 20000;
constexpr int32_t kSpectOptionFull = 100;  // above it: the time series comes with the spectrum

// The compile handlers report any other module type as unsupported.
bool IsSpectrumType(int32_t type) { return type == 260 || type == 261; }

// The class is DOUBLE only when the masked class bits equal kParamDouble exactly; anything else
// counts as 4-byte values.
bool IsDoubleClass(uint32_t typeClass) { return (typeClass & 0xEC00000u) == kParamDouble; }

// Bytes of `values` results of 4 or 8 bytes; 0 when the count is out of range (the checks report it).
uint32_t ResultBytes(int64_t values, bool wide) {
  // 10 DOUBLE values give 80 bytes. A count of 0, a negative count, or 300000000 DOUBLE values
  // (2.4e9 bytes, above 0x7FFFFFFF) gives 0.
  const int64_t bytes = values * (wide ? 8 : 4);
  return values > 0 && bytes <= 0x7FFFFFFF ? static_cast<uint32_t>(bytes) : 0u;
}

// The minimum scan buffers of the open main scan, 0 without one.
int32_t MinimumScanBuffers() {
  // A slow sequence, or no open scan, yields 0.
  const ScanRecord* scan = gCurrentSequence == 0 && gOpenScanCount != 0 ? CurrentScanRecord() : nullptr;
  if (scan == nullptr) return 0;
  return HwKxbMinScanBuffers(static_cast<int32_t>(scan->interval), static_cast<int32_t>(scan->buffers));
}

// The innermost open Scan's or SubScan's interval in 100-microsecond units.
int64_t CurrentIntervalUnits() { return int64_t{gScanInterval.seconds} * 10000 + gScanInterval.microseconds / 100; }

// The interval of the scan being compiled: the main scan in the main sequence, the slow scan in a slow one.
uint32_t ScanIntervalUnits() {
  // A missing record gives 0, which leaves the FFT time-out at its floor.
  if (gCurrentSequence != 0) {
    const SlowScanRecord* s = CurrentSlowScanRecord();
    return s != nullptr ? s->interval : 0u;
  }
  const ScanRecord* scan = CurrentScanRecord();
  return scan != nullptr ? scan->interval : 0u;
}

// What every spectrum command carries last: the minimum scan buffers in the range word's high half, and
// the DOUBLE flag.
void FinishSpectrumPayload(int32_t* rangeWord, int32_t* flagsWord, int32_t minimum, bool wide) {
  // The range word keeps its low 16 bits and puts the minimum above them: range 3 with minimum 5
  // becomes 0x00050003.
  MarkModuleScanRun();
  *rangeWord = static_cast<int32_t>((static_cast<uint32_t>(*rangeWord) & 0xFFFFu) | (static_cast<uint32_t>(minimum) << 16));
  if (wide) *flagsWord |= kSpectrumDoubleFlag;
}

// The read time-out of a filtered input in pipeline mode, with the output-rate rules of the module.
uint32_t FilteredInputTimeout(BusModuleRecord* module) {
  // An interval of 1.5 s gives 15000.
  const int64_t interval = CurrentIntervalUnits();
  // In a SubScan, the iteration count times the SubScan interval must equal the Scan interval, for
  // example 10 × 1000 units for a 10000-unit Scan. A missing Scan record is reported the same way.
  if (gInSubScan != 0) {
    const ScanRecord* scan = CurrentScanRecord();
    if (scan == nullptr || int64_t{CurrentSubScanCount()} * interval != int64_t{scan->interval})
      ReportError("SubScan iterations times interval must equal the Scan interval.");
  }
  // The module keeps its output interval in its configuration word.
  const auto units = static_cast<LoggerAddr>(std::clamp<int64_t>(interval, 0, INT32_MAX));
  // Zero means the module has no output interval yet. The first filtered input sets it; a later
  // one with a different interval is reported and then overwrites it.
  if (module->vibratingWireConfig != 0 && module->vibratingWireConfig != units)
    ReportError("Cannot mix output rates in a single Spectrum Module.");
  module->vibratingWireConfig = units;
  // The second argument is 1 outside a SubScan and 0 inside one.
  return static_cast<uint32_t>(CheckSpectrumOutputRate(static_cast<int32_t>(units), gInSubScan == 0 ? 1 : 0));
}

// Value `index` of a destination whose first value lies at `at`, as a FLOAT or, from a module that sends
// 8-byte values, a DOUBLE, stored by the destination's declared type and never past its end.
void StoreSpectrumValue(LoggerAddr at, int32_t index, double value, bool wide, LoggerAddr record) {
  // The DOUBLE path skips a zero destination address.
  if (!wide)
    StoreMeasuredValue(at, index, static_cast<float>(value), record);
  else if (at != 0)
    StoreRunValue(ParamValueRun(at, kParamDouble, RecordWarnedFlag(record)), index, value);
}

// One value from the module: false when the sequence is stopping.
bool ReadSpectrumValue(const BusCommandRecord& command, uint32_t timeout, bool wide, double* value) {
  auto* receive = HostPtr<BusReceiveRecord>(command.receiveRecord);
  // Zeroed so that a 4-byte read leaves the rest of the buffer defined.
  uint8_t bytes[8] = {};
  // A false result ends the executor's loop and leaves the remaining destination values untouched.
  if (receive == nullptr || ReadBusValue(receive, timeout, bytes, wide) == 0) return false;
  *value = wide ? LoadAt<double>(bytes) : static_cast<double>(LoadAt<float>(bytes));
  return true;
}

}  // namespace

// Serves both XMD_BridgeFilt and XMD_VoltFilt. Only the bridge form carries header[9], so its
// multiplier and offset sit one word later.
LoggerAddr CompileXMD_BridgeFilt(uint32_t* header) {
  const bool bridge = HeaderIndex(header[0]) == instr::kXMD_BridgeFilt;
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  const int32_t minimum = MinimumScanBuffers();
  auto* r = NewRecord<XmdFiltRecord>(kExecutorXmdFilt);
  // A nonzero pipeline check returns 0 instead of the record.
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  int32_t* p = r->payload;
  // Header words 4 to 8 become reps, range, channel, filter and excitation.
  for (int i = 0; i < kFiBridge; ++i) p[i] = static_cast<int32_t>(header[4 + i]);
  p[kFiBridge] = bridge ? static_cast<int32_t>(header[9]) : 0;
  uint32_t typeClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[3], p[kFiReps], &typeClass);
  const bool wide = IsDoubleClass(typeClass);
  r->wide = wide ? 1 : 0;
  const int scaling = bridge ? 10 : 9;
  int32_t several = 0;
  // A nonzero `several` marks a per-rep value. It is reset before the offset so that the offset's
  // flag starts from 0.
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[scaling], &several, p[kFiReps]);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  several = 0;
  r->offset = GetParamCheckReps(&r->offsetCode, header[scaling + 1], &several, p[kFiReps]);
  r->offsetPerRep = static_cast<uint8_t>(several);
  SetBusCommandShape(&r->command, kKindFiltered, kFilteredInputWords);
  r->command.resultBytes = ResultBytes(p[kFiReps], wide);
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  // Without a module, the record is returned with no spectrum check, no time-out and no payload
  // finish.
  if (module == nullptr) return AddrOf(r);
  float time = 0.0f;
  if (IsSpectrumType(type))
    time = CheckSpectrumFilter(type, p);
  else
    ReportError("XMD_VoltFilt instruction not supported by module %s.", ModuleNameText(type));
  r->command.time = time;
  // In sequential mode the time-out is time/200 with a floor of 50, so a command time of 20000
  // gives 100. In pipeline mode it is the module's output-rate time-out.
  r->readTimeout = gSequentialMode != 0 ? std::max(kSequentialTimeout, static_cast<uint32_t>(time / 200.0f))
                                        : FilteredInputTimeout(module);
  FinishSpectrumPayload(&p[kFiRange], &p[kFiBridge], minimum, wide);
  return AddrOf(r);
}

LoggerAddr CompileXMD_FFTFilt(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  const int32_t minimum = MinimumScanBuffers();
  auto* r = NewRecord<XmdFftRecord>(kExecutorXmdFftFilt);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  int32_t* p = r->payload;
  // The flags word has no header word, so payload words past it come from header[3 + i].
  for (int i = 0; i <= kFftFloat; ++i) p[i] = static_cast<int32_t>(header[4 + i]);
  p[kFftFlags] = 0;
  for (int i = kFftSampleRate; i <= kFftIHigh; ++i) p[i] = static_cast<int32_t>(header[3 + i]);
  // The loop copied the reference as raw float bits; here it becomes that float saturated to an
  // integer.
  p[kFftReference] = FloatToLongSaturated(BitsToFloat(header[3 + kFftReference]));
  p[kFftInterval] = static_cast<int32_t>(std::clamp<int64_t>(CurrentIntervalUnits(), INT32_MIN, INT32_MAX));

  int64_t values = int64_t{p[kFftIHigh]} - p[kFftILow] + 1;
  // Options 0 and 2 give two values per bin. The test sees the unreduced option: ILow 0, IHigh 99,
  // option 102, length 256 and 2 reps give (100 + 256) × 2 = 712 values.
  if (p[kFftSpectOption] == 0 || p[kFftSpectOption] == 2) values *= 2;
  if (p[kFftSpectOption] > kSpectOptionFull) {
    // An option above 100 is reduced modulo 100, the time-series length is added, and flag bit 0
    // is set.
    p[kFftSpectOption] %= kSpectOptionFull;
    values += p[kFftLength];
    p[kFftFlags] |= 1;
  }
  values *= p[kFftReps];
  // The count is clamped for the destination, while ResultBytes sees the unclamped count.
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(values, 0, INT32_MAX));
  r->valueCount = static_cast<uint32_t>(count);
  uint32_t typeClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[3], count, &typeClass);
  const bool wide = IsDoubleClass(typeClass);
  r->wide = wide ? 1 : 0;
  SetBusCommandShape(&r->command, kKindFft, kFftWords);
  r->command.resultBytes = ResultBytes(values, wide);
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return AddrOf(r);
  if (IsSpectrumType(type))
    CheckSpectrumFft(type, p, gScanInterval.seconds, gScanInterval.microseconds);
  else
    ReportError("XMD_FFTFilt instruction not supported by module %s.", ModuleNameText(type));
  r->command.time = 0.0f;
  if (gSequentialMode != 0) {
    r->readTimeout = kSequentialTimeout;
  } else {
    if (gInSubScan != 0) ReportError("XMD_FFTFilt not allowed in SubScan.");
    // A sample rate of 0 was reported by the FFT check; it has no sample interval.
    if (p[kFftSampleRate] != 0) CheckSpectrumOutputRate(10000 / p[kFftSampleRate], 0);
    // The time-out is at least 20000, or a quarter of the compiled scan's interval when that is
    // larger: an interval of 100000 gives 25000.
    r->readTimeout = std::max(kFftLeastTimeout, ScanIntervalUnits() / 4);
  }
  FinishSpectrumPayload(&p[kFftRange], &p[kFftFlags], minimum, wide);
  return AddrOf(r);
}

// The selector decides the value count and the command time (selector 1: 207 values; below 100: 1
// value; otherwise 18 values). An unsupported module leaves both at 0.
LoggerAddr CompileXMD_CalRead(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdCalReadRecord>(kExecutorXmdCalRead);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  r->selector = static_cast<int32_t>(header[4]);
  float time = 0.0f;
  int32_t count = 0;
  if (IsSpectrumType(type)) {
    if (r->selector == 1) {
      count = 207, time = 20000000.0f;
    } else {
      count = r->selector < 100 ? 1 : 18, time = 2000000.0f;
    }
  } else {
    ReportError("CalRead instruction not supported by module %d.", type);
  }
  r->valueCount = static_cast<uint32_t>(count);
  uint32_t typeClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[3], count, &typeClass);
  const bool wide = IsDoubleClass(typeClass);
  r->wide = wide ? 1 : 0;
  SetBusCommandShape(&r->command, kKindCalRead, 1);
  r->command.resultBytes = ResultBytes(count, wide);
  r->command.time = time;
  if (CompileBusModuleUse(address, type, &r->command) == nullptr) return AddrOf(r);
  r->readTimeout = ModuleReadTimeout(time);
  // There is no FinishSpectrumPayload call here, so the scan run is marked directly.
  MarkModuleScanRun();
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr ExecXmdFilt(LoggerAddr record) {
  auto* r = HostPtr<XmdFiltRecord>(record);
  // In sequential mode the executor starts the command's bus scan before reading; ExecXmdCalRead
  // never does this.
  if (gSequentialMode != 0) StartBusScan(&r->command);
  const bool wide = r->wide != 0;
  const int32_t reps = r->payload[kFiReps];
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, reps);
  // The scaling is resolved once for all reps.
  const MeasuredScaling scaling = PlaceScaling(*r, reps);
  for (int32_t i = 0; i < reps; ++i) {
    double value = 0.0;
    if (!ReadSpectrumValue(r->command, r->readTimeout, wide, &value)) break;
    // A DOUBLE value keeps its precision through the scaling.
    StoreSpectrumValue(destination, i, value * scaling.multiplier.Value(i) + scaling.offset.Value(i), wide, record);
  }
  return r->next;
}

LoggerAddr ExecXmdFftFilt(LoggerAddr record) {
  auto* r = HostPtr<XmdFftRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  const bool wide = r->wide != 0;
  const auto count = static_cast<int32_t>(r->valueCount);
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, count);
  for (uint32_t i = 0; i < r->valueCount; ++i) {
    double value = 0.0;
    if (!ReadSpectrumValue(r->command, r->readTimeout, wide, &value)) break;
    StoreSpectrumValue(destination, static_cast<int32_t>(i), value, wide, record);
  }
  return r->next;
}

LoggerAddr ExecXmdCalRead(LoggerAddr record) {
  auto* r = HostPtr<XmdCalReadRecord>(record);
  const bool wide = r->wide != 0;
  const auto count = static_cast<int32_t>(r->valueCount);
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, count);
  for (uint32_t i = 0; i < r->valueCount; ++i) {
    double value = 0.0;
    // The module sends its calibration values together: only the first waits.
    if (!ReadSpectrumValue(r->command, i == 0 ? r->readTimeout : 1u, wide, &value)) break;
    StoreSpectrumValue(destination, static_cast<int32_t>(i), value, wide, record);
  }
  return r->next;
}
