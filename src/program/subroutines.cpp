#include "program/subroutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/compile_state.h"
#include "statements/declarations.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/subroutines.h"
#include "statements/instruction_table.h"
#include "base/numeric.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "base/text_util.h"
#include "expr/evaluator.h"
#include "expr/expr_compiler.h"
#include "base/host_platform.h"
#include "program/program_services.h"
#include "program/task_memory.h"
#include "values/address_lookup.h"
#include "values/value_conversions.h"
#include "values/variables.h"
#include "tables/data_table.h"
#include "tables/structure_types.h"

int32_t gSubCursor = 0;
LoggerAddr gPendingCalls = 0;

namespace {

constexpr int32_t kSubNameLimit = 39;
constexpr uint32_t kSubCallsTable = 0x8000u;
constexpr uint32_t kSubDeclaredSequenceMask = 0x1C0u;
constexpr int kDeclaredSequenceShift = 6;
// What a caller takes over of the routine it calls: contains a Scan, calls a table, uses bus modules.
constexpr uint32_t kSubInheritedFlags = 0x2C000u;
constexpr int32_t kMeasurementSemaphore = 24;
// On this host nothing else runs, so a routine found busy is busy for good: waiting gives up after this
// many yields instead of hanging (a Sub that calls itself would wait for ever on the logger).
constexpr int kBusyWaitLimit = 1000;
// A Function marks itself busy with this word; a Sub with its running CallRecord.
constexpr uint32_t kFunctionBusy = 1;

// The pending calls by the upper-case name, oldest first; names longer than a Sub name can be are not
// kept here, since no declaration can resolve them.
std::unordered_map<std::string, std::vector<LoggerAddr>> gPendingByName;

std::string UpperName(const char* name) {
  std::string u = name;
  for (char& c : u) c = ToUpper(c);
  return u;
}

// Per routine, what each parameter is: the id of its structure instance ((table number << 16) | type
// id), or 0 for a parameter held in a variable of its own. Learned once per routine.
std::unordered_map<LoggerAddr, std::vector<uint32_t>> gParameterKinds;

void ResetSubroutines() {
  gSubCursor = 0;
  gPendingCalls = 0;
  gPendingByName.clear();
  gParameterKinds.clear();
}
CompileStateReset gSubroutinesReset(&ResetSubroutines);

SubRecord* SubAt(int32_t slot) {
  return slot >= 0 && slot < gSubCount ? HostPtr<SubRecord>(gSubTable[slot]) : nullptr;
}

VariableRecord* ParameterVariable(const SubRecord* sub, int32_t i) {
  int32_t index = sub->firstVariable + i;
  return sub->firstVariable >= 0 && index < gVariableCount ? &gVariables[index] : nullptr;
}

const std::vector<uint32_t>& ParameterKinds(const SubRecord* sub) {
  std::vector<uint32_t>& kinds = gParameterKinds[AddrOf(sub)];
  if (kinds.size() != static_cast<size_t>(std::max(sub->paramCount, 0))) {
    kinds.assign(static_cast<size_t>(std::max(sub->paramCount, 0)), 0);
    for (int32_t i = 0; i < sub->paramCount; ++i) kinds[i] = StructureInstanceId(AddrOf(sub), i + 1, 0);
  }
  return kinds;
}

// The parameters of a routine in order. A structure parameter is an instance of its own and has no
// variable, so the variables count only the other parameters.
class ParameterWalk {
 public:
  explicit ParameterWalk(const SubRecord* sub) : sub_(sub), kinds_(ParameterKinds(sub)) {}
  // The structure instance id of parameter i, or 0.
  uint32_t StructureId(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(kinds_.size()) ? kinds_[i] : 0;
  }
  // The variable of parameter i (null for a structure parameter); i runs 0, 1, ... in order.
  VariableRecord* Variable(int32_t i) {
    while (walked_ < i) {
      if (StructureId(walked_) == 0) ++variables_;
      ++walked_;
    }
    return StructureId(i) != 0 ? nullptr : ParameterVariable(sub_, variables_);
  }

