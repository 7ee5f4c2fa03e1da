#include "tables/extremes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/extremes.h"
#include "statements/instruction_table.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "values/fp2.h"
#include "tables/table_storage.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"
#include "statements/instruction_index.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// How the extremes are held and compared.
enum class ValueClass { kFloat, kDouble, kInteger };

ValueClass ClassOf(DataType type) {
  switch (type) {
    case kTypeFp2:
    case kTypeFloat:
    case kTypeIeee4L:
    case kTypeString:
      return ValueClass::kFloat;
    case kTypeDouble:
    case kTypeIeee8L:
      return ValueClass::kDouble;
    default:
      return ValueClass::kInteger;
  }
}

float AllBitsFloat() { return std::bit_cast<float>(kAllBits); }

// A text element as "%g" reads it: NaN when it does not start with a number.
float TextValue(const ProcessSource& s) {
  const auto* text = reinterpret_cast<const char*>(s.At());
  std::string bounded(text, strnlen(text, static_cast<size_t>(std::max(s.TextLength(), 0))));
  const char* start = bounded.c_str();
  char* end = nullptr;
  double value = std::strtod(start, &end);
  return end == start ? AllBitsFloat() : static_cast<float>(value);
}

float FloatSample(const ProcessSource& s) {
  if (s.Type() == kTypeString) return TextValue(s);
  return static_cast<float>(s.Read());
}

int32_t IntegerSample(const ProcessSource& s) {
  switch (s.Type()) {
    case kTypeLong:
    case kTypeLongL:
    case kTypeBoolean:
    case kTypeUint4:
    case kTypeUlong:
      return LoadAt<int32_t>(s.At());
    default:
      return DoubleToLongStored(s.Read());
  }
}

// One rep's sample, in the class its extreme is held in.
struct RepSample {
  float single = 0.0f;
  double wide = 0.0;
  int32_t integer = 0;
};

// The sample of the source's current element, or, for a value the source does not hold, `notHeld` (a
// byte's 0, else NaN) as that class reads it: NaN, or a LONG's 0x80000000.
RepSample TakeRepSample(const ProcessSource* s, ValueClass kind, double notHeld) {
  RepSample sample;
  switch (kind) {
    case ValueClass::kFloat:
      sample.single = s != nullptr ? FloatSample(*s) : static_cast<float>(notHeld);
      break;
    case ValueClass::kDouble:
      sample.wide = s != nullptr ? s->Read() : notHeld;
      break;
    case ValueClass::kInteger:
      sample.integer = s != nullptr ? IntegerSample(*s) : DoubleToLongStored(notHeld);
      break;
  }
  return sample;
}

bool Disables(int32_t value) { return value != 0 && value != kDisableEnabled; }

// The class each rep's extreme is held in: the source's, or for a whole-record source the class of the
// field each element belongs to.
std::vector<ValueClass> RepClasses(const OutputCommon& c, int32_t reps) {
  if (c.recordSource == 0)
    return std::vector<ValueClass>(static_cast<size_t>(std::max(reps, 0)), ClassOf(ProcessSourceType(c)));
  std::vector<ValueClass> classes;
  for (const FieldRecord* f : RecordElementFields(HostPtr<const TableRecord>(c.recordSource), reps))
    classes.push_back(ClassOf(f != nullptr ? f->type : 0));
  return classes;
}

// Bytes of one rep's extreme: 8 for a DOUBLE, and for every element of a whole record, whose classes
// differ.
int32_t RepWidth(const OutputCommon& c) {
  return c.recordSource != 0 || ClassOf(ProcessSourceType(c)) == ValueClass::kDouble ? 8 : 4;
}

ResultKind ResultOf(ValueClass kind) {
  return kind == ValueClass::kFloat    ? ResultKind::kFloats
         : kind == ValueClass::kDouble ? ResultKind::kDoubles
                                       : ResultKind::kLongs;
}

int32_t MissingInteger(bool maximum) { return maximum ? INT32_MIN : INT32_MAX; }

