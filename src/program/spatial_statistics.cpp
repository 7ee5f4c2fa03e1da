#include "program/spatial_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/spatial_statistics.h"
#include "base/host_platform.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "values/data_types.h"
#include "values/value_conversions.h"

namespace {


// A LONG or BOOLEAN class (a byte element's too): integer values.
bool IsLongClass(uint32_t typeClass) { return (typeClass & ~(kParamBoolean | kParamByteElement)) == kParamLong; }

int32_t IntAt(LoggerAddr address) { return LoadAt<int32_t>(HostPtr<void>(address)); }
bool Invalid(float v) { return IsNanOrInf(FloatBits(v)) != 0; }
bool Invalid(double v) { return !std::isfinite(v); }
// The all-ones NaN the statistics give for no value, carried through a DOUBLE as it is.
double NoValue() { return static_cast<double>(BitsToFloat(kNanBits)); }

LoggerAddr Evaluated(LoggerAddr fixed, LoggerAddr code, int32_t reps) {
  if (fixed != 0) return fixed;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// Value i of a run of integers as the integer executor takes it: a LONG's or BOOLEAN's word as it is, a
// byte zero-extended, any other type its value truncated; a value the run does not hold (past an
// expression's one value or a field's last element) the LONG NaN, 80000000 hex, taken as any value.
int32_t IntegerAt(const ValueRun& run, int32_t i) {
  DataType type = 0;
  const uint8_t* p = RunValueAt(run, i, &type);
  if (p == nullptr) return static_cast<int32_t>(kLongNoValue);
  switch (type) {
    case kTypeLong:
    case kTypeBoolean:
      return LoadAt<int32_t>(p);
    case kTypeUint1:
      return *p;
    default:
      return DoubleToInt(ReadRunValue(run, i));
  }
}

// A set of values for a swath of n: a variable must hold them all (an element too near its variable's
// end gives nothing to work on); a value no variable holds gives what it holds, each value past it NaN:
// a constant, an expression's or a Function's result one value, a field of a table its elements from the
// one named to the field's end.
bool HoldsSwath(const ValueRun& run, int64_t n) {
  return run.at != 0 && (!run.variable || (n <= INT32_MAX && RunHolds(run, static_cast<int32_t>(n - 1))));
}

// Of the first n values of a run, those it holds (all of them for a variable, which must hold them).
int32_t HeldOf(const ValueRun& run, int32_t n) { return run.variable ? n : std::clamp(run.count, 0, n); }

// The population covariance of n pairs of which the first `read` are in x and y and the others have a
// NaN; pairs with a NaN or infinite value are skipped. a and b are 1/n and its square.
float CovarianceOfRead(int32_t n, int32_t read, const float* x, const float* y, float a, float b) {
  double sxy = 0, sx = 0, sy = 0;
  int32_t m = read;
  for (int32_t i = 0; i < read; ++i) {
    float xi = LoadAt<float>(x + i);
    float yi = LoadAt<float>(y + i);
    if (Invalid(xi) || Invalid(yi)) {
      m -= 1;
      continue;
    }
    sxy += static_cast<double>(xi) * yi;
    sx += xi;
    sy += yi;
  }
  auto fxy = static_cast<float>(sxy);
  auto fx = static_cast<float>(sx);
  auto fy = static_cast<float>(sy);
  if (m != n) {
    float c = 1.0f / static_cast<float>(m);
    return (fxy - fx * fy * c) * c;
  }
  return fxy * a - fx * fy * b;
}

// The swath and the source of a run; false when nothing is to be done.
bool SwathAndSource(SpatialStatRecord& r, int32_t* n, ValueRun* source) {
  LoggerAddr swath = Evaluated(r.swath, r.swathCode, 0);
  if (swath == 0) return false;
  // By its declared type: a two-byte member's own two bytes, never the member after it.
  *n = IntegerAt(ParamValueRun(swath, kParamLong, nullptr), 0);
  if (*n < 1) return false;
  *source = r.swathDynamic != 0 ? ParamRunNow(0, r.sourceCode, *n, &r.warned)
                                : ParamRunNow(r.source, r.sourceCode, *n, &r.warned);
  return HoldsSwath(*source, *n);
}

// Sorts `rows` rows of `length` values of a type the word sorts do not take (bytes, DOUBLE, two-byte
// values): the key column's ranks are sorted by the LONG row sort with each row's number beside them, so
// that rows of equal keys fall in the order the word sorts give them; NaN keys rank first.
void SortByRank(const ValueRun& source, const ValueRun& destination, int32_t rows, int32_t length,
                int32_t key) {
  std::vector<double> values(static_cast<size_t>(rows) * length);
  for (size_t i = 0; i < values.size(); ++i) values[i] = ReadRunValue(source, static_cast<int32_t>(i));
  std::vector<double> keys;
  for (int32_t i = 0; i < rows; ++i) keys.push_back(values[static_cast<size_t>(i) * length + key]);
  std::vector<double> order = keys;
  std::sort(order.begin(), order.end(), [](double a, double b) {
    return std::isnan(a) ? !std::isnan(b) : (!std::isnan(b) && a < b);
  });
  std::vector<int32_t> ranked(static_cast<size_t>(rows) * 2);
  for (int32_t i = 0; i < rows; ++i) {
    double k = keys[static_cast<size_t>(i)];
    auto at = std::isnan(k) ? order.begin()
                            : std::lower_bound(order.begin(), order.end(), k, [](double a, double b) {
                                return std::isnan(a) || a < b;
                              });
    ranked[2 * static_cast<size_t>(i)] = static_cast<int32_t>(at - order.begin());
    ranked[2 * static_cast<size_t>(i) + 1] = i;
  }
  HeapSortRowsByInt(rows, ranked.data(), 2, 0);
  for (int32_t i = 0; i < rows; ++i) {
    size_t from = static_cast<size_t>(ranked[2 * static_cast<size_t>(i) + 1]) * length;
    for (int32_t k = 0; k < length; ++k)
      StoreRunValue(destination, i * length + k, values[from + static_cast<size_t>(k)]);
  }
}

}  // namespace

LoggerAddr CompileSpatialStat(uint32_t* header, int option) {
  auto* r = static_cast<SpatialStatRecord*>(MemAlloc(sizeof(SpatialStatRecord)));
  uint32_t sourceClass = 0;
  if (option != kSpatialCov) {
    r->swath = GetParam(&r->swathCode, header[2]);
    r->resultCount = option == kSpatialMax || option == kSpatialMin ? 2 : 1;
    r->swathDynamic = (header[2] & kParamNotConstant) != 0 || r->swath == 0 ? 1 : 0;
    if (r->swathDynamic == 0)
      r->source = GetParamRepsType(&r->sourceCode, header[3], IntAt(r->swath), &sourceClass);
    else
      r->source = GetParamType(&r->sourceCode, header[3], &sourceClass);
    r->head.executor = IsLongClass(sourceClass) ? kExecutorSpatialStatLong : kExecutorSpatialStatFloat;
  } else {
    r->resultCount = static_cast<int32_t>(header[2]);
    r->swath = GetParam(&r->swathCode, header[3]);
    r->swathDynamic = (header[3] & kParamNotConstant) != 0 || r->swath == 0 ? 1 : 0;
    if (r->swathDynamic == 0) {
      int32_t swath = IntAt(r->swath);
      r->reciprocal = 1.0f / static_cast<float>(swath);
      r->reciprocalSquared = r->reciprocal * r->reciprocal;
      r->source = GetParamRepsType(&r->sourceCode, header[4], swath, &sourceClass);
      int64_t values = int64_t{r->resultCount} * swath;
      auto further = static_cast<int32_t>(std::clamp<int64_t>(values, INT32_MIN, INT32_MAX));
      r->secondSource = GetParamReps(&r->secondSourceCode, header[5], further);
      r->secondSourceCode = FieldElementsCode(r->secondSourceCode);
    } else {
      r->source = GetParamType(&r->sourceCode, header[4], &sourceClass);
      r->secondSource = GetParam(&r->secondSourceCode, header[5]);
      r->secondSourceCode = FieldElementsCode(r->secondSourceCode);
    }
    if (r->secondSource == 0) r->secondSourceCode = SteppedCode(r->secondSourceCode);
    if (IsLongClass(sourceClass)) {
      ReportError("CovSpa must use Float type source.");
      return 0;
    }
    r->head.executor = kExecutorSpatialStatFloat;
  }
  // The source's values are stepped through, each read by the type of the variable holding it; a field
  // of a table compiled for one value (the swath known only at run time, or a name after "Settings.",
  // compiled as the program is read) is read for its elements.
  if (r->source == 0) r->sourceCode = SteppedCode(r->sourceCode);
  r->sourceCode = FieldElementsCode(r->sourceCode);
  uint32_t destinationClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[1], r->resultCount, &destinationClass);
  r->longDestination = IsLongClass(destinationClass) ? 1 : 0;
  if (r->longDestination != 0 && !IsLongClass(sourceClass)) ReportError("Dest type must be Float.");
  r->option = static_cast<uint8_t>(option);
  return AddrOf(r);
}

