/*
 * Compiles FieldCal and FieldCalStrain statements into records chained on a global list, then runs
 * each record as a small state machine driven by its public Mode variable. Compile resolves
 * MeasVar, Mult, Offset, Mode, KnownVar and the strain variables to addresses, checks their type,
 * size and publicity, collects aliases and allocates a work area for sums. Append links the record
 * onto gFieldCalList, which the compile-state reset clears. At run time Mode 1 or 4 starts the
 * first or second point for every record sharing that Mode variable, and 2 or 5 continues
 * averaging. When averaging completes, the offset or multiplier is rewritten and the last busy
 * sharer writes a result code into Mode.
 */
#include "measure/field_calibration.h"

#include <cmath>
#include <cstring>

#include "expr/bounds_warning.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/field_calibration.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "measure/measure_services.h"
#include "measure/param_values.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/variables.h"
#include "statements/instruction_index.h"

// Address of the FieldCalList, 0 until the first record is appended.
LoggerAddr gFieldCalList = 0;

namespace {

// Bridge factors of the shunt calculation by strain family.
constexpr float kHalfBridgeFactor = 2;
constexpr float kFullBridgeFactor = 4;
constexpr int32_t kHalfBridgeFamily = 3;
constexpr int32_t kFullBridgeFamily = 4;
// Two-point work areas hold three sections: first-point sums, first-point known values and
// second-point sums. Other modes hold only the sums.
constexpr int32_t kWorkSections = 3;

void ResetFieldCal() { gFieldCalList = 0; }
// Registered with the compile-state reset so each compilation starts with an empty list.
CompileStateReset gFieldCalReset(&ResetFieldCal);

// A parameter resolved to a variable: its value address, its descriptor and record.
struct Resolved {
  LoggerAddr address = 0;
  FieldRecord* descriptor = nullptr;
  VariableRecord* variable = nullptr;
  int32_t count = 0;  // elements from the address to the end of the variable
};

// Returns an empty Resolved when the parameter has no address or the address is not inside a
// declared variable.
Resolved ResolveVariable(uint32_t word) {
  Resolved r;
  LoggerAddr code = 0;
  r.address = GetParam(&code, word);
  if (r.address == 0) return r;
  LoggerAddr record = 0;
  LoggerAddr end = FindVariableRecordByAddress(r.address, &record);
  if (end == 0 || record == 0) return r;
  r.variable = HostPtr<VariableRecord>(record);
  r.descriptor = &r.variable->descriptor;
  int32_t size = ElementSize(r.descriptor);
  // Example: a float array of 10 addressed at its 4th element leaves (40 - 12) / 4 = 7 elements.
  // The count is 0 when the element size is unknown.
  r.count = size > 0 && end > r.address ? static_cast<int32_t>((end - r.address) / static_cast<uint32_t>(size)) : 0;
  return r;
}

bool IsPublic(const Resolved& r) { return r.variable != nullptr && r.variable->kind == kKindPublic; }

const char* NameOf(const Resolved& r) { return FieldName(r.descriptor); }

// "%s must be type Float in FieldCal." unless the variable is FLOAT; true when it is.
bool RequireFloat(const Resolved& r) {
  if (r.descriptor->type == kTypeFloat) return true;
  ReportError("%s must be type Float in FieldCal.", NameOf(r));
  return false;
}

LoggerAddr TextCopy(const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(n + 1)));
  std::memcpy(copy, text, n);
  return AddrOf(copy);
}

