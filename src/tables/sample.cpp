#include "tables/sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/sample.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"
#include "statements/instruction_index.h"

namespace {

// ---- compiling ----

uint32_t ChooseSampleExecutor(const OutputCommon& c) {
  auto d = static_cast<DataType>(c.dataType);
  if (IsTableInfoCode(c.sourceField)) {
    if (c.sourceField == kTableInfoTimeStamp && (d == kTypeNsec || d == kTypeString))
      return kExecutorSampleEvaluate;
    return kExecutorSampleTableInfo;
  }
  const auto* field = HostPtr<const FieldRecord>(c.sourceField);
  DataType s = field->type;
  if (s == kTypeUint2) return kExecutorSampleUint2;
  switch (d) {
    case kTypeUint1:
      if (s != kTypeUint1) ReportError("Sample type UINT1 can only sample a variable of type UINT1.");
      return kExecutorSampleCopy;
    case kTypeUint2:
      return kExecutorSampleConvert;
    case kTypeFp2:
      return s == kTypeFp2 ? kExecutorSampleCopy : kExecutorSampleConvert;
    case kTypeNsec:
      if (s == kTypeLong) return kExecutorSampleLongToNsec;
      if (s == kTypeFloat) {
        if (field->count / static_cast<uint32_t>(c.reps) < 7)
          ReportError("Float to NSEC expects source array size >= 7");
        return kExecutorSampleFloatToNsec;
      }
      if (s == kTypeNsec) return kExecutorSampleEvaluate;
      ReportError("Source type must be either LONG or FLOAT or NSEC for data type NSEC");
      return kExecutorSampleCopy;
    case kTypeBool8:
      if (s == kTypeBool8) ReportError("Cannot Sample Bool8 type into Bool8 type directly");
      return kExecutorSampleConvert;
    default:
      return s == d ? kExecutorSampleCopy : kExecutorSampleConvert;
  }
}

// A statement record made for one group of SampleFieldCal: line word, header, reps, the source text in
// place, the data type and an omitted DisableVar; a zero word follows it. Returns its header word.
LoggerAddr GroupStatement(int index, int32_t reps, const char* source, DataType type) {
  auto length = static_cast<int32_t>(std::strlen(source));
  int32_t words = 3 + TextParamWords(length) + 2;
  auto* s = static_cast<uint32_t*>(MemAlloc((words + 1) * 4));
  s[0] = static_cast<uint32_t>(gCurrentLine);
  s[1] = MakeHeader(index, words);
  s[2] = static_cast<uint32_t>(reps);
  std::memcpy(s + 3, source, static_cast<size_t>(length));
  uint32_t* after = s + 3 + TextParamWords(length);
  after[0] = type;
  after[1] = kOmittedParam;
  return AddrOf(s + 1);
}

// The variable that a FieldCal parameter names, 0 when it names none.
LoggerAddr FieldCalVariable(uint32_t word) {
  LoggerAddr code = 0;
  LoggerAddr address = GetParam(&code, word);
  if (address == 0) return 0;
  LoggerAddr descriptor = FindVariableByAddress(address);
  // Only variables are collected: a field of a structure holds no variable of its own.
  return IsVariableDescriptor(HostPtr<const FieldRecord>(descriptor)) ? descriptor : 0;
}

bool Listed(const SampleFieldCalRecord* r, LoggerAddr descriptor) {
  const auto* list = HostPtr<const LoggerAddr>(r->variables);
  for (int32_t i = 0; list != nullptr && i < r->count; ++i)
    if (list[i] == descriptor) return true;
  return false;
}

// Collects the offset and multiplier variables of every FieldCal and FieldCalStrain statement; false
// after reporting one that cannot be resolved.
bool CollectFieldCalVariables(SampleFieldCalRecord* r) {
  const uint32_t* end = gStatementBuffer + gStatementCursor / 4;
  for (uint32_t* h = FirstStatementHeader(); h != nullptr && h < end; h = NextStatementHeader(h)) {
    int length = HeaderLength(*h);
    if (length < 2) break;
    int index = HeaderIndex(*h);
    if ((index != instr::kFieldCal && index != instr::kFieldCalStrain) || length < 7) continue;
    auto function = static_cast<int32_t>(h[1]);
    auto line = static_cast<int32_t>(h[-1]);
    const char* name = InstructionTable[index].name;
    LoggerAddr mult = FieldCalVariable(h[4]);
    LoggerAddr offset = FieldCalVariable(h[5]);
    int32_t mode = function % 10;
    if (mode != 3 && (offset == 0 || !Listed(r, offset))) {
      if (offset == 0) {
        ReportUnresolvedVariable("Offset", name, line, 0);
        return false;
      }
      AddFieldCalVariable(r, offset);
    }
    if (mode > 1 && mode != 4 && (mult == 0 || !Listed(r, mult))) {
      if (mult == 0) {
        ReportUnresolvedVariable("Mult", name, line, 0);
        return false;
      }
      AddFieldCalVariable(r, mult);
    }
  }
  return true;
}

// ---- run time ----

SampleRecord* Sample(LoggerAddr record) { return HostPtr<SampleRecord>(record); }

// The frame of every Sample executor: nothing happens unless the table outputs in this call; `store`
// writes the values at the output position and answers the bytes the position moves on by.
template <typename Store>
LoggerAddr SampleInto(LoggerAddr record, Store store) {
  SampleRecord* r = Sample(record);
  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out != nullptr) AdvanceOutputPosition(r->tableIndex, store(r->common, out));
  return r->head.next;
}

