#include "program/clock_instructions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/clock_instructions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/pass1_declarations.h"
#include "base/host_platform.h"
#include "program/general_operands.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan_timing.h"
#include "program/task_code.h"
#include "program/task_memory.h"
#include "statements/run_values.h"
#include "values/address_lookup.h"

namespace {

constexpr int32_t kMaxOption = 2;
constexpr int32_t kQrbOption = 2;
constexpr int32_t kLongPauseSeconds = 120;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kBusyWaitBelowMs = 11;
constexpr int64_t kMaxMeasurementDelay = 3600000000LL;  // microseconds
constexpr int32_t kTimeValues = 9;
constexpr int32_t kClockSetValues = 7;
constexpr int32_t kMaxFractionDigits = 6;

bool Sequential() { return gSequentialMode != 0; }

const char* InstructionName() { return InstructionTable[gCurrentInstruction].name; }

// A constant parameter: nothing of it refers to a variable and its value is known now.
bool IsConstantValue(uint32_t word, LoggerAddr address) { return address != 0 && !RefersToVariable(word); }

SecUsec IntervalOf(LoggerAddr at, uint32_t typeClass, int32_t units) {
  if ((typeClass & kParamLong) != 0) return IntervalToSecUsec(LoadAt<int32_t>(HostPtr(at)), units);
  return FloatIntervalToSecUsec(static_cast<float>(NumberAt(at, typeClass)), units);
}

int64_t TotalMicroseconds(SecUsec t) { return static_cast<int64_t>(t.seconds) * 1000000 + t.microseconds; }

// Before sleeping in sequential mode, a delay with option bit 0 switches the analog front end off when the
// current sequence still has it busy.
void PowerDownTest(const DelayRecord& r) {
  if (!Sequential() || (r.option & 1) == 0) return;
  int32_t sequence = CurrentSequence();
  if ((HwStatusRegister() & (1u << sequence)) != 0) HwAnalogPowerOff(0, sequence);
}

}  // namespace

DelayPause DelayPauseFor(int32_t seconds, int32_t microseconds) {
  int64_t total = static_cast<int64_t>(seconds) * 1000000 + microseconds;
  if (seconds < kLongPauseSeconds) {
    int64_t ms = total / 1000;
    if (ms < kBusyWaitBelowMs) return {static_cast<uint32_t>(total), 1, true};
    return {static_cast<uint32_t>(ms + 1), 0, true};
  }
  if (seconds < kSecondsPerDay) return {static_cast<uint32_t>(seconds) * 1000u + 1u, 0, true};
  return {0, 0, false};
}

// ---- Delay ----

namespace {

LoggerAddr CompileDelayRecord(uint32_t* header) {
  auto* r = NewRecord<DelayRecord>(kExecutorDelay);
  int32_t option = static_cast<int32_t>(header[1] & 0xFF);
  if (option > kMaxOption) ReportError("Illegal option %d", option);
  r->interval = GetParamType(&r->intervalCode, header[2], &r->intervalClass);
  if ((r->intervalClass & kParamString) != 0) ReportError("Delay interval cannot be of type String.");
  r->units = static_cast<uint8_t>(header[3] & 0xFF);
  r->option = static_cast<uint8_t>(option);
  if (!IsConstantValue(header[2], r->interval)) {
    if (option == 0 && !Sequential()) ReportError("Measurement delay must have constant interval.");
    r->interval = 0;
    r->pause = 0;
    return AddrOf(r);
  }
  SecUsec t = IntervalOf(r->interval, r->intervalClass, r->units);
  if (t.seconds == 0 && t.microseconds == 0) return 0;
  if (Sequential() || option == 1 || option == kQrbOption) {
    DelayPause p = DelayPauseFor(t.seconds, t.microseconds);
    if (!p.ok) ReportError("Max Delay is 24 Hours");
    r->pause = p.pause;
    if (p.busyWait) r->option = static_cast<uint8_t>(r->option + kDelayBusyWait);
    return AddrOf(r);
  }
  // A measurement delay in pipeline mode lives in the task code. A negative interval delays nothing.
  CheckPipeLineContext(InstructionName());
  int64_t total = std::max<int64_t>(0, TotalMicroseconds(t));
  if (total > kMaxMeasurementDelay) ReportError("Measurement Delay Exceeds 60 min.");
  uint32_t emitted = static_cast<uint32_t>(std::min<int64_t>(total, UINT32_MAX));
  EmitLongDelay(emitted);
  if (gCurrentSequence == 0) {
    AddScanTime(static_cast<int32_t>(std::min<int64_t>((total + 100) / 100, INT32_MAX)));
  } else {
    AppendSlowScanTimeSlot(static_cast<int32_t>(std::min<int64_t>(total + 100, INT32_MAX)));
    EmitEndScan(kEndSlowScan, 0);
  }
  return 0;
}

}  // namespace

