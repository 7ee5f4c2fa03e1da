#include "driver/program_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "base/compile_state.h"
#include "driver/compile_driver.h"
#include "values/constants.h"
#include "base/diagnostics.h"
#include "base/host_platform.h"
#include "base/memory.h"
#include "statements/pass1_handoff.h"
#include "statements/declarations.h"
#include "expr/expr_compiler.h"
#include "expr/expr_services.h"
#include "driver/entry.h"
#include "tables/settings.h"
#include "values/variables.h"
#include "driver/side_files.h"
#include "measure/measure_services.h"
#include "values/statement_record.h"
#include "driver/statement_splitter.h"
#include "driver/statement_parser.h"
#include "base/text_util.h"
#include "expr/program_scrambler.h"
#include "program/program_services.h"
#include "program/scan_timing.h"

uint16_t gProgSignature = 0;
char* gLineBuffer = nullptr;
char* gRestOfLine = nullptr;
char gLineCopy[kLineBufferSize];
// An include name is read into a line-sized buffer: its message prefix ("<name> line n: ", the line
// number up to 11 characters) must fit the prefix area whole.
static_assert(kLineBufferSize - 1 + 22 < kLinePrefixSize);
int32_t gLineWritten = 0;

namespace {

constexpr int32_t kSignatureChunk = 256;

// One file being read: the main file or the open include file.
struct SourceFile {
  std::FILE* file = nullptr;
  std::string name;            // the name it was opened by
  bool isInclude = false;
  bool started = false;        // its first byte has been looked at
  bool scrambled = false;
  LogicalLineReader reader;
};

SourceFile gMain;
SourceFile gInclude;
bool gInInclude = false;
int32_t gMainLine = 0;         // the main file's line while an include is read
bool gPreprocSetAside = false; // the include's lines stay out of the preprocessed text
bool gReadingEnded = false;
// File-data buffers of the line reader: one for the main file, one for an include file.
uint8_t* gFileBuffer = nullptr;
uint8_t* gIncludeFileBuffer = nullptr;
char* gIncludeNameCopy = nullptr;

// One open #If: whether it skips, the value of the branch taken so far (0 when none), and whether its
// lines are kept in the preprocessed text.
struct ConditionalFrame {
  uint32_t skipping;
  uint32_t taken;
  uint32_t keepLines;
};
std::vector<ConditionalFrame> gFrames;

SourceFile& CurrentFile() { return gInInclude ? gInclude : gMain; }

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemAlloc(static_cast<int32_t>(n)));
  std::memcpy(copy, text, n);
  return copy;
}

void CloseFile(SourceFile& f) {
  if (f.file != nullptr) std::fclose(f.file);
  f.file = nullptr;
}

// Writes the current line as read to the preprocessed-text file, each line end as CR LF. The lines of a
// scrambled file never go there: its text is not to be read in clear.
void WriteLineCopy() {
  if (gPreprocFile == nullptr || gPreprocSetAside || CurrentFile().scrambled) return;
  for (const char* p = gLineCopy; *p != 0; ++p) {
    if (*p == '\n') std::fputc('\r', gPreprocFile);
    std::fputc(*p, gPreprocFile);
  }
}

void EndInclude() {
  gIncludeName = nullptr;
  if (gIncludeNameCopy != nullptr) MemFree(gIncludeNameCopy);
  gIncludeNameCopy = nullptr;
  CloseFile(gInclude);
  gInInclude = false;
  gCurrentLine = gMainLine;
  gPreprocSetAside = false;
}

// Before the first line of a file: a first byte with its high bit set means the stored scrambled form,
// read from the start through the descrambling reader.
bool StartFile(SourceFile& f) {
  f.started = true;
  int first = std::getc(f.file);
  std::rewind(f.file);
  f.reader = LogicalLineReader{};
  f.reader.file = f.file;
  f.reader.data = f.isInclude ? gIncludeFileBuffer : gFileBuffer;
  if (first == EOF || (first & 0x80) == 0) return true;

  f.scrambled = true;
  std::fclose(f.file);
  // The main file is opened again by the very name it was opened by; an include beside the program.
  f.file = f.isInclude ? OpenBesideProgram(f.name.c_str(), "rb", 0)
                       : OpenFile(f.name.c_str(), "rb");
  if (f.file == nullptr) {
    if (f.isInclude) {
      ReportWarning("Cannot open include file  %s.", f.name.c_str());
    } else {
      ReportError("Could not open %s.", f.name.c_str());
    }
    return false;
  }
  f.reader.file = f.file;
  f.reader.scrambled = true;
  f.reader.state = kSignatureSeed;
  return true;
}

