/*
 * Compiles, builds and runs two table processes: Covariance accumulates deviation sums and
 * cross-products of a source array and outputs the covariance of the first CovarianceCount pairs
 * in upper-triangle order, and Median keeps a ring of the latest SampleCount samples per
 * repetition and outputs their median. Each Compile handler reads the statement words, registers
 * its record as a process builder and sizes its work area. The matching Build routine runs when
 * the table's fields are laid out, places its pointers in that area and returns the next builder.
 * The Run executors add each scan's samples and, when the table has an output position, store
 * results, reset their state and advance the position.
 */
#include "tables/covariance_median.h"

#include <algorithm>
#include <limits>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/covariance_median.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "values/data_types.h"
#include "tables/field_naming.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"

namespace {

// The bit pattern RunMedian stores as the median of a float output with no usable sample.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// True for every type outside the float, double and string set; RunMedian keeps such sources in
// LONG slots and sorts them as integers.
bool IntegerSource(DataType type) {
  switch (type) {
    case kTypeFp2:
    case kTypeFloat:
    case kTypeIeee4L:
    case kTypeDouble:
    case kTypeIeee8L:
    case kTypeString:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Index of pair (i, j), j >= i, in upper-triangle row order: for n = 3, (0,0) to (0,2) are 0 to 2,
// (1,1) is 3, (1,2) is 4 and (2,2) is 5, so n sources have n(n+1)/2 pairs.
int64_t CovariancePairIndex(int64_t i, int64_t j, int64_t n) { return i * n - i * (i - 1) / 2 + (j - i); }

// ---- compile handlers ----

LoggerAddr CompileCovariance(uint32_t* header) {
  auto* r = static_cast<CovarianceRecord*>(MemAlloc(sizeof(CovarianceRecord)));
  InitProcessHead(&r->head, kExecutorCovariance, kBuildCovarianceFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("Covariance") != 0) return 0;
  r->tableIndex = gTableCount;
  AppendProcessBuilder(&r->head);
  // ValueCount, the source text, DataType, DisableVar, CovarianceCount.
  const uint32_t* after = WordsAfterSource(header, 3);
  if (after == nullptr) return kStopPass2;
  // n is read before header[1] is overwritten with 1 below.
  auto n = static_cast<int32_t>(header[1]);
  // With n = 3 at most 6 covariances are allowed; 7 is reported.
  auto count = static_cast<int32_t>(after[2]);
  // A count or an n below 1 is not refused: it gives no values to keep, and the executor reads and
  // writes none.
  if (count > static_cast<int64_t>(n) * (n + 1) / 2)
    ReportError("Number of covariances %d too large for number of source %d.", count, n);
  // A count below 0 is not refused either; it counts as none.
  count = std::max(count, 0);
  r->valueCount = n;
  // Three floats per source (reference value, sum of deviations, sum of squared deviations), then
  // one cross-product sum per pair: n = 3 with count 4 takes 36 + 16 = 52 bytes.
  r->workLength = ClampToInt(12 * static_cast<int64_t>(n) + 4 * static_cast<int64_t>(count));
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = count;
  c.workBytes = r->workLength;
  c.processSuffix = 0;
  // ValueCount becomes 1 once n is saved, before SetupOutputInstruction reads the statement.
  header[1] = 1;
  int32_t fields = SetupOutputInstruction(&c);
  if (fields < 0) return kStopPass2;
  StepOutputSource(&c);
  return AddrOf(r);
}

LoggerAddr CompileMedian(uint32_t* header) {
  auto* r = static_cast<MedianRecord*>(MemAlloc(sizeof(MedianRecord)));
  InitProcessHead(&r->head, kExecutorMedian, kBuildMedianFields);
  r->sequence = gSequenceNumber;
  r->tableIndex = gTableCount;
  if (CheckInTableDeclaration("Median") != 0) return 0;
  AppendProcessBuilder(&r->head);
  OutputCommon& c = r->common;
  c.valuesPerElement = 1;
  c.processSuffix = 0;
  // Reps, the source text, SampleCount, DataType, DisableVar: SampleCount leaves the statement.
  uint32_t* after = WordsAfterSource(header, 3);
  if (after == nullptr) return kStopPass2;
  // Read before RemoveWordAfterSource takes it out; each repetition's ring takes 4 bytes per
  // sample.
  r->sampleCount = static_cast<int32_t>(after[0]);
  RemoveWordAfterSource(after, 0, 3);
  c.workBytes = ClampToInt(4 * static_cast<int64_t>(r->sampleCount));
  c.statement = AddrOf(header);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  return AddrOf(r);
}

// ---- field builders ----

LoggerAddr BuildCovarianceFields(LoggerAddr record) {
  auto* r = HostPtr<CovarianceRecord>(record);
  OutputCommon& c = r->common;
  int32_t count = c.valuesPerElement;
  PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(count), 1, 1);
  // The cross sums follow the 3 * valueCount per-source floats and run for count floats.
  r->sums = c.work + static_cast<LoggerAddr>(12 * r->valueCount);
  r->sumsEnd = r->sums + static_cast<LoggerAddr>(4 * count);
  if (BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind)) < 0) return 0;
  c.reps = count;
  // With a disable per repetition each pair gets its own counter in a new array of count ints;
  // otherwise the pointer leads to the single shared counter.
  if (c.disablePerRep != 0)
    r->counters = AddrOf(MemAlloc(ClampToInt(4 * static_cast<int64_t>(count))));
  else
    r->counters = AddrOf(&r->counter);
  r->counter = 0;
  // The work area starts from zero, which RunCovariance's sums rely on.
  if (c.work != 0) std::memset(HostPtr(c.work), 0, static_cast<size_t>(std::max(r->workLength, 0)));
  return r->head.builder.next;
}

