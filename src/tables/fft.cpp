#include "tables/fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/fft.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "values/address_lookup.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "tables/field_naming.h"
#include "tables/table_instructions.h"
#include "tables/tables_services.h"
#include "values/value_conversions.h"
#include "statements/instruction_index.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kRawOption = 100;

FFTRecord* Fft(LoggerAddr record) { return HostPtr<FFTRecord>(record); }

void RotationPair(float* pair, float angle) {
  float s = std::sin(0.5f * angle);
  pair[0] = -2.0f * s * s;
  pair[1] = -std::sin(angle);
}

// w += w x (wpr + i wpi): the next rotation.
void Rotate(float& wr, float& wi, float wpr, float wpi) {
  float old = wr;
  wr += wr * wpr - wi * wpi;
  wi += wi * wpr + old * wpi;
}

// "%s must be of length >= %d." when the variable at `source` holds fewer than `values` FLOATs from it.
void CheckSourceLength(LoggerAddr source, int64_t values) {
  if (source == 0) return;
  LoggerAddr end = VariableEndAddress(source);
  LoggerAddr descriptor = FindVariableByAddress(source);
  if (end == 0 || descriptor == 0) return;
  if ((static_cast<int64_t>(end) - source) / 4 >= values) return;
  ReportError("%s must be of length >= %d.", FieldName(HostPtr<const FieldRecord>(descriptor)),
              ClampToInt(values));
}

// FFTSpa's frequency array: the frequency of each output bin becomes the variable's initial values.
void FillFrequencies(uint32_t word, int32_t half, float span) {
  LoggerAddr code = 0;
  LoggerAddr at = GetParam(&code, word);
  // The array is optional, so it is compiled as a value: a LONG, byte or DOUBLE array comes as its load
  // and a conversion, which names no variable. The code that names the element instead finds it.
  LoggerAddr stepped = at == 0 ? SteppedCode(code) : code;
  if (stepped != code) {
    // An element: the array's first, whatever its indices; the array whole: its short form alone, which
    // has no index to evaluate now.
    at = FirstElementAddress(stepped);
    if (at == 0 && (OpOf(HostPtr<const uint32_t>(stepped)[0]) & kOpBaseMask) == kOpShort0)
      at = EvaluateExpression(stepped, 0, 0);
  }
  LoggerAddr runEnd = 0;
  LoggerAddr descriptor = 0;
  LoggerAddr end = at != 0 ? VariableBoundsByAddress(at, &runEnd, &descriptor) : 0;
  auto* d = HostPtr<FieldRecord>(descriptor);
  if (d == nullptr || d->type == kTypeString || d->bytes == 0) return;
  LoggerAddr first = 0;
  if (IsVariableDescriptor(d)) {
    VariableRecord* v = VariableRecordOf(d);
    if (v->initialValues == 0) v->initialValues = AddrOf(MemAlloc(static_cast<int32_t>(d->bytes)));
    first = v->initialValues;
  } else {
    // A structure member: its values lie in the structure variable's own record (of the element of a
    // structure array named), which is laid out already and keeps them into the run.
    first = end - d->bytes;
  }
  // Each value as a store of the number gives it by the array's type (a byte or LONG truncated, a
  // DOUBLE exactly), never past the array's bytes; a type that holds no number takes none.
  int64_t count = std::min<int64_t>(d->count, d->bytes / std::max(1, ElementSize(d)));
  ValueRun values = TypedValueRun(first, d->type, ClampToInt(count), true, nullptr);
  if (values.size != ElementSize(d)) return;
  int64_t filled = std::min<int64_t>(count, static_cast<int64_t>(half) + 1);
  for (int32_t i = 0; i < values.count; ++i)
    StoreRunValue(values, i, i < filled ? static_cast<float>(i) / span : 0.0f);
}