 private:
  const SubRecord* sub_;
  const std::vector<uint32_t>& kinds_;
  int32_t walked_ = 0;
  int32_t variables_ = 0;
};

// The value memory of a structure table's first record.
uint8_t* StructureRecordValues(LoggerAddr table) {
  auto* t = HostPtr<TableRecord>(table);
  return t != nullptr && t->ring.start != 0 ? HostPtr<uint8_t>(t->ring.start) + kStructureRecordHeaderBytes
                                            : nullptr;
}

void Unlink(PendingCallRecord* p) {
  if (p->previous != 0)
    HostPtr<PendingCallRecord>(p->previous)->next = p->next;
  else
    gPendingCalls = p->next;
  if (p->next != 0) HostPtr<PendingCallRecord>(p->next)->previous = p->previous;
}

// Whether an argument found at `address` is a variable's value, which a Sub's change goes back into: in
// a variable's data area, or a member of a structure variable (whose values live in its table). Constants
// and expression results lie elsewhere.
bool HoldsVariableValue(LoggerAddr address) {
  for (int a = 0; a < 2; ++a)
    if (address >= gDataAreaBase[a] && address < gDataAreaEnd[a]) return true;
  return StructureTableHolding(address) != 0;
}

// Where an argument lies in the caller: on the way in its value's address, or what its code names now,
// kept in the entry; on the way out the address kept, so that a Sub that changes the index naming its
// argument still writes back into the element it was given.
LoggerAddr CallerAddress(ArgumentEntry& a, TransferDirection direction) {
  if (direction == TransferDirection::kIn)
    a.callerAddress = a.value != 0 ? a.value : EvaluateExpression(a.code, 0, 0);
  return a.callerAddress;
}

// Waits, yielding, until the routine is free and marks it with `mark`; false when it stays busy.
bool TakeRoutine(SubRecord* sub, uint32_t mark) {
  for (int tries = 0;; ++tries) {
    OsEnterCritical();
    if (sub->busy == 0) {
      sub->busy = mark;
      OsExitCritical();
      return true;
    }
    OsExitCritical();
    if (tries >= kBusyWaitLimit) return false;
    OsYield();
  }
}

LoggerAddr FirstBodyRecord(const SubRecord* sub) {
  return sub->bodyStart != 0 ? LoadAt<LoggerAddr>(HostPtr<uint8_t>(sub->bodyStart)) : 0;
}

int32_t TruncatedLong(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return static_cast<int32_t>(0x80000000u);
  return static_cast<int32_t>(value);
}

double DoubleNanValue() { return std::bit_cast<double>(~uint64_t{0}); }

// The number of elements of an argument of `step` bytes each that a call copies, at most the
// parameter's `n`.
int32_t ElementsPassed(const ArgumentEntry& a, LoggerAddr source, int32_t n, uint32_t step) {
  if (a.byReference == 0) return std::min(n, 1);
  // Up to the variable's last element: a byte array's storage rounded up to whole words holds no more.
  LoggerAddr descriptor = 0;
  LoggerAddr end = OwnValuesEnd(source, &descriptor);
  int32_t size = step != 0 ? static_cast<int32_t>(step) : 4;
  if (end <= source) return std::min(n, 1);
  return static_cast<int32_t>(std::min<int64_t>(n, (static_cast<int64_t>(end) - source) / size));
}

// The declared length of the text variable (or text field) that holds `source`, 0 when none does.
uint32_t TextLengthAt(LoggerAddr source) {
  const auto* d = HostPtr<const FieldRecord>(FindVariableByAddress(source));
  return d != nullptr && d->type == kTypeString ? static_cast<uint32_t>(std::max(ElementSize(d), 0)) : 0;
}

}  // namespace

SubRecord* CurrentSubRecord() { return SubAt(gSubCursor - 1); }

// ---- compile handlers ----

