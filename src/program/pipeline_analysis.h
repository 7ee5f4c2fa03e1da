// Pipeline-mode analysis: while pass 1 reads the program, the parse hook of the measurement and block
// instructions decides whether the program can run in pipeline mode (the measurements of a main scan
// gathered into one task program, processing behind them) or must run in sequential mode. In pass 2 the
// measurement handlers ask CheckPipeLineContext whether their place suits pipeline mode.
#pragma once

#include <cstdint>

// The parse hook (declared with the other hooks in program_services.h):
//   void PipeLineAnalysis(int index, uint32_t* header);

// The pass-1 work of the mode words: SequentialMode makes the program sequential, PipeLineMode switches
// the analysis off. Any other index does nothing.
void Pass1ModeWord(int index);

// For pass-2 handlers of measurement and port instructions. 0 in sequential mode or at a place that suits
// pipeline mode; otherwise reports why (outside Scan ... NextScan, or inside a conditional block) with the
// instruction's table name and returns 1.
int CheckPipeLineContext(const char* instructionName);

// The fixed instruction sets of the analysis, by number: 1 always sequential, 2 sequential outside a scan
// or inside a block, 3 {instruction, parameter} pairs whose parameter must be constant, 4 block openers,
// 5 block closers. The number of entries of a set that name an instruction of the table (test support).
int PipeLineSetSize(int set);
// Whether instruction `index` is in set 1, 2, 4 or 5.
bool InPipeLineSet(int set, int index);