// The rest of a directive line without leading blanks, cut before a "then" (any case) with a blank or
// tab before it and a blank, tab, line end or the end of the text after it, and without trailing
// blanks, tabs and line ends.
char* ConditionText(char* rest) {
  while (*rest == ' ' || *rest == '\t') ++rest;
  for (char* p = rest; (p = const_cast<char*>(StrFindNoCase(p, "then"))) != nullptr; ++p) {
    if (p == rest || (p[-1] != ' ' && p[-1] != '\t')) continue;
    char follow = p[4];
    if (follow == 0 || follow == ' ' || follow == '\t' || follow == '\r' || follow == '\n') {
      *p = 0;
      break;
    }
  }
  size_t len = std::strlen(rest);
  while (len > 0 && (rest[len - 1] == ' ' || rest[len - 1] == '\t' || rest[len - 1] == '\r' ||
                     rest[len - 1] == '\n'))
    rest[--len] = 0;
  return rest;
}

// Pushes the frame of #If or #IfDef: 0 done, 1 no memory, 2 bad condition (reading ends).
int OpenConditionalFrame(char* word, char* rest) {
  ConditionalFrame frame{0, 0, 0};
  const ConditionalFrame* parent = gFrames.empty() ? nullptr : &gFrames.back();
  if (StrFindNoCase(word, "_no_remove") != nullptr) {
    frame.keepLines = 1;
    OfferLineToPreprocessed();
  }
  if (parent != nullptr && parent->keepLines) frame.keepLines = 1;

  if (parent != nullptr && parent->skipping) {
    frame.skipping = 1;
    frame.taken = 1;  // none of its branches is read
  } else if (StrFindNoCase(word, "def") != nullptr) {
    char* name = ConditionText(rest);
    if (*name == 0) {
      ReportError("Invalid #ifdef expression.");
    } else {
      frame.taken = gPass1Services.constDefined(name) == 1 ? 1 : 0;
    }
    frame.skipping = frame.taken ? 0 : 1;
  } else {
    int value = EvaluateIfCondition(rest, 1);
    if (value < 0) return 2;
    frame.taken = static_cast<uint32_t>(value);
    frame.skipping = value ? 0 : 1;
  }
  gFrames.push_back(frame);
  return 0;
}

}  // namespace

// ---- start and end of pass 1 ----

void ResetPass1State() {
  gCurrentLine = 0;
  gCalibrateStatementCount = 0;
  gMain = SourceFile{};
  gInclude = SourceFile{};
  gInInclude = false;
  gPreprocSetAside = false;
  gReadingEnded = false;
  gFrames.clear();
  gLineSignature = kSignatureSeed;

  ResetVariables();
  gVariableMemoryPending = true;  // qualified names are deferred until the data areas exist
  gCodeSignature = kSignatureSeed;
  ResetStatementBuffer();
  gLineBuffer = static_cast<char*>(MemAlloc(kLineBufferSize));
  gStatementCopy = static_cast<char*>(MemAlloc(kLineBufferSize));
  gRestOfLine = static_cast<char*>(MemAlloc(kLineBufferSize));
  gFileBuffer = static_cast<uint8_t*>(MemAlloc(kLineBufferSize));
  gIncludeFileBuffer = static_cast<uint8_t*>(MemAlloc(kLineBufferSize));
  gLineCopy[0] = 0;
  gLineWritten = 0;
}

void ComputeProgramSignature() {
  uint8_t chunk[kSignatureChunk];
  uint16_t signature = kSignatureSeed;
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, gMain.file);
    if (n > 0) signature = CalcSignature(signature, chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  gProgSignature = signature;
}

namespace {

// The next program line for a declaration list that goes on: none when a statement is left after ":"
// on the line (the list cannot go on past it) or at the end of the program. A list still open at the end
// of an include file goes on in the main file's next line, as every other read of the next line does.
// What follows a ":" on the line read is the next statement, read when the list is done.
char* ReadListLine() {
  if (gRestOfLine != nullptr && gRestOfLine[0] != 0) return nullptr;
  char* line = ReadProgramLine();
  if (line == nullptr) return nullptr;
  OfferLineToPreprocessed();
  char* colon = FindUnquoted(line, ':');
  if (colon != nullptr && gRestOfLine != nullptr) {
    *colon = 0;
    std::strcpy(gRestOfLine, colon + 1);
  }
  return line;
}

}  // namespace

