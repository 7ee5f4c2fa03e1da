/*
 * Builds pass 1's statement records in one heap buffer of 32-bit words that grows in steps of
 * kStatementBufferStep bytes. A record is written in three phases. OpenStatementRecord places the
 * line and header at gStatementCursor. The Put calls and SetStatementLength fill the record and
 * extend it. CloseStatementRecord moves the cursor past it and counts it. gOpenLength holds the
 * open record's length and also shows whether a record is open, so every write is ignored while it
 * is 0. ParseParamSpec and ParamKindWords tell which parameters a record holds and how many words
 * each takes. A compile-state reset drops the buffer pointer and every counter.
 */
#include "values/statement_record.h"

#include <cstring>
#include "base/compile_state.h"

uint32_t* gStatementBuffer = nullptr;
int32_t gStatementCursor = 0;
int32_t gStatementCount = 0;

namespace {

int32_t gBufferSize = 0;       // capacity in bytes
int32_t gOpenLength = 0;       // words of the open record, 0 when none is open

// A byte view for memset and for offsets counted in bytes.
uint8_t* BufferBytes() { return reinterpret_cast<uint8_t*>(gStatementBuffer); }

// One step of growth; the new part is zeroed. A failed growth ends the run.
void GrowStatementBuffer() {
  int32_t grown = gBufferSize + kStatementBufferStep;
  // MemGrow may move the buffer, so OpenWord works out addresses again from gStatementBuffer on
  // each use. Only the newly added step is zeroed here.
  gStatementBuffer = static_cast<uint32_t*>(MemGrow(gStatementBuffer, grown));
  std::memset(BufferBytes() + gBufferSize, 0, kStatementBufferStep);
  gBufferSize = grown;
}

// Grows by whole steps until `endByte` lies inside the buffer.
void EnsureStatementBytes(int32_t endByte) {
  while (endByte > gBufferSize) GrowStatementBuffer();
}

// gStatementCursor counts bytes and always stays a multiple of 4, because records advance it by
// whole words. The division turns it into a word index.
uint32_t* OpenWord(int32_t pos) { return gStatementBuffer + gStatementCursor / 4 + pos; }

void CoverWord(int32_t pos) {
  // A write only lengthens the record. Writing word 5 of an 8-word record leaves 8, while writing
  // word 9 makes it 10.
  if (pos + 1 > gOpenLength) SetStatementLength(pos + 1);
}

}  // namespace

int32_t StatementBufferSize() { return gBufferSize; }

void ResetStatementBuffer() {
  MemFree(gStatementBuffer);
  gStatementBuffer = static_cast<uint32_t*>(MemAlloc(kStatementBufferStep));
  gBufferSize = kStatementBufferStep;
  gStatementCursor = 0;
  gStatementCount = 0;
  gOpenLength = 0;
}

uint32_t* FirstStatementHeader() {
  // Word 0 is the first record's line, so its header is word 1.
  return gStatementCount == 0 || gStatementBuffer == nullptr ? nullptr : gStatementBuffer + 1;
}

void OpenStatementRecord(int index, int32_t line, int32_t initialLength) {
  if (gStatementBuffer == nullptr) ResetStatementBuffer();
  // At cursor 9200 of 10000 bytes, only 800 are free, which is below the 1000 reserve, so the
  // buffer grows to 20000.
  if (gBufferSize - gStatementCursor < kStatementBufferReserve) GrowStatementBuffer();
  // The clamp to 2..1023 keeps the length within the header's 10-bit field and leaves room for the
  // line and header words.
  if (initialLength < 2) initialLength = 2;
  if (initialLength > kMaxStatementWords) initialLength = kMaxStatementWords;
  // A record that was opened but never closed is overwritten here, because only closing moves the
  // cursor.
  gOpenLength = 0;
  EnsureStatementBytes(gStatementCursor + initialLength * 4);
  *OpenWord(0) = static_cast<uint32_t>(line);
  *OpenWord(1) = MakeHeader(index, initialLength);
  gOpenLength = initialLength;
}

void PutStatementWord(int32_t pos, uint32_t value) {
  // The length field cannot describe more words; a 512-byte statement never comes near.
  if (gOpenLength == 0 || pos < 2 || pos >= kMaxStatementWords) return;
  EnsureStatementBytes(gStatementCursor + (pos + 1) * 4);
  *OpenWord(pos) = value;
  CoverWord(pos);
}