// The time the table's record is stamped with, as {seconds, 100-microsecond ticks}. The node's word
// holds a clock code or the address of the call's own stamp, decoded as the frame header decodes it.
LoggerSeconds RecordTime(const MaxMinRecord& r) {
  if (r.timeSource != 0) {
    uint32_t stamp = LoadAt<uint32_t>(HostPtr(r.timeSource));
    if (stamp != 0) return ReadTimeSource(stamp);
  }
  return *CurrentScanTimestamp();
}

// The word of the table's DataTable node that leads to the record time, 0 when the table has no node.
LoggerAddr TimeSourceOf(int32_t tableIndex) {
  const TableRecord* t = TableAt(tableIndex);
  if (t == nullptr || t->head == 0) return 0;
  uint32_t executor = LoadAt<uint32_t>(HostPtr(t->head));
  if (executor != kExecutorDataTableNode && executor != kExecutorTableNode) return 0;
  return t->head + static_cast<LoggerAddr>(offsetof(DataTableNode, stampSource));
}

// Fills `bytes` bytes with the 32-bit integer missing value, 00 00 00 80 repeated.
void FillIntegerMissing(uint8_t* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) p[i] = i % 4 == 3 ? 0x80 : 0;
}

// SampleMaxMin's missing value of one element of the type.
void FillMissing(uint8_t* p, size_t bytes, DataType type) {
  switch (type) {
    case kTypeFp2:
    case kTypeFloat:
    case kTypeIeee4L:
    case kTypeDouble:
    case kTypeIeee8L:
      std::memset(p, 0xFF, bytes);
      break;
    case kTypeString:
      std::memset(p, 0, bytes);
      break;
    default:
      FillIntegerMissing(p, bytes);
      break;
  }
}

// What SampleMaxMin keeps of source values that their variable does not hold: a number's no-value in
// the source's type (NaN, FP2's NaN word, a LONG's 0x80000000), an empty text, a byte's 0.
void FillNotHeld(uint8_t* p, size_t bytes, DataType type) {
  switch (type) {
    case kTypeFp2:
      for (size_t i = 0; i + 1 < bytes; i += 2) {
        p[i] = static_cast<uint8_t>(kFp2NaN >> 8);
        p[i + 1] = static_cast<uint8_t>(kFp2NaN & 0xFF);
      }
      return;
    case kTypeFloat:
    case kTypeIeee4L:
    case kTypeDouble:
    case kTypeIeee8L:
    case kTypeLong:
    case kTypeBoolean:
      FillMissing(p, bytes, type);
      return;
    default:
      std::memset(p, 0, bytes);
      return;
  }
}

// True when the source gives its value as the FLOAT or DOUBLE its read left, though its field is of
// another type: an FP2 field of another table read as one value comes decoded. (An integer field read so
// comes as the LONG whose low bytes are the element's own.) So does an element of a field that continues
// the source field's name in another type, read for several values: it is taken as the number it is.
bool LeftAsNumber(const ProcessSource& s, DataType type) {
  return s.Type() != type && (s.Type() == kTypeFloat || s.Type() == kTypeDouble || s.FromFieldBuffer()) &&
         type != kTypeString;
}

// Of `bytes` bytes of SampleMaxMin's source from `at`, those it copies: never past the variable (or run
// of like members) that holds them, nor past the end of a field of a table read for several values,
// whole elements of `size` bytes; a text that no variable holds only as far as it goes. The bytes after
// them take the no-value fill, zeros for a text.
uint32_t HeldSourceBytes(SampleMaxMinRecord* r, const uint8_t* at, DataType type, uint32_t bytes, int32_t size) {
  const OutputCommon& c = r->common;
  bool measured = false;
  uint32_t held = type == kTypeString ? TextSourceBytesHeld(AddrOf(at), c.sourceCode, bytes, &r->warned, &measured)
                                      : NumericSourceBytesHeld(AddrOf(at), c.sourceCode, bytes, &r->warned);
  return measured ? held : held - held % static_cast<uint32_t>(size);
}

