/*
 * Turns the private expression text gExprText into tokens one at a time. NextExpressionToken
 * clears gTokenValues, skips blanks, picks a reader by the class that CharClassTable gives the
 * first character, and leaves the token in gToken with its values in gTokenValues. An identifier
 * is resolved in a fixed order: named constant, variable, built-in, user Function, then qualified
 * name, so an earlier kind hides a later one of the same name. The text itself is edited in place
 * for compound assignments and for structure-array elements and members, so reading continues over
 * the rewritten text.
 */
#include "expr/tokenizer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/numeric.h"
#include "base/text_util.h"
#include "expr/emitter.h"
#include "expr/expr_compiler.h"
#include "expr/family_services.h"
#include "values/sub_table.h"
#include "values/variables.h"

int32_t gToken = kTokEnd;
TokenValues gTokenValues;
// The four bytes beyond kExprTextSize leave room for the ) and terminator that RewriteCompound
// writes after a text of up to 511 characters.
char gExprText[kExprTextSize + 4];
int32_t gExprTextPos = 0;
// Set by RewriteCompound; nothing in this file clears it.
bool gCompoundPending = false;
// While set, ReadIdentifier leaves a structure name followed by ( unrewritten.
bool gPointerCast = false;
bool gFirstTokenFunction = false;

namespace {

// Computed at compile time for each byte. NUL, LF and CR all end the expression, so nothing after
// a line break is ever read.
constexpr int16_t ClassOf(int c) {
  if (c == 0 || c == '\n' || c == '\r') return kTokEndClass;
  if (c >= '0' && c <= '9') return kTokDigit;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_') return kTokLetter;
  switch (c) {
    case '(': return kTokOpenParen;
    case ')': return kTokCloseParen;
    case '=': return kTokEquals;
    case '+': return kTokPlus;
    case '-': return kTokMinus;
    case '*': return kTokTimes;
    case '/': return kTokDivide;
    case '>': return kTokGreater;
    case '<': return kTokLess;
    case '"': return kTokQuote;
    case ',': return kTokComma;
    case '.': return kTokDot;
    case '^': return kTokPower;
    case '\\': return kTokIntDivide;
    case '&': return kTokAmpersand;
    case '@': return kTokAt;
    case '!': return kTokBang;
    // Unlike the blank class, these bytes reach NextExpressionToken's default case and are
    // reported as invalid symbols.
    case 14: case '#': case '%': case '\'': case ':': case '[': case ']': return kTokInvalid;
    default: return kTokBlank;  // other control bytes, blank, ; ? ` { | } ~ and bytes 127-255
  }
}

// The constexpr constructor fills all 256 classes during compilation; CharClassTable copies them
// row by row.
struct ClassTable {
  int16_t v[256];
  constexpr ClassTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = ClassOf(i);
  }
};
constexpr ClassTable kClasses;

// The cast to uint8_t makes bytes 128-255 index the table instead of going negative.
int32_t ClassAt(int32_t pos) { return CharClassTable[static_cast<uint8_t>(gExprText[pos])]; }

// Runs before every token so a value left by the previous token is not read as this one's;
// variableIndex -1 marks "no variable". Fields not reset here, such as type, dimCount and the
// function fields, keep their old values until a reader sets them.
void ClearValues() {
  gTokenValues.text[0] = '\0';
  gTokenValues.floatValue = 0;
  gTokenValues.longValue = 0;
  gTokenValues.doubleValue = 0;
  gTokenValues.textValue = 0;
  std::memset(gTokenValues.record, 0, sizeof gTokenValues.record);
  gTokenValues.variableIndex = -1;
  gTokenValues.memberOp = 0;
  gTokenValues.memberName[0] = '\0';
  gTokenValues.sub = nullptr;
  gTokenValues.functionCode = 0;
}

