// Arithmetic, logic and comparison operations in their FLOAT, LONG and DOUBLE forms, the text
// comparisons and the Select Case tests. Two-operand operations take the left operand from below the
// top, write the result into its slot and drop the right operand.
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "expr/eval_machine.h"

namespace {

// A FLOAT word is special when it is NaN or an infinity; the FLOAT comparisons and bitwise
// operations treat special operands apart from ordinary ones.
bool Special(uint32_t bits) { return IsNanOrInf(bits) != 0; }

// Integer arithmetic wraps: it is done on unsigned words.
uint32_t LongDivide(uint32_t a, uint32_t b) {
  auto x = static_cast<int32_t>(a);
  auto y = static_cast<int32_t>(b);
  // Only while compiling (constant folding) does a zero divisor record the error; at run time the
  // result is kLongNan with no error.
  if (y == 0) {
    if (gRunState == kRunStateCompiling) SetExprError(kExprDivideByZero);
    return kLongNan;
  }
  if (y == -1) return 0u - a;  // the smallest integer stays itself instead of trapping
  return static_cast<uint32_t>(x / y);
}

uint32_t LongMod(uint32_t a, uint32_t b) {
  auto x = static_cast<int32_t>(a);
  auto y = static_cast<int32_t>(b);
  if (y == 0) {
    if (gRunState == kRunStateCompiling) SetExprError(kExprDivideByZero);
    return kLongNan;
  }
  // Any value mod -1 is 0. Returning early also keeps the smallest integer mod -1 out of the
  // signed remainder.
  if (y == -1) return 0;
  return static_cast<uint32_t>(x % y);
}

// The shift is arithmetic, so the sign bit is copied in: 0x80000000 >> 1 gives 0xC0000000. Only
// the low five bits of the count are used, so a count of 33 shifts by 1.
uint32_t ShiftRight(uint32_t a, uint32_t count) {
  return static_cast<uint32_t>(static_cast<int32_t>(a) >> (count & 31));
}
uint32_t ShiftLeft(uint32_t a, uint32_t count) { return a << (count & 31); }

// The bitwise combination of two integers by the base operation.
uint32_t Bitwise(uint32_t base, uint32_t a, uint32_t b) {
  switch (base) {
    case kOpOr:
      return a | b;
    case kOpXor:
      return a ^ b;
    case kOpAnd:
      return a & b;
    case kOpShiftRight:
      return ShiftRight(a, b);
    default:
      return ShiftLeft(a, b);
  }
}

uint32_t FloatBinary(uint32_t base, uint32_t left, uint32_t right) {
  float a = AsFloat(left);
  float b = AsFloat(right);
  switch (base) {
    case kOpAdd:
      return FloatWord(a + b);
    case kOpSubtract:
      return FloatWord(a - b);
    case kOpMultiply:
      return FloatWord(a * b);
    case kOpDivide:
      return FloatWord(a / b);
    case kOpMod:
      return FloatWord(static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b))));
    case kOpPower:
      return FloatWord(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))));
    case kOpOr:
    case kOpXor:
    case kOpAnd:
    case kOpShiftRight:
    case kOpShiftLeft:
      // A special operand makes a * b the result, which carries the NaN or infinity on. Otherwise
      // both operands are truncated to LONG, combined and turned back into FLOAT: 5.7 | 2.0 gives
      // 5 | 2 = 7, then 7.0.
      if (Special(left) || Special(right)) return FloatWord(a * b);
      return FloatWord(static_cast<float>(static_cast<int32_t>(Bitwise(
          base, static_cast<uint32_t>(TruncateToLong(a)), static_cast<uint32_t>(TruncateToLong(b))))));
    case kOpEqv:
      // One special operand and one ordinary operand are never equivalent.
      if (Special(left) != Special(right)) return 0;
      return FloatTruth(TruncateToLong(a) == TruncateToLong(b));
    case kOpImp:
      if (Special(left) || Special(right)) return FloatWord(a * b);
      return FloatTruth(!(TruncateToLong(a) != 0 && TruncateToLong(b) == 0));
    case kOpGreater:
      // Greater and less are false when either side is special. Equal holds whenever both sides
      // are special, so NaN equals NaN and also equals infinity. For >= and <=, two specials give
      // true and one special gives false.
      return FloatTruth(!Special(left) && !Special(right) && a > b);
    case kOpLess:
      return FloatTruth(!Special(left) && !Special(right) && a < b);
    case kOpEqual:
      return FloatTruth((Special(left) && Special(right)) || a == b);
    case kOpNotEqual:
      return FloatTruth(!((Special(left) && Special(right)) || a == b));
    case kOpGreaterEqual:
    case kOpLessEqual:
      if (Special(left) && Special(right)) return kFloatTrue;
      if (Special(left) || Special(right)) return 0;
      return FloatTruth(base == kOpGreaterEqual ? a >= b : a <= b);
    default:
      return 0;
  }
}

