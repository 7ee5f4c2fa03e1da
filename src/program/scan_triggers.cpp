/*
 * Compiles and runs the scan-control statements: digital-trigger waits, sequence triggers,
 * high-priority blocks and multiplexer selection. Each Compile function builds a record with
 * NewRecord. It returns the record's address to be linked into the statement chain, or 0 when the
 * work is instead folded into the scan record, the task code, or gTriggerSequenceList. The Exec
 * functions run on the logger and return the next record to run. TriggerSequence records with a
 * non-constant condition are kept on gTriggerSequenceList, which PollTriggerSequences evaluates.
 * ProcHiPri and EndProcHiPri pair through gProcHiPriOpen and gOpenProcHiPri, and all file state is
 * cleared through gTriggerReset.
 */
#include "program/scan_triggers.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/scan_triggers.h"
#include "statements/instruction_count.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/terminal_usage.h"
#include "program/end_of_program.h"
#include "program/scan_executors.h"
#include "program/scan_timing.h"
#include "program/task_code.h"
#include "program/task_memory.h"

// Singly linked through nextListed, newest record first; 0 means empty.
LoggerAddr gTriggerSequenceList = 0;
// The count of ProcHiPri statements without their EndProcHiPri; gOpenProcHiPri is the last one
// compiled.
uint8_t gProcHiPriOpen = 0;
LoggerAddr gOpenProcHiPri = 0;
// Filled by ExecProcHiPri with the buffer addresses of the main scan's previous result.
PreviousScanBuffers gPreviousScanBuffers = {};

namespace {

// EVT 1..4 map to events 7..10 by adding 6 in CompileTriggerSequence.
constexpr int32_t kFirstTriggerEvent = 7;
constexpr int32_t kLastTriggerEvent = 10;
constexpr uint8_t kEdgeSetsMode = 0x20;  // edge option bit 1, in the mode byte
constexpr int32_t kPortTriggerEvent = 60;  // + terminal index
constexpr int32_t kMeasurementEvent = 35;
constexpr int32_t kMeasurementSemaphore = 24;
constexpr int32_t kSequenceWait = 1800000;
constexpr int32_t kIdlePriority = 200;
constexpr int32_t kSequencePriority = 219;
constexpr uint32_t kMeasuringStatus = 0x1;
constexpr int32_t kWaitForEver = -1;
constexpr int32_t kEndProcHiPriTime = 2;

const char* InstructionName() {
  bool known = gCurrentInstruction >= 0 && gCurrentInstruction < kInstructionCount;
  return known ? InstructionTable[gCurrentInstruction].name : "";
}

// Reads an int32 at a logger address.
int32_t IntAt(LoggerAddr address) { return LoadAt<int32_t>(HostPtr<void>(address)); }

// A fixed address wins; otherwise the expression code is evaluated, and with neither the result is
// 0.
LoggerAddr Evaluated(LoggerAddr fixed, LoggerAddr code) {
  if (fixed != 0) return fixed;
  return code != 0 ? EvaluateExpression(code, 0, 0) : 0;
}

// An identity that is no sequence's, so that CurrentSequence() tells the high-priority task from the
// main sequence and the slow ones.
uint32_t HighPriorityTaskId() {
  // The search starts one past the main identity and skips every slot's identity: main 1 with
  // slots 2 and 3 gives 4.
  uint32_t id = gSequenceIds.main + 1;
  while (std::find(std::begin(gSequenceIds.slots), std::end(gSequenceIds.slots), id) !=
         std::end(gSequenceIds.slots))
    ++id;
  return id;
}

// The high-priority task runs the block as soon as the measurements of the main scan's pass are done.
// Here the measurements run in the main sequence's own chain, so they are done when that chain reaches
// the block: the block runs there, once a pass, as the high-priority task, before the main sequence
// goes on behind it. The main sequence's identity comes back however the block ends.
void RunAsHighPriorityTask(LoggerAddr block) {
  // The destructor restores the caller's identity even when RunRecordChain leaves early.
  struct Identity {
    uint32_t kept = gSequenceIds.current;
    ~Identity() { gSequenceIds.current = kept; }
  } identity;
  gSequenceIds.current = HighPriorityTaskId();
  RunRecordChain(block);
}

void ResetTriggerState() {
  gTriggerSequenceList = 0;
  gProcHiPriOpen = 0;
  gOpenProcHiPri = 0;
  gPreviousScanBuffers = {};
}
CompileStateReset gTriggerReset(&ResetTriggerState);

}  // namespace

