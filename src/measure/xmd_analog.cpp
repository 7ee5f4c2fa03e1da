/*
 * Compiles every analog module measurement statement into one AnalogMeasurementRecord and runs it
 * at scan time. Each statement's entry point tells CompileAnalogMeasurement which parameter words
 * its header holds. The panel-temperature and thermistor forms first rebuild their header into
 * that full layout. The thermocouple forms move type and reference into a ThermocoupleBlock and
 * shift their remaining words down. CompileAnalogMeasurement reads the header into the payload in
 * a fixed order, shapes the module command and registers it with the module, which yields the
 * measurement time and read timeout. ExecXmdAnalog then reads one float per value from the bus,
 * converts thermocouple voltages, scales them and stores them.
 */
#include "measure/xmd_analog.h"

#include <cstdint>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/xmd_analog.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "measure/measure_services.h"
#include "measure/analog_measurement.h"
#include "measure/thermocouple_tables.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

// Header word of an optional parameter the statement left out; ExtraValueFlag counts it as no
// extra value.
constexpr uint32_t kOmitted = 0x80000000u;
// Every analog kind is sent as a command of this many words.
constexpr uint16_t kAnalogCommandWords = 10;

// Instruction table indexes as HeaderIndex returns them from header[0]; KindOf maps each to the
// command kind used in the command shape and the family checks.
constexpr int kIndexBrFull = 43;
constexpr int kIndexBrFull6W = 44;
constexpr int kIndexBrHalf = 45;
constexpr int kIndexBrHalf3W = 46;
constexpr int kIndexBrHalf4W = 47;
constexpr int kIndexCurrentDiff = 51;
constexpr int kIndexPanelTemp = 59;
constexpr int kIndexResistance = 62;
constexpr int kIndexResistance3W = 63;
constexpr int kIndexTCDiff = 68;
constexpr int kIndexTCSe = 69;
constexpr int kIndexTherm41 = 70;
constexpr int kIndexTherm42 = 71;
constexpr int kIndexTherm43 = 72;
constexpr int kIndexVoltDiff = 73;
constexpr int kIndexVoltSe = 74;

// Any index not listed gives kind 0.
int32_t KindOf(int index) {
  switch (index) {
    case kIndexBrFull: return 11;
    case kIndexBrFull6W: return 12;
    case kIndexBrHalf: return 13;
    case kIndexBrHalf3W: return 14;
    case kIndexBrHalf4W: return 15;
    case kIndexCurrentDiff: return 42;
    case kIndexPanelTemp: return 23;
    case kIndexResistance: return 26;
    case kIndexResistance3W: return 27;
    case kIndexTCDiff: return 29;
    case kIndexTCSe: return 30;
    case kIndexTherm41: return 31;
    case kIndexTherm42: return 32;
    case kIndexTherm43: return 33;
    case kIndexVoltDiff: return 34;
    case kIndexVoltSe: return 35;
    default: return 0;
  }
}

// Statement words of the rebuilt forms: the header and the first four parameters, then the rest.
constexpr int kRebuiltWords = 16;

// The resistance forms' optional last parameter: 1 reads one more value, into the element after the
// repetitions' last.
int32_t ExtraValueFlag(int index, const uint32_t* header) {
  // The extra flag sits one word earlier for the 3-wire form because it has no
  // reverse-differential word: Resistance is range 5, channel 6, excitation words 7 to 10, reverse
  // 11, settling 12, notch 13, multiplier 14, offset 15, flag 16; Resistance3W has no reverse
  // word, so notch is 13 and the flag is 15.
  constexpr int kResistanceExtraAt = 16;
  constexpr int kResistance3WExtraAt = 15;
  int at = 0;
  if (index == kIndexResistance) at = kResistanceExtraAt;
  if (index == kIndexResistance3W) at = kResistance3WExtraAt;
  // Other instructions keep `at` at 0 and never read a flag word; an omitted flag or any value but
  // 1 gives 0.
  return at != 0 && header[at] != kOmitted && header[at] == 1 ? 1 : 0;
}

}  // namespace