void CompilePass1() {
  ResetTaskMemory();
  ResetExcitationCalList();
  // StationNameSetting's text is the station-name setting's own storage.
  const SettingRecord* station = FindSetting("StationName");
  InitConstTable(station != nullptr ? station->offset : 0);
  ResetPass1State();
  SetListLineReader(&ReadListLine);
  std::string path = gProgramPath;
  if (path.empty()) {
    ReportError("No Program File");
  } else {
    gMain.file = OpenFile(path.c_str(), "rb");
    if (gMain.file == nullptr) ReportError("Could not open %s.", path.c_str());
  }
  if (gErrorCount != 0) {
    CloseFile(gMain);
    FreePass1Buffers();
    return;
  }
  gMain.name = path;
  ComputeProgramSignature();
  CloseFile(gMain);
  gMain.file = OpenFile(path.c_str(), "r");
  if (gMain.file == nullptr) {
    ReportError("Could not open %s.", path.c_str());
    FreePass1Buffers();
    return;
  }

  while (!gReadingEnded && !gMessagesFull) {
    char* line = ReadProgramLine();
    if (line == nullptr) break;
    ProcessLogicalLine(line);
  }

  if (gInInclude) {
    gIncludeName = nullptr;
    CloseFile(gMain);
  }
  CompileStatement(0, nullptr, nullptr, 1);
  ClosePass1Files();
  FreePass1Buffers();
  AllocateDataAreas();
  gVariableMemoryPending = false;
  gCurrentLine = 0;
  AllocateExcitationCalResults();
  // The logger's start-up measurements: laid down in the main sequence, their records not kept.
  CompileCalibrate(nullptr);
  CompilePanelTemp(nullptr);
  CompileBattery(nullptr);
  if (gErrorCount == 0 && !gFrames.empty()) ReportError("#If with no #Endif");
  gFrames.clear();
}

void ClosePass1Files() {
  if (gInInclude) EndInclude();
  CloseFile(gMain);
}

void FreePass1Buffers() {
  for (void* block : {static_cast<void*>(gLineBuffer), static_cast<void*>(gStatementCopy),
                      static_cast<void*>(gRestOfLine), static_cast<void*>(gFileBuffer),
                      static_cast<void*>(gIncludeFileBuffer)})
    if (block != nullptr) MemFree(block);
  gLineBuffer = gStatementCopy = gRestOfLine = nullptr;
  gFileBuffer = gIncludeFileBuffer = nullptr;
}

// ---- reading lines ----

char* ReadProgramLine() {
  for (;;) {
    SourceFile& f = CurrentFile();
    if (f.file == nullptr) return nullptr;
    if (!f.started && !StartFile(f)) {
      if (!f.isInclude) return nullptr;
      EndInclude();
      continue;
    }
    char* comment = nullptr;
    char* line = ReadLogicalLine(gLineBuffer, kLineBufferSize, &f.reader, &comment);
    if (line == nullptr) {
      if (!f.isInclude) return nullptr;
      EndInclude();
      continue;
    }
    ++gCurrentLine;
    gLineWritten = 0;
    if (std::strlen(line) == kLineBufferSize - 1) {
      ReportError("Line exceeds max characters of %d.", kLineBufferSize);
      return nullptr;
    }
    std::strcpy(gLineCopy, line);
    if (comment != nullptr) *comment = 0;
    return line;
  }
}

// ---- include files ----

