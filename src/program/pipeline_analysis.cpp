// Pipeline-mode analysis. Pass 1 counts scans and blocks as it reads; a measurement that pipeline mode
// cannot carry (outside a scan, inside a block, with a setting known only at run time, or an instruction
// that never suits it) makes the whole program sequential. Pass 2 then compiles every statement in the
// mode decided here.
#include "program/pipeline_analysis.h"

#include <cstring>
#include <iterator>

#include "base/diagnostics.h"
#include "statements/handlers/pipeline_analysis.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "program/program_services.h"
#include "program/scan.h"

namespace {

// Set 1: never in pipeline mode.
constexpr const char* kAlwaysSequential[] = {
    "QRBCAN", "QRBHB22VT", "QRBDQ6", "QRBDQ6R", "QRBWKP3", "QRBGP24", "WriteIO", "RFL50", "RFL60",
};

// Set 2: only inside a scan and outside any block (Sw12 and Delay with the conditions of
// ScanLevelConditionHolds).
constexpr const char* kScanLevelOnly[] = {
    "VoltSe",        "VoltDiff",       "BrHalf",         "BrHalf3W",     "BrHalf4W",     "BrFull6W",
    "BrFull",        "PanelTemp",      "TCSe",           "TCDiff",       "ExciteV",      "Battery",
    "PeriodAvg",     "WR830",          "SetDac",         "MX32T",        "Calibrate",    "PortGet",
    "PortSet",       "QRBTMZ5",        "QRBTrigger",     "Sw12",         "GX640",        "SONX7",
    "QRBKC5B",       "Delay",          "Therm41",        "LI7200",       "LI7700",       "Therm42",
    "Therm43",       "PulsePort",      "QRBY62",         "GXA",          "GX520",        "Pulsecount",
    "MuxSelect",     "SerialInRecord", "SerialOutBlock", "XMD_VoltSe",   "XMD_VoltDiff", "XMD_BrHalf",
    "XMD_BrHalf3W",  "XMD_MuxSelect",  "XMD_PulsePort",  "XMD_BrHalf4W", "XMD_BrFull6W", "XMD_BrFull",
    "XMD_PanelTemp", "XMD_TCSe",       "XMD_TCDiff",     "XMD_ExciteV",  "XMD_Battery",  "XMD_PeriodAvg",
    "XMD_SW12",      "XMD_SW5",        "XMD_Therm41",    "XMD_Therm42",  "XMD_Therm43",  "XMD_CurrentDiff",
    "XMD_SWPower",
};

struct ParamRule {
  const char* name;
  int param;  // counted from 1
};

// Set 3: the parameter must be a constant in pipeline mode.
constexpr ParamRule kConstantParams[] = {
    {"ExciteV", 2},  {"PortSet", 2}, {"MuxSelect", 4},     {"XMD_ExciteV", 4}, {"XMD_ExciteI", 4},
    {"XMD_SW12", 4}, {"XMD_SW5", 4}, {"XMD_MuxSelect", 6}, {"XMD_SWPower", 3},
};

// Sets 4 and 5: the blocks that the analysis counts.
constexpr const char* kBlockOpeners[] = {"FOR", "If", "SELECT", "WHILE", "Do"};
constexpr const char* kBlockClosers[] = {"NEXT", "EndIf", "EndSelect", "End", "WEND", "Loop"};

// Switched outputs whose state parameter, when empty or negative, is known only at run time.
constexpr ParamRule kSwitchStateParams[] = {{"XMD_SW12", 5}, {"XMD_SW5", 5}, {"XMD_SWPower", 4}, {"Sw12", 3}};

// The keyword values after NEXT and End that the closers tell apart.
constexpr uint32_t kNextWordScan = 6;
constexpr uint32_t kNextWordSubScan = 7;
constexpr uint32_t kEndWordIfSelect = 0;

constexpr int kSetCount = 5;

struct PipeLineSets {
  uint8_t member[kInstructionCount] = {};         // bit (set - 1) for sets 1, 2, 4 and 5
  uint8_t constantParam[kInstructionCount] = {};  // set 3: the parameter, 0 for none
  uint8_t switchParam[kInstructionCount] = {};    // the switch-state parameter, 0 for none
  int sizes[kSetCount + 1] = {};
  int sw12 = 0, delay = 0, next = 0, end = 0, scan = 0, nextScan = 0;
  int sequentialMode = 0, pipeLineMode = 0;
};

int IndexOfName(const char* name) {
  for (int i = 1; i <= kLastNamedInstruction; ++i)
    if (std::strcmp(InstructionTable[i].name, name) == 0) return i;
  return 0;
}

template <size_t N>
void AddNames(PipeLineSets& s, int set, const char* const (&names)[N]) {
  for (const char* name : names) {
    int i = IndexOfName(name);
    if (i == 0) continue;
    s.member[i] |= static_cast<uint8_t>(1u << (set - 1));
    s.sizes[set] += 1;
  }
}

PipeLineSets BuildSets() {
  PipeLineSets s;
  AddNames(s, 1, kAlwaysSequential);
  AddNames(s, 2, kScanLevelOnly);
  AddNames(s, 4, kBlockOpeners);
  AddNames(s, 5, kBlockClosers);
  for (const ParamRule& r : kConstantParams) {
    if (int i = IndexOfName(r.name); i != 0) {
      s.constantParam[i] = static_cast<uint8_t>(r.param);
      s.sizes[3] += 1;
    }
  }
  for (const ParamRule& r : kSwitchStateParams)
    if (int i = IndexOfName(r.name); i != 0) s.switchParam[i] = static_cast<uint8_t>(r.param);
  s.sw12 = IndexOfName("Sw12");
  s.delay = IndexOfName("Delay");
  s.next = IndexOfName("NEXT");
  s.end = IndexOfName("End");
  s.scan = IndexOfName("Scan");
  s.nextScan = IndexOfName("NEXTSCAN");
  s.sequentialMode = IndexOfName("SequentialMode");
  s.pipeLineMode = IndexOfName("PipeLineMode");
  return s;
}

const PipeLineSets& Sets() {
  static const PipeLineSets sets = BuildSets();
  return sets;
}

// Parameter n (from 1) of the statement; a parameter beyond the record reads as omitted.
const uint32_t* ParamWord(const uint32_t* header, int n) {
  static const uint32_t omitted = kOmittedParam;
  return n >= 1 && n <= HeaderLength(*header) - 2 ? header + n : &omitted;
}

// Sw12 forces sequential mode only when it switches on a timed basis (third parameter 1), Delay only for
// the delay forms other than 1.
bool ScanLevelConditionHolds(const PipeLineSets& s, int index, const uint32_t* header) {
  if (index == s.sw12) return *ParamWord(header, 3) == 1;
  if (index == s.delay) {
    uint32_t form = *ParamWord(header, 1);
    return form == 0 || form == 2;
  }
  return true;
}

void CountBlockCloser(const PipeLineSets& s, int index, const uint32_t* header) {
  uint32_t word = *ParamWord(header, 1);
  if (index == s.next) {
    if (word == kNextWordScan)
      gOpenScanCount -= 1;
    else if (word != kNextWordSubScan)
      gScanDepth -= 1;
  } else if (index == s.end) {
    if (word == kEndWordIfSelect) gScanDepth -= 1;
  } else {
    gScanDepth -= 1;
  }
}

void MakeSequential() { gSequentialMode = -1; }

}  // namespace