// Called with gExprTextPos just past the opening quote. The first pass counts characters, a
// doubled quote counting as one; the second copies them. For the text a""b" the length is 3, the
// copy is a"b and reading resumes after the final quote.
int32_t ReadTextLiteral() {
  int32_t start = gExprTextPos;
  int32_t length = 0;
  int32_t pos = start;
  bool closed = false;
  // First count the characters, then copy them into a buffer of their own.
  while (gExprText[pos] != '\0') {
    if (gExprText[pos] == '"') {
      if (gExprText[pos + 1] == '"') {
        pos += 2;
        ++length;
        continue;
      }
      closed = true;
      break;
    }
    ++pos;
    ++length;
  }
  char* buffer = static_cast<char*>(MemAlloc(length + 1));
  int32_t out = 0;
  for (int32_t p = start; p < pos; ++p) {
    buffer[out++] = gExprText[p];
    // Skips the second quote of a pair; the first was already copied.
    if (gExprText[p] == '"') ++p;
  }
  buffer[out] = '\0';
  // Without a closing quote the position stays on the terminator, so the next token is kTokEnd;
  // the literal is still returned after the error.
  gExprTextPos = closed ? pos + 1 : pos;
  if (!closed) expressionError("String without end quote");
  if (ExprKind() == static_cast<int32_t>(kKindVoiceText)) {
    // A voice text is the phrase codes of its blank-separated words (null when no word is known).
    char* phrase = nullptr;
    for (char* p = buffer; *p != '\0';) {
      while (*p == ' ') ++p;
      char* word = p;
      while (*p != ' ' && *p != '\0') ++p;
      // Remembered before the terminator overwrites the blank, since after that write the end of
      // the string can no longer be told apart.
      bool last = *p == '\0';
      *p = '\0';
      // The previous result is passed back with each word; empty words from runs of blanks are
      // skipped.
      if (*word != '\0') phrase = gFamilyServices.loadVoiceWordList(word, phrase);
      if (!last) ++p;
    }
    gTokenValues.textValue = AddrOf(phrase);
    gTokenValues.longValue = phrase != nullptr ? static_cast<int32_t>(std::strlen(phrase)) : 0;
    return kTokTextLiteral;
  }
  gTokenValues.textValue = AddrOf(buffer);
  // The unescaped character count, as counted in the first pass.
  gTokenValues.longValue = length;
  return kTokTextLiteral;
}

// S(i).m reads as S.m(1,i) and S(i).m(j) as S.m(j,i). `nameEnd` is where the identifier ended, at its (.
// Returns true when the text was rewritten; the identifier then holds "S.m" and reading goes on at the
// inserted (.
bool RewriteStructureMember(char* ident, int32_t nameEnd) {
  // Example: for S(i).m(j)+1 with ident S, the text from the ( becomes (j,i)+1 and ident becomes
  // S.m; for S(i).m it becomes (1,i). The identifier is already consumed, so the next token is the
  // inserted (.
  int32_t depth = 0;
  int32_t pos = nameEnd;
  int32_t close = -1;
  for (; gExprText[pos] != '\0'; ++pos) {
    if (gExprText[pos] == '(') ++depth;
    else if (gExprText[pos] == ')' && --depth == 0) {
      close = pos;
      break;
    }
  }
  // No matching ) or no . after it: not a member access, so the caller tries the element rewrite
  // instead.
  if (close < 0 || gExprText[close + 1] != '.') return false;
  int32_t member = close + 2;
  int32_t memberEnd = member;
  while (ClassAt(memberEnd) == kTokLetter || ClassAt(memberEnd) == kTokDigit) ++memberEnd;
  if (memberEnd == member) return false;
  int32_t identLength = static_cast<int32_t>(std::strlen(ident));
  int32_t memberLength = memberEnd - member;
  // S, the dot and the member name must fit in the token text together with the terminator.
  if (identLength + 1 + memberLength >= kTokenTextSize) return false;
  char memberName[kTokenTextSize];
  std::memcpy(memberName, gExprText + member, memberLength);
  memberName[memberLength] = '\0';
  // The member's own indices, if any.
  int32_t memberIndexStart = -1, memberIndexEnd = -1, rest = memberEnd;
  if (gExprText[memberEnd] == '(') {
    depth = 0;
    for (pos = memberEnd; gExprText[pos] != '\0'; ++pos) {
      if (gExprText[pos] == '(') ++depth;
      else if (gExprText[pos] == ')' && --depth == 0) break;
    }
    if (gExprText[pos] != ')') return false;
    memberIndexStart = memberEnd + 1;
    memberIndexEnd = pos;
    rest = pos + 1;
  }
  // Twice the text size: the pieces put in before the length check are copied from gExprText
  // itself, so they always fit.
  char rewritten[kExprTextSize * 2 + 8];
  int32_t n = 0;
  auto put = [&](const char* s, int32_t len) {
    std::memcpy(rewritten + n, s, len);
    n += len;
  };
  put("(", 1);
  if (memberIndexStart >= 0) put(gExprText + memberIndexStart, memberIndexEnd - memberIndexStart);
  else put("1", 1);
  put(",", 1);
  put(gExprText + nameEnd + 1, close - nameEnd - 1);
  put(")", 1);
  int32_t restLength = static_cast<int32_t>(std::strlen(gExprText + rest));
  // Checked before the rest is appended, so an over-long result leaves the text unchanged.
  if (nameEnd + n + restLength >= kExprTextSize) {
    expressionError("Expression exceeds max length of %d.", kExprTextSize);
    return false;
  }
  put(gExprText + rest, restLength);
  rewritten[n] = '\0';
  // Copies the terminator too, replacing everything from nameEnd.
  std::memcpy(gExprText + nameEnd, rewritten, n + 1);
  ident[identLength] = '.';
  std::memcpy(ident + identLength + 1, memberName, memberLength + 1);
  return true;
}