LoggerAddr CompileMaxSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialMax); }
LoggerAddr CompileMinSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialMin); }
LoggerAddr CompileAvgSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialAvg); }
LoggerAddr CompileStdDevSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialStdDev); }
LoggerAddr CompileRMSSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialRms); }
LoggerAddr CompileCovSpa(uint32_t* header) { return CompileSpatialStat(header, kSpatialCov); }

float CovarianceOfSets(int32_t n, const float* x, const float* y, float a, float b) {
  return CovarianceOfRead(n, n, x, y, a, b);
}

LoggerAddr ExecSpatialStatFloat(LoggerAddr record) {
  auto* r = HostPtr<SpatialStatRecord>(record);
  int32_t n = 0;
  ValueRun src;
  if (!SwathAndSource(*r, &n, &src)) return r->head.next;
  auto value = [&](int32_t i) { return ReadRunValue(src, i); };
  // The values past those the source holds are NaN, which every statistic skips: only the held ones
  // are read.
  const int32_t held = HeldOf(src, n);
  int32_t f = 0;
  while (f < held && Invalid(value(f))) ++f;
  int32_t valid = held - f;
  ValueRun dst = ParamRunNow(r->destination, r->destinationCode, r->resultCount, &r->warned);
  if (dst.at == 0) return r->head.next;
  if (valid == 0) {
    StoreRunValue(dst, 0, NoValue());
    if (r->option == kSpatialMax || r->option == kSpatialMin) StoreRunValue(dst, 1, 1.0);
    return r->head.next;
  }
  switch (r->option) {
    case kSpatialMax:
    case kSpatialMin: {
      double best = value(f);
      int32_t position = f;
      for (int32_t i = f + 1; i < held; ++i) {
        double v = value(i);
        if (Invalid(v)) continue;
        if (r->option == kSpatialMax ? v > best : v < best) {
          best = v;
          position = i;
        }
      }
      StoreRunValue(dst, 0, best);
      StoreRunValue(dst, 1, static_cast<float>(position + 1));
      break;
    }
    case kSpatialAvg: {
      double sum = value(f);
      for (int32_t i = f + 1; i < held; ++i) {
        double v = value(i);
        if (Invalid(v))
          valid -= 1;
        else
          sum += v;
      }
      StoreRunValue(dst, 0, static_cast<float>(sum) / static_cast<float>(valid));
      break;
    }
    case kSpatialStdDev: {
      double shift = value(f);
      double s1 = 0, s2 = 0;
      for (int32_t i = f; i < held; ++i) {
        double v = value(i);
        if (Invalid(v)) {
          valid -= 1;
          continue;
        }
        double dv = v - shift;
        s1 += dv;
        s2 += dv * dv;
      }
      auto f1 = static_cast<float>(s1);
      auto f2 = static_cast<float>(s2);
      auto k = static_cast<float>(valid);
      StoreRunValue(dst, 0, std::sqrt(std::fabs(k * f2 - f1 * f1)) / k);
      break;
    }
    case kSpatialRms: {
      double sum = 0;
      for (int32_t i = f; i < held; ++i) {
        double v = value(i);
        if (Invalid(v))
          valid -= 1;
        else
          sum += v * v;
      }
      StoreRunValue(dst, 0, static_cast<float>(std::sqrt(sum / valid)));
      break;
    }
    case kSpatialCov: {
      int64_t m = int64_t{n} * r->resultCount;
      auto reps = static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX));
      float a = r->reciprocal;
      float b = r->reciprocalSquared;
      ValueRun second;
      if (r->swathDynamic != 0) {
        second = ParamRunNow(0, r->secondSourceCode, reps, &r->warned);
        a = 1.0f / static_cast<float>(n);
        b = a * a;
      } else {
        second = ParamRunNow(r->secondSource, r->secondSourceCode, reps, &r->warned);
      }
      if (m != reps || !HoldsSwath(second, m)) return r->head.next;
      // A pair past the values either set holds has a NaN: it is skipped, so only the pairs before
      // them are read.
      std::vector<float> x(static_cast<size_t>(held));
      for (int32_t i = 0; i < held; ++i) x[static_cast<size_t>(i)] = static_cast<float>(value(i));
      for (int32_t k = 0; k < r->resultCount; ++k) {
        int64_t first = int64_t{k} * n;
        auto read = static_cast<int32_t>(std::clamp<int64_t>(HeldOf(second, reps) - first, 0, held));
        std::vector<float> y(static_cast<size_t>(read));
        for (int32_t i = 0; i < read; ++i)
          y[static_cast<size_t>(i)] = static_cast<float>(ReadRunValue(second, static_cast<int32_t>(first + i)));
        StoreRunValue(dst, k, CovarianceOfRead(n, read, x.data(), y.data(), a, b));
      }
      break;
    }
    default:
      break;
  }
  return r->head.next;
}