DataType SourceType(const OutputCommon& c) {
  if (c.sourceField == 0) return 0;
  if (IsTableInfoCode(c.sourceField)) return kTypeLong;
  return HostPtr<const FieldRecord>(c.sourceField)->type;
}

const uint32_t* Destination(const OutputCommon& c) { return reinterpret_cast<const uint32_t*>(&c.reps); }

// What the source's values from the `first` on read as where the source holds none of them: a number's
// NaN stored as the output type (a LONG's 0x80000000), an empty text as a text's conversion gives it (a
// FLOAT's NaN), a byte's 0 and a time's 0.
void StoreValuesNotHeld(const OutputCommon& c, uint8_t* out, int32_t first) {
  int32_t reps = std::max(c.reps, 0);
  if (first >= reps) return;
  int32_t each = std::max(c.outputBytes, 0) / reps;
  auto count = static_cast<uint32_t>(reps - first);
  auto bytes = static_cast<size_t>(count) * static_cast<size_t>(each);
  uint8_t* at = out + static_cast<ptrdiff_t>(first) * each;
  std::memset(at, 0, bytes);
  uint32_t descriptor[3] = {count, static_cast<uint32_t>(c.dataType), static_cast<uint32_t>(bytes)};
  DataType type = SourceType(c);
  if (type == kTypeString) {
    int32_t length = std::max(InnermostDimension(HostPtr<const FieldRecord>(c.sourceField)), 1);
    std::vector<char> empty(static_cast<size_t>(count) * static_cast<size_t>(length), 0);
    StoreTextAsType(empty.data(), length, descriptor, at);
  } else if (type != kTypeUint1 && type != kTypeBool8 && type != kTypeNsec) {
    std::vector<float> none(count, std::numeric_limits<float>::quiet_NaN());
    StoreValuesAsType(none.data(), descriptor, at);
  }
}

// The source's address now: its place, or its code evaluated. An evaluation that stops (an index past
// the end has given its once-only warning) gives none; the record's frame is reused, so the field then
// takes what values the source does not hold read as.
LoggerAddr SourceAddress(const OutputCommon& c, uint8_t* out) {
  if (c.source != 0) return c.source;
  if (c.sourceCode == 0) return 0;
  LoggerAddr at = EvaluateExpression(c.sourceCode, c.reps > 1 ? c.reps : 0, 0);
  if (at == 0) StoreValuesNotHeld(c, out, 0);
  return at;
}