LoggerAddr CompileSub(uint32_t*) {
  auto* r = NewRecord<RoutineRecord>(kExecutorRoutine);
  SubRecord* sub = SubAt(gSubCursor);
  if (gInSub != 0) ReportError("Sub declared within a Sub.");
  if (sub != nullptr) {
    SubRecord* first = FindSub(sub->name);
    if (first != nullptr && first != sub) ReportError("Duplicate Sub %s", sub->name);
    // Only variables outside every routine can clash; the lookup must not see the last routine's locals.
    SubRecord* open = gCurrentSub;
    gCurrentSub = nullptr;
    if (LookupVariableIndex(sub->name) >= 0) ReportError("%s already declared as a variable.", sub->name);
    gCurrentSub = open;
  }
  if (gOpenIfSelect != 0) ReportError("Sub declaration inside If..EndIf.");
  gInSub = static_cast<uint8_t>(gInSub + 1);
  if (sub != nullptr) {
    sub->bodyStart = NextLinkOf(AddrOf(r));
    sub->taskIndex = gTaskIndex;
    // The body's names are the routine's own first, as in pass 1.
    gCurrentSub = sub;
    gCurrentSubRecord = AddrOf(sub);
    if (sub->returnType == 0) ResolvePendingCalls(sub->name, sub);
    ++gSubCursor;
  }
  return AddrOf(r);
}

LoggerAddr CompileEndSub(uint32_t*) {
  auto* r = NewRecord<RoutineEndRecord>(kExecutorRoutineEnd);
  gInSub = static_cast<uint8_t>(gInSub - 1);
  if (gInSub != 0) {
    gInSub = 0;
    ReportError("EndSub without Sub or nested subs.");
  } else if (gOpenIfSelect != 0) {
    ReportError("If without EndIf inside of Sub.");
  } else if (SubRecord* sub = CurrentSubRecord()) {
    r->sub = AddrOf(sub);
    if (gCurrentSequence != 0)
      sub->flags |=
          (static_cast<uint32_t>(gCurrentSequence) << kDeclaredSequenceShift) & kSubDeclaredSequenceMask;
    if (gTaskIndex != sub->taskIndex) sub->flags |= kSubRunTimeWork;
  }
  gCurrentSub = nullptr;
  gCurrentSubRecord = 0;
  return AddrOf(r);
}

LoggerAddr CompileExitSub(uint32_t*) {
  auto* r = NewRecord<RoutineEndRecord>(kExecutorRoutineEnd);
  if (gInSub == 1)
    r->sub = AddrOf(CurrentSubRecord());
  else
    ReportError("Exit Sub without Sub or nested subs.");
  return AddrOf(r);
}

LoggerAddr CompileReturn(uint32_t* header) {
  auto* r = NewRecord<ReturnRecord>(kExecutorReturn);
  SubRecord* sub = gInSub != 0 ? CurrentSubRecord() : nullptr;
  r->sub = AddrOf(sub);
  r->value = GetParam(&r->code, header[1]);
  if (sub != nullptr && sub->returnType == 0) ReportError("RETURN illegal inside Sub");
  return AddrOf(r);
}