LoggerAddr ExecSpatialStatLong(LoggerAddr record) {
  auto* r = HostPtr<SpatialStatRecord>(record);
  int32_t n = 0;
  ValueRun src;
  if (!SwathAndSource(*r, &n, &src)) return r->head.next;
  ValueRun dst = ParamRunNow(r->destination, r->destinationCode, r->resultCount, &r->warned);
  if (dst.at == 0) return r->head.next;
  bool toLong = r->longDestination != 0;
  // An integer destination takes each result as an integer (a byte its low byte), a FLOAT or DOUBLE one
  // the float.
  auto put = [&](int32_t i, double v) {
    StoreRunValue(dst, i, toLong ? std::trunc(v) : static_cast<float>(v));
  };
  auto value = [&](int32_t i) { return IntegerAt(src, i); };
  // The values past those the source holds are each the LONG NaN: the held ones are read, and the others
  // count all at once (`tail` of them), as many additions of the same value would.
  const int32_t held = HeldOf(src, n);
  const auto tail = static_cast<uint64_t>(n - held);
  const auto noValue = static_cast<int32_t>(kLongNoValue);
  switch (r->option) {
    case kSpatialMax:
    case kSpatialMin: {
      // Ties keep the first: one value past those held stands for them all.
      const int32_t seen = tail > 0 ? held + 1 : held;
      int32_t best = value(0);
      int32_t position = 0;
      for (int32_t i = 1; i < seen; ++i) {
        int32_t v = value(i);
        if (r->option == kSpatialMax ? v > best : v < best) {
          best = v;
          position = i;
        }
      }
      put(0, best);
      put(1, position + 1);
      break;
    }
    case kSpatialAvg: {
      int64_t sum = static_cast<int64_t>(tail) * noValue;
      for (int32_t i = 0; i < held; ++i) sum += value(i);
      if (toLong)
        put(0, static_cast<double>(sum / n));
      else
        put(0, static_cast<float>(static_cast<double>(sum)) / static_cast<float>(n));
      break;
    }
    case kSpatialStdDev: {
      // The logger's 64-bit sums wrap; unsigned arithmetic keeps that defined (a product wraps as the
      // sum of as many terms does).
      int32_t shift = value(0);
      uint64_t s1 = 0, s2 = 0;
      auto add = [&](int32_t v, uint64_t times) {
        uint64_t dv = static_cast<uint64_t>(int64_t{v} - shift);
        s1 += dv * times;
        s2 += dv * dv * times;
      };
      for (int32_t i = 0; i < held; ++i) add(value(i), 1);
      add(noValue, tail);
      auto diff = static_cast<int64_t>(static_cast<uint64_t>(n) * s2 - s1 * s1);
      float root = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(diff))));
      put(0, root / static_cast<float>(n));
      break;
    }
    case kSpatialRms: {
      auto square = [](int32_t v) { return static_cast<uint64_t>(int64_t{v} * v); };
      uint64_t sum = square(noValue) * tail;
      for (int32_t i = 0; i < held; ++i) sum += square(value(i));
      put(0, static_cast<float>(std::sqrt(static_cast<double>(static_cast<int64_t>(sum)) / n)));
      break;
    }
    default:
      break;
  }
  return r->head.next;
}

