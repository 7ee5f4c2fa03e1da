/*
 * Compiles TimedControl in two forms. Before BeginProg (gBeginProgRecord is 0) it allocates a
 * declaration, appends it to gTimedControlList and requires a constant Long size and interval; it
 * makes no record and returns 0. In the program body it builds a record whose size and interval
 * stay operands, then links it to the first declaration with the same source and second arrays, or
 * stops pass 2 if none matches. At run time ExecTimedControl evaluates the record's operands and
 * writes the results into its linked declaration.
 */
#include "program/timed_control.h"

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/timed_control.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "program/scan_executors.h"

LoggerAddr gTimedControlList = 0;

namespace {

constexpr uint8_t kChainRunning = 3;
constexpr int32_t kClockSetModes = 3;
constexpr int32_t kResetModes = 2;

void ResetTimedControl() { gTimedControlList = 0; }
CompileStateReset gTimedControlReset(&ResetTimedControl);

// Walks to the last link so the list keeps the written order; the body form later links to the
// first declaration that matches.
void AppendDeclaration(TimedControlDecl* d) {
  LoggerAddr* link = &gTimedControlList;
  while (*link != 0) link = &HostPtr<TimedControlDecl>(*link)->next;
  *link = AddrOf(d);
}

}  // namespace

template <typename Target>
void SetupTimedControlArrays(Target& t, const uint32_t* header, int) {
  uint32_t defaultClass = 0;
  t.defaultValue = GetParamType(&t.defaultCode, header[4], &defaultClass);
  t.second = GetParamType(&t.secondCode, header[5], &t.secondClass);
  t.source = GetParamType(&t.sourceCode, header[6], &t.sourceClass);
  // Only the class bits under kParamTypeClassMask are compared, so the default value and the
  // source array must share a type class.
  if ((defaultClass & kParamTypeClassMask) != (t.sourceClass & kParamTypeClassMask))
    ReportError("Default value data type differs from source array.");
}

void RequireLongParam(uint32_t typeClass, const char* name) {
  if ((typeClass & kParamLong) == 0) ReportError("%s must be declared as type Long.", name);
}

void ReportNotConstant(const char* name) { ReportError("%s must be a constant.", name); }

void CheckTimedControlMode(int32_t mode, int32_t highest) {
  if (mode < 1 || mode > highest)
    ReportError("Invalid %s mode, must be 1..%d.", highest == kResetModes ? "reset" : "clock set", highest);
}

uint32_t TimedControlInterval(int32_t value, int32_t units) {
  SecUsec t = IntervalToSecUsec(value, units);
  // Whole seconds count 10000 units each, and microseconds are truncated to hundreds. For 1.5 s: 1
  // * 10000 + 500000 / 100 = 15000.
  return static_cast<uint32_t>(t.seconds) * 10000u + static_cast<uint32_t>(t.microseconds / 100);
}

namespace {

LoggerAddr CompileDeclaration(const uint32_t* header) {
  auto* d = static_cast<TimedControlDecl*>(MemAlloc(sizeof(TimedControlDecl)));
  AppendDeclaration(d);
  SetupTimedControlArrays(*d, header, 0);
  d->scanCountSlot = -1;
  LoggerAddr code = 0;
  uint32_t typeClass = 0;
  if (IsConstParam(&header[1]) != 0) {
    LoggerAddr at = GetParamType(&code, header[1], &typeClass);
    // A constant whose address resolves to 0 leaves the size at 0.
    d->size = at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
    RequireLongParam(typeClass, "Size");
  } else {
    ReportNotConstant("Size");
  }
  int32_t mode = static_cast<int32_t>(header[7]);
  if (IsConstParam(&header[2]) == 0) {
    ReportNotConstant("Interval");
  } else {
    LoggerAddr at = GetParamType(&code, header[2], &typeClass);
    int32_t value = at != 0 ? LoadAt<int32_t>(HostPtr(at)) : 0;
    d->interval = TimedControlInterval(value, static_cast<int32_t>(header[3]));
    RequireLongParam(typeClass, "Interval");
  }
  // The mode is stored as a byte before it is checked, so an out-of-range mode is still written
  // while the error is reported.
  d->clockSetMode = static_cast<uint8_t>(mode);
  CheckTimedControlMode(mode, kClockSetModes);
  return 0;
}

// Two schedules resolved only at run time (address 0) are told apart by their codes.
bool Matches(const TimedControlDecl& d, const TimedControlRecord& r) {
  if (d.second != r.second || d.source != r.source) return false;
  if (d.source == 0 && d.sourceCode != r.sourceCode) return false;
  if (d.second == 0 && d.secondCode != r.secondCode) return false;
  return true;
}

}  // namespace

LoggerAddr CompileTimedControl(uint32_t* header) {
  if (gBeginProgRecord == 0) return CompileDeclaration(header);
  auto* r = NewRecord<TimedControlRecord>(kExecutorTimedControl);
  SetupTimedControlArrays(*r, header, 1);
  uint32_t sizeClass = 0;
  uint32_t intervalClass = 0;
  r->size = GetParamType(&r->sizeCode, header[1], &sizeClass);
  r->interval = GetParamType(&r->intervalCode, header[2], &intervalClass);
  RequireLongParam(sizeClass, "Size");
  RequireLongParam(intervalClass, "Interval");
  r->units = header[3];
  int32_t mode = static_cast<int32_t>(header[7]);
  // The first three reset bytes stay all ones; only the last carries the mode.
  r->resetBytes[0] = r->resetBytes[1] = r->resetBytes[2] = 0xFF;
  r->resetBytes[3] = static_cast<uint8_t>(mode);
  CheckTimedControlMode(mode, kResetModes);
  // The search stops at the first match, so a later declaration with the same arrays is never
  // linked.
  for (LoggerAddr d = gTimedControlList; d != 0; d = HostPtr<TimedControlDecl>(d)->next) {
    if (Matches(*HostPtr<TimedControlDecl>(d), *r)) {
      r->declaration = d;
      return AddrOf(r);
    }
  }
  ReportError("%s within BeginProg..EndProg, without a matching declaration before BeginProg.",
              InstructionTable[HeaderIndex(*header)].name);
  // Without a matching declaration the record is not returned, and pass 2 stops.
  return kStopPass2;
}

LoggerAddr ExecTimedControl(LoggerAddr record) {
  TimedControlRecord& r = RecordOf<TimedControlRecord>(record);
  auto* d = HostPtr<TimedControlDecl>(r.declaration);
  // A record with no linked declaration changes nothing and simply passes control to the next
  // record.
  if (d == nullptr) return r.head.next;
  // Size and interval are evaluated on every run, so variable operands take their current values.
  d->size = LongOperand(r.size, r.sizeCode);
  d->interval = TimedControlInterval(LongOperand(r.interval, r.intervalCode), static_cast<int32_t>(r.units));
  d->defaultCode = r.defaultCode;
  d->defaultValue = r.defaultValue;
  d->resetMode = r.resetBytes[3];
  // The state becomes kChainRunning only when a main scan exists and is running; otherwise it is
  // left as it was.
  if (gCurrentMainScan != 0 && gMainScanRunning != 0) d->state = kChainRunning;
  return r.head.next;
}

// Both targets are instantiated here because the header only declares the template.
template void SetupTimedControlArrays<TimedControlDecl>(TimedControlDecl&, const uint32_t*, int);
template void SetupTimedControlArrays<TimedControlRecord>(TimedControlRecord&, const uint32_t*, int);
