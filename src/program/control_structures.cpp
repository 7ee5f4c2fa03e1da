// Control structures: the compile handlers that wire the blocks, and the executors that follow the links
// at run time.
#include "program/control_structures.h"

#include <climits>
#include <cmath>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/control_structures.h"
#include "statements/handlers/scan.h"
#include "statements/handlers/subroutines.h"
#include "statements/handlers/subscan.h"
#include "statements/handlers/table_instructions.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "statements/run_values.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "expr/expr_code.h"
#include "base/host_platform.h"
#include "program/program_services.h"

// Address of a link slot that the next alternative or EndIf record of the innermost open If/Select
// must be written into; 0 when nothing waits (always 0 right after a Select opens).
LoggerAddr gPendingBranch = 0;

namespace {

template <typename T>
T& At(LoggerAddr addr) {
  return *HostPtr<T>(addr);
}

// gOpenIfSelect and AlternativeRecord::node hold the address of the embedded node, not of the
// record, so the record is found by stepping back over the node's offset.
IfSelectRecord& IfSelectOfNode(LoggerAddr node) {
  return At<IfSelectRecord>(node - offsetof(IfSelectRecord, node));
}

// A parameter word of 0 and kOmittedParam both count as not given.
bool NoParameter(uint32_t word) { return word == 0 || word == kOmittedParam; }

// {address, code} of a condition or value parameter; both 0 when the parameter is not given.
LoggerAddr ConditionParam(uint32_t word, LoggerAddr* code) {
  *code = 0;
  if (NoParameter(word)) return 0;
  return GetParam(code, word);
}

// A closer inside a scan whose block was opened before the Scan.
void CheckCloserAgainstScan(const char* message) {
  // Openers add one to gScanDepth and closers take one off here; a closer that finds it already 0
  // while a Scan is open is reported. The decrement happens even then.
  if (gScanDepth == 0 && gOpenScanCount != 0) ReportError("%s", message);
  gScanDepth -= 1;
}

// The LONG bit is tested before the DOUBLE bit; a word with neither gets the FLOAT executor.
// NextExecutor chooses the same way, so a For and its Next agree on the loop type.
uint32_t ForExecutor(uint32_t variableWord) {
  if ((variableWord & kParamLong) != 0) return kExecutorForLong;
  if ((variableWord & kParamDouble) != 0) return kExecutorForDouble;
  return kExecutorForFloat;
}

uint32_t NextExecutor(uint32_t variableWord) {
  if ((variableWord & kParamLong) != 0) return kExecutorNextLong;
  if ((variableWord & kParamDouble) != 0) return kExecutorNextDouble;
  return kExecutorNextFloat;
}

}  // namespace

// ---- If and Select ----

LoggerAddr OpenIfSelect(uint8_t kind, uint32_t conditionWord) {
  auto* r = NewRecord<IfSelectRecord>(kind == kStructureSelect ? kExecutorSelect : kExecutorIf);
  gScanDepth += 1;
  r->sequence = gCurrentSequence;
  r->conditionAddress = ConditionParam(conditionWord, &r->conditionCode);
  r->node.previous = gOpenIfSelect;
  r->flags = 0;
  r->state = kBranchNotTaken;
  // A nested block is opening: the outer block's waiting link is parked in the outer node, so the
  // inner alternatives cannot overwrite it, and CloseIfSelect puts it back.
  if (gOpenIfSelect != 0) IfSelectOfNode(gOpenIfSelect).node.savedPending = gPendingBranch;
  gOpenIfSelect = AddrOf(&r->node);
  r->kind = kind;
  // The first Case of a Select follows the Select itself; an If's first alternative is reached by a jump.
  gPendingBranch = kind == kStructureSelect ? 0 : AddrOf(&r->node.firstAlternative);
  return AddrOf(r);
}

