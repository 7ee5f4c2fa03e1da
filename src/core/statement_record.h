// Pass 1 leaves every statement as a StatementRecord in one growing buffer of 32-bit words:
// word 0 the line, word 1 the header (bits 0-9 instruction index, bits 10-19 length in words).
#pragma once

#include <cstdint>

extern uint32_t* gStatementBuffer;
extern int32_t gStatementCursor;  // next free byte
extern int32_t gStatementCount;

inline int HeaderIndex(uint32_t header) { return static_cast<int>(header & 0x3FF); }
inline int HeaderLength(uint32_t header) { return static_cast<int>((header >> 10) & 0x3FF); }