void PipeLineAnalysis(int index, uint32_t* header) {
  if (index <= 0 || index >= kInstructionCount || header == nullptr) return;
  const PipeLineSets& s = Sets();
  uint8_t member = s.member[index];

  if (gSequentialMode == 0 && gPipeLineAnalysisOff == 0) {
    if ((member & 1u) != 0) {
      MakeSequential();
    } else if ((gScanDepth != 0 || gOpenScanCount == 0) && (member & 2u) != 0) {
      if (ScanLevelConditionHolds(s, index, header)) MakeSequential();
    } else if (s.constantParam[index] != 0) {
      if (IsConstParam(ParamWord(header, s.constantParam[index])) == 0) MakeSequential();
    } else if ((member & 8u) != 0) {
      gScanDepth += 1;
    } else if ((member & 16u) != 0) {
      CountBlockCloser(s, index, header);
    }
  }

  if (index == s.scan) {
    gScanDepth = 0;
    gOpenScanCount += 1;
  } else if (index == s.nextScan) {
    gOpenScanCount -= 1;
  } else if (s.switchParam[index] != 0 && gPipeLineAnalysisOff == 0) {
    // Empty (the omitted mark) or negative: the switch state is decided at run time.
    if ((*ParamWord(header, s.switchParam[index]) & 0x80000000u) != 0) MakeSequential();
  }
}

void Pass1ModeWord(int index) {
  const PipeLineSets& s = Sets();
  if (index == s.sequentialMode) gSequentialMode = -1;
  if (index == s.pipeLineMode) gPipeLineAnalysisOff = -1;
}

int CheckPipeLineContext(const char* instructionName) {
  if (gSequentialMode != 0) return 0;
  if (gOpenScanCount <= 0) {
    ReportError("%s not allowed outside of Scan..NextScan in PipeLine Mode.", instructionName);
    return 1;
  }
  if (gScanDepth != 0) {
    ReportError("%s not allowed inside of a conditional statement in PipeLine Mode.", instructionName);
    return 1;
  }
  return 0;
}

int PipeLineSetSize(int set) { return set >= 1 && set <= kSetCount ? Sets().sizes[set] : 0; }

bool InPipeLineSet(int set, int index) {
  if (index <= 0 || index >= kInstructionCount) return false;
  if (set == 3) return Sets().constantParam[index] != 0;
  if (set < 1 || set > kSetCount) return false;
  return (Sets().member[index] & (1u << (set - 1))) != 0;
}
