/*
 * Compiles and runs the bus module instructions XMD_Battery, XMD_ACPower, XMD_PeriodAvg,
 * XMD_TCComp and XMD_OffsetRd. At compile time each Compile function reads the statement header:
 * word 1 is the module type, word 2 the bus address, word 3 the destination, and the instruction's
 * own words follow. It fills a record that carries its module command, then runs the family check
 * from xmd_rules, which repairs the payload and returns the module time. Result bytes, command
 * time and read timeout are set from the repaired payload. At run time each Exec function reads
 * one float per expected value and stops at the first failed read.
 */
#include "measure/xmd_power_tc.h"

#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/xmd_power_tc.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "measure/measure_services.h"
#include "measure/analog_measurement.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "tables/tables_services.h"

namespace {

// Four bytes per repetition; none for repetitions out of range (the checks report them).
uint32_t ResultBytesOf(int32_t reps) {
  // Example: 10 reps give 40 bytes, while 0 or 70000 reps give 0. The bound 65536 is the same
  // repetition limit the rule checks use.
  return reps > 0 && reps <= 65536 ? static_cast<uint32_t>(reps) * 4u : 0u;
}

// One value from the module; false when the sequence is stopping (nothing more is read).
bool ReadValue(BusCommandRecord* command, uint32_t timeout, float* value) {
  auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
  uint32_t bits = 0;
  // A record without a receive record counts as stopping too, so callers never need a separate
  // null test.
  if (receive == nullptr || ReadBusValue(receive, timeout, &bits, false) == 0) return false;
  *value = BitsToFloat(bits);
  return true;
}

}  // namespace

// The rule checks in xmd_rules treat 221 and 223 of this range as the larger class, with more
// channels.
bool IsGeneralVoltType(int32_t type) { return type >= 220 && type <= 223; }

void MarkModuleScanRun() {
  // The mark is set only while compiling outside any sequence (gCurrentSequence 0) with a scan
  // open, and only when a current scan record exists.
  if (gCurrentSequence == 0 && gOpenScanCount != 0)
    if (ScanRecord* scan = CurrentScanRecord()) scan->runFlags |= kRunNoCatchUp;
}

const char* InstructionNameOf(const uint32_t* header) {
  // The low part of header word 0 gives the index into the instruction table; the name is passed
  // on to the pipeline check.
  return InstructionTable[HeaderIndex(header[0])].name;
}

LoggerAddr CompileXMD_Battery(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdBatteryRecord>(kExecutorXmdBattery);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  // A failed pipeline check returns 0 rather than a record address, so the caller gets no record
  // for this statement.
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  r->destination = GetParamReps(&r->destinationCode, header[3], 1);
  // One repetition is set ahead of the check, because the destination above was compiled for
  // exactly one value.
  r->payload[kAcReps] = 1;
  SetBusCommandShape(&r->command, 10, kAnalogCheckWords);
  r->command.resultBytes = 4;
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  // Without a module record there is no rate and range table to mark, so the check, time and
  // timeout are skipped and the record is returned as it stands.
  if (module == nullptr) return AddrOf(r);
  float time = 0.0f;
  if (IsAnalogFamilyType(type))
    time = CheckAnalogMeasurement(type, 10, r->payload, HostPtr<uint8_t>(module->rateRangeUse),
                                  HostPtr<uint32_t>(module->referenceReadCount));
  else
    ReportError("XMD_Battery instruction not supported by module %s.", ModuleNameText(type));
  r->command.time = time;
  r->readTimeout = ModuleReadTimeout(time);
  MarkModuleScanRun();
  return AddrOf(r);
}