// Chains alternatives: the waiting slot (the If's firstAlternative or the previous alternative's
// nextAlternative) gets this record, and this record's nextAlternative becomes the waiting slot.
// For If A / ElseIf B / Else / EndIf: If.firstAlternative to ElseIf, ElseIf.nextAlternative to
// Else, Else.nextAlternative to EndIf.
LoggerAddr AddElseCase(uint8_t kind, bool hasCondition, uint32_t conditionWord) {
  auto* r = NewRecord<AlternativeRecord>(kExecutorAlternative);
  r->sequence = gCurrentSequence;
  r->node = gOpenIfSelect;
  if (gOpenIfSelect == 0) {
    ReportError(hasCondition ? "Case with no Select." : "Else with no If.");
    // The record was already allocated; kStopPass2 is returned instead of its address.
    return kStopPass2;
  }
  IfSelectRecord& owner = IfSelectOfNode(gOpenIfSelect);
  if (!hasCondition && (owner.flags & kIfSelectElseSeen) != 0)
    ReportError("If statement with duplicate Else.");
  // Any nonzero flags tell ExecIf that alternatives exist.
  owner.flags |= hasCondition ? kIfSelectCaseSeen : kIfSelectElseSeen;
  // Only the condition's code is kept; its address is discarded, so ExecAlternative always
  // evaluates the expression.
  if (hasCondition) ConditionParam(conditionWord, &r->conditionCode);
  if (gPendingBranch != 0) At<LoggerAddr>(gPendingBranch) = AddrOf(r);
  gPendingBranch = AddrOf(&r->nextAlternative);
  r->kind = kind;
  return AddrOf(r);
}

LoggerAddr CloseIfSelect() {
  auto* r = NewRecord<EndIfRecord>(kExecutorEndIf);
  r->node = gOpenIfSelect;
  CheckCloserAgainstScan("IF or SELECT statement illegally has SCAN without NEXT SCAN.");
  if (gOpenIfSelect == 0) {
    ReportError("END IF without IF or END SELECT without SELECT.");
    return AddrOf(r);
  }
  IfSelectRecord& owner = IfSelectOfNode(gOpenIfSelect);
  // The owner learns its EndIf, then the waiting slot (the last alternative's nextAlternative, or
  // the If's firstAlternative when there was none) is pointed at it.
  owner.node.endIf = AddrOf(r);
  gOpenIfSelect = owner.node.previous;
  if (gPendingBranch != 0) At<LoggerAddr>(gPendingBranch) = AddrOf(r);
  // Resume the enclosing block's parked waiting link, or none at the outermost level.
  gPendingBranch = gOpenIfSelect != 0 ? IfSelectOfNode(gOpenIfSelect).node.savedPending : 0;
  return AddrOf(r);
}

// ---- Do and While ----

LoggerAddr OpenDoWhile(uint32_t kind, uint32_t conditionWord) {
  auto* r = NewRecord<DoRecord>(kExecutorDo);
  gScanDepth += 1;
  r->sequence = gCurrentSequence;
  r->node.kind = kind;
  if (kind != kLoopNoCondition)
    r->node.conditionAddress = ConditionParam(conditionWord, &r->node.conditionCode);
  // The address of this record's next link: following it at run time reaches the first body
  // record.
  r->node.bodyLink = NextLinkOf(AddrOf(r));
  r->node.previous = gOpenDo;
  gOpenDo = AddrOf(&r->node);
  return AddrOf(r);
}

// The Loop's next link becomes the Do's exit, so Exit Do and a failed Do test land behind the
// Loop. A Loop or Wend without its own condition takes the Do's kind and condition, so While ...
// Wend tests the While condition again at the bottom.
LoggerAddr CloseLoopWend(uint32_t kind, uint32_t conditionWord) {
  auto* r = NewRecord<LoopRecord>(kExecutorLoop);
  r->sequence = gCurrentSequence;
  CheckCloserAgainstScan("LOOP statement illegally has SCAN without NEXT SCAN.");
  if (kind != kLoopNoCondition) r->conditionAddress = ConditionParam(conditionWord, &r->conditionCode);
  r->kind = kind;
  if (gOpenDo == 0) {
    // Nothing to loop back to: the record stays unlinked.
    ReportError("LOOP without DO.");
    return AddrOf(r);
  }
  DoNode& d = At<DoNode>(gOpenDo);
  d.exitLink = NextLinkOf(AddrOf(r));
  if (kind == kLoopNoCondition) {
    r->kind = d.kind;
    r->conditionCode = d.conditionCode;
    r->conditionAddress = d.conditionAddress;
  }
  // Every kind but Until repeats on a nonzero condition; Until swaps the links. For Loop Until x:
  // x = 0 follows bodyLink, x = 1 follows exitLink.
  if (r->kind != kLoopUntil) {
    r->nonZeroLink = d.bodyLink;
    r->zeroLink = d.exitLink;
  } else {
    r->nonZeroLink = d.exitLink;
    r->zeroLink = d.bodyLink;
  }
  gOpenDo = d.previous;
  return AddrOf(r);
}