// Words from header[5] on are taken in order through `p`, and which of them exist depends on
// excitationForm, singleEnded, the index and scaled, so a caller's header must match that layout
// exactly.
LoggerAddr CompileAnalogMeasurement(uint32_t* header, int32_t excitationForm, int32_t singleEnded,
                                    LoggerAddr thermocouple, int32_t scaled) {
  const int index = HeaderIndex(header[0]);
  const char* name = InstructionTable[index].name;
  const int32_t address = CheckBusAddress(static_cast<int32_t>(header[2]));
  auto* r = static_cast<AnalogMeasurementRecord*>(MemAlloc(sizeof(AnalogMeasurementRecord)));
  // Zeroing leaves every field not set below, the payload words of absent parameters included, at
  // 0.
  std::memset(r, 0, sizeof *r);
  r->executor = kExecutorXmdAnalog;
  // When the place does not suit the mode, 0 is returned before anything else is filled in.
  if (CheckPipeLineContext(name) != 0) return 0;

  const auto type = static_cast<int32_t>(header[1]);
  int32_t* b = r->payload;
  r->thermocouple = thermocouple;
  r->moduleType = type;
  const auto reps = static_cast<int32_t>(header[4]);
  b[kAcReps] = reps;
  // The destination is checked for the repetitions; the extra value, and multipliers and offsets per
  // repetition, are bounded when the values are stored.
  r->extraValue = static_cast<uint8_t>(ExtraValueFlag(index, header));
  // GetParamReps checks that the destination has room for `reps` values.
  r->destination = GetParamReps(&r->destinationCode, header[3], reps);
  r->scaled = scaled != 0 ? 1 : 0;

  // Module types 225 to 231 have a fixed input range, which replaces the named one below.
  const bool offsetType = type >= 225 && type <= 231;
  // Types 225 to 230 take only VoltDiff and PanelTemp, and type 231 only CurrentDiff and
  // PanelTemp; both checks only report.
  if ((type >= 225 && type <= 230 && index != kIndexVoltDiff && index != kIndexPanelTemp) ||
      (type == 231 && index != kIndexCurrentDiff && index != kIndexPanelTemp))
    ReportError("Analog measurement instruction not supported by module %s.", ModuleNameText(type));

  const int32_t kind = KindOf(index);
  // CurrentDiff is only accepted on module type 231.
  if (index == kIndexCurrentDiff && type != 231)
    ReportError("XMD_CurrentDiff instruction not supported by module %s.", ModuleNameText(type));
  SetBusCommandShape(&r->command, static_cast<uint16_t>(kind), kAnalogCommandWords);
  int p = 5;
  b[kAcRange] = static_cast<int32_t>(header[p++]);
  // Only the 6-wire full bridge (form 2, differential) carries a second range word.
  if (excitationForm == 2 && singleEnded == 0) b[kAcRange2] = static_cast<int32_t>(header[p++]);
  // These modules have one input range each; whatever the statement names, the payload asks for the
  // module's range.
  if (offsetType && index != kIndexPanelTemp) {
    // A range other than the module's gives only a warning, because the payload range is set to
    // 800 either way.
    if (type <= 230 && b[kAcRange] != 810)
      ReportWarning("%s only supports 'Autorange' input range.", ModuleNameText(type));
    else if (type == 231 && b[kAcRange] != 807)
      ReportWarning("%s only supports 'mA20' input range.", ModuleNameText(type));
    b[kAcRange] = 800;
  }
  // The channel follows the ranges.
  b[kAcChannel] = static_cast<int32_t>(header[p++]);

  int32_t reverseExcitation = 0;
  if (excitationForm != 0) {
    // Excitation channel, measurements per excitation, excitation and reverse excitation come in
    // this order.
    b[kAcExChannel] = static_cast<int32_t>(header[p++]);
    b[kAcMeasPEx] = static_cast<int32_t>(header[p++]);
    if (b[kAcMeasPEx] < 1) ReportError("Invalid measurements per excitation %d", b[kAcMeasPEx]);
    b[kAcExcitation] = static_cast<int32_t>(header[p++]);
    reverseExcitation = static_cast<int32_t>(header[p++]);
    // With a negative channel, measurements per excitation must equal the repetitions.
    if (b[kAcChannel] < 0 && b[kAcMeasPEx] != reps)
      ReportError("When channel < 0, measurements per excitation must equal reps.");
  }
  int32_t reverseOrOffset = 0;
  // VoltSe and TCSe are single-ended yet still carry this word; the other single-ended forms have
  // none.
  if (singleEnded == 0 || index == kIndexVoltSe || index == kIndexTCSe)
    reverseOrOffset = static_cast<int32_t>(header[p++]);
  b[kAcSettling] = static_cast<int32_t>(header[p++]);
  b[kAcNotch] = static_cast<int32_t>(header[p++]);
  // Each of multiplier and offset may hold one value for all repetitions or one per repetition, as
  // GetParamCheckReps reports in `several`.
  if (scaled != 0) {
    int32_t several = 0;
    r->multiplier = GetParamCheckReps(&r->multiplierCode, header[p++], &several);
    r->multiplierPerRep = static_cast<uint8_t>(several);
    several = 0;
    r->offset = GetParamCheckReps(&r->offsetCode, header[p++], &several);
    r->offsetPerRep = static_cast<uint8_t>(several);
  }

  int32_t flags = 0;
  if (reverseOrOffset != 0) flags |= kAcFlagReverseOrOffset;
  if (reverseExcitation != 0) flags |= kAcFlagReverseExcitation;
  // The extra value adds one 4-byte result, so reps 4 with the extra value asks for 20 bytes.
  if (r->extraValue != 0) flags |= kAcFlagExtraValue;
  b[kAcFlags] = flags;
  // Reps is the statement's word, not yet repaired: the count wraps as the module's 32-bit word does.
  r->command.resultBytes = (static_cast<uint32_t>(reps) + r->extraValue) * 4u;

  // Without a module use, the record is returned with time and read timeout still 0.
  BusModuleRecord* module = CompileBusModuleUse(address, type, &r->command);
  if (module == nullptr) return AddrOf(r);
  float time = 0.0f;
  // Only the general analog family and type 224 have a measurement check that gives the time.
  if (IsAnalogFamilyType(type))
    time = CheckAnalogMeasurement(type, kind, b, HostPtr<uint8_t>(module->rateRangeUse),
                                  HostPtr<uint32_t>(module->referenceReadCount));
  else if (type == 224)
    time = CheckTemp50Measurement(type, kind, b);
  else
    ReportError("Analog measurement instruction not supported by module %s.", ModuleNameText(type));
  r->command.time = time;
  // The read timeout is derived from the measurement time.
  r->readTimeout = ModuleReadTimeout(time);
  // Outside a slow sequence and inside an open scan, the scan is marked so that it does not catch
  // up.
  if (gCurrentSequence == 0 && gOpenScanCount != 0)
    if (ScanRecord* scan = CurrentScanRecord()) scan->runFlags |= kRunNoCatchUp;
  return AddrOf(r);
}