// One element of SampleMaxMin's source into the work area, `size` bytes in the source field's type.
void TakeElement(SampleMaxMinRecord* r, const ProcessSource& s, DataType type, int32_t size, uint8_t* to) {
  if (LeftAsNumber(s, type)) {
    StoreRunValue(TypedValueRun(AddrOf(to), type, 1, true, nullptr), 0, s.Read());
    return;
  }
  auto bytes = static_cast<uint32_t>(size);
  uint32_t held = HeldSourceBytes(r, s.At(), type, bytes, size);
  std::memcpy(to, s.At(), held);
  FillNotHeld(to + held, bytes - held, type);
}

// Stores SampleMaxMin's values as their source type requires.
void StoreSampled(const OutputCommon& c, DataType type, int32_t size, const uint8_t* values, uint8_t* out) {
  int32_t reps = std::max(c.reps, 0);
  uint32_t descriptor[3] = {static_cast<uint32_t>(reps), static_cast<uint32_t>(c.dataType),
                            static_cast<uint32_t>(std::max(c.outputBytes, 0))};
  switch (type) {
    case kTypeFloat:
    case kTypeIeee4L:
      StoreValuesAsType(reinterpret_cast<const float*>(values), descriptor, out);
      return;
    case kTypeFp2:
      StoreFp2AsType(values, descriptor, out);
      return;
    case kTypeString:
      StoreTextAsType(reinterpret_cast<const char*>(values), size, descriptor, out);
      return;
    case kTypeDouble:
    case kTypeIeee8L:
      StoreDoublesAsType(values, descriptor, out);
      return;
    case kTypeUint2:
    case kTypeUshort:
      StoreUint2AsType(values, descriptor, out);
      return;
    case kTypeUint4:
    case kTypeUlong:
      StoreUint4AsType(values, descriptor, out);
      return;
    case kTypeNsec:
      StoreNsecAsType(values, descriptor, out);
      return;
    default:
      break;
  }
  if (size == 4) {
    StoreLongsAsType(reinterpret_cast<const int32_t*>(values), descriptor, out);
    return;
  }
  // Values narrower than a word are widened before they are stored.
  std::vector<int32_t> longs(static_cast<size_t>(reps));
  for (int32_t i = 0; i < reps; ++i) {
    float f = 0.0f;
    double d = 0.0;
    ReadValueAsFloat(&f, &d, type, size, values + static_cast<ptrdiff_t>(i) * size);
    longs[static_cast<size_t>(i)] = DoubleToLongStored(f);
  }
  StoreLongsAsType(longs.data(), descriptor, out);
}

}  // namespace

// ---- compile handlers ----

LoggerAddr CompileMaxMin(uint32_t* header) {
  auto* r = static_cast<MaxMinRecord*>(MemAlloc(sizeof(MaxMinRecord)));
  InitProcessHead(&r->head, kExecutorMaxMin, kBuildMaxMinFields);
  r->sequence = gSequenceNumber;
  r->tableIndex = gTableCount;
  gLastExtremeFlag = AddrOf(&r->newExtreme);
  r->isMaximum = HeaderIndex(header[0]) == instr::kMaximum ? 1 : 0;
  if (CheckInTableDeclaration(r->isMaximum != 0 ? "Max" : "Min") != 0) return 0;
  AppendProcessBuilder(&r->head);
  // Reps, the source text, DataType, DisableVar, TimeOption.
  const uint32_t* after = WordsAfterSource(header, 3);
  if (after == nullptr) return kStopPass2;
  r->timeOption = (after[2] & 0xFF) != 0 ? 1 : 0;
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = r->timeOption != 0 ? -1 : 1;
  c.workBytes = r->timeOption != 0 ? 16 : 8;
  c.processSuffix = 0;
  int32_t n = SetupOutputInstruction(&c);
  if (n < 0 && n != kWholeRecordSource) return kStopPass2;
  return AddrOf(r);
}

