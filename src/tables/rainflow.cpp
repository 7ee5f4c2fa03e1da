#include "tables/rainflow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/rainflow.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "program/program_services.h"
#include "tables/averages.h"
#include "tables/data_table.h"
#include "tables/field_naming.h"
#include "tables/table_instructions.h"
#include "tables/tables_services.h"

namespace {

RainFlowRecord* RainFlow(LoggerAddr record) { return HostPtr<RainFlowRecord>(record); }
LevelCrossingRecord* LevelCrossing(LoggerAddr record) { return HostPtr<LevelCrossingRecord>(record); }

// ---- RainFlow at run time ----

// One call's view of the record: the limits' scales and the stack as indices.
class CycleCounter {
 public:
  CycleCounter(RainFlowRecord* r, float low, float high) : r_(r), low_(low) {
    stack_ = HostPtr<float>(r->stackBase);
    counts_ = HostPtr<float>(r->counts);
    meanScale_ = static_cast<float>(r->meanBinCount) / (high - low);
    ampScale_ = static_cast<float>(r->rangeBinCount) / (high - low);
    capacity_ = RainFlowStackCapacity(r->rangeBinCount);
    top_ = Index(r->stackTop);
    residueEnd_ = Index(r->residueEnd);
  }
  void Save() {
    r_->stackTop = Address(top_);
    r_->residueEnd = Address(residueEnd_);
  }

  // The range of two points in amplitude bins, at most rangeBinCount.
  int32_t Range(float a, float b) const {
    if (a == b) return 0;
    float span = std::fabs((a - b) * ampScale_);
    if (std::isnan(span)) return 0;
    if (span >= static_cast<float>(r_->rangeBinCount)) return r_->rangeBinCount;
    return static_cast<int32_t>(span);
  }

  // Pushes the candidate turning point, which x replaces, and counts the cycles it closes. A full stack
  // gives up its oldest point first.
  void Push(float x) {
    if (top_ >= capacity_) {
      std::memmove(stack_, stack_ + 1, static_cast<size_t>(capacity_ - 1) * sizeof(float));
      top_ = capacity_ - 1;
      residueEnd_ = std::max(1, residueEnd_ - 1);
    }
    stack_[top_] = r_->extreme;
    r_->extreme = x;
    top_ = CountCycles(top_) + 1;
  }

  // Walks the residue once more behind the stored points, so that the cycles it still holds are counted.
  void CloseResidue() {
    if (top_ < 2) return;
    int32_t k = top_ - 1;
    int32_t end = residueEnd_;
    for (int32_t i = 0; i < end; ++i) {
      float p = stack_[i];
      float last = stack_[k];
      bool rising = last > stack_[k - 1];
      if (rising ? p < last : p > last) {
        if (k + 1 >= capacity_) break;
        stack_[++k] = p;
      } else if (rising ? p > last : p < last) {
        stack_[k] = p;
      } else {
        continue;
      }
      k = CountCycles(k);
    }
    top_ = k + 1;
  }

  // After the output of a cumulative instance: the stack starts again from the last residue point.
  void KeepLastResiduePoint() {
    if (top_ < 1) return;
    stack_[0] = stack_[std::clamp(residueEnd_ - 1, 0, top_ - 1)];
    top_ = 1;
    residueEnd_ = 1;
  }

 private:
  int32_t Index(LoggerAddr at) const {
    return static_cast<int32_t>((static_cast<int64_t>(at) - static_cast<int64_t>(r_->stackBase)) / 4);
  }
  LoggerAddr Address(int32_t index) const { return r_->stackBase + static_cast<LoggerAddr>(index) * 4; }

  // The cycle rule over the points up to k, the newest; returns the newest point's index afterwards.
  int32_t CountCycles(int32_t k) {
    while (k > residueEnd_ && k >= 2) {
      float p0 = stack_[k - 2], p1 = stack_[k - 1], p2 = stack_[k];
      int32_t r2 = Range(p2, p1);
      int32_t r1 = Range(p1, p0);
      if (r2 < r1) break;
      if (k - 1 == residueEnd_) {
        // p1 is the first point after the residue: a larger swing makes it a half cycle of the residue.
        if (r2 > r1) ++residueEnd_;
        break;
      }
      Count(p0, p1, r1);
      k -= 2;
      float q = stack_[k - 1];
      if (std::fabs(p2 - q) > std::fabs(p0 - q)) stack_[k] = p2;
    }
    return k;
  }

