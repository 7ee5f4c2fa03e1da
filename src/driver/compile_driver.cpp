#include "driver/compile_driver.h"

#include <cstring>
#include <iterator>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "driver/install_family_services.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "statements/pass1.h"
#include "values/statement_record.h"
#include "base/host_platform.h"
#include "measure/measure_services.h"
#include "program/program_services.h"
#include "tables/tables_services.h"
#include "statements/instruction_index.h"

uint8_t gStartFlag = 1;

namespace {
void ResetStartFlag() { gStartFlag = 1; }
CompileStateReset gReset(&ResetStartFlag);
}  // namespace

namespace {

constexpr int32_t kCompileTask = 17;
constexpr int32_t kReserveBytes = 16384;
constexpr int kSequenceSlots = 6;

// The placement state of pass 2.
struct Placement {
  bool executing = false;         // an executable statement has been placed since the segment began
  bool inBlock = false;           // a declaration block is open
  bool afterNextScan = false;
  bool afterEndSequence = false;
  bool endlessScan = false;       // the scan opened last runs forever
};

enum class PlacementClass { kNeutral, kSequenceStart, kSequenceEnd, kScan, kNextScan, kExitScan, kBlockOpener,
                            kRoutineCloser, kBlockCloser, kExecutable };

PlacementClass ClassOf(int index, const uint32_t* header) {
  using namespace instr;
  switch (index) {
    case place::kNoInstruction:  // the end of the program
    case kSequentialMode:
    case kPQ900Status:
    case kStationName:
    case kPreserveVariables:
    case kMQTTPublishConstTable:
      return PlacementClass::kNeutral;
    case kEnd:
      // End is classified by its keyword word: SUB/FUNCTION and TABLE close a routine.
      return header[1] == kEndWordSub || header[1] == kEndWordTable ? PlacementClass::kRoutineCloser
                                                                   : PlacementClass::kNeutral;
    case kSlowSequence:
      return PlacementClass::kSequenceStart;
    case kEndSequence:
      return PlacementClass::kSequenceEnd;
    case kScan:
      return PlacementClass::kScan;
    case kNEXTSCAN:
      return PlacementClass::kNextScan;
    case kExitScan:
      return PlacementClass::kExitScan;
    case kExit:
      // Exit Scan is ExitScan written in two words.
      return header[1] == kExitWordScan ? PlacementClass::kExitScan : PlacementClass::kExecutable;
    case kDataTable:
    case kSub:
    case kFunction:
    case kShutdownBegin:
    case kDialSequence:
    case kModemHangup:
    case kVoiceBeg:
    case kWebPageBegin:
    case kApplyAndRestartSequence:
      return PlacementClass::kBlockOpener;
    case kEndSub:
    case kEndFunction:
    case kShutdownEnd:
      return PlacementClass::kRoutineCloser;
    case kENDTABLE:
    case kEndDialSequence:
    case kEndModemHangup:
    case kEndVoice:
    case kWebPageEnd:
    case kEndApplyAndRestartSequence:
      return PlacementClass::kBlockCloser;
    default:
      return PlacementClass::kExecutable;
  }
}

// The count word of the scan record that the Scan handler has just made (0: the scan runs forever).
bool CurrentScanIsEndless() {
  LoggerAddr scan = gSequenceNumber != 0 ? gCurrentSlowScan : gCurrentMainScan;
  if (scan == 0) return false;
  return HostPtr<uint32_t>(scan)[kScanCountWord] == 0;
}

// Applies the placement rules to a statement whose handler returned `record`; false stops pass 2.
bool Place(Placement& p, int index, const uint32_t* header, LoggerAddr record) {
  const char* name = InstructionTable[index].name;
  switch (ClassOf(index, header)) {
    case PlacementClass::kNeutral:
      return true;
    case PlacementClass::kSequenceStart:
      p.executing = p.afterNextScan = p.afterEndSequence = false;
      return true;
    case PlacementClass::kSequenceEnd:
      p.executing = p.afterNextScan = false;
      p.afterEndSequence = true;
      return true;
    case PlacementClass::kNextScan:
      p.afterNextScan = true;
      if (p.endlessScan) p.endlessScan = p.executing = false;
      return true;
    case PlacementClass::kExitScan:
      p.endlessScan = false;
      return true;
    case PlacementClass::kBlockOpener:
      if (p.executing || p.inBlock) {
        ReportError("%s is declared in the middle of an executing sequence", name);
        return false;
      }
      p.inBlock = true;
      return true;
    case PlacementClass::kRoutineCloser:
      p.inBlock = p.afterNextScan = false;
      return true;
    case PlacementClass::kBlockCloser:
      p.inBlock = false;
      return true;
    case PlacementClass::kScan:
      p.endlessScan = CurrentScanIsEndless();
      break;
    case PlacementClass::kExecutable:
      break;
  }
  // Only the first executable statement of a segment is examined.
  if (p.executing || p.inBlock) return true;
  p.executing = true;
  if (p.afterEndSequence) ReportError("%s illegally occurs after EndSequence.", name);
  if (p.afterNextScan && gOpenIfSelect == 0) {
    ReportWarning("%s never reached at run time.", name);
  } else if (gSequenceNumber != 0 && gSequenceNumber < kSequenceSlots) {
    gSequenceFirstRecord[gSequenceNumber] = record;
  }
  if (gSequenceNumber == 0 && gBeginProgRecord == 0) {
    ReportError("%s illegally occurs before BeginProg.", name);
    return false;
  }
  return true;
}

// Closes the sequence and scan counts of pass 1.
void ClosePass1Counts() {
  Pass1ScanCounts& c = gPass1ScanCounts;
  if (c.sequenceCount > 0) {
    c.sequenceScanCounts[0] = 0;
    int at = c.sequenceCount - 1;
    if (at > 0 && at < static_cast<int>(std::size(c.sequenceScanCounts)))
      c.sequenceScanCounts[at] = c.currentSequenceScans;
  } else {
    c.mainScanCount = c.currentSequenceScans;
    c.sequenceCount = 1;
  }
}

void ClearStructureState() {
  ResetScanCompileState();
  // The background scan's 60 s interval ends with it: statements before the first Scan, such as a Sub
  // that calls a table, see no scan interval.
  gScanInterval = {};
  gOpenScanCount = 0;
  gInSubBody = 0;
  gSequenceNumber = 0;
  gOpenIfSelect = gOpenDo = gOpenFor = 0;
  gOpenConditionalCount = 0;
  gCurrentMainScan = gCurrentSlowScan = 0;
  gBeginProgRecord = 0;
}

}  // namespace

