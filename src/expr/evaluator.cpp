/*
 * Runs compiled expression blocks. EvaluateExpression reads each word's operation number and
 * passes the shared EvalState to one family runner, chosen through a table built at compile time,
 * until a runner sets ended. Operations that carry kOpByte go to the call, byte-access or pointer
 * runner by their base number. Any other byte operation loses the flag and is dispatched like a
 * plain one. A static check requires every text function's operation to fall in the conversion
 * family, and codes that ended on a text are remembered until the compile state is reset.
 */
#include "expr/evaluator.h"

#include <array>
#include <cmath>
#include <unordered_set>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "base/row_checks.h"
#include "expr/function_rows.h"
#include "expr/eval_machine.h"

// Starts in the compiling state, so a bounds failure reports an error until this value is changed.
uint8_t gRunState = kRunStateCompiling;

namespace {

// Which family runs an operation number; every number not listed ends the evaluation.
enum Family : uint8_t {
  kDefault = 0,
  kMachine,
  kArithmetic,
  kAccess,
  kConversion,
  kCall,
  kField,
  kPointer,
  kVoice,
};

constexpr uint32_t kF = 0, kL = kOpLong, kD = kOpDouble, kT = kOpText;

// Entries start at 0 (kDefault). setFld marks the FLOAT, LONG and DOUBLE forms of one base: for
// base 5 it sets 5|kF, 5|kL and 5|kD.
constexpr std::array<uint8_t, kOpLastListed + 1> BuildFamilyTable() {
  std::array<uint8_t, kOpLastListed + 1> t{};
  auto set = [&t](uint32_t op, Family family) { t[op] = family; };
  auto setFld = [&set](uint32_t base, Family family) {
    set(base | kF, family);
    set(base | kL, family);
    set(base | kD, family);
  };
  // Constants, inline words, ends, expression by reference.
  for (uint32_t op : {0u, 35u, 291u, 547u, 166u, 38u, 294u, 296u, 552u, 39u, 295u, 551u, 27u, 283u})
    set(op, kMachine);
  // Arithmetic, logic and comparison.
  for (uint32_t base : {5u,  6u,  7u,  8u,  9u,  10u, 11u, 12u, 13u, 14u, 15u, 16u,
                        17u, 18u, 19u, 20u, 22u, 23u, 42u, 43u, 44u, 45u, 58u, 59u})
    setFld(base, kArithmetic);
  for (uint32_t op : {21u, 61u, 62u, 63u, 64u, 65u, 66u, 80u, 81u, kOpPushSelect | kT}) set(op, kArithmetic);
  // Variables, elements and stores.
  for (uint32_t base : {36u, 46u, 51u, 53u, 49u, 50u, 55u, 56u, 47u, 48u, 52u, 54u}) setFld(base, kAccess);
  for (uint32_t op : {164u, 420u, 174u, 179u, 181u, 430u, 435u, 437u, 175u, 176u, 180u, 182u, 33u,  161u,
                      34u,  290u, 546u, 41u,  89u,  356u, 83u,  84u,  85u,  86u,  332u, 333u, 334u, 335u})
    set(op, kAccess);
  for (uint32_t i = 0; i < 4; ++i) {
    set(kOpLoadLongAsFloat0 + i, kAccess);
    set(kOpLoadFloatAsDouble0 + i, kAccess);
    set(kOpLoadLongAsDouble0 + i, kAccess);
  }
  // Conversions and text operations.
  for (uint32_t op : {67u,  606u, 579u, 96u,  324u, 325u, 351u, 60u,  316u, 572u, 31u, 287u,
                      543u, 231u, 487u, 743u, 133u, 242u, 229u, 230u, 237u, 238u, 239u})
    set(op, kConversion);
  // Covers the twelve numbers 243 through 254, inclusive.
  for (uint32_t op = 243; op <= 254; ++op) set(op, kConversion);
  set(kOpFloatToVoice, kVoice);
  set(kOpLongToVoice, kVoice);
  // Calls.
  for (uint32_t op : {3u,   259u, 82u,  515u, 594u, 610u, 87u,  88u, 216u, 280u, 281u,
                      282u, 28u,  284u, 540u, 156u, 30u,  542u, 29u, 285u, 541u, 157u})
    set(op, kCall);
  // Table fields and pointers.
  for (uint32_t op : {75u, 331u, 587u, 203u, 185u, 441u, 57u, 100u, 37u, 293u, 549u, 165u}) set(op, kField);
  for (uint32_t op : {91u, 347u, 603u, 219u, 92u, 348u, 604u, 220u, 346u, 349u, 355u, 255u})
    set(op, kPointer);
  return t;
}

// Consulted only for numbers up to kOpLastListed; larger ones fall to kDefault in
// EvaluateExpression.
constexpr std::array<uint8_t, kOpLastListed + 1> kFamilyTable = BuildFamilyTable();

// A text function's number is the operation that makes its text: an operation that the conversion and
// text family does not run would end the evaluation and leave "" without a word. The first row at fault
// is named where the check fails.
constexpr int kTextRowNotRun = FirstFunctionRowWhere([](const FunctionTableEntry& f) {
  // Selects a text-operation row whose number lies beyond the table or maps to any family other
  // than conversion.
  return SlotKindOf(f) == FunctionSlotKind::kTextOperation &&
         (f.number > kOpLastListed || kFamilyTable[f.number] != kConversion);
});
// The row name is a template argument, so a failing static_assert shows it in the instantiation.
template <RowName Row>
struct TextFunctionNotRun {
  static_assert(Row.Empty(), "this text function's operation is not run by the evaluator's text operations");
  static constexpr bool ok = true;
};
static_assert(TextFunctionNotRun<RowName(FunctionRowName(kTextRowNotRun))>::ok);

// The once-flag of the run-time bounds warning: one for the whole system.
uint8_t boundsWarningOnce = 0;

// Allocated on first use by StaticZeroWord and kept for the rest of the run.
LoggerAddr staticZeroWord = 0;

// The codes whose evaluation ended on a text (CodeGaveText).
std::unordered_set<LoggerAddr> textCodes;
void ForgetTextCodes() { textCodes.clear(); }
// Registering the clear here empties textCodes whenever the compile state is reset.
CompileStateReset gTextCodesReset(&ForgetTextCodes);

// Constants, inline words, ends and the expression passed by reference.
void RunMachineOp(EvalState& s) {
  // The block's result words sit kBlockHeaderWords before the entry. A LONG or FLOAT end uses
  // result[1], and a DOUBLE end uses both words.
  uint32_t* result = s.entry - kBlockHeaderWords;
  switch (s.op) {
    case kOpNop:
      return;
    case kOpPushConstant:
    case kOpPushConstant | kOpLong:
    case kOpPushInline:
    case kOpPushInline | kOpLong:
      *++s.stk = *s.pc++;
      return;
    case kOpPushText:
      *++s.stk = *s.pc++;
      TextEnd(s);
      return;
    // A DOUBLE constant takes two pc words, which are copied into two stack slots.
    case kOpPushConstant | kOpDouble: {
      // After a DOUBLE operation stk is at the first slot of the DOUBLE below.
      s.stk += DoubleBelowAtFirstSlot(s) ? 2 : 1;
      s.stk[0] = s.pc[0];
      s.stk[1] = s.pc[1];
      s.pc += 2;
      FinishDouble(s);
      return;
    }
    // The result is the address of the constant's words at pc, so nothing is copied onto the
    // stack.
    case kOpConstantFollows | kOpLong:
    case kOpConstantFollows | kOpDouble:
      End(s, AddrOf(s.pc));
      return;
    case kOpEnd:
    case kOpEnd | kOpLong:
      result[1] = *s.stk;
      End(s, AddrOf(result + 1));
      return;
    case kOpEnd | kOpDouble:
      result[0] = s.stk[0];
      result[1] = s.stk[1];
      End(s, AddrOf(result));
      return;
    case kOpByReference:
    case kOpByReference | kOpLong:
      *s.pc = *s.stk;
      *s.stk = AddrOf(s.pc);
      ++s.pc;
      return;
    default:
      End(s, AddrOf(s.pc));
      return;
  }
}

}  // namespace

