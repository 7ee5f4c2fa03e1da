// The formatted-output engine. Floating digits come from the exact decimal expansion of the value, so
// every rounding decision is taken on the true value: the significant digits are limited to 7 (single
// precision) or 18 (double precision), rounded half-up, and a shorter precision rounds the value once.
#include "base/format.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------------
// Argument sources

class ArgSource {
 public:
  // The engine pulls each argument in the order the format names them through this interface; one
  // source reads a va_list, the other an array of tagged values.
  virtual ~ArgSource() = default;
  virtual int32_t NextInt() = 0;
  virtual int64_t NextInt64() = 0;
  virtual double NextReal() = 0;
  virtual const char* NextText() = 0;
};

class VaArgSource : public ArgSource {
 public:
  // va_copy gives the source its own list, so the caller's list is left for the caller's va_end;
  // the destructor ends the copy, and copying is deleted so that happens once.
  VaArgSource(int mode, va_list args) : mode_(mode) { va_copy(ap_, args); }
  ~VaArgSource() override { va_end(ap_); }
  VaArgSource(const VaArgSource&) = delete;
  VaArgSource& operator=(const VaArgSource&) = delete;

  int32_t NextInt() override { return va_arg(ap_, int); }
  int64_t NextInt64() override { return va_arg(ap_, long long); }
  double NextReal() override {
    // In the pointer modes each floating argument is a pointer to float or double; a null pointer
    // reads as NaN, which prints as NAN.
    if (mode_ == kFormatFloatPointer) {
      const float* p = va_arg(ap_, const float*);
      return p != nullptr ? static_cast<double>(*p) : std::numeric_limits<double>::quiet_NaN();
    }
    if (mode_ == kFormatDoublePointer) {
      const double* p = va_arg(ap_, const double*);
      return p != nullptr ? *p : std::numeric_limits<double>::quiet_NaN();
    }
    // A float passed through "..." arrives promoted to double, so the by-value mode always reads a
    // double.
    return va_arg(ap_, double);
  }
  const char* NextText() override { return va_arg(ap_, const char*); }

 private:
  int mode_;
  va_list ap_;
};