uint32_t LongBinary(uint32_t base, uint32_t a, uint32_t b) {
  auto x = static_cast<int32_t>(a);
  auto y = static_cast<int32_t>(b);
  switch (base) {
    case kOpAdd:
      return a + b;
    case kOpSubtract:
      return a - b;
    case kOpMultiply:
      return a * b;
    case kOpDivide:
      return LongDivide(a, b);
    case kOpMod:
      return LongMod(a, b);
    case kOpPower:
      // A LONG left operand and a FLOAT right operand; the FLOAT power truncated.
      return static_cast<uint32_t>(TruncateToLong(
          static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(AsFloat(b))))));
    case kOpOr:
    case kOpXor:
    case kOpAnd:
    case kOpShiftRight:
    case kOpShiftLeft:
      return Bitwise(base, a, b);
    case kOpEqv:
      return LongTruth(a == b);
    case kOpImp:
      return LongTruth(!(a != 0 && b == 0));
    case kOpGreater:
      return LongTruth(x > y);
    case kOpGreaterEqual:
      return LongTruth(x >= y);
    case kOpNotEqual:
      return LongTruth(x != y);
    case kOpLessEqual:
      return LongTruth(x <= y);
    case kOpLess:
      return LongTruth(x < y);
    case kOpEqual:
      return LongTruth(x == y);
    default:
      return 0;
  }
}

double DoubleBinary(uint32_t base, double a, double b) {
  // A true comparison gives kDoubleTrue and a false one gives 0.0.
  auto truth = [](bool t) { return t ? kDoubleTrue : 0.0; };
  auto asInt = [](double v) { return static_cast<uint32_t>(TruncateToLong(v)); };
  switch (base) {
    case kOpAdd:
      return a + b;
    case kOpSubtract:
      return a - b;
    case kOpMultiply:
      return a * b;
    case kOpDivide:
      return a / b;
    case kOpMod:
      return std::fmod(a, b);
    case kOpPower:
      return std::pow(a, b);
    case kOpOr:
    case kOpXor:
    case kOpAnd:
    case kOpShiftRight:
    case kOpShiftLeft:
      // The operands are truncated to LONG and combined as words. The result is read as signed
      // before it becomes a DOUBLE, so a set top bit gives a negative number.
      return static_cast<double>(static_cast<int32_t>(Bitwise(base, asInt(a), asInt(b))));
    case kOpEqv:
      return truth(a == b);
    case kOpImp:
      return truth(!(a != 0.0 && b == 0.0));
    case kOpGreater:
      return truth(a > b);
    case kOpGreaterEqual:
      return truth(a >= b);
    case kOpLessEqual:
      return truth(a <= b);
    case kOpLess:
      return truth(a < b);
    case kOpEqual:
      // Unlike plain IEEE comparison, two NaNs count as equal here.
      return truth(a == b || (std::isnan(a) && std::isnan(b)));
    case kOpNotEqual:
      return truth(!(a == b || (std::isnan(a) && std::isnan(b))));
    default:
      return 0.0;
  }
}

