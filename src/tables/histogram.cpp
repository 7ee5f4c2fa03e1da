/*
 * Compiles, builds fields for and runs the Histogram and Histogram4D output instructions, along
 * with the helpers they share with the other binning instructions. A compile handler reads the
 * statement's parameters into a record and formats its process suffix from the bin counts and the
 * constant limits. It then rewrites the statement with reps 1 and sets up the common output part.
 * The field builder, which EndTable runs, presets the field dimensions, makes the fields, fixes
 * reps at the bin total and zeroes the bins. Each scan, an executor bins one sample into the work
 * array; when the table outputs, it stores the bins and clears them unless they accumulate.
 */
#include "tables/histogram.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/run_values.h"
#include "statements/handlers/histogram.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "program/program_services.h"
#include "values/address_lookup.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "tables/field_naming.h"
#include "tables/table_instructions.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"

namespace {

// The bin counts a Histogram4D record holds, one a dimension.
constexpr int32_t kMostDimensions = 4;

HistogramRecord* Histogram(LoggerAddr record) { return HostPtr<HistogramRecord>(record); }
Histogram4DRecord* Histogram4D(LoggerAddr record) { return HostPtr<Histogram4DRecord>(record); }

}  // namespace

// ---- shared helpers ----

const float* BinOutputArray(float* bins, int32_t count, bool secondArray, bool divide, float samples) {
  // A cumulative instruction writes into the second array after its bins, so the bins keep their
  // sums; workBytes reserves 8 bytes a bin for this.
  float* out = secondArray ? bins + count : bins;
  // With no samples the bins are copied undivided rather than becoming NaN; for example, bins
  // {2,6} with 8 samples give {0.25,0.75}.
  for (int32_t i = 0; i < count; ++i) out[i] = divide && samples != 0 ? bins[i] / samples : bins[i];
  return out;
}

void FormatHistogramLimit(const uint32_t* word, const char* format, char* out, int32_t size) {
  // A limit that is not a constant has no value at compile time, so the suffix shows "NaN" for it.
  if (IsConstParam(word) == 0) {
    std::snprintf(out, static_cast<size_t>(size), "NaN");
    return;
  }
  LoggerAddr code = 0;
  LoggerAddr at = GetParam(&code, *word);
  // A constant with no address also prints as NaN.
  float value = at != 0 ? LoadAt<float>(HostPtr(at)) : std::numeric_limits<float>::quiet_NaN();
  std::snprintf(out, static_cast<size_t>(size), format, static_cast<double>(value));
}

void FormatSuffixText(char* out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(out, kSuffixTextBytes, format, ap);
  va_end(ap);
}

void RewriteWithRepsOne(uint32_t* header, int32_t movedWords) {
  int32_t length = HeaderLength(header[0]);
  if (length < 2) return;
  const auto* text = reinterpret_cast<const char*>(header + 1);
  auto room = static_cast<size_t>(length - 1) * 4;
  // strnlen is bounded by the words after the header, so an unterminated text cannot be read past
  // the statement.
  int32_t words = TextParamWords(static_cast<int32_t>(strnlen(text, room))) + movedWords;
  // The move is capped at length-2 words so that header[1+words] still lies inside the statement;
  // for example, length 10 moves at most 8 words.
  words = std::min(words, length - 2);
  std::memmove(header + 2, header + 1, static_cast<size_t>(words) * 4);
  header[1] = 1;
}

float ReadFloatParam(LoggerAddr address, LoggerAddr code) {
  return RunFloatOperand(ParamRunNow(address, code, 0, nullptr), std::numeric_limits<float>::quiet_NaN());
}

float DisableValue(const OutputCommon& common) {
  LoggerAddr at = common.disable;
  // A DisableVar given as an expression is evaluated on each call to get its address.
  if (at == 0 && common.disableCode != 0) at = EvaluateExpression(common.disableCode, 0, 0);
  if (at == 0) return 0.0f;
  // A variable of another type than the four-byte ones is read by its declared type.
  ValueRun run = ParamValueRun(at, 0, nullptr);
  // A non-variable, or a four-byte variable, is taken as its raw 32 bits read as a FLOAT.
  if (!run.variable || run.size == 4) return LoadAt<float>(HostPtr(at));
  return static_cast<float>(ReadRunValue(run, 0));
}

