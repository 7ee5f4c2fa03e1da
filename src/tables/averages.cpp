#include "tables/averages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/averages.h"
#include "statements/instruction_table.h"
#include "values/statement_record.h"
#include "expr/bounds_warning.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "program/program_services.h"
#include "statements/run_values.h"
#include "values/address_lookup.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"

namespace {

AverageRecord* Average(LoggerAddr record) { return HostPtr<AverageRecord>(record); }

bool DoubleSource(const OutputCommon& c) { return ProcessSourceType(c) == kTypeDouble; }

int64_t ElementsOf(const FieldRecord& f) {
  if (f.type == kTypeString) return f.count / static_cast<uint32_t>(std::max(1, InnermostDimension(&f)));
  return f.count;
}

// One sample into a rep's sums. `x0` is the rep's reference value, taken from the first sample (n = 0).
template <typename T>
void AccumulateDeviations(T value, T& x0, int64_t n, uint8_t order, double* sums) {
  if (n == 0) x0 = value;
  // The deviation and its square in the source's precision, the higher powers in double precision.
  T d = value - x0;
  T d2 = d * d;
  sums[0] += d;
  sums[1] += d2;
  double power = static_cast<double>(d2);
  for (int k = 2; k < order; ++k) {
    power *= static_cast<double>(d);
    sums[k] += power;
  }
}

// The central moment of order k about the mean from the sums of the deviations.
double CentralMoment(const double* s, uint8_t k, double n) {
  double m = s[0] / n;
  switch (k) {
    case 2:
      return (s[1] - n * m * m) / n;
    case 3:
      return (s[2] - 3 * m * s[1] + 2 * n * m * m * m) / n;
    case 4:
      return (s[3] - 4 * m * s[2] + 6 * m * m * s[1] - 3 * n * m * m * m * m) / n;
    default:
      return (s[4] - 5 * m * s[3] + 10 * m * m * s[2] - 10 * m * m * m * s[1] + 4 * n * m * m * m * m * m) /
             n;
  }
}

// The rep's result from its sums and count.
template <typename T>
T AverageResult(const AverageRecord& r, const double* sums, int32_t count) {
  switch (r.subKind) {
    case kSubKindAverage:
      return static_cast<T>(sums[0] / count);
    case kSubKindTotalize:
      return static_cast<T>(sums[0]);
    case kSubKindStdDev: {
      // Population standard deviation, in the source's precision.
      T n = static_cast<T>(count);
      T s1 = static_cast<T>(sums[0]);
      T s2 = static_cast<T>(sums[1]);
      return std::sqrt(std::abs(n * s2 - s1 * s1)) / n;
    }
    default:
      return static_cast<T>(CentralMoment(sums, r.order, count));
  }
}

}  // namespace

// ---- compile handlers ----

LoggerAddr CompileTotalize(uint32_t* header) {
  if (CheckInTableDeclaration("Totalize") != 0) return 0;
  return CompileAverageFamily(header, kSubKindTotalize);
}

LoggerAddr CompileAverage(uint32_t* header) {
  if (CheckInTableDeclaration("Average") != 0) return 0;
  return CompileAverageFamily(header, kSubKindAverage);
}

LoggerAddr CompileStdDev(uint32_t* header) {
  if (CheckInTableDeclaration("StdDev") != 0) return 0;
  return CompileAverageFamily(header, kSubKindStdDev);
}

LoggerAddr CompileMoment(uint32_t* header) {
  if (CheckInTableDeclaration("Moment") != 0) return 0;
  // Reps, the source text, Order, DataType, DisableVar: the two words after Order move down over it so
  // that the statement has the layout of the others.
  uint32_t* after = WordsAfterSource(header, 3);
  if (after == nullptr) return kStopPass2;
  auto order = static_cast<int32_t>(after[0]);
  if (order < 2 || order > 5) ReportError("Moment order %d illegal, 2..5 is legal", order);
  RemoveWordAfterSource(after, 0, 3);
  // An illegal order has failed the compile; the record is sized as for the nearest legal one.
  return CompileAverageFamily(header, kSubKindMoment + std::clamp(order, 2, 5));
}

LoggerAddr CompileAverageFamily(uint32_t* header, int32_t subKind) {
  auto* r = static_cast<AverageRecord*>(MemAlloc(sizeof(AverageRecord)));
  InitProcessHead(&r->head, kExecutorAverageFamily, kBuildAverageFields);
  r->sequence = gSequenceNumber;
  r->tableIndex = gTableCount;
  AppendProcessBuilder(&r->head);
  r->subKind = static_cast<uint8_t>(subKind);
  if (subKind < kSubKindMoment) {
    r->order = 0;
    r->sumCount = subKind == kSubKindStdDev ? 2 : 1;
  } else {
    r->order = static_cast<uint8_t>(subKind - kSubKindMoment);
    r->sumCount = r->order;
  }
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = 1;
  c.workBytes = 8 * r->sumCount + 8;
  c.processSuffix = 0;
  int32_t n = SetupOutputInstruction(&c);
  if (n < 0 && n != kWholeRecordSource) return kStopPass2;
  return AddrOf(r);
}