LoggerAddr CompileCall(uint32_t* header) {
  // The statement: the name in place (length / 4 + 2 words), the argument count, one word per argument.
  int32_t words = HeaderLength(*header) - 1;  // header[1] .. header[words]
  const char* name = reinterpret_cast<const char*>(header + 1);
  int32_t length = words > 1 ? static_cast<int32_t>(strnlen(name, static_cast<size_t>(words - 1) * 4)) : 0;
  std::string callName(name, static_cast<size_t>(length));
  int32_t countAt = 1 + TextParamWords(length);
  int32_t count = countAt <= words ? static_cast<int32_t>(header[countAt]) : 0;
  count = std::clamp(count, 0, std::max(words - countAt, 0));

  auto* call = NewRecord<CallRecord>(kExecutorCall);
  call->sequence = gCurrentSequence;
  call->argumentCount = count;
  auto* arguments =
      static_cast<ArgumentEntry*>(MemAlloc(count * static_cast<int32_t>(sizeof(ArgumentEntry))));
  call->arguments = AddrOf(arguments);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t word = header[countAt + 1 + i];
    ArgumentEntry& a = arguments[i];
    a.byReference = 1;
    if (word == 0) continue;  // omitted
    uint32_t typeClass = 0;
    a.value = GetParamType(&a.code, word, &typeClass);
    // A structure element with a variable index is not evaluated now, but its compile names the type.
    uint32_t structureType = gParamField == 0 ? StructureTypeOfRecord(gParamTable) : 0;
    if (structureType == 0) structureType = gExprStructureType;
    if (structureType != 0) {
      // A structure travels whole, from and back to the caller's record: the value is the record of the
      // element named, known now for a constant index and found by the code at run time for a variable
      // one.
      a.argumentType = structureType << 16;
      continue;
    }
    a.callerDescriptor = FindVariableByAddress(a.value);
    if (a.value != 0 && a.callerDescriptor != 0) {
      const auto* d = HostPtr<FieldRecord>(a.callerDescriptor);
      a.elementSize = static_cast<uint32_t>(LastDimension(
          static_cast<int32_t>(d->d1), static_cast<int32_t>(d->d2), static_cast<int32_t>(d->d3)));
    }
    if ((typeClass & kParamString) != 0) {
      a.argumentType = kTypeString;  // the element size stays the string length
    } else if ((typeClass & kParamByteElement) != 0) {
      // A byte element travels as a byte, so that a copy back never writes four bytes per element.
      a.argumentType = kTypeUint1;
      a.elementSize = 1;
    } else if ((typeClass & kParamLong) != 0) {
      a.argumentType = kTypeLong;
      a.elementSize = 4;
    } else if ((typeClass & kParamDouble) != 0) {
      a.argumentType = kTypeDouble;
      a.elementSize = 8;
    } else {
      a.argumentType = kTypeFloat;
      a.elementSize = 4;
    }
  }

  if (gSubCount == 0) {
    ReportError("Sub %s not defined.", callName.c_str());
    return kStopPass2;
  }
  call->insideSub = gInSub;
  call->enclosingSub = AddrOf(CurrentSubRecord());
  SubRecord* sub = FindSub(callName.c_str());
  if (sub != nullptr && sub->returnType == 0 && sub->bodyStart != 0)
    CheckCallArguments(call, sub);
  else
    AddPendingCall(AddrOf(call), callName.c_str());
  return AddrOf(call);
}

// ---- pending calls ----

void AddPendingCall(LoggerAddr call, const char* name) {
  auto* p = static_cast<PendingCallRecord*>(MemAlloc(sizeof(PendingCallRecord)));
  size_t length = std::strlen(name);
  char* text = static_cast<char*>(MemAlloc(static_cast<int32_t>(length) + 1));
  std::memcpy(text, name, length + 1);
  p->call = call;
  p->name = AddrOf(text);
  p->next = gPendingCalls;
  if (gPendingCalls != 0) HostPtr<PendingCallRecord>(gPendingCalls)->previous = AddrOf(p);
  gPendingCalls = AddrOf(p);
  if (length <= static_cast<size_t>(kSubNameLimit)) gPendingByName[UpperName(name)].push_back(AddrOf(p));
}

void ResolvePendingCalls(const char* name, SubRecord* sub) {
  auto found = gPendingByName.find(UpperName(name));
  if (found == gPendingByName.end()) return;
  std::vector<LoggerAddr> calls = std::move(found->second);
  gPendingByName.erase(found);
  // Newest first, as the list runs.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    auto* p = HostPtr<PendingCallRecord>(*it);
    CheckCallArguments(HostPtr<CallRecord>(p->call), sub);
    Unlink(p);
    MemFree(HostPtr<char>(p->name));
    MemFree(p);
  }
}

void ReportUnresolvedCalls() {
  for (LoggerAddr c = gPendingCalls; c != 0; c = HostPtr<PendingCallRecord>(c)->next)
    ReportError("%s is not declared as a Subroutine.",
                HostPtr<const char>(HostPtr<PendingCallRecord>(c)->name));
}

