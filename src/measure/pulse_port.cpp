/*
 * Compiles and runs the pulse-counter and digital-port statements: PulseCount, PulseCountReset,
 * PortGet, ReadIO, WriteIO, PortsConfig and PulsePort. Each compile handler fills a record that
 * its Exec function reads at run time. PulseCount enters its channels in the open main scan's
 * channel list, takes slots in the pulse result buffer and gets counter memory; ExecPulseCount
 * turns the 24-bit counts in those slots into counts, rates or windowed averages. The channel
 * list, the reset flags and the port direction word are shared by the handlers and cleared
 * together by ResetPulsePorts.
 */
#include "measure/pulse_port.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/compile_state.h"
#include "base/diagnostics.h"
#include "statements/executors.h"
#include "statements/handlers/pulse_port.h"
#include "statements/instruction_table.h"
#include "statements/param_access.h"
#include "values/statement_record.h"
#include "expr/evaluator.h"
#include "base/host_platform.h"
#include "measure/analog_checks.h"
#include "measure/analog_measurement.h"
#include "measure/param_values.h"
#include "measure/terminal_usage.h"
#include "program/general_operands.h"
#include "program/end_of_program.h"
#include "program/pipeline_analysis.h"
#include "program/program_services.h"
#include "program/scan.h"
#include "program/scan_timing.h"
#include "program/task_code.h"

namespace {

// Channel numbers as they arrive in parameters; PortGet maps P1/P2 and 501/502 to hardware port
// codes that start at kPortCodeP1 and kPortCodeSw12.
constexpr int32_t kP1 = 301;
constexpr int32_t kP2 = 302;
constexpr int32_t kSw12First = 501;
constexpr int32_t kSw12Second = 502;
constexpr int32_t kTerminals = 8;
constexpr int32_t kPulseInputs = 2;
// Set on list entries for P1/P2, so that a P input never matches the C terminal with the same
// zero-based index.
constexpr uint32_t kPulseInputFlag = 0x80000000u;
constexpr uint32_t kCounterMask = 0xFFFFFF;  // 24-bit counters and timestamps
constexpr int32_t kMaxPulseDelay = 35000;
constexpr uint8_t kPortCodeP1 = 8;
constexpr uint8_t kPortCodeSw12 = 10;

// True inside a sequence other than 0 outside sequential mode; PulsePort then books a slow-scan
// time slot and ends the slow scan.
bool SlowPipeLine() { return gCurrentSequence != 0 && gSequentialMode == 0; }

// The pulse-channel list of the open main scan and its number of channel entries.
LoggerAddr gPulseList = 0;
// Counts the entries after word 0, which holds the timestamp address; entry i sits at word i.
int32_t gPulseListEntries = 0;
// Run time: set by PulseCountReset. It stays on for the rest of the main scan's pass in which a PulseCount
// first runs under it, so that every PulseCount of the scan restarts, whether it stands before or after
// the PulseCountReset; `gPulseCountResetTaken` records that one has.
int32_t gPulseCountResetFlag = 0;
int32_t gPulseCountResetTaken = 0;
uint16_t gPortDirections = 0;

// Clears all shared pulse and port state; gPulsePortReset below is built with it as its reset
// function.
void ResetPulsePorts() {
  gPulseList = 0;
  gPulseListEntries = 0;
  gPulseCountResetFlag = 0;
  gPulseCountResetTaken = 0;
  gPortDirections = 0;
}
CompileStateReset gPulsePortReset(&ResetPulsePorts);

// The logger's pulse timestamp (a static word: the lists keep its address).
LoggerAddr PulseTimestamp() {
  // Allocated on the first call only; every later call returns the same address, which each new
  // list stores in word 0.
  static LoggerAddr stamp = AddrOf(StaticAlloc(4));
  return stamp;
}

// Books the channels of a main scan's PulseCount in the scan's list: a channel met before is reported
// and not entered again, so the list never needs more than its 11 words.
LoggerAddr EnterPulseChannels(ScanRecord* scan, int32_t index, int32_t reps, bool terminal, int32_t option,
                              const char* name) {
  // A scan with no list, or whose list is not the one being filled, gets a fresh list, so
  // duplicates are only looked for among the current scan's entries.
  if (scan->pulseSetup == 0 || scan->pulseSetup != gPulseList) {
    auto* list = static_cast<uint32_t*>(MemAlloc(kPulseChannelListWords * 4));
    list[0] = PulseTimestamp();
    gPulseList = scan->pulseSetup = AddrOf(list);
    gPulseListEntries = 0;
  }
  auto* list = HostPtr<uint32_t>(gPulseList);
  // Address of the first entry this call adds: with 2 entries already booked it is word 3,
  // gPulseList + 12.
  LoggerAddr first = gPulseList + 4u * static_cast<uint32_t>(gPulseListEntries + 1);
  for (int32_t rep = 0; rep < reps; ++rep) {
    int32_t channel = index + rep;
    // Only C terminals are claimed in the port table; P inputs are not.
    if (terminal) AllocPort(channel, kPortUsePulseCount, name, option);
    // For example, C3 (index 2) is entered as 2, and P1 (index 0) as 0x80000000.
    uint32_t entry = static_cast<uint32_t>(channel) | (terminal ? 0u : kPulseInputFlag);
    bool known = false;
    for (int32_t i = 1; i <= gPulseListEntries; ++i) known = known || list[i] == entry;
    if (known) {
      ReportError("%c%d already used as PulseCount in this scan.", terminal ? 'C' : 'P',
                  static_cast<int>(channel + 1));
    } else if (gPulseListEntries + 1 < kPulseChannelListWords) {
      list[++gPulseListEntries] = entry;
    }
  }
  return first;
}

}  // namespace

