#include "comms/dnp3_sessions.h"

#include <algorithm>

#include "comms/com_ports.h"
#include "comms/comms_services.h"
#include "comms/dnp3_objects.h"
#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/dnp3_sessions.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/eval_machine.h"
#include "base/host_platform.h"
#include "program/general_operands.h"
#include "values/address_lookup.h"
#include "tables/settings.h"

LoggerAddr gDnpMasters = 0;
int32_t gDnpTimeouts[2] = {0, 0};

namespace {

constexpr int32_t kSerialPortLimit = 100;  // a port of this magnitude or more opens no serial port
constexpr int32_t kTimeoutUnits = 1000;
constexpr int32_t kNoUtcOffset = -1;
constexpr int32_t kLastSerialOpenStep = 4;  // the transmit-delay step, which answers 0

// The DNP fourth parameter and the fifth, as the executor last read them.
int32_t gDnpUtcOffsetParam = 0;
int32_t gDnpRunOption = 0;

void ResetDnpSessions() {
  gDnpMasters = 0;
  gDnpTimeouts[0] = gDnpTimeouts[1] = 0;
  gDnpUtcOffsetParam = gDnpRunOption = 0;
}
CompileStateReset gReset(&ResetDnpSessions);

bool Absent(uint32_t word) { return word == 0 || word == kOmittedParam; }

// An optional value parameter; an absent one names the fixed zero word.
Operand ValueOrZero(uint32_t word) {
  Operand o{};
  if (Absent(word)) {
    o.value = StaticZeroWord();
    return o;
  }
  o.value = GetParam(&o.code, word);
  return o;
}

Operand Value(uint32_t word) {
  Operand o{};
  if (!Absent(word)) o.value = GetParam(&o.code, word);
  return o;
}

int64_t Magnitude(int32_t v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// The serial port of the outstation: port, baud and format go to their steps, then 0 to each later step
// until one answers 0 (the transmit delay); the step after it (the buffer) answers the port's state.
LoggerAddr OpenDnpSerialPort(int32_t port, int32_t baud) {
  const int32_t values[kLastSerialOpenStep] = {port, baud, kDnpSerialFormat, 0};
  int32_t step = 1;
  while (step <= kLastSerialOpenStep && CheckSerialOpenParameter(step, values[step - 1]) != 0) ++step;
  return CheckSerialOpenParameter(step + 1, 0);
}

}  // namespace

LoggerAddr CompileDNP(uint32_t* header) {
  StatementParams p(header);
  int32_t port = p.Long();
  int32_t baud = p.Long();
  uint32_t third = p.Word(), fourth = p.Word(), fifth = p.Word();
  // Below 1 the outstation serves the network (whose set-up has nothing to do in this program); the port
  // then counts by its magnitude.
  int64_t magnitude = Magnitude(port);
  auto* r = NewRecord<DnpRecord>(kExecutorDnp);
  r->timeouts = ValueOrZero(third);
  r->utcOffset = ValueOrZero(fourth);
  r->option = ValueOrZero(fifth);
  if (magnitude != 0 && magnitude < kSerialPortLimit)
    r->serialOpen = OpenDnpSerialPort(static_cast<int32_t>(magnitude), baud);
  return AddrOf(r);
}

LoggerAddr CompileDNPUpdate(uint32_t* header) {
  if (gDnpSessionCount >= kDnpMaxSessions) {
    ReportError("Maximum number of sessions %d exceeded", static_cast<int>(kDnpMaxSessions));
    return 0;
  }
  StatementParams p(header);
  auto* r = NewRecord<DnpUpdateRecord>(kExecutorDnpUpdate);
  r->session = gDnpSessionCount++;
  OsNextDnpSessionId();
  r->first = Value(p.Word());
  r->second = Value(p.Word());
  uint32_t third = p.Word(), fourth = p.Word(), fifth = p.Word();
  if (!Absent(third)) {
    r->third = Value(third);
    if (!Absent(fourth)) {
      r->fourth = Value(fourth);
      if (!Absent(fifth)) r->fifth = Value(fifth);
    }
  }
  if (gDnpObjects == 0 && gDnpStringObjects == 0) ReportError("DNP3Statics and/or DNP3Events are not defined");
  return AddrOf(r);
}

LoggerAddr CompileDnpMaster(uint32_t* header) {
  StatementParams p(header);
  auto* r = NewRecord<DnpMasterRecord>(kExecutorNextRecord);
  uint32_t words[kDnpMasterParams];
  for (uint32_t& w : words) w = p.Word();
  // The first, sixth, seventh and eighth parameters keep their type classes.
  constexpr int kTyped[4] = {0, 5, 6, 7};
  int typed = 0;
  for (int i = 0; i < kDnpMasterParams; ++i) {
    if (i == 2) {
      r->third = words[i];
      continue;
    }
    Operand& o = r->params[i];
    if (typed < 4 && i == kTyped[typed]) {
      if (!Absent(words[i])) o.value = GetParamType(&o.code, words[i], &r->typeClass[typed]);
      ++typed;
    } else {
      o = Value(words[i]);
    }
  }
  r->seventhEnd = VariableEndAddress(r->params[6].value);
  r->eighthEnd = VariableEndAddress(r->params[7].value);
  // The seventh is a variable parameter: pass 1 leaves no constant in it, so any word given names a
  // variable, whose elements must be known now.
  bool seventhIsVariable = !Absent(words[6]) && (words[6] & kParamDirectValue) == 0;
  if (seventhIsVariable && r->seventhEnd == 0) {
    ReportError("Illegal destination parameter.");
    return AddrOf(r);
  }
  int64_t bytes = kDnpMasterDefaultBuffer;
  if (seventhIsVariable) {
    const auto* variable = HostPtr<const FieldRecord>(FindVariableByAddress(r->params[6].value));
    int64_t elements = variable != nullptr ? variable->count : 0;
    bytes = elements * kDnpMasterBytesPerElement + kDnpMasterBufferExtra;
  }
  auto* buffer = static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX))));
  r->bufferStart = AddrOf(buffer);
  r->bufferEnd = r->bufferStart + static_cast<LoggerAddr>(bytes);
  r->nextMaster = gDnpMasters;
  gDnpMasters = AddrOf(r);
  return AddrOf(r);
}