void CheckCallArguments(CallRecord* call, SubRecord* sub) {
  call->sub = AddrOf(sub);
  sub->flags |= (1u << gCurrentSequence) & kSubSequenceMask;
  auto* arguments = HostPtr<ArgumentEntry>(call->arguments);
  if (sub->paramCount < call->argumentCount) {
    ReportError("Call to %s with %d parameters, requires %d arguments.", sub->name,
                static_cast<int>(call->argumentCount), static_cast<int>(sub->paramCount));
  } else {
    ParameterWalk walk(sub);
    for (int32_t i = 0; i < sub->paramCount; ++i) {
      bool present = i < call->argumentCount && arguments[i].code != 0;
      if (uint32_t id = walk.StructureId(i); id != 0) {
        if (!present) {
          // A call with fewer arguments has no entry to fill.
          ReportError("Call argument required.");
          continue;
        }
        if ((arguments[i].argumentType >> 16) != (id & 0xFFFF)) ReportError("Variable type missmatch");
        uint32_t table = id >> 16;
        arguments[i].structureTable = table < static_cast<uint32_t>(gTableCount) ? gTables[table] : 0;
        continue;
      }
      const VariableRecord* parameter = walk.Variable(i);
      if (!present && (parameter == nullptr || parameter->initialValues == 0))
        ReportError("Call argument required.");
    }
  }
  if (call->insideSub != 0) {
    if (auto* enclosing = HostPtr<SubRecord>(call->enclosingSub))
      enclosing->flags |= sub->flags & kSubInheritedFlags;
  }
  if ((sub->flags & (kSubHasScan | kSubCallsTable)) != 0) {
    uint32_t sequences = sub->flags & kSubSequenceMask;
    int n = std::popcount(sequences);
    int highest = n > 0 ? 31 - std::countl_zero(sequences) : -1;
    int declared = static_cast<int>((sub->flags & kSubDeclaredSequenceMask) >> kDeclaredSequenceShift);
    if ((sub->flags & kSubCallsTable) != 0 && n >= 2) {
      ReportWarning("Sub %s calls a Table, and should not be called from multiple sequences.", sub->name);
    } else if ((sub->flags & kSubHasScan) != 0 && (n > 1 || (n == 1 && highest != declared))) {
      ReportError(
          "Sub %s contains (or calls) Scan..NextScan. Scan must be called from the sequence in which it was "
          "declared.",
          sub->name);
    }
  }
  if ((sub->flags & kSubRunTimeWork) != 0 && gInSubScan != 0)
    ReportError("Cannot Call a Subroutine or Function with measurements from within a SubScan.");
  if (ScanRecord* scan = CurrentScanRecord(); scan != nullptr && (sub->flags & kSubUsesBusModule) != 0)
    scan->runFlags |= kRunNoCatchUp;
}

// ---- run time ----

LoggerAddr ExecRoutine(LoggerAddr record) { return HostPtr<RoutineRecord>(record)->head.next; }

LoggerAddr ExecCall(LoggerAddr record) {
  auto* call = HostPtr<CallRecord>(record);
  auto* sub = HostPtr<SubRecord>(call->sub);
  if (sub == nullptr || !TakeRoutine(sub, record)) return call->head.next;
  // A task that runs no sequence is the data-table task.
  call->fromTableTask = CurrentSequenceOrNone() < 0 ? 1 : 0;
  TransferArguments(call, TransferDirection::kIn);
  return FirstBodyRecord(sub);
}

LoggerAddr ExecRoutineEnd(LoggerAddr record) {
  auto* sub = HostPtr<SubRecord>(HostPtr<RoutineEndRecord>(record)->sub);
  if (sub == nullptr || sub->returnType != 0) return 0;  // a Function's body chain ends here
  auto* call = sub->busy > kFunctionBusy ? HostPtr<CallRecord>(sub->busy) : nullptr;
  if (call == nullptr) return 0;
  TransferArguments(call, TransferDirection::kOut);
  sub->busy = 0;
  return call->head.next;
}