LoggerAddr BuildMedianFields(LoggerAddr record) {
  auto* r = HostPtr<MedianRecord>(record);
  OutputCommon& c = r->common;
  if (BuildProcessFields(&c, r->tableIndex, static_cast<uint32_t>(c.kind)) < 0) return 0;
  r->buffers = c.work;
  // reps is at least 1 and the output is split into that many single-value outputs: c.reps becomes
  // 1 and outputBytes is divided so RunMedian can store and advance once per repetition.
  r->reps = std::max(c.reps, 1);
  c.reps = 1;
  c.outputBytes /= r->reps;
  DataType type = static_cast<DataType>(c.dataType);
  if (type == kTypeString || type == kTypeNsec || type == kTypeBoolean)
    ReportError("Type must be Float, FP2 or Long");
  // One block of 2 * reps ints: the first reps are the ring write positions, the next reps the
  // full flags.
  auto* counts = static_cast<int32_t*>(MemAlloc(ClampToInt(8 * static_cast<int64_t>(r->reps))));
  r->counts = AddrOf(counts);
  r->full = AddrOf(counts + r->reps);
  return r->head.builder.next;
}

// ---- executors ----

LoggerAddr RunCovariance(LoggerAddr record) {
  auto* r = HostPtr<CovarianceRecord>(record);
  const OutputCommon& c = r->common;
  auto* work = HostPtr<float>(c.work);
  auto* counters = HostPtr<int32_t>(r->counters);
  if (work == nullptr || counters == nullptr) return r->head.next;
  int32_t n = std::max(r->valueCount, 0);
  int32_t count = std::max(c.valuesPerElement, 0);
  bool perRep = c.disablePerRep != 0;
  // The per-pair sums of deviation products sit after the per-source triples.
  float* cross = work + 3 * static_cast<ptrdiff_t>(n);

  // With a disable per repetition every scan reads the source and each value is checked on its
  // own; otherwise disable value 0 skips the whole sample.
  if (perRep || ProcessDisableValue(c, 0) == 0) {
    // A value that the source variable does not hold is a NaN.
    std::vector<float> x(static_cast<size_t>(n), std::numeric_limits<float>::quiet_NaN());
    std::vector<char> disabled(static_cast<size_t>(n));
    ProcessSource source(c, n);
    for (int32_t i = 0; i < n && source.Valid(); ++i, source.Next()) {
      x[static_cast<size_t>(i)] = source.ReadFloat();
      disabled[static_cast<size_t>(i)] = perRep && ProcessDisableValue(c, i + 1) != 0;
    }
    // The counter a pair of values counts its samples by.
    auto pairCounter = [&](int64_t k) -> int32_t& { return perRep && k < count ? counters[k] : r->counter; };
    int64_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      float* triple = work + 3 * static_cast<ptrdiff_t>(i);
      if (!disabled[static_cast<size_t>(i)]) {
        // A source's first sample becomes its reference and deviations from it are summed, which
        // keeps the sums small when values are large and close together.
        if (pairCounter(CovariancePairIndex(i, i, n)) == 0) triple[0] = x[static_cast<size_t>(i)];
        float d = x[static_cast<size_t>(i)] - triple[0];
        triple[1] += d;
        triple[2] += d * d;
      }
      // Only the first count pairs in CovariancePairIndex order are summed: n = 3 with count 4
      // covers (0,0), (0,1), (0,2) and (1,1).
      for (int32_t j = i; j < n && k < count; ++j, ++k) {
        if (disabled[static_cast<size_t>(i)] || disabled[static_cast<size_t>(j)]) continue;
        float* other = work + 3 * static_cast<ptrdiff_t>(j);
        int32_t& pair = pairCounter(k);
        if (pair == 0) other[0] = x[static_cast<size_t>(j)];
        if (perRep) ++pair;
        // Both deviations are taken against the same references the per-source sums use.
        cross[k] += (x[static_cast<size_t>(i)] - triple[0]) * (x[static_cast<size_t>(j)] - other[0]);
      }
    }
    ++r->counter;
  }

  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out == nullptr) return r->head.next;
  int64_t k = 0;
  for (int32_t i = 0; i < n && k < count; ++i) {
    for (int32_t j = i; j < n && k < count; ++j, ++k) {
      int32_t& counter = perRep ? counters[k] : r->counter;
      auto big = static_cast<float>(counter);
      float si = work[3 * i + 1];
      float sj = work[3 * j + 1];
      // Covariance of the shifted values: the sum of products over N minus the product of the
      // deviation sums over N squared. For x0 sampled as 1 and 3 with reference 1, the deviations
      // 0 and 2 give 4 / 2 - (2 * 2) / 4 = 1, the population variance.
      cross[k] = cross[k] / big - (si * sj) / (big * big);
      if (perRep) counter = 0;
    }
  }
  StoreProcessResults(c, cross, ResultKind::kFloats, count, c.outputBytes, out);
  // After storing, sums, references and the shared counter start over for the next output.
  std::memset(work, 0, static_cast<size_t>(std::max(r->workLength, 0)));
  r->counter = 0;
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
  return r->head.next;
}