LoggerAddr CompileWaitDigTrig(uint32_t* header) {
  auto* r = NewRecord<WaitDigTrigRecord>(kExecutorWaitDigTrig);
  int32_t port = CheckPortC(static_cast<int32_t>(header[1]), InstructionName(), kPortUseDigTrig, 1);
  r->port = static_cast<uint8_t>(port);
  // The mode holds the edge option in bits 4-5 and the port below: option 2 on port 3 gives 0x23,
  // which includes kEdgeSetsMode.
  r->mode = static_cast<uint8_t>((header[2] & 3u) * 16u + static_cast<uint32_t>(port));
  // Outside any Scan, the record is linked and runs as a statement. Inside one, the trigger is
  // stored in the scan record and 0 is returned.
  if (gOpenScanCount == 0) return AddrOf(r);
  if (gScanDepth != 0) ReportError("WaitDigTrig in Scan..NextScan not allowed within a loop or conditional.");
  // Options 2 and 3 are refused inside a scan.
  if ((r->mode >> 4 & 3) > 1) ReportError("WaitDigTrig must use edge triggering in Scan..NextScan.");
  uint8_t* flags = nullptr;
  uint8_t* triggerMode = nullptr;
  if (gCurrentSequence != 0) {
    if (SlowScanRecord* s = CurrentSlowScanRecord()) flags = &s->scanFlags, triggerMode = &s->triggerMode;
  } else if (ScanRecord* s = CurrentScanRecord()) {
    flags = &s->scanFlags, triggerMode = &s->triggerMode;
  }
  if (flags == nullptr) return 0;
  // Only the first WaitDigTrig of a scan sets the trigger; any later one is an error.
  if ((*flags & kScanWaitDigTrig) == 0) {
    *flags |= kScanWaitDigTrig;
    *triggerMode = r->mode;
  } else {
    ReportError("Only one %s allowed in Scan..NextScan.", InstructionName());
  }
  return 0;
}

LoggerAddr CompileTriggerSequence(uint32_t* header) {
  auto* r = NewRecord<TriggerSequenceRecord>(kExecutorTriggerSequence);
  // The value is widened before adding 6, so a word near INT32_MAX fails the range check instead
  // of wrapping.
  int64_t event = int64_t{static_cast<int32_t>(header[1])} + 6;
  if (event < kFirstTriggerEvent || event > kLastTriggerEvent) ReportError("Illegal EVT, 1..4 are legal");
  r->event = static_cast<uint8_t>(event);
  r->trigger = GetParam(&r->triggerCode, header[2]);
  uint32_t condition = header[3];
  // A missing, omitted or constant condition leaves the record linked in place. Otherwise the
  // record goes on the poll list and is not linked.
  if (condition != 0 && condition != kOmittedParam && IsConstParam(&header[3]) == 0) {
    r->condition = GetParam(&r->conditionCode, condition);
    r->nextListed = gTriggerSequenceList;
    gTriggerSequenceList = AddrOf(r);
    return 0;
  }
  return AddrOf(r);
}

LoggerAddr CompileWaitTriggerSequence(uint32_t*) {
  auto* r = NewRecord<WaitTriggerSequenceRecord>(kExecutorWaitTriggerSequence);
  // Offset by 5 to give the event number; ExecWaitTriggerSequence subtracts 5 again to find the
  // sequence.
  r->flagIndex = static_cast<uint8_t>(gCurrentSequence + 5);
  if (gCurrentSequence == 0 || gOpenScanCount != 0)
    ReportError("WaitSequenceTrigger() must be in a SlowSequence and cannot be inside Scan()/NextScan.");
  return AddrOf(r);
}

LoggerAddr CompileProcHiPri(uint32_t*) {
  auto* r = NewRecord<ProcHiPriRecord>(kExecutorProcHiPri);
  // The count is raised after it is tested, so a second ProcHiPri is reported even before its
  // error.
  if (gProcHiPriOpen++ != 0) ReportError("ProcHiPri without EndProcHiPri.");
  if (gSequentialMode != 0 || gCurrentSequence != 0 || gOpenScanCount == 0)
    ReportError("ProcHiPri only allowed inside main Scan..NextScan in PipeLine Mode.");
  gOpenProcHiPri = AddrOf(r);
  return AddrOf(r);
}

LoggerAddr CompileEndProcHiPri(uint32_t*) {
  auto* r = NewRecord<RecordHead>(kExecutorEndProcHiPri);
  if (gProcHiPriOpen == 0 || gOpenProcHiPri == 0) {
    // Nothing to link: the time is charged all the same.
    ReportError("EndProcHiPri with no ProcHiPri.");
  } else {
    gProcHiPriOpen -= 1;
    // This links the block's end, which ExecProcHiPri uses to skip past the block.
    HostPtr<ProcHiPriRecord>(gOpenProcHiPri)->end = AddrOf(r);
    // The sequencer hands the block to the high-priority task when it reaches this word.
    EmitTsCount(gOpenProcHiPri);
  }
  // Charged whether or not a ProcHiPri was open.
  AddScanTime(kEndProcHiPriTime);
  return AddrOf(r);
}