// header[7] is the thermocouple type and header[8] the reference temperature, checked for `reps`
// values. Words 9 to 13 (reverse, settling, notch, multiplier, offset) then land at 7 to 11, the
// voltage layout with excitationForm 0. The compile is always scaled.
LoggerAddr CompileXmdThermocouple(uint32_t* header, int32_t singleEnded) {
  auto* block = static_cast<ThermocoupleBlock*>(MemAlloc(sizeof(ThermocoupleBlock)));
  std::memset(block, 0, sizeof *block);
  block->type = static_cast<int32_t>(header[7]);
  int32_t several = 0;
  const auto reps = static_cast<int32_t>(header[4]);
  block->referenceAddress = GetParamCheckReps(&block->referenceCode, header[8], &several, reps);
  block->referencePerRepetition = static_cast<uint8_t>(several);
  // Source and target overlap, so memmove is needed.
  std::memmove(header + 7, header + 9, 5 * sizeof(uint32_t));
  return CompileAnalogMeasurement(header, 0, singleEnded, AddrOf(block), 1);
}

// Each form only states its layout: excitation form, single-ended, no thermocouple, scaled.
LoggerAddr CompileXMD_BrFull(uint32_t* header) { return CompileAnalogMeasurement(header, 1, 0, 0, 1); }
LoggerAddr CompileXMD_BrFull6W(uint32_t* header) { return CompileAnalogMeasurement(header, 2, 0, 0, 1); }
LoggerAddr CompileXMD_BrHalf(uint32_t* header) { return CompileAnalogMeasurement(header, 1, 1, 0, 1); }
LoggerAddr CompileXMD_BrHalf3W(uint32_t* header) { return CompileAnalogMeasurement(header, 2, 1, 0, 1); }
LoggerAddr CompileXMD_Resistance(uint32_t* header) { return CompileAnalogMeasurement(header, 1, 0, 0, 1); }
LoggerAddr CompileXMD_Resistance3W(uint32_t* header) { return CompileAnalogMeasurement(header, 2, 1, 0, 1); }
LoggerAddr CompileXMD_CurrentDiff(uint32_t* header) { return CompileAnalogMeasurement(header, 0, 0, 0, 1); }
LoggerAddr CompileXMD_VoltSe(uint32_t* header) { return CompileAnalogMeasurement(header, 0, 1, 0, 1); }
LoggerAddr CompileXMD_TCDiff(uint32_t* header) { return CompileXmdThermocouple(header, 0); }
LoggerAddr CompileXMD_TCSe(uint32_t* header) { return CompileXmdThermocouple(header, 1); }

// PanelTemp's header has only channel and notch; the rebuilt layout (form 0, differential,
// unscaled) gives range, reverse and settling as 0. PanelTemp is exempt from the fixed-range
// override, so range 0 is kept.
LoggerAddr CompileXMD_PanelTemp(uint32_t* header) {
  // The buffer is zeroed, so any word the compile reads past the copied ones is 0.
  uint32_t s[kRebuiltWords] = {};
  std::memcpy(s, header, 5 * sizeof(uint32_t));
  s[5] = 0;          // range
  s[6] = header[5];  // channel
  s[7] = 0;          // reverse differential
  s[8] = 0;          // settling
  s[9] = header[6];  // notch
  return CompileAnalogMeasurement(s, 0, 0, 0, 0);
}