LoggerAddr CompileXMD_ACPower(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdAcPowerRecord>(kExecutorXmdAcPower);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  int32_t* p = r->payload;
  // Header words 4 to 11 go into the configuration, frequency and channel words in order; the
  // count words are set by the configuration below.
  p[kApConfiguration] = static_cast<int32_t>(header[4]);
  p[kApFrequency] = static_cast<int32_t>(header[5]);
  p[kApVoltageChannel] = static_cast<int32_t>(header[6]);
  p[kApVoltageMultiplier] = static_cast<int32_t>(header[7]);
  p[kApVoltageOffset] = static_cast<int32_t>(header[8]);
  p[kApCurrentChannel] = static_cast<int32_t>(header[9]);
  p[kApCurrentMultiplier] = static_cast<int32_t>(header[10]);
  p[kApCurrentOffset] = static_cast<int32_t>(header[11]);
  // Configuration 1 takes the current count from header word 12; 2 and 3 fix both counts. Any
  // other value is reported and falls back to one and one, so the sizes computed below stay
  // defined.
  switch (p[kApConfiguration]) {
    case 1:
      p[kApVoltageCount] = 1;
      p[kApCurrentCount] = static_cast<int32_t>(header[12]);
      break;
    case 2:
      p[kApVoltageCount] = 1;
      p[kApCurrentCount] = 2;
      break;
    case 3:
      p[kApVoltageCount] = 3;
      p[kApCurrentCount] = 1;
      break;
    default:
      ReportError("Legal XMD_ACPower configuration is 1..3");
      p[kApVoltageCount] = 1;
      p[kApCurrentCount] = 1;
      break;
  }
  SetBusCommandShape(&r->command, 8, kAcPowerWords);
  // The count comes from the statement: kept in 64 bits until checked so that no product overflows.
  const auto resultBytes = (int64_t{p[kApCurrentCount]} * 4 + 2) * p[kApVoltageCount] * 4 + 8;
  r->destination = GetParam(&r->destinationCode, header[3]);
  r->destinationEnd = VariableEndAddress(r->destination);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  float time = 0.0f;
  // The check must run before the harmonics count, because it writes the cycle count into
  // kApCycles from the line frequency.
  if (IsGeneralVoltType(type))
    time = CheckXmdAcPower(type, p);
  else
    ReportError("XMD_ACPower instruction not supported by module %s.", ModuleNameText(type));
  const int64_t harmonics =
      (int64_t{p[kApCycles]} + 1) * (int64_t{p[kApCurrentCount]} + 1) * p[kApVoltageCount];
  int64_t bytes = resultBytes;
  // Harmonics are only asked for when the header is long enough to hold word 13 and that word
  // names a destination. The 0x10000000 cap keeps harmonics·4 and the int32 casts in range.
  if (HeaderLength(header[0]) > 14 && header[13] != 0 && harmonics > 0 && harmonics <= 0x10000000) {
    r->harmonicsCount = static_cast<uint32_t>(harmonics);
    r->harmonics = GetParamReps(&r->harmonicsCode, header[13], static_cast<int32_t>(harmonics));
    // The harmonics destination is optional, so it is compiled as a value: a LONG, byte or DOUBLE array
    // comes as its load and a conversion, whose result is no variable. The executor stores into the
    // element that the code names instead.
    if (r->harmonics == 0) r->harmonicsCode = SteppedCode(r->harmonicsCode);
    // The flag in the payload tells the module to send the harmonics after the power values;
    // clearing it in the else branch keeps a stale flag from asking for values nobody reads.
    p[kApFlags] |= kApFlagHarmonics;
    // Continuing the example: 80 + 606·4 = 2504 result bytes.
    bytes += harmonics * 4;
  } else {
    p[kApFlags] &= ~kApFlagHarmonics;
  }
  // A total outside the positive int32 range leaves the command expecting no result bytes.
  r->command.resultBytes = bytes > 0 && bytes <= 0x7FFFFFFF ? static_cast<uint32_t>(bytes) : 0u;
  r->command.time = time;
  // Unlike Battery and TCComp, the module use is compiled only after time and result bytes are
  // final, and a null module is not checked here.
  CompileBusModuleUse(address, type, &r->command);
  r->readTimeout = ModuleReadTimeout(time);
  MarkModuleScanRun();
  return AddrOf(r);
}