void StoreOutputValues(const OutputCommon& common, int32_t tableIndex, const float* values) {
  uint8_t* out = OutputPositionOf(tableIndex);
  // A null output position means the table writes no record this scan, so nothing is stored.
  if (out == nullptr) return;
  StoreValuesAsType(values, reinterpret_cast<const uint32_t*>(&common.reps), out);
  AdvanceOutputPosition(tableIndex, common.outputBytes);
}

int32_t HistogramBin(float x, float low, float high, int32_t count) {
  if (std::isnan(x)) return -2;
  if (x >= high) return count;
  if (x < low) return -1;
  // For example, low 0, high 10, count 5 and x 7 give position 3.5, which is bin 3; an x of
  // exactly 10 has already returned count.
  float position = (x - low) * (static_cast<float>(count) / (high - low));
  // Limits too close together give an infinite scale (and 0 x infinity at the lower limit).
  if (!(position >= 0.0f)) return 0;
  // Single-precision rounding can push an x just below high to position count, which is kept in
  // the last bin.
  if (position >= static_cast<float>(count)) return count - 1;
  return std::min(static_cast<int32_t>(position), count - 1);
}

// ---- compile handlers ----

LoggerAddr CompileHistogram(uint32_t* header) {
  auto* r = static_cast<HistogramRecord*>(MemAlloc(sizeof(HistogramRecord)));
  InitProcessHead(&r->head, kExecutorHistogram, kBuildHistogramFields);
  r->sequence = gSequenceNumber;
  // The record is already allocated when this check fails and 0 is returned.
  if (CheckInTableDeclaration("Histogram") != 0) return 0;
  r->tableIndex = gTableCount;

  StatementParams params(header);
  // The parameters are read in statement order, so the skipped ones must still be consumed before
  // binCount.
  params.Text();  // the source
  params.Word();  // the data type
  params.Word();  // the DisableVar
  r->binCount = params.Long();
  int32_t form = params.Long();
  uint32_t weight = params.Word(0);
  uint32_t low = params.Word(0);
  uint32_t high = params.Word(0);
  r->weight = GetParam(&r->weightCode, weight);
  r->low = GetParam(&r->lowCode, low);
  r->high = GetParam(&r->highCode, high);
  // For example, form 110 gives units 0, tens10 10 and hundreds 1: values outside the limits go to
  // the edge bins, the bins are divided by the samples, and they accumulate.
  FormDigits digits = SplitFormDigits(form);
  r->unitsDigit = digits.units;
  r->tensDigit10 = digits.tens10;
  r->hundredsDigit = digits.hundreds;

  char texts[3][32];
  FormatHistogramLimit(&weight, "%.4e", texts[0], sizeof texts[0]);
  FormatHistogramLimit(&low, "%.4e", texts[1], sizeof texts[1]);
  FormatHistogramLimit(&high, "%.4e", texts[2], sizeof texts[2]);
  // For example, 20 bins, weight 1 and limits 0 and 100 give
  // ",20,1.0000e+00,0.0000e+00,1.0000e+02".
  FormatSuffixText(r->suffix, ",%d,%s,%s,%s", r->binCount, texts[0], texts[1], texts[2]);

  AppendProcessBuilder(&r->head);
  // The 2 moved words are the data type and the DisableVar, both read above.
  RewriteWithRepsOne(header, 2);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = r->binCount;
  // Each bin takes 8 bytes when cumulative, for the second output array; ClampToInt bounds a
  // product that would overflow.
  c.workBytes = ClampToInt(static_cast<int64_t>(r->binCount) * (r->hundredsDigit != 0 ? 8 : 4));
  c.processSuffix = AddrOf(r->suffix);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  return AddrOf(r);
}