LoggerAddr CompileSampleMaxMin(uint32_t* header) {
  auto* r = static_cast<SampleMaxMinRecord*>(MemAlloc(sizeof(SampleMaxMinRecord)));
  InitProcessHead(&r->head, kExecutorSampleMaxMin, kBuildSampleMaxMinFields);
  r->sequence = gSequenceNumber;
  r->trigger = gLastExtremeFlag;
  if (r->trigger == 0) ReportError("Maximum() or Minimum() must precede SampleMaxMin().");
  if (CheckInTableDeclaration("SampleMaxMin") != 0) return 0;
  r->tableIndex = gTableCount;
  r->initialised = 0;
  AppendProcessBuilder(&r->head);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = 1;
  c.workBytes = 4;
  c.processSuffix = 0;
  int32_t n = SetupOutputInstruction(&c);
  if (n < 0 && n != kWholeRecordSource) return kStopPass2;
  return AddrOf(r);
}

// ---- field builders ----

LoggerAddr BuildMaxMinFields(LoggerAddr record) {
  auto* r = HostPtr<MaxMinRecord>(record);
  OutputCommon& c = r->common;
  if (c.recordSource != 0 && r->timeOption != 0) {
    ReportError("Structure Source not supported with time option");
    return 0;
  }
  if (BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind)) < 0) return 0;
  r->timeSource = TimeSourceOf(r->tableIndex);
  int32_t reps = std::max(c.reps, 0);
  std::vector<ValueClass> classes = RepClasses(c, reps);
  int32_t width = RepWidth(c);
  r->times = c.work + static_cast<LoggerAddr>(reps * width);
  r->restart = 0;
  r->seen = AddrOf(MemAlloc(reps));
  auto* work = HostPtr<uint8_t>(c.work);
  if (work == nullptr) return r->head.builder.next;
  bool maximum = r->isMaximum != 0;
  for (int32_t rep = 0; rep < reps; ++rep) {
    uint8_t* at = work + static_cast<ptrdiff_t>(rep) * width;
    ValueClass kind = classes[rep];
    if (kind == ValueClass::kFloat)
      StoreAt<uint32_t>(at, kAllBits);
    else if (kind == ValueClass::kInteger)
      StoreAt<int32_t>(at, MissingInteger(maximum));
    else
      // Every sample passes the first comparison.
      StoreAt<double>(
          at, maximum ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    if (r->timeOption != 0) std::memset(HostPtr(r->times + 8 * rep), 0xFF, 8);
  }
  return r->head.builder.next;
}

LoggerAddr BuildSampleMaxMinFields(LoggerAddr record) {
  auto* r = HostPtr<SampleMaxMinRecord>(record);
  OutputCommon& c = r->common;
  if (BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind)) < 0) return 0;
  // A whole record is held as the record's own bytes, rep after rep.
  if (c.recordSource != 0) c.work = AddrOf(MemAlloc(c.outputBytes));
  return r->head.builder.next;
}

// ---- executors ----