// ---- For and Next ----

LoggerAddr CompileFor(const uint32_t* clause) {
  // clause holds the variable, start, end and step words. The variable word is kept raw here and
  // only resolved when the matching Next closes the block.
  uint32_t variableWord = clause[0];
  auto* r = NewRecord<ForRecord>(ForExecutor(variableWord));
  r->sequence = gCurrentSequence;
  gScanDepth += 1;
  ForNode& n = r->node;
  n.variableWord = variableWord;
  // A byte-element variable is read and written one byte at a time by the run-side helpers.
  r->oneByteVariable = !NoParameter(variableWord) && IsByteElementClass(variableWord) ? 1 : 0;
  if (!NoParameter(clause[1])) r->start = GetParamType(&r->startCode, clause[1], &r->startType);
  if (!NoParameter(clause[2])) n.end = GetParamType(&n.endCode, clause[2], &n.endType);
  if (!NoParameter(clause[3])) n.step = GetParamType(&n.stepCode, clause[3], &n.stepType);
  n.bodyLink = NextLinkOf(AddrOf(r));
  n.previous = gOpenFor;
  gOpenFor = AddrOf(&n);
  return AddrOf(r);
}

LoggerAddr CloseFor() {
  auto* r = NewRecord<NextRecord>(kExecutorNextFloat);
  r->sequence = gCurrentSequence;
  CheckCloserAgainstScan("FOR NEXT statement illegally has SCAN without NEXT SCAN.");
  if (gOpenFor == 0) {
    ReportError("NEXT without FOR.");
    return AddrOf(r);
  }
  ForNode& n = At<ForNode>(gOpenFor);
  n.exitLink = NextLinkOf(AddrOf(r));
  gOpenFor = n.previous;
  // The Next takes the loop type from the For's variable word, and must do so before that word is
  // overwritten two lines below.
  r->head.executor = NextExecutor(n.variableWord);
  LoggerAddr code = 0;
  n.variable = NoParameter(n.variableWord) ? 0 : GetParam(&code, n.variableWord);
  // From here on variableWord holds the variable's expression code, which VariableAddress
  // evaluates when the address is 0.
  n.variableWord = code;
  r->node = AddrOf(&n);
  return AddrOf(r);
}

// ---- leaving ----

LoggerAddr ExitDo() {
  // Binds to the innermost open Do at compile time; with none open the node is 0 and ExecExitDo
  // simply continues.
  auto* r = NewRecord<ExitLoopRecord>(kExecutorExitDo);
  r->node = gOpenDo;
  if (gOpenDo == 0) ReportError("Exit Do without DO.");
  return AddrOf(r);
}

LoggerAddr ExitFor() {
  auto* r = NewRecord<ExitLoopRecord>(kExecutorExitFor);
  r->node = gOpenFor;
  if (gOpenFor == 0) ReportError("Exit For without FOR.");
  return AddrOf(r);
}

// End Prog and Exit Prog both compile to this record.
LoggerAddr MakeStopRecord() {
  auto* r = NewRecord<RecordHead>(kExecutorStop);
  return AddrOf(r);
}

// ---- the instruction handlers ----

LoggerAddr CompileIf(uint32_t* header) { return OpenIfSelect(kStructureIf, header[1]); }
LoggerAddr CompileSELECT(uint32_t* header) { return OpenIfSelect(kStructureSelect, header[1]); }
LoggerAddr CompileElseIf(uint32_t* header) { return AddElseCase(kAlternativeCondition, true, header[1]); }