void StoreSourceValues(const OutputCommon& c, DataType type, const uint8_t* source, const uint32_t* descriptor,
                       uint8_t* out);

// A field of another table read as one value lies in its code's result slot, not in the field's own
// bytes: an FP2 field decoded as the FLOAT it stands for, a DOUBLE as itself, an integer field as the
// LONG whose low bytes are the element's own. Stores that number by what it is (an integer field's by the
// field's type), and past it, where the statement names more values, what a value not held reads as.
// False for a source anywhere else, and for a text or a time, whose reads leave no number.
bool StoreReadValue(const OutputCommon& c, LoggerAddr source, uint8_t* out) {
  DataType field = SourceType(c);
  if (c.source != 0 || field == 0 || field == kTypeString || field == kTypeNsec) return false;
  DataType slot = ResultSlotType(c.sourceCode, source);
  if (slot == 0) return false;
  int32_t reps = std::max(c.reps, 0);
  if (reps == 0) return true;
  uint32_t one[3] = {1, static_cast<uint32_t>(c.dataType), static_cast<uint32_t>(std::max(c.outputBytes, 0) / reps)};
  DataType held = slot == kTypeFloat || slot == kTypeDouble ? slot : field;
  StoreSourceValues(c, held, HostPtr<const uint8_t>(source), one, out);
  StoreValuesNotHeld(c, out, 1);
  return true;
}

// The values from the `first` on of a field of a table read for several values, where they continue its
// name in fields of another type than its own (T(1..3) FLOAT and T(4) LONG): each read by its own field's
// type and stored in the output type.
void StoreContinuingValues(const OutputCommon& c, LoggerAddr source, int32_t first, uint8_t* out) {
  ValueRun run = FieldBufferRun(c.sourceCode, source, nullptr);
  int32_t reps = std::max(c.reps, 0);
  auto each = static_cast<uint32_t>(std::max(c.outputBytes, 0) / std::max(reps, 1));
  uint32_t one[3] = {1, static_cast<uint32_t>(c.dataType), each};
  DataType type = 0;
  for (int32_t i = first; i < reps; ++i) {
    const uint8_t* at = RunValueAt(run, i, &type);
    if (at == nullptr) break;
    // Where a two-byte field leaves it, a value lies unaligned for its type: it is taken from a copy.
    alignas(8) uint8_t value[8];
    std::memcpy(value, at, static_cast<size_t>(NumericTypeSize(type)));
    StoreSourceValues(c, type, value, one, out + static_cast<ptrdiff_t>(i) * each);
  }
}

// Has `store` take the source's first `bytes` bytes (its reps values), never from past the end of the
// variable (or the run of like structure members) that holds it, nor past the end of a field of a table
// read for several values into its read's value buffer: where that holds fewer, `store` takes
// the bytes it holds followed by zeros, the once-only "Variable %s out of bounds." is given, and each
// value not wholly held then reads as where the evaluation stops. A text that no variable holds (a
// constant, an expression's result, a field read's value buffer) is read only as far as it goes: the
// zeros after it are the rest of its value. Nothing without a source.
template <typename Store>
void StoreHeldSource(SampleRecord* r, const OutputCommon& c, uint8_t* out, int64_t bytes, Store store) {
  LoggerAddr source = SourceAddress(c, out);
  const auto* at = HostPtr<const uint8_t>(source);
  if (at == nullptr) return;
  if (StoreReadValue(c, source, out)) return;
  if (bytes <= 0 || bytes > UINT32_MAX) return store(at);
  auto want = static_cast<uint32_t>(bytes);
  bool measured = false;
  uint32_t held = SourceType(c) == kTypeString
                      ? TextSourceBytesHeld(source, c.sourceCode, want, &r->warned, &measured)
                      : NumericSourceBytesHeld(source, c.sourceCode, want, &r->warned);
  if (held == bytes) return store(at);
  std::vector<uint8_t> spill(static_cast<size_t>(bytes), 0);
  std::memcpy(spill.data(), at, held);
  store(spill.data());
  if (measured) return;
  auto first = static_cast<int32_t>(held / (bytes / std::max(c.reps, 1)));
  StoreValuesNotHeld(c, out, first);
  StoreContinuingValues(c, source, first, out);
}