LoggerAddr CompileHistogram4D(uint32_t* header) {
  auto* r = static_cast<Histogram4DRecord*>(MemAlloc(sizeof(Histogram4DRecord)));
  InitProcessHead(&r->head, kExecutorHistogram4D, kBuildHistogram4DFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("Histogram4D") != 0) return 0;
  r->tableIndex = gTableCount;

  StatementParams params(header);
  params.Text();  // the source
  params.Word();
  params.Word();
  for (int32_t& count : r->binCount) count = params.Long();
  int32_t form = params.Long();
  uint32_t weight = params.Word(0);
  uint32_t limits[8];
  for (uint32_t& word : limits) word = params.Word(0);

  // The dimensions are the leading bin counts that are not 0; the first is required.
  int64_t bins = 1;
  r->dimensions = 0;
  // For example, counts {10,5,0,3} give 2 dimensions and 50 bins, and {10,-1,4,4} gives 1
  // dimension; the product is capped at INT32_MAX.
  for (int i = 0; i < 4 && r->binCount[i] != 0; ++i) {
    if (r->binCount[i] < 0) break;
    bins = std::min<int64_t>(bins * r->binCount[i], INT32_MAX);
    ++r->dimensions;
  }
  r->weight = GetParam(&r->weightCode, weight);
  for (int i = 0; i < 4; ++i) {
    // The eight limit words come in pairs, low then high, one pair a dimension.
    r->low[i] = GetParam(&r->lowCode[i], limits[2 * i]);
    r->high[i] = GetParam(&r->highCode[i], limits[2 * i + 1]);
  }
  FormDigits digits = SplitFormDigits(form);
  r->unitsDigit = digits.units;
  r->tensDigit10 = digits.tens10;
  r->hundredsDigit = digits.hundreds;

  char texts[9][32];
  // "%.3g" is used because nine values and four counts share the 64-byte suffix.
  FormatHistogramLimit(&weight, "%.3g", texts[0], sizeof texts[0]);
  for (int i = 0; i < 8; ++i) FormatHistogramLimit(&limits[i], "%.3g", texts[i + 1], sizeof texts[i + 1]);
  // The text is cut to its 64 bytes.
  FormatSuffixText(r->suffix, ",%d,%d,%d,%d,%s,%s,%s,%s,%s,%s,%s,%s,%s", r->binCount[0],
                r->binCount[1], r->binCount[2], r->binCount[3], texts[0], texts[1], texts[2], texts[3],
                texts[4], texts[5], texts[6], texts[7], texts[8]);

  AppendProcessBuilder(&r->head);
  RewriteWithRepsOne(header, 2);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = static_cast<int32_t>(bins);
  c.workBytes = ClampToInt(bins * (r->hundredsDigit != 0 ? 8 : 4));
  c.processSuffix = AddrOf(r->suffix);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  StepOutputSource(&c);
  return AddrOf(r);
}

// ---- field builders ----

LoggerAddr BuildHistogramFields(LoggerAddr record) {
  HistogramRecord* r = Histogram(record);
  // The fields get one dimension of binCount.
  PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(r->binCount), 1, 1);
  r->samples = 0;
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  // For example, reps 1 with 20 bins stores 20 values at each output.
  r->common.reps = ClampToInt(static_cast<int64_t>(r->common.reps) * r->binCount);
  if (r->common.work != 0)
    std::memset(HostPtr(r->common.work), 0, static_cast<size_t>(r->binCount) * sizeof(float));
  return r->head.builder.next;
}

LoggerAddr BuildHistogram4DFields(LoggerAddr record) {
  Histogram4DRecord* r = Histogram4D(record);
  int32_t bins = r->common.valuesPerElement;
  auto dimension = [&](int i) { return static_cast<uint32_t>(i < r->dimensions ? r->binCount[i] : 1); };
  // With a fourth count below 2 the fields keep up to three dimensions (counts {4,3,2,0} preset
  // 4,3,2); otherwise they form one flat run of all the bins.
  if (r->binCount[3] < 2)
    PresetFieldDimensions(r->tableIndex, dimension(0), dimension(1), dimension(2));
  else
    PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(bins), 1, 1);
  r->samples = 0;
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  // Unlike Histogram, reps is set to the bin total rather than multiplied by it.
  r->common.reps = bins;
  if (r->common.work != 0) std::memset(HostPtr(r->common.work), 0, static_cast<size_t>(bins) * sizeof(float));
  return r->head.builder.next;
}

// ---- executors ----