// Zeroes each rep's last count and running sum (the first 2*reps words) and clears its hardware
// counter; window positions and the timestamp word are kept.
void ResetPulseCounters(PulseCountRecord* r, int32_t option) {
  auto* counters = HostPtr<uint32_t>(r->counters);
  for (int32_t rep = 0; rep < r->reps; ++rep) {
    if (counters != nullptr) counters[rep] = counters[r->reps + rep] = 0;
    HwClearPortCounter(r->channelCode + rep, option);
  }
}

// PulseCount (destination, reps, channel, configuration, averaging interval ms, multiplier, offset).
LoggerAddr CompilePulsecount(uint32_t* header) {
  int instruction = HeaderIndex(*header);
  const char* name = InstructionTable[instruction].name;
  int32_t reps = CheckReps(Param(header, 2));
  // A reps value below 1 is raised to 1, so the loops and allocations that follow are never empty.
  if (reps < 1) reps = 1;
  LoggerAddr destinationCode = 0;
  LoggerAddr destination = GetParamReps(&destinationCode, header[1], reps);

  int32_t channel = Param(header, 3);
  bool terminal = channel >= kPortC1 && channel <= kPortC8;
  if (channel != kP1 && channel != kP2 && !terminal) {
    ReportError("Invalid PulseCount channel, must be P1, P2, or C1..C8.");
    return 0;
  }
  // Zero-based index: C3 gives 2, P2 gives 1.
  int32_t index = terminal ? channel - kPortC1 : channel - kP1;

  auto* r = NewRecord<PulseCountRecord>(kExecutorPulseCount);
  r->destination = destination;
  r->destinationCode = destinationCode;
  uint32_t typeClass = 0;
  r->configuration = GetParamType(&r->configurationCode, header[4], &typeClass);
  // Kept so that ExecPulseCount reads a run-time configuration variable with the right width.
  r->configurationLong = (typeClass & kParamLong) != 0;
  int32_t option = 0;
  // Only a constant configuration is checked: option 5 is refused on C terminals and options 2 and
  // 4 on P inputs, and option falls back to 0.
  if (ConstantIntValue(header[4], r->configuration, typeClass, &option) &&
      ((terminal && option == 5) || (!terminal && (option == 2 || option == 4)))) {
    ReportError("Selected PulseCount config option is not compatible with channel type.");
    option = 0;
  }
  // The 64-bit sum cannot overflow; C7 (index 6) with 3 reps needs 9 > 8 terminals and is cut to 1
  // rep.
  if (int64_t{reps} + index > (terminal ? kTerminals : kPulseInputs)) {
    ReportError("Invalid PulseCount reps.");
    reps = 1;
  }
  r->reps = reps;
  r->option = static_cast<uint8_t>(option);
  r->channelCode = static_cast<uint8_t>(index + (terminal ? kPulseTerminalFlag : 0));
  // The first run only takes the counts as a baseline and stores nothing.
  r->firstRun = 1;

  if (gOpenScanCount == 0) {
    ReportError("PulseCount must be used within a Scan...NextScan.");
    return kStopPass2;
  }
  // A SubScan is only reported and compiling goes on. When CheckNotInSlowSequence returns nonzero,
  // the record is returned without channel entries, counter memory or a result pointer, so
  // ExecPulseCount returns at once.
  if (gInSubScan != 0)
    ReportError("PulseCount cannot be used within a SubScan.");
  else if (CheckNotInSlowSequence(instruction) != 0)
    return AddrOf(r);

  ScanRecord* scan = CurrentScanRecord();
  if (gInSubScan == 0 && scan != nullptr)
    r->channelEntries = EnterPulseChannels(scan, index, reps, terminal, option, name);

  ResultBufferSlot(0);  // the main scan has results
  int32_t interval = Param(header, 5);
  int32_t several = 0;
  r->multiplier = GetParamCheckReps(&r->multiplierCode, header[6], &several, reps);
  r->multiplierPerRep = static_cast<uint8_t>(several);
  r->offset = GetParamCheckReps(&r->offsetCode, header[7], &several, reps);
  r->offsetPerRep = static_cast<uint8_t>(several);
  // Last counts, running sums and window positions, then the timestamp of the last run.
  r->counters = AddrOf(MemAlloc(reps * 3 * 4 + 4));
  // One byte per rep, set once that rep's window has wrapped.
  r->windowFull = AddrOf(MemAlloc(reps));
  AddScanTime(1);
  CheckPipeLineContext(name);
  ResetPulseCounters(r, option);
  // The record keeps the address of the buffer pointer, so each run reads the current buffer base
  // through it.
  r->resultPointer = AddrOf(&ResultBufferState().pulse.current);
  // Slots are counted across all PulseCounts: a first one with 2 reps takes slots 1 and 2, and the
  // next one starts at slot 3.
  if (gPulseResultWordCount == 0) gPulseResultWordCount = 1;  // slot 0 is the timestamp
  r->firstSlot = gPulseResultWordCount;
  gPulseResultWordCount += static_cast<uint32_t>(reps);

  // The averaging interval in scans; a scan whose interval was refused has none, and nothing to divide.
  uint32_t scanInterval = scan != nullptr ? scan->interval : 0;
  if (interval != 0 && scanInterval != 0) {
    // For example, an interval of 5000 with a scan interval of 10000 gives 5 scans.
    int64_t scans = int64_t{interval} * 10 / scanInterval;
    // Two or more scans get a ring of scans*reps words; fewer gives averaging 1, a rate over one
    // run; with no interval averaging stays 0 and raw counts are stored.
    if (scans >= 2) {
      int64_t words = scans * reps;
      // When the ring is refused, averaging stays 0 and raw counts are stored.
      if (words * 4 > kMaxAllocation) {
        ReportError("Out of memory.");
      } else {
        r->window = AddrOf(MemAlloc(static_cast<int32_t>(words * 4)));
        r->averaging = static_cast<int32_t>(scans);
      }
    } else {
      r->averaging = 1;
    }
  }
  return AddrOf(r);
}