LoggerAddr ExecReturn(LoggerAddr record) {
  auto* r = HostPtr<ReturnRecord>(record);
  auto* sub = HostPtr<SubRecord>(r->sub);
  if (sub == nullptr) return 0;
  sub->flags |= kSubCallsFunction;
  LoggerAddr value = r->value != 0 ? r->value : EvaluateExpression(r->code, 0, 0);
  if (value != 0) sub->result = value;
  return 0;
}

void ConvertArgumentElement(uint32_t to, uint32_t toSize, uint8_t* destination, uint32_t from,
                            uint32_t fromSize, const uint8_t* source) {
  // The source as a number (integer or floating) or a text.
  bool integer = false;
  int32_t l = 0;
  double d = 0.0;
  bool nan = false;
  const char* text = nullptr;
  switch (from) {
    case kTypeUint1:
      integer = true;
      l = *source;
      break;
    case kTypeLong:
    case kTypeBoolean:
      integer = true;
      l = LoadAt<int32_t>(source);
      nan = static_cast<uint32_t>(l) == 0x80000000u;
      break;
    case kTypeDouble:
      d = LoadAt<double>(source);
      nan = std::isnan(d);
      break;
    case kTypeString:
      text = reinterpret_cast<const char*>(source);
      break;
    default:  // FLOAT
      d = LoadAt<float>(source);
      nan = std::isnan(d);
      break;
  }
  // A text of the source's size need not be terminated: it is read through a terminated copy.
  std::string sourceText;
  if (text != nullptr) {
    sourceText = fromSize != 0 ? std::string(text, strnlen(text, fromSize)) : std::string(text);
    text = sourceText.c_str();
  }

  switch (to) {
    case kTypeUint1: {
      int32_t v;
      if (text != nullptr) {
        TextToLong(text, &v);
        if (static_cast<uint32_t>(v) == 0x80000000u) v = 255;
      } else if (integer) {
        v = l;
      } else {
        v = nan ? 255 : TruncatedLong(d);
      }
      *destination = static_cast<uint8_t>(v);
      return;
    }
    case kTypeLong:
    case kTypeBoolean: {
      int32_t v;
      if (text != nullptr)
        TextToLong(text, &v);
      else if (integer)
        v = l;
      else
        v = nan ? static_cast<int32_t>(0x80000000u) : TruncatedLong(d);
      StoreAt<int32_t>(destination, v);
      return;
    }
    case kTypeString: {
      if (toSize == 0) return;
      char* out = reinterpret_cast<char*>(destination);
      if (text != nullptr)
        CopyStringBounded(out, text, static_cast<int32_t>(toSize) - 1);
      else if (integer && from != kTypeUint1 && nan)
        std::snprintf(out, toSize, "NAN");
      else if (integer)
        std::snprintf(out, toSize, "%d", static_cast<int>(l));
      else if (from == kTypeDouble)
        std::snprintf(out, toSize, "%.15Lg", static_cast<long double>(d));
      else
        std::snprintf(out, toSize, "%.7g", d);
      return;
    }
    default: {  // DOUBLE or FLOAT
      double v;
      if (text != nullptr) {
        TextToDouble(text, &v);
      } else if (integer) {
        v = nan ? DoubleNanValue() : static_cast<double>(l);
      } else {
        v = d;
      }
      if (to == kTypeDouble) {
        StoreAt<double>(destination, v);
      } else {
        StoreAt<uint32_t>(destination,
                          std::isnan(v) ? kNanBits : std::bit_cast<uint32_t>(static_cast<float>(v)));
      }
      return;
    }
  }
}