// A structure-array element named whole, S(i), reads as S(1,i): its index is the instance, which the
// records-back slot of a structure's field record selects, as S(i).m reads as S.m(1,i). `open` is the
// position of the (. Nothing changes when the parentheses are empty or hold more than one index.
void RewriteStructureElement(int32_t open) {
  // Example: S(3) becomes S(1,3). Quotes toggle a flag so parentheses and commas inside a text
  // literal are ignored; a comma at depth 1 means several indices, and the text is left unchanged.
  int32_t depth = 0;
  bool quoted = false;
  bool empty = true;
  int32_t pos = open;
  for (; gExprText[pos] != '\0'; ++pos) {
    char c = gExprText[pos];
    if (c == '"') quoted = !quoted;
    if (quoted) {
      empty = false;
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      return;
    }
    // pos > open excludes the ( itself, so only blanks between the parentheses count as empty.
    if (pos > open && c != ' ' && c != '\t') empty = false;
  }
  if (gExprText[pos] != ')' || empty) return;
  auto length = static_cast<int32_t>(std::strlen(gExprText));
  if (length + 2 >= kExprTextSize) {
    expressionError("Expression exceeds max length of %d.", kExprTextSize);
    return;
  }
  // Moves length - open bytes, which are the characters after the ( plus the terminator, two
  // places right to make room for "1,".
  std::memmove(gExprText + open + 3, gExprText + open + 1, static_cast<size_t>(length - open));
  gExprText[open + 1] = '1';
  gExprText[open + 2] = ',';
}

// Any type not listed, such as float, gives a float variable.
int32_t VariableToken(DataType type) {
  switch (type) {
    case kTypeUint1: return kTokByteVariable;
    case kTypeLong: return kTokLongVariable;
    case kTypeString: return kTokTextVariable;
    case kTypeDouble: return kTokDoubleVariable;
    case kTypeBoolean: return kTokBooleanVariable;
    default: return kTokFloatVariable;
  }
}