  // A full cycle between p0 and p1 of `range` amplitude bins.
  void Count(float p0, float p1, int32_t range) {
    bool nearest = r_->unitsDigit == 0;
    int32_t ampBins = r_->rangeBinCount;
    int32_t ampBin = range;
    if (ampBin >= ampBins) {
      if (!nearest) return;
      ampBin = ampBins - 1;
    }
    int32_t meanBin = 0;
    int32_t meanBins = r_->meanBinCount;
    if (meanBins >= 2) {
      float position = ((p0 + p1) / 2 - low_) * meanScale_;
      if (std::isnan(position)) return;
      if (position <= -1.0f || position >= static_cast<float>(meanBins)) {
        if (!nearest) return;
        meanBin = position <= -1.0f ? 0 : meanBins - 1;
      } else {
        meanBin = std::clamp(static_cast<int32_t>(position), 0, meanBins - 1);
      }
    }
    counts_[static_cast<int64_t>(meanBin) * ampBins + ampBin] += 1;
    r_->cycles += 1;
  }

  RainFlowRecord* r_;
  float low_;
  float* stack_;
  float* counts_;
  float meanScale_;
  float ampScale_;
  int32_t capacity_;
  int32_t top_;
  int32_t residueEnd_;
};

// Follows the signal to its next value: the reversal search, and the push of every confirmed turning
// point.
void FollowSignal(RainFlowRecord* r, float x, float low, float high, float minRange) {
  if (r->stackTop == 0) {
    r->stackTop = r->stackBase;
    r->residueEnd = r->stackBase + 4;
    r->extreme = x;
    r->started = 0;
    r->falling = 0;
    return;
  }
  bool reversal;
  if (r->started == 0) {
    r->falling = r->extreme >= x ? 1 : 0;
    reversal = r->falling != 0 ? x <= r->extreme - minRange : x > r->extreme + minRange;
  } else if (r->falling != 0) {
    // A higher value only raises the peak candidate; it never reverses the signal.
    if (x > r->extreme) {
      r->extreme = x;
      reversal = false;
    } else {
      reversal = x <= r->extreme - minRange;
    }
  } else {
    if (x <= r->extreme) r->extreme = x;
    reversal = x > r->extreme + minRange;
  }
  if (!reversal) return;
  r->falling = r->falling != 0 ? 0 : 1;
  if (r->started == 0) {
    r->started = 1;
    r->firstDirection = r->falling;
    r->extreme = x;
    return;
  }
  CycleCounter counter(r, low, high);
  counter.Push(x);
  counter.Save();
}

void ClearRainFlow(RainFlowRecord* r) {
  int64_t cells = static_cast<int64_t>(r->meanBinCount) * r->rangeBinCount;
  std::memset(HostPtr(r->counts), 0, static_cast<size_t>(cells) * sizeof(float));
  r->cycles = 0;
  r->stackTop = 0;
}

// ---- LevelCrossing at run time ----

class CrossingCounter {
 public:
  CrossingCounter(LevelCrossingRecord* r, const float* levels, bool rising)
      : r_(r), levels_(levels), rising_(rising), counts_(HostPtr<float>(r->common.work)) {}

  // The level index from a turning point: the levels at or below it (rising), or below it (falling).
  void IndexFrom(float point) {
    int32_t i = 0;
    while (i < r_->levelCount && (rising_ ? levels_[i] <= point : levels_[i] < point)) ++i;
    r_->levelIndex = i;
  }

  void RisingCount(float x) {
    int32_t& i = r_->levelIndex;
    if (rising_) {
      for (; i < r_->levelCount && x >= levels_[i]; ++i)
        if (!(r_->modeTwo != 0 && levels_[i] < 0)) Count(i);
    } else {
      while (i < r_->levelCount && x > levels_[i]) ++i;
    }
  }

  void FallingCount(float x) {
    int32_t& i = r_->levelIndex;
    if (!rising_) {
      for (; i >= 1 && levels_[i - 1] >= x; --i)
        if (!(r_->modeTwo != 0 && levels_[i - 1] >= 0)) Count(i - 1);
    } else {
      while (i >= 1 && levels_[i - 1] > x) --i;
    }
  }

 private:
  void Count(int32_t level) {
    int32_t j = r_->secondIndex;
    if (j < 0 || j >= r_->secondBinCount) return;
    r_->crossings += 1;
    counts_[static_cast<int64_t>(level) * r_->secondBinCount + j] += 1;
  }

