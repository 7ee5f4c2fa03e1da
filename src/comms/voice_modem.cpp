/*
 * Compiles the voice-modem statements into records and builds the phrase-code texts that the modem
 * speaks. The word list beside the program is loaded once, on first need, into one string of
 * line-feed-ended lines. A word's phrase code is its line number, so FindVoiceWord,
 * LoadVoiceWordList and BuildVoicePhrases all rely on LoadWordList having run. VoicePhrases builds
 * its code texts while compiling when its source is a constant, and ExecVoicePhrases copies them
 * into the destination array; otherwise the source text is split at run time and each phrase is
 * copied as plain text. All module state is cleared by the compile-state reset hook.
 */
#include "comms/voice_modem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "comms/comms_services.h"
#include "expr/bounds_warning.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/voice_modem.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "base/text_util.h"
#include "expr/eval_machine.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "program/general_instructions.h"
#include "program/general_operands.h"
#include "program/program_services.h"
#include "values/address_lookup.h"

namespace {

// Opened beside the program by LoadWordList; the line numbers of this file are the phrase codes of
// its words.
constexpr const char* kWordListName = "VOICE.TXT";
// The phrase codes written, in this order, for a FLOAT that is infinite or NaN, in place of any
// number words.
constexpr int32_t kNotANumberCodes[3] = {332, 199, 79};
// VoiceSpeak clamps its precision to 0..7 so it fits as one digit character in the record's flags.
constexpr int32_t kMaxPrecision = 7;
// The largest magnitude whose words can be said: below a million millions.
constexpr int64_t kLargestSpoken = 999999999999;

// The word list: one word per line, every line ended by a line feed.
std::string gWordList;
// 0 until the first load attempt, then kWordListLoaded or kWordListMissing; both are final until
// the compile state is reset, so a missing file is not tried again.
uint8_t gWordListState = 0;

// The VoiceBeg record; non-zero means a sequence has already been declared in this compile.
LoggerAddr gVoiceSequence = 0;
uint8_t gVoiceEnded = 0;
// One speech buffer of kSpeechBufferSize bytes, made by the first VoiceSpeak compiled and shared
// by every later one.
LoggerAddr gSpeechBuffer = 0;
VoiceSettings gVoiceSettings;

// Registered as a compile-state reset below, so each compile starts with no word list, no sequence
// and every VoiceSetup value back at the omitted mark, the "not set" value.
void ResetVoiceModem() {
  gWordList.clear();
  gWordListState = 0;
  gVoiceSequence = 0;
  gVoiceEnded = 0;
  gSpeechBuffer = 0;
  gVoiceSettings = {};
  for (int32_t& v : gVoiceSettings.values) v = static_cast<int32_t>(kOmittedParam);
}
CompileStateReset gVoiceModemReset(&ResetVoiceModem);

// Appends one phrase code (byte 1, the number in decimal, '&') and returns the new end, which is
// the terminator snprintf wrote, so calls chain. Example: code 28 writes 4 characters and returns
// out + 4; 16 bytes exceed the longest int32 code.
char* PutCode(char* out, int32_t code) {
  return out + std::snprintf(out, 16, "\x01%d&", static_cast<int>(code));
}

// The words of a group below one thousand: hundreds, tens from twenty, units.
char* PutHundreds(char* out, int64_t group) {
  // Example: 347 gives h = 3 and rest = 47, written as codes 3, 28 (hundred), 22 (tens digit 4 +
  // 18) and 7.
  int64_t h = group / 100;
  int64_t rest = group % 100;
  if (h != 0) {
    out = PutCode(out, static_cast<int32_t>(h));
    out = PutCode(out, kVoiceHundred);
  }
  // Below twenty a number is its own code (1..19), so only 20..99 are split into a tens code and a
  // unit.
  if (rest >= 20) {
    out = PutCode(out, static_cast<int32_t>(rest / 10 + kVoiceTensBase));
    rest %= 10;
  }
  // A zero remainder adds nothing, so 300 is just 3 and 28, and a group of 0 writes no codes at
  // all.
  if (rest != 0) out = PutCode(out, static_cast<int32_t>(rest));
  return out;
}

// The words of a value below one million: its thousands, then its hundreds.
char* PutBelowMillion(char* out, int64_t value) {
  // Example: 12345 gives thousands group 12 (code 12, then 29) followed by the group 345; with no
  // thousands the thousand word is left out.
  int64_t t = value / 1000;
  if (t != 0) {
    out = PutHundreds(out, t);
    out = PutCode(out, kVoiceThousand);
  }
  return PutHundreds(out, value % 1000);
}

bool LoadWordList() {
  // Both final states return at once, so the file is opened at most once per compile state.
  if (gWordListState == kWordListLoaded) return true;
  if (gWordListState == kWordListMissing) return false;
  std::FILE* f = OpenBesideProgram(kWordListName, "r", 1);
  if (f == nullptr) {
    gWordListState = kWordListMissing;
    return false;
  }
  gWordList.clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) gWordList.append(chunk, n);
  std::fclose(f);
  // Read as text: a CR before a line feed is not part of the line.
  std::string lines;
  // Drops each CR directly followed by a line feed, so CRLF files match as LF files do; a lone CR
  // stays part of its line.
  lines.reserve(gWordList.size() + 1);
  for (size_t i = 0; i < gWordList.size(); ++i)
    if (!(gWordList[i] == '\r' && i + 1 < gWordList.size() && gWordList[i + 1] == '\n')) lines += gWordList[i];
  // Every line, the last included, must end in a line feed: FindVoiceWord accepts a match only
  // where the line ends right after the word. An empty file becomes one empty line.
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  gWordList = std::move(lines);
  gWordListState = kWordListLoaded;
  return true;
}