// ---- SortSpa ----

LoggerAddr CompileSortSpa(uint32_t* header) {
  auto* r = NewRecord<SortSpaRecord>(kExecutorSortSpa);
  r->count = static_cast<int32_t>(header[2]);
  uint32_t sourceClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[1], r->count, &r->destinationClass);
  r->source = GetParamRepsType(&r->sourceCode, header[3], r->count, &sourceClass);
  // A field of a table compiled for one value (a name after "Settings.", compiled as the program is
  // read) is read for its elements.
  if (r->source == 0) r->sourceCode = FieldElementsCode(r->sourceCode);
  r->destinationClass &= ~kParamBoolean;
  if ((sourceClass & ~kParamBoolean) != r->destinationClass)
    ReportError("Source and Dest types must be the same.");
  uint32_t word = header[4];
  if (word == 0 || word == kOmittedParam) return AddrOf(r);
  LoggerAddr code = 0;
  LoggerAddr at = GetParam(&code, word);
  int32_t dimension = at != 0 && IsConstParam(&header[4]) != 0 ? IntAt(at) : 0;
  if (dimension < 1 || dimension > 3) {
    ReportError("Dimension must be a constant 1,2 or 3");
    return AddrOf(r);
  }
  r->dimension = dimension == 1 ? 0 : dimension;
  if (r->dimension == 0) return AddrOf(r);
  // The checks count the rows in the source's elements; the run copies the rows that the destination's
  // own elements hold. When none does, the shape is left unknown for the run to find and warn of.
  LoggerAddr runSource = r->source;
  int32_t runLength = 0, runKey = 0;
  int32_t runRows = SortShape(r, &runLength, &runKey, r->destination, &runSource, true);
  int32_t rows = CheckSortShape(r, &r->rowLength, &r->keyColumn, r->destination, &r->source);
  if (rows == kSortShapeFailed) {
    ReportError("Illegal N parameter");
  } else if (rows > 0) {
    if (runRows > 0) r->count = runRows;
    r->rowLength = runRows > 0 ? runLength : 0;
  }
  return AddrOf(r);
}