// The bytes of the reps source values that a converting executor reads: a text's each its length.
int64_t SourceBytes(const OutputCommon& c) {
  if (c.sourceField == 0 || IsTableInfoCode(c.sourceField)) return 0;
  const auto* f = HostPtr<const FieldRecord>(c.sourceField);
  int64_t size = f->type == kTypeString ? InnermostDimension(f) : TypeSize(f->type);
  return int64_t{std::max(c.reps, 0)} * size;
}

// Source values left from the first one sampled to the end of the source variable.
int64_t SourceValuesAvailable(const OutputCommon& c) {
  if (c.sourceField == 0 || IsTableInfoCode(c.sourceField)) return c.reps;
  const auto* f = HostPtr<const FieldRecord>(c.sourceField);
  return std::max<int64_t>(0, static_cast<int64_t>(f->count) - std::max(c.firstIndex, 1) + 1);
}

// Of the `words` LONG or FLOAT words a time array reads from its source at `source`, how many it
// takes: those left in the source variable and held where the source lies now (a run-time index may
// place it near the end), with the once-only "Variable %s out of bounds." when fewer; of a
// table-information word, the one word, none when it is the no-value that a read before the table's
// first record leaves (Record). A time part not taken reads as 0, as where the evaluation stops.
int64_t TimeWordsHeld(SampleRecord* r, const OutputCommon& c, LoggerAddr source, int64_t words) {
  if (IsTableInfoCode(c.sourceField))
    return LoadAt<uint32_t>(HostPtr<const uint8_t>(source)) == kLongNoValue ? 0 : std::min<int64_t>(words, 1);
  auto bytes = static_cast<uint32_t>(std::clamp<int64_t>(4 * words, 0, UINT32_MAX - 3));
  return std::min<int64_t>(SourceValuesAvailable(c), SourceBytesHeld(source, bytes, &r->warned) / 4);
}

// The values that `descriptor` counts, read from `source` as held in `type`, stored in its output type.
void StoreSourceValues(const OutputCommon& c, DataType type, const uint8_t* source, const uint32_t* descriptor,
                       uint8_t* out) {
  auto count = static_cast<size_t>(descriptor[kDestCount]);
  switch (type) {
    case kTypeLong:
    case kTypeBoolean:
      StoreLongsAsType(reinterpret_cast<const int32_t*>(source), descriptor, out);
      break;
    case kTypeFp2:
      StoreFp2AsType(source, descriptor, out);
      break;
    case kTypeFloat:
      StoreValuesAsType(reinterpret_cast<const float*>(source), descriptor, out);
      break;
    case kTypeString:
      StoreTextAsType(reinterpret_cast<const char*>(source),
                      InnermostDimension(HostPtr<const FieldRecord>(c.sourceField)), descriptor, out);
      break;
    case kTypeNsec:
      StoreNsecAsType(source, descriptor, out);
      break;
    case kTypeDouble:
      StoreDoublesAsType(source, descriptor, out);
      break;
    case kTypeUint1:
    case kTypeBool8: {
      // A byte stores its value as a LONG would: each byte zero-extended.
      std::vector<int32_t> values(source, source + count);
      StoreLongsAsType(values.data(), descriptor, out);
      break;
    }
    case kTypeUint2:
      StoreUint2AsType(source, descriptor, out);
      break;
    case kTypeUint4:
      // Its no-value word (also what a read before the table's first record leaves) is a NaN.
      StoreUint4AsType(source, descriptor, out);
      break;
    default:
      break;  // no store for this source type: the record keeps what it held
  }
}