// Letters, digits and dots form one name. Characters beyond 91 are still consumed, so reading
// resumes after the whole word, but the token is reported invalid.
int32_t ReadIdentifier() {
  char* ident = gTokenValues.text;
  int32_t length = 0;
  bool tooLong = false;
  bool dotted = false;
  for (;;) {
    int32_t cls = ClassAt(gExprTextPos);
    if (cls != kTokLetter && cls != kTokDigit && cls != kTokDot) break;
    if (gExprText[gExprTextPos] == '.') dotted = true;
    if (length < kTokenTextSize - 1) ident[length++] = gExprText[gExprTextPos];
    else tooLong = true;
    ++gExprTextPos;
  }
  ident[length] = '\0';
  if (tooLong) {
    SetExprError(kExprInvalidSymbol);
    return kTokInvalid;
  }
  // A member of an element of a structure array.
  if (!dotted && gExprText[gExprTextPos] == '(' && !gPointerCast &&
      gFamilyServices.isStructureVariable(ident) != 0) {
    if (RewriteStructureMember(ident, gExprTextPos)) dotted = true;
    else RewriteStructureElement(gExprTextPos);
  }
  // 1. A named constant.
  alignas(8) uint8_t value[8] = {};
  // The 8-byte aligned buffer holds whichever value kind ParseNumber returns, and LoadAt reads it
  // at that type.
  int32_t kind = ParseNumber(ident, value, kNumberOwnType);
  if (kind == kTokenLongLiteral) {
    gTokenValues.longValue = LoadAt<int32_t>(value);
    gTokenValues.floatValue = static_cast<float>(gTokenValues.longValue);
    gTokenValues.doubleValue = gTokenValues.longValue;
    return kTokLongLiteral;
  }
  if (kind == kTokenFloatLiteral) {
    gTokenValues.floatValue = LoadAt<float>(value);
    gTokenValues.doubleValue = gTokenValues.floatValue;
    gTokenValues.longValue = FloatToLongSaturated(gTokenValues.floatValue);
    return kTokFloatLiteral;
  }
  if (kind == kTokenDoubleLiteral) {
    gTokenValues.doubleValue = LoadAt<double>(value);
    gTokenValues.floatValue = static_cast<float>(gTokenValues.doubleValue);
    return kTokDoubleLiteral;
  }
  if (kind == kTokenTextConstant) {
    gTokenValues.textValue = LoadAt<LoggerAddr>(value);
    const char* text = HostPtr<const char>(gTokenValues.textValue);
    // -1 marks a text constant whose address gives no text.
    gTokenValues.longValue = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : -1;
    return kTokTextLiteral;
  }
  // 2. A variable.
  if (!dotted) {
    int32_t index = -1;
    FieldRecord* field = FindVariable(ident, gTokenValues.record, &index);
    if (field != nullptr) {
      // Marks that the expression refers to a variable.
      gExprConstFlags |= kConstFlagVariable;
      gTokenValues.variableIndex = index;
      gTokenValues.dimCount = gFoundDimCount;
      gTokenValues.charFlag = gFoundCharFlag;
      gTokenValues.type = field->type;
      if (IsStructureType(field->type)) return kTokQualifiedName;
      // A nonzero value in the low 15 bits of record[0] that is below 512 is kept as memberOp; any
      // other value leaves memberOp 0.
      uint32_t pointerForm = gTokenValues.record[0] & 0x7FFF;
      if (pointerForm != 0 && pointerForm < 512) gTokenValues.memberOp = pointerForm;
      return VariableToken(field->type);
    }
  }
  // 3. A built-in.
  int32_t cls = LookupFunction(ident, OpIsText(TopOp()));
  if (cls != kTokenNotFunction) {
    gTokenValues.functionNumber = gCurrentFunction.number;
    gTokenValues.argumentCode = gCurrentFunction.argumentCode;
    gTokenValues.check = gCurrentFunction.check;
    gTokenValues.functionName = gCurrentFunction.name;
    return cls;
  }
  // 4. A user Function.
  SubRecord* sub = nullptr;
  cls = ResolveUserFunction(ident, &sub);
  if (cls != kTokInvalid) return cls;
  // 5. A qualified name, or an unknown word.
  gExprConstFlags |= kConstFlagVariable;
  if (dotted || gFamilyServices.isStructureVariable(ident) != 0) return kTokQualifiedName;
  return kTokInvalid;
}