int32_t CheckSortShape(const SortSpaRecord* record, int32_t* rowLength, int32_t* keyColumn,
                       LoggerAddr destination, LoggerAddr* source) {
  return SortShape(record, rowLength, keyColumn, destination, source, false);
}

int32_t SortShape(const SortSpaRecord* record, int32_t* rowLength, int32_t* keyColumn, LoggerAddr destination,
                  LoggerAddr* source, bool ownValues) {
  const auto* s = HostPtr<const FieldRecord>(FindVariableByAddress(*source));
  const auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(destination));
  if (s == nullptr || d == nullptr) {
    *rowLength = 0;
    return 0;
  }
  auto dim = [](uint32_t v) { return static_cast<int64_t>(v); };
  int64_t count = record->count;
  int64_t rows = std::min(count, dim(s->d1));
  int64_t length = 0;
  if (record->dimension == 2) {
    if (s->d3 >= 2) {
      rows = std::min(count, dim(s->d2));
      length = s->d3;
    } else {
      length = s->d2;
    }
    int64_t destinationLength = d->d3 >= 2 ? dim(d->d3) : dim(d->d2);
    if (destinationLength != length) return kSortShapeFailed;
    rows = std::min(rows, d->d3 >= 2 ? dim(d->d2) : dim(d->d1));
  } else {
    length = dim(s->d2) * s->d3;
    if (length != dim(d->d2) * d->d3) return kSortShapeFailed;
    rows = std::min(rows, dim(d->d1));
  }
  if (length < 1) return kSortShapeFailed;
  // Elements are as wide as the source's declared type (a byte, a word, a DOUBLE); the values' own shape
  // takes the destination's elements by its own type, up to its last element.
  auto width = [](LoggerAddr at, const FieldRecord* f) {
    return int64_t{TypedValueRun(at, static_cast<DataType>(f->type), 0, false, nullptr).size};
  };
  int64_t unit = width(*source, s);
  int64_t destinationUnit = ownValues ? width(destination, d) : unit;
  LoggerAddr descriptor = 0;
  int64_t sourceEnd = VariableEndAddress(*source);
  int64_t sourceStart = (sourceEnd - s->bytes) / unit * unit;
  int64_t index = (int64_t{*source} - sourceStart) / unit;
  int64_t key = index % length;
  int64_t rowStart = sourceStart + (index - key) * unit;
  int64_t sourceValuesEnd = ownValues ? OwnValuesEnd(*source, &descriptor) : sourceEnd;
  rows = std::min(rows, (sourceValuesEnd - rowStart) / (length * unit));
  int64_t destinationEnd = ownValues ? OwnValuesEnd(destination, &descriptor) : VariableEndAddress(destination);
  rows = std::min(rows, (destinationEnd - int64_t{destination}) / (length * destinationUnit));
  if (rows < 1) return kSortShapeFailed;
  *rowLength = static_cast<int32_t>(length);
  *keyColumn = static_cast<int32_t>(key);
  *source = static_cast<LoggerAddr>(rowStart);
  return static_cast<int32_t>(rows);
}