// Option 100 and more: the source values themselves; values beyond the N samples read as NaN.
void StoreRawSamples(const FFTRecord* r) {
  const OutputCommon& c = r->common;
  uint8_t* out = OutputPositionOf(r->tableIndex);
  if (out == nullptr) return;
  int32_t count = c.reps;
  int32_t elementBytes = count > 0 ? c.outputBytes / count : 0;
  int32_t samples = std::clamp(r->n, 0, count);
  std::vector<float> values(static_cast<size_t>(std::max(count, 0)), std::numeric_limits<float>::quiet_NaN());
  ReadSourceFloats(c, samples, samples, values.data());
  uint32_t one[3] = {1, static_cast<uint32_t>(c.dataType), static_cast<uint32_t>(elementBytes)};
  for (int32_t i = 0; i < count; ++i)
    StoreValuesAsType(&values[static_cast<size_t>(i)], one, out + static_cast<int64_t>(i) * elementBytes);
  AdvanceOutputPosition(r->tableIndex, c.outputBytes);
}

// Amplitudes, phases or powers from the N/2 + 1 complex pairs.
void ApplyOption(float* data, int32_t half, int32_t option, float scale) {
  if (option < 1 || option > 4) return;
  for (int32_t k = 0; k <= half; ++k) {
    float re = data[2 * k];
    float im = data[2 * k + 1];
    float power = re * re + im * im;
    if (option == 2) {
      data[2 * k] = std::sqrt(power) * scale;
      data[2 * k + 1] = std::atan2(im, re);
    } else {
      data[k] = (option == 1 ? std::sqrt(power) : power) * scale;
    }
  }
  // The first and the last amplitude or power are halved (once when they are the same).
  int32_t step = option == 2 ? 2 : 1;
  data[0] *= 0.5f;
  if (half > 0) data[step * half] *= 0.5f;
}

}  // namespace

// ---- the transform ----

void MakeFFTRotations(float* table, int32_t half, int32_t direction) {
  if (table == nullptr || half <= 0) return;
  float first = kPi / static_cast<float>(half);
  RotationPair(table, direction < 0 ? -first : first);
  int32_t pair = 1;
  for (int64_t m = 2; m < 2 * static_cast<int64_t>(half); m *= 2, ++pair)
    RotationPair(table + 2 * pair, 2.0f * kPi / (static_cast<float>(direction) * static_cast<float>(m)));
}