int32_t PutStatementText(int32_t pos, const char* text, int32_t length) {
  if (length < 0) length = 0;
  // Length 5 takes 3 words (5 text bytes, then 7 zeros), and length 8 takes 4 words. The word
  // count is returned even when nothing is written.
  int32_t words = TextParamWords(length);
  if (gOpenLength == 0 || pos < 2 || pos + words > kMaxStatementWords) return words;
  EnsureStatementBytes(gStatementCursor + (pos + words) * 4);
  // Zeroing the whole span supplies the ending byte, the padding and the final zero word.
  std::memset(OpenWord(pos), 0, static_cast<size_t>(words) * 4);
  if (length > 0 && text != nullptr) std::memcpy(OpenWord(pos), text, static_cast<size_t>(length));
  CoverWord(pos + words - 1);
  return words;
}

uint32_t StatementWord(int32_t pos) {
  // The bound is the buffer's capacity, not the open record. Outside it, or with no buffer, the
  // result is 0.
  if (gStatementBuffer == nullptr || pos < 0 || gStatementCursor + (pos + 1) * 4 > gBufferSize) return 0;
  return *OpenWord(pos);
}

void SetStatementLength(int32_t words) {
  if (gOpenLength == 0) return;
  if (words < 2) words = 2;
  // Unlike CoverWord, this can also shorten the record. The header keeps its index.
  if (words > kMaxStatementWords) words = kMaxStatementWords;
  EnsureStatementBytes(gStatementCursor + words * 4);
  gOpenLength = words;
  *OpenWord(1) = MakeHeader(HeaderIndex(*OpenWord(1)), words);
}

// The pointer goes stale once a later write grows the buffer.
uint32_t* OpenStatementHeader() { return gOpenLength == 0 ? nullptr : OpenWord(1); }

void CloseStatementRecord() {
  if (gOpenLength == 0) return;
  gStatementCursor += gOpenLength * 4;
  gStatementCount += 1;
  gOpenLength = 0;
}

// "3,106,2" fills 3, 106, 2 and then 0, and returns 3. "3,,2" gives 3, 0, 2. Any character other
// than a digit or comma ends the reading. Since codes has kMaxSpecCodes + 1 entries, the final 0
// always fits.
int ParseParamSpec(const char* paramSpec, int32_t codes[kMaxSpecCodes + 1]) {
  int count = 0;
  if (paramSpec != nullptr && paramSpec[0] != '\0') {
    const char* p = paramSpec;
    while (count < kMaxSpecCodes) {
      int32_t v = 0;
      for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
      codes[count++] = v;
      if (*p != ',') break;
      ++p;
    }
  }
  codes[count] = 0;
  return count;
}

// A code with kOptionalParam added falls to default and gives -1.
int ParamKindWords(int32_t kind) {
  switch (kind) {
    case kParamDimList:
    case kParamPublicList:
    case kParamSubDeclaration:
    case kParamFunctionDeclaration:
      return 0;
    case kParamForClause:
      return 4;
    case kParamVoiceText:
      return 2;
    case kParamTextVariable:
      return 3;
    case kParamName:
    case kParamSourceName:
    case kParamRestOfLine:
    case kParamCallArguments:
    case kParamCondition:  // two words for an Expr that names several elements
      return kParamWordsVary;
    case kParamConstant:
    case kParamExpression:
    case kParamKeyword:
    case kParamFloatConstant:
    case kParamVariable:
    case kParamEndRoutine:
    case kParamEndWord:
    case kParamNextWord:
    case kParamExcitation:
    case kParamRangeCode:
    case kParamLongAccepted:
    case kParamLongRequired:
    case kParamText:
    case kParamVariableLongDouble:
    case kParamLongDouble:
    case kParamVariableLong:
    case kParamPlaceholder:
    case kParamReturnValue:
    case kParamEndSelect:
    case kParamIgnoredWord:
    case kParamSignalMillivolts:
    case kParamIntervalUnit:
    case kParamMultiLong:
    case kParamMultiLongDouble:
    case kParamRepetitionForm:
    case kParamStructureName:
    case kParamEndStructure:
    case kParamVariableDouble:
    case kParamVariableDoubleRequired:
      return 1;
    default:
      return -1;
  }
}

namespace {
// The pointer is only forgotten here. The next OpenStatementRecord sees null and calls
// ResetStatementBuffer.
void ForgetStatementBuffer() {
  gStatementBuffer = nullptr;
  gBufferSize = 0;
  gStatementCursor = 0;
  gStatementCount = 0;
  gOpenLength = 0;
}
CompileStateReset gStatementBufferReset(&ForgetStatementBuffer);
}  // namespace