LoggerAddr CompileXMD_PeriodAvg(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdPeriodAvgRecord>(kExecutorXmdPeriodAvg);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  // Header words 4 to 10 fill the seven period-average words; the multiplier and offset follow at
  // words 11 and 12.
  for (int i = 0; i < kPeriodAvgWords; ++i) r->payload[i] = static_cast<int32_t>(header[4 + i]);
  const int32_t reps = r->payload[kPaReps];
  SetBusCommandShape(&r->command, 24, kPeriodAvgWords);
  // The destination is sized from the statement's repetitions, before the check can replace them
  // with 1.
  r->destination = GetParamReps(&r->destinationCode, header[3], reps);
  int32_t several = 0;
  // `several` comes back nonzero when the multiplier supplies a value per repetition rather than
  // one for all; the same holds for the offset below.
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[11], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  several = 0;
  r->offset = GetParamCheckReps(&r->offsetCode, header[12], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  float time = 0.0f;
  if (IsGeneralVoltType(type))
    time = CheckXmdPeriodAvg(type, r->payload);
  else
    ReportError("XMD_PeriodAvg instruction not supported by module %s.", ModuleNameText(type));
  // The checked repetitions size the results.
  r->command.resultBytes = ResultBytesOf(r->payload[kPaReps]);
  r->command.time = time;
  CompileBusModuleUse(address, type, &r->command);
  r->readTimeout = ModuleReadTimeout(time);
  MarkModuleScanRun();
  return AddrOf(r);
}

LoggerAddr CompileXMD_TCComp(uint32_t* header) {
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdTcCompRecord>(kExecutorXmdTcComp);
  if (CheckPipeLineContext(InstructionNameOf(header)) != 0) return 0;
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  const auto reps = static_cast<int32_t>(header[4]);
  r->destination = GetParamReps(&r->destinationCode, header[3], reps);
  SetBusCommandShape(&r->command, 39, kTcCompWords);
  // Header words 4 to 8 fill the five thermocouple words, so payload[kTcReps] starts equal to the
  // reps used for the destination.
  for (int i = 0; i < kTcCompWords; ++i) r->payload[i] = static_cast<int32_t>(header[4 + i]);
  // A first size from the statement's reps; it is set again below, after the check has repaired
  // them.
  r->command.resultBytes = ResultBytesOf(reps);
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return AddrOf(r);
  float time = 0.0f;
  // Types 228 to 230 take the module thermocouple rules with the channel shift of eight; type 224
  // takes the fixed-timing rules of its own family.
  if (IsGeneralVoltType(type) || (type >= 228 && type <= 230))
    time = CheckXmdThermocouple(type, r->payload, HostPtr<uint8_t>(module->rateRangeUse),
                                HostPtr<uint32_t>(module->referenceReadCount));
  else if (type == 224)
    time = CheckTemp50Thermocouple(type, r->payload);
  else
    ReportError("XMD_TCComp instruction not supported by module %s.", ModuleNameText(type));
  // The repaired repetitions size the results the module returns.
  r->command.resultBytes = ResultBytesOf(r->payload[kTcReps]);
  r->command.time = time;
  r->readTimeout = ModuleReadTimeout(time);
  MarkModuleScanRun();
  return AddrOf(r);
}

LoggerAddr CompileXMD_OffsetRd(uint32_t* header) {
  // The scan is marked before anything else, and no pipeline check is made for this instruction.
  MarkModuleScanRun();
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = NewRecord<XmdOffsetRdRecord>(kExecutorXmdOffsetRd);
  const auto type = static_cast<int32_t>(header[1]);
  r->moduleType = type;
  SetBusCommandShape(&r->command, 22, 0);
  // Two floats, matching the destination compiled for two values.
  r->command.resultBytes = 8;
  r->destination = GetParamReps(&r->destinationCode, header[3], 2);
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  float time = 0.0f;
  if (!IsGeneralVoltType(type))
    ReportError("XMD_OffsetRd instruction not supported by module %s.", ModuleNameText(type));
  else if (module != nullptr)
    time = MarkXmdOffsetRead(HostPtr<uint8_t>(module->rateRangeUse));
  r->command.time = time;
  r->readTimeout = ModuleReadTimeout(time);
  return AddrOf(r);
}

// ---- run time ----

LoggerAddr ExecXmdBattery(LoggerAddr record) {
  auto* r = HostPtr<XmdBatteryRecord>(record);
  // Only in sequential mode does the executor start its own command before reading.
  if (gSequentialMode != 0) StartBusScan(&r->command);
  float value = 0.0f;
  // A failed read leaves the destination unchanged.
  if (ReadValue(&r->command, r->readTimeout, &value))
    StoreMeasuredValue(OperandAt(r->destination, r->destinationCode), 0, value, record);
  return r->next;
}

LoggerAddr ExecXmdTcComp(LoggerAddr record) {
  auto* r = HostPtr<XmdTcCompRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  // The repaired repetitions from compile time decide how many values are read and stored.
  const int32_t reps = r->payload[kTcReps];
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, reps);
  for (int32_t i = 0; i < reps; ++i) {
    float value = 0.0f;
    // The first failed read ends the loop, so later elements keep their old values.
    if (!ReadValue(&r->command, r->readTimeout, &value)) break;
    StoreMeasuredValue(destination, i, value, record);
  }
  return r->next;
}

LoggerAddr ExecXmdPeriodAvg(LoggerAddr record) {
  auto* r = HostPtr<XmdPeriodAvgRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  const int32_t reps = r->payload[kPaReps];
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, reps);
  // The scaling is placed once for all repetitions; Apply then picks each repetition's multiplier
  // and offset by index.
  const MeasuredScaling scaling = PlaceScaling(*r, reps);
  for (int32_t i = 0; i < reps; ++i) {
    float value = 0.0f;
    if (!ReadValue(&r->command, r->readTimeout, &value)) break;
    StoreMeasuredValue(destination, i, scaling.Apply(value, i), record);
  }
  return r->next;
}