void HandleInclude(char* params, int parenAfterName) {
  if (gInInclude) {
    ReportError("Include file within an Include file is illegal.");
    return;
  }
  char name[kLineBufferSize];
  if (!EvaluateIncludeName(params, parenAfterName, name, sizeof name)) return;
  if (CheckProgramFileExtension(name) != 0) {
    ReportError("Include file %s must have valid program file extension.", name);
    return;
  }
  const char* shortName = (std::strlen(name) >= 4 && name[3] == ':') ? name + 4 : name;
  if (CheckProgramName(shortName, 1) != 0) CompileFailedExit();

  bool setAside = false;
  if (gPreprocFile != nullptr) {
    setAside = true;
    if (gExpandIncludes) {
      std::FILE* peek = OpenBesideProgram(shortName, "rb", 0);
      int first = EOF;
      if (peek != nullptr) {
        first = std::getc(peek);
        std::fclose(peek);
      }
      setAside = first != EOF && (first & 0x80) != 0;
    }
    if (setAside) OfferLineToPreprocessed();
  }

  std::FILE* f = OpenBesideProgram(shortName, "r", 0);
  if (f == nullptr) {
    ReportWarning("Cannot open include file  %s.", shortName);
    return;
  }
  gIncludeNameCopy = CopyText(shortName);
  gIncludeName = gIncludeNameCopy;
  gInclude = SourceFile{};
  gInclude.file = f;
  gInclude.name = shortName;
  gInclude.isInclude = true;
  gInInclude = true;
  gMainLine = gCurrentLine;
  gCurrentLine = 0;
  gPreprocSetAside = setAside;
}

// ---- preprocessed text ----

void OfferLineToPreprocessed() {
  if (gLineWritten++ == 0) WriteLineCopy();
}

// ---- conditional compilation ----

bool ConditionalFrameOpen() { return !gFrames.empty(); }
bool ConditionalFrameSkipping() { return !gFrames.empty() && gFrames.back().skipping != 0; }
bool ConditionalFrameKeepsLines() { return !gFrames.empty() && gFrames.back().keepLines != 0; }

int IsConstDefined(const char* name) { return gPass1Services.constDefined(name) == 1 ? 1 : 0; }

int EvaluateIfCondition(char* rest, int isIf) {
  const char* directive = isIf ? "#If" : "#ElseIf";
  char* text = ConditionText(rest);
  if (*text == 0) {
    ReportError("Invalid expression in %s statement.", directive);
    return -2;
  }
  uint32_t bits = 0;
  switch (gPass1Services.evaluateCondition(text, &bits)) {
    case 0:
      return bits != 0 ? 1 : 0;
    case -1:
      return -1;
    case -2:
      ReportError("Variable cannot be used in %s statement.", directive);
      return -1;
    default:
      ReportError("Invalid expression in %s statement.", directive);
      return -1;
  }
}

bool HandleDirective(char* word, char* rest) {
  const char* kind = std::strchr(word, '#') + 1;
  enum { kUnknown, kEndIf, kElseIf, kIf, kElse } k = kUnknown;
  if (StrFindNoCase(kind, "endif") != nullptr) {
    k = kEndIf;
  } else if (StrFindNoCase(kind, "elseif") != nullptr) {
    k = kElseIf;
  } else if (StrFindNoCase(kind, "if") != nullptr) {
    k = kIf;
  } else if (StrFindNoCase(kind, "else") != nullptr) {
    k = kElse;
  }
  if (gFrames.empty()) {
    bool opens = StrFindNoCase(word, "if") != nullptr && StrFindNoCase(word, "else") == nullptr &&
                 StrFindNoCase(word, "end") == nullptr;
    if (!opens) k = kUnknown;
  }
  if (k == kUnknown) {
    ReportError("Unknown instruction: %s.", word);
    EndReading();
    return false;
  }
  if (k == kIf) {
    if (OpenConditionalFrame(word, rest) != 0) {
      EndReading();
      return false;
    }
    return true;
  }
  ConditionalFrame& top = gFrames.back();
  switch (k) {
    case kElseIf:
      if (top.taken) {
        top.skipping = 1;
      } else {
        int value = EvaluateIfCondition(rest, 0);
        if (value < 0) {
          EndReading();
          return false;
        }
        top.taken = static_cast<uint32_t>(value);
        top.skipping = value ? 0 : 1;
      }
      break;
    case kElse:
      top.skipping = top.taken ? 1 : 0;
      break;
    default:
      gFrames.pop_back();
      break;
  }
  return true;
}

void EndReading() { gReadingEnded = true; }
bool ReadingEnded() { return gReadingEnded; }

namespace {
// A run that ended inside pass 1 (a failed exit) leaves its files open and its buffers in the old heap.
void ForgetPass1State() {
  CloseFile(gInclude);
  CloseFile(gMain);
  gInInclude = false;
  gIncludeName = nullptr;
  gLineBuffer = gStatementCopy = gRestOfLine = nullptr;
  gFileBuffer = gIncludeFileBuffer = nullptr;
  gFrames.clear();
}
CompileStateReset gPass1StateReset(&ForgetPass1State);
}  // namespace