// Else [If condition]: the keyword word, then the condition.
LoggerAddr CompileElse(uint32_t* header) {
  // kOmittedParam gives a plain Else and kBlockWordIfSelect an Else If whose condition is
  // header[2]. Any other word gives a condition-less kAlternativeCase, which counts as an Else for
  // the duplicate check.
  uint32_t keyword = header[1];
  if (keyword == kOmittedParam) return AddElseCase(kAlternativeElse, false, 0);
  if (keyword == kBlockWordIfSelect) return AddElseCase(kAlternativeCondition, true, header[2]);
  return AddElseCase(kAlternativeCase, false, 0);
}

// Case list, or Case Else (an empty word).
LoggerAddr CompileCASE(uint32_t* header) {
  // An empty word is Case Else.
  if (header[1] == 0) return AddElseCase(kAlternativeElse, false, 0);
  return AddElseCase(kAlternativeCase, true, header[1]);
}

LoggerAddr CompileEndIf(uint32_t*) { return CloseIfSelect(); }
LoggerAddr CompileDo(uint32_t* header) { return OpenDoWhile(header[1], header[2]); }
LoggerAddr CompileWHILE(uint32_t* header) { return OpenDoWhile(kLoopWhile, header[1]); }
LoggerAddr CompileLoop(uint32_t* header) { return CloseLoopWend(header[1], header[2]); }
// Wend is a condition-less Loop, so it inherits the While condition.
LoggerAddr CompileWEND(uint32_t*) { return CloseLoopWend(kLoopNoCondition, 0); }
LoggerAddr CompileFOR(uint32_t* header) { return CompileFor(header + 1); }

// Only the scan block words go elsewhere; every other word closes a For.
LoggerAddr CompileNEXT(uint32_t* header) {
  switch (header[1]) {
    case kBlockWordScan:
      return CompileNextScan(header);
    case kBlockWordSubScan:
      return CompileNextSubScan(header);
    default:
      return CloseFor();
  }
}

LoggerAddr CompileEnd(uint32_t* header) {
  switch (header[1]) {
    case kBlockWordIfSelect:
      return CloseIfSelect();
    case kBlockWordSub:
      return CompileEndSub(header);
    case kBlockWordProg:
      return MakeStopRecord();
    case kBlockWordTable:
      return CompileEndTable(header);
    default:
      ReportError("END ???");
      return 0;
  }
}

LoggerAddr CompileExit(uint32_t* header) {
  switch (header[1]) {
    case kBlockWordSub:
      return CompileExitSub(header);
    case kBlockWordProg:
      return MakeStopRecord();
    case kBlockWordScan:
      return CompileExitScan(header);
    case kBlockWordDo:
      return ExitDo();
    case kBlockWordFor:
      return ExitFor();
    default:
      ReportError("EXIT ???");
      return 0;
  }
}

LoggerAddr CompileExitDo(uint32_t*) { return ExitDo(); }
LoggerAddr CompileExitFor(uint32_t*) { return ExitFor(); }

// ---- run side ----