// The aliases declared on the variable, in declaration order; the variable must be FLOAT.
LoggerAddr CollectAliases(const Resolved& r) {
  if (!RequireFloat(r)) return 0;
  // The variable's index in gVariables, which is what an alias's aliasOf holds.
  auto target = static_cast<int32_t>(r.variable - gVariables);
  LoggerAddr head = 0;
  FieldCalAlias* tail = nullptr;
  for (int32_t i : AliasVariables()) {
    const VariableRecord& a = gVariables[i];
    if (a.aliasOf != target) continue;
    // Multi-dimensional aliases are reported and skipped. The other aliases are still collected.
    if (a.dimCount > 1) {
      ReportError("Multi-dimensioned Aliases not allowed with FieldCal.");
      continue;
    }
    auto* entry = static_cast<FieldCalAlias*>(MemAlloc(sizeof(FieldCalAlias)));
    entry->name = TextCopy(FieldName(&a.descriptor));
    // A scalar alias covers 1 element, an array alias its first dimension.
    entry->count = a.dimCount == 0 ? 1 : static_cast<int32_t>(a.d1);
    // The 1-based element where the alias starts. Example: an alias at word offset 5 of a variable
    // at word offset 3 starts at 3.
    entry->start = static_cast<int32_t>(a.wordOffset - r.variable->wordOffset) + 1;
    // Entries are appended at the tail so the list keeps declaration order.
    if (tail == nullptr)
      head = AddrOf(entry);
    else
      tail->next = AddrOf(entry);
    tail = entry;
  }
  return head;
}

// A variable that the calibration writes or reads besides MeasVar: it must be a variable (not a
// constant or an expression), public when `mustBePublic`, and FLOAT.
Resolved RequireVariable(uint32_t word, const char* parameter, const char* instruction, bool mustBePublic) {
  Resolved r = ResolveVariable(word);
  // A missing variable and a non-public one get the same message, with "public" added when
  // required.
  if (r.variable == nullptr || (mustBePublic && !IsPublic(r))) {
    ReportUnresolvedVariable(parameter, instruction, -1, mustBePublic ? 1 : 0);
    // The empty result leaves zero addresses in the record, and Ready then skips that record at
    // run time.
    return Resolved{};
  }
  // A non-FLOAT variable is reported but still returned.
  RequireFloat(r);
  return r;
}

void Append(FieldCalRecord* r) {
  auto* list = HostPtr<FieldCalList>(gFieldCalList);
  // The list header is allocated at the first Append.
  if (list == nullptr) {
    list = static_cast<FieldCalList*>(MemAlloc(sizeof(FieldCalList)));
    gFieldCalList = AddrOf(list);
  }
  if (list->last == 0)
    list->first = AddrOf(r);
  else
    HostPtr<FieldCalRecord>(list->last)->listNext = AddrOf(r);
  list->last = AddrOf(r);
}

template <typename F>
void ForEachFieldCal(F f) {
  const auto* list = HostPtr<const FieldCalList>(gFieldCalList);
  // The walk starts at list->first and follows listNext. It does nothing when no list exists.
  for (LoggerAddr a = list != nullptr ? list->first : 0; a != 0;) {
    auto* r = HostPtr<FieldCalRecord>(a);
    a = r->listNext;
    f(*r);
  }
}

// Both modes take two points, so they use Mult and the three-section work area.
bool IsTwoPoint(int32_t mode) { return mode == kFieldCalTwoPoint || mode == kFieldCalSlopeOnly; }

}  // namespace

int ReportUnresolvedVariable(const char* parameterName, const char* instructionName, int32_t line,
                             int32_t isPublic) {
  int32_t current = gCurrentLine;
  // The error is reported against the given line when it is positive, then the current line is
  // restored.
  if (line > 0) gCurrentLine = line;
  int result = ReportError("%s %s must be a declared %svariable that can be resolved during compilation.",
                           instructionName, parameterName, isPublic != 0 ? "public " : "");
  gCurrentLine = current;
  return result;
}

bool AnyFieldCal() { return gFieldCalList != 0; }