void ComplexFFT(float* data, int32_t points, const float* stageRotations) {
  int64_t n = 2 * static_cast<int64_t>(points);
  // Bit reversal of the complex points.
  for (int64_t i = 0, j = 0; i < n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    int64_t m = points;
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  // Butterflies, stage by stage.
  int32_t stage = 0;
  for (int64_t span = 2; span < n; span *= 2, ++stage) {
    float wpr = stageRotations[2 * stage];
    float wpi = stageRotations[2 * stage + 1];
    float wr = 1.0f;
    float wi = 0.0f;
    for (int64_t m = 0; m < span; m += 2) {
      for (int64_t i = m; i < n; i += 2 * span) {
        int64_t j = i + span;
        float tr = wr * data[j] - wi * data[j + 1];
        float ti = wr * data[j + 1] + wi * data[j];
        data[j] = data[i] - tr;
        data[j + 1] = data[i + 1] - ti;
        data[i] += tr;
        data[i + 1] += ti;
      }
      Rotate(wr, wi, wpr, wpi);
    }
  }
}

void RealFFT(float* data, int32_t half, int32_t direction, const float* rotations) {
  if (half <= 0 || rotations == nullptr) return;
  const float c1 = 0.5f;
  const float c2 = direction > 0 ? -0.5f : 0.5f;
  if (direction > 0) ComplexFFT(data, half, rotations + 2);
  float wpr = rotations[0];
  float wpi = rotations[1];
  float wr = 1.0f + wpr;
  float wi = wpi;
  int64_t n = 2 * static_cast<int64_t>(half);
  // X_k and X_(N/2-k) from Z_k and Z_(N/2-k).
  for (int64_t k = 1; k <= n / 4; ++k) {
    int64_t a = 2 * k;
    int64_t b = n - 2 * k;
    float h1r = c1 * (data[a] + data[b]);
    float h1i = c1 * (data[a + 1] - data[b + 1]);
    float h2r = -c2 * (data[a + 1] + data[b + 1]);
    float h2i = c2 * (data[a] - data[b]);
    data[a] = h1r + wr * h2r - wi * h2i;
    data[a + 1] = h1i + wr * h2i + wi * h2r;
    data[b] = h1r - wr * h2r + wi * h2i;
    data[b + 1] = -h1i + wr * h2i + wi * h2r;
    Rotate(wr, wi, wpr, wpi);
  }
  float h1r = data[0];
  if (direction > 0) {
    data[0] = h1r + data[1];
    data[1] = h1r - data[1];
  } else {
    data[0] = c1 * (h1r + data[1]);
    data[1] = c1 * (h1r - data[1]);
    ComplexFFT(data, half, rotations + 2);
  }
}

// ---- compile handler ----

LoggerAddr CompileFFT(uint32_t* header) {
  bool spa = HeaderIndex(header[0]) == instr::kFFTSpa;
  auto* r = static_cast<FFTRecord*>(MemAlloc(sizeof(FFTRecord)));
  InitProcessHead(&r->head, kExecutorFFT, kBuildFFTFields);
  r->tableIndex = gTableCount;

  StatementParams params(header);
  uint32_t destination = 0;
  uint32_t source = 0;
  if (spa) {
    destination = params.Word(0);
    r->n = params.Long();
    source = params.Word(0);
  } else {
    params.Text();
    params.Word();  // the data type
    r->n = params.Long();
  }
  float timeStep = std::bit_cast<float>(params.Word(0));
  int32_t stepUnits = params.Long();
  int32_t optionParam = params.Long();
  uint32_t frequencies = spa ? params.Word(0) : 0;

  const int32_t written = r->n;
  int32_t n = r->n;
  r->option = optionParam % 100;
  bool raw = !spa && optionParam >= kRawOption;
  if (raw) {
    // Without a transform N need not be a power of 2 and is not tested: an N below 1 stores no value and
    // sizes no field beyond its first element.
    n = std::max(n, 0);
    r->n = n;
  }
  r->half = n / 2;
  if (!raw) {
    if (n <= 0 || !std::has_single_bit(static_cast<uint32_t>(n))) {
      ReportError("FFT N must be a non-zero power of 2.");
      return 0;
    }
    int64_t workBytes = static_cast<int64_t>(n) * 4 + 8;
    r->work = AddrOf(MemAlloc(workBytes > kMaxAllocation ? -1 : static_cast<int32_t>(workBytes)));
    if (r->half != 0)
      r->rotations = AddrOf(MemAlloc(std::countr_zero(static_cast<uint32_t>(n)) * 2 * 4));
  }

  float spacing = FloatIntervalToSeconds(timeStep, stepUnits);
  int64_t values = static_cast<int64_t>(n) + 2;
  r->direction = 1;
  switch (r->option % 10) {
    case 1:
      values = r->half + 1;
      r->scale = 2.0f / static_cast<float>(n);
      break;
    case 2:
      r->scale = 2.0f / static_cast<float>(n);
      break;
    case 3:
      values = r->half + 1;
      r->scale = 2.0f / (static_cast<float>(n) * static_cast<float>(n));
      break;
    case 4:
      values = r->half + 1;
      r->scale = 2.0f * spacing / static_cast<float>(n);
      break;
    case 5:
      values = n;
      // A single sample is its own inverse transform.
      r->scale = r->half != 0 ? 1.0f / static_cast<float>(r->half) : 1.0f;
      r->direction = -1;
      break;
    default:
      break;
  }
  MakeFFTRotations(HostPtr<float>(r->rotations), r->half, r->direction);
  r->span = static_cast<float>(n) * spacing;
  OutputCommon& c = r->common;
  c.valuesPerElement = ClampToInt(values);

  if (spa) {
    if (gOpenTableDepth != 0) {
      ReportError("FFTSpa() is not a DataTable instruction.");
      return 0;
    }
    r->option %= 10;
    c.source = GetParam(&c.sourceCode, source);
    CheckSourceLength(c.source, r->option == 5 ? values + 2 : n);
    r->destination = GetParamReps(&r->destinationCode, destination, c.valuesPerElement);
    if (frequencies != 0) FillFrequencies(frequencies, r->half, r->span);
    return AddrOf(r);
  }

  FormatSuffixText(r->suffix, ",%d,%.4e,%d", written, static_cast<double>(spacing), r->option);
  r->option %= 10;
  RewriteWithRepsOne(header, 1);
  if (CheckInTableDeclaration("FFT") != 0) return 0;
  AppendProcessBuilder(&r->head);
  c.statement = AddrOf(header);
  c.workBytes = 0;
  c.processSuffix = AddrOf(r->suffix);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  StepOutputSource(&c);
  CheckSourceLength(c.source, r->option == 5 && !raw ? static_cast<int64_t>(n) + 2 : n);
  return AddrOf(r);
}

// ---- field builder ----

LoggerAddr BuildFFTFields(LoggerAddr record) {
  FFTRecord* r = Fft(record);
  auto pairs = static_cast<uint32_t>(r->half + 1);
  if (r->option == 5)
    PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(r->n), 1, 1);
  else if (r->option == 0 || r->option == 2)
    PresetFieldDimensions(r->tableIndex, pairs, 2, 1);
  else
    PresetFieldDimensions(r->tableIndex, pairs, 1, 1);
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  r->common.reps = r->common.valuesPerElement;
  return r->head.builder.next;
}