// Therm41 is rebuilt into the excitation layout with form 1, single-ended and scaled. Measurements
// per excitation are set to the repetitions, which also meets the negative-channel rule. header[0]
// is copied, so the index stays Therm41.
LoggerAddr CompileXMD_Therm41(uint32_t* header) {
  uint32_t s[kRebuiltWords] = {};
  std::memcpy(s, header, 5 * sizeof(uint32_t));
  s[5] = 0;            // range
  s[6] = header[5];    // channel
  s[7] = header[6];    // excitation channel
  s[8] = header[4];    // measurements per excitation: the repetitions
  s[9] = 0;            // excitation
  s[10] = 0;           // reverse excitation
  s[11] = header[7];   // settling
  s[12] = header[8];   // notch
  s[13] = header[9];   // multiplier
  s[14] = header[10];  // offset
  return CompileAnalogMeasurement(s, 1, 1, 0, 1);
}

// ---- run time ----

LoggerAddr ExecXmdAnalog(LoggerAddr record) {
  auto* r = HostPtr<AnalogMeasurementRecord>(record);
  BusCommandRecord* command = &r->command;
  // In sequential mode the bus scan for this command is started here before its results are read.
  if (gSequentialMode != 0) StartBusScan(command);
  auto* receive = HostPtr<BusReceiveRecord>(command->receiveRecord);
  const int32_t reps = r->payload[kAcReps];
  const auto* tc = HostPtr<ThermocoupleBlock>(r->thermocouple);
  // With reps 4 and the extra value, 5 values are read.
  const int32_t values = reps + r->extraValue;
  // Values are stored by the destination's type up to its end, the extra value included; a multiplier or
  // offset per repetition that ends before a value makes it NaN. Past an end the once-only warning is given.
  const ValueRun destination = OperandValueRun(r->destination, r->destinationCode, reps, 0, &r->warned);
  const ValueRun multiplier = OperandValueRun(r->multiplier, r->multiplierCode, 1, 0, &r->warned);
  const ValueRun offset = OperandValueRun(r->offset, r->offsetCode, 1, 0, &r->warned);
  // An omitted multiplier is 1 and an omitted offset 0; one whose code found no place is NaN.
  auto factor = [&](const ValueRun& run, LoggerAddr code, bool perRep, int32_t i, float omitted) -> float {
    // A run with no place is the omitted default when it has no code, and NaN when a code found no
    // place.
    if (run.at == 0) return code != 0 ? MissingValue() : omitted;
    if (!perRep) return static_cast<float>(ReadRunValue(run, 0));
    // RunFits(run, i + 1) holds when element i lies within the run.
    return RunFits(run, i + 1) ? static_cast<float>(ReadRunValue(run, i)) : MissingValue();
  };
  MeasuredOperand referenceTemperature{};
  float reference = 0.0f;
  const bool referencePerRep = tc != nullptr && tc->referencePerRepetition != 0;
  if (tc != nullptr) {
    // The reference is placed for all `values` reads; without a value per repetition, its first
    // value is converted once here.
    referenceTemperature =
        PlaceOperand(tc->referenceAddress, tc->referenceCode, referencePerRep, values, 0.0f);
    reference = TcTempToMillivolts(tc->type, referenceTemperature.Value(0));
  }
  for (int32_t i = 0; i < values; ++i) {
    uint32_t bits = 0;
    // The loop stops at the first failed read, or at once without a receive record, so later
    // destination elements are not written.
    if (receive == nullptr || ReadBusValue(receive, r->readTimeout, &bits, false) == 0) break;
    float value = BitsToFloat(bits);
    if (tc != nullptr) {
      if (referencePerRep) reference = TcTempToMillivolts(tc->type, referenceTemperature.Value(i));
      // TcTempToMillivolts gives the voltage the reference junction shows against 0 C. Added to
      // the measured voltage, it gives the voltage against 0 C, which is turned back into a
      // temperature; a type outside 0..7 gives NaN.
      value = TcMillivoltsToTemp(tc->type, value + reference);
    }
    // Scaling applies after the thermocouple conversion: value times multiplier plus offset.
    if (r->scaled != 0)
      value = value * factor(multiplier, r->multiplierCode, r->multiplierPerRep != 0, i, 1.0f) +
              factor(offset, r->offsetCode, r->offsetPerRep != 0, i, 0.0f);
    StoreRunValue(destination, i, value);
  }
  return r->next;
}