// FieldCal (Function, MeasVar, Reps, MultVar, OffsetVar, ModeVar, KnownVar, Index, Avg) and
// FieldCalStrain (the same, then GFRaw and StrainVar).
LoggerAddr CompileFieldCal(uint32_t* header) {
  const int index = HeaderIndex(*header);
  const char* name = InstructionTable[index].name;
  const bool strain = index == instr::kFieldCalStrain;

  // The tens give the family and the units the mode: 32 gives family 3, mode 2. Zero-basis is
  // folded into Zero for `mode`, while `function` keeps it so AverageFirst can tell them apart.
  auto function = static_cast<int32_t>(header[1]);
  int32_t mode = function % 10;
  if (mode == kFieldCalZeroBasis) mode = kFieldCalZero;
  int32_t family = function / 10;
  // An invalid function is reported before any record is allocated, and no record is returned.
  if (function < 0 || family > kFieldCalLastFamily || mode > kFieldCalSlopeOnly) {
    ReportError("Invalid function option.");
    return 0;
  }

  auto* r = NewRecord<FieldCalRecord>(kExecutorFieldCal);
  r->mode = static_cast<uint8_t>(mode);
  r->function = static_cast<uint8_t>(function);

  r->repsConstant = IsConstParam(&header[3]) != 0 ? 1 : 0;
  r->reps = GetParamType(&r->repsCode, header[3], &r->repsClass);

  Resolved meas = ResolveVariable(header[2]);
  if (!IsPublic(meas)) {
    ReportUnresolvedVariable("MeasVar", name, -1, 1);
    meas = Resolved{};
  } else {
    int32_t reps = 0;
    // Only a constant Reps can be checked here. With MeasVar(6), a Reps of 3 is reported, while 1
    // and 6 pass.
    if (r->repsConstant != 0 && ConstantIntValue(header[3], r->reps, r->repsClass, &reps) && reps != 1 &&
        reps != meas.count)
      ReportError("Illegal Reps: must be 1 or %d.", meas.count);
    r->aliases = CollectAliases(meas);
  }
  r->meas = meas.address;
  r->measDescriptor = AddrOf(meas.descriptor);
  r->measCount = meas.count;

  if (IsTwoPoint(mode)) {
    Resolved mult = RequireVariable(header[4], "Mult", name, false);
    r->mult = mult.address;
    r->multDescriptor = AddrOf(mult.descriptor);
    r->multCount = mult.count;
  }
  if (mode != kFieldCalSlopeOnly) {
    Resolved offset = RequireVariable(header[5], "Offset", name, false);
    r->offset = offset.address;
    r->offsetDescriptor = AddrOf(offset.descriptor);
    r->offsetCount = offset.count;
  }

  Resolved modeVar = RequireVariable(header[6], "Mode", name, true);
  r->modeVar = modeVar.address;
  r->modeDescriptor = AddrOf(modeVar.descriptor);
  if (modeVar.address != 0) {
    // Only records appended by earlier statements are compared. A shared Mode variable must serve
    // a single mode.
    ForEachFieldCal([&](const FieldCalRecord& other) {
      if (other.modeVar == modeVar.address && other.mode != mode)
        ReportError("%s used as a Mode variable for FieldCal with a different function.", NameOf(modeVar));
    });
  }

  Resolved known;
  // The zero mode reads no known value.
  if (mode != kFieldCalZero) {
    known = RequireVariable(header[7], "KnownVar", name, true);
    // The sizes are compared only while no error has been reported.
    if (known.variable != nullptr && meas.variable != nullptr && gErrorCount == 0 && known.count != meas.count)
      ReportError("%s and %s must be declared the same size.", NameOf(known), NameOf(meas));
    r->known = known.address;
    r->knownDescriptor = AddrOf(known.descriptor);
    r->knownCount = known.count;
  }

  r->indexConstant = IsConstParam(&header[8]) != 0 ? 1 : 0;
  r->index = GetParamType(&r->indexCode, header[8], &r->indexClass);
  r->avgConstant = IsConstParam(&header[9]) != 0 ? 1 : 0;
  r->avg = GetParamType(&r->avgCode, header[9], &r->avgClass);

  // FieldCalStrain needs a nonzero family and FieldCal needs family 0.
  if (strain != (family != 0)) ReportError("Invalid function option.");
  if (strain) {
    auto* block = static_cast<FieldCalStrainBlock*>(MemAlloc(sizeof(FieldCalStrainBlock)));
    block->family = static_cast<uint8_t>(family);
    r->strain = AddrOf(block);
    // Single-point strain modes resolve StrainVar for its aliases. The two-point modes use GFRaw
    // instead.
    if (!IsTwoPoint(mode)) {
      Resolved strainVar = ResolveVariable(header[11]);
      if (strainVar.variable == nullptr) {
        ReportUnresolvedVariable("StrainVar", name, -1, 0);
      } else {
        block->strainDescriptor = AddrOf(strainVar.descriptor);
        block->aliases = CollectAliases(strainVar);
      }
    } else {
      Resolved gfRaw = RequireVariable(header[10], "GFRaw", name, true);
      if (gfRaw.variable != nullptr && meas.variable != nullptr && gErrorCount == 0 && gfRaw.count != meas.count)
        ReportError("%s and %s must be declared the same size.",
                    known.variable != nullptr ? NameOf(known) : "", NameOf(gfRaw));
      r->gfRaw = gfRaw.address;
      r->gfRawCount = gfRaw.count;
      block->gfRawDescriptor = AddrOf(gfRaw.descriptor);
    }
  }

  // Example: a two-point record on 4 elements gets 3 * 4 * 4 = 48 bytes. Without a resolved
  // MeasVar no work area is allocated, and Ready rejects the record.
  if (meas.count > 0)
    r->work = AddrOf(MemAlloc((IsTwoPoint(mode) ? kWorkSections : 1) * meas.count * 4));
  Append(r);
  return AddrOf(r);
}

