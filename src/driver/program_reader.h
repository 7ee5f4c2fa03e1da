// The reading side of pass 1: the program and include files, the line reader with its limits, the
// stored scrambled form, conditional compilation, the preprocessed-text file and the program signature.
#pragma once

#include <cstdint>

#include "statements/pass1.h"
#include "statements/pass1_handoff.h"

constexpr int32_t kLineBufferSize = 512;

// The pass-1 work buffers, kLineBufferSize bytes each while pass 1 runs: the logical line being
// processed, the current statement's text as read (gStatementCopy, in statements/pass1_handoff.h), what
// follows the statement's ":", and the line as read with its comment (what the preprocessed-text file
// receives).
extern char* gLineBuffer;
extern char* gRestOfLine;
extern char gLineCopy[kLineBufferSize];
// How often the current line has been offered to the preprocessed-text file.
extern int32_t gLineWritten;

void ResetPass1State();
// The next logical line without its comment, or null at the end of reading.
char* ReadProgramLine();
void ComputeProgramSignature();
// 1 when a constant of that name exists.
int IsConstDefined(const char* name);
// 1 true, 0 false, -1 bad expression or one using a variable, -2 no expression.
int EvaluateIfCondition(char* rest, int isIf);
void ClosePass1Files();
void FreePass1Buffers();

// ---- used by the statement splitter ----

// The current line goes to the preprocessed-text file unless it has been offered already.
void OfferLineToPreprocessed();
// A conditional frame is open; the innermost one skips; it keeps its lines in the preprocessed text.
bool ConditionalFrameOpen();
bool ConditionalFrameSkipping();
bool ConditionalFrameKeepsLines();
// A statement whose first word `word` holds "#"; `rest` is the text after the word. Returns false when
// reading ends.
bool HandleDirective(char* word, char* rest);
// The Include statement with its parameter text.
void HandleInclude(char* params, int parenAfterName);
// Reading ends after the current statement (ENDPROG or an error that ends it).
void EndReading();
bool ReadingEnded();