LoggerAddr ExecSortSpa(LoggerAddr record) {
  auto* r = HostPtr<SortSpaRecord>(record);
  LoggerAddr source = Evaluated(r->source, r->sourceCode, 0);
  LoggerAddr destination = Evaluated(r->destination, r->destinationCode, 0);
  if (source == 0 || destination == 0) return r->head.next;
  int32_t rows = r->count;
  int32_t length = 1;
  int32_t key = 0;
  if (r->dimension != 0) {
    length = r->rowLength;
    key = r->keyColumn;
    // Addresses known only at run time take their shape on every run: the source row start moves.
    if (length == 0 || r->source == 0 || r->destination == 0) {
      rows = SortShape(r, &length, &key, destination, &source, true);
      if (rows == kSortShapeFailed || rows == 0) {
        ReportWarning("Illegal array parameter");
        return r->head.next;
      }
      if (r->source != 0 && r->destination != 0) {
        r->rowLength = length;
        r->keyColumn = key;
        r->count = rows;
        r->source = source;
      }
    }
  }
  // Both runs by their declared types, bounded by their variables' ends.
  ValueRun from = ParamValueRun(source, r->destinationClass, nullptr);
  ValueRun to = ParamValueRun(destination, r->destinationClass, nullptr);
  if (!to.variable) return r->head.next;
  if (!from.variable) {
    // A source that no variable holds (a field of a table, a `Public.` name, an expression's or a
    // Function's result) has no rows, but its values sort: those it holds, each value past them NaN.
    if (r->dimension != 0) return r->head.next;
    from = ParamRunAt(r->source, r->sourceCode, source, nullptr);
    rows = std::min(rows, to.count);
    if (rows >= 1) SortByRank(from, to, rows, 1, 0);
    return r->head.next;
  }
  if (r->dimension == 0) rows = std::min({rows, from.count, to.count});
  int64_t values = int64_t{rows} * length;
  if (rows < 1 || values > from.count || values > to.count) return r->head.next;
  bool words = from.type == to.type && (from.type == kTypeFloat || from.type == kTypeLong ||
                                        from.type == kTypeBoolean);
  if (!words) {
    SortByRank(from, to, rows, length, key);
    return r->head.next;
  }
  if (source != destination)
    std::memmove(HostPtr<uint8_t>(destination), HostPtr<uint8_t>(source), static_cast<size_t>(values * 4));
  bool longs = from.type != kTypeFloat;
  if (r->dimension != 0) {
    if (longs)
      HeapSortRowsByInt(rows, HostPtr<int32_t>(destination), length, key);
    else
      HeapSortRowsByFloat(rows, HostPtr<float>(destination), length, key);
  } else if (longs) {
    HeapSortInts(rows, HostPtr<int32_t>(destination));
  } else {
    HeapSortFloats(rows, HostPtr<float>(destination));
  }
  return r->head.next;
}