void ResetBetweenPasses() {
  ClearStructureState();
  ClosePass1Counts();
  InitDataTables();
  CompileBackgroundSequence();
  ClearStructureState();
  gPass1ScanCounts.currentSequenceScans = 0;
}

LoggerAddr CompileDriver() {
  gMemoryReserve = MemAlloc(kReserveBytes);
  InstallFamilyServices();
  OsStartTask(kCompileTask);
  while (gStartFlag == 0) OsSleep(0, 1, 1);

  CompilePass1();
  ResetBetweenPasses();
  if (gErrorCount != 0) return 0;

  Placement placement;
  LoggerAddr head = 0;
  LoggerAddr previous = 0;
  uint32_t* p = gStatementBuffer;
  uint32_t* end = p != nullptr ? p + gStatementCursor / 4 : nullptr;
  for (int32_t i = 0; i < gStatementCount && p != nullptr && p + 2 <= end; ++i) {
    uint32_t* header = p + 1;
    int length = HeaderLength(*header);
    int index = HeaderIndex(*header);
    if (length < 2 || p + length > end || index >= kInstructionCount) break;  // not a whole record
    gCurrentInstruction = index;
    gCurrentLine = static_cast<int32_t>(p[0]);
    p += length;

    LoggerAddr record = InstructionTable[index].handler(header);
    if (record == 0) continue;
    if (record == kStopPass2) break;
    auto* words = HostPtr<uint32_t>(record);
    words[2] = static_cast<uint32_t>(gCurrentLine);
    if (previous == 0)
      head = record;
    else
      HostPtr<uint32_t>(previous)[1] = record;
    // A rule that stops pass 2 does so before this record becomes the previous one; the terminator
    // below then cuts it off the chain.
    if (!Place(placement, index, header, record)) break;
    previous = record;
  }

  gCurrentLine = 0;
  ReportUnresolvedCalls();
  // The last record kept ends the chain; a record linked by a statement that stopped pass 2 is cut off.
  if (previous != 0)
    HostPtr<uint32_t>(previous)[1] = 0;
  else if (head != 0)
    HostPtr<uint32_t>(head)[1] = 0;
  return gBeginProgRecord;
}
