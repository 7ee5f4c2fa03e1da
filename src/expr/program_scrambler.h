// The stored scrambled form of program files and the logical-line reader that serves both forms.
//
// A scrambled file is the plain text combined by exclusive or with a byte stream generated from a 16-bit
// state that starts at kSignatureSeed, so one operation scrambles and unscrambles. This hides the text
// from a casual reader on the logger's drives; with its fixed seed it is no protection.
#pragma once

#include <cstdint>
#include <cstdio>

// Scrambles (or unscrambles) `length` bytes in place from `state`; returns the state after them.
uint16_t ScrambleBytes(uint16_t state, void* data, int32_t length);

// What ReadLogicalLine keeps between calls for one file.
struct LogicalLineReader {
  std::FILE* file = nullptr;
  // The file-data buffer (as many bytes as the line buffer). The scrambled form needs one; plain text
  // without one is read through the stream's own buffer.
  uint8_t* data = nullptr;
  bool scrambled = false;
  uint16_t state = 0;     // scrambler state of the next byte
  int32_t position = 0;   // next byte of `data`
  int32_t filled = 0;     // bytes of `data` read from the file
};

// Reads one logical line (at most size - 1 characters) into `line`: a physical line that ends in a blank
// or tab and "_" (before any apostrophe comment) is joined with the next one, written from the "_" on,
// and gCurrentLine grows by one for each line joined. Plain text is read as a text-mode stream reads it
// (a carriage return before a line feed is dropped); in the scrambled form every carriage return is
// dropped. Returns `line`, or null at the end of the file. When `comment` is given it receives the
// apostrophe that starts a comment outside double quotes, or null.
char* ReadLogicalLine(char* line, int32_t size, LogicalLineReader* reader, char** comment);

// The same for a plain-text stream, without the comment position: a line holding an apostrophe outside
// quotes does not continue.
char* ReadLogicalLinePlain(char* line, int32_t size, std::FILE* file);

// Where the next physical line is to be written when the line [start, last] continues, else null.
// With `comment`, the first apostrophe outside double quotes is stored there and the test starts just
// before it; without, a line holding such an apostrophe cannot continue.
char* IsContinuationLine(char* start, char* last, char** comment);

// Scrambles `length` bytes of `data` in place with the running `*state` and writes them to `file`;
// returns the number of bytes written.
int32_t WriteScrambledBlock(std::FILE* file, uint16_t* state, void* data, int32_t length);