// ---- run time ----

namespace {

float* Floats(LoggerAddr a) { return HostPtr<float>(a); }
// True for NaN or infinity.
bool Bad(float v) { return IsNanOrInf(FloatBits(v)) != 0; }

// Everything the record's mode works on was resolved at compile time.
bool Ready(const FieldCalRecord& r) {
  if (r.meas == 0 || r.modeVar == 0 || r.work == 0) return false;
  if (r.mode != kFieldCalSlopeOnly && r.offset == 0) return false;
  if (IsTwoPoint(r.mode) && r.mult == 0) return false;
  if (r.mode != kFieldCalZero && r.known == 0) return false;
  // A two-point strain record also needs GFRaw.
  return !(IsTwoPoint(r.mode) && r.strain != 0 && r.gfRaw == 0);
}

// The other records that share this record's ModeVar; with `busyOnly` only those still calibrating.
int32_t OtherSharers(const FieldCalRecord& r, bool busyOnly) {
  int32_t n = 0;
  ForEachFieldCal([&](const FieldCalRecord& o) {
    // With busyOnly, only records not yet idle are counted.
    if (&o != &r && o.modeVar == r.modeVar && (!busyOnly || o.state != kFieldCalIdle)) ++n;
  });
  return n;
}

// Marks every record on this Mode variable as started, this record included.
void StartSharers(const FieldCalRecord& r) {
  ForEachFieldCal([&](FieldCalRecord& o) {
    if (o.modeVar == r.modeVar) o.state = kFieldCalStarted;
  });
}

void Finish(FieldCalRecord& r) {
  float* modeVar = Floats(r.modeVar);
  // Only the last busy sharer writes the outcome. A Mode already made negative ends as failed,
  // otherwise as done.
  if (r.state != kFieldCalIdle && OtherSharers(r, true) == 0) *modeVar = *modeVar >= 0 ? kModeDone : kModeFailed;
  r.state = kFieldCalIdle;
}

// Starts an average: true when an offset or multiplier had to be repaired first.
bool Initialise(FieldCalRecord& r, int32_t i0, int32_t reps) {
  r.samplesPerAverage = OperandIntValue(r.avg, r.avgCode, r.avgClass);
  // At least one sample is averaged, whatever Avg holds.
  if (r.samplesPerAverage < 1) r.samplesPerAverage = 1;
  r.samplesLeft = r.samplesPerAverage;
  std::memset(HostPtr(r.work), 0, static_cast<size_t>((IsTwoPoint(r.mode) ? kWorkSections : 1) * r.measCount) * 4);
  bool repaired = false;
  // Bad offsets become 0, and bad or zero multipliers become 1. The caller then takes no sample in
  // this call.
  for (int32_t j = 0; j < reps; ++j) {
    if (r.mode != kFieldCalSlopeOnly) {
      float& offset = Floats(r.offset)[i0 + j];
      if (Bad(offset)) {
        offset = 0;
        repaired = true;
      }
    }
    if (IsTwoPoint(r.mode)) {
      float& mult = Floats(r.mult)[i0 + j];
      if (Bad(mult) || mult == 0) {
        mult = 1;
        repaired = true;
      }
    }
  }
  r.state = kFieldCalAveraging;
  return repaired;
}

// The first (or only) point.
void AverageFirst(FieldCalRecord& r, int32_t i0, int32_t reps) {
  if (r.state == kFieldCalIdle) return;
  // A repaired start takes its first sample on the next call; Initialise has already set the state
  // to averaging.
  if (r.state == kFieldCalStarted && Initialise(r, i0, reps)) return;
  float* sums = Floats(r.work);
  const float* meas = Floats(r.meas);
  for (int32_t j = 0; j < reps; ++j) sums[j] += meas[i0 + j];
  // Returns until every sample is summed. With Avg 3 the result comes on the third call.
  if (--r.samplesLeft > 0) return;
  const auto n = static_cast<float>(r.samplesPerAverage);
  float* modeVar = Floats(r.modeVar);
  if (!IsTwoPoint(r.mode)) {
    float* offset = Floats(r.offset);
    for (int32_t j = 0; j < reps; ++j) {
      float average = sums[j] / n;
      float value = average;
      // Zero-basis and strain records store the average itself. Otherwise the offset becomes known
      // - (average - old offset): known 10, average 12 and old offset 1 give -1. The zero mode
      // uses a known of 0.
      if (r.strain == 0 && r.function != kFieldCalZeroBasis) {
        float k = r.mode == kFieldCalOffset ? Floats(r.known)[i0 + j] : 0.0f;
        value = k - (average - offset[i0 + j]);
      }
      offset[i0 + j] = value;
      if (Bad(value)) *modeVar = kModeFailed;
    }
    Finish(r);
    return;
  }
  // For two-point modes the sums stay in section 0 and the known values are copied to section 1.
  // Mode 3 then waits for the second point.
  float* known1 = sums + r.measCount;
  for (int32_t j = 0; j < reps; ++j) known1[j] = Floats(r.known)[i0 + j];
  r.state = kFieldCalIdle;
  if (OtherSharers(r, true) == 0) *modeVar = kModeWaitingSecond;
}

// The second point of the two-point modes.
void AverageSecond(FieldCalRecord& r, int32_t i0, int32_t reps) {
  if (r.state == kFieldCalIdle) return;
  float* first = Floats(r.work);
  float* known1 = first + r.measCount;
  float* second = known1 + r.measCount;
  // A fresh start of the second point reuses the sample count chosen for the first point.
  if (r.state == kFieldCalStarted) {
    r.samplesLeft = r.samplesPerAverage;
    r.state = kFieldCalAveraging;
    // A second point taken again without a new first point starts its sums afresh.
    std::memset(second, 0, static_cast<size_t>(r.measCount) * 4);
  }
  const float* meas = Floats(r.meas);
  for (int32_t j = 0; j < reps; ++j) second[j] += meas[i0 + j];
  if (--r.samplesLeft > 0) return;
  const auto n = static_cast<float>(r.samplesPerAverage);
  float* modeVar = Floats(r.modeVar);
  float* mult = Floats(r.mult);
  const float* known = Floats(r.known);
  for (int32_t j = 0; j < reps; ++j) {
    const int32_t e = i0 + j;
    float a1 = first[j] / n;
    float a2 = second[j] / n;
    if (r.strain == 0) {
      float o = r.mode == kFieldCalTwoPoint ? Floats(r.offset)[e] : 0.0f;
      // Readings are taken back through the old offset and multiplier. Example: known1 0, known
      // 100, x1 2 and x2 52 give multiplier 2, and the offset becomes 0 - 2 * 2 = -4.
      float x1 = (a1 - o) / mult[e];
      float x2 = (a2 - o) / mult[e];
      mult[e] = (known[e] - known1[j]) / (x2 - x1);
      if (Bad(mult[e]) || mult[e] == 0) *modeVar = kModeFailed;
      if (r.mode == kFieldCalTwoPoint) {
        float& offset = Floats(r.offset)[e];
        offset = known1[j] - x1 * mult[e];
        if (Bad(offset)) *modeVar = kModeFailed;
      }
    } else {
      const auto* block = HostPtr<const FieldCalStrainBlock>(r.strain);
      float bridge = block->family == kHalfBridgeFamily   ? kHalfBridgeFactor
                     : block->family == kFullBridgeFamily ? kFullBridgeFactor
                                                          : 1.0f;
      float s = known[e] >= 0 ? 1.0f : -1.0f;
      // For strain, the factor comes from the first known value and the second known value's
      // magnitude, scaled by the bridge factor. The sign of the second known value and |GFRaw|
      // scale the new multiplier.
      float f = (-known1[j] * 1000000.0f) / ((known1[j] + std::fabs(known[e])) * bridge);
      mult[e] = ((a2 - a1) * mult[e] / f) * s * std::fabs(Floats(r.gfRaw)[e]);
      if (Bad(mult[e]) || mult[e] == 0) *modeVar = kModeFailed;
    }
  }
  Finish(r);
}

// True when elements i0 .. i0 + reps - 1 lie outside one of the variables the mode uses.
bool OutOfRange(const FieldCalRecord& r, int32_t i0, int32_t reps) {
  // The sum is formed in 64 bits so a large index plus reps cannot overflow.
  auto beyond = [&](int32_t count) { return static_cast<int64_t>(i0) + reps > count; };
  if (i0 < 0 || beyond(r.measCount)) return true;
  if (r.mode != kFieldCalZero && beyond(r.knownCount)) return true;
  if (IsTwoPoint(r.mode) && beyond(r.multCount)) return true;
  if (r.mode != kFieldCalSlopeOnly && beyond(r.offsetCount)) return true;
  return r.gfRaw != 0 && beyond(r.gfRawCount);
}

}  // namespace