// A full destination is named by its own address: the address past its last element may lie in the
// variable declared after it, or in none.
void WarnVoiceBounds(VoicePhrasesRecord* r, LoggerAddr destination) {
  // No end address is passed, so the warning names only the destination; the record's warned flag
  // goes along with it.
  WarnOutOfBounds(&r->warned, nullptr, destination);
}

// A known value address is used as is; otherwise the compiled code is evaluated now. With neither
// the result is 0, which callers treat as no destination or no source.
LoggerAddr ValueOrEvaluate(LoggerAddr value, LoggerAddr code) {
  return value != 0 ? value : (code != 0 ? EvaluateExpression(code, 0, 0) : 0);
}

}  // namespace

// The worst case, -999999999999, writes 20 codes of at most four characters each, 80 bytes, within
// kVoiceNumberTextSize.
char* FormatNumberAsVoicePhrases(char* result, const void* valueSlot, int32_t operation) {
  char* out = result;
  *out = '\0';
  int64_t magnitude = 0;
  // 497 is the LONG operation; every other operation code reads the slot as a FLOAT, as
  // RunVoicePhraseOp does for 240.
  if (operation == 497) {
    int32_t v = LoadAt<int32_t>(valueSlot);
    if (v < 0) out = PutCode(out, kVoiceMinus);
    // Negating in 64 bits lets the most negative LONG, -2147483648, give its magnitude 2147483648.
    magnitude = v < 0 ? -static_cast<int64_t>(v) : v;
  } else {
    float f = LoadAt<float>(valueSlot);
    if (!std::isfinite(f)) {
      for (int32_t code : kNotANumberCodes) out = PutCode(out, code);
      return out;
    }
    if (f < 0) out = PutCode(out, kVoiceMinus);
    // Only the whole part is said: -12.7 gives the minus code and then the words of 12.
    double whole = std::trunc(std::fabs(static_cast<double>(f)));
    // A magnitude beyond what can be said is said as the largest that can.
    magnitude = whole > static_cast<double>(kLargestSpoken) ? kLargestSpoken : static_cast<int64_t>(whole);
  }
  if (magnitude > kLargestSpoken) magnitude = kLargestSpoken;
  // Zero is the single code 0; the grouping below would write nothing for it.
  if (magnitude == 0) return PutCode(out, kVoiceZero);
  // Example: 2500000 gives millions = 2 (code 2, then 30) and remainder 500000, said as 5, 28, 29.
  int64_t millions = magnitude / 1000000;
  if (millions != 0) {
    out = PutBelowMillion(out, millions);
    out = PutCode(out, kVoiceMillion);
  }
  return PutBelowMillion(out, magnitude % 1000000);
}

