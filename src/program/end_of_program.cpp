// The end-of-program statement: the checks that need the whole program, the result buffers, the
// time-slicing warnings and the fold of the statement records into the compiled-code signature.
#include "program/end_of_program.h"

#include <algorithm>
#include <cstring>

#include "measure/bus_schedule.h"

#include "comms/keypad_menu.h"
#include "base/checksums.h"
#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "values/statement_record.h"
#include "expr/expr_services.h"
#include "measure/measure_services.h"
#include "measure/sdi12.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_executors.h"

uint32_t gCodeSignature = 0;

ResultBuffers& ResultBufferState() {
  static auto* buffers = static_cast<ResultBuffers*>(StaticAlloc(sizeof(ResultBuffers)));
  return *buffers;
}

namespace {

// A buffer of `bytes` (0: none). Sizes are products of program values, so they are formed in 64 bits;
// one beyond what MemAlloc accepts ends the run with "Out of memory.".
void AllocateBuffer(ResultBuffer& buffer, uint64_t bytes) {
  if (bytes == 0) return;
  int32_t size = bytes > static_cast<uint64_t>(kMaxAllocation) ? -1 : static_cast<int32_t>(bytes);
  buffer.base = buffer.current = AddrOf(MemAlloc(size));
}

void WarnBackgroundCalibration(ScanRecord& m, uint32_t i) {
  m.runFlags |= kRunNoBackgroundCal;
  ReportWarning("When Main Sequence Scan %d is running, background calibration will be disabled.",
                static_cast<int>(i + 1));
}

// Slow scans whose measurement slots do not fit the spare time of a main scan are warned about; the
// background sequence's calibration is switched off while such a main scan runs.
void CheckTimeSlicing() {
  for (int slot = 0; slot < kSlowSlots; ++slot) {
    for (uint32_t j = 0; j < SlowScanRecordCount(slot); ++j) {
      SlowScanRecord& s = *SlowScanRecordOf(slot, j);
      for (uint32_t i = 0; i < MainScanRecordCount(); ++i) {
        ScanRecord& m = *MainScanRecord(i);
        int64_t spare = m.measurementTime;
        if (slot == 0 && spare < 2) {
          WarnBackgroundCalibration(m, i);
          continue;
        }
        if (slot != 0 && m.interval >= s.interval && s.slotCount > 0)
          ReportWarning("Slow Seq %d, Scan %d, may skip scans if running with Scan %d.", slot,
                        static_cast<int>(j + 1), static_cast<int>(i + 1));
        if (m.firstTaskWord == 0) continue;
        const auto* slots = HostPtr<int32_t>(s.slots);
        bool conflict = false;
        for (int32_t k = 0; k < s.slotCount && slots != nullptr && !conflict; ++k)
          conflict = static_cast<int64_t>(slots[k]) + 2 >= spare;
        if (!conflict) continue;
        if (slot == 0)
          WarnBackgroundCalibration(m, i);
        else
          ReportWarning("Time Slicing Conflict in Slow Seq %d, Scan %d, with Main Sequence Scan %d.", slot,
                        static_cast<int>(j + 1), static_cast<int>(i + 1));
      }
    }
  }
}

}  // namespace

void AllocateScanBuffers() {
  ResultBuffers& b = ResultBufferState();
  uint64_t r = uint64_t{gResultWordMax} * 4;
  uint64_t h = uint64_t{gShortResultWordMax} * 2;
  if (gErrorCount == 0) {
    uint64_t ser = uint64_t{gSerialResultWordMax[0]} * 2;
    uint64_t p = 0;
    for (uint32_t i = 0; i < MainScanRecordCount(); ++i) {
      const ScanRecord& m = *MainScanRecord(i);
      r = std::max(r, uint64_t{m.buffers} * m.resultBytes);
      h = std::max(h, uint64_t{m.buffers} * m.shortResultBytes);
      ser = std::max(ser, uint64_t{m.buffers} * m.serialResultBytes);
      p = std::max(p, uint64_t{m.buffers} * m.pulseBytes);
    }
    if (r == 0) r = 2;
    AllocateBuffer(b.result, r);
    AllocateBuffer(b.shortResult, h);
    AllocateBuffer(b.serial, ser);
    AllocateBuffer(b.pulse, p * 4);
  }
  int slots = std::min<int>(gPass1ScanCounts.sequenceCount, kSlowSlots);
  for (int slot = 0; slot < slots; ++slot) {
    if (slot > 0 && gErrorCount != 0) break;
    uint64_t ser = uint64_t{gSerialResultWordMax[slot + 1]} * 2;
    for (uint32_t j = 0; j < SlowScanRecordCount(slot); ++j) {
      const SlowScanRecord& s = *SlowScanRecordOf(slot, j);
      r = std::max<uint64_t>(r, s.resultBytes);
      ser = std::max<uint64_t>(ser, s.serialResultBytes);
      h = std::max<uint64_t>(h, s.shortResultBytes);
    }
    AllocateBuffer(b.slowResult[slot], r);  // blocks come zero-filled
    AllocateBuffer(b.slowSerial[slot], ser);
    AllocateBuffer(b.slowShort[slot], h);
  }
}

LoggerAddr CompileEndOfProgram(uint32_t*) {
  auto* record = NewRecord<EndOfProgramRecord>(kExecutorEndOfProgram);
  record->sequence = gCurrentSequence;

  // Structures left open; each reported on its own, and only when the program had no error before.
  if (gErrorCount == 0) {
    bool scanOpen = gOpenScanCount != 0;
    bool noBeginProg = gBeginProgRecord == 0;
    bool forOpen = gOpenFor != 0;
    bool doOpen = gOpenDo != 0;
    bool ifOpen = gOpenIfSelect != 0;
    bool inSub = gInSub != 0;
    bool menuOpen = CheckInDisplayMenu(nullptr) != 0;
    if (scanOpen) ReportError("Scan without NextScan.");
    if (noBeginProg) ReportError("No BeginProg in Program.");
    if (forOpen) ReportError("FOR without NEXT.");
    if (doOpen) ReportError("DO without LOOP.");
    if (ifOpen) ReportError("IF or SELECT without EndIf or EndSelect.");
    if (inSub) ReportError("Sub ... EndSub not matched.");
    if (menuOpen) ReportError("DisplayMenu without EndMenu.");
    // The SDI-12 end check has nothing to report for any program.
    CheckSdi12EndOfProgram();
  }

  AllocateScanBuffers();

  gMainScanRunning = 0;
  for (LoggerAddr& s : gSlowScanOfSlot) s = 0;
  // No slow sequence has a scan yet either.
  for (int sequence = 1; sequence <= kSlowSlots; ++sequence)
    gScanClocks[sequence].hasScan = gScanClocks[sequence].timingStarted = 0;

  if (gErrorCount == 0 && gSequentialMode == 0) CheckTimeSlicing();

  // The statement records, padding included, are part of the compiled code.
  if (gStatementBuffer != nullptr && gStatementCursor > 0) {
    const auto* first = reinterpret_cast<const uint8_t*>(gStatementBuffer);
    gCodeSignature =
        CalcSignature(static_cast<uint16_t>(gCodeSignature), first, first + gStatementCursor) & 0xFFFFu;
  }

  if (gErrorCount == 0 && gBusModules != 0) CheckBusSchedule();
  return AddrOf(record);
}

namespace {
void ResetEndOfProgramState() {
  gCodeSignature = 0;
  ResultBufferState() = ResultBuffers{};
}
CompileStateReset gEndOfProgramReset(&ResetEndOfProgramState);
}  // namespace