LoggerAddr CompileDelay(uint32_t* header) {
  if ((header[1] & 0xFF) != kQrbOption) return CompileDelayRecord(header);
  LoggerAddr code = 0;
  LoggerAddr interval = GetParam(&code, header[2]);
  if (!IsConstantValue(header[2], interval)) {
    ReportError("QRB Delay interval must be constant.");
    return 0;
  }
  return CompileQrbDelay(header);
}

LoggerAddr ExecDelay(LoggerAddr record) {
  DelayRecord& r = RecordOf<DelayRecord>(record);
  if ((r.option & kDelayBusyWait) != 0) {
    HwDelay(static_cast<int32_t>(r.pause), 1);
    return r.head.next;
  }
  if (r.pause != 0) {
    if (r.pause > 10) PowerDownTest(r);
    OsSleep(OsCurrentTask(), 1, static_cast<int32_t>(r.pause));
    return r.head.next;
  }
  LoggerAddr at = OperandAt(r.interval, r.intervalCode);
  if (at == 0) return r.head.next;
  SecUsec t = IntervalOf(at, r.intervalClass, r.units);
  int64_t ms =
      t.seconds < kLongPauseSeconds ? TotalMicroseconds(t) / 1000 : static_cast<int64_t>(t.seconds) * 1000;
  if (ms <= 0) return r.head.next;
  if (ms <= 10) {
    HwDelay(t.microseconds, 1);
    return r.head.next;
  }
  PowerDownTest(r);
  OsSleep(OsCurrentTask(), 1, static_cast<int32_t>(std::min<int64_t>(ms + 1, INT32_MAX)));
  return r.head.next;
}

// ---- RealTime ----

LoggerAddr CompileRealTime(uint32_t* header) {
  auto* r = NewRecord<RealTimeRecord>(kExecutorRealTime);
  r->destination = GetParamRepsType(&r->destinationCode, header[1], kTimeValues, &r->destinationClass);
  return AddrOf(r);
}

void StoreRealTime(const ValueRun& to) {
  int32_t sequence = CurrentSequence();
  LoggerSeconds now;
  bool scanTime = sequence == 0 ? gCurrentMainScan != 0 && gScanClocks[0].hasScan != 0
                                : gScanClocks[sequence].hasScan != 0;
  if (scanTime) {
    now = gScanClocks[sequence].second;
    now.subSecond *= 100;
  } else {
    now = OsGetTime();
  }
  LoggerTime t = SecondsToTime(now);
  const int32_t values[kTimeValues] = {
      t.year,      t.month,    t.day, t.hour, t.minute, t.second, static_cast<int32_t>(t.subSecond),
      t.dayOfWeek, t.dayOfYear};
  // Each value by the type of what holds it (a byte array its low byte, a DOUBLE array the whole
  // number); a BOOLEAN array, written as LONG words, keeps the integers.
  ValueRun run = to;
  if (run.type == kTypeBoolean) run.type = kTypeLong;
  for (int32_t i = 0; i < kTimeValues; ++i) StoreRunValue(run, i, values[i]);
}

LoggerAddr ExecRealTime(LoggerAddr record) {
  RealTimeRecord& r = RecordOf<RealTimeRecord>(record);
  // A text destination is read through a conversion to a number: the result words it leaves are no
  // variable and take none of the values.
  ValueRun to = ParamRunNow(r.destination, r.destinationCode, kTimeValues, RecordWarnedFlag(record));
  if (to.at != 0) StoreRealTime(to);
  return r.head.next;
}

// ---- ClockSet ----