  LevelCrossingRecord* r_;
  const float* levels_;
  bool rising_;
  float* counts_;
};

// The second-bin index of x2: the number of SecondLimits values at or below it.
void MoveSecondIndex(LevelCrossingRecord* r, const float* limits, float x2) {
  int32_t& j = r->secondIndex;
  j = std::clamp(j, 0, r->secondBinCount);
  while (j < r->secondBinCount && x2 >= limits[j]) ++j;
  while (j >= 1 && limits[j - 1] > x2) --j;
}

void FollowLevels(LevelCrossingRecord* r, CrossingCounter& counter, float x, float h) {
  r->levelIndex = std::clamp(r->levelIndex, 0, r->levelCount);
  switch (r->state) {
    case kCrossingStart:
      r->peak = r->valley = x;
      r->state = kCrossingSearching;
      break;
    case kCrossingSearching:
      if (x > r->peak)
        r->peak = x;
      else if (x < r->valley)
        r->valley = x;
      if (x <= r->peak - h) {
        r->state = kCrossingFalling;
        r->valley = x;
        counter.IndexFrom(r->peak);
        counter.FallingCount(x);
      } else if (x >= r->valley + h) {
        r->state = kCrossingRising;
        r->peak = x;
        counter.IndexFrom(r->valley);
        counter.RisingCount(x);
      }
      break;
    case kCrossingRising:
      if (x > r->peak) {
        r->peak = x;
        counter.RisingCount(x);
      } else if (x <= r->peak - h) {
        r->valley = x;
        r->state = kCrossingFalling;
        counter.FallingCount(x);
      } else {
        counter.RisingCount(x);
      }
      break;
    default:
      if (x < r->valley) {
        r->valley = x;
        counter.FallingCount(x);
      } else if (x >= r->valley + h) {
        r->peak = x;
        r->state = kCrossingRising;
        counter.RisingCount(x);
      } else {
        counter.FallingCount(x);
      }
      break;
  }
}

// The values of a parameter of several values (Levels, SecondLimits) as floats, each read by the type of
// the variable holding it: its address, else its code evaluated for them. A parameter that holds fewer
// (a constant, an expression's result) gives NaN for the others, and one whose evaluation stopped NaN
// for all: a NaN level counts no crossing and a NaN limit moves no second bin, as any NaN does.
std::vector<float> ParamValues(LoggerAddr address, LoggerAddr code, int32_t values, uint8_t* warned) {
  ValueRun run = ParamRunNow(address, code, values > 1 ? values : 0, warned);
  std::vector<float> out(static_cast<size_t>(std::max(values, 0)));
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(ReadRunValue(run, static_cast<int32_t>(i)));
  return out;
}

}  // namespace

// ---- compile handlers ----

LoggerAddr CompileRainFlow(uint32_t* header) {
  auto* r = static_cast<RainFlowRecord*>(MemAlloc(sizeof(RainFlowRecord)));
  InitProcessHead(&r->head, kExecutorRainFlow, kBuildRainFlowFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("RainFlow") != 0) return 0;
  r->tableIndex = gTableCount;

  StatementParams params(header);
  params.Text();  // the source
  params.Word();  // the data type
  params.Word();  // the DisableVar
  r->meanBinCount = params.Long();
  r->rangeBinCount = params.Long();
  uint32_t low = params.Word(0);
  uint32_t high = params.Word(0);
  uint32_t minRange = params.Word(0);
  int32_t form = params.Long();
  r->low = GetParam(&r->lowCode, low);
  r->high = GetParam(&r->highCode, high);
  r->minRange = GetParam(&r->minRangeCode, minRange);
  FormDigits digits = SplitFormDigits(form);
  r->unitsDigit = static_cast<uint8_t>(digits.units);
  r->tensDigit10 = static_cast<uint8_t>(digits.tens10);
  r->hundredsDigit = static_cast<uint8_t>(digits.hundreds);

  char texts[3][32];
  FormatHistogramLimit(&low, "%.4e", texts[0], sizeof texts[0]);
  FormatHistogramLimit(&high, "%.4e", texts[1], sizeof texts[1]);
  FormatHistogramLimit(&minRange, "%.4e", texts[2], sizeof texts[2]);
  FormatSuffixText(r->suffix, ",%d,%d,%s,%s,%s", r->meanBinCount, r->rangeBinCount, texts[0],
                texts[1], texts[2]);

  // A bin count below 0 is not refused; it counts as no bins, so that no work or field is sized from it.
  r->meanBinCount = std::max(r->meanBinCount, 0);
  r->rangeBinCount = std::max(r->rangeBinCount, 0);

  AppendProcessBuilder(&r->head);
  RewriteWithRepsOne(header, 2);
  int64_t cells = static_cast<int64_t>(r->meanBinCount) * r->rangeBinCount;
  int64_t length = cells + 2 * static_cast<int64_t>(r->rangeBinCount) + 3;
  r->workLength = ClampToInt(length);
  int64_t work = 4 * length + (r->hundredsDigit != 0 && r->tensDigit10 == 0 ? 4 * cells : 0);
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = ClampToInt(cells);
  c.workBytes = ClampToInt(work);
  c.processSuffix = AddrOf(r->suffix);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  return AddrOf(r);
}