uint32_t* WordsAfterSource(uint32_t* header, int32_t count) {
  int32_t length = HeaderLength(header[0]);
  int32_t room = (length - 3) * 4;
  if (room <= 0) return nullptr;
  const auto* text = reinterpret_cast<const char*>(header + 2);
  auto textLength = static_cast<int32_t>(strnlen(text, static_cast<size_t>(room)));
  if (textLength == room) return nullptr;
  uint32_t* after = header + 2 + TextParamWords(textLength);
  return after + count <= header + length ? after : nullptr;
}

void RemoveWordAfterSource(uint32_t* after, int32_t index, int32_t count) {
  for (int32_t i = index; i + 1 < count; ++i) after[i] = after[i + 1];
}

// ---- field builder ----

LoggerAddr BuildAverageFields(LoggerAddr record) {
  AverageRecord* r = Average(record);
  OutputCommon& c = r->common;
  if (BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind)) < 0) return 0;
  r->count = 0;
  int32_t reps = std::max(c.reps, 0);
  r->sumCount = ClampToInt(static_cast<int64_t>(r->sumCount) * reps);
  if (c.disablePerRep != 0)
    r->counts = AddrOf(MemAlloc(ClampToInt(4 * static_cast<int64_t>(reps))));
  else
    r->counts = AddrOf(&r->count);
  r->sums = c.work + static_cast<LoggerAddr>(reps * (DoubleSource(c) ? 8 : 4));
  if (c.work != 0) std::memset(HostPtr(r->sums), 0, 8 * static_cast<size_t>(r->sumCount));
  return r->head.builder.next;
}

// ---- executor ----

LoggerAddr RunAverageFamily(LoggerAddr record) {
  AverageRecord* r = Average(record);
  const OutputCommon& c = r->common;
  if (c.work == 0 || r->sums == 0) return r->head.next;
  uint8_t* out = OutputPositionOf(r->tableIndex);
  bool doubles = DoubleSource(c);
  bool perRep = c.disablePerRep != 0;
  int32_t reps = std::max(c.reps, 0);
  int32_t perRepSums = reps > 0 ? r->sumCount / reps : 0;
  auto* work = HostPtr<uint8_t>(c.work);
  // The sums follow 4-byte reference values: they are copied in and out, never read in place.
  auto* sums = HostPtr<uint8_t>(r->sums);
  constexpr int32_t kMostSums = 5;
  if (perRepSums > kMostSums) return r->head.next;
  auto* counts = HostPtr<int32_t>(r->counts);

  if (perRep || ProcessDisableValue(c, 0) == 0) {
    ProcessSource source(c);
    // A value the source does not hold is a sample all the same, since every rep counts the call's sample.
    double notHeld = NotHeldSample(c);
    for (int32_t rep = 0; rep < reps; ++rep, source.Next()) {
      if (perRep && ProcessDisableValue(c, rep + 1) != 0) continue;
      int32_t& counter = perRep ? counts[rep] : r->count;
      int64_t n = counter;
      if (perRep) ++counter;
      uint8_t* at = sums + 8 * static_cast<ptrdiff_t>(rep) * perRepSums;
      double repSums[kMostSums];
      std::memcpy(repSums, at, 8 * static_cast<size_t>(perRepSums));
      double value = source.Valid() ? source.Read() : notHeld;
      if (r->subKind == kSubKindAverage || r->subKind == kSubKindTotalize) {
        repSums[0] += doubles ? value : static_cast<double>(static_cast<float>(value));
      } else if (doubles) {
        double x0 = LoadAt<double>(work + 8 * rep);
        AccumulateDeviations(value, x0, n, std::max<uint8_t>(r->order, 2), repSums);
        StoreAt<double>(work + 8 * rep, x0);
      } else {
        float x0 = LoadAt<float>(work + 4 * rep);
        AccumulateDeviations(static_cast<float>(value), x0, n, std::max<uint8_t>(r->order, 2), repSums);
        StoreAt<float>(work + 4 * rep, x0);
      }
      std::memcpy(at, repSums, 8 * static_cast<size_t>(perRepSums));
    }
    ++r->count;
  }

  if (out == nullptr) return r->head.next;
  // The results take the place of the reference values.
  for (int32_t rep = 0; rep < reps; ++rep) {
    int32_t& counter = perRep ? counts[rep] : r->count;
    double repSums[kMostSums];
    std::memcpy(repSums, sums + 8 * static_cast<ptrdiff_t>(rep) * perRepSums,
                8 * static_cast<size_t>(perRepSums));
    if (doubles)
      StoreAt<double>(work + 8 * rep, AverageResult<double>(*r, repSums, counter));
    else
      StoreAt<float>(work + 4 * rep, AverageResult<float>(*r, repSums, counter));
    if (perRep) counter = 0;
  }
  StoreProcessResults(c, work, doubles ? ResultKind::kDoubles : ResultKind::kFloats, reps, c.outputBytes,
                      out);
  std::memset(sums, 0, 8 * static_cast<size_t>(std::max(r->sumCount, 0)));
  r->count = 0;
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
  return r->head.next;
}