int32_t FindVoiceWord(const char* word) {
  if (gWordListState != kWordListLoaded) return -1;
  const char* line = gWordList.c_str();
  // number counts lines from 0, so a word's code is the index of the line that holds it.
  for (int32_t number = 0; *line != '\0'; ++number) {
    const char* w = word;
    const char* p = line;
    // Each word character is upper-cased and must equal the list byte, so any word's case matches
    // an upper-case line, while a list line holding lower-case letters never matches.
    while (*w != '\0' && ToUpper(*w) == *p) {
      ++w;
      ++p;
    }
    // The whole word must be used up with the line ending right there, so a word that is only the
    // start of a line does not match.
    if (*w == '\0' && *p == '\n') return number;
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) break;
    line = end + 1;
  }
  return -1;
}

char* LoadVoiceWordList(const char* word, char* phrase) {
  // A missing list or an unknown word leaves the phrase as it was, so that word simply adds no
  // code.
  if (!LoadWordList()) return phrase;
  int32_t number = FindVoiceWord(word);
  if (number < 0) return phrase;
  char code[16];
  int length = std::snprintf(code, sizeof code, "\x01%d&", static_cast<int>(number));
  size_t old = phrase != nullptr ? std::strlen(phrase) : 0;
  // A null phrase counts as length 0; the block grows by the code length plus the terminator.
  auto* grown = static_cast<char*>(MemRealloc(phrase, static_cast<int32_t>(old + length + 1)));
  // If growing fails, the old text is returned and this word's code is lost.
  if (grown == nullptr) return phrase;
  std::memcpy(grown + old, code, static_cast<size_t>(length) + 1);
  return grown;
}

uint8_t VoiceWordListState() { return gWordListState; }

int32_t BuildVoicePhrases(VoicePhrasesRecord* r, LoggerAddr destination, const char* text) {
  if (text == nullptr) return 0;
  int32_t count = 0;
  LoggerAddr element = destination;
  const char* p = text;
  while (true) {
    const char* end = std::strchr(p, ',');
    size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    // The check comes before a phrase is stored, so exactly kMaxVoicePhrases phrases pass without
    // complaint. Only a further phrase is reported: an error while compiling, a warning at run
    // time.
    if (count == kMaxVoicePhrases) {
      if (gRunState == kRunStateCompiling) ReportError("Maximum number of words is %d", kMaxVoicePhrases);
      else ReportWarning("Maximum number of words is %d", kMaxVoicePhrases);
      break;
    }
    std::string phrase(p, length);
    // No destination: the compile-time path, where each phrase's words become one code text kept
    // in r->phrases.
    if (destination == 0) {
      char* codes = nullptr;
      size_t i = 0;
      // Words are split at spaces, with runs of spaces skipped; a phrase with no known word leaves
      // codes null for its slot.
      while (i < phrase.size()) {
        while (i < phrase.size() && phrase[i] == ' ') ++i;
        size_t start = i;
        while (i < phrase.size() && phrase[i] != ' ') ++i;
        if (i > start) codes = LoadVoiceWordList(phrase.substr(start, i - start).c_str(), codes);
      }
      r->phrases[count] = AddrOf(codes);
    } else {
      // Stops, after warning, at the first element that would pass the array end or when the end
      // or element size is unknown; phrases already copied stay.
      if (r->destinationEnd == 0 || element + r->elementSize > r->destinationEnd || r->elementSize == 0) {
        WarnVoiceBounds(r, destination);
        break;
      }
      // At most elementSize - 1 characters are copied so the terminator fits in the element;
      // longer phrases are cut.
      CopyStringBounded(HostPtr<char>(element), phrase.c_str(), static_cast<int32_t>(r->elementSize) - 1);
      element += r->elementSize;
    }
    ++count;
    if (end == nullptr) break;
    p = end + 1;
  }
  return count;
}