LoggerAddr CompileLevelCrossing(uint32_t* header) {
  auto* r = static_cast<LevelCrossingRecord*>(MemAlloc(sizeof(LevelCrossingRecord)));
  InitProcessHead(&r->head, kExecutorLevelCrossing, kBuildLevelCrossingFields);
  r->sequence = gSequenceNumber;
  if (CheckInTableDeclaration("LevelCrossing") != 0) return 0;
  r->tableIndex = gTableCount;
  AppendProcessBuilder(&r->head);

  StatementParams params(header);
  params.Text();
  params.Word();
  params.Word();
  r->levelCount = std::max(params.Long(), 1);
  r->secondBinCount = std::max(params.Long(), 1);
  uint32_t levels = params.Word(0);
  uint32_t secondLimits = params.Word(0);
  uint32_t hysteresis = params.Word(0);
  int32_t form = params.Long();
  r->levels = GetParamReps(&r->levelsCode, levels, r->levelCount);
  if (r->levels == 0) r->levelsCode = SteppedCode(r->levelsCode);
  if (r->secondBinCount > 1) {
    r->secondLimits = GetParamReps(&r->secondLimitsCode, secondLimits, r->secondBinCount);
    if (r->secondLimits == 0) r->secondLimitsCode = SteppedCode(r->secondLimitsCode);
  }
  r->hysteresis = GetParam(&r->hysteresisCode, hysteresis);
  FormDigits digits = SplitFormDigits(form);
  r->unitsDigit = static_cast<uint8_t>(digits.units);
  r->tensDigit10 = static_cast<uint8_t>(digits.tens10);
  r->hundredsDigit = static_cast<uint8_t>(digits.hundreds);
  r->modeTwo = digits.hundreds == 2 ? 1 : 0;
  r->state = kCrossingStart;
  FormatSuffixText(r->suffix, ",%d,%d", r->levelCount, r->secondBinCount);

  RewriteWithRepsOne(header, 2);
  int64_t cells = static_cast<int64_t>(r->levelCount) * r->secondBinCount;
  OutputCommon& c = r->common;
  c.statement = AddrOf(header);
  c.valuesPerElement = ClampToInt(cells);
  c.workBytes = ClampToInt(cells * (r->tensDigit10 != 0 ? 8 : 4));
  c.processSuffix = AddrOf(r->suffix);
  if (SetupOutputInstruction(&c) < 0) return kStopPass2;
  if (r->secondBinCount > 1) StepOutputSource(&c);
  return AddrOf(r);
}

// ---- field builders ----

LoggerAddr BuildRainFlowFields(LoggerAddr record) {
  RainFlowRecord* r = RainFlow(record);
  PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(r->meanBinCount),
                        static_cast<uint32_t>(r->rangeBinCount), 1);
  int64_t cells = static_cast<int64_t>(r->meanBinCount) * r->rangeBinCount;
  r->counts = r->common.work;
  r->stackBase = r->common.work == 0 ? 0 : r->common.work + static_cast<LoggerAddr>(4 * (cells + 1));
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  r->stackTop = 0;
  r->cycles = 0;
  if (r->counts != 0) std::memset(HostPtr(r->counts), 0, static_cast<size_t>(cells) * sizeof(float));
  r->common.reps = ClampToInt(r->common.reps * cells);
  return r->head.builder.next;
}

