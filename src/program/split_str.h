// SplitStr: cuts a text into pieces (numbers, the text between numbers, fields between delimiters, single
// delimiter characters, hexadecimal numbers) and stores them, converted to the destination's type, into
// consecutive elements of an array or the fields of a structure. Option = 100 Q + 10 J + M: M the split
// mode, J = 1 right-justifies, Q = 1 makes double-quoted text one piece.
#pragma once

#include <cstdint>

#include "base/memory.h"
#include "program/scan.h"

struct SplitStrRecord {
  RecordHead head;
  LoggerAddr destination, destinationCode;
  LoggerAddr text, filter;
  LoggerAddr textCode, filterCode;
  LoggerAddr countCode, count;
  uint32_t destinationClass;
  int32_t elementSize;
  int32_t option;
  LoggerAddr destinationEnd;  // 0 until known
  LoggerAddr structure;       // the TableRecord of a structure destination, else 0
  uint8_t warned;
  uint8_t twoByteType;  // FP2 or UINT2 for a destination of that two-byte type, else 0
  uint8_t pad[2];
};
static_assert(sizeof(SplitStrRecord) == 68);

// One piece found in `text` from `p` by split mode `mode`: [start, end) and where the next piece starts.
struct SplitPiece {
  const char* start;
  const char* end;
  const char* next;
};
SplitPiece FindSplitPiece(const char* p, const char* filter, int32_t option, bool first);

LoggerAddr ExecSplitStr(LoggerAddr record);