// ---- executor ----

LoggerAddr RunFFT(LoggerAddr record) {
  FFTRecord* r = Fft(record);
  OutputCommon& c = r->common;
  bool spa = c.outputBytes == 0;
  if (!spa && OutputPositionOf(r->tableIndex) == nullptr) return r->head.next;
  if (r->work == 0) {
    if (!spa) StoreRawSamples(r);
    return r->head.next;
  }
  auto* data = HostPtr<float>(r->work);
  int32_t n = r->n;
  int32_t half = r->half;
  const auto* rotations = HostPtr<const float>(r->rotations);
  // The inverse transform takes the N + 2 values of the N / 2 + 1 pairs, of which it reads the first N + 1.
  ReadSourceFloats(c, r->option == 5 ? n + 2 : n, r->option == 5 ? n + 1 : n, data);
  float nyquist = r->option == 5 ? data[n] : 0.0f;
  data[n] = data[n + 1] = std::numeric_limits<float>::quiet_NaN();
  if (r->option != 5) {
    if (half == 0) {
      // One sample: X_0 is the sample itself, and no rotation is needed; the options treat it as the
      // first term of any spectrum.
      data[1] = 0;
      data[2] = 0;
      ApplyOption(data, half, r->option, r->scale);
    } else {
      RealFFT(data, half, 1, rotations);
      data[n] = data[1];
      data[1] = 0;
      data[n + 1] = 0;
      ApplyOption(data, half, r->option, r->scale);
    }
  } else {
    if (half != 0) {
      data[1] = nyquist;
      RealFFT(data, half, -1, rotations);
    }
    for (int32_t i = 0; i < n; ++i) data[i] *= r->scale;
  }
  if (!spa) {
    StoreOutputValues(c, r->tableIndex, data);
    return r->head.next;
  }
  // The spectrum lands by the destination's declared type and never past its end: a structure member of
  // another type than FLOAT passes the destination check.
  ValueRun to = ParamRunNow(r->destination, r->destinationCode, c.valuesPerElement, RecordWarnedFlag(record));
  for (int32_t i = 0; i < c.valuesPerElement; ++i) StoreRunValue(to, i, data[i]);
  return r->head.next;
}