LoggerAddr BuildLevelCrossingFields(LoggerAddr record) {
  LevelCrossingRecord* r = LevelCrossing(record);
  PresetFieldDimensions(r->tableIndex, static_cast<uint32_t>(r->levelCount),
                        static_cast<uint32_t>(r->secondBinCount), 1);
  if (BuildProcessFields(&r->common, r->tableIndex, static_cast<uint32_t>(r->common.kind)) < 0) return 0;
  int64_t cells = static_cast<int64_t>(r->levelCount) * r->secondBinCount;
  r->common.reps = ClampToInt(cells);
  r->crossings = 0;
  r->secondIndex = 0;
  if (r->common.work != 0) std::memset(HostPtr(r->common.work), 0, static_cast<size_t>(cells) * sizeof(float));
  return r->head.builder.next;
}

// ---- executors ----

LoggerAddr RunRainFlow(LoggerAddr record) {
  RainFlowRecord* r = RainFlow(record);
  OutputCommon& c = r->common;
  if (r->counts == 0 || r->stackBase == 0) return r->head.next;
  float d = DisableValue(c);
  float low = ReadFloatParam(r->low, r->lowCode);
  float high = ReadFloatParam(r->high, r->highCode);
  if (d == 0 || std::fabs(d) == kRestartCode) {
    float minRange = ReadFloatParam(r->minRange, r->minRangeCode);
    float x = 0.0f;
    ReadSourceFloats(c, 1, 1, &x);
    FollowSignal(r, x, low, high, minRange);
  }
  if (OutputPositionOf(r->tableIndex) == nullptr) {
    if (d == -kRestartCode) ClearRainFlow(r);
    return r->head.next;
  }
  if (r->stackTop != 0) {
    CycleCounter counter(r, low, high);
    counter.CloseResidue();
    counter.Save();
  }
  auto* counts = HostPtr<float>(r->counts);
  auto cells = static_cast<int32_t>(static_cast<int64_t>(r->meanBinCount) * r->rangeBinCount);
  bool fractions = r->tensDigit10 == 0;
  bool cumulative = r->hundredsDigit != 0;
  // The second array follows the counts, the spare value and the stack.
  float* second = cumulative && fractions ? counts + r->workLength : counts;
  for (int32_t i = 0; i < cells; ++i) second[i] = fractions && r->cycles != 0 ? counts[i] / r->cycles : counts[i];
  StoreOutputValues(c, r->tableIndex, second);
  if (cumulative && std::fabs(d) != kRestartCode) {
    if (r->stackTop != 0) {
      CycleCounter counter(r, low, high);
      counter.KeepLastResiduePoint();
      counter.Save();
    }
  } else {
    ClearRainFlow(r);
  }
  return r->head.next;
}

LoggerAddr RunLevelCrossing(LoggerAddr record) {
  LevelCrossingRecord* r = LevelCrossing(record);
  OutputCommon& c = r->common;
  auto* counts = HostPtr<float>(c.work);
  if (counts == nullptr) return r->head.next;
  if (DisableValue(c) == 0) {
    bool second = r->secondBinCount > 1;
    // Each value the source does not hold is a NaN sample (one whose evaluation stopped, both values;
    // the second past the variable's last element), taken as any NaN: at the start it makes the peak and
    // valley NaN; later it moves nothing. Read by the variable's type.
    float values[2];
    ReadSourceFloats(c, 1, second ? 2 : 1, values);
    uint8_t* warned = RecordWarnedFlag(record);
    std::vector<float> levels = ParamValues(r->levels, r->levelsCode, r->levelCount, warned);
    if (second) {
      std::vector<float> limits = ParamValues(r->secondLimits, r->secondLimitsCode, r->secondBinCount, warned);
      MoveSecondIndex(r, limits.data(), values[1]);
    }
    float x = values[0];
    bool rising = r->modeTwo != 0 ? x >= 0 : r->hundredsDigit != 0;
    CrossingCounter counter(r, levels.data(), rising);
    FollowLevels(r, counter, x, ReadFloatParam(r->hysteresis, r->hysteresisCode));
  }
  // The record's place is filled whenever the table outputs, also while the instruction is disabled.
  if (OutputPositionOf(r->tableIndex) == nullptr) return r->head.next;
  int32_t cells = c.reps;
  bool cumulative = r->tensDigit10 != 0;
  StoreOutputValues(c, r->tableIndex,
                    BinOutputArray(counts, cells, cumulative, r->unitsDigit == 0, r->crossings));
  if (!cumulative) {
    std::memset(counts, 0, static_cast<size_t>(cells) * sizeof(float));
    r->crossings = 0;
  }
  return r->head.next;
}