LoggerAddr CompilePulseCountReset(uint32_t* header) {
  // Only an error is reported here; the record is still built.
  if (gCurrentSequence != 0) ReportError("PulseCount Reset not allowed in slow sequence");
  (void)header;
  auto* r = NewRecord<PulsePortRecord>(kExecutorPulseCountReset);
  return AddrOf(r);
}

// PortGet (destination, port, read mode).
LoggerAddr CompilePortGet(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  CheckPipeLineContext(name);
  auto* r = NewRecord<PortGetRecord>(kExecutorPortGet);
  int32_t port = Param(header, 2);
  // CheckPortC results below 0 are clamped to 0; P1/P2 map to 8/9 and 501/502 to 10/11; any other
  // port is only reported.
  if (port >= kPortC1 && port <= kPortC8) {
    r->port = static_cast<uint8_t>(std::max(0, CheckPortC(port, name, kPortUsePortGet, 1)));
  } else if (port == kP1 || port == kP2) {
    r->port = static_cast<uint8_t>(kPortCodeP1 + port - kP1);
  } else if (port == kSw12First || port == kSw12Second) {
    r->port = static_cast<uint8_t>(kPortCodeSw12 + port - kSw12First);
  } else {
    ReportError("Invalid port.");
  }
  r->destination = GetParamType(&r->destinationCode, header[1], &r->destinationType);
  // Only in the main scan outside sequential mode does the scan's task read the port into a result
  // word; in all other cases ExecPortGet reads the port itself.
  if (gSequentialMode == 0 && gCurrentSequence == 0 && gOpenScanCount != 0) {
    r->resultPointer = ShortResultBufferSlot(0);
    // The offset counts 2-byte words, so an offset of 3 is byte 6 of the buffer.
    r->resultOffset = gShortResultWordCount;
    AddShortResultWords(1);
    EmitControlPortRead(r->port);
  } else {
    r->readDirectly = 1;
  }
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// ReadIO (destination, mask).
LoggerAddr CompileReadIO(uint32_t* header) {
  auto* r = NewRecord<ReadIORecord>(kExecutorReadIO);
  r->destination = GetParamType(&r->destinationCode, header[1], &r->destinationType);
  r->mask = GetParam(&r->maskCode, header[2]);
  return AddrOf(r);
}

// WriteIO (constant mask, source).
LoggerAddr CompileWriteIO(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<WriteIORecord>(kExecutorWriteIO);
  // The mask is the header word itself; each set bit among the eight terminals is claimed for IO.
  r->mask = header[1];
  for (int32_t t = 0; t < kTerminals; ++t)
    if ((r->mask & (1u << t)) != 0) AllocPort(t, kPortUseIo, name, 0);
  r->source = GetParam(&r->sourceCode, header[2]);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// PortsConfig (constant mask, directions).
LoggerAddr CompilePortsConfig(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  auto* r = NewRecord<PortsConfigRecord>(kExecutorPortsConfig);
  r->mask = static_cast<uint16_t>(header[1]);
  uint32_t typeClass = 0;
  r->directions = GetParamType(&r->directionsCode, header[2], &typeClass);
  int32_t directions = 0xFFFF;  // a run-time value: every terminal may become an output
  // A constant keeps its low 16 bits; mask 0x0F with directions 0x05 claims terminals 0 and 2.
  if (ConstantIntValue(header[2], r->directions, typeClass, &directions)) directions &= 0xFFFF;
  for (int32_t t = 0; t < kTerminals; ++t)
    if ((r->mask & directions & (1 << t)) != 0) AllocPort(t, kPortUseIo, name, 0);
  r->sequence = gCurrentSequence;
  return AddrOf(r);
}

// PulsePort (port, delay in microseconds).
LoggerAddr CompilePulsePort(uint32_t* header) {
  const char* name = InstructionTable[HeaderIndex(*header)].name;
  // CheckPortC may return a negative value after an error; EmitPulsePort then gets 0.
  int32_t port = CheckPortC(Param(header, 1), name, kPortUseOutput, 1);
  int32_t delay = Param(header, 2);
  if (delay > kMaxPulseDelay) ReportError("Delay %d too long, max is 35000", static_cast<int>(delay));
  CheckPipeLineContext(name);
  auto* r = NewRecord<PulsePortRecord>(kExecutorPulsePort);
  if (gSequentialMode != 0) r->firstTaskWord = TaskWordAddr(gTaskIndex);
  EmitPulsePort(std::max(port, 0), delay);
  // A delay of 1000 gives 2100, and 21 (2100/100) is added to the scan time outside sequences.
  int64_t microseconds = 2 * int64_t{delay} + 100;
  if (gCurrentSequence == 0)
    AddScanTime(static_cast<int32_t>(std::clamp<int64_t>(microseconds / 100, 0, INT32_MAX)));
  if (SlowPipeLine()) {
    AppendSlowScanTimeSlot(static_cast<int32_t>(std::clamp<int64_t>(microseconds, 0, INT32_MAX)));
    EmitEndScan(kEndSlowScan, 0);
  }
  r->sequence = gCurrentSequence;
  // Outside sequential mode 0 is returned in place of the record.
  if (gSequentialMode == 0) return 0;
  EmitEndScan(kEndSequence, 0);
  return AddrOf(r);
}

// ---- run time ----

uint16_t PortDirections() { return gPortDirections; }

void ConfigurePortDirections(uint32_t mask, uint32_t directions) {
  // Only the masked bits change: current 0x00F0 with mask 0x000F and directions 0x0005 gives
  // 0x00F5.
  auto updated = static_cast<uint16_t>((gPortDirections & ~mask) | (directions & mask));
  int32_t pulseChannel = HwPulsePortChannel();
  // Covers the channel and the next two; a channel outside 0..15 touches nothing.
  uint32_t pulseBits = pulseChannel >= 0 && pulseChannel < 16 ? (7u << pulseChannel) & 0xFFFFu : 0u;
  bool touchesPulsePort = (mask & pulseBits) != 0;
  // Pins are rewritten only when the word changes or the mask touches the pulse port bits.
  if (updated != gPortDirections || touchesPulsePort) {
    for (int32_t t = 0; t < 16; ++t)
      if ((mask & (1u << t)) != 0) HwConfigurePin(t, (updated >> t) & 1);
  }
  if (touchesPulsePort) HwPortDefaultMask();
  gPortDirections = updated;
}

namespace {

// A host that stands in for the counters gives the counts it holds by channel (P1, C3, ...), and the
// main scan clock in milliseconds as the pulse timestamp.
void TakeHostPulseCounts(const PulseCountRecord& r, uint32_t* counts) {
  // Without host counts the buffer keeps what the measurement task wrote.
  if (!HostHasPulseCounts()) return;
  bool terminal = (r.channelCode & kPulseTerminalFlag) != 0;
  int32_t index = r.channelCode & ~kPulseTerminalFlag;
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    char channel[16];
    // Names are 1-based: terminal index 0 at rep 2 gives "C3".
    std::snprintf(channel, sizeof channel, "%c%d", terminal ? 'C' : 'P', static_cast<int>(index + rep + 1));
    uint32_t count = 0;
    if (HostPulseCount(channel, &count))
      StoreAt<uint32_t>(counts + r.firstSlot + rep, count & kCounterMask);
  }
  const LoggerSeconds& now = gScanClocks[0].second;
  // 12 seconds with subSecond 500 gives 12050, masked to 24 bits.
  StoreAt<uint32_t>(counts, (now.seconds * 1000u + now.subSecond / 10u) & kCounterMask);
}

}  // namespace

LoggerAddr ExecPulseCount(LoggerAddr record) {
  auto& r = *HostPtr<PulseCountRecord>(record);
  // A run-time configuration is read on each run; a change resets the counters and makes this run
  // a restart.
  int32_t option = r.configuration != 0 || r.configurationCode != 0
                       ? OperandIntValue(r.configuration, r.configurationCode,
                                         r.configurationLong != 0 ? kParamLong : 0)
                       : r.option;
  if (option != r.option) {
    r.option = static_cast<uint8_t>(option);
    ResetPulseCounters(&r, option);
    r.firstRun = 1;
  }
  LoggerAddr base = r.resultPointer != 0 ? LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) : 0;
  // Nothing is measured until both the result buffer and the counter memory exist.
  if (base == 0 || r.counters == 0) return r.next;
  auto* counts = HostPtr<uint32_t>(base);
  TakeHostPulseCounts(r, counts);
  auto* last = HostPtr<uint32_t>(r.counters);
  uint32_t* sum = last + r.reps;
  uint32_t* position = sum + r.reps;
  auto* full = HostPtr<uint8_t>(r.windowFull);
  uint32_t* window = r.window != 0 ? HostPtr<uint32_t>(r.window) : nullptr;
  // The elapsed time since the last run, from the timestamps in slot 0 (24 bits).
  uint32_t stamp = LoadAt<uint32_t>(counts);
  // Word 3*reps of the counter memory holds the last run's timestamp.
  uint32_t previousStamp = position[r.reps];
  position[r.reps] = stamp;
  // Tells EndPulseCountPass that a reset was acted on; every later PulseCount in the same pass
  // still sees the flag.
  if (gPulseCountResetFlag != 0) gPulseCountResetTaken = 1;
  bool restart = r.firstRun != 0 || gPulseCountResetFlag != 0;
  const LoggerAddr destination = OperandAt(r.destination, r.destinationCode, r.reps);
  const MeasuredScaling scaling = PlaceScaling(r, r.reps);
  for (int32_t rep = 0; rep < r.reps; ++rep) {
    uint32_t count = LoadAt<uint32_t>(counts + r.firstSlot + rep);
    // 24-bit wraparound: a last count of 0xFFFFFE and a new count of 3 give 5.
    uint32_t difference = (count - last[rep]) & kCounterMask;
    last[rep] = count;
    if (restart) {
      // The window restarts empty with its sum: an entry left in it would later be taken off the new sum.
      sum[rep] = position[rep] = 0;
      full[rep] = 0;
      if (window != nullptr && r.averaging > 1)
        std::fill_n(window + static_cast<int64_t>(rep) * r.averaging, r.averaging, 0u);
      continue;
    }
    float value = MissingValue();
    // Option 0 stores the missing value on every run.
    if (option != 0) {
      double elapsed = static_cast<double>((stamp - previousStamp) & kCounterMask);
      if (r.averaging == 0) {
        value = static_cast<float>(difference);
      } else if (r.averaging == 1 || window == nullptr) {
        // Counts per 1000 timestamp ticks: 50 counts over 250 ticks gives 200.
        value = elapsed != 0 ? static_cast<float>(difference * 1000.0 / elapsed) : MissingValue();
      } else {
        uint32_t* w = window + static_cast<int64_t>(rep) * r.averaging;
        // Replaces the oldest entry in the ring: sum 30, an old slot of 10 and a new difference of
        // 12 give 32.
        sum[rep] += difference - w[position[rep]];
        w[position[rep]] = difference;
        if (++position[rep] >= static_cast<uint32_t>(r.averaging)) {
          position[rep] = 0;
          full[rep] = 1;
        }
        // Until the window first wraps, only the filled slots count, so averaging 5 after 2
        // entries gives 2. Each averaged scan is weighted by this run's elapsed time.
        double scans = full[rep] != 0 ? r.averaging : position[rep];
        value =
            scans * elapsed != 0 ? static_cast<float>(sum[rep] * 1000.0 / (scans * elapsed)) : MissingValue();
      }
      value = scaling.Apply(value, rep);
    }
    StoreMeasuredValue(destination, rep, value, record);
  }
  r.firstRun = 0;
  return r.next;
}

