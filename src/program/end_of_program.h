// The end-of-program statement (instruction index 0, and the unnamed index 392): the checks that need the
// whole program, the result buffers of every sequence, the time-slicing warnings and the fold of the
// statement records into the compiled-code signature.
#pragma once

#include <cstdint>

#include "base/memory.h"

// A result buffer: its base and the position the running scan writes at.
struct ResultBuffer {
  LoggerAddr base;
  LoggerAddr current;
};
static_assert(sizeof(ResultBuffer) == 8);

// The result buffers of the run time. They live in the static segment, since the records of SubScan and
// of the background measurements keep the addresses of these pointers.
struct ResultBuffers {
  ResultBuffer result;       // main sequence: 4-byte results
  ResultBuffer shortResult;  // 2-byte results
  ResultBuffer serial;       // serial-device results
  ResultBuffer pulse;        // pulse counts
  ResultBuffer slowResult[5];
  ResultBuffer slowSerial[5];
  ResultBuffer slowShort[5];
};
static_assert(sizeof(ResultBuffers) == 152);
ResultBuffers& ResultBufferState();

// The record of the end-of-program statement: the head and the sequence number.
struct EndOfProgramRecord {
  uint32_t executor;
  LoggerAddr next;
  uint32_t line;
  uint8_t sequence;
  uint8_t pad[3];
};
static_assert(sizeof(EndOfProgramRecord) == 16);

LoggerAddr CompileEndOfProgram(uint32_t* header);
// Sizes and allocates the result buffers from the scan records; runs whatever the error count.
void AllocateScanBuffers();