// The reps source values stored in the output type, each converted from the source's type.
void Convert(const OutputCommon& c, const uint8_t* source, uint8_t* out) {
  StoreSourceValues(c, SourceType(c), source, Destination(c), out);
}

// A value truncated toward zero; one beyond the LONG range, or NaN, 80000000 hex.
int32_t Truncated(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Time part `index` of a date-and-time source as an integer: a 4-byte integer element (LONG, BOOLEAN,
// UINT4) its word as it is, any other its value truncated, as a FLOAT part is.
int32_t TimePart(const ValueRun& run, int32_t index) {
  DataType type = 0;
  const uint8_t* at = RunValueAt(run, index, &type);
  if (at == nullptr) return 0;
  switch (type) {
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
    case kTypeUint4:
    case kTypeUlong:
      return LoadAt<int32_t>(at);
    default:
      return Truncated(ReadRunValue(run, index));
  }
}

// The NSEC values of a date-and-time source, `w` time parts a value (nine, a date, when w > 2; seconds
// and microseconds when w = 2; seconds when w = 1), or for w 0 a LONG source's element count over the
// values. A field of a table or a `Public.` name read by name gives its elements from the one named to
// its end and on through the fields that continue its name, each by its own field's type, and no part
// after them (before the table's first record, none); a source in a variable gives its words as far as
// TimeWordsHeld takes them. Read for one value, the field's read is compiled to leave its elements in a
// value buffer (CompileSample): its one result word alone would have a second-and-microseconds pair, or
// a date, read on past it. A `Public.` name counts by the variable it reads, as that variable named
// alone does: the compile counts such a source as one element, which would take L(1) of L = 10 50 for
// seconds alone. A part not held reads as 0.
void StoreTimeArray(SampleRecord* r, const OutputCommon& c, uint8_t* out, int32_t w) {
  LoggerAddr source = SourceAddress(c, out);
  if (source == 0) return;
  ValueRun run = FieldBufferRun(c.sourceCode, source, &r->warned);
  int32_t values = std::max(c.outputBytes / 8, 1);
  if (w == 0) {
    const auto* named =
        run.fieldRead != 0 ? HostPtr<const FieldRecord>(HostPtr<const uint32_t>(run.fieldRead)[kFieldField]) : nullptr;
    const FieldRecord* counted = IsVariableDescriptor(named) ? named : HostPtr<const FieldRecord>(c.sourceField);
    w = static_cast<int32_t>(counted->count / static_cast<uint32_t>(values));
  }
  int64_t words = w > 2 ? 9 * int64_t{values - 1} + 7 : w == 2 ? 2 * int64_t{values} : values;
  if (run.at == 0) {
    int64_t held = std::clamp<int64_t>(TimeWordsHeld(r, c, source, words), 0, INT32_MAX);
    run = TypedValueRun(source, SourceType(c), static_cast<int32_t>(held), false, &r->warned);
  }
  std::vector<int32_t> parts(static_cast<size_t>(std::clamp<int64_t>(words, 0, run.count)));
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = TimePart(run, static_cast<int32_t>(i));
  TimeArrayFromLongs(parts.data(), static_cast<int64_t>(parts.size()), out, c.outputBytes, w);
}

void StoreNsec(uint8_t* destination, uint32_t seconds, uint32_t microseconds) {
  StoreAt<uint32_t>(destination, seconds);
  StoreAt<uint32_t>(destination + 4, microseconds * 1000u);
}

LoggerSeconds DateToSeconds(const int32_t parts[7]) {
  LoggerTime t{};
  t.year = static_cast<int16_t>(parts[0]);
  t.month = static_cast<int16_t>(parts[1]);
  t.day = static_cast<int16_t>(parts[2]);
  t.hour = static_cast<int16_t>(parts[3]);
  t.minute = static_cast<int16_t>(parts[4]);
  t.second = static_cast<int16_t>(parts[5]);
  t.subSecond = static_cast<uint32_t>(parts[6]);
  return TimeToSeconds(t);
}

}  // namespace

// ---- compile handlers ----

LoggerAddr CompileSample(uint32_t* header) {
  auto* r = static_cast<SampleRecord*>(MemAlloc(sizeof(SampleRecord)));
  InitProcessHead(&r->head, kExecutorSampleCopy, kBuildSampleFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("Sample") != 0) return 0;
  r->tableIndex = gTableCount;
  AppendProcessBuilder(&r->head);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = 1;
  c.workBytes = 0;
  c.processSuffix = 0;
  int32_t n = SetupOutputInstruction(&c);
  if (n == kWholeRecordSource) {
    r->head.executor = kExecutorSampleRecord;
    return AddrOf(r);
  }
  if (n < 0) return kStopPass2;
  r->head.executor = ChooseSampleExecutor(c);
  // A date-and-time source gives two parts (seconds, microseconds) or nine (a date) to each NSEC value,
  // and an NSEC field eight bytes to each value (seconds, nanoseconds): a field of a table read by name,
  // compiled for one value, gets a value buffer, so that its read leaves the field's elements there
  // (StoreTimeArray, StoreHeldSource).
  if (r->head.executor == kExecutorSampleLongToNsec || r->head.executor == kExecutorSampleFloatToNsec ||
      SourceType(c) == kTypeNsec)
    c.sourceCode = FieldElementsCode(c.sourceCode, true);
  return AddrOf(r);
}

LoggerAddr CompileSampleFieldCal(uint32_t*) {
  auto* r = static_cast<SampleFieldCalRecord*>(MemAlloc(sizeof(SampleFieldCalRecord)));
  InitProcessHead(&r->head, kExecutorSampleFieldCal, kBuildSampleFieldCalFields);
  r->tableIndex = gTableCount;
  if (CheckInTableDeclaration("SampleFieldCal") != 0) return 0;
  AppendProcessBuilder(&r->head);
  std::memcpy(r->name, "CalTime", 8);
  if (!CollectFieldCalVariables(r)) return 0;
  if (r->count == 0) {
    ReportError("SampleFieldCal with no FieldCal in program.");
    return AddrOf(r);
  }

  int32_t groupCount = r->count + 1;
  auto* groups =
      static_cast<OutputCommon*>(MemAlloc(groupCount * static_cast<int32_t>(sizeof(OutputCommon))));
  r->groups = AddrOf(groups);
  const auto* variables = HostPtr<const LoggerAddr>(r->variables);
  for (int32_t i = 0; i < groupCount; ++i) {
    OutputCommon& g = groups[i];
    g.valuesPerElement = 1;
    g.firstIndex = 1;
    if (i == 0) {
      g.statement = GroupStatement(instr::kSampleFieldCal, 1, "CalTime", kTypeNsec);
      g.fieldNames = AddrOf(r->name);
      g.fieldNamesEnd = g.fieldNames + 7;
      g.dataType = static_cast<int32_t>(kTypeNsec);
    } else {
      const auto* v = HostPtr<const FieldRecord>(variables[i - 1]);
      int64_t elements = v->type == kTypeString ? v->count / std::max(1, InnermostDimension(v)) : v->count;
      g.statement = GroupStatement(instr::kSample, ClampToInt(elements), FieldName(v), kTypeFloat);
    }
    if (SetupOutputInstruction(&g) < 0) return kStopPass2;
  }
  r->count = groupCount;
  return AddrOf(r);
}

void AddFieldCalVariable(SampleFieldCalRecord* record, LoggerAddr descriptor) {
  if (Listed(record, descriptor)) return;
  auto* list =
      static_cast<LoggerAddr*>(MemGrow(HostPtr<LoggerAddr>(record->variables),
                                       (record->count + 1) * static_cast<int32_t>(sizeof(LoggerAddr))));
  list[record->count++] = descriptor;
  record->variables = AddrOf(list);
}

// ---- field builders ----

LoggerAddr BuildSampleFields(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  const auto* statement = HostPtr<const uint32_t>(r->common.statement);
  auto kindWord = static_cast<uint32_t>(r->common.kind);
  if (statement[3] == 1) kindWord |= kKindWritableFields;
  if (BuildProcessFields(&r->common, r->tableIndex, kindWord) < 0) return 0;
  return r->head.builder.next;
}

LoggerAddr BuildSampleFieldCalFields(LoggerAddr record) {
  auto* r = HostPtr<SampleFieldCalRecord>(record);
  auto* groups = HostPtr<OutputCommon>(r->groups);
  for (int32_t i = 0; groups != nullptr && i < r->count; ++i)
    if (BuildProcessFields(&groups[i], r->tableIndex, static_cast<uint32_t>(groups[i].kind)) < 0) return 0;
  return r->head.builder.next;
}

// ---- executors ----

LoggerAddr RunSampleCopy(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    StoreHeldSource(r, c, out, c.outputBytes, [&](const uint8_t* source) {
      std::memmove(out, source, static_cast<size_t>(std::max(c.outputBytes, 0)));
    });
    return c.outputBytes;
  });
}