// ---- run time, shared by the output executors ----

namespace {

// A DisableVar's value read by its type as the word it stands for: the whole number it holds, else -1.
int32_t DisableWord(double v) {
  if (v == 0) return 0;
  if (v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
  return -1;
}

}  // namespace

int32_t ProcessDisableValue(const OutputCommon& c, int32_t rep) {
  LoggerAddr at = c.disable;
  if (rep > 0 && c.disablePerRep != 0 && c.disableCode != 0) {
    int32_t sequence = CurrentSequence();
    if (sequence >= 0 && sequence < 6) gRepetitionNumber[sequence] = rep;
    at = EvaluateExpression(c.disableCode, 0, 0);
  } else if (at == 0 && c.disableCode != 0) {
    at = EvaluateExpression(c.disableCode, 0, 0);
  }
  if (at == 0) return 0;
  // A DOUBLE that the DisableVar's code left in its result slot (a DOUBLE expression, a DOUBLE field of a
  // table) is its eight bytes, as a DOUBLE variable's are.
  if (at != c.disable && ResultSlotType(c.disableCode, at) == kTypeDouble)
    return DisableWord(LoadAt<double>(HostPtr(at)));
  return DisableWordAt(at);
}

int32_t DisableWordAt(LoggerAddr at) {
  ValueRun run = ParamValueRun(at, 0, nullptr);
  if (!run.variable || run.size == 4) return LoadAt<int32_t>(HostPtr(at));
  return DisableWord(ReadRunValue(run, 0));
}

DataType ProcessSourceType(const OutputCommon& c) {
  if (c.sourceField == 0) return 0;
  if (IsTableInfoCode(c.sourceField)) return kTypeLong;
  return HostPtr<const FieldRecord>(c.sourceField)->type;
}

double NotHeldSample(const OutputCommon& c) {
  DataType type = ProcessSourceType(c);
  return type == kTypeUint1 || type == kTypeBool8 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
}

ProcessSource::ProcessSource(const OutputCommon& c, int32_t values) {
  LoggerAddr address = c.source;
  if (address == 0 && c.sourceCode != 0) address = EvaluateExpression(c.sourceCode, values > 1 ? values : 0, 0);
  if (address == 0) return;
  at_ = HostPtr<const uint8_t>(address);
  // Only a source placed by its code at run time warns: a place fixed while compiling had its count
  // checked then.
  if (c.source == 0) first_ = address;
  record_ = AddrOf(&c);
  if (c.recordSource != 0) {
    table_ = HostPtr<const TableRecord>(c.recordSource);
    recordStart_ = at_;
    field_ = 0;
    EnterField();
    return;
  }
  type_ = ProcessSourceType(c);
  if (c.sourceField != 0 && !IsTableInfoCode(c.sourceField)) {
    const auto* f = HostPtr<const FieldRecord>(c.sourceField);
    size_ = std::max(1, ElementSize(f));
    if (type_ == kTypeString) textLength_ = InnermostDimension(f);
  }
  LoggerAddr descriptor;
  LoggerAddr end = RunBoundsByAddress(address, &descriptor);
  if (end != 0) end_ = HostPtr<const uint8_t>(end);
  if (descriptor != 0) {
    // Held in a variable (or a structure's fields): its declared type, which an FFTSpa source, named by
    // no field, has only there.
    const auto* d = HostPtr<const FieldRecord>(descriptor);
    type_ = d->type;
    size_ = std::max(1, ElementSize(d));
    textLength_ = type_ == kTypeString ? InnermostDimension(d) : 0;
    return;
  }
  if (c.source != 0 || c.sourceCode == 0) {
    // A constant's slot: its one value, a FLOAT when no field names its type.
    if (type_ == 0) type_ = kTypeFloat;
    end_ = at_ + size_;
    return;
  }
  // In no variable: what the evaluation left. A field of another table read for several repetitions
  // leaves its elements' own bytes in the read's value buffer: those from the element named to the
  // field's end, in the field's type, then those of the fields that continue its name, each in its own
  // (the buffer's bytes after them are the next fields').
  if (FieldValueBufferBytes(c.sourceCode, address) != 0) {
    buffer_ = FieldBufferRun(c.sourceCode, address, nullptr);
    end_ = at_ + FieldValueBufferElementBytes(c.sourceCode, address);
    return;
  }
  // Anything else is one value: a number in the type the source's code left it in its result slot (a
  // LONG or DOUBLE kept as such: a field of another table, Public.L, a LONG or DOUBLE expression; a
  // number converted to FLOAT: an alias of an element, a text converted to its number), or else a text.
  if (DataType kept = ResultSlotType(c.sourceCode, address); kept != 0) {
    // A UINT4 field's LONG is its element's own word, read as the unsigned number it is.
    type_ = kept == kTypeLong && type_ == kTypeUint4 ? type_ : kept;
    size_ = kept == kTypeDouble ? 8 : 4;
    textLength_ = 0;
  }
  end_ = at_ + size_;
}

// Moves to the first element of the current field, skipping fields of no elements; past the last field
// the record before this one follows, never below the start of the ring.
void ProcessSource::EnterField() {
  const auto* fields = HostPtr<const FieldRecord>(table_->fields);
  if (fields == nullptr || table_->fieldCount <= 0) {
    at_ = nullptr;
    return;
  }
  for (int32_t tries = 0; tries <= table_->fieldCount; ++tries) {
    if (field_ >= table_->fieldCount) {
      field_ = 0;
      int64_t previous = static_cast<int64_t>(AddrOf(recordStart_)) - table_->frameBytes;
      at_ = recordStart_ =
          HostPtr<const uint8_t>(static_cast<LoggerAddr>(std::max<int64_t>(previous, table_->ring.start)));
    }
    const FieldRecord& f = fields[field_];
    elements_ = ElementsOf(f);
    if (elements_ > 0) {
      element_ = 0;
      type_ = f.type;
      size_ = std::max(1, ElementSize(&f));
      textLength_ = f.type == kTypeString ? InnermostDimension(&f) : 0;
      return;
    }
    ++field_;
  }
  at_ = nullptr;
}

double ProcessSource::Read() const {
  if (at_ == nullptr) return 0.0;
  switch (type_) {
    case kTypeFloat:
    case kTypeIeee4L:
      return LoadAt<float>(at_);
    case kTypeDouble:
    case kTypeIeee8L:
      return LoadAt<double>(at_);
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
      return LoadAt<int32_t>(at_);
    case kTypeUint4:
    case kTypeUlong: {
      // Its no-value word, which a NaN stores into a UINT4 (and a read before a table's first record
      // leaves), is a NaN.
      uint32_t word = LoadAt<uint32_t>(at_);
      return word == kLongNoValue ? std::numeric_limits<double>::quiet_NaN() : word;
    }
    case kTypeUshort:
      return LoadAt<uint16_t>(at_);
    case kTypeBool:
      return *at_ != 0 ? -1.0 : 0.0;
    default: {
      float f = 0.0f;
      double d = 0.0;
      ReadValueAsFloat(&f, &d, type_, textLength_, at_);
      return f;
    }
  }
}

float ProcessSource::ReadFloat() const {
  if (at_ != nullptr && (type_ == kTypeLong || type_ == kTypeLongL || type_ == kTypeBoolean))
    return std::bit_cast<float>(LongToFloatWord(LoadAt<uint32_t>(at_)));
  return static_cast<float>(Read());
}

bool ProcessSource::Valid() {
  if (at_ == nullptr && pastEnd_ && first_ != 0) {
    WarnOutOfBounds(RecordWarnedFlag(record_), nullptr, first_);
    pastEnd_ = false;
  }
  return at_ != nullptr;
}

void ProcessSource::Next() {
  if (at_ == nullptr) return;
  if (buffer_.at != 0) {
    at_ = RunValueAt(buffer_, static_cast<int32_t>(std::min<int64_t>(++element_, INT32_MAX)), &type_);
    size_ = std::max(1, NumericTypeSize(type_));
    pastEnd_ = at_ == nullptr;
    return;
  }
  at_ += size_;
  if (table_ == nullptr) {
    if (end_ != nullptr && at_ + size_ > end_) {
      at_ = nullptr;
      pastEnd_ = true;
    }
    return;
  }
  if (++element_ < elements_) return;
  ++field_;
  EnterField();
}

bool ReadSourceFloats(const OutputCommon& c, int32_t values, int32_t count, float* out) {
  ProcessSource source(c, values);
  bool any = source.Valid();
  for (int32_t i = 0; i < count; ++i, source.Next())
    out[i] = source.Valid() ? source.ReadFloat() : std::numeric_limits<float>::quiet_NaN();
  return any;
}

std::vector<const FieldRecord*> RecordElementFields(const TableRecord* table, int32_t count) {
  std::vector<const FieldRecord*> elementFields(static_cast<size_t>(std::max(count, 0)), nullptr);
  const auto* fields = HostPtr<const FieldRecord>(table->fields);
  if (fields == nullptr || table->fieldCount <= 0) return elementFields;
  int32_t field = 0;
  int64_t element = 0;
  for (const FieldRecord*& f : elementFields) {
    for (int32_t skipped = 0; element >= ElementsOf(fields[field]); ++skipped) {
      if (skipped > table->fieldCount) return elementFields;
      field = (field + 1) % table->fieldCount;
      element = 0;
    }
    f = &fields[field];
    ++element;
  }
  return elementFields;
}

namespace {

// Results of one kind as the descriptor {count, DataType, bytes} says.
void StoreResults(ResultKind kind, const uint8_t* from, const uint32_t* descriptor, uint8_t* out) {
  switch (kind) {
    case ResultKind::kFloats:
      StoreValuesAsType(reinterpret_cast<const float*>(from), descriptor, out);
      break;
    case ResultKind::kDoubles:
      StoreDoublesAsType(from, descriptor, out);
      break;
    case ResultKind::kLongs:
      StoreLongsAsType(reinterpret_cast<const int32_t*>(from), descriptor, out);
      break;
  }
}

// Result i of a whole record, of kind kindOf(i) at values + i x width, into the output field it belongs
// to.
template <typename KindOf>
void StoreRecordValues(const OutputCommon& c, const void* values, int32_t count, int32_t bytes, uint8_t* out,
                       int32_t width, KindOf kindOf) {
  // A whole record: the output fields are copies of the source's, so each value goes into its own
  // field's type and size, and never past the instruction's bytes.
  const auto* from = static_cast<const uint8_t*>(values);
  const auto* table = HostPtr<const TableRecord>(c.recordSource);
  std::vector<const FieldRecord*> elementFields = RecordElementFields(table, count);
  int64_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (elementFields[i] == nullptr) return;
    const FieldRecord& f = *elementFields[i];
    auto size = static_cast<int32_t>(std::max(1, ElementSize(&f)));
    if (written + size > bytes) return;
    // Through a slot wide enough for a number's text, then cut to the element.
    uint8_t slot[kTextSlotSize + 8];
    std::memcpy(slot, out + written, static_cast<size_t>(std::min<int32_t>(size, sizeof slot)));
    uint32_t descriptor[3] = {1, static_cast<uint32_t>(f.type), static_cast<uint32_t>(size)};
    const uint8_t* value = from + static_cast<ptrdiff_t>(i) * width;
    StoreResults(kindOf(i), value, descriptor, slot);
    if (f.type == kTypeString && size > 0) slot[std::min<int32_t>(size, sizeof slot) - 1] = 0;
    std::memcpy(out + written, slot, static_cast<size_t>(std::min<int32_t>(size, sizeof slot)));
    if (size > static_cast<int32_t>(sizeof slot))
      std::memset(out + written + sizeof slot, 0, static_cast<size_t>(size) - sizeof slot);
    written += size;
  }
}

}  // namespace

void StoreProcessResults(const OutputCommon& c, const void* values, ResultKind kind, int32_t count,
                         int32_t bytes, uint8_t* out) {
  const auto* from = static_cast<const uint8_t*>(values);
  if (c.recordSource == 0) {
    uint32_t descriptor[3] = {static_cast<uint32_t>(std::max(count, 0)), static_cast<uint32_t>(c.dataType),
                              static_cast<uint32_t>(std::max(bytes, 0))};
    StoreResults(kind, from, descriptor, out);
    return;
  }
  StoreRecordValues(c, values, count, bytes, out, kind == ResultKind::kDoubles ? 8 : 4,
                    [kind](int32_t) { return kind; });
}

void StoreRecordResults(const OutputCommon& c, const void* values, const ResultKind* kinds, int32_t count,
                        int32_t bytes, uint8_t* out) {
  StoreRecordValues(c, values, count, bytes, out, 8, [kinds](int32_t i) { return kinds[i]; });
}