// The select value's address; a missing one ends the evaluation with the static zero word.
const uint32_t* SelectValue(EvalState& s) {
  // During the Select Case operations, s.reps holds the address of the select value. On null, End
  // has already run and the caller must return at once.
  const uint32_t* value = HostPtr<const uint32_t>(static_cast<LoggerAddr>(s.reps));
  if (value == nullptr) End(s, StaticZeroWord());
  return value;
}

void RunSelectOp(EvalState& s) {
  uint32_t base = s.op & kOpBaseMask;
  // The text forms push the select text's address or compare the top text with the select text.
  // Neither reads the select value as a number.
  if (s.op == (kOpPushSelect | kOpText)) {
    *++s.stk = static_cast<uint32_t>(s.reps);
    TextEnd(s);
    return;
  }
  if (s.op == kOpTextSelectCompare) {
    *s.stk = FloatTruth(std::strcmp(TextAt(*s.stk), TextAt(static_cast<LoggerAddr>(s.reps))) == 0);
    return;
  }
  const uint32_t* selectWord = SelectValue(s);
  if (selectWord == nullptr) return;
  uint32_t select = *selectWord;
  // The select value is always a FLOAT word, and the LONG and DOUBLE forms convert it. Pushing 3.9
  // in LONG form pushes 3.
  float v = AsFloat(select);
  if (base == kOpPushSelect) {
    if ((s.op & kOpDouble) != 0) {
      // The DOUBLE is placed with the same stack step as a DOUBLE load (two slots or one, by
      // DoubleBelowAtFirstSlot).
      s.stk += DoubleBelowAtFirstSlot(s) ? 2 : 1;
      StoreDouble(s.stk, static_cast<double>(v));
      FinishDouble(s);
    } else if ((s.op & kOpLong) != 0) {
      *++s.stk = static_cast<uint32_t>(TruncateToLong(v));
    } else {
      *++s.stk = select;
    }
    return;
  }
  if (base == kOpSelectCompare) {
    if ((s.op & kOpDouble) != 0) {
      StoreDouble(s.stk, LoadDouble(s.stk) == static_cast<double>(v) ? kDoubleTrue : 0.0);
      FinishDouble(s);
    } else if ((s.op & kOpLong) != 0) {
      *s.stk = LongTruth(static_cast<float>(static_cast<int32_t>(*s.stk)) == v);
    } else {
      *s.stk = FloatTruth(AsFloat(*s.stk) == v || (Special(*s.stk) && Special(select)));
    }
    return;
  }
  // Range test: Case a To b.
  bool inRange;
  // A special select value is never in range. With a = 1 and b = 10, a select value of 5 gives
  // true. The DOUBLE bounds sit at stk - 2 and stk, and the result takes a's slots.
  if ((s.op & kOpDouble) != 0) {
    double a = LoadDouble(s.stk - 2);
    double b = LoadDouble(s.stk);
    auto dv = static_cast<double>(v);
    inRange = !Special(select) && a <= dv && dv <= b;
    s.stk -= 2;
    StoreDouble(s.stk, inRange ? kDoubleTrue : 0.0);
    FinishDouble(s);
    return;
  }
  // One slot is dropped, so stk[0] is the lower bound and stk[1] the upper bound. The result
  // overwrites the lower bound.
  --s.stk;
  if ((s.op & kOpLong) != 0) {
    auto a = static_cast<float>(static_cast<int32_t>(s.stk[0]));
    auto b = static_cast<float>(static_cast<int32_t>(s.stk[1]));
    *s.stk = LongTruth(!Special(select) && a <= v && v <= b);
  } else {
    float a = AsFloat(s.stk[0]);
    float b = AsFloat(s.stk[1]);
    *s.stk = FloatTruth(!Special(select) && a <= v && v <= b);
  }
}