void TransferArguments(CallRecord* call, TransferDirection direction) {
  auto* sub = HostPtr<SubRecord>(call->sub);
  if (sub == nullptr) return;
  auto* arguments = HostPtr<ArgumentEntry>(call->arguments);
  ParameterWalk walk(sub);
  for (int32_t i = 0; i < sub->paramCount; ++i) {
    if (walk.StructureId(i) != 0) {
      ArgumentEntry* a = i < call->argumentCount ? &arguments[i] : nullptr;
      if (a == nullptr || a->code == 0 || (a->argumentType >> 16) == 0) continue;
      LoggerAddr record = CallerAddress(*a, direction);
      if (record == 0) continue;
      if (direction == TransferDirection::kIn) {
        StructureInstanceId(AddrOf(sub), i + 1, record);
      } else if (uint8_t* values = StructureRecordValues(a->structureTable); values != nullptr) {
        const auto* t = HostPtr<TableRecord>(a->structureTable);
        std::memmove(HostPtr<uint8_t>(record), values, static_cast<size_t>(std::max(t->recordBytes, 0)));
      }
      continue;
    }
    VariableRecord* v = walk.Variable(i);
    if (v == nullptr) break;
    FieldRecord& d = v->descriptor;
    auto* variable = HostPtr<uint8_t>(VariableValueAddress(*v));
    auto* defaults = HostPtr<const uint8_t>(v->initialValues);
    ArgumentEntry* a = i < call->argumentCount ? &arguments[i] : nullptr;
    if (a == nullptr || a->code == 0) {
      if (direction == TransferDirection::kIn && defaults != nullptr)
        std::memcpy(variable, defaults, d.bytes);
      continue;
    }
    int32_t size = ElementSize(&d);
    if (size <= 0) continue;
    // The elements, not the bytes: a byte variable's storage is rounded up to whole words.
    int32_t n = static_cast<int32_t>(d.type == kTypeString ? d.count / static_cast<uint32_t>(size) : d.count);
    a->parameterType = d.type;
    a->parameterElementSize = static_cast<uint32_t>(size);
    LoggerAddr source = CallerAddress(*a, direction);
    if (source == 0) continue;
    if (direction == TransferDirection::kIn) {
      a->byReference = HoldsVariableValue(source) ? 1 : 0;
      v->pointerState[1] = a->callerDescriptor != 0 ? static_cast<int32_t>(a->callerDescriptor) : -1;
    } else if (a->byReference == 0) {
      continue;
    }
    uint32_t type = a->argumentType;
    uint32_t step = a->elementSize;
    // A text variable's address, and with it its length, is found only now: the copy takes the length it
    // was declared with, so that a text changed in the Sub goes back whole.
    if (type == kTypeString && step == 0 && a->byReference != 0) step = TextLengthAt(source);
    // A number in a variable or member travels by the type it was declared with (a UINT1 variable passed
    // as a LONG, a UINT2 or FP2 member as a FLOAT).
    ValueRun run;
    if (type != kTypeString && a->byReference != 0) {
      run = ParamValueRun(source, 0, nullptr);
      if (run.variable) {
        type = run.type;
        step = static_cast<uint32_t>(run.size);
      }
    }
    int32_t count = ElementsPassed(*a, source, n, step);
    auto* caller = HostPtr<uint8_t>(source);
    if (direction == TransferDirection::kIn && defaults != nullptr && count < n)
      std::memcpy(variable + count * size, defaults + count * size, static_cast<size_t>(n - count) * size);
    if (type == d.type && type != kTypeString) {
      if (direction == TransferDirection::kIn)
        std::memmove(variable, caller, static_cast<size_t>(count) * size);
      else
        std::memmove(caller, variable, static_cast<size_t>(count) * size);
      continue;
    }
    bool converted = type == kTypeUint1 || type == kTypeLong || type == kTypeBoolean || type == kTypeDouble ||
                     type == kTypeFloat || type == kTypeString;
    for (int32_t k = 0; k < count; ++k) {
      uint8_t* element = variable + k * size;
      if (!converted) {
        // Any other declared type is read and stored through its value as a number.
        double value = 0.0;
        if (direction == TransferDirection::kIn) {
          value = ReadRunValue(run, k);
          ConvertArgumentElement(d.type, static_cast<uint32_t>(size), element, kTypeDouble, 8,
                                 reinterpret_cast<const uint8_t*>(&value));
        } else {
          ConvertArgumentElement(kTypeDouble, 8, reinterpret_cast<uint8_t*>(&value), d.type,
                                 static_cast<uint32_t>(size), element);
          StoreRunValue(run, k, value);
        }
      } else if (direction == TransferDirection::kIn) {
        ConvertArgumentElement(d.type, static_cast<uint32_t>(size), element, type, step, caller + k * step);
      } else {
        ConvertArgumentElement(type, step, caller + k * step, d.type, static_cast<uint32_t>(size), element);
      }
    }
  }
}

