// Instructions that shape when and how a scan's work runs: WaitDigTrig (a control-port edge starts each
// run of a scan, or is waited for outside one), TriggerSequence and WaitTriggerSequence (one sequence
// wakes a slow sequence), ProcHiPri ... EndProcHiPri (processing that the high-priority task runs as soon
// as the measurements of a pipeline main scan are done) and MuxSelect (an external multiplexer driven to
// a channel by clock and reset pulses on two control ports).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct WaitDigTrigRecord {
  RecordHead head;
  uint8_t port;  // terminal index 0..7
  uint8_t mode;  // edge option & 3 in bits 4-5, port in bits 0-3
  uint8_t pad[2];
};
static_assert(sizeof(WaitDigTrigRecord) == 16);

struct TriggerSequenceRecord {
  RecordHead head;
  LoggerAddr trigger, triggerCode;
  LoggerAddr condition, conditionCode;
  LoggerAddr nextListed;  // the next record of the poll list
  uint8_t event;          // slow-sequence number + 6: 7..10
  uint8_t pad[3];
};
static_assert(sizeof(TriggerSequenceRecord) == 36);

struct WaitTriggerSequenceRecord {
  RecordHead head;
  uint8_t flagIndex;  // gCurrentSequence + 5: the event of the sequence's trigger
  uint8_t pad[3];
};
static_assert(sizeof(WaitTriggerSequenceRecord) == 16);

struct ProcHiPriRecord {
  RecordHead head;
  LoggerAddr end;  // the EndProcHiPri record
};
static_assert(sizeof(ProcHiPriRecord) == 16);

struct MuxSelectRecord {
  RecordHead head;
  LoggerAddr channel, channelCode;
  LoggerAddr firstTaskWord;  // address of the record's first task word
  LoggerAddr pulseLoopWord;  // address of the Load Loop word of the clock-pulse loop
  uint32_t pulseWidth;       // microseconds
  uint8_t clockPort, resetPort, resetMode;
  uint8_t lastChannel;  // the channel set last
  uint8_t constantChannel;
  uint8_t sequence;
  uint8_t pad[2];
};
static_assert(sizeof(MuxSelectRecord) == 40);
static_assert(offsetof(MuxSelectRecord, clockPort) == 32);

// TriggerSequence records with a variable condition: polled instead of run in the chain.
extern LoggerAddr gTriggerSequenceList;
// Open ProcHiPri blocks and the open record.
extern uint8_t gProcHiPriOpen;
extern LoggerAddr gOpenProcHiPri;

// Run time: the buffers of the last completed main scan, which the high-priority task processes.
struct PreviousScanBuffers {
  LoggerAddr result;
  LoggerAddr shortResult;
  LoggerAddr serial;
};
extern PreviousScanBuffers gPreviousScanBuffers;

LoggerAddr CompileWaitDigTrig(uint32_t* header);
LoggerAddr CompileTriggerSequence(uint32_t* header);
LoggerAddr CompileWaitTriggerSequence(uint32_t* header);
LoggerAddr CompileProcHiPri(uint32_t* header);
LoggerAddr CompileEndProcHiPri(uint32_t* header);
LoggerAddr CompileMuxSelect(uint32_t* header);

// Runs every listed TriggerSequence record whose condition is non-zero. Called at run time whenever
// values are stored into table fields.
void PollTriggerSequences();

LoggerAddr ExecWaitDigTrig(LoggerAddr record);
LoggerAddr ExecWaitDigTrigSetMode(LoggerAddr record);
LoggerAddr ExecWaitDigTrigWait(LoggerAddr record);
LoggerAddr ExecTriggerSequence(LoggerAddr record);
LoggerAddr ExecWaitTriggerSequence(LoggerAddr record);
LoggerAddr ExecProcHiPri(LoggerAddr record);
LoggerAddr ExecEndProcHiPri(LoggerAddr record);
LoggerAddr ExecMuxSelect(LoggerAddr record);