LoggerAddr RunSampleConvert(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    StoreHeldSource(r, c, out, SourceBytes(c), [&](const uint8_t* source) { Convert(c, source, out); });
    return c.outputBytes;
  });
}

LoggerAddr RunSampleUint2(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    StoreHeldSource(r, c, out, SourceBytes(c),
                    [&](const uint8_t* source) { StoreUint2AsType(source, Destination(c), out); });
    return c.outputBytes;
  });
}

LoggerAddr RunSampleTableInfo(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    // Into NSEC, the word is seconds, as a source of one LONG a value gives them.
    if (c.dataType == static_cast<int32_t>(kTypeNsec))
      StoreTimeArray(r, c, out, 1);
    else if (LoggerAddr source = SourceAddress(c, out))
      StoreLongsAsType(HostPtr<const int32_t>(source), Destination(c), out);
    return c.outputBytes;
  });
}

LoggerAddr RunSampleEvaluate(LoggerAddr record) {
  // An NSEC field of a table read by name: each value its eight bytes from the read's value buffer, from
  // the element named and on through the fields that continue its name, as a copy takes them; a value
  // past them what a time not held reads as.
  if (!IsTableInfoCode(Sample(record)->common.sourceField)) return RunSampleCopy(record);
  return SampleInto(record, [](const OutputCommon& c, uint8_t* out) {
    // The time stamp, one value: the evaluator writes it straight into the record, taking {data type,
    // destination}. The values after it hold none: each is a time not held, {0, 0}, or an empty text,
    // never what the reused frame held.
    static auto* destination = static_cast<uint32_t*>(StaticAlloc(8));
    destination[0] = static_cast<uint32_t>(c.dataType);
    destination[1] = AddrOf(out);
    if (c.sourceCode != 0) EvaluateExpression(c.sourceCode, 0, AddrOf(destination));
    int32_t each = std::max(c.outputBytes, 0) / std::max(c.reps, 1);
    if (c.outputBytes > each) std::memset(out + each, 0, static_cast<size_t>(c.outputBytes - each));
    return c.outputBytes;
  });
}