LoggerAddr RunHistogram(LoggerAddr record) {
  HistogramRecord* r = Histogram(record);
  OutputCommon& c = r->common;
  auto* bins = HostPtr<float>(c.work);
  int32_t n = r->binCount;
  if (bins == nullptr || n <= 0) return r->head.next;
  float d = DisableValue(c);
  // A disable value of 0 or +12345 takes the sample; -12345 skips it and restarts at the next
  // output.
  if (d == 0 || d == kRestartCode) {
    float low = ReadFloatParam(r->low, r->lowCode);
    float high = ReadFloatParam(r->high, r->highCode);
    float weight = ReadFloatParam(r->weight, r->weightCode);
    // Samples are counted before binning, so dropped samples still enlarge the divisor.
    r->samples += 1;
    float x = 0.0f;
    ReadSourceFloats(c, 1, 1, &x);
    int32_t bin = HistogramBin(x, low, high, n);
    // A NaN keeps bin -2 here and is never added.
    if (bin == n)
      bin = r->unitsDigit == 0 ? n - 1 : -1;
    else if (bin == -1)
      bin = r->unitsDigit == 0 ? 0 : -1;
    if (bin >= 0) bins[bin] += weight;
  }
  auto restart = [&] {
    std::memset(bins, 0, static_cast<size_t>(n) * sizeof(float));
    r->samples = 0;
  };
  if (OutputPositionOf(r->tableIndex) == nullptr) {
    // When no record is written, only -12345 clears the bins at once.
    if (d == -kRestartCode) restart();
    return r->head.next;
  }
  bool cumulative = r->hundredsDigit != 0;
  StoreOutputValues(c, r->tableIndex, BinOutputArray(bins, n, cumulative, r->tensDigit10 == 0, r->samples));
  // Non-cumulative bins clear after every output; cumulative bins clear only on ±12345.
  if (!cumulative || std::fabs(d) == kRestartCode) restart();
  return r->head.next;
}

LoggerAddr RunHistogram4D(LoggerAddr record) {
  Histogram4DRecord* r = Histogram4D(record);
  OutputCommon& c = r->common;
  auto* bins = HostPtr<float>(c.work);
  int32_t total = c.valuesPerElement;
  if (bins == nullptr || total <= 0) return r->head.next;
  // Only an exact 0 takes a sample; the 4D form has no restart code.
  if (DisableValue(c) == 0) {
    float weight = ReadFloatParam(r->weight, r->weightCode);
    r->samples += 1;
    // One value a dimension; a value the source does not hold is a NaN, which has no bin.
    float values[kMostDimensions];
    // The clamp keeps the reads within the four-element values array.
    int32_t dimensions = std::clamp(r->dimensions, 0, kMostDimensions);
    int64_t index = 0;
    bool dropped = !ReadSourceFloats(c, dimensions, dimensions, values);
    for (int i = 0; i < dimensions && !dropped; ++i) {
      int32_t n = r->binCount[i];
      float x = values[i];
      int32_t bin = HistogramBin(x, ReadFloatParam(r->low[i], r->lowCode[i]),
                                 ReadFloatParam(r->high[i], r->highCode[i]), n);
      if (bin == -2 || ((bin == n || bin == -1) && r->unitsDigit != 0)) {
        dropped = true;  // outside the limits, or a NaN, which has no bin
        break;
      }
      // The index is built row-major; for example, counts {10,5} with bins 3 and 4 give 3*5+4=19.
      // Out-of-range bins kept under units 0 are clamped to the edge bins.
      index = index * n + std::clamp(bin, 0, n - 1);
    }
    if (!dropped && index >= 0 && index < total) bins[index] += weight;
  }
  // Without an output record the bins are left as they are.
  if (OutputPositionOf(r->tableIndex) == nullptr) return r->head.next;
  bool cumulative = r->hundredsDigit != 0;
  StoreOutputValues(c, r->tableIndex, BinOutputArray(bins, total, cumulative, r->tensDigit10 == 0, r->samples));
  if (!cumulative) {
    std::memset(bins, 0, static_cast<size_t>(total) * sizeof(float));
    r->samples = 0;
  }
  return r->head.next;
}