int32_t DnpUtcOffset() {
  if (const SettingRecord* s = FindSetting("UTCOffset"); s != nullptr && s->offset != 0) {
    int32_t v = LoadAt<int32_t>(HostPtr(s->offset));
    if (v != kNoUtcOffset) return v;
  }
  return gDnpUtcOffsetParam;
}

int32_t CheckDnpConstantString(uint32_t word, const char* name) {
  if (ConstantTextParam(word) != nullptr) return 0;
  ReportError("%s must be a constant String.", name);
  return 1;
}

bool DnpClassInvalid(uint8_t eventClass) { return eventClass > 3; }

LoggerAddr RunDnp(LoggerAddr record) {
  auto* r = HostPtr<DnpRecord>(record);
  int32_t v = LongOperand(r->timeouts.value, r->timeouts.code);
  int32_t timeout = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v % kTimeoutUnits} * 1000, 0, kDnpMaxTimeout));
  gDnpTimeouts[0] = gDnpTimeouts[1] = timeout;
  if (Magnitude(v) >= kTimeoutUnits) gDnpTimeouts[0] = 0;
  if (v == 0) gDnpTimeouts[1] = kDnpMaxTimeout;
  gDnpUtcOffsetParam = LongOperand(r->utcOffset.value, r->utcOffset.code);
  gDnpRunOption = LongOperand(r->option.value, r->option.code);
  if (r->serialOpen != 0) ApplySerialOpen(HostPtr<SerialOpenState>(r->serialOpen));
  return r->next;
}

LoggerAddr RunDnpUpdate(LoggerAddr record) {
  auto* r = HostPtr<DnpUpdateRecord>(record);
  if (r->session < kDnpMaxSessions) {
    const LoggerSeconds* now = CurrentScanTimestamp();
    DnpSessionBlock& s = gDnpSessions[r->session];
    s.session = r->session;
    s.sessionTime[0] = now->seconds - static_cast<uint32_t>(DnpUtcOffset());
    s.sessionTime[1] = now->subSecond;
  }
  return r->next;
}