LoggerAddr CompileMuxSelect(uint32_t* header) {
  // In sequential mode or outside a Scan, the record is linked and its task code ends a sequence.
  // In pipeline mode inside a Scan, only task code is emitted and 0 is returned.
  bool withRecord = gSequentialMode != 0 || gOpenScanCount == 0;
  auto* r = NewRecord<MuxSelectRecord>(kExecutorMuxSelect);
  r->sequence = gCurrentSequence;
  r->pulseWidth = header[3] * 1000u;
  r->channel = GetParam(&r->channelCode, header[4]);
  r->constantChannel = static_cast<uint8_t>(IsConstParam(&header[4]));
  int32_t channel = 0;
  // A constant channel is read now and becomes the count of the emitted pulse loop; otherwise the
  // loop starts at channel 0 and ExecMuxSelect patches it.
  if (r->constantChannel != 0 && r->channel != 0)
    channel = IntAt(r->channel), r->lastChannel = static_cast<uint8_t>(channel);
  else if (gSequentialMode == 0)
    ReportError("Mux chan must be a constant in PipeLine Mode.");
  r->resetMode = static_cast<uint8_t>(header[5]);
  if (gInSubScan != 0) ReportError("%s not allowed in Subscan.", InstructionName());
  auto port = [](uint32_t word) {
    return static_cast<uint8_t>(CheckPortC(static_cast<int32_t>(word), InstructionName(), kPortUseOutput, 1));
  };
  r->clockPort = port(header[1]);
  r->resetPort = port(header[2]);
  if (withRecord) r->firstTaskWord = TaskWordAddr(gTaskIndex);

  auto width = static_cast<int32_t>(r->pulseWidth);
  int32_t fixed = 0;
  int32_t pulseLoop = 0;
  if (r->resetMode != 0) {
    EmitControlPortSet(r->resetPort, 1, 5000);
    EmitControlPortSet(r->resetPort, 0, 3000);
    // Remembers the pulse loop's task word, so ExecMuxSelect can rewrite its channel count at run
    // time.
    pulseLoop = gTaskIndex;
    EmitPortPulseLoop(r->clockPort, channel, width);
    EmitControlPortSet(r->resetPort, 1, 5000);
    fixed = 13000;
  } else {
    EmitControlPortSet(r->resetPort, 1, 80);
    pulseLoop = gTaskIndex;
    EmitPortPulseLoop(r->clockPort, channel, width);
    fixed = 100;
  }
  // With channel 4, width 1000 and reset mode 0: 200 + 100 + 8000 = 8300, charged in the main
  // sequence as AddScanTime(83).
  int64_t t = int64_t{channel} * 50 + fixed + int64_t{channel} * width * 2;
  auto time = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
  if (withRecord) {
    EmitEndScan(kEndSequence, 0);
  } else if (gCurrentSequence != 0) {
    AppendSlowScanTimeSlot(time);
    EmitEndScan(kEndSlowScan, 0);
  } else {
    AddScanTime(time / 100);
  }
  r->pulseLoopWord = TaskWordAddr(pulseLoop);
  return withRecord ? AddrOf(r) : 0;
}

void PollTriggerSequences() {
  // Each record's condition is evaluated in turn; if it is non-zero, that record's executor runs
  // right away.
  for (LoggerAddr r = gTriggerSequenceList; r != 0; r = HostPtr<TriggerSequenceRecord>(r)->nextListed) {
    const auto* t = HostPtr<TriggerSequenceRecord>(r);
    LoggerAddr condition = Evaluated(t->condition, t->conditionCode);
    if (condition != 0 && IntAt(condition) != 0) RunExecutor(r);
  }
}

// ---- run time ----

LoggerAddr ExecWaitDigTrig(LoggerAddr record) {
  auto* r = HostPtr<WaitDigTrigRecord>(record);
  // The executor field is rewritten, so later runs go straight to the chosen path without this
  // test.
  if ((r->mode & kEdgeSetsMode) != 0) {
    r->head.executor = kExecutorWaitDigTrigSetMode;
    return ExecWaitDigTrigSetMode(record);
  }
  r->head.executor = kExecutorWaitDigTrigWait;
  HwArmPortTrigger(r->port, -1, 0);
  return ExecWaitDigTrigWait(record);
}