// Clears the flag only after a PulseCount has taken it, so a reset met after the last PulseCount
// of a pass stays set for the next pass.
void EndPulseCountPass() {
  if (gPulseCountResetTaken == 0) return;
  gPulseCountResetFlag = gPulseCountResetTaken = 0;
}

LoggerAddr ExecPulseCountReset(LoggerAddr record) {
  gPulseCountResetFlag = 1;
  return HostPtr<PulsePortRecord>(record)->next;
}

LoggerAddr ExecPortGet(LoggerAddr record) {
  auto& r = *HostPtr<PortGetRecord>(record);
  bool high;
  // A direct read asks PortIsHigh on every run.
  if (r.readDirectly != 0) {
    high = PortIsHigh(r.port) != 0;
  } else {
    LoggerAddr base = r.resultPointer != 0 ? LoadAt<LoggerAddr>(HostPtr(r.resultPointer)) : 0;
    uint8_t* word = base != 0 ? HostPtr<uint8_t>(base + r.resultOffset * 2u) : nullptr;
    // The scan's measurement task reads the port into this word as the pass starts; a host that gives
    // the ports' levels stands in for that read.
    if (word != nullptr && HwPortLevelsGiven()) StoreAt<uint16_t>(word, PortIsHigh(r.port) != 0 ? 1 : 0);
    high = word != nullptr && LoadAt<uint16_t>(word) != 0;
  }
  LoggerAddr at = r.destination != 0 ? r.destination : EvaluateExpression(r.destinationCode, 0, 0);
  if (at == 0) return r.next;
  // Boolean destinations get -1 for high; all other destinations get 1.0 or 0.0.
  if ((r.destinationType & kFieldClassBoolean) == kFieldClassBoolean)
    StoreAt<int32_t>(HostPtr(at), high ? -1 : 0);
  else
    StoreNumber(at, r.destinationType, high ? 1.0 : 0.0);
  return r.next;
}