int64_t SaturateToInt64(double v) {
  if (std::isnan(v)) return 0;
  // 9223372036854775807.0 rounds to 2^63 as a double, so any value at or beyond plus or minus 2^63
  // saturates and the cast below only sees values in range; NaN gives 0.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

class ArrayArgSource : public ArgSource {
 public:
  // A null array counts as empty, so every read past it gives the default values below.
  ArrayArgSource(const FormatArg* args, int count) : args_(args), count_(args != nullptr ? count : 0) {}

  int32_t NextInt() override {
    int64_t v = NextInt64();
    const FormatArg* a = last_;
    // A real argument is clamped to the 32-bit range; an integer keeps only its low 32 bits, so
    // 0x100000005 reads as 5.
    if (a != nullptr && a->kind == FormatArg::kReal) {
      if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
      if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  }
  int64_t NextInt64() override {
    const FormatArg* a = Next();
    if (a == nullptr) return 0;
    if (a->kind == FormatArg::kInt) return a->i;
    if (a->kind == FormatArg::kReal) return SaturateToInt64(a->d);
    return 0;
  }
  double NextReal() override {
    const FormatArg* a = Next();
    if (a == nullptr || a->kind == FormatArg::kText) return std::numeric_limits<double>::quiet_NaN();
    if (a->kind == FormatArg::kInt) return static_cast<double>(a->i);
    return a->d;
  }
  const char* NextText() override {
    const FormatArg* a = Next();
    // A missing or non-text argument reads as empty text, never null.
    if (a == nullptr || a->kind != FormatArg::kText) return "";
    return a->s;
  }

 private:
  const FormatArg* Next() {
    // Past the last argument last_ becomes null, so NextInt64 gives 0 and NextReal gives NaN.
    last_ = next_ < count_ ? &args_[next_++] : nullptr;
    return last_;
  }
  const FormatArg* args_;
  int count_;
  int next_ = 0;
  const FormatArg* last_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Output target

struct Output {
  char* start;
  char* cur;
  // end is buf + size - 1, so the terminating zero always has a byte.
  char* end;  // the last byte that may hold a character; the terminating zero goes at cur
  std::FILE* stream = nullptr;
  long long streamTotal = 0;
  bool streamFailed = false;

  // Every Put method stops silently at end, so a conversion can write past the room without checks
  // of its own.
  bool Full() const { return cur == end; }
  void Put(char c) {
    if (cur != end) *cur++ = c;
  }
  void PutRepeat(char c, long long n) {
    for (; n > 0 && cur != end; --n) *cur++ = c;
  }
  void PutText(const char* s) {
    for (; *s != 0 && cur != end; ++s) *cur++ = *s;
  }
  // The byte count keeps growing after a failed write; the failure flag alone makes Run return -1.
  void StreamWrite(const char* p, size_t n) {
    if (n == 0) return;
    if (std::fwrite(p, 1, n, stream) != n) streamFailed = true;
    streamTotal += static_cast<long long>(n);
  }
  // In stream mode the buffer holds one piece of output at a time: Flush writes it and rewinds, so
  // the same bytes are reused.
  void Flush() {
    if (stream == nullptr) return;
    StreamWrite(start, static_cast<size_t>(cur - start));
    cur = start;
  }
};

struct Spec {
  bool left = false;
  bool alt = false;
  char sign = 0;  // 0, ' ' or '+'
  char pad = ' ';
  int width = 0;
  int prec = -1;
  char size = 0;  // 'h', 'l', 'L', 'F', 'N' or 0
  char conv = 0;
};

// Pads the text written since fieldStart up to the width, never past end. Worked for "%05d" of
// -42: the field "-42" has length 3, k is 2 and the sign is kept in front, giving "-0042".
void PadField(Output& o, char* fieldStart, const Spec& s) {
  long long len = o.cur - fieldStart;
  if (s.width <= len) return;
  long long room = o.end - fieldStart;
  // The target is limited to the room left, so a field wider than the buffer is padded only up to
  // end.
  long long target = s.width < room ? s.width : room;
  long long k = target - len;
  if (k <= 0) return;
  // Left-justified fields are padded on the right with the pad character.
  if (s.left) {
    o.PutRepeat(s.pad, k);
    return;
  }
  // With the zero pad a leading sign stays in front of the zeros.
  long long keep = (s.pad == '0' && len > 0 && (fieldStart[0] == '-' || fieldStart[0] == '+')) ? 1 : 0;
  std::memmove(fieldStart + keep + k, fieldStart + keep, static_cast<size_t>(len - keep));
  std::memset(fieldStart + keep, s.pad, static_cast<size_t>(k));
  o.cur = fieldStart + target;
}

// ---------------------------------------------------------------------------------------------------
// Integer conversions

int ToDigits(uint64_t v, unsigned base, bool upper, char* out) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[72];
  int n = 0;
  do {
    tmp[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// Digits with a minimum count (precision below 1 counts as 1), after an optional prefix.
void PutNumber(Output& o, uint64_t v, unsigned base, bool upper, int prec, const char* prefix,
               bool prefixCounts) {
  char digits[72];
  int n = ToDigits(v, base, upper, digits);
  int plen = static_cast<int>(std::strlen(prefix));
  // A precision below 1 still gives one digit, so 0 prints "0". When prefixCounts, the prefix
  // counts toward the precision: "%#.3o" of 8 gives "010".
  long long minDigits = prec < 1 ? 1 : prec;
  if (prefixCounts) minDigits -= plen;
  o.PutText(prefix);
  o.PutRepeat('0', minDigits - n);
  for (int i = 0; i < n; ++i) o.Put(digits[i]);
}

void FormatInteger(Output& o, const Spec& s, ArgSource& args) {
  switch (s.conv) {
    case 'd':
    case 'i': {
      int64_t v;
      // 'l' reads 64 bits; 'h' keeps the low 16 bits as signed, so 65535 prints -1.
      if (s.size == 'l') v = args.NextInt64();
      else if (s.size == 'h') v = static_cast<int16_t>(static_cast<uint16_t>(args.NextInt()));
      else v = args.NextInt();
      // The magnitude is negated in unsigned arithmetic, so the smallest int64_t prints without
      // overflow.
      uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      if (v < 0) o.Put('-');
      else if (s.sign != 0) o.Put(s.sign);
      PutNumber(o, mag, 10, false, s.prec, "", false);
      return;
    }
    case 'I': {
      uint32_t v = static_cast<uint32_t>(args.NextInt());
      if (s.size == 'h') v &= 0xFFFF;
      for (int shift = 24; shift >= 0; shift -= 8) {
        PutNumber(o, (v >> shift) & 0xFF, 10, false, s.prec, "", false);
        if (shift != 0) o.Put('.');
      }
      return;
    }
    case 'p':
    case 'P': {
      uint32_t v = static_cast<uint32_t>(args.NextInt());
      // 'N' prints the low 16 bits as four uppercase hex digits; otherwise all 32 bits as eight.
      if (s.size == 'N') PutNumber(o, v & 0xFFFF, 16, true, 4, "", false);
      else PutNumber(o, v, 16, true, 8, "", false);
      return;
    }
    case 'c':
      o.Put(static_cast<char>(args.NextInt()));
      return;
    default:
      break;
  }
  // The remaining conversions read 32 bits even with 'l'; 'h' keeps the low 16.
  uint32_t v = static_cast<uint32_t>(args.NextInt());
  if (s.size == 'h') v &= 0xFFFF;
  switch (s.conv) {
    case 'u':
      PutNumber(o, v, 10, false, s.prec, "", false);
      break;
    case 'o':
      // The '#' prefix is added only for a non-zero value, so 0 prints "0" alone.
      PutNumber(o, v, 8, false, s.prec, s.alt && v != 0 ? "0" : "", true);
      break;
    case 'x':
      PutNumber(o, v, 16, false, s.prec, s.alt && v != 0 ? "0x" : "", false);
      break;
    case 'X':
      PutNumber(o, v, 16, true, s.prec, s.alt && v != 0 ? "0X" : "", false);
      break;
    case 'b':
      PutNumber(o, v, 2, false, s.prec, s.alt && v != 0 ? "0" : "", true);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------
// Texts

// JSON string body of `text`, limited by the precision in units (see FormatJson), to `emit`.
template <typename Emit>
void JsonEscape(const char* text, int prec, bool stopWhenFull, const Output& o, Emit emit) {
  long long units = prec;  // -1: no limit
  for (const char* p = text; *p != 0; ++p) {
    // Only buffer output stops when full; stream output goes through a chunk that never fills.
    if (stopWhenFull && o.Full()) return;
    if (units >= 0) {
      if (units == 0) return;
      --units;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    char esc = 0;
    switch (c) {
      case '\n': esc = 'n'; break;
      case '\t': esc = 't'; break;
      case '\r': esc = 'r'; break;
      case '\b': esc = 'b'; break;
      case '\f': esc = 'f'; break;
      case '\\': esc = '\\'; break;
      case '"': esc = '"'; break;
      case '/': esc = '/'; break;
      default: break;
    }
    if (esc != 0) {
      emit('\\');
      emit(esc);
      if (units >= 0 && --units <= 0) return;
    } else if (c < 32 || c == 127) {
      static const char kHex[] = "0123456789ABCDEF";
      emit('\\');
      emit('u');
      emit('0');
      emit('0');
      emit(kHex[c >> 4]);
      emit(kHex[c & 15]);
      if (units >= 0 && (units -= 4) <= 0) return;
    } else {
      emit(static_cast<char>(c));
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Exact decimal digits of a binary floating value

constexpr int kMaxDigits = 800;  // a double's exact expansion has at most 767 significant digits
// 96 limbs of nine decimal digits give room for 864 digits.
constexpr int kLimbs = 96;
constexpr uint32_t kLimbBase = 1000000000;

struct Digits {
  char d[kMaxDigits];
  int n = 0;  // significant digits held, no trailing zeros; zero is the single digit 0
  int x = 0;  // decimal exponent of the first digit: value = d1.d2d3... x 10^x
};

void SetZero(Digits& g) {
  g.d[0] = '0';
  g.n = 1;
  g.x = 0;
}

void StripTrailingZeros(Digits& g) {
  while (g.n > 1 && g.d[g.n - 1] == '0') --g.n;
  if (g.n == 1 && g.d[0] == '0') g.x = 0;
}

// Multiplies a base-10^9 number in place, lowest limb first. The callers pass at most 2^29 or
// 5^13, so each limb product plus carry stays below 2^64.
void MulSmall(uint32_t* limb, int& n, uint64_t m) {
  uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t t = static_cast<uint64_t>(limb[i]) * m + carry;
    limb[i] = static_cast<uint32_t>(t % kLimbBase);
    carry = t / kLimbBase;
  }
  // A carry can span more than one new limb.
  while (carry != 0 && n < kLimbs) {
    limb[n++] = static_cast<uint32_t>(carry % kLimbBase);
    carry /= kLimbBase;
  }
}

// The exact decimal expansion of a positive finite double.
void ExactDigits(double v, Digits& g) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  int be = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  // A subnormal value has exponent field 1 and no hidden bit.
  if (be == 0) be = 1;
  else m |= uint64_t{1} << 52;
  if (m == 0) {
    SetZero(g);
    return;
  }
  // value = m x 2^e, from the bias 1023 and the 52 fraction bits. For 1.0, m is 2^52 and e is -52;
  // dropping the zero bits below leaves m 1 and e 0.
  int e = be - 1075;
  while ((m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  uint32_t limb[kLimbs];
  int n = 0;
  while (m != 0) {
    limb[n++] = static_cast<uint32_t>(m % kLimbBase);
    m /= kLimbBase;
  }
  int shift10 = 0;
  if (e > 0) {
    for (int k = e; k > 0; k -= 29) MulSmall(limb, n, uint64_t{1} << (k < 29 ? k : 29));
  } else if (e < 0) {
    // m x 2^e = m x 5^-e x 10^e
    for (int k = -e; k > 0; k -= 13) {
      uint64_t p = 1;
      for (int i = 0; i < (k < 13 ? k : 13); ++i) p *= 5;
      MulSmall(limb, n, p);
    }
    shift10 = e;
  }
  char tmp[16];
  // The top limb is printed without leading zeros; each lower limb fills exactly nine digits,
  // zeros included.
  int len = std::snprintf(tmp, sizeof tmp, "%u", limb[n - 1]);
  std::memcpy(g.d, tmp, static_cast<size_t>(len));
  g.n = len;
  for (int i = n - 2; i >= 0; --i) {
    uint32_t w = limb[i];
    for (int k = 8; k >= 0; --k) {
      g.d[g.n + k] = static_cast<char>('0' + w % 10);
      w /= 10;
    }
    g.n += 9;
  }
  g.x = g.n - 1 + shift10;
  StripTrailingZeros(g);
}

// Round to nsig significant digits, half-up on the first removed digit. nsig 0 rounds at the position
// just above the first digit; below that the result is zero.
void RoundHalfUp(const Digits& src, int nsig, Digits& dst) {
  if (nsig >= src.n) {
    dst = src;
    return;
  }
  // With nsig 0 the value rounds at the position above its first digit: 0.7 becomes 1, 0.4 becomes
  // 0.
  if (nsig < 0 || (nsig == 0 && src.d[0] < '5')) {
    SetZero(dst);
    return;
  }
  if (nsig == 0) {
    dst.d[0] = '1';
    dst.n = 1;
    dst.x = src.x + 1;
    return;
  }
  std::memcpy(dst.d, src.d, static_cast<size_t>(nsig));
  dst.n = nsig;
  dst.x = src.x;
  if (src.d[nsig] >= '5') {
    // Nines carry upward: 9.96 kept to two digits becomes 10, with the exponent raised by one.
    int i = nsig - 1;
    while (i >= 0 && dst.d[i] == '9') dst.d[i--] = '0';
    if (i < 0) {
      dst.d[0] = '1';
      dst.x += 1;
    } else {
      ++dst.d[i];
    }
  }
  StripTrailingZeros(dst);
}

// Cuts without rounding; nsig 0 or below gives zero, so "%.0f" of 0.7 prints 0.
void Truncate(Digits& g, int nsig) {
  if (nsig <= 0) {
    SetZero(g);
    return;
  }
  if (nsig < g.n) g.n = nsig;
  StripTrailingZeros(g);
}

// ---------------------------------------------------------------------------------------------------
// The digit generator of the floating conversions: the value is brought into a working range by table
// powers of ten, scaled to an integer of one digit more than it keeps (8 in single precision, 19 in
// double), and rounded half-up on that last digit. All arithmetic is the kind's own, so a value's digits
// are those its own precision gives (1.2345645 keeps 1.234565), and a later cut rounds these digits again.

// Multiplies v by 10^power (a table constant of v's own precision) and gives back -power.
template <typename Real>
int Scale(Real& v, Real factor, int power) {
  // Scale takes the table factor in v's own type, so float values are scaled in float arithmetic.
  v *= factor;
  return -power;
}

// Brings v (positive, finite) into the working range [0.0001, 10^7) (single) or [0.0001, 10^18)
// (double) and returns the power of ten taken out.
int ReduceRange(float& v) {
  if (v >= 1e7f) {
    // Worked for 1.5e8f: times 1e-11 gives 1.5e-3, and 11 is returned, so the value is 1.5e-3 x
    // 10^11.
    if (v < 1e18f) return Scale(v, 1e-11f, -11);
    if (v < 1e28f) return Scale(v, 1e-21f, -21);
    if (v < 1e37f) return Scale(v, 1e-31f, -31);
    return Scale(v, 1e-37f, -37);
  }
  if (v < 0.0001f) {
    if (v >= 1e-14f) return Scale(v, 1e10f, 10);
    if (v >= 1e-24f) return Scale(v, 1e20f, 20);
    if (v >= 1e-34f) return Scale(v, 1e30f, 30);
    // 1e40 does not fit a float, so the scale is taken in two steps.
    int e = Scale(v, 1e10f, 10);  // 10^10 first, then 10^30
    return e + Scale(v, 1e30f, 30);
  }
  return 0;
}

int ReduceRange(double& v) {
  if (v >= 1e18) {
    if (v < 1e28) return Scale(v, 1e-21, -21);
    if (v < 1e38) return Scale(v, 1e-31, -31);
    int e = Scale(v, 1e-38, -38);
    while (v >= 1e8 && e < 298) e += Scale(v, 1e-10, -10);
    if (e >= 298) e += Scale(v, 1e-6, -6);
    return e;
  }
  if (v < 0.0001) {
    if (v >= 1e-14) return Scale(v, 1e10, 10);
    if (v >= 1e-24) return Scale(v, 1e20, 20);
    if (v >= 1e-34) return Scale(v, 1e30, 30);
    int e = Scale(v, 1e40, 40);
    while (v < 0.0001 && e >= -298) e += Scale(v, 1e10, 10);
    if (e < -298) e += Scale(v, 1e6, 6);
    return e;
  }
  return 0;
}

// The table powers of ten from 10^-4 on: up to 10^11 serve single precision, up to 10^22 double.
constexpr double kPowersOfTen[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The significant digits (7 single, 18 double) of a positive finite value, trailing zeros dropped.
template <typename Real, typename Mantissa>
void GenerateDigits(Real v, Digits& g) {
  constexpr bool kSingle = sizeof(Real) == sizeof(float);
  constexpr int kKept = kSingle ? 7 : 18;
  constexpr int kTopPower = kSingle ? 6 : 17;
  // The table starts at 10^-4, so power k is at index k + 4.
  auto power = [](int k) { return static_cast<Real>(kPowersOfTen[k + 4]); };
  int e = ReduceRange(v);
  // The largest table power not above the reduced value (the lowest one for a value left below it).
  int k = -4;
  while (k < kTopPower && power(k + 1) <= v) ++k;
  auto mantissa = static_cast<Mantissa>(v * power(kKept - k));
  char text[24];
  int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(mantissa));
  // value = mantissa x 10^(e + k - kKept); the digit after the kept ones rounds them.
  Digits all;
  all.n = n;
  all.x = n - 1 + e + k - kKept;
  std::memcpy(all.d, text, static_cast<size_t>(n));
  RoundHalfUp(all, kKept, g);
  StripTrailingZeros(g);
}

// ---------------------------------------------------------------------------------------------------
// Floating conversions f, e, E, g, G

bool PutSpecial(Output& o, double v) {
  if (std::isnan(v)) {
    o.PutText("NAN");
    return true;
  }
  if (std::isinf(v)) {
    // Infinities carry their sign; NaN is printed without one.
    o.PutText(v < 0 ? "-INF" : "+INF");
    return true;
  }
  return false;
}

// Worked: digits "125" with x 3 print "1250", with x -2 "0.0125"; minDecimals pads the fraction
// with zeros.
void PutFixed(Output& o, const Digits& g, int minDecimals) {
  long long fracDigits;
  if (g.x >= 0) {
    // The integer part of a large double can run to hundreds of digits; the loop stops once the
    // buffer is full.
    for (int i = 0; i <= g.x && !o.Full(); ++i) o.Put(i < g.n ? g.d[i] : '0');
    fracDigits = g.n > g.x + 1 ? g.n - (g.x + 1) : 0;
  } else {
    o.Put('0');
    fracDigits = static_cast<long long>(-g.x - 1) + g.n;
  }
  long long decimals = fracDigits > minDecimals ? fracDigits : minDecimals;
  if (decimals <= 0) return;
  o.Put('.');
  if (g.x >= 0) {
    for (int i = g.x + 1; i < g.n; ++i) o.Put(g.d[i]);
  } else {
    o.PutRepeat('0', -g.x - 1);
    for (int i = 0; i < g.n; ++i) o.Put(g.d[i]);
  }
  o.PutRepeat('0', decimals - fracDigits);
}

// At least two exponent digits, three in double precision or when the exponent is above 99.
void PutExponent(Output& o, int x, char expChar, int expDigits) {
  o.Put(expChar);
  o.Put(x < 0 ? '-' : '+');
  int a = x < 0 ? -x : x;
  if (expDigits == 3 || a >= 100) o.Put(static_cast<char>('0' + a / 100));
  o.Put(static_cast<char>('0' + a / 10 % 10));
  o.Put(static_cast<char>('0' + a % 10));
}

void PutMantissa(Output& o, const Digits& g, int minDecimals) {
  o.Put(g.d[0]);
  long long frac = g.n - 1;
  long long decimals = frac > minDecimals ? frac : minDecimals;
  if (decimals <= 0) return;
  o.Put('.');
  for (int i = 1; i < g.n; ++i) o.Put(g.d[i]);
  o.PutRepeat('0', decimals - frac);
}

void FormatFloating(Output& o, const Spec& s, double arg) {
  // Single precision unless the size is 'L', so a plain "%f" shows at most seven significant
  // digits.
  const bool single = s.size != 'L';
  double v = single ? static_cast<double>(static_cast<float>(arg)) : arg;
  if (PutSpecial(o, v)) return;
  // In single precision -0.0 compares equal to 0 and prints without a sign; in double the sign bit
  // is read, so -0.0 prints "-0".
  bool negative = single ? v < 0 : std::signbit(v);
  if (negative) o.Put('-');
  else if (s.sign != 0) o.Put(s.sign);
  double av = std::fabs(v);

  const int kSig = single ? 7 : 18;
  Digits g;
  if (av == 0) SetZero(g);
  else if (single) GenerateDigits<float, uint32_t>(static_cast<float>(av), g);
  else GenerateDigits<double, uint64_t>(av, g);

  const int p = s.prec < 0 ? 6 : s.prec;
  const char conv = s.conv;
  const bool isF = conv == 'f';
  const bool isG = conv == 'g' || conv == 'G';
  if (p == 0) {
    // The point and all decimals go, without rounding.
    Truncate(g, isF ? g.x + 1 : 1);
  } else if (p < kSig) {
    // The cut rounds the generated digits half-up once more.
    int cut = isF ? g.x + 1 + p : isG ? p : p + 1;
    if (g.n > cut) {
      Digits kept = g;
      RoundHalfUp(kept, cut, g);
    }
  }

  if (isF) {
    PutFixed(o, g, p);
    return;
  }
  const char expChar = (conv == 'e' || conv == 'g') ? 'e' : 'E';
  const int expDigits = single ? 2 : 3;
  if (!isG) {
    PutMantissa(o, g, p);
    PutExponent(o, g.x, expChar, expDigits);
    return;
  }
  bool reduced;
  if (av == 0) reduced = false;
  else if (single) reduced = static_cast<float>(av) < 0.0001f || static_cast<float>(av) >= 1e7f;
  else reduced = av < 0.0001 || av >= 1e18;
  long long before = g.x >= 0 ? g.x + 1 : 1;
  // Worked for "%g" of 1234567: seven integer digits exceed the precision 6, so the digits round
  // to "123457" and print as 1.23457e+06; an exponent of 0 is left off.
  if (reduced || before > p) {
    PutMantissa(o, g, 0);
    if (g.x != 0) PutExponent(o, g.x, expChar, expDigits);
  } else {
    PutFixed(o, g, 0);
  }
}

// ---------------------------------------------------------------------------------------------------
// Compact digits for y and z: the first nine significant digits (only eight are shown), single precision

struct Compact {
  // Nine digits are kept, but At shows only the first eight; the ninth is seen only as the removed
  // digit when rounding to eight.
  char d[9];
  int e = 0;
  char At(long long i) const { return i >= 0 && i < 8 ? d[i] : '0'; }
};

void CompactDigits(float av, Compact& c) {
  std::memset(c.d, '0', sizeof c.d);
  c.e = 0;
  if (av == 0) return;
  Digits g;
  // The digits are the exact expansion of the float, not the seven rounded ones of the f, e and g
  // conversions.
  ExactDigits(static_cast<double>(av), g);
  for (int i = 0; i < 9 && i < g.n; ++i) c.d[i] = g.d[i];
  c.e = g.x;
}

// Round to nsig significant digits, half to even: above 5, or 5 followed by a non-zero digit within the
// first eight, rounds up; exactly 5 rounds up only when the last kept digit is odd.
void RoundCompact(Compact& c, long long nsig) {
  // Worked: "125" to two digits stays "12" (exact half, last digit even), "135" becomes "14", and
  // "1251" becomes "13".
  if (nsig >= 9) return;
  if (nsig < 0) {
    std::memset(c.d, '0', sizeof c.d);
    return;
  }
  int k = static_cast<int>(nsig);
  char removed = c.d[k];
  bool rest = false;
  for (int i = k + 1; i < 8; ++i) rest = rest || c.d[i] != '0';
  bool lastOdd = k > 0 && ((c.d[k - 1] - '0') & 1) != 0;
  bool up = removed > '5' || (removed == '5' && (rest || lastOdd));
  for (int i = k; i < 9; ++i) c.d[i] = '0';
  if (!up) return;
  int i = k - 1;
  while (i >= 0 && c.d[i] == '9') c.d[i--] = '0';
  if (i < 0) {
    c.d[0] = '1';
    for (int j = 1; j < 9; ++j) c.d[j] = '0';
    c.e += 1;
  } else {
    ++c.d[i];
  }
}

void PutCompactFixed(Output& o, const Compact& c, long long decimals, bool alt) {
  if (c.e >= 0) {
    for (long long i = 0; i <= c.e && !o.Full(); ++i) o.Put(c.At(i));
  } else {
    o.Put('0');
  }
  if (decimals <= 0 && !alt) return;
  o.Put('.');
  long long written = 0;
  long long idx = c.e >= 0 ? c.e + 1 : 0;
  if (c.e < 0) {
    // For a value below 1 the zeros after the point come first, cut to the decimals asked for.
    long long lz = -static_cast<long long>(c.e) - 1;
    if (lz > decimals) lz = decimals;
    o.PutRepeat('0', lz);
    written = lz;
  }
  for (; written < decimals && !o.Full(); ++written) o.Put(c.At(idx++));
}

void PutCompactExponent(Output& o, const Compact& c, long long decimals, bool alt, char expChar) {
  o.Put(c.d[0]);
  if (decimals > 0 || alt) {
    o.Put('.');
    for (long long i = 1; i <= decimals && !o.Full(); ++i) o.Put(c.At(i));
  }
  o.Put(expChar);
  o.Put(c.e < 0 ? '-' : '+');
  int a = c.e < 0 ? -c.e : c.e;
  if (a >= 100) o.Put(static_cast<char>('0' + a / 100));
  o.Put(static_cast<char>('0' + a / 10 % 10));
  o.Put(static_cast<char>('0' + a % 10));
}

// Picks fixed or exponent form to fit the width. Worked for "%10z" of 1234.5: e 3 and q 6 give x 4
// and fd 5, cut to 3; fixed shows 6 significant digits against 5, so it prints "1234.500" and
// PadField fills the width.
void FormatFitted(Output& o, const Spec& s, double arg) {
  float f = static_cast<float>(arg);
  if (PutSpecial(o, f)) return;
  int n = f < 0 ? 1 : 0;
  if (n != 0) o.Put('-');
  Compact c;
  CompactDigits(std::fabs(f), c);
  long long w = s.width;
  long long q = s.prec < 0 ? 6 : static_cast<long long>(s.prec) - 1;
  long long e = c.e;
  // x is the decimals left in the exponent form after the sign, the leading digit, the point and
  // "e+NN".
  long long x = w - n - 6 < q ? w - n - 6 : q;
  // fd is the decimals left in the fixed form after the sign, the integer digits (or "0") and the
  // point.
  long long fd = e >= 0 ? w - n - e - 2 : w - n - 2;
  if (fd + e > q) fd = q - e;
  // The exponent form is used for e of 7 or more, or when it would show more significant digits
  // than the fixed form.
  if ((e < 7 && fd > 0 && fd + e < x + 1) || e >= 7) {
    if (x < 0) x = 0;  // too narrow for the exponent form: show the leading digit only
    RoundCompact(c, x + 1);
    PutCompactExponent(o, c, x, s.alt, s.conv == 'z' ? 'e' : 'E');
  } else {
    RoundCompact(c, fd + e + 1);
    PutCompactFixed(o, c, fd > 0 ? fd : 0, s.alt);
  }
}

// Always a sign; NaN, infinity and values of 10^8 or more print 9999999, and values below 10^-6
// print 0 after the sign.
void FormatSignedFixed(Output& o, const Spec& s, double arg) {
  float f = static_cast<float>(arg);
  o.Put(f < 0 ? '-' : '+');
  if (std::isnan(f) || std::isinf(f)) {
    o.PutText("9999999");
    return;
  }
  Compact c;
  CompactDigits(std::fabs(f), c);
  if (c.e >= 8) {
    o.PutText("9999999");
    return;
  }
  if (c.e <= -7) {
    o.Put('0');
    return;
  }
  long long p = s.prec < 0 ? 6 : s.prec;
  if (!s.alt) {
    long long minDigits = c.e >= 0 ? c.e + 1 : 0;
    while (p > minDigits && c.At(p - 1) == '0') --p;
  }
  long long d = p - c.e - 1;
  if (d > 6) {
    d = 6;  // cut after six decimals, no rounding
  } else if (d >= 0) {
    RoundCompact(c, d + c.e + 1);
  } else {
    d = 0;  // the integer part in full, no rounding
  }
  char* textStart = o.cur;
  PutCompactFixed(o, c, d, s.alt);
  // Trailing zeros and a bare point are removed only when a point was written, so integer zeros
  // stay.
  if (std::memchr(textStart, '.', static_cast<size_t>(o.cur - textStart)) != nullptr) {
    while (o.cur > textStart && o.cur[-1] == '0') --o.cur;
    if (o.cur > textStart && o.cur[-1] == '.') --o.cur;
  }
}

// ---------------------------------------------------------------------------------------------------
// The engine

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int ParseCount(const char*& p) {
  int v = 0;
  for (; IsDigit(*p); ++p) {
    // Past 10^8 the value stops growing, so a long run of digits cannot overflow; the digits are
    // still consumed.
    if (v < 100000000) v = v * 10 + (*p - '0');
  }
  return v;
}

// Walks the format once; each conversion writes from fieldStart and is padded afterwards, and the
// result is the characters kept in buffer mode or the bytes written in stream mode.
int Run(std::FILE* stream, char* cursor, char* end, const char* format, ArgSource& args) {
  Output o{cursor, cursor, end};
  o.stream = stream;
  const char* p = format != nullptr ? format : "";
  while (*p != 0) {
    // In stream mode the buffer is emptied before each element, so padding sees only the current
    // field, and a field longer than the buffer is cut at its size.
    o.Flush();
    char c = *p++;
    if (c != '%') {
      o.Put(c);
      continue;
    }
    if (*p == '%') {
      o.Put('%');
      ++p;
      continue;
    }
    Spec s;
    for (bool flags = true; flags;) {
      switch (*p) {
        case '-': s.left = true; ++p; break;
        case '#': s.alt = true; ++p; break;
        case '+': s.sign = '+'; ++p; break;
        case ' ':
          // A space does not replace a '+' given earlier in the flags.
          if (s.sign != '+') s.sign = ' ';
          ++p;
          break;
        default: flags = false; break;
      }
    }
    if (*p == '*') {
      s.width = args.NextInt();
      // A negative width from '*' becomes 0, not a left-justified field.
      if (s.width < 0) s.width = 0;
      ++p;
    } else if (IsDigit(*p)) {
      // A leading 0 in the width selects zero padding: "%05d".
      if (*p == '0') s.pad = '0';
      s.width = ParseCount(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        s.prec = args.NextInt();
        if (s.prec < 0) s.prec = 0;
        ++p;
      } else {
        s.prec = ParseCount(p);
      }
    }
    if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'F' || *p == 'N') s.size = *p++;
    if (*p == 0) break;  // the format ends inside a conversion: nothing is written for it
    s.conv = *p++;

    char* fieldStart = o.cur;
    switch (s.conv) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b': case 'I': case 'p':
      case 'P': case 'c':
        FormatInteger(o, s, args);
        break;
      case 's': {
        const char* text = args.NextText();
        if (text == nullptr) text = "NULL";
        // In stream mode the text goes straight to the stream, with no precision cut and no
        // padding.
        if (stream != nullptr) {
          o.StreamWrite(text, std::strlen(text));
          continue;
        }
        long long left = s.prec < 0 ? -1 : s.prec;
        for (; *text != 0 && !o.Full() && left != 0; ++text, --left) o.Put(*text);
        break;
      }
      case 'j': {
        const char* text = args.NextText();
        if (text == nullptr) text = "NULL";
        if (stream != nullptr) {
          char chunk[256];
          size_t n = 0;
          // The escaped text goes out through a 256-byte chunk, so its length is not bounded by
          // the buffer.
          JsonEscape(text, s.prec, false, o, [&](char ch) {
            chunk[n++] = ch;
            if (n == sizeof chunk) {
              o.StreamWrite(chunk, n);
              n = 0;
            }
          });
          o.StreamWrite(chunk, n);
          continue;
        }
        JsonEscape(text, s.prec, true, o, [&](char ch) { o.Put(ch); });
        break;
      }
      case 'f': case 'e': case 'E': case 'g': case 'G':
        FormatFloating(o, s, args.NextReal());
        break;
      case 'z': case 'Z':
        FormatFitted(o, s, args.NextReal());
        break;
      case 'y': case 'Y':
        FormatSignedFixed(o, s, args.NextReal());
        continue;  // never padded
      default:
        o.Put(s.conv);  // an unknown conversion writes itself and takes no argument
        break;
    }
    PadField(o, fieldStart, s);
  }
  o.Flush();
  *o.cur = 0;
  if (stream != nullptr) {
    if (o.streamFailed) return -1;
    // The stream total is clamped to the largest int.
    return o.streamTotal > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(o.streamTotal);
  }
  // The characters kept, without the terminator.
  return static_cast<int>(o.cur - o.start);
}

}  // namespace

int FormatEngine(std::FILE* stream, int mode, char* end, char* cursor, const char* format, va_list args) {
  if (cursor == nullptr) return 0;
  VaArgSource source(mode, args);
  // A null end means the buffer size is read as the first argument; a size of 0 or less writes
  // nothing.
  if (end == nullptr) {
    int size = source.NextInt();
    if (size <= 0) return 0;
    end = cursor + (size - 1);
  }
  return Run(stream, cursor, end, format, source);
}

int FormatBoundedV(char* buf, int size, const char* format, va_list args) {
  if (buf == nullptr || size <= 0) return 0;
  // The last byte is reserved for the terminator, so at most size - 1 characters are kept.
  return FormatEngine(nullptr, kFormatByValue, buf + (size - 1), buf, format, args);
}

int FormatBounded(char* buf, int size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = FormatBoundedV(buf, size, format, ap);
  va_end(ap);
  return n;
}

int FormatBoundedIndirect(int mode, char* buf, int size, const char* format, ...) {
  if (buf == nullptr || size <= 0) return 0;
  va_list ap;
  va_start(ap, format);
  int n = FormatEngine(nullptr, mode, buf + (size - 1), buf, format, ap);
  va_end(ap);
  return n;
}

int FormatBoundedArgs(char* buf, int size, const char* format, const FormatArg* args, int count) {
  if (buf == nullptr || size <= 0) return 0;
  ArrayArgSource source(args, count);
  // The same engine with the arguments read from the array.
  return Run(nullptr, buf, buf + (size - 1), format, source);
}

int FormatToStream(std::FILE* stream, char* buf, int size, const char* format, va_list args) {
  if (stream == nullptr || buf == nullptr || size <= 0) return 0;
  return FormatEngine(stream, kFormatByValue, buf + (size - 1), buf, format, args);
}

int FormatFloatSpecial(float value, char*& cursor, char* end) {
  return FormatDoubleSpecial(static_cast<double>(value), cursor, end);
}

int FormatDoubleSpecial(double value, char*& cursor, char* end) {
  // A finite value writes nothing and returns 0; NAN or a signed INF advances cursor past the text
  // and returns 1.
  if (!std::isnan(value) && !std::isinf(value)) return 0;
  Output o{cursor, cursor, end};
  PutSpecial(o, value);
  cursor = o.cur;
  return 1;
}