void RunTextCompare(EvalState& s) {
  // The left text is one slot below the right text. The FLOAT result replaces the left address.
  int c = std::strcmp(TextAt(s.stk[-1]), TextAt(s.stk[0]));
  --s.stk;
  switch (s.op) {
    case kOpTextGreater:
      *s.stk = FloatTruth(c > 0);
      break;
    case kOpTextGreaterEqual:
      *s.stk = FloatTruth(c >= 0);
      break;
    case kOpTextNotEqual:
      *s.stk = FloatTruth(c != 0);
      break;
    case kOpTextLessEqual:
      *s.stk = FloatTruth(c <= 0);
      break;
    case kOpTextLess:
      *s.stk = FloatTruth(c < 0);
      break;
    case kOpTextEqual:
      *s.stk = FloatTruth(c == 0);
      break;
    default:  // text subtraction: the sign of the comparison
      *s.stk = FloatWord(c > 0 ? 1.0f : (c < 0 ? -1.0f : 0.0f));
      break;
  }
}

}  // namespace

void RunArithmeticOp(EvalState& s) {
  uint32_t base = s.op & kOpBaseMask;
  // Operations are dispatched in this order: text comparisons and the select tests are matched on
  // the whole opcode, and the rest go by their type flag (DOUBLE, then LONG, else FLOAT).
  if ((s.op >= kOpTextGreater && s.op <= kOpTextEqual) || s.op == kOpTextSubtract) {
    RunTextCompare(s);
    return;
  }
  if (s.op == kOpTextSelectCompare || base == kOpPushSelect || base == kOpSelectCompare ||
      base == kOpRangeTest) {
    RunSelectOp(s);
    return;
  }
  // Two LONGs are divided as FLOAT, so 7 / 2 gives 3.5. A zero divisor gives NaN bits and an error
  // only while compiling; at run time the float division itself decides the result.
  if (s.op == kOpLongDivideToFloat) {
    auto a = static_cast<float>(static_cast<int32_t>(s.stk[-1]));
    auto b = static_cast<float>(static_cast<int32_t>(s.stk[0]));
    --s.stk;
    if (b == 0.0f && gRunState == kRunStateCompiling) {
      SetExprError(kExprDivideByZero);
      *s.stk = kNanBits;
    } else {
      *s.stk = FloatWord(a / b);
    }
    return;
  }
  if ((s.op & kOpDouble) != 0) {
    // A DOUBLE operation finds stk at the first slot of its top DOUBLE.
    if (base == kOpNegate) {
      // Negation flips only the top bit of the DOUBLE's second word.
      s.stk[1] ^= 0x80000000u;
    } else if (base == kOpNot) {
      // The value is truncated, complemented and widened back, so 5.0 gives ~5 = -6, then -6.0.
      StoreDouble(s.stk, static_cast<double>(~TruncateToLong(LoadDouble(s.stk))));
    } else {
      // The left DOUBLE starts two slots below the right one, and the result is written over the
      // left.
      double r = DoubleBinary(base, LoadDouble(s.stk - 2), LoadDouble(s.stk));
      s.stk -= 2;
      StoreDouble(s.stk, r);
    }
    FinishDouble(s);
    return;
  }
  if ((s.op & kOpLong) != 0) {
    if (base == kOpNegate) {
      *s.stk = 0u - *s.stk;
    } else if (base == kOpNot) {
      *s.stk = ~*s.stk;
    } else {
      // The result goes into the left operand's slot and the right operand is dropped. Overflow
      // wraps.
      s.stk[-1] = LongBinary(base, s.stk[-1], s.stk[0]);
      --s.stk;
    }
    return;
  }
  // Flipping the sign bit negates a special value too, and negating 0 gives -0.
  if (base == kOpNegate) {
    *s.stk ^= 0x80000000u;
  } else if (base == kOpNot) {
    // A special value is left unchanged by Not.
    if (!Special(*s.stk)) *s.stk = FloatWord(static_cast<float>(~TruncateToLong(AsFloat(*s.stk))));
  } else {
    s.stk[-1] = FloatBinary(base, s.stk[-1], s.stk[0]);
    --s.stk;
  }
}