ClockSetTime ParseClockSetText(const char* text) {
  ClockSetTime t{};
  short f[6] = {};
  const char* form =
      std::strchr(text, '/') != nullptr ? "%hd/%hd/%hd %hd:%hd:%hd" : "%hd-%hd-%hd %hd:%hd:%hd";
  std::sscanf(text, form, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  t.time.year = f[0];
  t.time.month = f[1];
  t.time.day = f[2];
  t.time.hour = f[3];
  t.time.minute = f[4];
  t.time.second = f[5];
  // At most six digits of the fraction count: they are whole microseconds.
  if (const char* dot = std::strchr(text, '.'); dot != nullptr) {
    int32_t us = 0;
    int digits = 0;
    for (const char* p = dot + 1; digits < kMaxFractionDigits && *p >= '0' && *p <= '9'; ++p, ++digits)
      us = us * 10 + (*p - '0');
    for (; digits < kMaxFractionDigits; ++digits) us *= 10;
    t.microseconds = us;
  }
  return t;
}

LoggerSeconds ClockSetSeconds(ClockSetTime t) {
  int64_t seconds = t.time.second;
  int64_t us = t.microseconds;
  seconds += us / 1000000;
  us %= 1000000;
  if (us < 0) {
    us += 1000000;
    seconds -= 1;
  }
  LoggerTime time = t.time;
  time.subSecond = 0;
  time.second = 0;
  LoggerSeconds base = TimeToSeconds(time);
  base.seconds = static_cast<uint32_t>(static_cast<int64_t>(base.seconds) + seconds);
  base.subSecond = static_cast<uint32_t>(us / 100);
  return base;
}

LoggerAddr CompileClockSet(uint32_t* header) {
  auto* r = NewRecord<ClockSetRecord>(kExecutorClockSet);
  r->sequence = gCurrentSequence;
  r->source = GetParamType(&r->sourceCode, header[1], &r->sourceClass);
  if ((r->sourceClass & kParamBoolean) != 0) {
    ReportError("Boolean type is not allowed.");
  } else if ((r->sourceClass & kParamString) == 0) {
    r->source = GetParamRepsType(&r->sourceCode, header[1], kClockSetValues, &r->sourceClass);
  }
  return AddrOf(r);
}

LoggerAddr ExecClockSet(LoggerAddr record) {
  ClockSetRecord& r = RecordOf<ClockSetRecord>(record);
  ClockSetTime t{};
  if ((r.sourceClass & kParamString) != 0) {
    LoggerAddr source = OperandAt(r.source, r.sourceCode, 0);
    if (source == 0) return r.head.next;
    t = ParseClockSetText(HostPtr<const char>(source));
  } else {
    // Each value by the type of what holds the source (a byte array one byte an element, a DOUBLE
    // member a whole DOUBLE); a source that does not hold all seven sets no clock.
    ValueRun values = ParamRunNow(r.source, r.sourceCode, kClockSetValues, RecordWarnedFlag(record));
    if (!RunFits(values, kClockSetValues)) return r.head.next;
    int32_t v[kClockSetValues];
    for (int32_t i = 0; i < kClockSetValues; ++i) v[i] = DoubleToInt(ReadRunValue(values, i));
    t.time.year = static_cast<int16_t>(v[0]);
    t.time.month = static_cast<int16_t>(v[1]);
    t.time.day = static_cast<int16_t>(v[2]);
    t.time.hour = static_cast<int16_t>(v[3]);
    t.time.minute = static_cast<int16_t>(v[4]);
    t.time.second = static_cast<int16_t>(v[5]);
    t.microseconds = v[6];
  }
  gScanClocks[0].second = ClockSetSeconds(t);
  return r.head.next;
}

// ---- Read and Restore ----

LoggerAddr CompileRead(uint32_t* header) {
  auto* r = NewRecord<ReadRecord>(kExecutorRead);
  r->sequence = gCurrentSequence;
  r->variable = GetParam(&r->variableCode, header[1]);
  return AddrOf(r);
}

LoggerAddr CompileRestore(uint32_t*) { return AddrOf(NewRecord<RecordHead>(kExecutorRestore)); }

// A Read past the last Data value leaves its variable as it is.
LoggerAddr ExecRead(LoggerAddr record) {
  ReadRecord& r = RecordOf<ReadRecord>(record);
  if (gDataValues == nullptr || gDataPosition < 0 || gDataPosition >= gDataValueCount) return r.head.next;
  ValueRun to = ParamRunNow(r.variable, r.variableCode, 0, &r.warned);
  uint32_t bits = gDataValues[gDataPosition];
  // A word takes the Data value's word as it is; any other element its value by its type, never the
  // bytes after it.
  bool isLong = gDataValueIsLong != nullptr && gDataValueIsLong[gDataPosition] != 0;
  if (to.at != 0) StoreRunWord(to, 0, bits, isLong);
  gDataPosition += 1;
  return r.head.next;
}

LoggerAddr ExecRestore(LoggerAddr record) {
  gDataPosition = 0;
  return RecordOf<RecordHead>(record).next;
}