LoggerAddr ExecReadIO(LoggerAddr record) {
  auto& r = *HostPtr<ReadIORecord>(record);
  // Only the low 8 bits of the mask reach HwReadPorts.
  uint32_t mask = static_cast<uint32_t>(OperandIntValue(r.mask, r.maskCode, kParamLong)) & 0xFFu;
  LoggerAddr at = r.destination != 0 ? r.destination : EvaluateExpression(r.destinationCode, 0, 0);
  StoreNumber(at, r.destinationType, static_cast<double>(HwReadPorts(mask)));
  return r.next;
}

LoggerAddr ExecWriteIO(LoggerAddr record) {
  auto& r = *HostPtr<WriteIORecord>(record);
  auto source = static_cast<uint32_t>(OperandIntValue(r.source, r.sourceCode, kParamLong));
  // Only the bits of the source that lie inside the mask are written.
  HwWritePorts(r.mask, source & r.mask);
  return r.next;
}

LoggerAddr ExecPortsConfig(LoggerAddr record) {
  auto& r = *HostPtr<PortsConfigRecord>(record);
  auto directions = static_cast<uint32_t>(OperandIntValue(r.directions, r.directionsCode, 0));
  // Only the low 16 bits of the run-time directions are applied.
  ConfigurePortDirections(r.mask, directions & 0xFFFFu);
  return r.next;
}

LoggerAddr ExecPulsePort(LoggerAddr record) {
  auto& r = *HostPtr<PulsePortRecord>(record);
  // Only records compiled in sequential mode have a task word to run.
  if (gSequentialMode != 0 && r.firstTaskWord != 0) RunOwnTaskProgram(r.firstTaskWord, 0, r.sequence);
  return r.next;
}