LoggerAddr RunMaxMin(LoggerAddr record) {
  auto* r = HostPtr<MaxMinRecord>(record);
  const OutputCommon& c = r->common;
  r->newExtreme = 0;
  auto* work = HostPtr<uint8_t>(c.work);
  auto* seen = HostPtr<uint8_t>(r->seen);
  if (work == nullptr || seen == nullptr) return r->head.next;
  int32_t reps = std::max(c.reps, 0);
  bool maximum = r->isMaximum != 0;
  std::vector<ValueClass> classes = RepClasses(c, reps);
  int32_t width = RepWidth(c);
  auto* times = HostPtr<uint8_t>(r->times);
  bool perRep = c.disablePerRep != 0;
  int32_t disable = perRep ? 0 : ProcessDisableValue(c, 0);

  if (r->restart != 0 || perRep || !Disables(disable)) {
    ProcessSource source(c);
    // A value the source does not hold (past the end of its variable or run of like members, or none
    // where its evaluation stopped) is a sample all the same, compared as any sample of its class is.
    double notHeld = NotHeldSample(c);
    for (int32_t rep = 0; rep < reps; ++rep, source.Next()) {
      RepSample sample = TakeRepSample(source.Valid() ? &source : nullptr, classes[rep], notHeld);
      if (perRep) disable = ProcessDisableValue(c, rep + 1);
      uint8_t* extreme = work + static_cast<ptrdiff_t>(rep) * width;
      ValueClass kind = classes[rep];
      bool take = false;
      if (r->restart != 0) {
        if (!Disables(disable)) {
          take = true;
        } else if (disable != kDisableKeep) {
          if (kind == ValueClass::kInteger)
            StoreAt<int32_t>(extreme, MissingInteger(maximum));
          else
            std::memset(extreme, 0xFF, static_cast<size_t>(width));
          if (r->timeOption != 0) std::memset(times + 8 * rep, 0xFF, 8);
        }
      } else if (!Disables(disable)) {
        switch (kind) {
          case ValueClass::kFloat: {
            float held = LoadAt<float>(extreme);
            take = std::isnan(sample.single) || seen[rep] == 0 ||
                   (!std::isnan(held) && (maximum ? sample.single > held : sample.single < held));
            break;
          }
          case ValueClass::kDouble: {
            double held = LoadAt<double>(extreme);
            take = maximum ? sample.wide > held : sample.wide < held;
            break;
          }
          case ValueClass::kInteger: {
            int32_t held = LoadAt<int32_t>(extreme);
            take = maximum ? sample.integer > held : sample.integer < held;
            break;
          }
        }
      }
      if (!take) continue;
      r->newExtreme = 1;
      seen[rep] = 1;
      if (kind == ValueClass::kFloat)
        StoreAt<float>(extreme, sample.single);
      else if (kind == ValueClass::kDouble)
        StoreAt<double>(extreme, sample.wide);
      else
        StoreAt<int32_t>(extreme, sample.integer);
      if (r->timeOption != 0) {
        LoggerSeconds t = RecordTime(*r);
        StoreAt<uint32_t>(times + 8 * rep, t.seconds);
        StoreAt<uint32_t>(times + 8 * rep + 4, t.subSecond * 100000u);
      }
    }
  }

  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out == nullptr) {
    r->restart = 0;
    return r->head.next;
  }
  int32_t timeBytes = r->timeOption != 0 ? 8 * reps : 0;
  int32_t valueBytes = std::max(c.outputBytes - timeBytes, 0);
  for (int32_t rep = 0; rep < reps; ++rep) {
    if (classes[rep] != ValueClass::kInteger || seen[rep] != 0) continue;
    StoreAt<int32_t>(work + static_cast<ptrdiff_t>(rep) * width, INT32_MIN);
    if (r->timeOption != 0) std::memset(times + 8 * rep, 0xFF, 8);
  }
  if (c.recordSource != 0) {
    std::vector<ResultKind> results;
    for (ValueClass kind : classes) results.push_back(ResultOf(kind));
    StoreRecordResults(c, work, results.data(), reps, valueBytes, out);
  } else {
    StoreProcessResults(c, work, ResultOf(ClassOf(ProcessSourceType(c))), reps, valueBytes, out);
  }
  if (timeBytes > 0) std::memcpy(out + valueBytes, times, static_cast<size_t>(timeBytes));
  std::memset(seen, 0, static_cast<size_t>(reps));
  r->restart = 1;
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
  return r->head.next;
}