// NaN fails both comparisons and gives kLongNan. The bounds are exclusive: 2147483647.9 truncates
// to 2147483647, while 2147483648.0 gives kLongNan, and -2147483648.5 gives -2147483648.
int32_t TruncateToLong(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return static_cast<int32_t>(kLongNan);
  return static_cast<int32_t>(value);
}

// An address with no host pointer reads as the empty text.
const char* TextAt(LoggerAddr addr) {
  const char* text = HostPtr<const char>(addr);
  return text == nullptr ? "" : text;
}

LoggerAddr StaticZeroWord() {
  if (staticZeroWord == 0) staticZeroWord = AddrOf(StaticAlloc(8));
  return staticZeroWord;
}

// The name is " " when no element is known. Any state other than compiling warns through the
// once-flag. Every path ends the evaluation with result 0.
void BoundsFailure(EvalState& s) {
  const char* name = " ";
  if (s.element != nullptr)
    name = VariableNameAt(static_cast<int32_t>(s.element[kVarOffset]), RecordArea(s.element[kVarOp]));
  if (gRunState == kRunStateCompiling)
    ReportError("Variable %s out of bounds.", name);
  else
    WarnOutOfBounds(&boundsWarningOnce, name, 0);
  End(s, 0);
}

LoggerAddr EvaluateExpression(LoggerAddr code, int32_t reps, LoggerAddr timeStampDestination) {
  uint32_t* entry = HostPtr<uint32_t>(code);
  // A code with no host block returns 0 without running anything.
  if (entry == nullptr) return 0;
  // Zeroed guard slots on both sides absorb one step's overrun before the depth check further
  // down.
  uint32_t stack[kStackGuard + kStackSlots + kStackGuard] = {};
  EvalState s{};
  s.stackBase = stack + kStackGuard;
  s.stk = s.stackBase;
  s.pc = entry;
  s.entry = entry;
  s.reps = reps;
  s.timeStampDestination = timeStampDestination;
  // The last usable slot; the stack pointer may equal it.
  uint32_t* const top = s.stackBase + (kStackSlots - 1);
  while (true) {
    // The previous operation is kept for runners that depend on what came before.
    s.previousOp = s.op;
    s.op = OpOf(*s.pc++);
    if ((s.op & kOpByte) != 0) {
      uint32_t k = s.op & kOpBaseMask;
      if (k == kOpFunctionStore) {
        RunCallOp(s);
      } else if (k == kOpCompoundStore || k == kOpLoad0 || (k >= kOpLoad1 && k <= kOpShort3)) {
        RunByteAccessOp(s);
      } else if (k == kOpDereference || k == kOpPointerStore) {
        RunPointerOp(s);
      } else {
        s.op &= ~kOpByte;
      }
    }
    // This is a second test rather than an else, so an operation cleared of kOpByte above is
    // dispatched by family.
    if ((s.op & kOpByte) == 0) {
      uint8_t family = s.op <= kOpLastListed ? kFamilyTable[s.op] : static_cast<uint8_t>(kDefault);
      switch (family) {
        case kMachine:
          RunMachineOp(s);
          break;
        case kArithmetic:
          RunArithmeticOp(s);
          break;
        case kAccess:
          RunAccessOp(s);
          break;
        case kConversion:
          RunConversionOp(s);
          break;
        case kCall:
          RunCallOp(s);
          break;
        case kField:
          RunFieldOp(s);
          break;
        case kPointer:
          RunPointerOp(s);
          break;
        case kVoice:
          RunVoicePhraseOp(s);
          break;
        default:
          End(s, AddrOf(s.pc));
          break;
      }
    }
    if (s.ended) {
      // Only a non-zero text result is recorded, so an evaluation that stopped never marks the
      // code.
      if (s.text && s.result != 0) textCodes.insert(code);
      return s.result;
    }
    // The compiler bounds the depth; a block that would leave the stack is refused rather than run.
    if (s.stk < s.stackBase || s.stk > top) {
      if (gRunState == kRunStateCompiling)
        ReportError("Expression nesting level exceeded, break up expression.");
      return 0;
    }
  }
}

// Code 0 never counts as text.
bool CodeGaveText(LoggerAddr code) { return code != 0 && textCodes.contains(code); }

// The destination must hold n + 1 bytes. A null source, or an n of 0 or below, writes only the
// terminator at index 0.
char* CopyStringBounded(char* destination, const char* source, int32_t n) {
  int32_t i = 0;
  if (source != nullptr)
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}