LoggerAddr KnownVariableAddress(LoggerAddr value, LoggerAddr code) {
  // Only fills in an address that GetParam left to run time; a known value, or a missing code,
  // comes back as given.
  if (value != 0 || code == 0) return value;
  const auto* ops = HostPtr<const uint32_t>(code);
  // Evaluates while compiling only when the code is a lone load op followed at once by the end op;
  // any other code gives 0 and is left to run time.
  if ((ops[0] & kOpBaseMask) != kOpLoad0 || (OpOf(ops[kVarRecordWords]) & kOpBaseMask) != kOpEnd) return 0;
  return EvaluateExpression(code, 0, 0);
}

LoggerAddr VoiceSequenceRecord() { return gVoiceSequence; }
const VoiceSettings& StoredVoiceSettings() { return gVoiceSettings; }
LoggerAddr SpeechBuffer() { return gSpeechBuffer; }

LoggerAddr CompileVoiceBeg(uint32_t*) {
  if (gVoiceSequence != 0) ReportError("Voice sequence already declared");
  // Only the first of the three words, the executor, is set here.
  auto* r = static_cast<uint32_t*>(MemAlloc(3 * sizeof(uint32_t)));
  r[0] = kExecutorNextRecord;
  gVoiceSequence = AddrOf(r);
  // Opens the voice declaration block; EndVoice closes it.
  gDeclarationBlocks.voice = 1;
  return gVoiceSequence;
}

LoggerAddr CompileEndVoice(uint32_t*) {
  if (gVoiceSequence == 0) ReportError("EndVoice without Voice");
  gVoiceEnded = 1;
  gDeclarationBlocks.voice = 0;
  auto* r = static_cast<uint32_t*>(MemAlloc(3 * sizeof(uint32_t)));
  // The end-chain executor closes the sequence's chain where other voice records step to the next
  // record.
  r[0] = kExecutorEndChain;
  return AddrOf(r);
}

LoggerAddr CompileVoiceHangup(uint32_t*) {
  auto* r = static_cast<uint32_t*>(MemAlloc(3 * sizeof(uint32_t)));
  r[0] = kExecutorNextRecord;
  return AddrOf(r);
}

LoggerAddr CompileVoiceSpeak(uint32_t* header) {
  auto* r = NewRecord<VoiceSpeakRecord>(kExecutorNextRecord);
  // header[3] is the precision, clamped to 0..7: -2 stores '0' and 12 stores '7'.
  int32_t precision = static_cast<int32_t>(header[3]);
  if (precision < 0) precision = 0;
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  r->flags[0] = 1;
  r->flags[1] = static_cast<uint8_t>('0' + precision);
  r->flags[2] = ' ';
  r->value = GetParam(&r->code, header[1]);
  GetParam(&r->voiceCode, header[2]);
  // The shared speech buffer is made once, by whichever VoiceSpeak is compiled first.
  if (gSpeechBuffer == 0) gSpeechBuffer = AddrOf(MemAlloc(kSpeechBufferSize));
  // The enclosing Sub is recorded only while compiling inside one.
  r->sub = gInSub != 0 ? gCurrentSubRecord : 0;
  return AddrOf(r);
}

LoggerAddr CompileVoicePhrases(uint32_t* header) {
  auto* r = NewRecord<VoicePhrasesRecord>(kExecutorVoicePhrases);
  uint32_t type = 0;
  uint32_t word = header[4];
  // header[4] is the phrase source; its value and code are kept for the run-time path.
  r->source = GetParamType(&r->sourceCode, word, &type);
  // A constant text becomes phrase codes now, which needs the word list; a variable text gets no
  // codes and is split at run time instead, with a warning when the list is loaded.
  if (const char* text = ConstantTextParam(word); text != nullptr) {
    r->phraseCount = static_cast<uint16_t>(BuildVoicePhrases(r, 0, text));
  } else if (gWordListState == kWordListLoaded) {
    ReportWarning("COM517 word list cannot be a variable.");
  }
  r->destination = GetParam(&r->destinationCode, header[1]);
  // A whole destination that GetParam left to run time is resolved now when possible, so its end
  // can be found once here.
  r->destination = KnownVariableAddress(r->destination, r->destinationCode);
  if (r->destination != 0) r->destinationEnd = ArrayEndAddress(r->destination);
  r->destinationOffset = header[2];
  r->elementSize = header[3];
  return AddrOf(r);
}