LoggerAddr RunSampleLongToNsec(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    StoreTimeArray(r, c, out, 0);
    return c.outputBytes;
  });
}

LoggerAddr RunSampleFloatToNsec(LoggerAddr record) {
  SampleRecord* r = Sample(record);
  return SampleInto(record, [r](const OutputCommon& c, uint8_t* out) {
    // Nine parts a value, as a LONG source of more than two a value holds them.
    StoreTimeArray(r, c, out, 9);
    return c.outputBytes;
  });
}

LoggerAddr RunSampleRecord(LoggerAddr record) {
  return SampleInto(record, [](const OutputCommon& c, uint8_t* out) {
    const auto* table = HostPtr<const TableRecord>(c.recordSource);
    const auto* fields = table != nullptr ? HostPtr<const FieldRecord>(table->fields) : nullptr;
    LoggerAddr from = SourceAddress(c, out);
    int64_t n = c.reps;
    int32_t written = 0;
    while (n > 0 && fields != nullptr && from != 0) {
      int64_t before = n;
      LoggerAddr recordStart = from;
      for (int32_t i = 0; i < table->fieldCount && n > 0; ++i) {
        const FieldRecord& f = fields[i];
        if (static_cast<int64_t>(written) + f.bytes > c.outputBytes) {
          n = 0;
          break;
        }
        std::memmove(out + written, HostPtr(from), f.bytes);
        from += f.bytes;
        written += static_cast<int32_t>(f.bytes);
        n -= f.type == kTypeString ? f.count / static_cast<uint32_t>(std::max(1, InnermostDimension(&f)))
                                   : f.count;
      }
      if (n == before) break;
      // The record before the one just copied, never below the start of the ring.
      int64_t previous = static_cast<int64_t>(recordStart) - table->frameBytes;
      from = static_cast<LoggerAddr>(std::max<int64_t>(previous, table->ring.start));
    }
    return written;
  });
}

