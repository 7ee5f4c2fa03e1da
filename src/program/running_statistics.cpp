#include "program/running_statistics.h"

#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/running_statistics.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"

namespace {


// What an omitted reset points at: a word that holds 0 for ever.
LoggerAddr StaticZeroWord() {
  static LoggerAddr word = AddrOf(StaticAlloc(4));
  return word;
}

bool Omitted(uint32_t word) { return word == 0 || word == kOmittedParam; }
bool Invalid(float v) { return IsNanOrInf(FloatBits(v)) != 0; }

LoggerAddr Evaluated(LoggerAddr fixed, LoggerAddr code, int32_t reps) {
  if (fixed != 0) return fixed;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// The block of states and rings; false (with the message) when N or reps is below 1. The size is formed
// in 64 bits: a size beyond what can be allocated is "Out of memory.", never a small wrapped block.
bool AllocateWindows(int32_t reps, int32_t n, LoggerAddr* block, LoggerAddr* ringStart, int32_t* size) {
  if (n < 1 || reps < 1) {
    ReportError("number of averages %d and reps %d in RunningAvg must be > 0.", n, reps);
    return false;
  }
  // N and reps may both be near 2^31: a product past the limit is only known to be too large.
  const int64_t perRep = int64_t{n} * 4 + 16;
  int64_t bytes = perRep > int64_t{kMaxAllocation} / reps ? int64_t{kMaxAllocation} + 1 : perRep * reps;
  void* p = MemAlloc(bytes > kMaxAllocation ? kMaxAllocation + 1 : static_cast<int32_t>(bytes));
  *block = AddrOf(p);
  *ringStart = *block + static_cast<LoggerAddr>(reps) * 16;
  *size = static_cast<int32_t>(bytes);
  return true;
}

bool ResetRequested(LoggerAddr reset, LoggerAddr code) {
  LoggerAddr at = Evaluated(reset, code, 0);
  return at != 0 && LoadAt<int32_t>(HostPtr<void>(at)) != 0;
}

}  // namespace

namespace {

// The parameters both forms share: destination, reps, source, N and the optional reset (an omitted reset
// reads the static zero word). True when a reset was given.
template <typename Record>
bool ResolveCommon(Record* r, uint32_t executor, const uint32_t* header) {
  r->head.executor = executor;
  r->reps = static_cast<int32_t>(header[2]);
  r->windowLength = static_cast<int32_t>(header[4]);
  r->destination = GetParamReps(&r->destinationCode, header[1], r->reps);
  r->source = GetParam(&r->sourceCode, header[3]);
  // The source is stepped through reps values, each read by the type of the variable holding it.
  if (r->source == 0) r->sourceCode = SteppedCode(r->sourceCode);
  if (Omitted(header[5])) {
    r->reset = StaticZeroWord();
    return false;
  }
  r->reset = GetParam(&r->resetCode, header[5]);
  return true;
}

// The window length (as its magnitude), the source and the destination of a run; false when there is no
// window or an evaluation failed.
template <typename Record>
bool BeginRun(Record& r, int32_t* n, ValueRun* s, ValueRun* d) {
  if (r.block == 0) return false;
  *n = std::abs(r.windowLength);
  *s = ParamRunNow(r.source, r.sourceCode, r.reps, &r.warned);
  *d = ParamRunNow(r.destination, r.destinationCode, r.reps, &r.warned);
  return s->at != 0 && d->at != 0;
}

}  // namespace

LoggerAddr CompileRunningAvg(uint32_t* header, int option) {
  auto* r = static_cast<RunningAvgRecord*>(MemAlloc(sizeof(RunningAvgRecord)));
  if (ResolveCommon(r, kExecutorRunningAvg, header) && !Omitted(header[6])) {
    uint32_t typeClass = 0;
    r->countOutput = GetParamRepsType(&r->countOutputCode, header[6], r->reps, &typeClass);
    if ((typeClass & ~kParamBoolean) != kParamLong)
      ReportError("Optional Count parameter must be type long.");
  }
  if (AllocateWindows(r->reps, r->windowLength, &r->block, &r->ringStart, &r->blockSize))
    r->option = static_cast<uint8_t>(option);
  return AddrOf(r);
}

LoggerAddr CompileRunningMax(uint32_t* header, int option) {
  auto* r = static_cast<RunningMaxRecord*>(MemAlloc(sizeof(RunningMaxRecord)));
  ResolveCommon(r, kExecutorRunningMax, header);
  if (AllocateWindows(r->reps, r->windowLength, &r->block, &r->ringStart, &r->blockSize))
    r->option = static_cast<uint8_t>(option + kRunningFirstRun);
  return AddrOf(r);
}

LoggerAddr CompileAvgRun(uint32_t* header) { return CompileRunningAvg(header, 1); }
LoggerAddr CompileTotalRun(uint32_t* header) { return CompileRunningAvg(header, 0); }
LoggerAddr CompileMaxRun(uint32_t* header) { return CompileRunningMax(header, 1); }
LoggerAddr CompileMinRun(uint32_t* header) { return CompileRunningMax(header, 0); }

LoggerAddr ExecRunningAvg(LoggerAddr record) {
  auto* r = HostPtr<RunningAvgRecord>(record);
  int32_t n = 0;
  ValueRun s, d;
  if (!BeginRun(*r, &n, &s, &d)) return r->head.next;
  if (ResetRequested(r->reset, r->resetCode))
    std::memset(HostPtr<void>(r->block), 0, static_cast<size_t>(r->blockSize));
  ValueRun c;
  if (r->countOutputCode != 0) c = ParamRunNow(r->countOutput, r->countOutputCode, r->reps, &r->warned);
  auto* states = HostPtr<RunningState>(r->block);
  auto* rings = HostPtr<uint32_t>(r->ringStart);
  for (int32_t i = 0; i < r->reps; ++i) {
    RunningState& st = states[i];
    uint32_t* ring = rings + static_cast<int64_t>(i) * n;
    auto value = static_cast<float>(ReadRunValue(s, i));
    float old = 0.0f;
    if (st.full != 0) {
      float leaving = BitsToFloat(ring[st.next]);
      if (!Invalid(leaving)) {
        old = leaving;
        st.count -= 1;
      }
    }
    ring[st.next] = FloatBits(value);
    if (++st.next >= n) {
      st.next = 0;
      st.full = 1;
    }
    if (Invalid(value))
      value = 0.0f;
    else
      st.count += 1;
    st.result += value - old;
    float out;
    if (st.count == 0) {
      st.result = 0.0f;
      out = r->option == 1 ? BitsToFloat(kNanBits) : 0.0f;
    } else {
      out = r->option == 1 ? st.result / static_cast<float>(st.count) : st.result;
    }
    StoreRunValue(d, i, out);
    if (c.at != 0) StoreRunValue(c, i, st.count);
  }
  return r->head.next;
}

LoggerAddr ExecRunningMax(LoggerAddr record) {
  auto* r = HostPtr<RunningMaxRecord>(record);
  int32_t n = 0;
  ValueRun s, d;
  if (!BeginRun(*r, &n, &s, &d)) return r->head.next;
  bool restart = (r->option & kRunningFirstRun) != 0;
  r->option &= static_cast<uint8_t>(~kRunningFirstRun);
  if (ResetRequested(r->reset, r->resetCode)) {
    std::memset(HostPtr<void>(r->block), 0, static_cast<size_t>(r->blockSize));
    restart = true;
  }
  bool max = (r->option & 1) != 0;
  auto* states = HostPtr<RunningState>(r->block);
  auto* rings = HostPtr<uint32_t>(r->ringStart);
  for (int32_t i = 0; i < r->reps; ++i) {
    RunningState& st = states[i];
    uint32_t* ring = rings + static_cast<int64_t>(i) * n;
    auto value = static_cast<float>(ReadRunValue(s, i));
    float old = st.full != 0 ? BitsToFloat(ring[st.next]) : BitsToFloat(kNanBits);
    ring[st.next] = FloatBits(value);
    if (++st.next >= n) {
      st.next = 0;
      st.full = 1;
    }
    float extreme = st.result;
    if (restart || Invalid(extreme)) {
      extreme = value;
    } else if (!Invalid(value) && (max ? value > extreme : value < extreme)) {
      extreme = value;
    }
    // The value leaving the window was the extreme: the window is searched again.
    if (!Invalid(old) && old == extreme) {
      bool found = false;
      for (int32_t k = 0; k < n; ++k) {
        float v = BitsToFloat(ring[k]);
        if (Invalid(v)) continue;
        if (!found || (max ? v > extreme : v < extreme)) extreme = v;
        found = true;
      }
      if (!found) extreme = BitsToFloat(kNanBits);
    }
    st.result = extreme;
    StoreRunValue(d, i, extreme);
  }
  return r->head.next;
}