LoggerAddr ExecFieldCal(LoggerAddr record) {
  auto& r = *HostPtr<FieldCalRecord>(record);
  if (!Ready(r)) return r.next;
  float* modeVar = Floats(r.modeVar);
  // Mode is saturated to an integer. Zero, or any value beyond ±5, leaves the record idle.
  int32_t m = FloatToLongSaturated(*modeVar);
  if (m == 0 || m > 5 || m < -5) {
    r.state = kFieldCalIdle;
    r.lastMode = 0;
    return r.next;
  }
  // A 1 seen again right after a call that also saw 1 is answered with kModeStartNotTaken.
  if (m == 1 && r.lastMode == 1) {
    *modeVar = kModeStartNotTaken;
    r.lastMode = 0;
    return r.next;
  }
  r.lastMode = m;

  int32_t index = OperandIntValue(r.index, r.indexCode, r.indexClass);
  int32_t reps = OperandIntValue(r.reps, r.repsCode, r.repsClass);
  // A negative Index or a zero Reps ends any calibration in progress.
  if (index < 0 || reps == 0) {
    Finish(r);
    return r.next;
  }
  if (reps != 1 && reps != r.measCount) {
    *modeVar = kModeBadReps;
    r.state = kFieldCalIdle;
    r.lastMode = 0;
    return r.next;
  }
  // Index is 1-based, so Index 1 addresses element 0.
  const int32_t i0 = index - 1;
  if (OutOfRange(r, i0, reps)) {
    ++gOutOfBoundsCount;
    *modeVar = kModeIndexOutOfRange;
    r.state = kFieldCalIdle;
    r.lastMode = 0;
    return r.next;
  }

  const bool twoPoint = IsTwoPoint(r.mode);
  switch (m) {
    case 1:
      *modeVar = kModeAveragingFirst;
      StartSharers(r);
      // Single-point and unshared records start averaging at once. Shared two-point records
      // initialise first and take a sample in this call only when nothing was repaired and Avg is
      // not 1.
      if (!twoPoint || OtherSharers(r, false) == 0) {
        AverageFirst(r, i0, reps);
      } else if (!Initialise(r, i0, reps) && r.samplesPerAverage != 1) {
        AverageFirst(r, i0, reps);
      }
      break;
    case 2:
      AverageFirst(r, i0, reps);
      break;
    case 4:
      if (!twoPoint) break;
      *modeVar = kModeAveragingSecond;
      StartSharers(r);
      // The second point is averaged in this call when no other record shares Mode or Avg is not
      // 1.
      if (OtherSharers(r, false) == 0 || r.samplesPerAverage != 1) AverageSecond(r, i0, reps);
      break;
    case 5:
      if (twoPoint) AverageSecond(r, i0, reps);
      break;
    default:
      break;  // 3 waits for the second point; the negative values are results
  }
  return r.next;
}