LoggerAddr RunMedian(LoggerAddr record) {
  auto* r = HostPtr<MedianRecord>(record);
  const OutputCommon& c = r->common;
  auto* buffers = HostPtr<uint8_t>(r->buffers);
  auto* counts = HostPtr<int32_t>(r->counts);
  auto* full = HostPtr<int32_t>(r->full);
  if (counts == nullptr) return r->head.next;
  int32_t reps = r->reps;
  // A SampleCount below 1 keeps no sample: every output is that of no sample, and the field keeps its
  // place in the record.
  int32_t size = buffers != nullptr ? std::max(r->sampleCount, 0) : 0;
  bool perRep = c.disablePerRep != 0;
  bool integer = IntegerSource(ProcessSourceType(c));

  if (size > 0 && (perRep || ProcessDisableValue(c, 0) == 0)) {
    ProcessSource source(c);
    // A value the source does not hold (past the end of its variable or run of like members, or none
    // where its evaluation stopped) is a sample all the same: a byte's 0, else NaN, which a LONG buffer
    // keeps as its no-value 0x80000000.
    double notHeld = NotHeldSample(c);
    for (int32_t rep = 0; rep < reps; ++rep, source.Next()) {
      bool held = source.Valid();
      // A disabled repetition skips its sample, but the loop step still advances the source, so
      // later repetitions stay on their own values.
      if (perRep && ProcessDisableValue(c, rep + 1) != 0) continue;
      // Each repetition owns size 4-byte slots; counts[rep] is the next slot to write.
      uint8_t* slot = buffers + 4 * (static_cast<ptrdiff_t>(rep) * size + counts[rep]);
      double value = held ? source.Read() : notHeld;
      // Float sources are stored as FLOAT; a held 4-byte integer is copied bit for bit; anything
      // else goes through DoubleToLongStored.
      if (!integer)
        StoreAt<float>(slot, static_cast<float>(value));
      else if (held && source.Size() == 4)
        std::memcpy(slot, source.At(), 4);
      else
        StoreAt<int32_t>(slot, DoubleToLongStored(value));
      // Past the last slot the write position wraps to 0 and the ring is marked full, so later
      // samples overwrite the oldest: size 3 with 5 samples holds samples 4, 5 and 3.
      if (++counts[rep] >= size) {
        counts[rep] = 0;
        full[rep] = 1;
      }
    }
  }

  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out == nullptr) return r->head.next;
  DataType type = static_cast<DataType>(c.dataType);
  bool floatOutput = type == kTypeFloat || type == kTypeFp2;
  for (int32_t rep = 0; rep < reps; ++rep) {
    // A full ring sorts all size slots, otherwise only the counts[rep] slots written.
    int32_t n = size == 0 ? 0 : full[rep] != 0 ? size : counts[rep];
    int32_t h = n / 2;
    uint8_t* buffer = size == 0 ? nullptr : buffers + 4 * static_cast<ptrdiff_t>(rep) * size;
    if (integer) {
      auto* values = reinterpret_cast<int32_t*>(buffer);
      // Sorting in place ends the ring's order; counts and full are reset after the output, so the
      // ring restarts empty.
      HeapSortInts(n, values);
      // An even count's mean is a FLOAT for a FLOAT or FP2 output, else an integer.
      int32_t median = INT32_MIN;
      float mean = 0.0f;
      bool asFloat = false;
      // An odd count takes the middle value and an even one the mean of the two middle values: 3
      // and 8 give 5.5 for a FLOAT or FP2 output and 5 for any other, as sum / 2 truncates toward
      // zero. No sample stores INT32_MIN.
      if (n % 2 == 1) {
        median = values[h];
      } else if (n > 0) {
        int64_t sum = static_cast<int64_t>(values[h]) + values[h - 1];
        asFloat = floatOutput;
        mean = static_cast<float>(sum) / 2.0f;
        median = static_cast<int32_t>(sum / 2);
      }
      if (asFloat)
        StoreProcessResults(c, &mean, ResultKind::kFloats, 1, c.outputBytes, out);
      else
        StoreProcessResults(c, &median, ResultKind::kLongs, 1, c.outputBytes, out);
    } else {
      auto* values = reinterpret_cast<float*>(buffer);
      HeapSortFloats(n, values);
      float median = std::bit_cast<float>(kAllBits);
      // No sample, or a NaN in the first sorted slot, keeps the kAllBits pattern; otherwise an odd
      // count takes the middle value and an even one the mean of the two middle values.
      if (n > 0 && !std::isnan(values[0])) median = n % 2 == 1 ? values[h] : (values[h] + values[h - 1]) / 2;
      StoreProcessResults(c, &median, ResultKind::kFloats, 1, c.outputBytes, out);
    }
    // Each repetition's ring starts over and the position moves by one repetition's bytes; when no
    // next position is given, the output stops early.
    full[rep] = 0;
    counts[rep] = 0;
    AdvanceOutputPosition(r->tableIndex, c.outputBytes);
    out = OutputPositionOf(r->tableIndex);
    if (out == nullptr) break;
  }
  return r->head.next;
}