namespace {

// The record a link (the address of a next field) leads to; `fallback` when there is no link.
LoggerAddr Follow(LoggerAddr link, LoggerAddr fallback) {
  // A link is the address of a next field, so following it reads the record address stored there.
  return link != 0 ? At<LoggerAddr>(link) : fallback;
}

// A direct address wins; otherwise the expression code is evaluated with reps; 0 when there is
// neither.
LoggerAddr Value(LoggerAddr address, LoggerAddr code, int32_t reps = 0) {
  if (address != 0) return address;
  return code != 0 ? EvaluateExpression(code, reps, 0) : 0;
}

// Conditions are compiled to a FLOAT result: true when it is not zero. A failed evaluation is false. A
// condition that is one structure member gives the member where it lies: a two-byte one (FP2, UINT2) is
// read by its own type, not as a FLOAT word reaching into the next member.
bool Holds(LoggerAddr result) {
  return result != 0 && RunFloatOperand(ParamValueRun(result, 0, nullptr), 0.0f) != 0.0f;
}

// A number of type class `type` at `address`, widened to double.
bool LoadNumber(LoggerAddr address, uint32_t type, double* value) {
  if (address == 0) return false;
  const void* p = HostPtr(address);
  if ((type & kParamLong) != 0)
    *value = LoadAt<int32_t>(p);
  else if ((type & kParamDouble) != 0)
    *value = LoadAt<double>(p);
  else
    *value = LoadAt<float>(p);
  return true;
}

// NaN gives 0, values beyond the LONG range clamp, and the rest truncate toward zero: -2.7 gives
// -2.
int32_t SaturatedLong(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The three loop variable types share one shape: load, store and compare in the variable's type.
enum class LoopType { kLong, kFloat, kDouble };

// Only the member of the loop's type carries a value.
struct LoopValue {
  int32_t l = 0;
  float f = 0;
  double d = 0;
};

LoopValue FromDouble(LoopType t, double v) {
  LoopValue r;
  if (t == LoopType::kLong) r.l = SaturatedLong(v);
  if (t == LoopType::kFloat) r.f = static_cast<float>(v);
  if (t == LoopType::kDouble) r.d = v;
  return r;
}

// A value of the loop's type: LONG and FLOAT values of their own type are copied as they are.
bool LoadLoopValue(LoopType t, LoggerAddr address, uint32_t type, LoopValue* out) {
  // A source of the loop's own LONG or FLOAT type is copied bit for bit; anything else goes
  // through double. For example, a FLOAT end of 2.9 in a LONG loop becomes 2. This returns false
  // only for address 0.
  if (address == 0) return false;
  const void* p = HostPtr(address);
  if (t == LoopType::kLong && (type & (kParamLong | kParamDouble)) == kParamLong) {
    out->l = LoadAt<int32_t>(p);
    return true;
  }
  if (t == LoopType::kFloat && (type & (kParamLong | kParamDouble)) == 0) {
    out->f = LoadAt<float>(p);
    return true;
  }
  double v = 0;
  LoadNumber(address, type, &v);
  *out = FromDouble(t, v);
  return true;
}

LoggerAddr VariableAddress(const ForNode& n) { return Value(n.variable, n.variableWord); }

bool LoadVariable(LoopType t, LoggerAddr address, bool oneByte, LoopValue* v) {
  const void* p = HostPtr(address);
  // A byte element is zero-extended: the byte 200 reads as 200, never -56.
  if (t == LoopType::kLong) v->l = oneByte ? LoadAt<uint8_t>(p) : LoadAt<int32_t>(p);
  if (t == LoopType::kFloat) v->f = oneByte ? LoadAt<uint8_t>(p) : LoadAt<float>(p);
  if (t == LoopType::kDouble) v->d = LoadAt<double>(p);
  return true;
}

// A one-byte element receives the low byte of the value: the variable is never written beyond its element.
void StoreVariable(LoopType t, LoggerAddr address, bool oneByte, const LoopValue& v) {
  void* p = HostPtr(address);
  if (oneByte) {
    // A LONG 300 stores the byte 44, and a FLOAT 2.7 stores 2.
    int32_t whole = t == LoopType::kLong    ? v.l
                    : t == LoopType::kFloat ? SaturatedLong(v.f)
                                            : SaturatedLong(v.d);
    StoreAt<uint8_t>(p, static_cast<uint8_t>(whole));
    return;
  }
  if (t == LoopType::kLong) StoreAt<int32_t>(p, v.l);
  if (t == LoopType::kFloat) StoreAt<float>(p, v.f);
  if (t == LoopType::kDouble) StoreAt<double>(p, v.d);
}

bool Negative(LoopType t, const LoopValue& v) {
  return t == LoopType::kLong ? v.l < 0 : t == LoopType::kFloat ? v.f < 0 : v.d < 0;
}

// a <= b in the loop's type.
bool NotAbove(LoopType t, const LoopValue& a, const LoopValue& b) {
  return t == LoopType::kLong ? a.l <= b.l : t == LoopType::kFloat ? a.f <= b.f : a.d <= b.d;
}

LoopValue Add(LoopType t, const LoopValue& a, const LoopValue& b) {
  LoopValue r;
  // LONG loop variables wrap as the logger's 32-bit arithmetic does.
  if (t == LoopType::kLong)
    r.l = static_cast<int32_t>(static_cast<uint32_t>(a.l) + static_cast<uint32_t>(b.l));
  if (t == LoopType::kFloat) r.f = a.f + b.f;
  if (t == LoopType::kDouble) r.d = a.d + b.d;
  return r;
}

// Whether the loop goes on with the variable at `v`: with a negative step while it is not below the end,
// otherwise while it is not above it. An end or step that cannot be evaluated ends the loop.
bool GoesOn(LoopType t, const ForNode& n, const LoopValue& v) {
  // The end (and step) are loaded on every call, so an end expression is evaluated on every pass.
  // For i = 10 To 1 Step -3 goes on at 10, 7, 4 and 1 and stops at -2.
  LoopValue end;
  if (!LoadLoopValue(t, Value(n.end, n.endCode), n.endType, &end)) return false;
  bool hasStep = n.step != 0 || n.stepCode != 0;
  LoopValue step;
  if (hasStep && !LoadLoopValue(t, Value(n.step, n.stepCode), n.stepType, &step)) return false;
  if (hasStep && Negative(t, step)) return NotAbove(t, end, v);
  return NotAbove(t, v, end);
}

LoggerAddr RunFor(LoopType t, LoggerAddr record) {
  ForRecord& r = At<ForRecord>(record);
  const ForNode& n = r.node;
  // The record behind the Next, reached through the exit link; head.next stands in when no Next
  // closed the For.
  LoggerAddr behindNext = Follow(n.exitLink, r.head.next);
  LoggerAddr variable = VariableAddress(n);
  LoopValue start;
  // With no variable or no start value the body is skipped entirely.
  if (variable == 0 || !LoadLoopValue(t, Value(r.start, r.startCode), r.startType, &start)) return behindNext;
  StoreVariable(t, variable, r.oneByteVariable != 0, start);
  LoopValue v;
  // The variable is read back, so the test sees what was stored: a start of 300 in a byte variable
  // is compared as 44.
  LoadVariable(t, variable, r.oneByteVariable != 0, &v);
  return GoesOn(t, n, v) ? r.head.next : behindNext;
}

LoggerAddr RunNext(LoopType t, LoggerAddr record) {
  NextRecord& r = At<NextRecord>(record);
  // A Next that found no For falls through.
  if (r.node == 0) return r.head.next;
  const ForNode& n = At<ForNode>(r.node);
  const ForRecord& owner = At<ForRecord>(r.node - offsetof(ForRecord, node));
  bool oneByte = owner.oneByteVariable != 0;
  LoggerAddr variable = VariableAddress(n);
  if (variable == 0) return r.head.next;
  // Without a step the variable advances by 1 in the loop's type.
  LoopValue step = FromDouble(t, 1.0);
  if ((n.step != 0 || n.stepCode != 0) && !LoadLoopValue(t, Value(n.step, n.stepCode), n.stepType, &step))
    return r.head.next;
  LoopValue v;
  LoadVariable(t, variable, oneByte, &v);
  // Read, add, store and read again: a byte variable at 255 with step 1 stores 0, and that 0 is
  // what GoesOn tests.
  StoreVariable(t, variable, oneByte, Add(t, v, step));
  LoadVariable(t, variable, oneByte, &v);
  // Going on follows bodyLink back to the first body record; otherwise execution continues behind
  // the Next.
  return GoesOn(t, n, v) ? Follow(n.bodyLink, r.head.next) : r.head.next;
}

}  // namespace

// Only the condition code is evaluated here. A true condition runs the body and marks the block
// taken, so the alternative reached at the body's end jumps to EndIf.
LoggerAddr ExecIf(LoggerAddr record) {
  IfSelectRecord& r = At<IfSelectRecord>(record);
  if (Holds(Value(0, r.conditionCode))) {
    r.state = kBranchTaken;
    return r.head.next;
  }
  if (r.flags != 0) {
    r.state = kBranchNotTaken;
    // flags are nonzero only when an Else or Case was compiled; the first alternative is tried, or
    // EndIf when none was linked.
    return r.node.firstAlternative != 0 ? r.node.firstAlternative : r.node.endIf;
  }
  return r.node.endIf;
}

// The Select value's address is kept for the Cases, and each Case's code is evaluated with that
// address passed as its reps argument. Execution falls through to the first Case.
LoggerAddr ExecSelect(LoggerAddr record) {
  IfSelectRecord& r = At<IfSelectRecord>(record);
  r.state = kBranchNotTaken;
  r.selectValue = Value(r.conditionAddress, r.conditionCode);
  return r.head.next;
}

// An alternative is reached by a jump after the previous test failed, or by falling off the end of
// a taken body; in the second case the block is already taken and control goes to EndIf.
LoggerAddr ExecAlternative(LoggerAddr record) {
  AlternativeRecord& r = At<AlternativeRecord>(record);
  if (r.node == 0) return r.head.next;
  IfSelectRecord& owner = IfSelectOfNode(r.node);
  LoggerAddr endIf = owner.node.endIf != 0 ? owner.node.endIf : r.head.next;
  if (owner.state == kBranchTaken) return endIf;
  // Else is always taken; a non-Else alternative without condition code never is.
  bool taken = r.kind == kAlternativeElse;
  if (!taken && r.conditionCode != 0)
    taken = Holds(EvaluateExpression(r.conditionCode, static_cast<int32_t>(owner.selectValue), 0));
  if (taken) {
    owner.state = kBranchTaken;
    return r.head.next;
  }
  return r.nextAlternative != 0 ? r.nextAlternative : endIf;
}

LoggerAddr ExecEndIf(LoggerAddr record) { return At<EndIfRecord>(record).head.next; }

LoggerAddr ExecDo(LoggerAddr record) {
  DoRecord& r = At<DoRecord>(record);
  const DoNode& n = r.node;
  // A Do without a condition always enters; an Until Do enters only while its condition is false.
  if (n.kind == kLoopNoCondition) return r.head.next;
  bool holds = Holds(Value(n.conditionAddress, n.conditionCode));
  bool enter = n.kind != kLoopUntil ? holds : !holds;
  return enter ? r.head.next : Follow(n.exitLink, r.head.next);
}

LoggerAddr ExecLoop(LoggerAddr record) {
  LoopRecord& r = At<LoopRecord>(record);
  // A condition-less Loop (plain Do ... Loop) always goes back to the body.
  if (r.kind == kLoopNoCondition) return Follow(r.nonZeroLink, r.head.next);
  bool holds = Holds(Value(r.conditionAddress, r.conditionCode));
  return Follow(holds ? r.nonZeroLink : r.zeroLink, r.head.next);
}

LoggerAddr ExecForLong(LoggerAddr record) { return RunFor(LoopType::kLong, record); }
LoggerAddr ExecForFloat(LoggerAddr record) { return RunFor(LoopType::kFloat, record); }
LoggerAddr ExecForDouble(LoggerAddr record) { return RunFor(LoopType::kDouble, record); }
LoggerAddr ExecNextLong(LoggerAddr record) { return RunNext(LoopType::kLong, record); }
LoggerAddr ExecNextFloat(LoggerAddr record) { return RunNext(LoopType::kFloat, record); }
LoggerAddr ExecNextDouble(LoggerAddr record) { return RunNext(LoopType::kDouble, record); }

LoggerAddr ExecExitDo(LoggerAddr record) {
  ExitLoopRecord& r = At<ExitLoopRecord>(record);
  // Leaves behind the Loop through the Do's exit link; a Do never closed leaves head.next.
  return r.node != 0 ? Follow(At<DoNode>(r.node).exitLink, r.head.next) : r.head.next;
}

LoggerAddr ExecExitFor(LoggerAddr record) {
  ExitLoopRecord& r = At<ExitLoopRecord>(record);
  return r.node != 0 ? Follow(At<ForNode>(r.node).exitLink, r.head.next) : r.head.next;
}

// The program stops: not running any more, no further scheduling, open files flushed, this task stopped.
LoggerAddr ExecStop(LoggerAddr record) {
  // The run state goes back to compiling before scheduling stops and the files are flushed.
  gRunState = kRunStateCompiling;
  OsStopScheduling();
  OsFlushFiles();
  OsStopTask(0);
  return At<RecordHead>(record).next;
}

namespace {
// Handed to CompileStateReset so no waiting branch link is carried over into a new compile.
void ResetControlState() { gPendingBranch = 0; }
CompileStateReset gControlReset(&ResetControlState);
}  // namespace