LoggerAddr RunSampleMaxMin(LoggerAddr record) {
  auto* r = HostPtr<SampleMaxMinRecord>(record);
  const OutputCommon& c = r->common;
  auto* work = HostPtr<uint8_t>(c.work);
  if (work == nullptr) return r->head.next;
  int32_t reps = std::max(c.reps, 0);
  DataType type = ProcessSourceType(c);
  // A plain source keeps one element of its own size per rep; a whole record its own bytes.
  int32_t size = std::max(c.workBytes, 1);
  const auto* table = HostPtr<const TableRecord>(c.recordSource);

  if (r->initialised == 0) {
    if (table == nullptr) {
      FillMissing(work, static_cast<size_t>(reps) * static_cast<size_t>(size), type);
    } else {
      const auto* fields = HostPtr<const FieldRecord>(table->fields);
      int32_t written = 0;
      for (int32_t i = 0; fields != nullptr && table->fieldCount > 0 && written < c.outputBytes; ++i) {
        const FieldRecord& f = fields[i % table->fieldCount];
        auto bytes = static_cast<int32_t>(std::min<int64_t>(f.bytes, c.outputBytes - written));
        if (bytes <= 0 && f.bytes == 0 && i >= table->fieldCount) break;
        FillMissing(work + written, static_cast<size_t>(std::max(bytes, 0)), f.type);
        written += std::max(bytes, 0);
      }
    }
    r->initialised = 1;
  }

  const auto* trigger = HostPtr<const uint8_t>(r->trigger);
  if (trigger != nullptr && *trigger == 1) {
    // A DisableVar taken rep by rep is read for each rep only.
    int32_t disable = c.disablePerRep != 0 ? 0 : ProcessDisableValue(c, 0);
    ProcessSource source(c);
    if (c.disablePerRep != 0 || table != nullptr) {
      int64_t at = 0;
      // A plain source's element it does not hold (past the end of its variable or run of like members,
      // or none where its evaluation stopped) is taken all the same, as the type's no-value.
      for (int32_t rep = 0; rep < reps && (table == nullptr || source.Valid()); ++rep, source.Next()) {
        bool held = source.Valid();
        auto bytes = static_cast<int64_t>(table != nullptr ? source.Size() : size);
        if (at + bytes > (table != nullptr ? c.outputBytes : static_cast<int64_t>(reps) * size)) break;
        bool enabled = ProcessDisableValue(c, c.disablePerRep != 0 ? rep + 1 : 0) == 0;
        if (enabled && table != nullptr)
          std::memcpy(work + at, source.At(), static_cast<size_t>(bytes));
        else if (enabled && held)
          TakeElement(r, source, type, size, work + at);
        else if (enabled)
          FillNotHeld(work + at, static_cast<size_t>(size), type);
        at += bytes;
      }
    } else if (disable == 0 && !source.Valid()) {
      FillNotHeld(work, static_cast<size_t>(reps) * static_cast<size_t>(size), type);
    } else if (disable == 0 && LeftAsNumber(source, type)) {
      TakeElement(r, source, type, size, work);
    } else if (disable == 0) {
      // Never past the source variable (or run of like members): a text or byte element from a run-time
      // index comes unchecked, and a member's element read near its end gives the element itself. A value
      // not wholly held reads as no value.
      auto bytes = static_cast<uint32_t>(std::min<int64_t>(int64_t{reps} * size, UINT32_MAX));
      uint32_t held = HeldSourceBytes(r, source.At(), type, bytes, size);
      std::memcpy(work, source.At(), held);
      FillNotHeld(work + held, bytes - held, type);
      // A field read's elements after them that continue its name in another type, each as its number.
      for (int32_t rep = 0; source.FromFieldBuffer() && rep < reps && source.At() != nullptr; ++rep, source.Next())
        if (rep >= static_cast<int32_t>(held) / size) TakeElement(r, source, type, size, work + rep * size);
    }
  }

  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out == nullptr) return r->head.next;
  r->initialised = 0;
  if (table != nullptr)
    // The output fields are copies of the source's: the record's own bytes.
    std::memcpy(out, work, static_cast<size_t>(std::max(c.outputBytes, 0)));
  else
    StoreSampled(c, type, size, work, out);
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
  return r->head.next;
}
