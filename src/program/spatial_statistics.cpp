#include "program/spatial_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/spatial_statistics.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "values/address_lookup.h"
#include "values/data_types.h"

namespace {

constexpr uint32_t kClassLong = 0x8000000;
constexpr uint32_t kClassBoolean = 0x2000000;
constexpr uint32_t kClassByte = 0x400000;

// A LONG, BOOLEAN or byte class: integer values, a byte's zero-extended.
bool IsLongClass(uint32_t typeClass) { return (typeClass & ~(kClassBoolean | kClassByte)) == kClassLong; }
bool IsByteClass(uint32_t typeClass) { return IsLongClass(typeClass) && (typeClass & kClassByte) != 0; }

int32_t IntAt(LoggerAddr address) { return LoadAt<int32_t>(HostPtr<void>(address)); }
float FloatAt(const uint8_t* p, int32_t i) { return LoadAt<float>(p + 4 * static_cast<int64_t>(i)); }
int32_t LongAt(const uint8_t* p, int32_t i) { return LoadAt<int32_t>(p + 4 * static_cast<int64_t>(i)); }
bool Invalid(float v) { return IsNanOrInf(FloatBits(v)) != 0; }
void PutFloat(uint8_t* p, int32_t i, float v) { StoreAt<float>(p + 4 * i, v); }
void PutLong(uint8_t* p, int32_t i, int32_t v) { StoreAt<int32_t>(p + 4 * i, v); }

LoggerAddr Evaluated(LoggerAddr fixed, LoggerAddr code, int32_t reps) {
  if (fixed != 0) return fixed;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// True when n values of `size` bytes from `address` lie inside one variable or field. A source whose code
// converts its values gives a single result value, never a run to read.
bool HoldsValues(LoggerAddr address, int64_t n, int64_t size = 4) {
  int64_t end = VariableEndAddress(address);
  return end != 0 && int64_t{address} + size * n <= end;
}

// The swath and the source of a run; false when nothing is to be done.
bool SwathAndSource(const SpatialStatRecord& r, int32_t* n, uint8_t** source) {
  LoggerAddr swath = Evaluated(r.swath, r.swathCode, 0);
  if (swath == 0) return false;
  *n = IntAt(swath);
  if (*n < 1) return false;
  LoggerAddr s = r.swathDynamic != 0 ? EvaluateExpression(r.sourceCode, *n, 0)
                                      : Evaluated(r.source, r.sourceCode, *n);
  if (s == 0 || !HoldsValues(s, *n, r.byteSource != 0 ? 1 : 4)) return false;
  *source = HostPtr<uint8_t>(s);
  return true;
}

// Sorts rows of byte elements by their key byte as the LONG sort sorts LONGs: widened, sorted and
// narrowed back, so that equal keys fall in the same order.
void SortBytes(uint8_t* values, int32_t rows, int32_t rowLength, int32_t key) {
  std::vector<int32_t> longs(values, values + static_cast<int64_t>(rows) * rowLength);
  if (rowLength == 1)
    HeapSortInts(rows, longs.data());
  else
    HeapSortRowsByInt(rows, longs.data(), rowLength, key);
  for (size_t i = 0; i < longs.size(); ++i) values[i] = static_cast<uint8_t>(longs[i]);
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
    r->byteSource = IsByteClass(sourceClass) || ParamHoldsBytes(r->source, r->sourceCode) ? 1 : 0;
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
    } else {
      r->source = GetParamType(&r->sourceCode, header[4], &sourceClass);
      r->secondSource = GetParam(&r->secondSourceCode, header[5]);
    }
    if (IsLongClass(sourceClass)) {
      ReportError("CovSpa must use Float type source.");
      return 0;
    }
    r->head.executor = kExecutorSpatialStatFloat;
  }
  uint32_t destinationClass = 0;
  r->destination = GetParamRepsType(&r->destinationCode, header[1], r->resultCount, &destinationClass);
  r->longDestination = IsLongClass(destinationClass) ? 1 : 0;
  r->byteDestination =
      IsByteClass(destinationClass) || ParamHoldsBytes(r->destination, r->destinationCode) ? 1 : 0;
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
  double sxy = 0, sx = 0, sy = 0;
  int32_t m = n;
  for (int32_t i = 0; i < n; ++i) {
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

LoggerAddr ExecSpatialStatFloat(LoggerAddr record) {
  auto* r = HostPtr<SpatialStatRecord>(record);
  int32_t n = 0;
  uint8_t* src = nullptr;
  if (!SwathAndSource(*r, &n, &src)) return r->head.next;
  int32_t f = 0;
  while (f < n && Invalid(FloatAt(src, f))) ++f;
  int32_t valid = n - f;
  LoggerAddr d = Evaluated(r->destination, r->destinationCode, r->resultCount);
  if (d == 0) return r->head.next;
  uint8_t* dst = HostPtr<uint8_t>(d);
  if (valid == 0) {
    StoreAt<uint32_t>(dst, kNanBits);
    if (r->option == kSpatialMax || r->option == kSpatialMin) PutFloat(dst, 1, 1.0f);
    return r->head.next;
  }
  switch (r->option) {
    case kSpatialMax:
    case kSpatialMin: {
      float best = FloatAt(src, f);
      int32_t position = f;
      for (int32_t i = f + 1; i < n; ++i) {
        float v = FloatAt(src, i);
        if (Invalid(v)) continue;
        if (r->option == kSpatialMax ? v > best : v < best) {
          best = v;
          position = i;
        }
      }
      PutFloat(dst, 0, best);
      PutFloat(dst, 1, static_cast<float>(position + 1));
      break;
    }
    case kSpatialAvg: {
      double sum = FloatAt(src, f);
      for (int32_t i = f + 1; i < n; ++i) {
        float v = FloatAt(src, i);
        if (Invalid(v))
          valid -= 1;
        else
          sum += v;
      }
      PutFloat(dst, 0, static_cast<float>(sum) / static_cast<float>(valid));
      break;
    }
    case kSpatialStdDev: {
      float shift = FloatAt(src, f);
      double s1 = 0, s2 = 0;
      for (int32_t i = f; i < n; ++i) {
        float v = FloatAt(src, i);
        if (Invalid(v)) {
          valid -= 1;
          continue;
        }
        double dv = static_cast<double>(v) - shift;
        s1 += dv;
        s2 += dv * dv;
      }
      auto f1 = static_cast<float>(s1);
      auto f2 = static_cast<float>(s2);
      auto k = static_cast<float>(valid);
      PutFloat(dst, 0, std::sqrt(std::fabs(k * f2 - f1 * f1)) / k);
      break;
    }
    case kSpatialRms: {
      double sum = 0;
      for (int32_t i = f; i < n; ++i) {
        float v = FloatAt(src, i);
        if (Invalid(v))
          valid -= 1;
        else
          sum += static_cast<double>(v) * v;
      }
      PutFloat(dst, 0, static_cast<float>(std::sqrt(sum / valid)));
      break;
    }
    case kSpatialCov: {
      int64_t m = int64_t{n} * r->resultCount;
      auto reps = static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX));
      float a = r->reciprocal;
      float b = r->reciprocalSquared;
      LoggerAddr second = 0;
      if (r->swathDynamic != 0) {
        second = EvaluateExpression(r->secondSourceCode, reps, 0);
        a = 1.0f / static_cast<float>(n);
        b = a * a;
      } else {
        second = Evaluated(r->secondSource, r->secondSourceCode, reps);
      }
      if (second == 0 || !HoldsValues(second, m)) return r->head.next;
      const auto* x = reinterpret_cast<const float*>(src);
      const auto* y = HostPtr<const float>(second);
      for (int32_t k = 0; k < r->resultCount; ++k)
        PutFloat(dst, k, CovarianceOfSets(n, x, y + static_cast<int64_t>(k) * n, a, b));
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
  uint8_t* src = nullptr;
  if (!SwathAndSource(*r, &n, &src)) return r->head.next;
  LoggerAddr d = Evaluated(r->destination, r->destinationCode, r->resultCount);
  if (d == 0) return r->head.next;
  uint8_t* dst = HostPtr<uint8_t>(d);
  bool toLong = r->longDestination != 0;
  // A byte destination takes the low byte of each integer result, one byte a result.
  auto putLong = [&](int32_t i, int32_t v) {
    if (r->byteDestination != 0)
      dst[i] = static_cast<uint8_t>(v);
    else
      PutLong(dst, i, v);
  };
  auto put = [&](int32_t i, double v) {
    if (toLong)
      putLong(i, static_cast<int32_t>(std::trunc(v)));
    else
      PutFloat(dst, i, static_cast<float>(v));
  };
  // A byte source is read one zero-extended byte an element.
  bool bytes = r->byteSource != 0;
  auto value = [&](int32_t i) { return bytes ? int32_t{src[i]} : LongAt(src, i); };
  switch (r->option) {
    case kSpatialMax:
    case kSpatialMin: {
      int32_t best = value(0);
      int32_t position = 0;
      for (int32_t i = 1; i < n; ++i) {
        int32_t v = value(i);
        if (r->option == kSpatialMax ? v > best : v < best) {
          best = v;
          position = i;
        }
      }
      if (toLong) {
        putLong(0, best);
        putLong(1, position + 1);
      } else {
        PutFloat(dst, 0, static_cast<float>(best));
        PutFloat(dst, 1, static_cast<float>(position + 1));
      }
      break;
    }
    case kSpatialAvg: {
      int64_t sum = 0;
      for (int32_t i = 0; i < n; ++i) sum += value(i);
      if (toLong)
        putLong(0, static_cast<int32_t>(sum / n));
      else
        PutFloat(dst, 0, static_cast<float>(static_cast<double>(sum)) / static_cast<float>(n));
      break;
    }
    case kSpatialStdDev: {
      // The logger's 64-bit sums wrap; unsigned arithmetic keeps that defined.
      int32_t shift = value(0);
      uint64_t s1 = 0, s2 = 0;
      for (int32_t i = 0; i < n; ++i) {
        uint64_t dv = static_cast<uint64_t>(int64_t{value(i)} - shift);
        s1 += dv;
        s2 += dv * dv;
      }
      auto diff = static_cast<int64_t>(static_cast<uint64_t>(n) * s2 - s1 * s1);
      float root = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(diff))));
      float result = root / static_cast<float>(n);
      put(0, result);
      break;
    }
    case kSpatialRms: {
      uint64_t sum = 0;
      for (int32_t i = 0; i < n; ++i) {
        int64_t v = value(i);
        sum += static_cast<uint64_t>(v * v);
      }
      auto result = static_cast<float>(std::sqrt(static_cast<double>(static_cast<int64_t>(sum)) / n));
      put(0, result);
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
  r->destinationClass &= ~kClassBoolean;
  if ((sourceClass & ~kClassBoolean) != r->destinationClass)
    ReportError("Source and Dest types must be the same.");
  if (ParamHoldsBytes(r->destination, r->destinationCode)) r->destinationClass |= kClassByte;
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
  int32_t rows = CheckSortShape(r, &r->rowLength, &r->keyColumn, r->destination, &r->source);
  if (rows == kSortShapeFailed)
    ReportError("Illegal N parameter");
  else if (rows > 0)
    r->count = rows;
  return AddrOf(r);
}

int32_t CheckSortShape(const SortSpaRecord* record, int32_t* rowLength, int32_t* keyColumn,
                       LoggerAddr destination, LoggerAddr* source) {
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
  // Elements are words, or single bytes for a byte (UINT1) array.
  int64_t unit = s->type == kTypeUint1 ? 1 : 4;
  int64_t sourceEnd = VariableEndAddress(*source);
  int64_t sourceStart = (sourceEnd - s->bytes) / unit * unit;
  int64_t index = (int64_t{*source} - sourceStart) / unit;
  int64_t key = index % length;
  int64_t rowStart = sourceStart + (index - key) * unit;
  rows = std::min(rows, (sourceEnd - rowStart) / (length * unit));
  int64_t destinationEnd = VariableEndAddress(destination);
  rows = std::min(rows, (destinationEnd - int64_t{destination}) / (length * unit));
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
  bool longs = (r->destinationClass & kClassLong) != 0;
  int64_t unit = (r->destinationClass & kClassByte) != 0 ? 1 : 4;
  if (r->dimension != 0) {
    int32_t rows = r->count;
    int32_t length = r->rowLength;
    int32_t key = r->keyColumn;
    // Addresses known only at run time take their shape on every run: the source row start moves.
    if (length == 0 || r->source == 0 || r->destination == 0) {
      rows = CheckSortShape(r, &length, &key, destination, &source);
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
    int64_t bytes = int64_t{rows} * length * unit;
    if (source != destination)
      std::memmove(HostPtr<uint8_t>(destination), HostPtr<uint8_t>(source), static_cast<size_t>(bytes));
    if (unit == 1)
      SortBytes(HostPtr<uint8_t>(destination), rows, length, key);
    else if (longs)
      HeapSortRowsByInt(rows, HostPtr<int32_t>(destination), length, key);
    else
      HeapSortRowsByFloat(rows, HostPtr<float>(destination), length, key);
    return r->head.next;
  }
  // The run is bounded by both variables' ends.
  int64_t sourceEnd = VariableEndAddress(source);
  int64_t destinationEnd = VariableEndAddress(destination);
  int64_t n = r->count;
  n = std::min(n, (sourceEnd - int64_t{source}) / unit);
  n = std::min(n, (destinationEnd - int64_t{destination}) / unit);
  if (sourceEnd == 0 || destinationEnd == 0 || n < 1) return r->head.next;
  if (source != destination)
    std::memmove(HostPtr<uint8_t>(destination), HostPtr<uint8_t>(source), static_cast<size_t>(n * unit));
  if (unit == 1)
    SortBytes(HostPtr<uint8_t>(destination), static_cast<int32_t>(n), 1, 0);
  else if (longs)
    HeapSortInts(static_cast<int32_t>(n), HostPtr<int32_t>(destination));
  else
    HeapSortFloats(static_cast<int32_t>(n), HostPtr<float>(destination));
  return r->head.next;
}