LoggerAddr RunSampleFieldCal(LoggerAddr record) {
  auto* r = HostPtr<SampleFieldCalRecord>(record);
  uint8_t* out = OutputPositionOf(r->tableIndex);
  const auto* groups = HostPtr<const OutputCommon>(r->groups);
  if (out == nullptr || groups == nullptr) return r->head.next;
  // The calibration clock counts 100-microsecond ticks (the general clock counts microseconds); NSEC
  // holds nanoseconds.
  LoggerSeconds now = OsGetFieldCalTime();
  if (groups[0].outputBytes >= 8) {
    StoreAt<uint32_t>(out, now.seconds);
    StoreAt<uint32_t>(out + 4, now.subSecond * 100000u);
  }
  AdvanceOutputPosition(r->tableIndex, groups[0].outputBytes);
  const auto* variables = HostPtr<const LoggerAddr>(r->variables);
  for (int32_t i = 1; i < r->count && variables != nullptr; ++i) {
    const auto* d = HostPtr<const FieldRecord>(variables[i - 1]);
    const VariableRecord* v = VariableRecordOf(d);
    out = OutputPositionOf(r->tableIndex);
    uint32_t bytes = std::min<uint32_t>(d->bytes, static_cast<uint32_t>(std::max(groups[i].outputBytes, 0)));
    std::memmove(out, HostPtr(VariableValueAddress(*v)), bytes);
    AdvanceOutputPosition(r->tableIndex, groups[i].outputBytes);
  }
  return r->head.next;
}

// ---- time arrays ----

void TimeArrayFromLongs(const int32_t* source, int64_t available, uint8_t* destination, int32_t bytes,
                        int32_t w) {
  auto at = [&](int64_t i) { return i < available ? LoadAt<int32_t>(source + i) : 0; };
  int64_t pos = 0;
  for (int32_t k = 0; k < bytes / 8; ++k) {
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    if (w > 2) {
      int32_t parts[7];
      for (int i = 0; i < 7; ++i) parts[i] = at(pos + i);
      LoggerSeconds s = DateToSeconds(parts);
      seconds = s.seconds;
      microseconds = s.subSecond;
      pos += 9;
    } else if (w == 2) {
      seconds = static_cast<uint32_t>(at(pos));
      microseconds = static_cast<uint32_t>(at(pos + 1));
      pos += 2;
    } else {
      seconds = static_cast<uint32_t>(at(pos));
      pos += 1;
    }
    StoreNsec(destination + 8 * k, seconds, microseconds);
  }
}