// Example: 1.5e3F collects 1.5e3, sets the value 1500 and returns a float literal because of the
// F. A second dot is reported but still taken, so the error does not split the number into two
// tokens.
int32_t ReadNumber() {
  char* text = gTokenValues.text;
  int32_t length = 0;
  bool tooLong = false;
  bool dot = false;
  bool exponent = false;
  auto take = [&](char c) {
    if (length < kTokenTextSize - 1) text[length++] = c;
    else tooLong = true;
    ++gExprTextPos;
  };
  for (;;) {
    char c = gExprText[gExprTextPos];
    if (c >= '0' && c <= '9') {
      take(c);
    } else if (c == '.') {
      if (dot) SetExprError(kExprInvalidDot);
      dot = true;
      take(c);
    } else {
      break;
    }
  }
  char c = gExprText[gExprTextPos];
  if (c == 'E' || c == 'e') {
    exponent = true;
    take(c);
    c = gExprText[gExprTextPos];
    if (c == '+' || c == '-') take(c);
    bool digits = false;
    while (gExprText[gExprTextPos] >= '0' && gExprText[gExprTextPos] <= '9') {
      take(gExprText[gExprTextPos]);
      digits = true;
    }
    // An exponent marker with no digits, as in 1e or 2E+, is reported.
    if (!digits) SetExprError(kExprInvalidNumber);
  }
  text[length] = '\0';
  if (tooLong) SetExprError(kExprInvalidSymbol);
  // Most numbers are short runs of digits: their value is exact in a double, so adding up the digits
  // gives what strtod and strtoll give. Longer ones, points and exponents go through strtod.
  long long digitsValue = 0;
  // ReadShortDigits is used only for plain digit runs; anything with a point or exponent goes to
  // strtod.
  bool shortInteger = !dot && !exponent && ReadShortDigits(text, &digitsValue);
  double value = shortInteger ? static_cast<double>(digitsValue) : std::strtod(text, nullptr);
  gTokenValues.doubleValue = value;
  gTokenValues.floatValue = static_cast<float>(value);
  gTokenValues.longValue = FloatToLongSaturated(gTokenValues.floatValue);
  c = gExprText[gExprTextPos];
  if (c == 'F' || c == 'f') {
    ++gExprTextPos;
    return kTokFloatLiteral;
  }
  if (c == 'R' || c == 'r') {
    ++gExprTextPos;
    return kTokDoubleLiteral;
  }
  // With no suffix, the double mode turns every number into a double literal.
  if ((gExprMode & kModeDoubleRequired) != 0) return kTokDoubleLiteral;
  if (!dot && !exponent) {
    // An integer whose float value is at most 2^31 becomes a long literal clamped to 2147483647.
    // For 2147483648 the float is exactly 2^31, so the result is the long 2147483647. For
    // 3000000000 the integer stays a float literal with longValue -2147483648.
    if (std::fabs(gTokenValues.floatValue) <= 2147483648.0f) {
      // The logger's text-to-long conversion saturates at 32 bits.
      errno = 0;
      long long n = shortInteger ? digitsValue : std::strtoll(text, nullptr, 10);
      if (n > 2147483647LL) n = 2147483647LL;
      gTokenValues.longValue = static_cast<int32_t>(n);
      gTokenValues.floatValue = static_cast<float>(gTokenValues.longValue);
      gTokenValues.doubleValue = gTokenValues.longValue;
      return kTokLongLiteral;
    }
    gTokenValues.longValue = static_cast<int32_t>(0x80000000u);
  }
  return kTokFloatLiteral;
}

// X op= Y: the operator is the token, its = becomes ( and a ) is appended.
bool RewriteCompound(int32_t equalsPos) {
  int32_t length = static_cast<int32_t>(std::strlen(gExprText));
  if (length > 0 && gExprText[length - 1] == '\n') --length;
  if (length + 1 > kExprTextSize) {
    expressionError("Expression exceeds max length of %d.", kExprTextSize);
    return false;
  }
  gExprText[equalsPos] = '(';
  gExprText[length] = ')';
  gExprText[length + 1] = '\0';
  gCompoundPending = true;
  return true;
}

}  // namespace