namespace {

// What a Function's arguments are on the value stack: per parameter, in order, its variable (null for a
// structure parameter, whose argument is the address of the caller's record) and its slots, two for a
// DOUBLE and one for any other.
struct FunctionParameter {
  VariableRecord* variable;
  uint32_t structureId;
  int32_t slots;
};

std::vector<FunctionParameter> FunctionParameters(const SubRecord* sub) {
  std::vector<FunctionParameter> parameters;
  parameters.reserve(static_cast<size_t>(std::max(sub->paramCount, 0)));
  ParameterWalk walk(sub);
  for (int32_t i = 0; i < sub->paramCount; ++i) {
    VariableRecord* v = walk.Variable(i);
    parameters.push_back({v, walk.StructureId(i), v != nullptr && v->descriptor.type == kTypeDouble ? 2 : 1});
  }
  return parameters;
}

}  // namespace

int32_t FunctionArgumentSlots(const SubRecord* sub) {
  int32_t slots = 0;
  for (const FunctionParameter& p : FunctionParameters(sub)) slots += p.slots;
  return slots;
}

LoggerAddr RunUserFunction(uint32_t* argumentsEnd, const uint32_t* stackFloor, LoggerAddr subRecord) {
  auto* sub = HostPtr<SubRecord>(subRecord);
  if (gRunState == kRunStateCompiling || sub == nullptr) return StaticResultWord();
  if (gSequentialMode != 0 && (sub->flags & kSubRunTimeWork) != 0) OsTakeSemaphore(kMeasurementSemaphore, 0);
  if (!TakeRoutine(sub, kFunctionBusy)) return sub->result;
  // The arguments lie on the value stack in parameter order and end at `argumentsEnd`; the last is
  // stored first.
  std::vector<FunctionParameter> parameters = FunctionParameters(sub);
  uint32_t* slot = argumentsEnd;
  for (int32_t i = sub->paramCount - 1; i >= 0; --i) {
    const FunctionParameter& p = parameters[i];
    slot -= p.slots;
    if (slot < stackFloor) break;
    if (p.structureId != 0) {
      // A structure argument is the address of its record, copied into the routine's instance.
      StructureInstanceId(AddrOf(sub), i + 1, *slot);
    } else if (p.variable == nullptr) {
      break;
    } else {
      FieldRecord& d = p.variable->descriptor;
      auto* variable = HostPtr<uint8_t>(VariableValueAddress(*p.variable));
      if (d.type == kTypeString) {
        int32_t length = ElementSize(&d);
        if (length > 0)
          CopyStringBounded(reinterpret_cast<char*>(variable), HostPtr<const char>(*slot), length - 1);
      } else if (d.type == kTypeDouble) {
        std::memcpy(variable, slot, 8);
      } else {
        // A byte parameter keeps the low byte of its LONG argument.
        std::memcpy(variable, slot, d.type == kTypeUint1 ? 1 : std::min<size_t>(4, d.bytes));
      }
    }
  }
  RunRecordChain(FirstBodyRecord(sub));
  sub->busy = 0;
  return sub->result;
}

void ReleaseTableTaskCalls() {
  for (int32_t i = 0; i < gSubCount; ++i) {
    SubRecord* sub = SubAt(i);
    if (sub == nullptr || sub->returnType != 0 || sub->busy <= kFunctionBusy) continue;
    if (HostPtr<CallRecord>(sub->busy)->fromTableTask != 0) sub->busy = 0;
  }
}