LoggerAddr ExecXmdOffsetRd(LoggerAddr record) {
  auto* r = HostPtr<XmdOffsetRdRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  // Both the offset value and its companion go to consecutive elements 0 and 1.
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode, 2);
  for (int32_t i = 0; i < 2; ++i) {
    float value = 0.0f;
    if (!ReadValue(&r->command, r->readTimeout, &value)) break;
    StoreMeasuredValue(destination, i, value, record);
  }
  return r->next;
}

namespace {

// Where received AC power value k (in the module's order) lies in the destination, for g groups of m
// values with `lead` leading places: -1 for the leading value of configuration 1, which is not kept.
void AcPowerPlaces(int32_t g, int32_t m, int32_t lead, std::vector<int64_t>* places) {
  // The destination holds, from `lead`: a block of g·m, one single value (p2), g values, three
  // blocks of g·m, then g values and a last block of g·m. Example g = 1, m = 2, lead 0: p1 0, p2
  // 2, p3 3, p4 4, p5 6, p6 8, p7 9, giving 11 places.
  const int64_t gm = int64_t{g} * m;
  const int64_t p1 = lead, p2 = p1 + gm, p3 = p2 + 1, p4 = p3 + g, p5 = p4 + gm, p6 = p5 + gm, p7 = p6 + g;
  // For each voltage group the module sends its two per-group values first, then four values for
  // each current of the group.
  for (int64_t i = 0; i < g; ++i) {
    places->push_back(p3 + i);
    places->push_back(p6 + i);
    for (int64_t j = 0; j < m; ++j) {
      const int64_t k = i * m + j;
      places->push_back(p4 + k);
      places->push_back(p7 + k);
      places->push_back(p1 + k);
      places->push_back(p5 + k);
    }
  }
  // Continuing the example, the module order is 3, 8, 4, 9, 0, 6, 5, 10, 1, 7, then -1 (dropped)
  // and 2: twelve values for eleven places. With lead 1, place 0 receives that value instead.
  places->push_back(lead != 0 ? 0 : -1);
  places->push_back(p2);
}

}  // namespace

LoggerAddr ExecXmdAcPower(LoggerAddr record) {
  auto* r = HostPtr<XmdAcPowerRecord>(record);
  if (gSequentialMode != 0) StartBusScan(&r->command);
  const int32_t g = r->payload[kApVoltageCount];
  const int32_t m = r->payload[kApCurrentCount];
  // Counts outside 1 to 32 end the statement without reading anything from the module.
  if (g < 1 || m < 1 || g > 32 || m > 32) return r->next;
  std::vector<int64_t> places;
  // Configurations 2 and 3 keep the leading value at place 0; configuration 1 drops it.
  AcPowerPlaces(g, m, r->payload[kApConfiguration] != 1 ? 1 : 0, &places);
  // The values go as far as the destination variable (or member) reaches, counted in its own elements:
  // an FP2 member's are two bytes, not a FLOAT's four.
  const LoggerAddr destination = OperandAt(r->destination, r->destinationCode);
  const ValueRun to = MemberValueRun(ParamValueRun(destination, 0, nullptr));
  for (int64_t place : places) {
    float value = 0.0f;
    if (!ReadValue(&r->command, r->readTimeout, &value)) return r->next;
    // The dropped value is still read so that the values after it stay aligned with their places.
    if (place < 0) continue;
    // A place beyond the destination's run is skipped but has already been read, which keeps the
    // stream in step. The min clamps a large place before the int32 cast.
    if (to.variable && !RunHolds(to, static_cast<int32_t>(std::min<int64_t>(place, INT32_MAX)))) continue;
    StoreMeasuredValue(destination, static_cast<int32_t>(place), value, record);
  }
  // Both address and code are zero only when the statement gave no harmonics destination.
  if (r->harmonics + r->harmonicsCode == 0) return r->next;
  // The harmonics land by the declared type of what holds them, each that lies past its end dropped with
  // the once-only warning, none into a constant or an expression; all of them are read all the same.
  const ValueRun harmonics = ParamRunNow(r->harmonics, r->harmonicsCode, static_cast<int32_t>(r->harmonicsCount),
                                         RecordWarnedFlag(record));
  for (uint32_t i = 0; i < r->harmonicsCount; ++i) {
    float value = 0.0f;
    // As with the power values, a failed read stops the loop and leaves later harmonics unchanged.
    if (!ReadValue(&r->command, r->readTimeout, &value)) break;
    // A zero `at` means the run has nowhere to store, so every harmonic is read and dropped.
    if (harmonics.at != 0) StoreRunValue(harmonics, static_cast<int32_t>(i), value);
  }
  return r->next;
}