// Exposes kClasses as an ordinary array, 8 entries to a macro row.
const int16_t CharClassTable[256] = {
#define ROW(b) kClasses.v[b], kClasses.v[b + 1], kClasses.v[b + 2], kClasses.v[b + 3], kClasses.v[b + 4], \
               kClasses.v[b + 5], kClasses.v[b + 6], kClasses.v[b + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

// The position does not advance at an end class, so repeated calls keep returning it.
int32_t ReadExpressionChar(char* c) {
  *c = gExprText[gExprTextPos];
  int32_t cls = CharClassTable[static_cast<uint8_t>(*c)];
  if (cls != kTokEndClass) ++gExprTextPos;
  return cls;
}

void RewindExpressionText(int32_t position) { gExprTextPos = position; }

int32_t NextExpressionToken() {
  ClearValues();
  while (ClassAt(gExprTextPos) == kTokBlank) ++gExprTextPos;
  // Recorded after the blanks are skipped, so it points at the token's first character.
  gTokenValues.start = gExprTextPos;
  int32_t cls = ClassAt(gExprTextPos);
  int32_t token;
  switch (cls) {
    case kTokEndClass:
      token = kTokEnd;
      break;
    case kTokQuote:
      ++gExprTextPos;
      token = ReadTextLiteral();
      break;
    case kTokLetter:
      token = ReadIdentifier();
      break;
    case kTokDigit:
    case kTokDot:
      token = ReadNumber();
      break;
    // A ! directly followed by a cast spelling, in any letter case, becomes that cast token; for
    // example !(long!) gives kTokCastLong. Any other ! is returned as kTokBang.
    case kTokBang: {
      ++gExprTextPos;
      static const struct {
        const char* text;
        int32_t token;
      } casts[] = {{"(FLOAT!)", kTokCastFloat},
                   {"(STRING!)", kTokCastString},
                   {"(LONG!)", kTokCastLong},
                   {"(DOUBLE!)", kTokCastDouble},
                   {"(UINT1!)", kTokCastUint1}};
      token = kTokBang;
      for (const auto& cast : casts) {
        int32_t n = static_cast<int32_t>(std::strlen(cast.text));
        if (StrNCmpNoCase(gExprText + gExprTextPos, cast.text, n) == 0) {
          gExprTextPos += n;
          token = cast.token;
          break;
        }
      }
      break;
    }
    case kTokLess:
    case kTokGreater: {
      ++gExprTextPos;
      char next = gExprText[gExprTextPos];
      bool less = cls == kTokLess;
      if (next == (less ? '<' : '>')) {
        ++gExprTextPos;
        token = less ? kTokShiftLeft : kTokShiftRight;
        // Only after a shift is a following = treated as a compound assignment, as in a<<=2. A
        // single < or > followed by = is taken below as <= or >=.
        if (gExprText[gExprTextPos] == '=') RewriteCompound(gExprTextPos);
      } else if (next == '=') {
        ++gExprTextPos;
        token = less ? kTokLessEqual : kTokGreaterEqual;
      } else if (less && next == '>') {
        ++gExprTextPos;
        token = kTokNotEqual;
      } else {
        token = cls;
      }
      break;
    }
    case kTokAmpersand:
    case kTokTimes:
    case kTokPlus:
    case kTokMinus:
    case kTokDivide:
    case kTokIntDivide:
    case kTokPower:
      ++gExprTextPos;
      token = cls;
      if (gExprText[gExprTextPos] == '=') RewriteCompound(gExprTextPos);
      break;
    case kTokOpenParen:
    case kTokCloseParen:
    case kTokComma:
    case kTokEquals:
    case kTokAt:
      ++gExprTextPos;
      token = cls;
      break;
    // Reached by the invalid class, such as # or [. It consumes one character so reading can go on
    // after the error.
    default:
      ++gExprTextPos;
      token = kTokInvalid;
      SetExprError(kExprInvalidSymbol);
      break;
  }
  gToken = token;
  return token;
}

// The argument code keeps the parameter count in its low 4 bits and then 2 bits per parameter from
// bit 4: 0 float or other, 1 text, 2 long or boolean, 3 double. For two parameters (long, text)
// the code is 2 | 2<<4 | 1<<6 = 98.
int32_t ResolveUserFunction(const char* name, SubRecord** sub) {
  SubRecord* record = name != nullptr ? FindSub(name) : *sub;
  if (name != nullptr) *sub = record;
  // A record with return type 0 is not treated as a Function.
  if (record == nullptr || record->returnType == 0) return kTokInvalid;
  uint32_t code = static_cast<uint32_t>(record->paramCount) & 0xF;
  for (int32_t i = 0; i < record->paramCount && i < 14; ++i) {
    int32_t variable = record->firstVariable + i;
    // Stops at a parameter whose variable index lies outside the variable table.
    if (variable < 0 || variable >= gVariableCount) break;
    DataType type = gVariables[variable].descriptor.type;
    uint32_t kind = (type == kTypeLong || type == kTypeBoolean) ? 2 : type == kTypeString ? 1
                    : type == kTypeDouble ? 3 : 0;
    code |= kind << (4 + 2 * i);
  }
  gTokenValues.argumentCode = code;
  gTokenValues.check = nullptr;
  gTokenValues.sub = record;
  DataType returnType = static_cast<DataType>(record->returnType) & 0x1FF;
  if (returnType == kTypeLong || returnType == kTypeBoolean) {
    gTokenValues.functionCode = 284;
    return kTokGeneralFunction;
  }
  if (returnType == kTypeString) {
    // The bits of returnType from bit 9 up are carried into the function code; only the low 9 bits
    // select the type.
    gTokenValues.functionCode = 156 | (static_cast<uint32_t>(record->returnType) >> 9 << 9);
    return kTokTextFunction;
  }
  if (returnType == kTypeDouble) {
    gTokenValues.functionCode = 540;
    return kTokDoubleFunction;
  }
  gTokenValues.functionCode = 28;
  return kTokNumericFunction;
}