LoggerAddr CompileVoiceSetup(uint32_t* header) {
  // The first three values replace settings only when non-negative, so an omitted parameter
  // (negative as int32) keeps the value of an earlier VoiceSetup.
  for (int i = 0; i < 3; ++i) {
    auto value = static_cast<int32_t>(header[1 + i]);
    if (value >= 0) gVoiceSettings.values[i] = value;
  }
  auto fourth = static_cast<int32_t>(header[4]);
  // The fourth is stored plus 10, and only when positive: 5 is stored as 15.
  if (fourth > 0) gVoiceSettings.fourthPlus10 = static_cast<int32_t>(static_cast<uint32_t>(fourth) + 10u);
  gVoiceSettings.byte = static_cast<uint8_t>(header[5]);
  uint32_t variable = header[6];
  // Only a non-constant variable parameter is resolved; its address goes into the settings and its
  // code is not kept.
  if (variable != 0 && variable != kOmittedParam && (variable & kParamNotConstant) != 0) {
    LoggerAddr code = 0;
    gVoiceSettings.variable = GetParam(&code, variable);
  }
  // No record is produced: VoiceSetup only changes the stored settings.
  return 0;
}

LoggerAddr ExecVoicePhrases(LoggerAddr record) {
  auto* r = HostPtr<VoicePhrasesRecord>(record);
  // The destination may be known only now, when compile time could not resolve it.
  LoggerAddr destination = ValueOrEvaluate(r->destination, r->destinationCode);
  if (destination == 0) return r->next;
  // The end is found again for a destination resolved at run time, or when compile time found
  // none.
  if (r->destinationEnd == 0 || r->destination == 0) r->destinationEnd = ArrayEndAddress(destination);
  // Precompiled codes are copied when there are some and the list is not missing; otherwise the
  // source text is split now and each phrase's own text is copied.
  if (r->phraseCount != 0 && gWordListState != kWordListMissing) {
    LoggerAddr element = destination;
    for (int32_t i = 0; i < r->phraseCount; ++i) {
      if (r->elementSize == 0 || element + r->elementSize > r->destinationEnd) {
        WarnVoiceBounds(r, destination);
        break;
      }
      CopyStringBounded(HostPtr<char>(element), HostPtr<const char>(r->phrases[i]),
                        static_cast<int32_t>(r->elementSize) - 1);
      element += r->elementSize;
    }
  } else {
    LoggerAddr source = ValueOrEvaluate(r->source, r->sourceCode);
    if (source != 0) BuildVoicePhrases(r, destination, HostPtr<const char>(source));
  }
  return r->next;
}

// The evaluator's number-to-voice-phrases operations (240 FLOAT, 497 LONG): the phrase codes of the
// number on top go into the operation's text temporary, which replaces the number.
void RunVoicePhraseOp(EvalState& s) {
  // rec points one word before pc, where the temporary's fields are indexed from; pc then moves
  // past the rest of the temporary so evaluation goes on after it.
  uint32_t* rec = s.pc - 1;
  s.pc += kTextTempWords - 1;
  char text[kVoiceNumberTextSize + 32];
  FormatNumberAsVoicePhrases(text, s.stk, static_cast<int32_t>(s.op));
  char* buffer = HostPtr<char>(rec[kTempBuffer]);
  auto size = static_cast<int32_t>(rec[kTempSize]);
  // Without a buffer of at least one byte the number is replaced by the static zero word.
  if (buffer != nullptr && size >= 1) {
    CopyStringBounded(buffer, text, size - 1);
    *s.stk = AddrOf(buffer);
  } else {
    *s.stk = StaticZeroWord();
  }
  TextEnd(s);
}
