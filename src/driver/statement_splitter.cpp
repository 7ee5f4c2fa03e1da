#include "driver/statement_splitter.h"

#include <cstring>

#include "base/checksums.h"
#include "base/diagnostics.h"
#include "statements/instruction_table.h"
#include "statements/pass1_handoff.h"
#include "driver/program_reader.h"
#include "driver/statement_parser.h"
#include "base/text_util.h"
#include "statements/instruction_index.h"


namespace {

inline bool EqualNoCase(const char* text, const char* word, int n) { return StrNCmpNoCase(text, word, n) == 0; }

inline bool IsSeparator(char c) { return IsStatementSeparator(c); }

// Whether "ENDIF" or "END IF" (blanks or tabs between) stands as words outside quotes in the text after
// the separator at `from`: a name such as SendIfReady or a text such as "EndIf" does not end the If.
bool HasEndIfWords(char* from) {
  if (FindKeyword(from, "ENDIF", 5) != nullptr) return true;
  for (char* p = FindKeyword(from, "END", 3); p != nullptr; p = FindKeyword(p + 1, "END", 3)) {
    char* q = p + 4;
    if (!IsBlank(*q)) continue;
    q = SkipBlanks(q);
    if (EqualNoCase(q, "IF", 2) && (q[2] == 0 || q[2] == '\r' || IsSeparator(q[2]))) return true;
  }
  return false;
}

// Refuses a statement that a rewrite would take past the line buffer.
void ReportLineTooLong() { ReportError("Line exceeds max characters of %d.", kLineBufferSize); }

// A one-line If ... THEN s [ELSE t] becomes the statements "If ... THEN", s, ["ELSE", t,] "endif".
// Returns false when the statement was refused because the added ":endif" does not fit.
bool RewriteOneLineIf(char* statement) {
  char* p = SkipBlanks(statement);
  if (!EqualNoCase(p, "IF", 2) || !(IsBlank(p[2]) || p[2] == '(')) return true;
  char* then = FindKeyword(p, "THEN", 4);
  if (then == nullptr) return true;
  char* after = then + 5;
  if (*after == 0) return true;
  *after = ':';
  char* rest = SkipBlanks(after + 1);
  if (*rest == 0 || *rest == '\n' || *rest == '\r') return true;  // a block If

  char* tail = after;
  char* otherwise = FindKeyword(after, "ELSE", 4);
  if (otherwise != nullptr) {
    *otherwise = ':';
    if (otherwise[5] != 0) otherwise[5] = ':';
    tail = otherwise + 5;
  }
  if (*tail != 0 && HasEndIfWords(tail)) return true;

  size_t len = std::strlen(statement);
  if (len > 0 && statement[len - 1] == '\n') --len;
  if (len + 6 + 1 > static_cast<size_t>(kLineBufferSize)) {
    // Inside a skipped branch the statements are dropped anyway.
    if (ConditionalFrameSkipping()) return true;
    ReportLineTooLong();
    return false;
  }
  std::memcpy(statement + len, ":endif", 7);
  return true;
}

// Calls of a Sub written without Call: the statement becomes "Call " and the statement as read.
char gCallText[kLineBufferSize];

void ProcessStatement(char* statement) {
  std::strcpy(gStatementCopy, statement);

  // The first word: leading separators skipped, the separator that ends it replaced by the string end.
  char* word = statement;
  while (IsSeparator(*word)) ++word;
  char* end = word;
  while (*end != 0 && !IsSeparator(*end)) ++end;
  bool hasWord = end > word;
  char* params = end;
  if (*end != 0) {
    *end = 0;
    params = end + 1;
  }
  if (gLineSignatureOn) {
    uint16_t signature =
        CalcSignature(gLineSignature, gStatementCopy, gStatementCopy + std::strlen(gStatementCopy));
    if (hasWord) gLineSignature = signature;
  }
  int parenAfterName = gStatementCopy[end - statement] == '(' ? 0 : 1;
  bool directive = hasWord && std::strchr(word, '#') != nullptr;

  if (ConditionalFrameOpen()) {
    if (ConditionalFrameKeepsLines()) OfferLineToPreprocessed();
    if (directive) {
      HandleDirective(word, params);
      return;
    }
    if (ConditionalFrameSkipping()) return;
  }
  if (!hasWord) {
    OfferLineToPreprocessed();  // an empty or comment-only line
    return;
  }

  int index = FindInstruction(word);
  if (index == 0) {
    if (gPass1Services.findSubForCall(word) == instr::kCall) {
      OfferLineToPreprocessed();
      size_t len = std::strlen(gStatementCopy);
      if (5 + len + 1 > sizeof gCallText) {
        ReportLineTooLong();
        return;
      }
      std::memcpy(gCallText, "Call ", 5);
      std::memcpy(gCallText + 5, gStatementCopy, len + 1);
      gCallText[4] = 0;
      CompileStatement(instr::kCall, gCallText, gCallText + 5, 1);
      return;
    }
    if (directive) {
      HandleDirective(word, params);
      return;
    }
    OfferLineToPreprocessed();
    if (gPass1Services.structureTypeOpen()) {
      CompileStatement(instr::kDIM, gStatementCopy, gStatementCopy, parenAfterName);
      return;
    }
    // An assignment or a call of a function; one pair of parentheses around it is removed.
    char* text = SkipBlanks(gStatementCopy);
    if (*text == '(') {
      ++text;
      int depth = 1;
      for (char* p = text; *p != 0; ++p) {
        const char* q = SkipQuoted(p);
        if (q == nullptr) break;
        p = const_cast<char*>(q);
        if (*p == '(') {
          ++depth;
        } else if (*p == ')' && --depth == 0) {
          *p = 0;
          break;
        }
      }
    } else {
      text = gStatementCopy;
    }
    CompileStatement(instr::kExpr, text, text, parenAfterName);
    return;
  }

  switch (index) {
    case instr::kInclude:
      HandleInclude(params, parenAfterName);
      return;
    case instr::kENDPROG:
      OfferLineToPreprocessed();
      EndReading();
      return;
    case instr::kCONST:
    case instr::kData:
    case instr::kDataLong:
    case instr::kAlias:
    case instr::kUnits:
    case instr::kReadOnly:
      OfferLineToPreprocessed();
      DeclareInPass1(index, params);
      return;
    default:
      OfferLineToPreprocessed();
      if (!Pass1InstructionAction(index, params)) return;
      CompileStatement(index, statement, params, parenAfterName);
      return;
  }
}

}  // namespace

char* FindKeyword(char* text, const char* keyword, int length) {
  for (char* p = text; *p != 0; ++p) {
    const char* q = SkipQuoted(p);
    if (q == nullptr) return nullptr;
    p = const_cast<char*>(q);
    if (!IsSeparator(*p) || !EqualNoCase(p + 1, keyword, length)) continue;
    char follow = p[1 + length];
    if (follow == 0 || IsSeparator(follow)) return p;
  }
  return nullptr;
}

void ProcessLogicalLine(char* line) {
  if (line != gLineBuffer) std::strcpy(gLineBuffer, line);
  for (;;) {
    if (ReadingEnded() || gMessagesFull) return;
    gRestOfLine[0] = 0;
    if (!RewriteOneLineIf(gLineBuffer)) return;
    char* colon = FindUnquoted(gLineBuffer, ':');
    if (colon != nullptr) {
      *colon = 0;
      std::strcpy(gRestOfLine, colon + 1);
    }
    ProcessStatement(gLineBuffer);
    if (gRestOfLine[0] == 0) return;
    std::strcpy(gLineBuffer, gRestOfLine);
  }
}