LoggerAddr ExecWaitDigTrigSetMode(LoggerAddr record) {
  auto* r = HostPtr<WaitDigTrigRecord>(record);
  HwSetPortTriggerMode(r->port, r->mode);
  return r->head.next;
}

LoggerAddr ExecWaitDigTrigWait(LoggerAddr record) {
  auto* r = HostPtr<WaitDigTrigRecord>(record);
  // The port is re-armed only if its trigger is no longer armed.
  if (HwPortTriggerArmed(r->port) == 0) HwArmPortTrigger(r->port, -1, 0);
  // Clearing first keeps an older event from releasing the wait.
  OsClearEvent(kPortTriggerEvent + r->port);
  OsWaitEventBlocking(kPortTriggerEvent + r->port);
  return r->head.next;
}

// A non-zero trigger wakes the slow sequence through its event.
LoggerAddr ExecTriggerSequence(LoggerAddr record) {
  auto* r = HostPtr<TriggerSequenceRecord>(record);
  LoggerAddr trigger = Evaluated(r->trigger, r->triggerCode);
  if (trigger != 0 && IntAt(trigger) != 0) OsSignalEvent(r->event);
  return r->head.next;
}

LoggerAddr ExecWaitTriggerSequence(LoggerAddr record) {
  auto* r = HostPtr<WaitTriggerSequenceRecord>(record);
  int sequence = r->flagIndex - 5;
  // Only sequences 0..5 wait; any other flag index passes straight through.
  if (sequence < 0 || sequence >= 6) return r->head.next;
  // A zero flag returns at once; otherwise the loop waits on the event and clears the flag.
  while (gWakeFlags[sequence] != 0) {
    OsWaitEvent(r->flagIndex, kWaitForEver);
    gWakeFlags[sequence] = 0;
  }
  return r->head.next;
}

LoggerAddr ExecProcHiPri(LoggerAddr record) {
  auto* r = HostPtr<ProcHiPriRecord>(record);
  // On the main sequence, the block runs once as the high-priority task, then execution goes on
  // after its EndProcHiPri. A block with no end is skipped over.
  if (CurrentSequence() == 0) {
    // The main sequence's task skips the block; the high-priority task runs it.
    const auto* end = HostPtr<RecordHead>(r->end);
    if (end == nullptr) return r->head.next;
    RunAsHighPriorityTask(record);
    return end->next;
  }
  if (const ScanRecord* s = CurrentScanRecord()) {
    // The buffer index is previousIndex - 1, or else the last buffer: with previousIndex 3 and
    // resultBytes 40, result is base + 80.
    uint32_t index = s->previousIndex != 0 ? s->previousIndex - 1 : (s->buffers != 0 ? s->buffers - 1 : 0);
    ResultBuffers& b = ResultBufferState();
    gPreviousScanBuffers.result = b.result.base + index * s->resultBytes;
    if (s->shortResultBytes != 0)
      gPreviousScanBuffers.shortResult = b.shortResult.base + index * s->shortResultBytes;
    if (s->serialChain != kEmptySerialChain)
      gPreviousScanBuffers.serial = b.serial.base + index * s->serialResultBytes;
  }
  return r->head.next;
}

// Returns 0 as the next record, so a block run from its ProcHiPri stops here.
LoggerAddr ExecEndProcHiPri(LoggerAddr) { return 0; }

LoggerAddr ExecMuxSelect(LoggerAddr record) {
  auto* r = HostPtr<MuxSelectRecord>(record);
  LoggerAddr at = Evaluated(r->channel, r->channelCode);
  if (at != 0) {
    int32_t channel = IntAt(at);
    // The loop's count field holds 6 bits: a channel above 63 cannot be set and leaves the last one.
    if (channel > 0 && channel <= 63 && channel != r->lastChannel) {
      r->lastChannel = static_cast<uint8_t>(channel);
      if (auto* word = HostPtr<uint16_t>(r->pulseLoopWord))
        *word = static_cast<uint16_t>((*word & ~0x1F8u) | (static_cast<uint32_t>(channel) & 63u) << 3);
    }
  }
  // The measurement runs with the status bit set and the task raised to 219 minus its sequence.
  // The wait on the completion event is bounded by kSequenceWait, after which the idle priority
  // and status are restored.
  OsSetStatusBits(0, kMeasuringStatus);
  OsSetTaskPriority(0, kSequencePriority - r->sequence);
  OsTakeSemaphore(kMeasurementSemaphore, kWaitForEver);
  OsClearEvent(kMeasurementEvent);
  HwStartMeasurement();
  OsWaitEvent(kMeasurementEvent, kSequenceWait);
  OsSetTaskPriority(0, kIdlePriority);
  OsClearStatusBits(0, kMeasuringStatus);
  return r->head.next;
}
